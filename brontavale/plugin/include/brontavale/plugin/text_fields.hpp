#pragma once
// Fixed text fields of the host's structures: 8-bit fields and String128.
#include "brontavale/plugin/abi.hpp"

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace brontavale::plugin {

// Zeroes the whole field, then copies at most size − 1 bytes of the text, so
// the field always ends in a zero byte.
void copy_char8_field(std::span<char> field, std::string_view text) noexcept;

// The UTF-16 units up to the first zero unit within the first 128; none
// when there is no zero unit there or the text is not valid UTF-16.
std::optional<std::string> string128_to_utf8(const vst::char16* units);

// Zeroes all 128 units and writes the text as UTF-16, at most 127 units; a
// character that would not fit whole is dropped. Malformed UTF-8 bytes
// become U+FFFD.
void utf8_to_string128(std::string_view text, vst::char16* units) noexcept;

}  // namespace brontavale::plugin
