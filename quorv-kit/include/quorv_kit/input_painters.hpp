#pragma once
// Painters of the kit's input widgets: the closed select field, one segment
// of a segmented control with its raised selection pill, and a rounded
// rectangle filled with a vertical gradient. The widgets lay themselves out
// and take their input; these own the look and the hover and selection
// animations (kept under the widget's id + "hover" and the segment's id +
// "selection").
#include <cstdint>
#include <string_view>

#include "quorv_kit/color.hpp"
#include "quorv_kit/icons.hpp"
#include "quorv_kit/theme.hpp"
#include "toolkit/response.hpp"
#include "toolkit/shape.hpp"

namespace toolkit {
class Ui;
}

namespace quorv_kit {

// The soft shadow under raised controls: black 64, 1 down, blur 4 (dark);
// black 13, 1 down, blur 3 (light).
toolkit::Shadow standard_shadow(const Theme& theme);

// A vertical gradient from `top` to `bottom` (smoothstep over the height),
// clipped to the rounded corners (radii clamped to half the shorter side).
// Equal colours give the plain rounded-rect fill; nothing for a rect at most
// half a point wide or high.
void paint_gradient_rect(const Painter& painter, Rect rect, CornerRadius radius, Color32 top, Color32 bottom);

// What the closed select field shows this frame.
struct SelectFieldLook {
    std::uint8_t corner_radius = 5;
    float font_size = 13.0f;
    bool open = false;         // its popup is open
    bool hovered = false;
    bool focus_shown = false;  // focused, with the window focused
    bool has_value = false;    // else `text` is the prompt
    Icon icon = NO_ICON;
    std::string_view text;
};
// The field's plate, border, shadow and focus ring, its icon, text (clipped
// 26 points before the right edge) and chevron; the hover amount eases over
// 0.1 s under id + "hover". A disabled ui is faded by its own opacity.
void paint_select_field(const toolkit::Ui& ui, Rect rect, toolkit::Id id, const Theme& theme, const SelectFieldLook& look);

// One segment: the pill fading in over 0.16 s while selected (its shadow
// may spill over `track` but not past it), then the icon and the label
// (elided) centred as one block, and a focus outline. A disabled segment in
// an enabled ui is drawn at 45 %.
struct SegmentLook {
    float font_size = 12.0f;
    std::uint8_t corner_radius = 4;  // of the pill
    std::string_view label;
    Icon icon = NO_ICON;
    bool selected = false;
};
void paint_segment(const toolkit::Ui& ui, Rect track, Rect segment, const Theme& theme, const SegmentLook& look,
                   const toolkit::Response& segment_response);

}  // namespace quorv_kit
