#include "platform/modules.hpp"

#include <dlfcn.h>
#include <link.h>
#include <stdlib.h>

#include <cerrno>
#include <memory>

namespace platform {
namespace {

std::optional<std::filesystem::path> resolved(const char* path) {
    if (path == nullptr || *path == '\0') return std::nullopt;
    const std::unique_ptr<char, decltype(&::free)> real(::realpath(path, nullptr), &::free);
    if (!real) return std::nullopt;
    return std::filesystem::path(real.get());
}

}  // namespace

std::expected<std::filesystem::path, OsError> executable_file() {
    const std::unique_ptr<char, decltype(&::free)> real(::realpath("/proc/self/exe", nullptr), &::free);
    if (!real) return std::unexpected(OsError{"realpath", errno});
    return std::filesystem::path(real.get());
}

std::optional<std::filesystem::path> module_file_containing(const void* address) {
    Dl_info info{};
    link_map* map = nullptr;
    if (::dladdr1(address, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) == 0 || map == nullptr) {
        return std::nullopt;
    }
    // The executable's own entry has an empty name (dladdr would give argv[0],
    // which may be relative to a folder since left, or a bare name from PATH).
    if (map->l_name == nullptr || *map->l_name == '\0') {
        if (auto exe = executable_file()) return *exe;
        return std::nullopt;
    }
    return resolved(map->l_name);
}

}  // namespace platform
