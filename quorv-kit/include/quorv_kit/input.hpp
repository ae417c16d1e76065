#pragma once
// Queries of this frame's input: keys a component takes for itself, pointer
// facts, window flags and the clocks. Each takes the context lock once.
//
// Taking a key removes every matching press from the frame's events, so no
// widget drawn later in the frame sees it; the other events keep their order.
// A press matches when Alt and Shift the pattern asks for are held (held in
// addition they do not matter) and Ctrl/command agrees with the pattern: the
// plain patterns (Escape, Enter, any key) match only without Ctrl or command,
// so Shift+Escape is taken and Ctrl+Escape is not. Queries that only look
// consume nothing.
//
// Window focus is the toolkit's window_focused (true until the shell reports
// otherwise); the cancel of a pending focus move is its cancel_focus_move.

#include <cstddef>
#include <cstdint>
#include <optional>

#include "toolkit/context.hpp"
#include "toolkit/geometry.hpp"
#include "toolkit/input.hpp"

namespace quorv_kit {

using toolkit::Context;
using toolkit::Key;
using toolkit::PointerButton;
using toolkit::Pos2;
using toolkit::Rect;

// --- Clocks ---------------------------------------------------------------------

// The frame's input time in seconds.
double input_time(const Context& ctx);
// The toolkit's cumulative pass counter.
std::uint64_t current_pass_number(const Context& ctx);

// --- Keys a component takes -----------------------------------------------------

bool take_escape_press(const Context& ctx);
bool take_enter_press(const Context& ctx);
bool take_key_press(const Context& ctx, Key key);
// Command+S, Shift allowed.
bool take_save_shortcut(const Context& ctx);
// ArrowDown presses, else ArrowUp presses.
bool take_vertical_arrow_press(const Context& ctx);
// Every plain Space press, then every plain Enter press.
void discard_activation_keys(const Context& ctx);
// With the focused one of n >= 1 segments at k, the first present of
// ArrowRight (k + 1), ArrowLeft (k - 1), Home (0), End (n - 1), wrapping; only
// that key is taken. None present (or n = 0): none.
std::optional<std::size_t> segment_key_step(const Context& ctx, std::size_t k, std::size_t n);

struct UndoRedo {
    bool redo = false;
    bool undo = false;
};
// The first present of Command+Shift+Z (redo), Command+Y (redo), Command+Z (undo), taken.
UndoRedo undo_redo_keys(const Context& ctx);
// A plain Space.
bool bypass_key(const Context& ctx);
// Command+Comma.
bool settings_key(const Context& ctx);
// A step of a knob's 0..1 position from the first present of the arrows (0.01,
// 0.002 with Shift), Page Up/Down (0.05), Home (-10) and End (+10); nothing,
// and no key taken, while Alt, Ctrl or command is held.
std::optional<double> knob_key_step(const Context& ctx);

// --- Keys looked at -------------------------------------------------------------

// An Escape press with any modifiers.
bool escape_pressed(const Context& ctx);
// An Enter press while the frame's modifiers are all up.
bool plain_enter_pressed(const Context& ctx);
// A pointer-button press (any button) or a Tab press (any modifiers).
bool focus_may_move(const Context& ctx);
// Walks the frame's input-method events: each sets `seen`, and `composing`
// to whether it carries composition text; the last one decides. Without such
// events both stay as they were.
void ime_composition_update(const Context& ctx, bool& composing, bool& seen);

// --- Pointer --------------------------------------------------------------------

bool is_pointer_button_held(const Context& ctx, PointerButton button);
std::optional<Pos2> pointer_position(const Context& ctx);
// Where the pointer last acted (moved, pressed, released).
std::optional<Pos2> pointer_interact_position(const Context& ctx);
// Where the current press began.
std::optional<Pos2> pointer_press_origin(const Context& ctx);
// A release of any button that completed a click (not the end of a drag).
bool pointer_clicked_any(const Context& ctx);

struct PrimaryPointerEvents {
    bool pressed = false;
    bool released = false;
    std::optional<Pos2> position;  // the interaction position
};
PrimaryPointerEvents primary_press_event(const Context& ctx);

struct PointerSnapshot {
    bool window_focused = true;
    bool primary_pressed = false;
    bool primary_down = false;
    std::optional<Pos2> release_position;  // of the frame's last primary release
};
PointerSnapshot pointer_snapshot(const Context& ctx);

// The pointer moved since the previous frame.
bool pointer_moved(const Context& ctx);
inline bool pointer_still(const Context& ctx) { return !pointer_moved(ctx); }
// Every event of the frame is pointer motion or the pointer leaving (or there is none).
bool only_pointer_motion(const Context& ctx);
// Where a pointer press of this frame landed when outside both rects (edges count as inside).
std::optional<Pos2> press_outside(const Context& ctx, Rect area, Rect anchor);
// A drag ends without a drop: Escape was pressed, or the primary button is
// neither held nor released in this frame.
bool drag_abandoned(const Context& ctx);

// --- Window ---------------------------------------------------------------------

// Flags the shell did not report read as false.
struct WindowStateFlags {
    bool maximized = false;
    bool fullscreen = false;
};
WindowStateFlags window_state_flag(const Context& ctx);

struct WindowPointerState {
    std::optional<Pos2> position;
    bool maximized = false;
    bool fullscreen = false;
    bool primary_pressed = false;
};
WindowPointerState window_state_flag_b(const Context& ctx);

bool window_maximized(const Context& ctx);
bool close_requested(const Context& ctx);

}  // namespace quorv_kit
