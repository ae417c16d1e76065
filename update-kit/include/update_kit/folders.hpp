#pragma once
// Where the updater keeps its files: the preferences under the user's
// configuration folder, installers under the user's cache folder, each in
// "varnok-software/<product>". Folders are made private (0700) when created.
#include "update_kit/update_error.hpp"

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace update_kit {

inline constexpr unsigned PRIVATE_DIR_MODE = 0700;

// $XDG_CONFIG_HOME (when absolute, else ~/.config)/varnok-software/<product>/updates.json,
// or NoConfigFolder.
std::expected<std::filesystem::path, UpdateError> prefs_path(std::string_view product);

// $XDG_CACHE_HOME (when absolute, else ~/.cache)/varnok-software/<product>/updates,
// or NoCacheFolder. Touches nothing on disk.
std::expected<std::filesystem::path, UpdateError> update_cache_dir(std::string_view product);

}  // namespace update_kit
