#pragma once
// Small layout pieces of panels, toolbars and dialogs: the label block of a
// settings row, the dividers between toolbar groups and list sections, the
// empty state of a list, the framed header of a modal window, and the width
// a strip of menu-bar titles needs. None keeps state.
//
// UI thread only.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "quorv_kit/icons.hpp"
#include "quorv_kit/scopes.hpp"
#include "quorv_kit/theme.hpp"
#include "quorv_kit/tone.hpp"
#include "toolkit/response.hpp"

namespace toolkit {
class Ui;
}

namespace quorv_kit {

using toolkit::Response;
using toolkit::Ui;

// --- Settings rows ------------------------------------------------------------------

// The label block's height: the 13-point label and the 11-point description
// (and 2 points between them) wrapped at max(width - 26, 40) with an icon, at
// max(width, 40) without; at least 24 with an icon.
float settings_row_height(const Ui& ui, const Theme& theme, Icon icon, std::string_view label,
                          std::string_view description, float width);
// The icon, then the label over the description, in a row `width` wide; the
// caller puts its control beside it.
Response settings_row(Ui& ui, const Theme& theme, Icon icon, std::string_view label, std::string_view description,
                      float width);

// --- Dividers -------------------------------------------------------------------------

// 13 x 18 with a 1-point vertical line in the border colour.
Response vertical_divider(Ui& ui);
// The room's width x 1 with a line in the border colour at 55 %.
void horizontal_separator(Ui& ui);

// --- Empty state ----------------------------------------------------------------------

struct EmptyState {
    std::string_view title{};
    std::string_view description{};  // may be empty
    Icon icon = NO_ICON;
    bool compact = false;
};

// An icon badge in its halo, the title and the description, centred; it spans
// a vertical room's width and keeps its own width in a horizontal one.
Response empty_state(Ui& ui, const EmptyState& state);

// The kit's compact block over the empty state: `style` is the badge's icon,
// and size 0 is the regular 44-point badge with a 20-point icon, any other
// the compact 36 and 17.
Response compact_tab_strip(Ui& ui, std::string_view title, std::string_view text, Icon style, std::uint8_t size);
// What empty_state shows inside its frame, with the colours from `theme`.
void empty_state_content(Ui& ui, const Theme& theme, float badge_size, float icon_size, const EmptyState& state);

// --- Framed card header -----------------------------------------------------------------

struct FramedCardHeader {
    std::optional<Tone> tone{};  // a tone glyph before the title when given
    Icon icon = NO_ICON;          // the glyph's icon; the tone's own when none
    std::string_view title{};
    std::optional<std::string_view> subtitle{};
    bool closable = false;
    std::string_view close_label{};  // the close button's tooltip
    bool* close = nullptr;           // set when the close button is clicked
};

// The header frame of a modal window (raised fill, rounded top corners) with
// the tone glyph, the title block and the close button.
Response framed_card_show(Ui& ui, const Theme& theme, float card_width, const FramedCardHeader& header);
// The header's row inside that frame, for a card `card_width` wide.
void framed_card_header(Ui& ui, const Theme& theme, float card_width, const FramedCardHeader& header);

// The text column of a framed card's header or body for a card W wide with
// item spacing s: W - 36, less 30 + s for a close button and 2 s + 44 for a
// tone glyph, at least 32.
float framed_card_text_width(float available, float spacing, bool closable, bool tone_shown);

struct FramedCardRow {
    std::optional<Tone> tone{};  // a tone glyph before the texts
    Icon icon = NO_ICON;          // the glyph's icon; the tone's own when none
    bool closable = false;
    std::string_view close_label{};
};
// The row of a framed card W wide: the tone glyph and 8 points, the text
// column running `texts`, the close button at the right; true when it was clicked.
bool framed_card_row(Ui& ui, const Theme& theme, float card_width, const FramedCardRow& row, BoxedContent<void> texts);

// A fixed-width column: the 15.5-point strong title and the 12-point
// subtitle, both wrapping.
void card_title_block(Ui& ui, float width, std::string_view title, Color32 title_color,
                      std::optional<std::string_view> subtitle, Color32 subtitle_color);

// --- Title strip --------------------------------------------------------------------------

// The sum of the titles' widths in the style's button font (14-point
// proportional without one), 7 points at each side of every title and 1
// between neighbours; 0 for none.
float title_strip_width(const Ui& ui, std::span<const std::string_view> titles);

}  // namespace quorv_kit
