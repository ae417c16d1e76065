#pragma once
// Opening the voice bank's folder in the desktop's file manager: xdg-open of
// the folder's file:// URI. The program is waited for by a short-lived thread
// of its own; a late failure (a non-zero exit code) is left in one
// process-wide slot that the user interface thread takes once per frame, so
// it never waits for the file manager.
#include "bv_engine/storage_error.hpp"

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace brontavale::storage {

inline constexpr std::string_view FOLDER_OPENER = "xdg-open";

// Creates the bank folder (`Io` "create") and starts the opener on it. When
// the opener cannot be started: `Io` "open" on the folder with "the desktop
// could not start `xdg-open`: " and the system's reason. When it later exits
// with a non-zero code, "Could not open <folder>: xdg-open exited with <code>"
// replaces whatever the slot held.
std::expected<void, bv_engine::StorageError> open_voice_folder(const std::filesystem::path& data_dir);

// The opener's late failure, leaving the slot empty; none when there is none.
std::optional<std::string> take_opener_failure();

}  // namespace brontavale::storage
