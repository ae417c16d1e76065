/*
 * Paints the surfaces of input controls: a rounded rect with a vertical gradient, a select field
 * and one segment of a segmented control. The two controls ask transition_value for their eased
 * hover or selection amount, under an id derived from the widget, and hold no state here. Each
 * then paints from back to front: shadow, fill and edge first, then icon and text. Clipped copies
 * of the painter separate what may reach outside the shape from what must stay inside it.
 */
#include "quorv_kit/input_painters.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include "numeric_core/numeric.hpp"
#include "quorv_kit/animation.hpp"
#include "quorv_kit/geometry.hpp"
#include "quorv_kit/line_layout.hpp"
#include "toolkit/focus.hpp"
#include "toolkit/ui.hpp"

namespace quorv_kit {
namespace {

using toolkit::FontFamily;
using toolkit::FontId;
using toolkit::Pos2;
using toolkit::Stroke;
using toolkit::StrokeKind;
using toolkit::Vec2;

constexpr float SELECT_HOVER_SECONDS = 0.1f;
constexpr float PILL_SECONDS = 0.16f;

Rect input_square_at(Pos2 center, float side) { return Rect::from_center_size(center, Vec2::splat(side)); }

// Blending in float lets the value fall as well as rise: 200 to 100 at 0.25 gives 175.
std::uint8_t blend_byte(std::uint8_t a, std::uint8_t b, float q) {
    return numeric_core::saturating_byte(float(a) + (float(b) - float(a)) * q);
}

// The gradient's sample heights: a quarter circle of 9 rows down each rounded
// end, 31 rows between, merged where closer than 0.05 points.
void gradient_rows(Rect rect, float rt, float rb, std::vector<float>& rows) {
    constexpr float QUARTER = std::numbers::pi_v<float> / 2.0f;
    const float top = rect.top(), bottom = rect.bottom();
    if (rt > 0.5f) {
        // The cosine sets the rows closest together at the very top, where the arc's inset changes
        // fastest. With a radius of 8 the first step is about 0.15 points and the last about 1.6.
        for (int j = 0; j <= 8; ++j) rows.push_back(top + (1.0f - std::cos(float(j) / 8.0f * QUARTER)) * rt);
    } else {
        rows.push_back(top);
    }
    // Stopping at the centre, with b held at a or beyond, keeps the middle section from turning
    // over when the corners use up the whole height.
    const float a = std::min(top + rt, rect.center().y);
    const float b = std::max(a, bottom - rb);
    if (b - a > 1.0f) {
        for (int j = 1; j <= 31; ++j) {
            const float t = float(j) / 32.0f;
            rows.push_back(t * b + (1.0f - t) * a);
        }
    }
    if (rb > 0.5f) {
        // The mirror of the top arc: it runs from bottom - rb down to the bottom edge, with the
        // rows getting closer.
        for (int j = 0; j <= 8; ++j) rows.push_back(bottom - (1.0f - std::sin(float(j) / 8.0f * QUARTER)) * rb);
    } else {
        rows.push_back(bottom);
    }
    // The merge below compares each row with the last one kept, which needs ascending order.
    std::sort(rows.begin(), rows.end());
    // Merges in place. The first row always stays and exists, since both ends above push at least
    // one. From 0, 0.03 and 0.2 the middle one is dropped.
    std::size_t kept = 1;
    for (std::size_t i = 1; i < rows.size(); ++i) {
        if (rows[i] - rows[kept - 1] > 0.05f) rows[kept++] = rows[i];
    }
    rows.resize(kept);
}

}  // namespace

toolkit::Shadow standard_shadow(const Theme& th) {
    return th.dark ? toolkit::Shadow{{0, 1}, 4, 0, Color32::from_black_alpha(64)}
                   : toolkit::Shadow{{0, 1}, 3, 0, Color32::from_black_alpha(13)};
}

// --- Gradient ---------------------------------------------------------------------

void paint_gradient_rect(const Painter& painter, Rect rect, CornerRadius radius, Color32 top, Color32 bottom) {
    // Written as a negated comparison so that a NaN size is rejected along with one that is too
    // small.
    if (!(rect.width() > 0.5f) || !(rect.height() > 0.5f)) return;
    // Equal colours need no mesh. The dark theme's calls below pass the same colour twice and end
    // here.
    if (top == bottom) {
        painter.rect_filled(rect, radius, top);
        return;
    }
    // A corner can't be rounder than half the shorter side: in a rect of 100 by 20, a radius of 16
    // becomes 10.
    const float half = std::max(std::min(rect.width(), rect.height()) / 2.0f, 0.0f);
    const float nw = std::min(float(radius.nw), half), ne = std::min(float(radius.ne), half);
    const float sw = std::min(float(radius.sw), half), se = std::min(float(radius.se), half);
    std::vector<float> rows;
    rows.reserve(48);
    // Left and right share their rows, so the larger radius at each end decides how far the dense
    // rows reach.
    gradient_rows(rect, std::max(nw, ne), std::max(sw, se), rows);
    if (rows.size() < 2) {
        painter.rect_filled(rect, radius, top);
        return;
    }
    std::shared_ptr<toolkit::Mesh> mesh = toolkit::mesh_buffer();
    mesh->vertices.reserve(rows.size() * 2);
    mesh->indices.reserve((rows.size() - 1) * 6);
    const float cx = rect.center().x;
    for (const float y : rows) {
        const float from_top = y - rect.top(), from_bottom = rect.bottom() - y;
        // Left is held at the centre line and right at or beyond left, so the two sides of a row
        // can't cross.
        const float left = std::min(rect.left() + rounded_corner_inset(from_top, from_bottom, nw, sw), cx);
        const float right = std::max(left, rect.right() - rounded_corner_inset(from_top, from_bottom, ne, se));
        const float u = std::clamp(from_top / std::max(rect.height(), 1.0f), 0.0f, 1.0f);
        // Smoothstep: the colour changes slowly at both ends and fastest in the middle. A quarter
        // of the way down, the blend is 0.156.
        const float q = u * u * (3.0f - 2.0f * u);
        Color32 c;
        // Four channels, so the alpha is blended along with the colours.
        for (int i = 0; i < 4; ++i) c.rgba[i] = blend_byte(top.rgba[i], bottom.rgba[i], q);
        // Left before right: row k owns the vertices 2k and 2k + 1, and the triangles below rely
        // on it.
        mesh->colored_vertex({left, y}, c);
        mesh->colored_vertex({right, y}, c);
    }
    for (std::uint32_t k = 0; k + 1 < rows.size(); ++k) {
        // Two triangles fill the strip between neighbouring rows; for the first pair they are 0,
        // 1, 3 and 0, 3, 2.
        mesh->add_triangle(2 * k, 2 * k + 1, 2 * k + 3);
        mesh->add_triangle(2 * k, 2 * k + 3, 2 * k + 2);
    }
    painter.add(toolkit::shape::MeshShape{std::move(mesh)});
}

// --- Select field -----------------------------------------------------------------

void paint_select_field(const toolkit::Ui& ui, Rect rect, toolkit::Id id, const Theme& th, const SelectFieldLook& look) {
    const bool enabled = ui.is_enabled();
    // An open field keeps its hover look after the pointer has left. A disabled one has the target
    // 0, so it eases back if it was lit.
    const float h = transition_value(SELECT_HOVER_SECONDS, Easing::EaseOutCubic, ui.ctx(), id.with("hover"),
                                     enabled && (look.hovered || look.open) ? 1.0f : 0.0f, th.reduced_motion, true);
    // The shadow and the focus ring lie outside the field; everything else stays in it.
    const Painter& outer = ui.painter();
    const Painter painter = outer.with_clip_rect(rect);
    const CornerRadius radius = CornerRadius::same(look.corner_radius);
    const Color32 base = th.dark ? mix_color(th.surface_raised, th.fill_subtle, 0.72f) : th.surface_raised;
    const Color32 fill = mix_color(base, th.fill_subtle, 0.7f * h);
    const bool accented = look.open || look.focus_shown;
    Stroke border{1.0f, mix_color(th.surface_raised, th.border, th.dark ? 0.36f : 0.48f)};
    // The accent replaces the thin border rather than lying on top of it.
    if (accented) border = Stroke{1.5f, th.accent};
    // A disabled field gets neither shadow nor focus ring.
    if (enabled) {
        paint_shadow(outer, rect, radius, standard_shadow(th));
        if (accented) paint_focus_ring(outer, rect, radius, th.accent);
    }
    if (th.dark) {
        paint_gradient_rect(painter, rect, radius, fill, fill);
    } else {
        painter.rect_filled(rect, radius, fill);
    }
    paint_edge_highlight(painter, rect, radius, Color32::from_white_alpha(th.dark ? 14 : 80));
    painter.rect_stroke(rect, radius, border, StrokeKind::Inside);

    const Color32 ink = look.has_value ? th.text : th.text_muted;
    const float cy = rect.center().y;
    float x = rect.left() + 10.0f;
    if (look.icon != NO_ICON) {
        // In a field starting at 0 the icon is centred on 17 and the text moves from 10 to 31.
        paint_icon(look.icon, painter, input_square_at({x + 7.0f, cy}, 15.0f), ink);
        x += 21.0f;
    }
    const Galley text = layout_single_line(ui.ctx(), look.text, FontId{look.font_size, FontFamily::proportional()});
    // The text is cut off here, not elided. The 26 points at the right hold the chevron, which
    // spans 21 to 7 points from the edge. The max keeps the clip from inverting in a very narrow
    // field.
    const Rect text_clip = Rect::from_min_max({x, rect.top()}, {std::max(x, rect.right() - 26.0f), rect.bottom()});
    paint_text_layout(painter.with_clip_rect(text_clip), x, cy - text->rect.height() / 2.0f, text, ink);
    paint_icon(look.open ? icons::ChevronUp : icons::ChevronDown, painter, input_square_at({rect.right() - 14.0f, cy}, 14.0f),
               th.text_muted);
}

// --- Segment ----------------------------------------------------------------------

void paint_segment(const toolkit::Ui& ui, Rect track, Rect segment, const Theme& th, const SegmentLook& look,
                   const toolkit::Response& response) {
    const toolkit::Context& ctx = ui.ctx();
    // Stays above zero for a while after deselection, so the pill below fades out instead of
    // vanishing.
    const float s = transition_value(PILL_SECONDS, Easing::EaseOutCubic, ctx, response.id.with("selection"),
                                     look.selected ? 1.0f : 0.0f, th.reduced_motion, true);
    // A disabled ui is faded already; a disabled segment in an enabled one fades itself.
    const float dim = !response.enabled && ui.is_enabled() ? DISABLED_OPACITY : 1.0f;
    Painter painter = ui.painter().with_clip_rect(segment);
    painter.multiply_opacity(dim);
    const CornerRadius radius = CornerRadius::same(look.corner_radius);
    if (s > 0.0f) {
        // The shadow falls outside the segment, so it is clipped to the whole track instead.
        Painter shadow = ui.painter().with_clip_rect(track);
        shadow.multiply_opacity(dim * std::min(s, 1.0f));
        paint_shadow(shadow, segment, radius, standard_shadow(th));
        // The fade goes on a copy, so the icon and label painted later keep their own opacity.
        Painter pill = painter;
        pill.multiply_opacity(std::min(s, 1.0f));
        if (th.dark) {
            const Color32 plate = mix_color(th.surface_raised, th.fill_subtle, 0.65f);
            paint_gradient_rect(pill, segment, radius, plate, plate);
            paint_edge_highlight(pill, segment, radius, Color32::from_white_alpha(18));
        } else {
            pill.rect_filled(segment, radius, th.surface_raised);
            paint_edge_highlight(pill, segment, radius, Color32::from_white_alpha(80));
        }
    }
    // A disabled segment takes the full text colour, since its lowered opacity already dims it.
    const Color32 ink = look.selected || !response.enabled ? th.text : th.text_muted;
    const float icon_size = segment.height() <= 21.0f ? 13.5f : 15.0f;
    const float advance = look.icon != NO_ICON ? icon_size + 6.0f : 0.0f;
    const FontId font{look.font_size, FontFamily::proportional()};
    // The icon, its gap and 8 points of margin come off first: a segment of 100 with a 15 point
    // icon leaves 71 for the label.
    const ElidedText label = elide_text(ctx, look.label, font, std::max(segment.width() - advance - 8.0f, 0.0f));
    const float label_w = look.label.empty() ? 0.0f : label.galley->rect.width();
    const float cy = segment.center().y;
    // Icon and label are centred as one group. With an advance of 21 and a label of 40 in 100
    // points, the icon starts at 19.5 and the label at 40.5.
    const float x0 = segment.center().x - (advance + label_w) / 2.0f;
    if (look.icon != NO_ICON) paint_icon(look.icon, painter, input_square_at({x0 + icon_size / 2.0f, cy}, icon_size), ink);
    if (!look.label.empty()) {
        paint_text_layout(painter, x0 + advance, cy - label.galley->rect.height() / 2.0f, label.galley, ink);
    }
    // The outline lies inside the segment because this painter is clipped to it. It is hidden
    // while the window itself lacks focus.
    if (response.has_focus() && toolkit::window_focused(ctx)) {
        painter.rect_stroke(segment.shrink(0.75f), CornerRadius::same(5), Stroke{1.5f, th.accent}, StrokeKind::Inside);
    }
}

}  // namespace quorv_kit
