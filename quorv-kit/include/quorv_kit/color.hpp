#pragma once
// Colour operations on the toolkit's premultiplied colours, the button
// variants' colours from a theme, three surface effects (drop shadow, focus
// ring, top-edge highlight) and the palette read back from the toolkit style.
// Amounts that are not finite count as 0.

#include <cstdint>
#include <optional>

#include "quorv_kit/theme.hpp"
#include "toolkit/painter.hpp"
#include "toolkit/shape.hpp"

namespace quorv_kit {

using toolkit::CornerRadius;
using toolkit::Painter;
using toolkit::Rect;

// Each stored byte blended as round(a(1 - t) + b t), t clamped to 0..1; a
// result neither transparent nor opaque takes the blended red, green and blue
// as unmultiplied and premultiplies them by the blended alpha.
Color32 mix_color(Color32 a, Color32 b, float t);
// Red, green and blue moved by t toward black (darken) or white; t is not
// clamped; alpha kept; a transparent colour stays transparent.
Color32 shade_color(Color32 c, bool darken, float t);
// WCAG 2.0 relative luminance of the red, green and blue bytes (alpha ignored).
float relative_luminance(Color32 c);
// Mixes the foreground 15 % toward black (background luminance above 0.4) or
// white until the contrast ratio reaches 4.5, it stops changing, or 32 mixes.
Color32 ensure_contrast(Color32 fg, Color32 bg);

enum class ButtonVariant : std::uint8_t { Primary = 0, Secondary = 1, Ghost = 2, DangerSoft = 3, Danger = 4 };

struct ButtonColors {
    std::optional<Color32> border;  // button_colors leaves it empty
    Color32 fill;
    Color32 hover_fill;
    Color32 text;
    friend bool operator==(const ButtonColors&, const ButtonColors&) = default;
};
// `selected` changes only Secondary and Ghost.
ButtonColors button_colors(const Theme& theme, ButtonVariant variant, bool selected);

// Nothing for a rect at most 1 point wide or high, or a colour of alpha 0.
void paint_shadow(const Painter& painter, Rect rect, CornerRadius radius, const toolkit::Shadow& shadow);
// A 3-point halo outside the rect grown by 1.5 (corners + 2) at alpha 44, and
// a 1.5-point ring inside the rect in the colour.
void paint_focus_ring(const Painter& painter, Rect rect, CornerRadius radius, Color32 color);
// A 1-point line one point below the top edge, inset past the top corners, at
// 0.55 of the colour's alpha; nothing on rects of at most 4 x 3 points.
void paint_edge_highlight(const Painter& painter, Rect rect, CornerRadius radius, Color32 color);

struct StylePalette {
    Color32 background;
    Color32 text;
    Color32 weak_text;
    Color32 accent;
    Color32 border;
    friend bool operator==(const StylePalette&, const StylePalette&) = default;
};
// The colours the kit's theme installs, read back from the current style.
StylePalette style_palette(const toolkit::Context& ctx);

}  // namespace quorv_kit
