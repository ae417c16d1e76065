#pragma once
// Which wrapped texts of a gallery page break a word across two lines.
// Header-only, for the galleries' language tests.
//
// A line may end after a space or a hyphen, or between CJK characters; any
// other break splits a word. Even a word wider than its line counts: pages
// stage each widget at the width the program gives it, where every word fits,
// so a split word there means a stage too narrow.

#include <string>
#include <variant>

#include "kit_gallery.hpp"
#include "quorv_kit/language.hpp"
#include "toolkit/text.hpp"
#include "toolkit/toolkit.hpp"

namespace kit_gallery {

namespace word_break_detail {

// Kana, CJK ideographs, Hangul and the full-width forms, which break between characters.
inline bool breaks_anywhere(char32_t c) { return c >= 0x2E80; }

// The texts of `galley` split inside a word, as "befo/re" each.
inline std::string split_words(const toolkit::Galley& galley) {
    std::string found;
    for (std::size_t r = 0; r + 1 < galley.rows.size(); ++r) {
        const toolkit::Row& row = galley.rows[r];
        const toolkit::Row& next = galley.rows[r + 1];
        if (row.ends_with_newline || row.glyphs.empty() || next.glyphs.empty()) continue;
        const char32_t before = row.glyphs.back().c;
        const char32_t after = next.glyphs.front().c;
        if (before == ' ' || before == '-' || before == U'\u2010' || before == '/') continue;
        if (breaks_anywhere(before) || breaks_anywhere(after)) continue;
        // The word's two halves.
        std::size_t head = row.glyphs.size();
        while (head > 0 && row.glyphs[head - 1].c != ' ') --head;
        std::size_t tail = 0;
        while (tail < next.glyphs.size() && next.glyphs[tail].c != ' ') ++tail;
        std::string word;
        for (std::size_t g = head; g < row.glyphs.size(); ++g) toolkit::append_utf8(word, row.glyphs[g].c);
        word += "/";
        for (std::size_t g = 0; g < tail; ++g) toolkit::append_utf8(word, next.glyphs[g].c);
        found += "\"" + word + "\" ";
    }
    return found;
}

}  // namespace word_break_detail

// Draws gallery pages settled, in any language, and lists the words their
// wrapped texts split across two lines. One context for every page, so the
// fonts load once.
class WordBreakProbe {
public:
    bool load() { return bool(load_fonts(ctx_)); }

    // The words split on page `page` in `language` at `size` points; empty when none is.
    std::string split_words(std::size_t page, quorv_kit::Language language, toolkit::Vec2 size) {
        select_page(ctx_, page);
        quorv_kit::set_language(ctx_, language);
        quorv_kit::ThemeChoice still = appearance(ctx_);
        still.reduced_motion = true;
        set_appearance(ctx_, still);
        std::string found;
        const auto draw = [&](const toolkit::Context& c) {
            draw_kit_gallery(c);
            found.clear();
            c.read([&](const toolkit::ContextState& s) {
                for (const auto& layer : s.graphics.layers) {
                    for (const auto& clipped : layer.list.shapes) {
                        if (const auto* t = std::get_if<toolkit::shape::TextShape>(&clipped.shape)) {
                            found += word_break_detail::split_words(*t->galley);
                        }
                    }
                }
            });
        };
        // Stages size themselves from the frame before, so the third frame is the settled one.
        for (int frame = 0; frame < 3; ++frame) {
            toolkit::RawInput raw;
            raw.screen_rect = toolkit::Rect::from_min_size({0, 0}, size);
            time_ += 0.1;
            raw.time = time_;
            ctx_.run(std::move(raw), draw);
        }
        return found;
    }

private:
    toolkit::Context ctx_;
    double time_ = 0.0;
};

}  // namespace kit_gallery
