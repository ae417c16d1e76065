#pragma once
// The kit's buttons: the square hover button (an icon on a plate that fades
// in on hover), the main text button `kit_button` with the metrics that size
// it, the removable chip, and two compact wrappers. Each is called once per
// frame and keeps only its hover amount in the state store (under its id +
// "hover"). Disabled uis are faded once, by the toolkit's disabled opacity
// (the kit's theme sets 0.45); the buttons never fade themselves again.

#include <cstdint>
#include <optional>
#include <string_view>

#include "quorv_kit/color.hpp"
#include "quorv_kit/control_size.hpp"
#include "quorv_kit/icons.hpp"
#include "quorv_kit/theme.hpp"
#include "quorv_kit/tone.hpp"
#include "toolkit/response.hpp"

namespace toolkit {
class Ui;
}

namespace quorv_kit {

using toolkit::Response;
using toolkit::Ui;

// How a button looks this frame, apart from its settings: the hover amount
// 0..1, held down under the pointer, showing keyboard focus.
struct ButtonLook {
    float hover = 0.0f;
    bool pressed = false;
    bool focused = false;
};

// --- Hover button -----------------------------------------------------------------

enum class HoverButtonSize : std::uint8_t { Auto = 0, Small = 1, Medium = 2, Wide = 3, Large = 4 };

struct HoverButton {
    std::string_view label;  // not drawn: the tooltip and the accessible name
    Icon icon = icons::Close;
    std::optional<Tone> dot;  // the status dot's tone
    ButtonVariant variant = ButtonVariant::Ghost;
    HoverButtonSize size = HoverButtonSize::Auto;
    bool selected = false;
};

struct HoverButtonGeometry {
    float width = 0.0f;
    float height = 0.0f;
    float icon_half_side = 0.0f;
    std::uint8_t radius = 6;  // of plate, border and focus ring
};
// Auto is Medium under comfortable density, else 24 x 24 with a 7.25 half-side.
HoverButtonGeometry hover_button_geometry(const Theme& theme, HoverButtonSize size);

// Allocates the button (click sensing, focusable), describes it, animates its
// hover amount over 0.1 s and paints it; the label becomes its tooltip.
Response hover_button(Ui& ui, const HoverButton& button);
// The painting alone, into `rect`, for the ui's enabled state.
void paint_hover_button(const Ui& ui, const Theme& theme, const HoverButton& button, toolkit::Rect rect, ButtonLook look);

// --- Button metrics ---------------------------------------------------------------

// What a text button holds, in the order button_metrics takes it.
struct ButtonParts {
    bool has_label = false;
    bool has_dot = false;
    bool has_leading_icon = false;
    bool has_trailing_icon = false;
    float label_width = 0.0f;
    bool has_shortcut = false;
    float shortcut_width = 0.0f;
    float icon_size = 0.0f;
    float padding = 0.0f;
    float min_width = 0.0f;
    bool fill_width = false;
    float min_side = 0.0f;
};

struct ButtonMetrics {
    float dot_slot = 0.0f;
    float leading_slot = 0.0f;
    float trailing_slot = 0.0f;
    float shortcut_slot = 0.0f;
    float left_padding = 0.0f;
    float content_width = 0.0f;
    float width = 0.0f;
    friend bool operator==(const ButtonMetrics&, const ButtonMetrics&) = default;
};
// The horizontal layout of a text button; with fill_width it takes the ui's
// available width (min_side when that is not a number). Never fails.
ButtonMetrics button_metrics(const Ui& ui, const ButtonParts& parts);
ButtonMetrics button_metrics(float available_width, const ButtonParts& parts);

// --- Kit button -------------------------------------------------------------------

struct ButtonSizeMetrics {
    float padding = 0.0f;
    float font_size = 0.0f;
    float height = 0.0f;
    float icon_size = 0.0f;
    std::uint8_t radius = 5;
};
// Auto is Medium under comfortable density, else 24 high with 14.5-point icons.
ButtonSizeMetrics button_size_metrics(const Theme& theme, ControlSize size);

struct KitButton {
    std::string_view label;  // empty: an icon-only button
    float min_width = 0.0f;
    // The shortcut as the kit's shortcut text shows it (none when empty).
    std::optional<std::string_view> shortcut;
    toolkit::Sense sense = toolkit::Sense::click_only();
    Icon leading_icon = NO_ICON;
    Icon trailing_icon = NO_ICON;
    std::optional<Tone> tone_dot;
    ButtonVariant variant = ButtonVariant::Secondary;
    ControlSize size = ControlSize::Auto;
    bool selected = false;
    bool full_width = false;
};

// Lays the button out, describes it, animates and paints it, and swallows the
// Enter or Space that activated it while focused.
Response kit_button(Ui& ui, const KitButton& button);
// The size kit_button allocates for this button in this ui.
toolkit::Vec2 kit_button_size(const Ui& ui, const KitButton& button);
// The painting alone: background (shadow, fill, edge highlight), content and
// focus ring, into `rect`, for the ui's enabled state.
void paint_kit_button(const Ui& ui, const Theme& theme, const KitButton& button, toolkit::Rect rect, ButtonLook look);

// --- Removable chip ---------------------------------------------------------------

struct Chip {
    std::optional<Color32> dot;  // a small disc before the label
    std::string_view label;
    std::string_view remove_label;  // the remove cross's tooltip and accessible name
    bool selected = false;
    bool removable = false;
    bool read_only = false;  // hover only: no clicks, no hover animation, no focus ring
    ControlSize size = ControlSize::Auto;
    Icon leading_icon = NO_ICON;
};

struct ChipOutcome {
    Response response;  // never clicked when the cross was
    bool removed = false;
};

ChipOutcome removable_chip(Ui& ui, const Chip& chip);

// --- Compact wrappers -------------------------------------------------------------

// Nothing (false) unless shown; else a small Ghost hover button with the
// Close icon and the label as tooltip, true when clicked by pointer or keyboard.
bool hover_button_clicked(Ui& ui, bool shown, std::string_view label);
// A medium kit button: DangerSoft for the danger tone, Secondary otherwise;
// a minimum width that is negative or not finite counts as 0.
Response small_button(Ui& ui, std::string_view label, Tone tone, float min_width);

}  // namespace quorv_kit
