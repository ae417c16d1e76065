#pragma once
// UTF-8 in one place: the encoder and the one-step decoder that every codec
// of the code base (the toolkit's text, the JSON reader, device names, the
// plug-in's host strings) builds on. Code points are numbers too, and this is
// the layer every component already depends on.
//
// Well-formed means Unicode's table of well-formed byte sequences: no
// overlong forms, no encoded surrogates, nothing past U+10FFFF. Readers
// differ in what they do with the rest, so a step reports both how far a
// lenient reader goes (one replacement for a whole ill-formed sequence) and
// where a strict one finds the first byte that cannot belong.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace numeric_core {

inline constexpr char32_t UTF8_REPLACEMENT = 0xFFFD;

// Appends the scalar value's UTF-8 bytes.
inline void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

struct Utf8Step {
    char32_t code = UTF8_REPLACEMENT;  // the scalar value; the replacement when not valid
    // Bytes the sequence takes by its shape: the lead's length when every
    // continuation byte is there, else the lead and the continuation bytes
    // up to the first missing one. At least 1.
    std::uint8_t length = 1;
    // Bytes that begin a well-formed sequence before the first that cannot
    // (0 when the lead itself cannot); equal to length when valid. A strict
    // reader reports the fault there, or the text's end when it lies there.
    std::uint8_t fault = 0;
    bool valid = false;
};

// One step at `pos` (< text.size()).
constexpr Utf8Step decode_utf8_step(std::string_view text, std::size_t pos) noexcept {
    const auto lead = static_cast<std::uint8_t>(text[pos]);
    Utf8Step step;
    if (lead < 0x80) {
        step.code = lead;
        step.fault = 1;
        step.valid = true;
        return step;
    }
    std::uint8_t length = 0;
    char32_t code = 0;
    if ((lead & 0xE0) == 0xC0) {
        length = 2;
        code = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        code = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        code = lead & 0x07;
    } else {
        return step;  // a continuation byte or no lead at all
    }
    // The second byte's well-formed range depends on the lead; the rest are
    // 80..BF. Leads C0, C1 and F5..F7 start nothing well-formed.
    std::uint8_t low = 0x80;
    std::uint8_t high = 0xBF;
    bool strict = true;
    if (lead == 0xC0 || lead == 0xC1 || lead > 0xF4) strict = false;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
    if (strict) step.fault = 1;
    std::uint8_t taken = 1;
    for (; taken < length; ++taken) {
        if (pos + taken >= text.size()) break;
        const auto byte = static_cast<std::uint8_t>(text[pos + taken]);
        if ((byte & 0xC0) != 0x80) break;
        const bool in_range = taken == 1 ? byte >= low && byte <= high : true;
        if (strict && in_range) {
            ++step.fault;
        } else {
            strict = false;
        }
        code = (code << 6) | (byte & 0x3F);
    }
    step.length = taken;
    if (step.fault == length) {
        step.code = code;
        step.valid = true;
    }
    return step;
}

}  // namespace numeric_core
