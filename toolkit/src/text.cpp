#include "toolkit/text.hpp"

#include <bit>
#include <cmath>

#include "toolkit/id.hpp"

namespace toolkit {

void append_utf8(std::string& out, char32_t c) {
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

char32_t decode_utf8(std::string_view s, std::size_t& i) {
    constexpr char32_t BAD = 0xFFFD;
    const auto b0 = std::uint8_t(s[i++]);
    if (b0 < 0x80) return b0;
    int extra = 0;
    char32_t cp = 0;
    if ((b0 & 0xE0) == 0xC0) {
        extra = 1;
        cp = b0 & 0x1F;
    } else if ((b0 & 0xF0) == 0xE0) {
        extra = 2;
        cp = b0 & 0x0F;
    } else if ((b0 & 0xF8) == 0xF0) {
        extra = 3;
        cp = b0 & 0x07;
    } else {
        return BAD;
    }
    for (int k = 0; k < extra; ++k) {
        if (i >= s.size() || (std::uint8_t(s[i]) & 0xC0) != 0x80) return BAD;
        cp = (cp << 6) | (std::uint8_t(s[i++]) & 0x3F);
    }
    // Overlong forms, surrogates and values past Unicode are not characters.
    static constexpr char32_t MIN[4] = {0, 0x80, 0x800, 0x10000};
    if (cp < MIN[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return BAD;
    return cp;
}

std::shared_ptr<const Galley> layout_text(Fonts& fonts, std::string text, const FontId& font, Color32 color,
                                          float wrap_width) {
    auto galley = std::make_shared<Galley>();
    galley->font = font;
    galley->color = color;
    galley->wrap_width = wrap_width;
    const FontMetrics m = fonts.metrics(font);
    galley->row_height = m.row_height;

    Row row;
    float pen = 0.0f;
    std::size_t last_space = SIZE_MAX;  // index in row.glyphs of the last space
    const GlyphInfo* prev = nullptr;

    auto finish_row = [&](bool newline) {
        const float top = float(galley->rows.size()) * m.row_height;
        float width = 0.0f;
        // A space where the row wrapped takes no room.
        for (const PlacedGlyph& g : row.glyphs) {
            if (newline || g.c != ' ') width = std::max(width, g.pen_x + g.advance);
        }
        for (PlacedGlyph& g : row.glyphs) g.pos.y += top;
        row.rect = Rect::from_min_size({0, top}, {width, m.row_height});
        row.ends_with_newline = newline;
        galley->rows.push_back(std::move(row));
        row = Row{};
        pen = 0.0f;
        last_space = SIZE_MAX;
        prev = nullptr;
    };

    const std::string_view s = text;
    for (std::size_t i = 0; i < s.size();) {
        const char32_t c = decode_utf8(s, i);
        if (c == '\n') {
            finish_row(true);
            continue;
        }
        const GlyphInfo& g = fonts.glyph(font, c);
        if (prev != nullptr) pen += fonts.kerning(font, *prev, g);
        const bool is_space = c == ' ';
        if (!is_space && pen + g.advance > wrap_width && !row.glyphs.empty()) {
            if (last_space != SIZE_MAX) {
                // Carry the word after the last space to the next row.
                std::vector<PlacedGlyph> carry(row.glyphs.begin() + std::ptrdiff_t(last_space) + 1, row.glyphs.end());
                row.glyphs.resize(last_space + 1);
                finish_row(false);
                const float x0 = carry.empty() ? 0.0f : carry.front().pen_x;
                for (PlacedGlyph& pg : carry) {
                    pg.pos.x -= x0;
                    pg.pen_x -= x0;
                    pen = pg.pen_x + pg.advance;
                    row.glyphs.push_back(pg);
                }
            } else {
                finish_row(false);
            }
        }
        PlacedGlyph pg;
        pg.c = c;
        pg.pos = {pen + g.offset.x, m.ascent + g.offset.y};
        pg.size = g.size;
        pg.atlas_pos = g.atlas_pos;
        pg.atlas_size = g.atlas_size;
        pg.advance = g.advance;
        pg.pen_x = pen;
        if (is_space) last_space = row.glyphs.size();
        row.glyphs.push_back(pg);
        pen += g.advance;
        prev = &g;
    }
    finish_row(false);
    Rect r = Rect::from_min_size({0, 0}, {0, 0});
    for (const Row& rw : galley->rows) r = r.union_with(rw.rect);
    galley->rect = r;
    galley->text = std::move(text);
    return galley;
}

std::shared_ptr<const Galley> GalleyCache::layout(Fonts& fonts, std::string text, const FontId& font, Color32 color,
                                                  float wrap_width) {
    std::uint64_t h = detail::fnv1a(text);
    h = detail::fnv1a(font.family.name, h ^ std::uint64_t(font.family.kind));
    h = detail::mix(h ^ std::bit_cast<std::uint32_t>(font.size));
    h = detail::mix(h ^ color.to_u32());
    h = detail::mix(h ^ std::bit_cast<std::uint32_t>(wrap_width));
    auto& entry = entries_[h];
    // A hash collision is caught by comparing what was laid out.
    if (entry.galley && entry.galley->text == text && entry.galley->font == font && entry.galley->color == color &&
        std::bit_cast<std::uint32_t>(entry.galley->wrap_width) == std::bit_cast<std::uint32_t>(wrap_width)) {
        entry.used = true;
        return entry.galley;
    }
    entry.galley = layout_text(fonts, std::move(text), font, color, wrap_width);
    entry.used = true;
    return entry.galley;
}

void GalleyCache::end_frame() {
    std::erase_if(entries_, [](const auto& kv) { return !kv.second.used; });
    for (auto& [key, entry] : entries_) entry.used = false;
}

}  // namespace toolkit
