/*
 * Converts text between UTF-8 and the fixed-size, zero-terminated fields of the host interface.
 * Reading a field is strict and gives nothing for malformed input, while writing one cuts the text
 * to fit.
 */
#include "brontavale/plugin/text_fields.hpp"

#include "numeric_core/utf8.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace brontavale::plugin {
namespace {

// Decodes one code point at i (advancing i); malformed input gives U+FFFD
// and consumes one byte.
char32_t next_code_point(std::string_view text, std::size_t& i) noexcept {
    const numeric_core::Utf8Step step = numeric_core::decode_utf8_step(text, i);
    i += step.valid ? step.length : 1;
    return step.code;
}

}  // namespace

// At most size - 1 bytes are copied over a zero-filled field, so a terminator always remains.
void copy_char8_field(std::span<char> field, std::string_view text) noexcept {
    if (field.empty()) return;
    std::fill(field.begin(), field.end(), '\0');
    const std::size_t n = std::min(text.size(), field.size() - 1);
    std::memcpy(field.data(), text.data(), n);
}

std::optional<std::string> string128_to_utf8(const vst::char16* units) {
    if (!units) return std::nullopt;
    std::size_t length = 0;
    while (length < 128 && units[length] != 0) ++length;
    // No terminator within 128 units means the field is malformed.
    if (length == 128) return std::nullopt;
    std::string out;
    for (std::size_t i = 0; i < length; ++i) {
        const char32_t u = units[i];
        if (u >= 0xD800 && u <= 0xDBFF) {
            if (i + 1 >= length) return std::nullopt;
            const char32_t low = units[i + 1];
            if (low < 0xDC00 || low > 0xDFFF) return std::nullopt;
            // Joins a surrogate pair: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
            numeric_core::append_utf8(out, 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
            ++i;
        } else if (u >= 0xDC00 && u <= 0xDFFF) {
            return std::nullopt;
        } else {
            numeric_core::append_utf8(out, u);
        }
    }
    return out;
}

void utf8_to_string128(std::string_view text, vst::char16* units) noexcept {
    if (!units) return;
    std::fill(units, units + 128, u'\0');
    std::size_t written = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        const char32_t c = next_code_point(text, i);
        if (c >= 0x10000) {
            // A pair is written whole or not at all, and the last unit stays zero. With 126 units
            // written, a pair no longer fits but a single unit does.
            if (written + 2 > 127) break;
            const char32_t v = c - 0x10000;
            units[written++] = static_cast<vst::char16>(0xD800 + (v >> 10));
            units[written++] = static_cast<vst::char16>(0xDC00 + (v & 0x3FF));
        } else {
            if (written + 1 > 127) break;
            units[written++] = static_cast<vst::char16>(c);
        }
    }
}

}  // namespace brontavale::plugin
