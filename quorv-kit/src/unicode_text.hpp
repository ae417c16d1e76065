#pragma once
// Unicode helpers the kit's text rules share (ICU): white-space trimming and
// lower- and upper-case mapping of UTF-8 text.

#include <cstddef>
#include <string>
#include <string_view>

namespace quorv_kit::detail {

// The text without Unicode white space (the White_Space property) at either end.
std::string_view trim_unicode_whitespace(std::string_view text);
// The full Unicode lower-case mapping, locale-independent (the root locale).
std::string unicode_lower(std::string_view text);
// The full Unicode upper-case mapping, as unicode_lower.
std::string unicode_upper(std::string_view text);
// Index after the character at i: a lead byte and the continuation bytes it
// announces; a stray or cut-short byte sequence counts as one character.
std::size_t next_char(std::string_view s, std::size_t i);

}  // namespace quorv_kit::detail
