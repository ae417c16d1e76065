#pragma once
// Keyboard focus: Tab and Shift+Tab walk the focusable widgets in the order they
// were drawn; arrow keys move to the nearest focusable widget in that direction;
// Escape drops focus. The focused widget can keep any of these keys for itself
// (its lock filter), and any widget can cancel the pending move of a pass.

#include "toolkit/context.hpp"
#include "toolkit/memory.hpp"

namespace toolkit {

// The widget holding keyboard focus, or the null id.
Id focused_id(const Context& ctx);
bool has_focus(const Context& ctx, Id id);
// The id held focus when this frame began.
bool had_focus_last_frame(const Context& ctx, Id id);
void request_focus(const Context& ctx, Id id);
// Drops focus only when `id` holds it.
void surrender_focus(const Context& ctx, Id id);
// Sets the keys the focused widget keeps; ignored unless `id` holds focus.
void set_focus_lock_filter(const Context& ctx, Id id, FocusFilter filter);
// The pending move of this pass (None cancels a Tab or arrow move the keys asked for).
FocusDirection focus_direction(const Context& ctx);
void set_focus_direction(const Context& ctx, FocusDirection direction);
inline void cancel_focus_move(const Context& ctx) { set_focus_direction(ctx, FocusDirection::None); }
// True while focus was last moved by the keyboard (draw a focus ring then).
bool focus_visible(const Context& ctx);
// The window has keyboard focus, as the shell last reported it.
bool window_focused(const Context& ctx);

// Under the context lock, once per pass (called by the interaction bookkeeping).
void begin_pass_focus(ContextState& state);
void end_pass_focus(ContextState& state);
// Registers a focusable widget and fills the response's focus flags.
// Widgets under the keyboard's barrier are no candidates and hold no focus.
void focus_interact_locked(ContextState& state, const WidgetRect& widget, Response& response);

}  // namespace toolkit
