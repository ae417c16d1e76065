#pragma once
// The kit's text lookup: the active interface language and the kit catalog.
// Only the English entries that kit code already asks for are here; the
// translations and the language records complete it.

#include <cstdint>
#include <string_view>

#include "toolkit/context.hpp"

namespace quorv_kit {

// 0..9: "en", "zh-CN", "zh-Hant", "ja", "ko", "de", "fr", "es", "pt", "ru"; 10 none.
using Language = std::uint8_t;
inline constexpr Language LANGUAGE_NONE = 10;

// The active language; none until a language is chosen (callers then use English).
Language active_language(const toolkit::Context& ctx);
// The kit catalog's text for the key in the language, else English, else the key itself.
std::string_view kit_catalog_lookup(Language language, std::string_view key);

}  // namespace quorv_kit
