#pragma once
// What the kit does with text and rows that do not fit their room, in one
// place for every view: which part of a line gives way to an ellipsis first,
// when a row of buttons stacks, and how wrapped text breaks.
//
// - A cut text ends in "…" at a character boundary.
// - The value a person reads (a tuner reading, a number with its unit) is the
//   last thing an ellipsis takes: the label before it shortens first.
// - A row of buttons too narrow for them stacks them, one per line at full
//   width, in the row's order (the caller puts the primary one last).
// - Wrapped CJK text breaks at word boundaries where it can, never before
//   closing punctuation and never leaving one character alone on a line.

#include <span>
#include <string>
#include <string_view>

#include "quorv_kit/buttons.hpp"
#include "quorv_kit/line_layout.hpp"

namespace quorv_kit {

inline constexpr std::string_view ELLIPSIS = "…";

struct ElidedLine {
    Galley galley;       // the shown line
    bool elided = false; // some of it was cut
    bool tail_cut = false;  // the tail itself lost characters
};

// `label` followed by `tail` on one line within max_width: whole when it
// fits; else the label shortened with "…" before the whole tail; else the
// tail alone, cut from its end with "…" when even it is too wide.
ElidedLine elide_label_keep_tail(const toolkit::Context& ctx, std::string_view label, std::string_view tail,
                                 const toolkit::FontId& font, float max_width);

// `head` followed by `tail` within max_width, the head kept whole: whole
// when it fits; else the head and as much of the tail as fits, then "…";
// else the head alone; else (the head alone is too wide) the whole text cut
// from its end.
ElidedLine elide_tail_keep_head(const toolkit::Context& ctx, std::string_view head, std::string_view tail,
                                const toolkit::FontId& font, float max_width);

// A reading such as "-12.0 dBTP" within max_width: its number (before the
// last space) stays whole while its unit gives way ("-12.0 d…", "-12.0 …",
// then "-12.0" alone); only a number too wide on its own is cut.
ElidedLine elide_reading(const toolkit::Context& ctx, std::string_view reading, const toolkit::FontId& font,
                         float max_width);

// Whether items of these widths fit side by side in `room` with `spacing`
// between neighbours (half a point of slack for rounding).
bool fits_in_row(std::span<const float> widths, float spacing, float room);

// The width of the text's widest word (split at spaces): the least room a
// wrapped text needs so that no word breaks across two lines.
float widest_word_width(const toolkit::Context& ctx, std::string_view text, const toolkit::FontId& font);

// Whether these buttons, as kit_button would size them in `ui`, fit in a row
// of `room` with `spacing`; when they do not, the caller stacks them.
bool buttons_fit_in_row(const Ui& ui, std::span<const KitButton> buttons, float spacing, float room);

// The buttons one per line at full `width`, in the given order (primary
// last), `spacing` apart; the index of the clicked one, or -1.
int button_stack(Ui& ui, float width, std::span<const KitButton> buttons, float spacing = 8.0f);
// The buttons side by side from the right edge of a `width` row when they
// fit, else button_stack; the index of the clicked one, or -1. Buttons are
// given left to right (primary last).
int fitted_button_row(Ui& ui, float width, std::span<const KitButton> buttons, float spacing = 8.0f);

// The text with line-break opportunities marked for the toolkit's wrapping:
// a zero-width space (U+200B) at each word boundary inside CJK runs, found
// with ICU's dictionary word breaks, so "低域プロテクト" may break only
// between "低域" and "プロテクト". Text without CJK comes back unchanged.
std::string mark_word_breaks(std::string_view text);
// The same without a copy where nothing is marked: `text` itself when it has
// no CJK, else the marked text, written into `marked`.
std::string_view mark_word_breaks_in(std::string_view text, std::string& marked);

}  // namespace quorv_kit
