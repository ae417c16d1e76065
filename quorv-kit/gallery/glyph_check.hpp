#pragma once
// Which code points of a text the gallery's font chain would draw as the
// missing-glyph box, listed as " U+XXXX" each (empty when every one has a
// glyph). Header-only, for the galleries' language tests.

#include <cstdio>
#include <set>
#include <string>
#include <string_view>

#include "toolkit/text.hpp"
#include "toolkit/toolkit.hpp"

namespace kit_gallery {

class GlyphCheck {
public:
    explicit GlyphCheck(const toolkit::Context& ctx, float size = 11.0f)
        : ctx_(ctx), font_{size, toolkit::FontFamily::proportional()} {}

    void add(std::string_view text) {
        for (std::size_t i = 0; i < text.size();) {
            const char32_t c = toolkit::decode_utf8(text, i);
            if (c == '\n' || c == '\t' || missing_.contains(c)) continue;
            const bool has_glyph = ctx_.fonts([&](toolkit::Fonts& f) { return f.glyph(font_, c).glyph_index != 0; });
            if (!has_glyph) missing_.insert(c);
        }
    }

    std::string missing() const {
        std::string list;
        for (const char32_t c : missing_) {
            char hex[16];
            std::snprintf(hex, sizeof hex, " U+%04X", unsigned(c));
            list += hex;
        }
        return list;
    }

private:
    const toolkit::Context& ctx_;
    toolkit::FontId font_;
    std::set<char32_t> missing_;
};

}  // namespace kit_gallery
