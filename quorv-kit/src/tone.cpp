/*
 * Maps a Tone to colours and icons, and paints the small tinted pieces built on them: a badge, an
 * icon tile and a framed glyph. tone_color is the common source; the painters use its result
 * directly or blend it into the theme's surface and border, with stronger blends for dark themes.
 * Each painter allocates its space before testing visibility, so the layout is the same whether or
 * not the piece is painted.
 */
#include "quorv_kit/tone.hpp"

#include <algorithm>
#include <numbers>
#include <string>

#include "numeric_core/numeric.hpp"
#include "quorv_kit/color.hpp"
#include "quorv_kit/geometry.hpp"
#include "quorv_kit/line_layout.hpp"
#include "quorv_kit/widget_info.hpp"
#include "toolkit/ui.hpp"

namespace quorv_kit {
namespace {

using toolkit::CornerRadius;
using toolkit::FontFamily;
using toolkit::Sense;
using toolkit::Stroke;
using toolkit::StrokeKind;

// A fill with a 1-point border kept inside its edge.
void framed(const Painter& painter, Rect rect, CornerRadius radius, Color32 fill, Color32 border) {
    // The fill comes first because the border lies inside the same rectangle and would be covered
    // by it.
    painter.rect_filled(rect, radius, fill);
    painter.rect_stroke(rect, radius, Stroke{1.0f, border}, StrokeKind::Inside);
}

}  // namespace

// Neutral leaves the switch and shares the muted colour with values outside the enumeration. The
// outline of the toast cards is tinted from this result too.
Color32 tone_color(const Theme& th, Tone tone) {
    switch (tone) {
        case Tone::Info: return th.accent_strong;
        case Tone::Success: return th.success;
        case Tone::Warning: return th.warning;
        case Tone::Danger: return th.danger;
        case Tone::Neutral: break;
    }
    return th.text_muted;
}

// Differs from tone_color for Info alone, which takes the plain accent here instead of the strong
// one.
Color32 tone_dot_color(const Theme& th, Tone tone) { return tone == Tone::Info ? th.accent : tone_color(th, tone); }

// Neutral and Info share one icon, so only colour tells them apart.
Icon tone_icon(Tone tone) {
    switch (tone) {
        case Tone::Success: return icons::Check;
        case Tone::Warning: return icons::Warning;
        case Tone::Danger: return icons::AlertCircle;
        case Tone::Neutral:
        case Tone::Info: break;
    }
    return icons::Info;
}

// --- Badge ------------------------------------------------------------------------

toolkit::Response badge(toolkit::Ui& ui, const Badge& b) {
    const Theme th = scoped_theme(ui);
    const Color32 c = tone_color(th, b.tone);
    const Galley text = layout_single_line(ui.ctx(), b.text, {11.0f, FontFamily::proportional()});
    // A layout lower than one text row still counts as a full row, which keeps the badge from
    // collapsing when its text is empty.
    const toolkit::Vec2 text_size{text->rect.width(), std::max(text->rect.height(), text->row_height)};
    // The padding is 7 points left and right and 3 above and below: text of 30 by 14 gives a badge
    // of 44 by 20.
    auto [rect, response] = ui.allocate_exact_size({text_size.x + 14.0f, text_size.y + 6.0f}, Sense::hover());
    if (ui.is_rect_visible(rect)) {
        // Scaled in the stored bytes: the renderer blends those bytes, and a dark tone
        // premultiplied in linear light comes out lighter than a light card under it,
        // so the pill vanished (white on white).
        ui.painter().rect_filled(rect, CornerRadius::same(6), c.gamma_multiply(20.0f / 255.0f));
        if (!b.text.empty()) {
            const toolkit::Pos2 at = rect.center() - text_size * 0.5f;
            paint_text_layout(ui.painter(), at.x, at.y, text, c);
        }
    }
    badge_widget_info(response, ui, b.text);
    return response;
}

// --- Icon tile --------------------------------------------------------------------

std::uint8_t icon_tile_radius(float size) {
    // Truncated, not rounded; NaN gives 0 and so the least radius.
    return std::clamp<std::uint8_t>(numeric_core::saturating_cast<std::uint8_t>(0.24f * size), 8, 16);
}

// Paints in layers: frame, light line along the top, optional busy arc, then the content. A
// busy_phase without a value means no arc, and content holds either a painter callback or an icon.
toolkit::Response icon_tile(toolkit::Ui& ui, const Theme& th, const IconTileContent& content, float size, Tone tone,
                            std::optional<float> busy_phase) {
    auto [rect, response] = ui.allocate_exact_size({size, size}, Sense::hover());
    if (!ui.is_rect_visible(rect)) return response;
    // Painting may spill at most 4 points past the tile, which also bounds what a caller's painter
    // callback can draw through this painter.
    const Painter painter = ui.painter().with_clip_rect(rect.expand(4.0f));
    // The radius follows the size between fixed limits: 0.24 * 40 = 9.6 is cut to 9, a size of 20
    // gives 4 and is raised to 8, and a size of 80 gives 19 and is lowered to 16.
    const CornerRadius radius = CornerRadius::same(icon_tile_radius(size));
    const Color32 c = tone_color(th, tone);
    Color32 fill, border, ink;
    switch (tone) {
        case Tone::Neutral:
            fill = th.dark ? mix_color(th.surface, th.surface_raised, 0.45f) : th.surface;
            border = th.border;
            ink = th.text_muted;
            break;
        // Info blends with the plain accent but draws its icon in the strong one, so it cannot
        // share the default case, where c serves for all three.
        case Tone::Info:
            fill = mix_color(th.surface, th.accent, th.dark ? 0.18f : 0.10f);
            border = mix_color(th.border, th.accent, th.dark ? 0.42f : 0.28f);
            ink = th.accent_strong;
            break;
        default:
            fill = mix_color(th.surface, c, th.dark ? 0.15f : 0.085f);
            border = mix_color(th.border, c, th.dark ? 0.34f : 0.22f);
            ink = c;
            break;
    }
    framed(painter, rect, radius, fill, border);
    // Keeps the light line clear of the rounded corners: 9.6 points at size 40, but 6 at size 20,
    // where the share would be only 4.8.
    const float inset = std::max(0.24f * size, 6.0f);
    painter.line_segment({rect.left() + inset, rect.top() + 1.5f}, {rect.right() - inset, rect.top() + 1.5f},
                         Stroke{1.0f, Color32::from_white_alpha(th.dark ? 22 : 180)});
    if (busy_phase) {
        // One unit of phase is a full turn, less a quarter turn at the start: phase 0 begins at
        // -π/2 and phase 0.25 at 0.
        const float start = *busy_phase * 2.0f * std::numbers::pi_v<float> - 0.5f * std::numbers::pi_v<float>;
        std::vector<toolkit::Pos2> arc = arc_points(rect.center(), 0.44f * size, start, 1.7592919f, 16, 0, 16);
        painter.add(toolkit::line(std::move(arc), Stroke{1.6f, c}));
    }
    if (const auto* draw = std::get_if<TilePainter>(&content)) {
        // An empty callback leaves just the frame. A set one gets the tile less 6 points on each
        // side, so 28 points of a 40-point tile.
        if (*draw) (*draw)(painter, rect.shrink(6.0f));
    } else {
        paint_icon(std::get<Icon>(content), painter, Rect::from_center_size(rect.center(), toolkit::Vec2::splat(0.46f * size)), ink);
    }
    return response;
}

// --- Tone glyph -------------------------------------------------------------------

void tone_glyph(toolkit::Ui& ui, const Theme& th, Icon icon, Tone tone) {
    auto [rect, response] = ui.allocate_exact_size({34.0f, 34.0f}, Sense::hover());
    if (!ui.is_rect_visible(rect)) return;
    const Color32 c = tone_color(th, tone);
    // Only Neutral is a special case here. Info is tinted with the strong accent from tone_color,
    // unlike in icon_tile, which blends with the plain one.
    const bool neutral = tone == Tone::Neutral;
    const Color32 fill = neutral ? (th.dark ? mix_color(th.surface, th.surface_raised, 0.55f) : th.surface)
                                 : mix_color(th.surface, c, th.dark ? 0.15f : 0.09f);
    const Color32 border = neutral ? th.border : mix_color(th.border, c, th.dark ? 0.34f : 0.24f);
    framed(ui.painter(), rect, CornerRadius::same(8), fill, border);
    paint_icon(icon, ui.painter(), Rect::from_center_size(rect.center(), toolkit::Vec2::splat(16.5f)), neutral ? th.text_muted : c);
}

}  // namespace quorv_kit
