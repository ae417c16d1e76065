#pragma once
// The installer hand-off: the program never starts the installer itself. It
// checks the cached file once more and starts a detached shell that waits for
// the program to exit, checks the SHA-256 a last time, and only then runs the
// installer. The values reach the shell only through the environment; the
// script is a constant.
#include "update_kit/feed.hpp"

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace update_kit {

inline constexpr std::string_view INSTALLER_UNVERIFIED = "The saved installer failed verification.";

// Reads end of file on descriptor 3 when the program has exited (it holds the
// only write end), hashes the installer through standard input so its name
// stays out of any output, and replaces itself with the installer.
inline constexpr std::string_view HAND_OFF_SCRIPT =
    "read -r _ <&3; exec 3<&-; "
    "h=$(sha256sum < \"$VARNOK_UPDATE_INSTALLER\") || exit 1; "
    "[ \"${h%% *}\" = \"$VARNOK_UPDATE_SHA\" ] || exit 1; "
    "exec \"$VARNOK_UPDATE_INSTALLER\" </dev/null";

// Success means only that the shell was started; what it does later is not
// observed. `installer` must be absolute.
std::expected<void, std::string> hand_off_installer(const std::filesystem::path& installer, const Download& download);

}  // namespace update_kit
