#include "quorv_kit/dialog_motion.hpp"

#include <algorithm>
#include <cmath>

#include "numeric_core/numeric.hpp"
#include "quorv_kit/input.hpp"
#include "quorv_kit/state.hpp"
#include "quorv_kit/theme.hpp"

namespace quorv_kit {
namespace {

constexpr float MODAL_RISE_SECONDS = 0.22f;
constexpr float SHEET_RISE_SECONDS = 0.23f;
// A sheet's entrance keeps asking for frames a little past its rise, so the
// last frame drawn is the settled one even when frames arrive late.
constexpr float SHEET_REPAINT_SECONDS = 0.348f;
constexpr float RISE_POINTS = 12.0f;

// Timelines start at 0: a negative or non-finite time counts as 0.
double timeline_now(const Context& ctx) { return std::max(numeric_core::finite_or(input_time(ctx), 0.0), 0.0); }

float ease_out_cubic(float t, float duration) {
    const float u = 1.0f - std::clamp(t / duration, 0.0f, 1.0f);
    return 1.0f - u * u * u;
}

// A critically damped rise 1 - e^(-k p)(1 + k p), scaled by its value at p = 1
// so that it ends at exactly 1 without a jump.
float damped_rise(float p, float k, float at_one) {
    if (p <= 0.0f) return 0.0f;
    if (p >= 1.0f) return 1.0f;
    return std::clamp((1.0f - std::exp(-k * p) * (1.0f + k * p)) / at_one, 0.0f, 1.0f);
}

// Seconds since the entrance began, from a pass-anchored start.
float elapsed_since(double now, double start) { return float(std::max(now - start, 0.0)); }

bool reduced_motion(const Context& ctx) { return context_theme(ctx).reduced_motion; }

}  // namespace

ModalMotion modal_motion_at(double seconds) {
    const float t = float(std::max(numeric_core::finite_or(seconds, 0.0), 0.0));
    ModalMotion m;
    m.scrim = ease_out_cubic(t, 0.17f);
    m.content = ease_out_cubic(t, 0.13f);
    m.rise = damped_rise(std::clamp(t / MODAL_RISE_SECONDS, 0.0f, 1.0f), 8.0f, 0.99698085f);
    m.offset = RISE_POINTS * (1.0f - m.rise);
    return m;
}

ModalMotion modal_enter_motion(const Context& ctx, Id id, bool skip) {
    if (skip || reduced_motion(ctx)) return ModalMotion{};
    const double now = timeline_now(ctx);
    const double start = update_modal_enter_state(ctx, id.with("quorv-modal-enter"), current_pass_number(ctx), now);
    const float t = elapsed_since(now, start);
    if (t < MODAL_RISE_SECONDS) ctx.request_repaint();
    return modal_motion_at(t);
}

EntranceMotion entrance_motion_at(double seconds) {
    const float t = float(std::max(numeric_core::finite_or(seconds, 0.0), 0.0));
    EntranceMotion m;
    m.elapsed = t;
    m.veil = ease_out_cubic(t, 0.17f);
    m.content = ease_out_cubic(t, 0.13f);
    m.rise = damped_rise(std::clamp(t / SHEET_RISE_SECONDS, 0.0f, 1.0f), 7.5f, 0.9952988f);
    m.offset = (1.0f - m.rise) * RISE_POINTS;
    m.settled = 0;
    return m;
}

EntranceMotion entrance_motion(const Context& ctx, Id id, bool skip) {
    if (skip || reduced_motion(ctx)) return EntranceMotion{};
    const double now = timeline_now(ctx);
    const double start = update_entrance_start(ctx, id.with("dk-entrance"), current_pass_number(ctx), now);
    const float t = elapsed_since(now, start);
    if (t < SHEET_REPAINT_SECONDS) ctx.request_repaint();
    return entrance_motion_at(t);
}

float smooth_motion(const Context& ctx, Id id, float target, float rate) {
    target = numeric_core::finite_or(target, 0.0f);
    if (reduced_motion(ctx)) return target;
    const TransitionSample s = update_smooth_value(ctx, id.with("dk-smooth"), target, timeline_now(ctx), rate);
    if (s.moving) ctx.request_repaint();
    return s.value;
}

float hover_motion(const Context& ctx, Id id, bool hovered) {
    if (reduced_motion(ctx)) return hovered ? 1.0f : 0.0f;
    const TransitionSample s = update_hover_value(ctx, id.with("dk-hover"), hovered, timeline_now(ctx));
    if (s.moving) ctx.request_repaint();
    return s.value;
}

}  // namespace quorv_kit
