// The tone modules' screens: stylised pictures of the settings that move
// with the phase and swell with the drive while audio runs.
#include <array>
#include <cmath>

#include "screen_paint.hpp"

namespace brontavale {

using namespace screens;

namespace {

// Turns each tone module's clamped controls into polylines sampled across the screen and paints
// them with the shared fill and trace helpers. The live phase moves the shapes and the live drive
// swells them; several painters swap the moving terms for fixed ones while unlit. Later calls
// paint over earlier ones, so the order of drawing within a painter matters. The painters store
// nothing, and each frame depends only on the arguments.
float mid_y(Rect r) { return 0.5f * (r.top() + r.bottom()); }

// A dot in the trace colour at an opacity byte from a 0..1 fade; none at 0.
void spark(const ScreenContext& c, Pos2 at, float radius, float opacity) {
    // Rounding makes an opacity below half a step of 255 count as zero, and such a dot is skipped.
    const auto alpha = fx_core::saturating_cast<std::uint8_t>(std::round(std::clamp(opacity * 255.0f, 0.0f, 255.0f)));
    if (alpha == 0) return;
    dot(c, at, radius, Color32::from_srgba_unmultiplied(c.primary.r(), c.primary.g(), c.primary.b(), alpha));
}

// Peaks at 1 on the centre and falls to about 0.37 one width away. The width must not be zero.
float gauss(float u, float centre, float width) {
    const float z = (u - centre) / width;
    return std::exp(-z * z);
}

}  // namespace

// Shows a clean sine behind its saturated version. The output starts clean at the left and takes
// on the driven shape toward the right, so one picture holds both.
void drive_screen(const ScreenContext& c, const ModuleSlot& slot, const ScreenLive& live) {
    constexpr ModuleKind K = ModuleKind::Drive;
    const float d = control(K, slot, "drive", 0.0f, 28.0f);
    const float g = d / 5.5f + 1.0f;
    // Dividing by this brings the shaped wave's peak back to 1, so more drive flattens the tops
    // rather than raising them. At full drive g is about 6.1, and an input of 0.2 already comes
    // out near 0.84.
    const float n = std::max(std::tanh(g), 0.01f);
    const float tone = control(K, slot, "tone", 0.0f, 1.0f);
    const float b = control(K, slot, "blend", 0.0f, 1.0f) * 0.75f + 0.25f;
    const Rect r = c.rect;
    const float w = r.width(), h = r.height(), y_c = mid_y(r);
    const float m = c.lit ? 4.0f * live.phase_angle : 0.4f;
    const float a = 0.42f * h * (0.42f * live.drive + 0.58f);

    std::array<Pos2, 72> input{}, output{};
    for (std::size_t i = 0; i < input.size(); ++i) {
        const float u = float(i) / 71.0f;
        const float x = r.left() + u * w;
        const float s = std::sin(3.0f * TAU * u - m);
        input[i] = {x, y_c - 0.85f * a * s};
        // A smooth ramp from u = 0.08 to 0.86, scaled by the blend. At u = 0.47, p is 0.5 and k is
        // half of b.
        const float p = clamp01((u - 0.08f) / 0.78f);
        const float k = p * p * (3.0f - 2.0f * p) * b;
        output[i] = {x, y_c - ((std::tanh(g * s) / n - s) * k + s) * a};
    }
    // Tilts the tone line about the centre: 0.5 is level, and higher settings lift the right end,
    // by 0.275 of the height at most.
    const float e = h * (tone - 0.5f) * 0.55f;
    line(c, {r.left(), y_c + e}, {r.right(), y_c - e}, 1.0f, linear_fade(c.primary, 0.32f));
    path(c, input, 1.0f, white_alpha(44));
    area_fill(c, output, y_c, 0.18f, 0.01f, 0.05f, 0.01f);
    paint_screen_trace(c, output, c.primary, 1.9f, c.lit ? 0.96f : 0.42f);

    if (!c.lit || !(d > 1.0f)) return;
    for (int i = 0; i < 8; ++i) {
        const float t = fx_core::floor_mod(0.13f * float(i) + 4.0f * live.phase, 1.0f);
        // The remainder scatters the sparks between 0.45 and 0.91 of the width without random
        // numbers, so each keeps its column from frame to frame.
        const float x = r.left() + (float((37 * i) % 51) / 100.0f + 0.45f) * w;
        // Sparks climb from the wave's crest, up to 22 points at full drive, and stop short of the
        // top edge.
        const float y = std::max(r.top() + 2.0f, y_c - a - t * (12.0f * d / 28.0f + 10.0f));
        spark(c, {x, y}, 1.3f, (1.0f - t) * (d / 28.0f * 0.65f + 0.25f));
    }
}

// Draws the three tone bands as one curve with a grit ripple on it, and a glowing tube when the
// screen is tall enough.
void preamp_screen(const ScreenContext& c, const ModuleSlot& slot, const ScreenLive& live) {
    constexpr ModuleKind K = ModuleKind::Preamp;
    const float grit = control(K, slot, "grit", 0.0f, 1.0f);
    const float lo = control(K, slot, "bass", -12.0f, 12.0f) / 12.0f;
    const float mi = control(K, slot, "mid", -12.0f, 12.0f) / 12.0f;
    const float hi = control(K, slot, "treble", -12.0f, 12.0f) / 12.0f;
    const Rect r = c.rect;
    const float w = r.width(), h = r.height(), y_c = mid_y(r);
    line(c, {r.left(), y_c}, {r.right(), y_c}, 1.0f, white_alpha(24));

    // A screen too low for the clamp band keeps its curve on the centre line.
    const float y_lo = r.top() + 3.0f, y_hi = std::max(r.bottom() - 3.0f, y_lo);
    // In silence the ripple is a fraction of a pixel deep and creeps.
    const float depth = grit * 2.4f * (0.4f + live.drive);
    // The depth is also the most a point moves per radian, which is what held_angle needs. At
    // depth 0.96 and 2 pixels per point the steps are about 0.033 radians. With no grit the step
    // is infinite and the exact angle comes back, harmless as the ripple is flat.
    const float travel = c.lit ? held_angle(c, live, 2.0f * live.phase_angle, depth) : 0.0f;
    std::array<Pos2, 56> points{};
    for (std::size_t j = 0; j < points.size(); ++j) {
        const float u = float(j) / 55.0f;
        // Bass weighs most at the left edge, treble at the right, and mid is a bell at 0.45. The
        // bands add up, so boosts in several can reach the clamp below.
        const float curve = (gauss(u, 0.45f, 0.24f) * mi + (1.0f - u) * (1.0f - u) * lo + u * u * hi) * h * 0.34f;
        const float ripple = c.lit ? std::sin(4.0f * TAU * u + travel) * depth : 0.0f;
        const float y = y_hi > y_lo ? std::clamp(y_c - curve + ripple, y_lo, y_hi) : y_c;
        points[j] = {r.left() + u * w, y};
    }
    area_fill(c, points, r.bottom(), 0.24f, 0.02f, 0.08f, 0.02f);
    paint_screen_trace(c, points, c.primary, 1.9f, c.lit ? 0.96f : 0.42f);

    if (!(h >= 48.0f)) return;
    const float tube_h = std::clamp(0.62f * h, 24.0f, 42.0f);
    // Width follows height within limits: a screen 80 high gives a tube of 42 by 14, one of 48
    // about 29.8 by 10.7.
    const float tube_w = std::clamp(0.36f * tube_h, 9.0f, 14.0f);
    quorv_studio_kit::paint_tube(c.painter, r.right() - 0.9f * tube_w, r.bottom() - 2.0f, tube_w, tube_h,
                                 clamp01(0.25f * live.drive + 0.52f * grit + 0.28f), c.lit);
}

void eq_screen(const ScreenContext& c, const ModuleSlot& slot, const ScreenLive& live) {
    constexpr ModuleKind K = ModuleKind::Eq;
    // Low to high, the order in which value() blends neighbours and the handles index them.
    const std::array<float, 4> gains{control(K, slot, "low", -15.0f, 15.0f), control(K, slot, "low_mid", -15.0f, 15.0f),
                                     control(K, slot, "high_mid", -15.0f, 15.0f), control(K, slot, "high", -15.0f, 15.0f)};
    // The high-pass edge as a share of the width: 24 Hz gives the 0.01 minimum, 72 Hz gives 0.11,
    // 120 Hz gives 0.22.
    const float corner = std::max((control(K, slot, "hpf", 24.0f, 120.0f) - 24.0f) / 96.0f * 0.22f, 0.01f);
    const auto value = [&](float u) {
        // Three segments join the four gains with a smooth step. The cap at 2 matters for u = 1,
        // which would otherwise read past the last gain; there f becomes 1 and the result is the
        // high gain.
        const int k = std::min(int(3.0f * u), 2);
        const float f = 3.0f * u - float(k);
        float v = gains[std::size_t(k)] + (gains[std::size_t(k) + 1] - gains[std::size_t(k)]) * f * f * (3.0f - 2.0f * f);
        // The dip is 16 dB at the left edge and eases to nothing at the corner.
        if (u < corner) v -= 16.0f * (1.0f - u / corner) * (1.0f - u / corner);
        return v;
    };
    const Rect r = c.rect;
    const float w = r.width(), h = r.height(), y_c = mid_y(r);

    const float half = w / 24.0f * 0.58f * 0.5f;
    const Color32 bar = linear_fade(c.primary, c.lit ? 0.24f : 0.1f);
    for (int i = 0; i < 24; ++i) {
        const float u = float(i) / 23.0f;
        // The bar motion is a sine staggered by index, not a measured spectrum; unlit bars hold a
        // fixed level.
        const float level = c.lit ? (std::sin(0.95f * float(i) + 3.0f * live.phase_angle) * 0.5f + 0.5f) * 0.24f : 0.084f;
        const float weight = 1.0f - 0.85f * std::fabs(u - 0.3f);
        // The curve scales each bar, so a gain of +9 makes it 1.5 times as tall. The cap of 0.9 of
        // the height is applied last and wins over the 2-point minimum on a tiny screen.
        const float height = std::min(
            std::max(std::clamp(value(u) / 18.0f + 1.0f, 0.25f, 1.8f) * ((weight * level + 0.16f) * (1.1f * live.drive + 0.5f)) * h, 2.0f),
            0.9f * h);
        const float x = r.left() + u * w;
        c.painter.rect_filled(Rect::from_min_max({x - half, r.bottom() - height}, {x + half, r.bottom()}),
                              toolkit::CornerRadius::same(2), bar);
    }
    line(c, {r.left(), y_c}, {r.right(), y_c}, 1.0f, white_alpha(28));

    const auto y_of = [&](float gain) { return y_c - gain / 16.0f * 0.44f * h; };
    std::array<Pos2, 56> points{};
    for (std::size_t j = 0; j < points.size(); ++j) {
        const float u = float(j) / 55.0f;
        points[j] = {r.left() + u * w, y_of(value(u))};
    }
    area_fill(c, points, r.bottom(), 0.24f, 0.02f, 0.08f, 0.02f);
    paint_screen_trace(c, points, c.primary, 1.9f, c.lit ? 0.96f : 0.42f);

    constexpr std::array<float, 4> HANDLES{0.14f, 0.38f, 0.64f, 0.88f};
    for (std::size_t k = 0; k < HANDLES.size(); ++k) {
        // Uses the band's own gain, without the high-pass dip or the blend between bands.
        const Pos2 at{r.left() + HANDLES[k] * w, y_of(gains[k])};
        dot(c, at, 3.2f, linear_fade(Color32::WHITE, c.lit ? 0.95f : 0.5f));
        c.painter.circle_stroke(at, 4.5f, Stroke{1.2f, c.primary});
    }
}

// Combines a pumping speaker cone, arcs travelling to the right and a small curve for the voicing.
void cab_screen(const ScreenContext& c, const ModuleSlot& slot, const ScreenLive& live) {
    constexpr ModuleKind K = ModuleKind::Cab;
    // Fifteen, Studio DI, Vintage 4×10, Dark 2×12, Bright 1×12: how far each
    // voicing leans the curve toward the treble.
    constexpr std::array<float, 5> TILT{0.15f, 0.0f, 0.35f, -0.45f, 0.55f};
    // The clamp keeps the index inside TILT, so a new voicing needs both a table entry and a
    // higher limit.
    const int voicing = std::clamp(fx_core::saturating_cast<int>(fx_core::round_half_away(control(K, slot, "voicing", 0.0f))), 0, 4);
    const float level = control(K, slot, "level", 0.0f, 1.0f);
    const Rect r = c.rect;
    const float w = r.width(), h = r.height(), y_c = mid_y(r);
    const Pos2 centre{r.left() + 0.23f * w, y_c};
    const float s = std::min(0.44f * h, 30.0f);
    // A slow breath plus a beat five times as fast that grows with the drive; unlit, the cone
    // rests.
    const float o = c.lit ? 0.012f * std::sin(live.phase_angle) + (0.085f * live.drive + 0.015f) * std::sin(5.0f * live.phase_angle)
                          : 0.0f;

    constexpr std::array<float, 3> RINGS{0.95f, 0.76f, 0.56f};
    for (std::size_t i = 0; i < RINGS.size(); ++i) {
        const float f = RINGS[i];
        const bool outer = i == 0;
        // Inner rings get a larger share of the movement, 0.79 of o against 0.40 for the outer
        // one, so the cone appears to pump rather than merely scale.
        c.painter.circle_stroke(centre, ((1.35f - f) * o + 1.0f) * s * f,
                                Stroke{outer ? 1.7f : 1.1f, linear_fade(c.primary, outer ? 0.85f : 0.42f)});
    }
    dot(c, centre, (1.5f * o + 1.0f) * 0.28f * s, c.primary);

    for (int j = 0; j < 4; ++j) {
        const float t = fx_core::floor_mod(0.25f * float(j) + (2.0f * level + 2.0f) * live.phase, 1.0f);
        // The arc narrows as it travels, from 0.55 to 0.39 radians either side of straight right.
        const float half = 0.55f - 0.16f * t;
        const float radius = 0.42f * w * t + 0.9f * s;
        std::array<Pos2, 14> wave{};
        for (std::size_t k = 0; k < wave.size(); ++k) {
            const float angle = -half + 2.0f * half * float(k) / 13.0f;
            wave[k] = {centre.x + radius * std::cos(angle), centre.y + radius * std::sin(angle)};
        }
        path(c, wave, 1.3f, linear_fade(c.primary, (1.0f - t) * (0.55f * live.drive + 0.22f) * (0.6f * level + 0.4f)));
    }

    const float tilt = TILT[std::size_t(voicing)];
    const float x_a = r.left() + 0.56f * w, x_b = r.right() - 6.0f;
    std::array<Pos2, 18> curve{};
    for (std::size_t k = 0; k < curve.size(); ++k) {
        const float u = float(k) / 17.0f;
        // A hump of 8 points with a slope added: a tilt of 0.55 raises the right end by 4.4 points
        // and lowers the left by as much.
        curve[k] = {x_a + u * (x_b - x_a), y_c - (8.0f * std::sin(PI * u) + (u - 0.5f) * tilt * 16.0f)};
    }
    paint_screen_trace(c, curve, c.primary, 1.5f, 0.65f);
}

// Sets the input wave above its lower octave, with three dots at the right for the input, one
// octave down and two down.
void octave_classic_screen(const ScreenContext& c, const ModuleSlot& slot, const ScreenLive& live) {
    constexpr ModuleKind K = ModuleKind::Octave;
    const bool two_down = control(K, slot, "range", 0.0f) >= 0.5f;
    const float sub = two_down ? 0.25f : 0.5f;
    const float m = control(K, slot, "mix", 0.0f, 1.0f) * 0.75f + 0.45f;
    const Rect r = c.rect;
    const float w = r.width(), h = r.height();
    // The factor 4 leaves whole turns after scaling by 0.5 or 0.25, so the lower wave also loops
    // without a jump.
    const float shift = c.lit ? 4.0f * live.phase_angle : 0.3f;
    const float a = (0.12f * live.drive + 0.16f) * h;

    std::array<Pos2, 64> input{}, lower{};
    for (std::size_t j = 0; j < input.size(); ++j) {
        const float u = float(j) / 63.0f;
        const float x = r.left() + u * 0.86f * w;
        const float theta = 3.0f * TAU * u;
        input[j] = {x, r.top() + 0.32f * h + a * std::sin(theta - shift)};
        // Scaling angle and shift alike keeps both waves travelling at the same speed. Over the
        // width, the input's three waves become 1.5 or 0.75 here.
        lower[j] = {x, r.top() + 0.72f * h + a * m * std::sin(sub * theta - sub * shift)};
    }
    paint_screen_trace(c, input, white_alpha(190), 1.3f, 0.7f);
    paint_screen_trace(c, lower, c.primary, 2.0f, c.lit ? 0.95f : 0.42f);

    const float x = r.right() - 10.0f;
    const std::array<bool, 3> lit{true, !two_down, two_down};
    constexpr std::array<float, 3> HEIGHTS{0.22f, 0.52f, 0.82f};
    for (std::size_t i = 0; i < lit.size(); ++i) {
        const Pos2 at{x, r.top() + HEIGHTS[i] * h};
        if (lit[i]) dot(c, at, 3.5f, c.primary);
        else dot(c, at, 2.0f, white_alpha(45));
    }
}

// Draws a resonant peak that sweeps up or down. Resonance makes it taller and narrower, and the
// range sets how far it travels.
void envelope_classic_screen(const ScreenContext& c, const ModuleSlot& slot, const ScreenLive& live) {
    constexpr ModuleKind K = ModuleKind::Envelope;
    const float q = (control(K, slot, "res", 0.15f, 0.92f) - 0.15f) / 0.77f;
    // Placed on a log scale, so about 785 Hz counts as half.
    const float span = clamp01((std::log(control(K, slot, "range", 220.0f, 2800.0f)) - std::log(220.0f)) / std::log(2800.0f / 220.0f));
    const bool down = control(K, slot, "mode", 0.0f) >= 0.5f;
    float p = down ? 0.72f : 0.34f;
    if (c.lit) {
        // The built-in sweep swings between 0.35 and 0.9, and the live drive takes over whenever
        // it is higher.
        const float e = std::max(std::fabs(std::sin(2.2f * live.phase_angle)) * 0.55f + 0.35f, live.drive);
        // Downward, the peak starts at the right and falls back with e, so a zero span holds it
        // still; upward, some movement remains even then.
        p = down ? 1.0f - span * e : (0.6f * span + 0.4f) * 0.72f * e + 0.14f;
    }
    // For p from 0 to 1, keeps the peak's centre between 0.14 and 0.86 of the width.
    const float u_c = 0.72f * p + 0.14f;
    const float sigma = std::max(0.18f - 0.11f * q, 0.05f);
    const float k = 0.48f * q + 0.34f;
    const Rect r = c.rect;
    std::array<Pos2, 56> points{};
    for (std::size_t j = 0; j < points.size(); ++j) {
        const float u = float(j) / 55.0f;
        // The peak rides on a constant floor and a slope that dies out toward the right; the clamp
        // keeps the curve off the top and bottom edges.
        const float y = std::clamp(gauss(u, u_c, sigma) * k + 0.14f + 0.28f * std::pow(1.0f - u, 1.8f), 0.05f, 0.94f);
        points[j] = {r.left() + u * r.width(), r.bottom() - y * r.height()};
    }
    area_fill(c, points, r.bottom(), 0.28f, 0.02f, 0.1f, 0.02f);
    paint_screen_trace(c, points, c.primary, 1.9f, c.lit ? 0.96f : 0.42f);
}

}  // namespace brontavale
