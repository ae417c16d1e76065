#pragma once
// The kit's bordered cards and what goes in them: the plain card frame (one
// style, two instances: the file card of information sheets and generic
// content), the tinted card of a tone, the file card's rows, the generic
// body, the framed notice card's body, and the tone caption row.
//
// UI thread only.

#include <optional>
#include <string_view>

#include "quorv_kit/icons.hpp"
#include "quorv_kit/scopes.hpp"
#include "quorv_kit/theme.hpp"
#include "quorv_kit/tone.hpp"

namespace quorv_kit {

// --- Frames -----------------------------------------------------------------------------

// Margins 14 at the sides and 11 above and below, radius 9, the background
// (light) or surface (dark) fill, and a 1-point border drawn over the content.
Response card_frame_a(Ui& ui, const Theme& theme, BoxedContent<void> content);
Response card_frame_b(Ui& ui, const Theme& theme, BoxedContent<void> content);
// The same card washed with the tone's colour, its border leaning toward it.
Response tinted_card_frame(Ui& ui, const Theme& theme, Tone tone, BoxedContent<void> content);

// --- Bodies -------------------------------------------------------------------------------

// At least 180 wide, fixed; then the caller's content.
void card_body(Ui& ui, BoxedContent<void> content);

struct FileCard {
    std::string_view name{};  // empty: only the trailing badge
    std::string_view trailing{};
    std::optional<std::string_view> caption{};
    Icon icon = NO_ICON;  // the file kind's icon
    Color32 icon_color{};
    Color32 name_color{};
    Color32 caption_color{};
};

// The file row (icon, the name cut to fit with the full name as its hover
// text, the trailing badge) over an optional caption, at least 180 wide.
void file_card_body(Ui& ui, const FileCard& card);
// The file row alone, the name given at most `name_width` points.
void file_card_title(Ui& ui, const FileCard& card, float name_width);

struct FramedCardBody {
    std::optional<Tone> tone{};  // a tone glyph before the texts
    Icon icon = NO_ICON;          // the glyph's icon; the tone's own when none
    bool closable = false;
    std::string_view close_label{};
};

// The framed notice card's row: the tone glyph, a column of width
// max(W - 36 - (30 + s when closable) - (2 s + 44 with a glyph), 32) that
// runs `texts`, and the close button; true when it was clicked.
bool framed_card_body(Ui& ui, const Theme& theme, const FramedCardBody& body, BoxedContent<void> texts);
// That column's width for a card W wide with item spacing s.
float framed_card_text_width(float available, float spacing, bool closable, bool tone_shown);

// --- Tone caption ---------------------------------------------------------------------------

// An icon in a 15 x 17 slot and the text at 12.5 points, monospace and
// strong, wrapping in a column at least 80 wide.
void tone_caption_row(Ui& ui, Icon icon, Color32 icon_color, std::string_view text, Color32 text_color);
// A tinted card of the tone, at least 180 wide, holding the tone's icon
// (or `icon`) and the text.
Response tone_caption_card(Ui& ui, const Theme& theme, Tone tone, std::string_view text, Icon icon = NO_ICON);

}  // namespace quorv_kit
