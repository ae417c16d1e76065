#pragma once
// Where the updater keeps its files: the preferences under the user's
// configuration folder, installers under the user's cache folder, each in
// "varnok-software/<product>". Folders are made private (0700) when created.
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace update_kit {

inline constexpr unsigned PRIVATE_DIR_MODE = 0700;

// $XDG_CONFIG_HOME (when absolute, else ~/.config)/varnok-software/<product>/updates.json,
// or "No user configuration directory".
std::expected<std::filesystem::path, std::string> prefs_path(std::string_view product);

// $XDG_CACHE_HOME (when absolute, else ~/.cache)/varnok-software/<product>/updates,
// or "No user cache directory". Touches nothing on disk.
std::expected<std::filesystem::path, std::string> update_cache_dir(std::string_view product);

}  // namespace update_kit
