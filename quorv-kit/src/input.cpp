/*
 * Answers widgets' questions about the keys, pointer and window state of the current frame.
 * Functions that go through input_mut consume the key they find, so a later caller in the same
 * pass no longer sees it; those that go through input just look and leave it for others. The order
 * of calls therefore decides who gets a key, and a widget with priority has to ask first. Nothing
 * is stored here between calls.
 */
#include "quorv_kit/input.hpp"

#include <algorithm>
#include <variant>

#include "toolkit/input_state.hpp"

namespace quorv_kit {
namespace {

using toolkit::InputState;
using toolkit::Modifiers;
using toolkit::PointerEvent;
namespace event = toolkit::event;

Modifiers command() {
    Modifiers m;
    m.command = true;
    return m;
}
Modifiers command_shift() {
    Modifiers m = command();
    m.shift = true;
    return m;
}

// Returns true if the press was there, and removes it from the input in the same step. The
// single-key functions below go through this.
bool take(const Context& ctx, Modifiers pattern, Key key) {
    return ctx.input_mut([&](InputState& i) { return i.consume_key(pattern, key); });
}

bool is_primary_press(const PointerEvent& e) {
    return e.kind == PointerEvent::Kind::Pressed && e.button == PointerButton::Primary;
}

}  // namespace

double input_time(const Context& ctx) {
    return ctx.input([](const InputState& i) { return i.time; });
}

std::uint64_t current_pass_number(const Context& ctx) { return ctx.cumulative_pass_nr(); }

bool take_escape_press(const Context& ctx) { return take(ctx, {}, Key::Escape); }
bool take_enter_press(const Context& ctx) { return take(ctx, {}, Key::Enter); }
bool take_key_press(const Context& ctx, Key key) { return take(ctx, {}, key); }
bool take_save_shortcut(const Context& ctx) { return take(ctx, command(), Key::S); }

bool take_vertical_arrow_press(const Context& ctx) {
    // The second test is skipped once the first succeeds, so an Up press in the same frame as a
    // Down press stays in the input.
    return ctx.input_mut([](InputState& i) { return i.consume_key({}, Key::ArrowDown) || i.consume_key({}, Key::ArrowUp); });
}

void discard_activation_keys(const Context& ctx) {
    // Both keys are consumed and the results dropped, so widgets that ask later in the pass don't
    // take either as an activation.
    ctx.input_mut([](InputState& i) {
        i.consume_key({}, Key::Space);
        i.consume_key({}, Key::Enter);
    });
}

// Returns the index to select after a key press, or nothing if no key fits. Arrows wrap around at
// both ends; Home and End jump to them.
std::optional<std::size_t> segment_key_step(const Context& ctx, std::size_t k, std::size_t n) {
    // Without segments the modulo below would divide by zero; the keys also stay untouched.
    if (n == 0) return std::nullopt;
    return ctx.input_mut([&](InputState& i) -> std::optional<std::size_t> {
        // From the last of four segments, 3 + 1 = 4 wraps to 0.
        if (i.consume_key({}, Key::ArrowRight)) return (k + 1) % n;
        // Adding n before taking 1 off keeps the unsigned value from dropping below zero: from 0
        // of 4 this gives 3. The first modulo brings an index beyond the end back into range.
        if (i.consume_key({}, Key::ArrowLeft)) return (k % n + n - 1) % n;
        if (i.consume_key({}, Key::Home)) return 0;
        if (i.consume_key({}, Key::End)) return n - 1;
        return std::nullopt;
    });
}

// Command+Shift+Z and Command+Y both set the first flag, Command+Z the second. Each call takes at
// most one of the shortcuts.
UndoRedo undo_redo_keys(const Context& ctx) {
    return ctx.input_mut([](InputState& i) -> UndoRedo {
        // The Shift form first: Command+Shift+Z also matches the plain pattern.
        if (i.consume_key(command_shift(), Key::Z)) return {true, false};
        if (i.consume_key(command(), Key::Y)) return {true, false};
        if (i.consume_key(command(), Key::Z)) return {false, true};
        return {};
    });
}

// Space is consumed by discard_activation_keys too, so whichever runs first in a pass gets it.
bool bypass_key(const Context& ctx) { return take(ctx, {}, Key::Space); }
bool settings_key(const Context& ctx) { return take(ctx, command(), Key::Comma); }

// Returns a signed step for the value, not the new value. It knows no range, so clamping the sum
// is up to the caller.
std::optional<double> knob_key_step(const Context& ctx) {
    return ctx.input_mut([](InputState& i) -> std::optional<double> {
        const Modifiers& held = i.modifiers;
        // With any of these held the press may be a shortcut, so it is left in the input for
        // others.
        if (held.alt || held.ctrl || held.command || held.mac_cmd) return std::nullopt;
        // Shift makes the arrow steps five times finer. The page, Home and End steps stay the
        // same.
        const double unit = held.shift ? 0.002 : 0.01;
        Modifiers pattern;
        // The pattern repeats the held Shift, so that the fine steps are matched as Shift presses.
        pattern.shift = held.shift;
        struct Step {
            Key key;
            double step;
        };
        // Home and End have no target value; their steps of 10 reach an end only once the caller
        // clamps a smaller range.
        const Step steps[] = {{Key::ArrowUp, unit},  {Key::ArrowRight, unit}, {Key::ArrowDown, -unit},
                              {Key::ArrowLeft, -unit}, {Key::PageUp, 0.05},   {Key::PageDown, -0.05},
                              {Key::Home, -10.0},     {Key::End, 10.0}};
        // The table order decides if several keys arrive in one frame: the first match is consumed
        // and the rest stay.
        for (const Step& s : steps) {
            if (i.consume_key(pattern, s.key)) return s.step;
        }
        return std::nullopt;
    });
}

// Leaves the press in place, unlike take_escape_press, so several callers can see the same Escape.
bool escape_pressed(const Context& ctx) {
    return ctx.input([](const InputState& i) { return i.key_pressed(Key::Escape); });
}

bool plain_enter_pressed(const Context& ctx) {
    return ctx.input([](const InputState& i) { return i.modifiers.is_none() && i.key_pressed(Key::Enter); });
}

// Looks for events that can shift the focus: a press of any pointer button, or Tab with or without
// modifiers. Releases don't count.
bool focus_may_move(const Context& ctx) {
    return ctx.input([](const InputState& i) {
        return std::any_of(i.events.begin(), i.events.end(), [](const toolkit::Event& e) {
            if (const auto* b = std::get_if<event::PointerButtonEvent>(&e)) return b->pressed;
            const auto* k = std::get_if<event::KeyEvent>(&e);
            return k != nullptr && k->pressed && k->key == Key::Tab;
        });
    });
}

// Both flags belong to the caller and carry over between frames: without an IME event neither
// changes, and seen is never reset here.
void ime_composition_update(const Context& ctx, bool& composing, bool& seen) {
    ctx.input([&](const InputState& i) {
        for (const toolkit::Event& e : i.events) {
            const auto* ime = std::get_if<event::Ime>(&e);
            if (ime == nullptr) continue;
            seen = true;
            // Events are applied in order and the last one wins. A preedit text followed by a
            // commit in the same frame ends with composing false, as does an empty preedit.
            composing = ime->kind == toolkit::ImeKind::Preedit && !ime->text.empty();
        }
    });
}

bool is_pointer_button_held(const Context& ctx, PointerButton button) {
    return ctx.input([&](const InputState& i) { return i.pointer.button_down(button); });
}

std::optional<Pos2> pointer_position(const Context& ctx) {
    return ctx.input([](const InputState& i) { return i.pointer.latest_pos; });
}

std::optional<Pos2> pointer_interact_position(const Context& ctx) {
    return ctx.input([](const InputState& i) { return i.pointer.interact_pos; });
}

std::optional<Pos2> pointer_press_origin(const Context& ctx) {
    return ctx.input([](const InputState& i) { return i.pointer.press_origin; });
}

bool pointer_clicked_any(const Context& ctx) {
    return ctx.input([](const InputState& i) { return i.pointer.any_click(); });
}

// Press and release are read from the same input state, and a quick click can set both in one
// frame.
PrimaryPointerEvents primary_press_event(const Context& ctx) {
    return ctx.input([](const InputState& i) {
        return PrimaryPointerEvents{i.pointer.button_pressed(PointerButton::Primary),
                                    i.pointer.button_released(PointerButton::Primary), i.pointer.interact_pos};
    });
}

PointerSnapshot pointer_snapshot(const Context& ctx) {
    return ctx.input([](const InputState& i) {
        PointerSnapshot s;
        s.window_focused = i.focused;
        s.primary_down = i.pointer.button_down(PointerButton::Primary);
        const auto& events = i.pointer.pointer_events;
        s.primary_pressed = std::any_of(events.begin(), events.end(), is_primary_press);
        // Searching from the end finds the latest release. After two quick clicks in one frame the
        // position of the second one is kept; without a release the field keeps its default.
        for (auto it = events.rbegin(); it != events.rend(); ++it) {
            if (it->kind == PointerEvent::Kind::Released && it->button == PointerButton::Primary) {
                s.release_position = it->pos;
                break;
            }
        }
        return s;
    });
}

bool pointer_moved(const Context& ctx) {
    return ctx.input([](const InputState& i) { return i.pointer.delta.x != 0.0f || i.pointer.delta.y != 0.0f; });
}

// A frame without events also returns true, because all_of holds for an empty range.
bool only_pointer_motion(const Context& ctx) {
    return ctx.input([](const InputState& i) {
        return std::all_of(i.events.begin(), i.events.end(), [](const toolkit::Event& e) {
            return std::holds_alternative<event::PointerMoved>(e) || std::holds_alternative<event::MouseMoved>(e) ||
                   std::holds_alternative<event::PointerGone>(e);
        });
    });
}

// Returns where a press landed if it hit neither rect. A press on the anchor yields nothing, which
// leaves it to the anchor's own handling.
std::optional<Pos2> press_outside(const Context& ctx, Rect area, Rect anchor) {
    return ctx.input([&](const InputState& i) -> std::optional<Pos2> {
        const std::optional<Pos2> p = i.pointer.interact_pos;
        // The test for a missing position comes before the two that dereference it.
        if (!i.pointer.any_pressed() || !p || area.contains(*p) || anchor.contains(*p)) return std::nullopt;
        return p;
    });
}

// A release in this frame is the normal end of a drag and returns false. If the button is up
// without such a release, the end was missed and the drag counts as abandoned, as it does on
// Escape even with the button still down.
bool drag_abandoned(const Context& ctx) {
    return ctx.input([](const InputState& i) {
        if (i.key_pressed(Key::Escape)) return true;
        if (i.pointer.button_down(PointerButton::Primary)) return false;
        return !i.pointer.button_released(PointerButton::Primary);
    });
}

WindowStateFlags window_state_flag(const Context& ctx) {
    return ctx.input([](const InputState& i) {
        // A state the viewport doesn't report counts as false.
        return WindowStateFlags{i.viewport.maximized.value_or(false), i.viewport.fullscreen.value_or(false)};
    });
}

WindowPointerState window_state_flag_b(const Context& ctx) {
    return ctx.input([](const InputState& i) {
        return WindowPointerState{i.pointer.latest_pos, i.viewport.maximized.value_or(false),
                                  i.viewport.fullscreen.value_or(false), i.pointer.button_pressed(PointerButton::Primary)};
    });
}

bool window_maximized(const Context& ctx) {
    return ctx.input([](const InputState& i) { return i.viewport.maximized.value_or(false); });
}

bool close_requested(const Context& ctx) {
    return ctx.input([](const InputState& i) { return i.viewport.close_requested; });
}

}  // namespace quorv_kit
