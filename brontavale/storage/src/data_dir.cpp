#include "bv_storage/data_dir.hpp"

#include <cstdlib>

namespace bv_storage {
namespace {

std::filesystem::path absolute_env(const char* name) {
    const char* value = std::getenv(name);
    if (!value || !*value) return {};
    std::filesystem::path path(value);
    return path.is_absolute() ? path : std::filesystem::path{};
}

}  // namespace

std::filesystem::path data_home() {
    std::filesystem::path base = absolute_env("BRONTAVALE_DATA_HOME");
    if (base.empty()) base = absolute_env("XDG_DATA_HOME");
    if (base.empty()) {
        const std::filesystem::path home = absolute_env("HOME");
        if (!home.empty()) base = home / ".local" / "share";
    }
    if (base.empty()) base = ".";
    return base / "Varnok Software" / "Brontavale";
}

}  // namespace bv_storage
