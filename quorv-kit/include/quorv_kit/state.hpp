#pragma once
// The kit's records in the toolkit's per-widget store, and their accessors.
// A record is keyed by (id, record type): every record kind below is its own
// C++ type, so two kinds under one id never see each other. Ids are the
// caller's id plus a salt ("quorv-transition", "dk-shake", ...); an accessor
// adds the salt itself only where its comment says so.
//
// Accessor kinds: read copies a live value out (absent, a saved text form and
// another type all read as none); store replaces the entry; update reads,
// decides and stores under one exclusive lock; take removes and returns;
// remove drops whatever is there. Each takes the context lock exactly once.
// Every record here is temporary; only persisted toolkit entries (the
// language selection) survive clear_state_store and a restart.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "toolkit/context.hpp"
#include "toolkit/geometry.hpp"
#include "toolkit/id.hpp"

namespace quorv_kit {

using toolkit::Context;
using toolkit::Id;

// --- Generic accessors, for records of any type --------------------------------

template <class T>
std::optional<T> read_record(const Context& ctx, Id id) {
    return ctx.data([&](const toolkit::IdTypeMap& d) { return d.get_temp<T>(id); });
}
template <class T>
void store_record(const Context& ctx, Id id, T value) {
    ctx.data_mut([&](toolkit::IdTypeMap& d) { d.insert_temp(id, std::move(value)); });
}
template <class T>
std::optional<T> take_record(const Context& ctx, Id id) {
    return ctx.data_mut([&](toolkit::IdTypeMap& d) { return d.take<T>(id); });
}
template <class T>
void remove_record(const Context& ctx, Id id) {
    ctx.data_mut([&](toolkit::IdTypeMap& d) { d.remove<T>(id); });
}
// Update: `f(std::optional<T>& slot)` sees the live record or none, leaves the
// record to keep (or none to remove it) and its result is returned; one
// exclusive lock. f must not call back into the context.
template <class T, class F>
auto update_record(const Context& ctx, Id id, F&& f) {
    return ctx.data_mut([&](toolkit::IdTypeMap& d) { return d.update_temp<T>(id, std::forward<F>(f)); });
}

// Drops every temporary record of every type; persisted entries stay.
void clear_state_store(const Context& ctx);

// --- Flags and texts ------------------------------------------------------------

std::optional<bool> read_flag(const Context& ctx, Id id);
void store_flag(const Context& ctx, Id id, bool value);
inline void store_flag_b(const Context& ctx, Id id, bool value) { store_flag(ctx, id, value); }
// The scrim's armed flag (modal + "scrim-armed"): false when absent.
bool read_scrim_armed(const Context& ctx, Id id);
inline void store_scrim_armed(const Context& ctx, Id id, bool value) { store_flag(ctx, id, value); }

std::optional<std::string> read_text_state(const Context& ctx, Id id);
void store_text_state(const Context& ctx, Id id, std::string_view text);
// Removes the typed text and its focus flag (one lock).
void clear_decision_state(const Context& ctx, Id text_id, Id flag_id);

// --- Footer heights -------------------------------------------------------------

struct FooterHeight {
    float points = 0.0f;
};
// What a dialog assumes before its footer was measured (0 without a footer).
inline constexpr float SHEET_FOOTER_HEIGHT = 58.0f;
inline constexpr float MODAL_FOOTER_HEIGHT = 54.0f;

std::optional<float> read_footer_height(const Context& ctx, Id id);
void store_footer_height(const Context& ctx, Id id, float points);

// --- Moments: start times of effects, in seconds of the input clock -------------

struct Moment {
    double seconds = 0.0;
};

// Under id + "dk-shake" and id + "dk-copy-t0" (salts added here).
std::optional<double> read_shake_start(const Context& ctx, Id id);
void store_shake_start(const Context& ctx, Id id, double seconds);
std::optional<double> read_copy_start(const Context& ctx, Id id);
void store_copy_start(const Context& ctx, Id id, double seconds);

// A cycle's start under the id passed (id + "quorv-cycle"): the stored start
// unless it lies after `now`, else `now`; stored and returned.
double store_cycle_start(const Context& ctx, Id id, double now);
void clear_cycle_start(const Context& ctx, Id id);

// --- Transitions ----------------------------------------------------------------

enum class Easing : std::uint8_t { Linear = 0, EaseOutCubic = 1, Smoothstep = 2 };  // other values: smoothstep

struct TransitionState {
    double start = 0.0;  // input time the movement began
    float from = 0.0f;
    float to = 0.0f;
    float duration = 0.0f;  // seconds
    Easing easing = Easing::Linear;
    bool proportional = false;  // the duration scales with min(|to - from|, 1)
    friend bool operator==(const TransitionState&, const TransitionState&) = default;
};

struct TransitionSample {
    float value = 0.0f;
    bool moving = false;
};

// The eased value moving toward `target` under the id passed (id +
// "quorv-transition"), read, decided and written under one lock: a first
// sight, a zero duration, `jump` or a start after `now` settle at the target;
// an unchanged target, duration, easing and flag keep the record; any change
// restarts from the value sampled now. Non-finite target and time count as 0,
// a non-finite or negative duration as 0.
TransitionSample update_transition_state(const Context& ctx, Id id, float target, double now, float duration,
                                         Easing easing, bool jump, bool proportional);

// --- Pass-anchored clocks -------------------------------------------------------

// The start restarts at `now` unless the clock was evaluated in this pass or the previous one.
struct ModalEnterClock {
    double start = 0.0;
    std::uint64_t pass = 0;
};
struct EntranceStart {
    double start = 0.0;
    std::uint64_t pass = 0;
};
// Under the id passed (modal + "quorv-modal-enter", id + "dk-entrance").
double update_modal_enter_state(const Context& ctx, Id id, std::uint64_t pass, double now);
double update_entrance_start(const Context& ctx, Id id, std::uint64_t pass, double now);

// --- Followed values ------------------------------------------------------------

struct MotionValue {
    double last = 0.0;  // input time of the last evaluation
    float value = 0.0f;
};
// One step of a value following its target, under the id passed (id +
// "dk-smooth", id + "dk-hover"); a missing record starts at the target.
// Smooth: rate per second (at least 1; not a number counts as 1), step at most
// 0.1 s, snaps within 0.0015. Hover: toward 1 or 0 at 18 or 13 per second, step
// at most 0.08 s, snaps within 0.004. Moving while not yet snapped.
TransitionSample update_smooth_value(const Context& ctx, Id id, float target, double now, float rate);
TransitionSample update_hover_value(const Context& ctx, Id id, bool hovered, double now);

// --- Pending dialog choices -----------------------------------------------------

// A dialog's choice made in a pass the toolkit throws away, with that pass;
// one record type per choice set (N values), so the three never mix.
template <int N>
struct PendingChoice {
    std::uint8_t choice = 0;
    std::uint64_t pass = 0;
};

template <int N>
void store_pending_choice(const Context& ctx, Id id, std::uint8_t choice) {
    const std::uint64_t pass = ctx.cumulative_pass_nr();
    store_record(ctx, id, PendingChoice<N>{choice, pass});
}
// Removes the record; its choice counts only when it was made in the previous pass.
template <int N>
std::optional<std::uint8_t> take_pending_choice(const Context& ctx, Id id) {
    const std::uint64_t pass = ctx.cumulative_pass_nr();
    const std::optional<PendingChoice<N>> p = take_record<PendingChoice<N>>(ctx, id);
    if (!p || p->pass + 1 != pass) return std::nullopt;
    return p->choice;
}

// The choice a dialog acts on this pass, given this pass's own result (0 = none):
// in a pass that will be discarded a choice is kept and 0 returned (a kept one
// is carried on when this pass made none); in any other pass the kept choice
// is removed and delivered when this pass made none. A kept choice reaches
// only the pass right after it, never a dialog shown in a later frame.
template <int N>
std::uint8_t carry_over_choice(const Context& ctx, Id id, std::uint8_t result) {
    if (ctx.will_discard()) {
        const std::uint64_t pass = ctx.cumulative_pass_nr();
        ctx.data_mut([&](toolkit::IdTypeMap& d) {
            if (result != 0) {
                d.insert_temp(id, PendingChoice<N>{result, pass});
            } else if (PendingChoice<N>* kept = d.get_temp_mut<PendingChoice<N>>(id)) {
                if (kept->pass + 1 == pass) kept->pass = pass;
                else d.remove<PendingChoice<N>>(id);
            }
        });
        return 0;
    }
    const std::optional<std::uint8_t> kept = take_pending_choice<N>(ctx, id);
    return result != 0 ? result : kept.value_or(0);
}

// --- Window controls and split panes --------------------------------------------

struct WindowControlsRect {
    std::uint64_t pass = 0;  // pass counter when stored
    toolkit::Rect rect;
};
// Under the fixed id "varnok-window-controls-rect".
std::optional<WindowControlsRect> read_window_controls_rect(const Context& ctx);
void store_window_controls_rect(const Context& ctx, std::uint64_t pass, toolkit::Rect rect);

struct SplitPaneState {
    float start_coordinate = 0.0f;
    float start_size = 0.0f;
};
// Under the id passed (handle + "resize"); absent while no drag runs.
std::optional<SplitPaneState> read_split_drag(const Context& ctx, Id id);
void store_split_drag(const Context& ctx, Id id, SplitPaneState state);
void clear_split_drag(const Context& ctx, Id id);

}  // namespace quorv_kit
