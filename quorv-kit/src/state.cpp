/*
 * Keeps small pieces of ui state under ids in the toolkit context's data store, so that they last
 * from one pass to the next: flags, texts, sizes, start times and running animations. Plain values
 * are read, stored and removed as they are. The timed ones read the old record, work out the new
 * one and write it back inside a single update_record call, then return the value for this pass.
 * Nothing advances on its own: an animation moves only when its update function is called, by the
 * time the caller passes in.
 */
#include "quorv_kit/state.hpp"

#include <cmath>
#include <limits>

#include "numeric_core/numeric.hpp"
#include "language_snapshot.hpp"
#include "quorv_kit/animation.hpp"

namespace quorv_kit {
namespace {

using toolkit::IdTypeMap;

// Returns the moment an entrance began. A record stored in pass 41 keeps its start in pass 42, but
// one next asked for in pass 43 missed a pass, so its start becomes now and the entrance plays
// again.
template <class Clock>
double update_pass_clock(const Context& ctx, Id id, std::uint64_t pass, double now) {
    return update_record<Clock>(ctx, id, [&](std::optional<Clock>& slot) {
        // Shown in the previous pass (the sum saturates): the entrance goes on.
        const bool continues = slot && (slot->pass == std::numeric_limits<std::uint64_t>::max() || slot->pass + 1 >= pass);
        const double start = continues ? slot->start : now;
        // The pass is written on each call, also when the start stays. Without that the record
        // would look stale two passes later and the entrance would restart while still shown.
        slot = Clock{start, pass};
        return start;
    });
}

// How update_motion follows a target: rate is per second, max_step is the longest time in seconds
// one call may account for, and snap is the distance below which the value lands on the target.
struct FollowRule {
    float rate;
    double max_step;
    float snap;
};

// Covers a share 1 - exp(-rate * dt) of the remaining distance, so the path hardly depends on the
// pass rate. At rate 18 and dt 0.016 the share is about 0.25: from 0 towards 1 the value goes to
// 0.25, then to about 0.44.
TransitionSample update_motion(const Context& ctx, Id id, float target, double now, FollowRule rule) {
    target = numeric_core::finite_or(target, 0.0f);
    now = numeric_core::finite_or(now, 0.0);
    return update_record<MotionValue>(ctx, id, [&](std::optional<MotionValue>& slot) {
        // The first call for an id starts on the target, so a newly shown element doesn't animate
        // into place.
        float value = slot ? slot->value : target;
        const double last = slot ? slot->last : now;
        // A clock that went backwards counts as no time, and a long pause counts as max_step, so
        // the value still moves visibly after an idle spell instead of leaping.
        const double dt = std::fmin(std::fmax(now - last, 0.0), rule.max_step);
        value += (target - value) * float(1.0 - std::exp(-double(rule.rate) * dt));
        if (!(std::fabs(target - value) >= rule.snap)) value = target;  // a NaN value snaps too
        slot = MotionValue{now, value};
        return TransitionSample{value, value != target};
    });
}

}  // namespace

void clear_state_store(const Context& ctx) {
    ctx.data_mut([](IdTypeMap& d) { d.clear_temp(); });
    forget_language_snapshots();  // the active language went with the rest
}

std::optional<bool> read_flag(const Context& ctx, Id id) { return read_record<bool>(ctx, id); }
void store_flag(const Context& ctx, Id id, bool value) { store_record(ctx, id, value); }
// A flag that was never stored reads as not armed; read_flag itself keeps that case apart from a
// stored false.
bool read_scrim_armed(const Context& ctx, Id id) { return read_flag(ctx, id).value_or(false); }

std::optional<std::string> read_text_state(const Context& ctx, Id id) { return read_record<std::string>(ctx, id); }
void store_text_state(const Context& ctx, Id id, std::string_view text) { store_record(ctx, id, std::string(text)); }

// Text and flag go within one data_mut call, each under the type it was stored as.
void clear_decision_state(const Context& ctx, Id text_id, Id flag_id) {
    ctx.data_mut([&](IdTypeMap& d) {
        d.remove<std::string>(text_id);
        d.remove<bool>(flag_id);
    });
}

std::optional<float> read_footer_height(const Context& ctx, Id id) {
    const std::optional<FooterHeight> h = read_record<FooterHeight>(ctx, id);
    if (!h) return std::nullopt;
    return h->points;
}
void store_footer_height(const Context& ctx, Id id, float points) { store_record(ctx, id, FooterHeight{points}); }

namespace {
std::optional<double> read_moment(const Context& ctx, Id id) {
    const std::optional<Moment> m = read_record<Moment>(ctx, id);
    if (!m) return std::nullopt;
    return m->seconds;
}
}  // namespace

// Shake, copy and cycle starts all are Moment records. The salts keep the first two apart from
// each other and from the cycle start, which uses the bare id, so reader and writer must share the
// same salt.
std::optional<double> read_shake_start(const Context& ctx, Id id) { return read_moment(ctx, id.with("dk-shake")); }
void store_shake_start(const Context& ctx, Id id, double seconds) { store_record(ctx, id.with("dk-shake"), Moment{seconds}); }
std::optional<double> read_copy_start(const Context& ctx, Id id) { return read_moment(ctx, id.with("dk-copy-t0")); }
void store_copy_start(const Context& ctx, Id id, double seconds) { store_record(ctx, id.with("dk-copy-t0"), Moment{seconds}); }

// Keeps the first start until it is cleared: with 5.0 stored, a call at 7.5 returns 5.0. A stored
// start later than now is replaced, since it would give a negative elapsed time.
double store_cycle_start(const Context& ctx, Id id, double now) {
    return update_record<Moment>(ctx, id, [&](std::optional<Moment>& slot) {
        const double start = slot && slot->seconds <= now ? slot->seconds : now;
        slot = Moment{start};
        return start;
    });
}
void clear_cycle_start(const Context& ctx, Id id) { remove_record<Moment>(ctx, id); }

// Returns the transition's value at now, starting a new run when the target or the timing changes.
// The first call, a jump, a zero duration or a start later than now settles on the target at once.
TransitionSample update_transition_state(const Context& ctx, Id id, float target, double now, float duration,
                                         Easing easing, bool jump, bool proportional) {
    target = numeric_core::finite_or(target, 0.0f);
    now = numeric_core::finite_or(now, 0.0);
    // Written as a negated comparison so that NaN is caught too; negative, infinite and NaN
    // durations all become 0.
    if (!(duration > 0.0f) || !std::isfinite(duration)) duration = 0.0f;
    return update_record<TransitionState>(ctx, id, [&](std::optional<TransitionState>& slot) {
        const TransitionState settled{now, target, target, duration, easing, proportional};
        if (!slot || duration == 0.0f || jump || slot->start > now) {
            slot = settled;
        } else if (slot->to != target || slot->duration != duration || slot->easing != easing ||
                   slot->proportional != proportional) {
            // The old run is sampled before it is replaced, and the new one starts from that
            // value. If the target flips from 1 to 0 while the value is 0.4, the new run goes from
            // 0.4 to 0 without a jump.
            slot = TransitionState{now, sample_transition(*slot, now).value, target, duration, easing, proportional};
        }
        return sample_transition(*slot, now);
    });
}

// Has to be called in each pass while the modal is shown; a skipped pass restarts the entrance.
double update_modal_enter_state(const Context& ctx, Id id, std::uint64_t pass, double now) {
    return update_pass_clock<ModalEnterClock>(ctx, id, pass, now);
}
double update_entrance_start(const Context& ctx, Id id, std::uint64_t pass, double now) {
    return update_pass_clock<EntranceStart>(ctx, id, pass, now);
}

// A rate below 1 or not finite becomes 1, so the value always moves towards its target. One call
// covers at most 0.1 s.
TransitionSample update_smooth_value(const Context& ctx, Id id, float target, double now, float rate) {
    const float k = std::isfinite(rate) ? std::fmax(rate, 1.0f) : 1.0f;
    return update_motion(ctx, id, target, now, {k, 0.1, 0.0015f});
}

// After a pause one call covers at most 0.08 s, about 76% of the way up or 65% of the way down.
TransitionSample update_hover_value(const Context& ctx, Id id, bool hovered, double now) {
    // Rises faster than it falls.
    return update_motion(ctx, id, hovered ? 1.0f : 0.0f, now, {hovered ? 18.0f : 13.0f, 0.08, 0.004f});
}

std::optional<WindowControlsRect> read_window_controls_rect(const Context& ctx) {
    return read_record<WindowControlsRect>(ctx, Id::from_text("varnok-window-controls-rect"));
}
// One record per context under a fixed id. The pass is kept with the rect so that a reader can
// tell how old it is.
void store_window_controls_rect(const Context& ctx, std::uint64_t pass, toolkit::Rect rect) {
    store_record(ctx, Id::from_text("varnok-window-controls-rect"), WindowControlsRect{pass, rect});
}

std::optional<SplitPaneState> read_split_drag(const Context& ctx, Id id) { return read_record<SplitPaneState>(ctx, id); }
void store_split_drag(const Context& ctx, Id id, SplitPaneState state) { store_record(ctx, id, state); }
void clear_split_drag(const Context& ctx, Id id) { remove_record<SplitPaneState>(ctx, id); }

}  // namespace quorv_kit
