#pragma once
// Unicode helpers the kit's text rules share (ICU): white-space trimming and
// lower-case mapping of UTF-8 text.

#include <string>
#include <string_view>

namespace quorv_kit::detail {

// The text without Unicode white space (the White_Space property) at either end.
std::string_view trim_unicode_whitespace(std::string_view text);
// The full Unicode lower-case mapping, locale-independent (the root locale).
std::string unicode_lower(std::string_view text);

}  // namespace quorv_kit::detail
