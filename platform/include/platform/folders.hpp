// The user's folders.
#pragma once

#include "platform/files.hpp"

#include <filesystem>
#include <string_view>

namespace platform {

// The environment variable when it holds an absolute path, else empty: a
// relative value would depend on the folder the program was started in.
std::filesystem::path absolute_env(const char* name);

// Whether the path names an existing folder (links followed); false for an
// empty path or when the system cannot say.
bool is_folder(const std::filesystem::path& path);

// $HOME when it holds an absolute path, else empty.
std::filesystem::path home_dir();

// The user's documents folder: XDG_DOCUMENTS_DIR from user-dirs.dirs (in
// $XDG_CONFIG_HOME when absolute, else ~/.config), else ~/Documents; empty
// unless it names an existing folder.
std::filesystem::path documents_dir();

// The value of one XDG_*_DIR line in the text of a user-dirs.dirs file, with
// "$HOME" at its start replaced by `home`: empty when the file does not set
// it, or sets it to something other than "$HOME/..." or an absolute path.
std::filesystem::path user_dir_from_text(std::string_view text, std::string_view key, const std::filesystem::path& home);

}  // namespace platform
