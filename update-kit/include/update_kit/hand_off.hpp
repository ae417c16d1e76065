#pragma once
// The installer hand-off: the program never starts the installer itself. It
// checks the cached file once more, copies the checked bytes into a sealed
// memory file and starts a detached shell that waits for the program to exit,
// checks the file on disk a last time and then runs the sealed copy, never
// the file at the path. The values reach the shell only through the
// environment; the script is a constant.
#include "update_kit/feed.hpp"

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace update_kit {

inline constexpr std::string_view INSTALLER_UNVERIFIED = "The saved installer failed verification.";

inline constexpr std::string_view HAND_OFF_ALREADY_STARTED = "An installer is already waiting for the program to exit.";

// Reads end of file on descriptor 3 when the program has exited (it holds the
// only write end). Refuses a link or a changed file on disk (hashed through
// standard input, so its name stays out of any output), then replaces itself
// with the sealed copy on descriptor 4. Every program it runs is named by its
// full path: nothing on PATH or in the current folder is ever picked up.
inline constexpr std::string_view HAND_OFF_SCRIPT =
    "read -r _ <&3; exec 3<&-; "
    "[ -f \"$VARNOK_UPDATE_INSTALLER\" ] && [ ! -h \"$VARNOK_UPDATE_INSTALLER\" ] || exit 1; "
    "h=$(/usr/bin/sha256sum < \"$VARNOK_UPDATE_INSTALLER\") || exit 1; "
    "[ \"${h%% *}\" = \"$VARNOK_UPDATE_SHA\" ] || exit 1; "
    "exec /proc/self/fd/4 </dev/null";

// Success means only that the shell was started; what it does later is not
// observed. `installer` must be absolute. One hand-off per run: a second one
// fails with HAND_OFF_ALREADY_STARTED.
std::expected<void, UpdateError> hand_off_installer(const std::filesystem::path& installer, const Download& download);

}  // namespace update_kit
