/*
 * Derives the kit's colours from a theme and paints shadows, focus rings and edge highlights.
 * Mixing, shading and the highlight all assemble their result in compose, which settles how alpha
 * is applied. ensure_contrast repeats small mixes and measures each result by relative luminance,
 * read from a table that is filled on first use and is the only state kept here.
 */
#include "quorv_kit/color.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <vector>

#include "numeric_core/numeric.hpp"
#include "quorv_kit/geometry.hpp"
#include "toolkit/shape.hpp"
#include "toolkit/style.hpp"

namespace quorv_kit {
namespace {

using toolkit::Pos2;
using toolkit::Stroke;
using toolkit::StrokeKind;


// The result rule shared by mixing and shading: alpha 0 is the transparent
// colour, 255 the opaque one, anything else premultiplies the channels.
Color32 compose(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
    if (a == 0) return Color32::TRANSPARENT;
    if (a == 255) return Color32::from_rgb(r, g, b);
    return Color32::from_srgba_unmultiplied(r, g, b, a);
}

// The sum is taken as an int, so 254 + 2 stops at 255 instead of wrapping to 0.
std::uint8_t add_saturating(std::uint8_t v, int add) { return std::uint8_t(std::min(int(v) + add, 255)); }

// Contrast checks run every frame (chain nodes, icon rows): the 256 values
// are computed once.
double linear_channel(std::uint8_t byte) {
    static const std::array<double, 256> table = [] {
        std::array<double, 256> t{};
        for (int i = 0; i < 256; ++i) {
            const double s = double(i) / 255.0;
            // The sRGB curve is a straight line near black and a power above it; bytes 0 to 10
            // fall on the straight part.
            t[std::size_t(i)] = s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
        }
        return t;
    }();
    return table[byte];
}

}  // namespace

Color32 mix_color(Color32 a, Color32 b, float t) {
    t = numeric_core::clamp_finite(t, 0.0f, 1.0f, 0.0f);
    // Two bytes mixed by a t in 0..1 give a finite number from 0 to a hair
    // above 255, so saturating_byte's rounding (half away from zero) is the
    // truncation and one comparison.
    const float u = 1.0f - t;
    const auto ch = [&](int i) {
        const float v = float(a.rgba[i]) * u + float(b.rgba[i]) * t;
        const int whole = int(v);
        // Mixing 10 and 20 by 0.25 gives 12.5: whole is 12, the remainder of 0.5 adds one, and the
        // byte is 13.
        return std::uint8_t(std::min(whole + int(v - float(whole) >= 0.5f), 255));
    };
    return compose(ch(0), ch(1), ch(2), ch(3));
}

Color32 shade_color(Color32 c, bool darken, float t) {
    t = numeric_core::finite_or(t, 0.0f);
    const float target = darken ? 0.0f : 255.0f;
    const auto ch = [&](int i) { return numeric_core::saturating_byte(float(c.rgba[i]) * (1.0f - t) + target * t); };
    return compose(ch(0), ch(1), ch(2), c.a());
}

float relative_luminance(Color32 c) {
    // The weights add up to 1, so black gives 0 and white 1. Alpha plays no part.
    return float(0.2126 * linear_channel(c.r()) + 0.7152 * linear_channel(c.g()) + 0.0722 * linear_channel(c.b()));
}

Color32 ensure_contrast(Color32 fg, Color32 bg) {
    const float lb = relative_luminance(bg);
    // On a background above 0.4, pure black has a ratio of more than 0.45 / 0.05 = 9.
    const Color32 target = lb > 0.4f ? Color32::BLACK : Color32::WHITE;
    // Each step covers 15% of the remaining distance, so after 32 steps about half a percent is
    // left.
    for (int i = 0; i < 32; ++i) {
        const float lf = relative_luminance(fg);
        const float ratio = (std::max(lb, lf) + 0.05f) / (std::min(lb, lf) + 0.05f);
        // Checked before mixing, so a colour that already reaches 4.5 comes back unchanged.
        if (ratio >= 4.5f) break;
        const Color32 next = mix_color(fg, target, 0.15f);
        // Rounding can stall the mix short of the target: a channel of 3 heading for 0 gives 2.55,
        // which rounds back to 3. Further steps would repeat the same result.
        if (next == fg) break;
        fg = next;
    }
    return fg;
}

ButtonColors button_colors(const Theme& th, ButtonVariant variant, bool selected) {
    // Only these two variants have a selected look; the others ignore the flag.
    const bool soft_selected = selected && (variant == ButtonVariant::Secondary || variant == ButtonVariant::Ghost);
    if (soft_selected) return {std::nullopt, th.accent_soft, th.accent_soft, th.accent_strong};
    switch (variant) {
        case ButtonVariant::Primary:
            return {std::nullopt, th.accent, shade_color(th.accent, true, th.dark ? 0.10f : 0.08f), th.on_accent};
        case ButtonVariant::Secondary:
            if (th.dark) {
                return {std::nullopt, mix_color(th.surface_raised, th.fill_subtle, 0.72f),
                        mix_color(th.fill_subtle, th.text, 0.06f), th.text};
            }
            return {std::nullopt, mix_color(th.surface, th.fill_subtle, 0.35f), th.fill_subtle, th.text};
        case ButtonVariant::Ghost: return {std::nullopt, Color32::TRANSPARENT, th.fill_subtle, th.text};
        case ButtonVariant::DangerSoft:
            return {std::nullopt, mix_color(th.surface_raised, th.danger, th.dark ? 0.14f : 0.08f),
                    mix_color(th.surface_raised, th.danger, th.dark ? 0.22f : 0.14f), th.danger};
        // Leaves the switch for the shared return below, so a value outside the listed cases would
        // also get the danger colours.
        case ButtonVariant::Danger: break;
    }
    // Dark themes keep a fixed red: their `danger` is too light to carry white text.
    const Color32 fill = th.dark ? Color32::from_rgb(0xC4, 0x26, 0x22) : th.danger;
    return {std::nullopt, fill, shade_color(fill, true, 0.08f), Color32::WHITE};
}

void paint_shadow(const Painter& painter, Rect rect, CornerRadius radius, const toolkit::Shadow& shadow) {
    // The comparisons are negated so that a NaN size returns here too; a plain "<= 1" would let it
    // through.
    if (!(rect.width() > 1.0f) || !(rect.height() > 1.0f) || shadow.color.a() == 0) return;
    painter.shadow(rect, radius, shadow);
}

void paint_focus_ring(const Painter& painter, Rect rect, CornerRadius radius, Color32 color) {
    const CornerRadius halo_radius{add_saturating(radius.nw, 2), add_saturating(radius.ne, 2),
                                   add_saturating(radius.sw, 2), add_saturating(radius.se, 2)};
    const Color32 halo = Color32::from_srgba_unmultiplied(color.r(), color.g(), color.b(), 44);
    // The halo covers 1.5 to 4.5 points outside the rect and the ring the first 1.5 points inside
    // it, which leaves a gap of 1.5 between them. The halo's alpha is fixed at 44, whatever the
    // colour's own.
    painter.rect_stroke(rect.expand(1.5f), halo_radius, Stroke{3.0f, halo}, StrokeKind::Outside);
    painter.rect_stroke(rect, radius, Stroke{1.5f, color}, StrokeKind::Inside);
}

void paint_edge_highlight(const Painter& painter, Rect rect, CornerRadius radius, Color32 color) {
    const std::uint8_t alpha = color.a();
    if (alpha == 0 || !(rect.width() > 4.0f) || !(rect.height() > 3.0f)) return;
    const float left = rect.left() + std::max(float(radius.nw), 2.0f);
    const float right = rect.right() - std::max(float(radius.ne), 2.0f);
    // A straight run of 2 points or less is not drawn: a rect 20 wide with corners of 9 leaves
    // exactly 2 and gets no highlight.
    if (!(right - left > 2.0f)) return;
    // Unmultiplied in the stored bytes, then faded to 0.55 of the alpha.
    const auto un = [&](std::uint8_t c) {
        // compose multiplies by alpha again, so the stored bytes are divided by it first. At alpha
        // 128 a stored 64 becomes 127.5, rounded to 128, and the faded alpha is 70.
        return alpha == 255 ? c : numeric_core::saturating_byte(float(c) * 255.0f / float(alpha));
    };
    const std::uint8_t faded = numeric_core::saturating_byte(float(alpha) * 0.55f);
    const Color32 line = compose(un(color.r()), un(color.g()), un(color.b()), faded);
    // The straight run ends where each top corner starts; from there the line bends
    // down along the corner, 1 point inside it, for the first eighth of a turn, so
    // it meets the rounded edge instead of stopping short of it (a notch).
    const float top = rect.top() + 1.0f;
    const auto corner = [&](float radius, float centre_x, float start, float sweep) {
        // A corner this small would leave an arc of half a point or less once inset; the empty
        // result makes the line end straight on that side.
        if (!(radius > 1.5f)) return std::vector<Pos2>{};
        const int n = std::clamp(int(radius), 2, 8);
        // The centre lies one radius below the edge and the arc is 1 point shorter, so its highest
        // point is at top, level with the straight run.
        return arc_points({centre_x, rect.top() + radius}, radius - 1.0f, start, sweep, n, 0, n);
    };
    const float nw = float(radius.nw), ne = float(radius.ne);
    // With y pointing down, 1.5 pi is straight up. The west arc ends there and the east arc starts
    // there, so both run from left to right and joining them in that order draws the straight run
    // between them.
    std::vector<Pos2> west = corner(nw, rect.left() + nw, 1.25f * std::numbers::pi_v<float>, 0.25f * std::numbers::pi_v<float>);
    std::vector<Pos2> east = corner(ne, rect.right() - ne, 1.5f * std::numbers::pi_v<float>, 0.25f * std::numbers::pi_v<float>);
    if (west.empty() && east.empty()) {
        painter.line_segment({left, top}, {right, top}, Stroke{1.0f, line});
        return;
    }
    // A side without an arc still adds one end point, hence the minimum of 1 for each.
    std::vector<Pos2> path = toolkit::point_buffer(std::max<std::size_t>(west.size(), 1) + std::max<std::size_t>(east.size(), 1));
    if (west.empty()) path.push_back({left, top});
    path.insert(path.end(), west.begin(), west.end());
    path.insert(path.end(), east.begin(), east.end());
    if (east.empty()) path.push_back({right, top});
    // The arc points have been copied into path by now, so their buffers can be handed back.
    toolkit::recycle_points(std::move(west));
    toolkit::recycle_points(std::move(east));
    painter.add(toolkit::line(std::move(path), Stroke{1.0f, line}));
}

StylePalette style_palette(const toolkit::Context& ctx) {
    // Holding the shared pointer keeps the style alive while v refers into it.
    const std::shared_ptr<const toolkit::Style> style = toolkit::current_style(ctx);
    const toolkit::Visuals& v = style->visuals;
    return {v.panel_fill, v.text_color(), v.weak_text(), v.selection.bg_fill, v.widgets.noninteractive.bg_stroke.color};
}

}  // namespace quorv_kit
