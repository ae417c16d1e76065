#include "update_kit/folders.hpp"

#include "platform/folders.hpp"

namespace update_kit {
namespace {

// An XDG base folder: the variable when it holds an absolute path, else the
// fallback under $HOME; empty when neither is known.
std::filesystem::path xdg_base(const char* variable, const char* under_home) {
    if (auto base = platform::absolute_env(variable); !base.empty()) return base;
    if (auto home = platform::home_dir(); !home.empty()) return home / under_home;
    return {};
}

}  // namespace

std::expected<std::filesystem::path, UpdateError> prefs_path(std::string_view product) {
    const std::filesystem::path base = xdg_base("XDG_CONFIG_HOME", ".config");
    if (base.empty()) return std::unexpected(UpdateError::of(UpdateErrorKind::NoConfigFolder));
    return base / "varnok-software" / product / "updates.json";
}

std::expected<std::filesystem::path, UpdateError> update_cache_dir(std::string_view product) {
    const std::filesystem::path base = xdg_base("XDG_CACHE_HOME", ".cache");
    if (base.empty()) return std::unexpected(UpdateError::of(UpdateErrorKind::NoCacheFolder));
    return base / "varnok-software" / product / "updates";
}

}  // namespace update_kit
