// The time and modulation screens: the delay's taps on a time line, the
// chorus's three voices and the reverb's ripples over a floor.
#include <array>
#include <cmath>

#include "screen_paint.hpp"

namespace brontavale {

using namespace screens;

// Paints time effects as moving pictures whose shape comes from clamped controls, whose motion
// comes from the live phase and whose swell comes from the live drive. Every frame is worked out
// afresh from these inputs, with no state carried over. In the delay picture, taps stand at
// multiples of the delay time and shrink by the feedback, and a lit screen adds a sweeping line.
// At 400 ms the taps fall at 0, 400, 800 and 1200.
void delay_screen(const ScreenContext& c, const ModuleSlot& slot, const ScreenLive& live) {
    constexpr ModuleKind K = ModuleKind::Delay;
    const float time = control(K, slot, "time", 40.0f, 1200.0f);
    const float fb = control(K, slot, "feedback", 0.0f, 0.9f);
    const float mix = control(K, slot, "mix", 0.0f, 1.0f);
    const float g = 0.38f * live.drive + 0.62f;
    const Rect r = c.rect;
    const float w = r.width();
    const float foot = r.bottom() - 4.0f, room = r.height() - 10.0f;
    // The first tap is the dry signal; the line is 1400 ms long and shows at most ten taps.
    for (int n = 0; n <= 9 && float(n) * time < 1400.0f; ++n) {
        // The first echo has the mix alone, since pow(fb, 0) is 1 even at zero feedback; later
        // ones lose a factor fb each. With fb 0.5, mix 0.8 and g 0.62, the third echo is 0.124.
        const float h = n == 0 ? g : std::pow(fb, float(n - 1)) * mix * g;
        const float x = r.left() + float(n) * time / 1400.0f * w;
        // At least 3 points tall, so faint echoes still show.
        const float top = foot - std::max(room * h, 3.0f);
        line(c, {x, foot}, {x, top}, 3.2f, linear_fade(c.primary, std::clamp(h, 0.18f, 0.95f)));
        dot(c, {x, top}, 2.5f, linear_fade(c.primary, std::clamp(h, 0.25f, 1.0f)));
    }
    if (!c.lit) return;
    // Two passes per unit of phase; a phase of 0.75 puts the line in the middle.
    const float x = r.left() + fx_core::floor_mod(2.0f * live.phase, 1.0f) * w;
    line(c, {x, r.top() + 2.0f}, {x, foot}, 1.2f, white_alpha(80));
}

void chorus_screen(const ScreenContext& c, const ModuleSlot& slot, const ScreenLive& live) {
    constexpr ModuleKind K = ModuleKind::Chorus;
    const float rate = control(K, slot, "rate", 0.05f, 6.0f);
    // Rounded to a whole number, 1 to 6, so that sin(o) meets itself when the phase angle wraps
    // after a full turn.
    const float cycles = std::round(0.8f * rate + 1.0f);
    const float depth = control(K, slot, "depth", 0.0f, 1.0f);
    const float mix = control(K, slot, "mix", 0.0f, 1.0f);
    const Rect r = c.rect;
    const float w = r.width(), h = r.height(), x_c = 0.5f * (r.left() + r.right()), y_c = 0.5f * (r.top() + r.bottom());
    const float a = (0.16f * live.drive + 0.2f) * h;
    const float o = cycles * live.phase_angle;
    const float b = (0.45f * std::sin(o) + 0.55f) * depth * 2.1f;
    const float detune = 0.04f * depth + 0.02f;
    const float baseline = y_c - 4.0f;

    // The middle voice comes last to lie on top. With v at 0 the detune, offset and drift terms
    // vanish, so it ignores depth and mix; the outer two lean opposite ways.
    for (const float v : {-1.0f, 1.0f, 0.0f}) {
        const float s = v == 0.0f ? 1.0f : 0.88f;
        std::array<Pos2, 48> voice{};
        for (std::size_t j = 0; j < voice.size(); ++j) {
            const float u = float(j) / 47.0f;
            // At full depth detune is 0.06, giving the outer voices about 2.16 and 2.44 waves
            // against 2.3 in the middle.
            const float y = std::sin(2.3f * TAU * u * (1.0f + detune * v) - 2.0f * live.phase_angle + b * v) * a * s +
                            std::cos(3.0f * u + o) * 4.5f * depth * v + baseline;
            voice[j] = {r.left() + u * w, y};
        }
        if (v == 0.0f) paint_screen_trace(c, voice, Color32::from_rgb(218, 232, 248), 1.5f, 0.9f);
        else paint_screen_trace(c, voice, c.primary, 1.4f, 0.65f * mix + 0.25f);
    }
    const float track = r.bottom() - 4.0f;
    line(c, {r.left() + 18.0f, track}, {r.right() - 18.0f, track}, 1.0f, white_alpha(26));
    dot(c, {x_c + (0.75f * depth + 0.25f) * 0.38f * w * std::sin(o), track}, 3.0f, c.primary);
}

void reverb_screen(const ScreenContext& c, const ModuleSlot& slot, const ScreenLive& live) {
    constexpr ModuleKind K = ModuleKind::Reverb;
    const Rect r = c.rect;
    const float w = r.width(), h = r.height(), x_c = 0.5f * (r.left() + r.right());
    for (int i = -3; i <= 3; ++i) {
        line(c, {x_c + 9.0f * float(i), r.bottom() - 22.0f}, {x_c + 0.15f * w * float(i), r.bottom()}, 1.0f, white_alpha(20));
    }
    const float decay = control(K, slot, "decay", 0.0f, 1.0f);
    const float e = control(K, slot, "damping", 0.0f, 1.0f) * 2.4f + 0.8f;
    const float z = (0.45f * live.drive + 0.55f) * (0.66f * control(K, slot, "mix", 0.0f, 1.0f) + 0.24f);
    const float reach = 0.72f * h * decay + 26.0f;
    const Pos2 centre{x_c, r.bottom() - 8.0f};
    for (int j = 0; j < 5; ++j) {
        // Five ripples a fifth of a cycle apart; each starts again at the centre when t wraps.
        const float t = fx_core::floor_mod(float(j) / 5.0f + 2.0f * live.phase, 1.0f);
        const float f = reach * t;
        const float rx = 1.8f * f + 8.0f, ry = 0.85f * f + 6.0f;
        std::array<Pos2, 20> ripple{};
        for (std::size_t k = 0; k < ripple.size(); ++k) {
            // Runs from PI to 2 PI, where the sine is negative; y grows downward, so this is the
            // upper half of the ellipse.
            const float angle = PI + PI * float(k) / 19.0f;
            ripple[k] = {centre.x + rx * std::cos(angle), centre.y + ry * std::sin(angle)};
        }
        // Damping steepens the fade: halfway out, the power is about 0.57 at e = 0.8 and 0.11 at e
        // = 3.2.
        paint_screen_trace(c, ripple, c.primary, 1.4f, std::clamp(std::pow(1.0f - t, e) * z, 0.04f, 0.95f));
    }
}

}  // namespace brontavale
