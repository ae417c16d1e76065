/*
 * Fits texts and buttons into a limited width. The elide functions first lay out the whole line
 * and return it if it fits; otherwise they search for the longest cut that does, and differ in
 * which part they give up first. Button rows are measured before they are built and become a
 * column when too wide. For CJK text, which has few spaces, mark_word_breaks inserts zero-width
 * spaces between words where a line may break.
 */
#include "quorv_kit/text_fit.hpp"

#include <unicode/brkiter.h>
#include <unicode/utext.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "toolkit/text.hpp"

namespace quorv_kit {
namespace {

constexpr float FIT_SLACK = 0.5f;  // as elide_text: rounding never cuts a text

using toolkit::is_cjk_char;

// The byte offset of each character of `text` and of its end.
std::vector<std::size_t> char_starts(std::string_view text) {
    // One entry more than there are characters: "aé" gives 0, 1, 3. An empty text gives just 0, so
    // callers may take size() - 1 as the character count, and a cut at an entry never splits a
    // character.
    std::vector<std::size_t> starts;
    for (std::size_t i = 0; i < text.size();) {
        starts.push_back(i);
        toolkit::decode_utf8(text, i);
    }
    starts.push_back(text.size());
    return starts;
}

// Of the texts build(k) for k = 0 .. count, the one with the largest k that
// fits max_width (fewer characters never make a text wider), or none.
template <class Build>
Galley longest_fitting(const toolkit::Context& ctx, const toolkit::FontId& font, float max_width, std::size_t count,
                       Build&& build) {
    // Binary search; best always holds the widest text found to fit so far. With count 10 and 6
    // the largest that fits, it tries 5, 8, 6 and 7 and keeps 6.
    std::size_t lo = 0, hi = count;
    Galley best;
    while (lo <= hi) {
        const std::size_t mid = lo + (hi - lo) / 2;
        Galley cut = layout_single_line(ctx, build(mid), font);
        if (cut->rect.width() <= max_width + FIT_SLACK) {
            best = std::move(cut);
            lo = mid + 1;
        } else {
            // hi is unsigned: going below 0 would wrap to a huge value and the loop would run on.
            // Stopping here leaves best null, which callers test for.
            if (mid == 0) break;
            hi = mid - 1;
        }
    }
    return best;
}

}  // namespace

// Shortens the label and keeps the tail whole as long as possible: "quarterly_report" with ".txt"
// can become "quarte….txt". In the result the first flag says that something was cut, the second
// that the tail was.
ElidedLine elide_label_keep_tail(const toolkit::Context& ctx, std::string_view label, std::string_view tail,
                                 const toolkit::FontId& font, float max_width) {
    std::string whole(label);
    whole += tail;
    Galley line = layout_single_line(ctx, whole, font);
    if (line->rect.width() <= max_width + FIT_SLACK) return {std::move(line), false, false};

    // The longest start of the label that still fits with "…" and the tail.
    const std::vector<std::size_t> starts = char_starts(label);
    Galley best = longest_fitting(ctx, font, max_width, starts.size() - 1, [&](std::size_t k) {
        return std::string(label.substr(0, starts[k])) + std::string(ELLIPSIS) + std::string(tail);
    });
    if (best) return {std::move(best), true, false};
    // Not even "…" and the tail: the label goes entirely, and only a tail
    // too wide on its own is cut, from its end.
    ElidedText cut = elide_text(ctx, tail, font, max_width);
    return {std::move(cut.galley), true, cut.elided};
}

// The opposite of elide_label_keep_tail: the tail gives way first. In order it tries the whole
// line, the head with a shortened tail and "…", the head alone, and last a cut through the head
// itself.
ElidedLine elide_tail_keep_head(const toolkit::Context& ctx, std::string_view head, std::string_view tail,
                                const toolkit::FontId& font, float max_width) {
    std::string whole(head);
    whole += tail;
    Galley line = layout_single_line(ctx, whole, font);
    if (line->rect.width() <= max_width + FIT_SLACK) return {std::move(line), false, false};
    const std::vector<std::size_t> starts = char_starts(tail);
    Galley best = longest_fitting(ctx, font, max_width, starts.size() - 1, [&](std::size_t k) {
        return std::string(head) + std::string(tail.substr(0, starts[k])) + std::string(ELLIPSIS);
    });
    if (best) return {std::move(best), true, true};
    // No room for the mark: the head alone, still whole, before cutting it.
    std::string_view bare = head;
    while (bare.ends_with(' ')) bare.remove_suffix(1);
    Galley alone = layout_single_line(ctx, bare, font);
    // An empty head is ruled out because it would always fit and show nothing, not even the mark.
    if (!bare.empty() && alone->rect.width() <= max_width + FIT_SLACK) return {std::move(alone), true, true};
    ElidedText cut = elide_text(ctx, whole, font, max_width);
    return {std::move(cut.galley), true, true};
}

// Splits at the last space, so in "12.5 km" the unit is shortened before the number loses a digit.
// The space stays with the head. Without a space the reading is simply cut at its end.
ElidedLine elide_reading(const toolkit::Context& ctx, std::string_view reading, const toolkit::FontId& font,
                         float max_width) {
    const std::size_t space = reading.rfind(' ');
    if (space == std::string_view::npos) {
        ElidedText cut = elide_text(ctx, reading, font, max_width);
        return {std::move(cut.galley), cut.elided, cut.elided};
    }
    return elide_tail_keep_head(ctx, reading.substr(0, space + 1), reading.substr(space + 1), font, max_width);
}

// Spacing counts only between widths: 80, 90 and 100 with spacing 8 need 286, which still passes
// for a room of 285.5. A total that is NaN or infinite never fits.
bool fits_in_row(std::span<const float> widths, float spacing, float room) {
    float total = 0.0f;
    for (std::size_t i = 0; i < widths.size(); ++i) total += widths[i] + (i > 0 ? spacing : 0.0f);
    return std::isfinite(total) && total <= room + FIT_SLACK;
}

float widest_word_width(const toolkit::Context& ctx, std::string_view text, const toolkit::FontId& font) {
    float widest = 0.0f;
    std::size_t from = 0;
    while (from <= text.size()) {
        // No further space gives npos, which min turns into the end of the text; from then moves
        // past the end and the loop stops after the last word. Runs of spaces give empty words,
        // which are skipped.
        const std::size_t space = std::min(text.find(' ', from), text.size());
        if (space > from) widest = std::max(widest, text_width(ctx, text.substr(from, space - from), font));
        from = space + 1;
    }
    return widest;
}

bool buttons_fit_in_row(const Ui& ui, std::span<const KitButton> buttons, float spacing, float room) {
    std::vector<float> widths;
    for (const KitButton& b : buttons) widths.push_back(kit_button_size(ui, b).x);
    return fits_in_row(widths, spacing, room);
}

// One button per line, each across the full width, in the order given. Returns the index of the
// clicked button, or -1.
int button_stack(Ui& ui, float width, std::span<const KitButton> buttons, float spacing) {
    int clicked = -1;
    ui.scope_with_layout(toolkit::Layout::top_down(), [&](Ui& column) {
        column.set_width(width);
        column.set_item_spacing({column.item_spacing().x, spacing});
        for (std::size_t i = 0; i < buttons.size(); ++i) {
            // A copy, since the caller's buttons are const and full_width is set only for the
            // stack.
            KitButton b = buttons[i];
            b.full_width = true;
            if (kit_button(column, b).clicked()) clicked = int(i);
        }
    });
    return clicked;
}

// Returns the index into buttons whichever layout is used, or -1 without a click, so callers
// needn't know which one was chosen.
int fitted_button_row(Ui& ui, float width, std::span<const KitButton> buttons, float spacing) {
    ui.set_width(width);
    if (!buttons_fit_in_row(ui, buttons, spacing, width)) return button_stack(ui, width, buttons, spacing);
    int clicked = -1;
    ui.scope_with_layout(toolkit::Layout::right_to_left(toolkit::Align::Center), [&](Ui& row) {
        row.set_item_spacing({spacing, row.item_spacing().y});
        // The layout fills from the right, so the buttons are added last to first: of three, the
        // last one lands at the right edge and the first one leftmost.
        for (std::size_t i = buttons.size(); i-- > 0;) {
            if (kit_button(row, buttons[i]).clicked()) clicked = int(i);
        }
    });
    return clicked;
}

std::string mark_word_breaks(std::string_view text) {
    std::string marked;
    const std::string_view out = mark_word_breaks_in(text, marked);
    // The same data pointer means that the text came back unmarked and marked was not used.
    return out.data() == text.data() ? std::string(text) : marked;
}

// Returns a view of text itself when no marks were made, otherwise of marked. Both must outlive
// the result, and text must not point into marked, which is cleared before text is copied.
std::string_view mark_word_breaks_in(std::string_view text, std::string& marked) {
    bool any_cjk = false;
    // Text without CJK characters returns here, without the cost of a break iterator.
    for (std::size_t i = 0; i < text.size() && !any_cjk;) any_cjk = is_cjk_char(toolkit::decode_utf8(text, i));
    if (!any_cjk) return text;

    UErrorCode status = U_ZERO_ERROR;
    // The UText refers to the text's bytes without copying them, and its positions are UTF-8 byte
    // offsets, so the boundaries below can be used directly on text.
    UText* ut = utext_openUTF8(nullptr, text.data(), std::int64_t(text.size()), &status);
    std::unique_ptr<icu::BreakIterator> words(icu::BreakIterator::createWordInstance(icu::Locale::getJapanese(), status));
    if (U_FAILURE(status) || !words) {
        utext_close(ut);
        return text;
    }
    words->setText(ut, status);
    std::string& out = marked;
    out.clear();
    std::size_t from = 0;
    for (std::int32_t at = words->next(); at != icu::BreakIterator::DONE && U_SUCCESS(status); at = words->next()) {
        const auto end = std::size_t(at);
        // The last boundary is the end of the text, where no character follows to break before.
        if (end >= text.size()) break;
        // A mark only where both sides are CJK: elsewhere spaces break.
        std::size_t before = end;
        while (before > 0 && (std::uint8_t(text[before - 1]) & 0xC0) == 0x80) --before;
        if (before > 0) --before;
        // decode_utf8 advances the index it is given, so it gets copies and end stays usable.
        std::size_t j = before, k = end;
        const char32_t left = toolkit::decode_utf8(text, j), right = toolkit::decode_utf8(text, k);
        out.append(text.substr(from, end - from));
        // No mark goes before closing punctuation, as it would let a character such as "。" begin a
        // line.
        if (is_cjk_char(left) && is_cjk_char(right) && !toolkit::is_closing_punctuation(right)) out += "\u200b";
        from = end;
    }
    // Copies what follows the last boundary handled. If the iterator fails midway, this is the
    // whole rest, unmarked but complete.
    out.append(text.substr(from));
    utext_close(ut);
    return out;
}

}  // namespace quorv_kit
