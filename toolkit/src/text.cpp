#include "toolkit/text.hpp"

#include <bit>
#include <cmath>
#include <cstring>

#include "numeric_core/utf8.hpp"
#include "toolkit/id.hpp"

namespace toolkit {

void append_utf8(std::string& out, char32_t c) { numeric_core::append_utf8(out, c); }

// One U+FFFD for a whole ill-formed sequence.
char32_t decode_utf8(std::string_view s, std::size_t& i) {
    const numeric_core::Utf8Step step = numeric_core::decode_utf8_step(s, i);
    i += step.length;
    return step.code;
}

bool is_cjk_char(char32_t c) {
    return (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7AF) || (c >= 0xF900 && c <= 0xFAFF) ||
           (c >= 0xFF00 && c <= 0xFFEF) || (c >= 0x20000 && c <= 0x3FFFF);
}

bool is_closing_punctuation(char32_t c) {
    switch (c) {
        case 0x3002: case 0x3001: case 0xFF0C: case 0xFF0E: case 0xFF01: case 0xFF1F:
        case 0x300D: case 0x300F: case 0xFF09: case 0x3009: case 0x300B: case 0x3011:
        case 0xFF1A: case 0xFF1B: case 0x30FC: case 0x30FB:
            return true;
        default: return false;
    }
}

namespace {

constexpr char32_t ZERO_WIDTH_SPACE = 0x200B;

bool is_cjk(char32_t c) { return is_cjk_char(c); }
bool is_closing(char32_t c) { return is_closing_punctuation(c); }

// Moves glyphs so that the first one's pen sits at x = 0 (and down by dy).
void shift_to_start(std::vector<PlacedGlyph>& glyphs, float dy) {
    const float x0 = glyphs.empty() ? 0.0f : glyphs.front().pen_x;
    for (PlacedGlyph& g : glyphs) {
        g.pos.x -= x0;
        g.pen_x -= x0;
        g.pos.y += dy;
    }
}

}  // namespace

std::shared_ptr<const Galley> layout_text(Fonts& fonts, std::string text, const FontId& font, Color32 color,
                                          float wrap_width) {
    auto galley = std::make_shared<Galley>();
    galley->font = font;
    galley->color = color;
    galley->wrap_width = wrap_width;
    const FontMetrics m = fonts.metrics(font);
    galley->row_height = m.row_height;

    // Where a row may end: after a space, at a marked zero-width space, and
    // between CJK characters. A text that marks its breaks with zero-width
    // spaces breaks its CJK runs only there (at its words).
    const std::string_view s = text;
    const bool marked = s.find("\u200b") != std::string_view::npos;

    Row row;
    float pen = 0.0f;
    std::size_t last_break = SIZE_MAX;  // index in row.glyphs of the first glyph a break would carry
    // The same after a slash or a word's hyphen: taken only where a row has
    // no space to break at, so an address wider than the row breaks between
    // its parts rather than inside a word.
    std::size_t last_soft = SIZE_MAX;
    // Whether a row may end after glyph k (a "//" stays whole).
    const auto soft_break_after = [&](std::size_t k) {
        const auto& gl = row.glyphs;
        const char32_t c = gl[k].c;
        if (c == '/') return k + 1 == gl.size() || gl[k + 1].c != '/';
        if (c != '-' || k == 0) return false;
        const char32_t before = gl[k - 1].c;
        return (before >= '0' && before <= '9') || (before >= 'A' && before <= 'Z') || (before >= 'a' && before <= 'z') ||
               before >= 0x80;
    };
    // The last soft break of the row as it now stands, after a part was carried over.
    const auto find_soft_break = [&] {
        last_soft = SIZE_MAX;
        for (std::size_t k = row.glyphs.size(); k-- > 0;) {
            if (k + 1 < row.glyphs.size() && soft_break_after(k)) {
                last_soft = k + 1;
                return;
            }
        }
    };
    const GlyphInfo* prev = nullptr;
    char32_t prev_c = 0;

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
        last_break = SIZE_MAX;
        last_soft = SIZE_MAX;
        prev = nullptr;
    };
    // Ends the row before glyph `at`, carrying the rest to the next row.
    auto break_before = [&](std::size_t at) {
        std::vector<PlacedGlyph> carry(row.glyphs.begin() + std::ptrdiff_t(at), row.glyphs.end());
        row.glyphs.resize(at);
        finish_row(false);
        shift_to_start(carry, 0.0f);
        for (PlacedGlyph& pg : carry) {
            pen = pg.pen_x + pg.advance;
            row.glyphs.push_back(pg);
        }
    };

    for (std::size_t i = 0; i < s.size();) {
        const char32_t c = decode_utf8(s, i);
        if (c == '\n') {
            finish_row(true);
            prev_c = 0;
            continue;
        }
        if (c == ZERO_WIDTH_SPACE) {
            if (!row.glyphs.empty()) last_break = row.glyphs.size();
            continue;
        }
        const GlyphInfo& g = fonts.glyph(font, c);
        if (prev != nullptr) pen += fonts.kerning(font, *prev, g);
        const bool is_space = c == ' ';
        if (!marked && !row.glyphs.empty() && (is_cjk(c) || is_cjk(prev_c)) && !is_closing(c) && prev_c != ' ') {
            last_break = row.glyphs.size();
        }
        if (!row.glyphs.empty() && soft_break_after(row.glyphs.size() - 1) && c != '/') last_soft = row.glyphs.size();
        if (!is_space && pen + g.advance > wrap_width && !row.glyphs.empty()) {
            if (last_break != SIZE_MAX && last_break > 0) {
                break_before(last_break);
                find_soft_break();
            } else if (last_soft != SIZE_MAX && last_soft > 0) {
                break_before(last_soft);
                find_soft_break();
            } else if (is_closing(c) && row.glyphs.size() > 1) {
                // Closing punctuation takes the character before it along.
                break_before(row.glyphs.size() - 1);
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
        row.glyphs.push_back(pg);
        if (is_space) last_break = row.glyphs.size();
        pen += g.advance;
        prev = &g;
        prev_c = c;
    }
    finish_row(false);

    // A wrapped CJK line never holds one character alone: the row before
    // gives it its last character.
    auto& rows = galley->rows;
    if (rows.size() >= 2) {
        Row& last = rows.back();
        Row& before = rows[rows.size() - 2];
        if (last.glyphs.size() == 1 && !before.ends_with_newline && before.glyphs.size() >= 2 &&
            is_cjk(last.glyphs.front().c) && before.glyphs.back().advance + last.glyphs.front().advance <= wrap_width) {
            std::vector<PlacedGlyph> moved{before.glyphs.back()};
            before.glyphs.pop_back();
            shift_to_start(moved, m.row_height);
            const float advance = moved.front().advance;
            for (PlacedGlyph& g : last.glyphs) {
                g.pos.x += advance;
                g.pen_x += advance;
            }
            last.glyphs.insert(last.glyphs.begin(), moved.front());
            const auto extent = [](const Row& r) {
                float w = 0.0f;
                for (const PlacedGlyph& g : r.glyphs) {
                    if (g.c != ' ') w = std::max(w, g.pen_x + g.advance);
                }
                return w;
            };
            before.rect = Rect::from_min_size(before.rect.min, {extent(before), m.row_height});
            last.rect = Rect::from_min_size(last.rect.min, {extent(last), m.row_height});
        }
    }
    Rect r = Rect::from_min_size({0, 0}, {0, 0});
    for (const Row& rw : galley->rows) r = r.union_with(rw.rect);
    galley->rect = r;
    galley->text = std::move(text);
    return galley;
}

namespace {

std::uint64_t hash_text(std::string_view text, std::uint64_t h) { return detail::fast_text_hash(text, h); }

}  // namespace

std::shared_ptr<const Galley> GalleyCache::layout(Fonts& fonts, std::string_view text, const FontId& font, Color32 color,
                                                  float wrap_width) {
    std::uint64_t h = hash_text(text, 0xcbf29ce484222325ull);
    if (!font.family.name.empty()) h = hash_text(font.family.name, h);
    h ^= std::uint64_t(font.family.kind);
    h = detail::mix(h ^ std::bit_cast<std::uint32_t>(font.size));
    h = detail::mix(h ^ color.to_u32());
    h = detail::mix(h ^ std::bit_cast<std::uint32_t>(wrap_width));
    if (2 * (count_ + 1) > slots_.size()) grow();
    std::size_t i = slot_of(h);
    while (slots_[i].galley && slots_[i].key != h) i = (i + 1) & (slots_.size() - 1);
    Entry& entry = slots_[i];
    // A hash collision is caught by comparing what was laid out.
    if (entry.galley && entry.galley->text == text && entry.galley->font == font && entry.galley->color == color &&
        std::bit_cast<std::uint32_t>(entry.galley->wrap_width) == std::bit_cast<std::uint32_t>(wrap_width)) {
        entry.used = true;
        return entry.galley;
    }
    if (!entry.galley) ++count_;
    entry.key = h;
    entry.galley = layout_text(fonts, std::string(text), font, color, wrap_width);
    entry.used = true;
    return entry.galley;
}

void GalleyCache::grow() {
    std::vector<Entry> old = std::move(slots_);
    slots_ = std::vector<Entry>(old.empty() ? 64 : 2 * old.size());
    for (Entry& e : old) {
        if (!e.galley) continue;
        std::size_t i = slot_of(e.key);
        while (slots_[i].galley) i = (i + 1) & (slots_.size() - 1);
        slots_[i] = std::move(e);
    }
}

void GalleyCache::erase_at(std::size_t i) {
    // Backward shift: entries after the freed slot that probed past it move
    // up, so no probe ever stops early at a hole.
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t j = (i + 1) & mask; slots_[j].galley; j = (j + 1) & mask) {
        const std::size_t home = slot_of(slots_[j].key);
        // Movable when its home is not inside (i, j], cyclically.
        if (((j - home) & mask) >= ((j - i) & mask)) {
            slots_[i] = std::move(slots_[j]);
            i = j;
        }
    }
    slots_[i] = Entry{};
    --count_;
}

void GalleyCache::end_frame() {
    for (std::size_t i = 0; i < slots_.size();) {
        // A removal may move a later entry into slot i: look at it again.
        if (slots_[i].galley && !slots_[i].used) erase_at(i);
        else ++i;
    }
    for (Entry& e : slots_) e.used = false;
}

void GalleyCache::clear() {
    for (Entry& e : slots_) e = Entry{};
    count_ = 0;
}

}  // namespace toolkit
