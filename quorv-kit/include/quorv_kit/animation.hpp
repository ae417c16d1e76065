#pragma once
// Animated values and the dialogs' small time effects. All are functions of the
// frame's input time and a start kept in the state store: no timers, no
// threads. While something moves they ask the toolkit for another frame, and
// under reduced motion they show their end state.

#include <optional>

#include "quorv_kit/state.hpp"

namespace quorv_kit {

// The easing curve at t (clamped to 0..1, not a number counts as 0).
float ease(Easing easing, float t);
// The record's value at `now`, and whether it is still on its way.
TransitionSample sample_transition(const TransitionState& state, double now);

// An eased value moving toward `target` over `duration` seconds, kept under
// id + "quorv-transition". The first call shows the target at once; a new
// target continues from where the value is; reduced motion jumps.
float transition_value(float duration, Easing easing, const Context& ctx, Id id, float target, bool reduced_motion,
                       bool proportional);

// The phase in [0, 1) of an endless loop of `period` seconds, started under
// id + "quorv-cycle" on its first running frame; 0 (and the start forgotten)
// while inactive, under reduced motion or for a period that is not a positive number.
float cycle_phase(float period, const Context& ctx, Id id, bool reduced_motion, bool active);

// The rejected-input shake: started under id + "dk-shake", a damped
// oscillation of 7.5 points over 0.32 s; 0 under the theme's reduced motion.
void start_shake(const Context& ctx, Id id);
float shake_offset(const Context& ctx, Id id);

// One moment under id + "dk-copy-t0" drives both the copy confirmation
// (1.8 s, also under reduced motion) and the pulse (0.46 s, never under
// reduced motion; its progress 0..1).
void start_effect_clock(const Context& ctx, Id id);
bool copy_feedback_active(const Context& ctx, Id id);
std::optional<float> pulse_active(const Context& ctx, Id id);

}  // namespace quorv_kit
