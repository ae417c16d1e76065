#pragma once
// What the dialog containers run inside themselves: the decision dialog's
// footer buttons, the dialog frame's footer row (status, confirm, cancel), a
// sheet's title block, the close button of title rows and headers, and the
// two layers of a sheet drawn at the entrance's opacities. Nothing here keeps
// state: each writes the user's choice into a slot its container owns and
// reads after drawing.

#include <cstdint>
#include <optional>
#include <string_view>

#include "quorv_kit/color.hpp"
#include "quorv_kit/dialogs.hpp"
#include "quorv_kit/theme.hpp"

namespace quorv_kit {

// --- Decision footer ---------------------------------------------------------------

// 0 none, 1 primary (save), 2 discard, 3 cancel.
enum class Decision : std::uint8_t { None = 0, Primary = 1, Discard = 2, Cancel = 3 };

struct DecisionLabels {
    std::string_view primary;
    std::string_view discard;
    std::string_view cancel;
};
// With a primary choice: discard (DangerSoft) on the left, cancel and primary
// (Primary, save icon) at the right edge; without: cancel, then discard
// (Danger) at the right edge. All medium; all disabled while busy.
void decision_footer_row(Ui& ui, float width, bool busy, const DecisionLabels& labels, bool has_primary,
                         Decision& result);

// --- Dialog frame footer ---------------------------------------------------------

// 0 nothing, 1 confirm, 2 cancel.
enum class FooterChoice : std::uint8_t { None = 0, Confirm = 1, Cancel = 2 };

struct DialogFooter {
    std::optional<std::string_view> status;  // 12 points, on the left
    Color32 status_color;
    std::string_view confirm_label;
    ButtonVariant confirm_variant = ButtonVariant::Primary;
    bool confirm_enabled = true;  // a disabled confirm leaves cancel usable
    std::string_view cancel_label;
};
// At least 28 points high: the status, then cancel and confirm at the right edge.
void dialog_footer_row(Ui& ui, float width, const DialogFooter& footer, FooterChoice& result);

// --- Title block and close button ------------------------------------------------

// Fixed width; the title at 15.5 points, strong; the subtitle 2 points below at
// 12 points; both wrap.
void sheet_title_block(Ui& ui, float width, std::string_view title, Color32 title_color,
                       std::optional<std::string_view> subtitle, Color32 subtitle_color);
// The medium hover button with the close cross; sets `closed` when clicked.
void close_button_body(Ui& ui, std::string_view tooltip, bool& closed);

// --- Sheet layers ----------------------------------------------------------------

// The region's opacity is multiplied by the value clamped to 0..1; a value
// that is not finite leaves it as it was.
void apply_layer_opacity(Ui& ui, float opacity);
// The floating close button of a sheet without a title row, at `opacity`: a
// 30 x 30 square 10 points inside the panel's top-right corner.
void faded_info_header(Ui& ui, float opacity, Rect panel, std::string_view close_label, bool& closed);
// The panel at the content opacity: a frame with corner radius 12, no margin
// and the panel colour, around the content; returns the frame's rect.
Rect sheet_panel_layer(Ui& ui, float content_opacity, Color32 panel, DialogContent content);

}  // namespace quorv_kit
