// Showing a file to the user in the desktop's file manager.
#pragma once

#include "platform/files.hpp"

#include <chrono>
#include <expected>
#include <filesystem>
#include <string>

namespace platform {

// The session bus's address: DBUS_SESSION_BUS_ADDRESS, else the user's bus
// socket in XDG_RUNTIME_DIR when it exists, else empty. A bus is never
// launched for us.
std::string session_bus_address();

// Asks the file manager on the bus at `bus_address` to select `file`
// (org.freedesktop.FileManager1.ShowItems with the file's URI), waiting at
// most `timeout` for its answer. The error is D-Bus's text (no bus, no file
// manager on it, or no answer in time).
std::expected<void, std::string> show_items(const std::string& bus_address, const std::filesystem::path& file,
                                            std::chrono::milliseconds timeout);

// Selects `file` in the file manager when one answers on the session bus;
// otherwise opens the folder that holds it with xdg-open, which cannot
// select a file. Blocks up to `timeout`: call it from a job thread.
std::expected<void, OsError> reveal_file(const std::filesystem::path& file,
                                         std::chrono::milliseconds timeout = std::chrono::milliseconds(2000));

}  // namespace platform
