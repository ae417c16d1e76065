// Apart from the search so that a small probe library can link it alone.
#include "quorv_kit/cjk_font.hpp"

#include "platform/modules.hpp"

namespace quorv_kit {
namespace {
// Internal linkage: an executable holding the kit too cannot interpose it, so
// its address always lies in the module this copy of the kit was linked into.
void anchor() {}
}  // namespace

std::optional<std::filesystem::path> module_dir() {
    const auto file = platform::module_file_containing(reinterpret_cast<const void*>(&anchor));
    if (!file) return std::nullopt;
    return file->parent_path();
}

}  // namespace quorv_kit
