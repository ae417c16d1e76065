#include "quorv_kit/text.hpp"

#include <array>
#include <utility>

namespace quorv_kit {
namespace {

// The English entries kit code asks for so far.
constexpr std::array<std::pair<std::string_view, std::string_view>, 1> ENGLISH{{
    {"select.prompt", "Select…"},
}};

}  // namespace

Language active_language(const toolkit::Context&) { return LANGUAGE_NONE; }

std::string_view kit_catalog_lookup(Language, std::string_view key) {
    for (const auto& [k, v] : ENGLISH) {
        if (k == key) return v;
    }
    return key;
}

}  // namespace quorv_kit
