/*
 * Turns stored start times and the current input time into eased values, looping phases, shakes
 * and short-lived feedback. Callers ask again each frame, and the functions request the next
 * repaint while their effect runs, so a finished effect stops asking for frames.
 */
#include "quorv_kit/animation.hpp"

#include <cmath>
#include <numbers>

#include "numeric_core/numeric.hpp"
#include "quorv_kit/input.hpp"
#include "quorv_kit/theme.hpp"

namespace quorv_kit {
namespace {

// A t this close to 1 is the end: the last step would move less than a float's spacing.
constexpr double SETTLED_T = 0.9999999701976776;

constexpr double SHAKE_SECONDS = 0.32;
constexpr double COPY_FEEDBACK_SECONDS = 1.8;
constexpr double PULSE_SECONDS = 0.46;

// A stored start time compared with the raw input time later: only a
// non-finite time becomes 0, a negative one is kept so the two still agree.
double finite_now(const Context& ctx) { return numeric_core::finite_or(input_time(ctx), 0.0); }

}  // namespace

float ease(Easing easing, float t) {
    t = numeric_core::clamp_finite(t, 0.0f, 1.0f, 0.0f);
    switch (easing) {
        case Easing::Linear: return t;
        // Fast start, slow finish: t = 0.5 gives 1 - 0.125 = 0.875.
        case Easing::EaseOutCubic: {
            const float u = 1.0f - t;
            return 1.0f - u * u * u;
        }
        // Slow at both ends: t = 0.25 gives 2.5 * 0.0625 = 0.15625.
        default: return (3.0f - 2.0f * t) * t * t;
    }
}

TransitionSample sample_transition(const TransitionState& s, double now) {
    float d = s.duration;
    // Shorter moves take proportionally less time: from 0.2 to 0.5 with a duration of 0.1 lasts
    // 0.03. Distances above 1 use the full duration.
    if (s.proportional) d *= std::fmin(std::fabs(s.to - s.from), 1.0f);
    // Returning here for a zero duration also keeps the division below from dividing by zero.
    if (s.from == s.to || d == 0.0f) return {s.to, false};
    const double t = numeric_core::clamp_finite((now - s.start) / double(d), 0.0, 1.0, 0.0);
    if (t >= SETTLED_T) return {s.to, false};
    const float e = ease(s.easing, float(t));
    return {s.to * e + s.from * (1.0f - e), true};
}

float transition_value(float duration, Easing easing, const Context& ctx, Id id, float target, bool reduced_motion,
                       bool proportional) {
    const TransitionSample s = update_transition_state(ctx, id.with("quorv-transition"), target, input_time(ctx),
                                                       duration, easing, reduced_motion, proportional);
    if (s.moving) ctx.request_repaint();
    return s.value;
}

float cycle_phase(float period, const Context& ctx, Id id, bool reduced_motion, bool active) {
    const Id state = id.with("quorv-cycle");
    if (!active || reduced_motion || !std::isfinite(period) || !(period > 0.0f)) {
        // Dropping the start makes the next activation begin a new cycle instead of resuming at an
        // old phase.
        clear_cycle_start(ctx, state);
        return 0.0f;
    }
    const double now = input_time(ctx);
    // Leaves before a non-finite time can be stored as the start.
    if (!std::isfinite(now)) return 0.0f;
    const double start = store_cycle_start(ctx, state, now);
    ctx.request_repaint_after(0.016);
    double phase = std::fmod(now - start, double(period));
    // fmod keeps the sign of its first argument. With a period of 2 and a time 0.5 before the
    // start, -0.5 becomes 1.5, a phase of 0.75.
    if (phase < 0.0) phase += double(period);
    const float p = float(phase / double(period));
    // A remainder a hair below the period rounds to 1 in float: that is the wrap.
    return p < 1.0f ? p : 0.0f;
}

void start_shake(const Context& ctx, Id id) {
    store_shake_start(ctx, id, finite_now(ctx));
    ctx.request_repaint();
}

float shake_offset(const Context& ctx, Id id) {
    if (context_theme(ctx).reduced_motion) return 0.0f;
    const std::optional<double> start = read_shake_start(ctx, id);
    if (!start) return 0.0f;
    // A time before the start counts as 0, so the shake waits at offset 0 rather than running
    // backwards.
    const double t = std::fmax(input_time(ctx) - *start, 0.0);
    if (!(t < SHAKE_SECONDS)) return 0.0f;
    ctx.request_repaint();
    // A decaying sine: by the 0.32 s cut-off its size has dropped to about 0.18, so the final step
    // to 0 is small.
    return float(7.5 * std::sin(2.0 * std::numbers::pi * 4.5 * t) * std::exp(-8.5 * t));
}

// Sets the one start time that both copy_feedback_active and pulse_active read; restarting it
// restarts both.
void start_effect_clock(const Context& ctx, Id id) {
    store_copy_start(ctx, id, finite_now(ctx));
    ctx.request_repaint();
}

bool copy_feedback_active(const Context& ctx, Id id) {
    const std::optional<double> start = read_copy_start(ctx, id);
    if (!start) return false;
    const double dt = input_time(ctx) - *start;
    // Written as a negated range so that a NaN difference also ends the feedback. A time before
    // the start ends it too, unlike in shake_offset.
    if (!(dt >= 0.0 && dt < COPY_FEEDBACK_SECONDS)) return false;
    ctx.request_repaint();
    return true;
}

std::optional<float> pulse_active(const Context& ctx, Id id) {
    if (context_theme(ctx).reduced_motion) return std::nullopt;
    const std::optional<double> start = read_copy_start(ctx, id);
    if (!start) return std::nullopt;
    const double dt = input_time(ctx) - *start;
    if (!(dt >= 0.0 && dt < PULSE_SECONDS)) return std::nullopt;
    ctx.request_repaint();
    // Progress through the pulse: 0.23 s after the start gives 0.5.
    return float(dt / PULSE_SECONDS);
}

}  // namespace quorv_kit
