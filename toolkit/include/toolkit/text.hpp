#pragma once
// Laid-out text: rows of positioned glyphs, unwrapped or wrapped at a width.

#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "toolkit/color.hpp"
#include "toolkit/fonts.hpp"

namespace toolkit {

struct PlacedGlyph {
    char32_t c = 0;
    Pos2 pos;    // bitmap top-left, points, relative to the galley
    Vec2 size;   // points
    std::array<std::size_t, 2> atlas_pos{0, 0};
    std::array<std::size_t, 2> atlas_size{0, 0};
    float advance = 0.0f;
    float pen_x = 0.0f;  // pen position before the glyph
};

struct Row {
    Rect rect;  // relative to the galley
    std::vector<PlacedGlyph> glyphs;
    bool ends_with_newline = false;
};

struct Galley {
    std::string text;
    FontId font;
    Color32 color;
    float wrap_width = std::numeric_limits<float>::infinity();
    std::vector<Row> rows;
    Rect rect;  // union of the rows, from (0, 0)
    float row_height = 0.0f;

    Vec2 size() const { return rect.size(); }
};

// Lays out `text` (UTF-8; invalid bytes show as U+FFFD). Rows wrap when wider
// than wrap_width: after a space, or between CJK characters (only at marked
// zero-width spaces, U+200B, when the text has any); closing punctuation never
// starts a row, and the last row never holds one CJK character alone. A word
// longer than a row is broken where it overflows.
std::shared_ptr<const Galley> layout_text(Fonts& fonts, std::string text, const FontId& font, Color32 color,
                                          float wrap_width = std::numeric_limits<float>::infinity());

// Galleys reused from frame to frame: an entry not asked for during a frame is
// dropped at its end.
class GalleyCache {
public:
    std::shared_ptr<const Galley> layout(Fonts& fonts, std::string_view text, const FontId& font, Color32 color,
                                         float wrap_width);
    void end_frame();
    void clear();
    std::size_t len() const { return count_; }

private:
    // One galley per key, in an open-addressed table (linear probing, a power
    // of two slots, at most half full): a frame asks for hundreds of texts,
    // and a probe is cheaper than a node map's bucket division and chain.
    struct Entry {
        std::uint64_t key = 0;
        std::shared_ptr<const Galley> galley;  // none: the slot is free
        bool used = false;
    };
    std::size_t slot_of(std::uint64_t key) const { return std::size_t(key) & (slots_.size() - 1); }
    void grow();
    void erase_at(std::size_t i);

    std::vector<Entry> slots_;
    std::size_t count_ = 0;
};

// Ideographs, kana, Hangul, CJK punctuation and full-width forms.
bool is_cjk_char(char32_t c);
// CJK punctuation that closes (。、，！？」』） and the like): never starts a row.
bool is_closing_punctuation(char32_t c);

// Decodes one code point at `i` and advances it.
char32_t decode_utf8(std::string_view s, std::size_t& i);
// Appends the UTF-8 form of a Unicode scalar value.
void append_utf8(std::string& out, char32_t c);

}  // namespace toolkit
