#pragma once
// The editor window's input: X key, button, pointer and focus events turned
// into the toolkit's input events. The state is the window's own and is
// touched only on the thread that owns the window; the queue is bounded, and
// a flood past the bound resynchronises the toolkit instead of growing.
#include "toolkit/input.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace brontavale::plugin {

inline constexpr std::size_t CHILD_EVENT_LIMIT = 512;

// The X core protocol's state bits that matter here.
inline constexpr std::uint16_t X_SHIFT_MASK = 1;
inline constexpr std::uint16_t X_LOCK_MASK = 2;
inline constexpr std::uint16_t X_CONTROL_MASK = 4;
inline constexpr std::uint16_t X_MOD1_MASK = 8;  // Alt
inline constexpr std::uint16_t X_MOD2_MASK = 16;  // Num Lock
inline constexpr std::uint16_t X_BUTTON1_MASK = 256;
inline constexpr std::uint16_t X_BUTTON2_MASK = 512;
inline constexpr std::uint16_t X_BUTTON3_MASK = 1024;

struct ChildInputState {
    std::vector<toolkit::Event> events;  // at most CHILD_EVENT_LIMIT
    toolkit::Pos2 pointer{};              // physical pixels, window coordinates
    std::array<bool, toolkit::NUM_POINTER_BUTTONS> held{};
    toolkit::Modifiers modifiers;
    bool focused = false;
    bool paste_wanted = false;  // Ctrl+V pressed: the window asks the clipboard
};

// The key a keysym stands for; none for keys the toolkit has no name for
// (the keypad's "*" and "+" among them).
std::optional<toolkit::Key> keysym_to_key(std::uint32_t keysym) noexcept;

// Alt, Ctrl and Shift from an event's state bits; command is Ctrl.
toolkit::Modifiers modifiers_from_state(std::uint16_t state) noexcept;

// A key press or release. `key_keysym` picks the key; on a press,
// `text_keysym` (the keysym at the event's shift level) gives the typed
// text unless Ctrl or Alt is held, as they make commands, not text. Ctrl+C
// and Ctrl+X also queue Copy and Cut; Ctrl+V sets paste_wanted.
void child_key_event(ChildInputState& state, std::uint32_t key_keysym, std::uint32_t text_keysym,
                     std::uint16_t x_state, bool pressed, bool repeat);

// The clipboard's text for a paste asked for with Ctrl+V.
void queue_paste(ChildInputState& state, std::string text);

// Typed text: control characters give nothing, values that are no Unicode
// scalar value give U+FFFD.
void queue_code_point(ChildInputState& state, char32_t code_point);

// Focus changes report focus only: a held button stays held until its
// release (or a pointer state without it) arrives.
void child_focus_event(ChildInputState& state, bool focused);
// A pointer move; a button held here whose bit the pointer state no longer
// has was released where its release never reached us (another client took
// the pointer grab), and is released now.
void child_pointer_moved(ChildInputState& state, toolkit::Pos2 position, std::uint16_t x_state);
// The releases a pointer state shows, for buttons 1 to 3 (the only ones
// the state has bits for).
void release_buttons_up_in_state(ChildInputState& state, std::uint16_t x_state);
// Buttons 1, 2, 3, 8 and 9; 4 to 7 are the wheel, one line per press.
void child_button_event(ChildInputState& state, std::uint8_t button, toolkit::Pos2 position, std::uint16_t x_state,
                        bool pressed);
void child_pointer_gone(ChildInputState& state);
void release_all_buttons(ChildInputState& state);
// Makes room for `count` events: past the bound the queue is dropped, held
// buttons are released and focus is reported lost and, when focused, found.
void apply_event_limit(ChildInputState& state, std::size_t count);

}  // namespace brontavale::plugin
