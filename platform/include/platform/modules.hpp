// Where the running code lives: the file of the executable and of the loaded
// module (the program itself or a shared library such as the plug-in) that
// holds a given address. Fonts and other files shipped beside a module are
// found from here.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>

#include "platform/files.hpp"

namespace platform {

// The running program's file (/proc/self/exe), links resolved; the error
// (step "realpath") when the system does not say.
std::expected<std::filesystem::path, OsError> executable_file();

// The file of the module that holds `address`, links resolved: the shared
// library's own file for code linked into one (never the host that loaded
// it), the executable for code linked into the program; none when the
// address lies in no module or its file cannot be resolved.
std::optional<std::filesystem::path> module_file_containing(const void* address);

}  // namespace platform
