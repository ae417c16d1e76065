// The dynamics modules' screens: the gate's level trace, the compressor's and
// limiter's transfer curves, the expander's attenuation curves and the
// dynamic EQ's response pair.
#include <algorithm>
#include <array>
#include <cmath>
#include <memory>

#include "fx_core/dynamic_eq.hpp"
#include "quorv_kit/geometry.hpp"
#include "quorv_kit/numeric.hpp"
#include "screen_paint.hpp"
#include "toolkit/mesh.hpp"

namespace brontavale {

using namespace screens;

// The trace is an illustration, not recorded audio: three bumps scroll past and are compared with
// the real threshold. The live drive only lifts the whole trace. The upper path shows for each
// point whether the level reaches the threshold, by a plain comparison without hysteresis.
void gate_screen(const ScreenContext& c, const ModuleSlot& slot, const ScreenLive& live) {
    constexpr ModuleKind K = ModuleKind::Gate;
    const float thr = control(K, slot, "threshold", -80.0f, -20.0f);
    const float rel = control(K, slot, "release", 20.0f, 600.0f);
    const bool hard = control(K, slot, "mode", 0.0f) >= 0.5f;
    const Rect r = c.rect;
    const float w = r.width(), h = r.height();
    // Puts -18 dB at the top and -86 dB at the bottom, so -52 dB lies halfway. The clamp on the
    // level below uses the same two limits; change them together.
    const auto y_of = [&](float db) { return r.top() + clamp01((-18.0f - db) / 68.0f) * h; };
    const float y_t = y_of(thr);
    // Two screen widths pass in one cycle. The factor has to be whole: when the phase returns from
    // 1 to 0 the pattern then lands on itself instead of jumping.
    const float p = c.lit ? 2.0f * live.phase : 0.15f;
    // Release sets the width of the middle bump: 20 gives 0.045, 310 gives 0.09 and 600 gives
    // 0.135 of the pattern.
    const float q = (rel - 20.0f) / 580.0f * 0.09f + 0.045f;
    // Hard mode drops the closed state to near the bottom. Otherwise it sits ten pixels below the
    // threshold line, but no lower than the hard position.
    const float closed = hard ? r.bottom() - 4.0f : std::min(r.bottom() - 4.0f, y_t + 10.0f);
    const float open = r.top() + 5.0f;

    std::array<Pos2, 56> level{}, state{};
    for (std::size_t i = 0; i < level.size(); ++i) {
        const float u = float(i) / 55.0f;
        const float x = r.left() + u * w;
        const float t = fx_core::floor_mod(p + u, 1.0f);
        const auto bump = [](float t, float centre, float width) {
            const float z = (t - centre) / width;
            return std::exp(-z * z);
        };
        // On the base of -84 dB the three bumps peak near -40, -50 and -59 dB, with a ripple of
        // 1.4 dB either way; full drive adds 14 dB. The bumps have faded to almost nothing at t =
        // 0 and t = 1, so no step shows where the pattern wraps.
        const float db = std::clamp(44.0f * bump(t, 0.18f, 0.055f) - 84.0f + 34.0f * bump(t, 0.56f, q) +
                                        25.0f * bump(t, 0.84f, 0.05f) + 1.4f * std::sin(22.0f * u + 2.0f * live.phase_angle) +
                                        14.0f * live.drive,
                                    -86.0f, -18.0f);
        level[i] = {x, y_of(db)};
        state[i] = {x, db >= thr ? open : closed};
    }
    path(c, state, 1.3f, Color32::from_srgba_unmultiplied(140, 228, 192, c.lit ? 165 : 70));
    area_fill(c, level, r.bottom(), 0.24f, 0.01f, 0.08f, 0.01f);
    paint_screen_trace(c, level, c.primary, 1.7f, c.lit ? 0.95f : 0.4f);

    const Color32 dash = linear_fade(c.primary, 0.65f);
    for (int k = 0; k < 14; ++k) {
        // Dashes start every 1/14 of the width and are 1/24 long, so a little over half of the
        // threshold line is inked.
        const float x = r.left() + float(k) / 14.0f * w;
        line(c, {x, y_t}, {std::min(x + w / 24.0f, r.right()), y_t}, 1.2f, dash);
    }
    dot(c, {r.right() - 4.0f, y_t}, 3.0f, c.primary);

    if (!c.lit) return;
    for (int k = 0; k < 6; ++k) {
        // Six dots start 0.17 apart, drift right three widths per cycle and fade out as they go,
        // from alpha 140 to 0. The factor 3 is whole for the same reason as the trace's 2.
        const float t = fx_core::floor_mod(0.17f * float(k) + 3.0f * live.phase, 1.0f);
        const auto alpha = fx_core::saturating_cast<std::uint8_t>(std::round(std::clamp((1.0f - t) * 140.0f, 0.0f, 255.0f)));
        if (alpha == 0) continue;
        const Color32 colour = Color32::from_srgba_unmultiplied(c.primary.r(), c.primary.g(), c.primary.b(), alpha);
        // The remainder cycles through 0, 1 and 2, so the dots run in three rows 6, 12 and 18
        // pixels below the threshold line, held above the bottom edge when that line is low.
        dot(c, {r.left() + t * w, std::min(r.bottom() - 3.0f, y_t + 6.0f + 6.0f * float((7 * k) % 3))}, 1.3f, colour);
    }
}

// The transfer curve takes the left 72 percent of the width and a needle gauge the rest. Both are
// tied by one input level: it places the moving dot on the curve and also sets the least
// deflection of the needle.
void comp_screen(const ScreenContext& c, const ModuleSlot& slot, const ScreenLive& live) {
    constexpr ModuleKind K = ModuleKind::Comp;
    const float thr = control(K, slot, "threshold", -40.0f, 0.0f);
    const float ratio = control(K, slot, "ratio", 1.0f, 10.0f);
    const float blend = control(K, slot, "blend", 0.0f, 1.0f);
    // Make-up is drawn at 35 percent, so 24 dB lifts the curve by 8.4 dB. The vertical axis ends
    // at 0 dB, and the full amount would flatten more of the curve against it.
    const float lift = control(K, slot, "makeup", 0.0f, 24.0f) * 0.35f;
    const Rect r = c.rect;
    const float w = r.width(), h = r.height();
    const float l = 0.72f * w;
    const auto x_of = [&](float in) { return r.left() + (in + 48.0f) / 48.0f * l; };
    const auto y_of = [&](float out) { return r.bottom() - (std::clamp(out, -48.0f, 0.0f) + 48.0f) / 48.0f * h; };
    // Blend mixes the straight line with the compressed one, and the lift is added to both. With
    // threshold -20, ratio 4, blend 0.5 and no lift, an input of -8 compresses to -17 and comes
    // out at -12.5.
    const auto out_of = [&](float in) {
        const float curve = in <= thr ? in : thr + (in - thr) / ratio;
        return in + blend * (curve - in) + lift;
    };

    line(c, {r.left(), r.bottom()}, {r.left() + l, r.top()}, 1.0f, white_alpha(28));
    std::array<Pos2, 40> points{};
    for (std::size_t j = 0; j < points.size(); ++j) {
        const float in = 48.0f * float(j) / 39.0f - 48.0f;
        points[j] = {x_of(in), y_of(out_of(in))};
    }
    area_fill(c, points, r.bottom(), 0.22f, 0.01f, 0.07f, 0.01f);
    paint_screen_trace(c, points, c.primary, 1.8f, c.lit ? 0.95f : 0.42f);
    // At the threshold the compressed and the straight line meet, so threshold plus lift is on the
    // curve at any ratio or blend.
    dot(c, {x_of(thr), y_of(thr + lift)}, 4.0f, c.primary);

    // An unlit screen keeps the threshold as its input, where the curve takes nothing away, so the
    // needle then follows the metered reduction alone.
    float in = thr;
    // The dot swings around -42 dB by 2.5 dB at zero drive and around -4 dB by 7.5 dB at full
    // drive, cut off at 0 dB.
    if (c.lit) {
        in = std::clamp(38.0f * live.drive - 42.0f + (5.0f * live.drive + 2.5f) * std::sin(3.0f * live.phase_angle), -48.0f, 0.0f);
        const Pos2 at{x_of(in), y_of(out_of(in))};
        // The rest of the screen keeps its mesh while the dot travels.
        constexpr float HALO = 6.0f;
        const ScreenContext own{quorv_kit::own_primitive(c.painter, Rect::from_center_size(at, {2.0f * HALO, 2.0f * HALO})),
                                c.rect, c.primary, c.secondary, c.lit};
        dot(own, at, HALO, linear_fade(c.primary, 0.24f));
        dot(own, at, 3.0f, Color32::WHITE);
    }

    const Pos2 centre{r.right() - 0.13f * w, 0.5f * (r.top() + r.bottom()) + 10.0f};
    const float radius = std::min(0.42f * h, 24.0f);
    std::array<Pos2, 20> arc{};
    for (std::size_t k = 0; k < arc.size(); ++k) {
        // Runs from -0.82 to -0.18 of a half turn; y grows downwards, so this is an arch over the
        // top. The needle angle below reuses both constants and must change with them.
        const float a = (float(k) / 19.0f * 0.64f - 0.82f) * PI;
        arc[k] = {centre.x + radius * std::cos(a), centre.y + radius * std::sin(a)};
    }
    path(c, arc, 2.2f, white_alpha(38));
    // The drop from input to drawn output counts 16 dB as full scale, and the larger of it and the
    // metered reduction wins. An input of -8 drawn at -17 gives 9/16, about 0.56, which is just
    // enough for the amber needle.
    const float squeeze = std::max(in - std::clamp(out_of(in), -48.0f, 0.0f), 0.0f) / 16.0f;
    const float v = clamp01(std::max(live.reduction, squeeze));
    const float a = ((1.0f - v) * 0.64f - 0.82f) * PI;
    const Color32 needle = v > 0.55f ? Color32::from_rgb(245, 184, 78) : c.primary;
    line(c, centre, {centre.x + (radius - 2.0f) * std::cos(a), centre.y + (radius - 2.0f) * std::sin(a)}, 1.8f, needle);
    dot(c, centre, 2.8f, needle);
}

// The output is the smaller of input and threshold, plus the level. That is two straight pieces,
// so three points draw it exactly. Threshold -6 and level 3 give -45 at the left edge, a knee at
// -3, and a flat line from there to the right edge.
void limiter_screen(const ScreenContext& c, const ModuleSlot& slot, const ScreenLive&) {
    constexpr ModuleKind K = ModuleKind::Limiter;
    const float a = control(K, slot, "threshold", 0.0f), b = control(K, slot, "level", 0.0f);
    const Rect r = c.rect;
    const auto x_of = [&](float in) { return r.left() + (in + 48.0f) / 60.0f * r.width(); };
    const auto y_of = [&](float out) { return r.bottom() - (std::clamp(out, -48.0f, 12.0f) + 48.0f) / 60.0f * r.height(); };
    const Pos2 knee{x_of(a), y_of(a + b)};
    const std::array<Pos2, 3> points{Pos2{r.left(), y_of(std::min(a, -48.0f) + b)}, knee, Pos2{r.right(), y_of(std::min(a, 12.0f) + b)}};
    area_fill(c, points, r.bottom(), 0.2f, 0.01f, 0.06f, 0.01f);
    paint_screen_trace(c, points, c.primary, 1.8f, c.lit ? 0.96f : 0.44f);
    quorv_studio_kit::paint_screen_marker(c, knee, 3.0f, c.primary);
}

// Attenuation grows downwards, so 0 dB is the top of the plot. The range only picks the scale; the
// curves come from bv_engine::expander_transfer over the slot's values. Below 120 by 42 pixels the
// labels and their margins are dropped and the plot takes the whole area.
void expander_screen(const ScreenContext& c, float range, const ModuleSlot& slot) {
    const Rect r = c.rect;
    const float left = r.left() + 3.0f, right = r.right() - 3.0f, top = r.top() + 3.0f, bottom = r.bottom() - 3.0f;
    if (!(right - left >= 6.0f) || !(bottom - top >= 6.0f)) return;
    const bool labelled = right - left >= 120.0f && bottom - top >= 42.0f;
    const Rect plot = labelled ? Rect::from_min_max({left + 14.0f, top + 2.0f}, {right, bottom - 12.0f})
                               : Rect::from_min_max({left, top}, {right, bottom});
    // Rounds the range up to a multiple of 12 dB, with 12 as the least: 30 gives 36 and 0 gives
    // 12. This keeps the division in y_of away from zero.
    const float depth = std::max(std::ceil(fx_core::finite_or(range, 0.0f) / 12.0f), 1.0f) * 12.0f;
    const auto y_of = [&](float att) { return plot.top() + att / depth * plot.height(); };

    const Color32 guide = gamma_fade(c.secondary, 0.34f);
    for (const float att : {0.0f, 0.5f * depth, depth}) line(c, {plot.left(), y_of(att)}, {plot.right(), y_of(att)}, 1.0f, guide);

    std::array<Pos2, 65> opening{}, closing{};
    bool differs = false;
    for (std::size_t i = 0; i < opening.size(); ++i) {
        // The 65 points span -96 to 0 dB in steps of 1.5 dB.
        const float level = -96.0f + 96.0f * float(i) / 64.0f;
        const float x = plot.left() + float(i) / 64.0f * plot.width();
        const auto [open_att, close_att] = bv_engine::expander_transfer(slot.values, level);
        opening[i] = {x, y_of(open_att)};
        closing[i] = {x, y_of(close_att)};
        // The dashed closing curve is drawn only if it leaves the opening curve at some point;
        // otherwise it would just lie on top of it.
        differs = differs || closing[i].y != opening[i].y;
    }
    quorv_studio_kit::paint_screen_glow_pair(c, opening, c.primary, c.primary, 1.7f, c.lit ? 0.92f : 0.48f);
    if (differs) c.painter.dashed_line(closing, Stroke{1.35f, gamma_fade(c.primary, c.lit ? 0.92f : 0.48f)}, 4.0f, 3.0f);

    if (!labelled) return;
    const Color32 ink = gamma_fade(c.primary, 0.8f);
    text(c, "\u221296", 8.0f, ink, {plot.left(), plot.bottom() + 2.0f}, {MIN, MIN});
    text(c, "0", 8.0f, ink, {plot.right(), plot.bottom() + 2.0f}, {MAX, MIN});
    text(c, "0", 8.0f, ink, {plot.left() - 3.0f, plot.top()}, {MAX, MIN});
    text(c, quorv_kit::format_number(depth, {}), 8.0f, ink, {plot.left() - 3.0f, plot.bottom()}, {MAX, MAX});
}

// Draws the response at rest and at full dynamic action, with the area between them filled. The
// vertical scale fits itself to the band, while the frequency axis follows the sample rate.
void dynamic_eq_screen(const ScreenContext& c, std::uint32_t sample_rate, float frequency, const ModuleSlot& slot) {
    constexpr ModuleKind K = ModuleKind::DynamicEq;
    const Rect r = c.rect;
    const float left = r.left() + 3.0f, right = r.right() - 3.0f, top = r.top() + 3.0f, bottom = r.bottom() - 3.0f;
    if (!(right - left >= 2.0f) || !(bottom - top >= 2.0f)) return;
    const float y_c = 0.5f * (top + bottom);
    // The bounds keep the axis valid for any rate, even 0: the lowest top is 3920 Hz, well above
    // the 20 Hz start, so log_span stays positive. At 48000 the axis ends at 23520 Hz.
    const float rate = std::clamp(float(sample_rate), 8000.0f, 384000.0f);
    const float f_top = std::min(0.49f * rate, 24000.0f);
    const float band_f = fx_core::clamp_nan_to_low(frequency, 20.0f, std::min(0.45f * rate, f_top));

    const fx_core::DynamicEqBand band{control(K, slot, "freq", 20.0f), control(K, slot, "q", 2.0f),
                                      control(K, slot, "gain", 0.0f), control(K, slot, "range", 0.0f)};
    const float log_span = std::log(f_top) - std::log(20.0f);
    const auto x_of = [&](float f) { return left + (std::log(f) - std::log(20.0f)) / log_span * (right - left); };

    std::array<float, 50> freqs{};
    for (std::size_t i = 0; i < 49; ++i) freqs[i] = 20.0f * std::exp(log_span * float(i) / 48.0f);
    // The band's own frequency joins the 49 evenly spaced ones so that a narrow peak is not missed
    // between two of them. The sort has to follow, since the curves and the mesh need x to rise.
    // If it equals a neighbour, the quad between them just has no width.
    freqs[49] = band_f;
    std::sort(freqs.begin(), freqs.end());
    std::array<std::pair<float, float>, 50> gains{};
    for (std::size_t i = 0; i < freqs.size(); ++i) gains[i] = fx_core::dynamic_eq_curve_points(float(sample_rate), band, freqs[i]);
    const auto [at_static, at_max] = fx_core::dynamic_eq_curve_points(float(sample_rate), band, band_f);
    const float peak = fx_core::finite_or(std::max(std::fabs(at_static), std::fabs(at_max)), 0.0f);
    // Half the height stands for the larger of the two gains at the band's frequency, rounded up
    // to a multiple of 12 dB: 15 gives 24, and a flat band gives 12 rather than a division by
    // zero.
    const float half = std::max(std::ceil(peak / 12.0f), 1.0f) * 12.0f;
    const auto y_of = [&](float g) { return y_c - fx_core::finite_or(g, 0.0f) / half * (bottom - top) / 2.0f; };

    std::array<Pos2, 50> static_curve{}, max_curve{};
    for (std::size_t i = 0; i < freqs.size(); ++i) {
        static_curve[i] = {x_of(freqs[i]), y_of(gains[i].first)};
        max_curve[i] = {x_of(freqs[i]), y_of(gains[i].second)};
    }
    // The band between the curves as one mesh of quads, two triangles each.
    const std::shared_ptr<toolkit::Mesh> held = toolkit::mesh_buffer();
    // The indices below count from 0, so the buffer has to start out empty. It is filled
    // completely before the painter receives it.
    toolkit::Mesh& mesh = *held;
    const Color32 fill = gamma_fade(c.primary, c.lit ? 0.25f : 0.1f);
    for (std::size_t i = 0; i < freqs.size(); ++i) {
        mesh.colored_vertex(static_curve[i], fill);
        mesh.colored_vertex(max_curve[i], fill);
        if (i == 0) continue;
        // Each frequency adds its static vertex at an even index and its maximum vertex at the odd
        // one after it. For i = 1, k is 0 and the quad is made of triangles 0, 1, 2 and 1, 3, 2.
        const auto k = std::uint32_t(2 * (i - 1));
        mesh.add_triangle(k, k + 1, k + 2);
        mesh.add_triangle(k + 1, k + 3, k + 2);
    }
    // Added before the lines so that the centre line and both curves lie on top of the fill.
    c.painter.add(toolkit::shape::MeshShape{held});
    line(c, {left, y_c}, {right, y_c}, 1.0f, gamma_fade(c.secondary, 0.23f));
    path(c, static_curve, 1.15f, gamma_fade(c.secondary, 0.72f));
    quorv_studio_kit::paint_screen_glow_pair(c, max_curve, c.primary, c.primary, 1.6f, c.lit ? 0.9f : 0.48f);
}

}  // namespace brontavale
