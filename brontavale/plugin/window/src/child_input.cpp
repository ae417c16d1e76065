/*
 * Turns key, button, pointer and focus reports from X into toolkit events, appended in order of
 * arrival to the queue in ChildInputState. Beside the queue it keeps what later reports depend on:
 * the held buttons, the last pointer position, the modifiers and the focus. The functions that
 * take a report make room through apply_event_limit before they append; when the queue would
 * overflow, its content gives way to a short sequence that releases the buttons and restates the
 * focus. Positions stay in window pixels here; collect_child_input scales them when it takes the
 * queue.
 */
#include "brontavale/plugin/window/child_input.hpp"

#include "toolkit/text.hpp"

#include <xkbcommon/xkbcommon.h>

#include <string>
#include <utility>

namespace brontavale::plugin {
namespace {

using toolkit::Key;
using toolkit::PointerButton;
namespace event = toolkit::event;

// What a resynchronisation queues: the released buttons, PointerGone and
// two focus events.
constexpr std::size_t RESYNC_ROOM = toolkit::NUM_POINTER_BUTTONS + 3;
// The sequence that replaces an overfull queue has to fit under the limit itself, or the queue
// would be full again at once.
static_assert(RESYNC_ROOM < CHILD_EVENT_LIMIT);

}  // namespace

// The ranges count on Key's digits, letters and function keys being consecutive: XKB_KEY_c lies 2
// past XKB_KEY_a, so it gives Key::A + 2. Both cases of a letter give the same key, since Shift is
// reported through the modifiers.
std::optional<Key> keysym_to_key(std::uint32_t keysym) noexcept {
    if (keysym >= XKB_KEY_0 && keysym <= XKB_KEY_9) return Key(int(Key::Num0) + int(keysym - XKB_KEY_0));
    if (keysym >= XKB_KEY_KP_0 && keysym <= XKB_KEY_KP_9) return Key(int(Key::Num0) + int(keysym - XKB_KEY_KP_0));
    if (keysym >= XKB_KEY_a && keysym <= XKB_KEY_z) return Key(int(Key::A) + int(keysym - XKB_KEY_a));
    if (keysym >= XKB_KEY_A && keysym <= XKB_KEY_Z) return Key(int(Key::A) + int(keysym - XKB_KEY_A));
    if (keysym >= XKB_KEY_F1 && keysym <= XKB_KEY_F24) return Key(int(Key::F1) + int(keysym - XKB_KEY_F1));
    switch (keysym) {
        case XKB_KEY_BackSpace: return Key::Backspace;
        case XKB_KEY_Tab:
        case XKB_KEY_ISO_Left_Tab: return Key::Tab;  // Shift+Tab's own keysym
        case XKB_KEY_Return:
        case XKB_KEY_KP_Enter: return Key::Enter;
        case XKB_KEY_Escape: return Key::Escape;
        case XKB_KEY_space: return Key::Space;
        // The keypad without Num Lock moves as the main keys do.
        case XKB_KEY_Prior:
        case XKB_KEY_KP_Prior: return Key::PageUp;
        case XKB_KEY_Next:
        case XKB_KEY_KP_Next: return Key::PageDown;
        case XKB_KEY_End:
        case XKB_KEY_KP_End: return Key::End;
        case XKB_KEY_Home:
        case XKB_KEY_KP_Home: return Key::Home;
        case XKB_KEY_Left:
        case XKB_KEY_KP_Left: return Key::ArrowLeft;
        case XKB_KEY_Up:
        case XKB_KEY_KP_Up: return Key::ArrowUp;
        case XKB_KEY_Right:
        case XKB_KEY_KP_Right: return Key::ArrowRight;
        case XKB_KEY_Down:
        case XKB_KEY_KP_Down: return Key::ArrowDown;
        case XKB_KEY_Insert:
        case XKB_KEY_KP_Insert: return Key::Insert;
        case XKB_KEY_Delete:
        case XKB_KEY_KP_Delete: return Key::Delete;
        case XKB_KEY_minus:
        case XKB_KEY_KP_Subtract: return Key::Minus;
        case XKB_KEY_period:
        case XKB_KEY_KP_Decimal: return Key::Period;
        case XKB_KEY_slash:
        case XKB_KEY_KP_Divide: return Key::Slash;
        case XKB_KEY_semicolon: return Key::Semicolon;
        case XKB_KEY_equal: return Key::Equals;
        case XKB_KEY_comma: return Key::Comma;
        case XKB_KEY_grave: return Key::Backtick;
        case XKB_KEY_bracketleft: return Key::OpenBracket;
        case XKB_KEY_backslash: return Key::Backslash;
        case XKB_KEY_bracketright: return Key::CloseBracket;
        case XKB_KEY_apostrophe: return Key::Quote;
        // A symbol with no case here gives no key event, but child_key_event can still queue its
        // character as text.
        default: return std::nullopt;
    }
}

// X reports the state from just before the event, so the press of Ctrl itself arrives without the
// control bit and its release arrives with it. On X, Ctrl also serves as the toolkit's command
// modifier.
toolkit::Modifiers modifiers_from_state(std::uint16_t state) noexcept {
    toolkit::Modifiers m;
    m.alt = (state & X_MOD1_MASK) != 0;
    m.ctrl = (state & X_CONTROL_MASK) != 0;
    m.shift = (state & X_SHIFT_MASK) != 0;
    m.mac_cmd = false;
    m.command = m.ctrl;
    return m;
}

// The releases carry the last known pointer position and modifiers. PointerGone follows even when
// no button was held.
void release_all_buttons(ChildInputState& state) {
    for (std::size_t i = 0; i < state.held.size(); ++i) {
        if (!state.held[i]) continue;
        state.held[i] = false;
        state.events.push_back(event::PointerButtonEvent{state.pointer, PointerButton(i), false, state.modifiers});
    }
    state.events.push_back(event::PointerGone{});
}

// `count` is the number of events the caller is about to append. The dropped events may include
// button releases, so each held button is released here; otherwise the receiver could go on seeing
// it as pressed. The focus is then reported lost and, if the window has it, gained again.
void apply_event_limit(ChildInputState& state, std::size_t count) {
    if (state.events.size() + count <= CHILD_EVENT_LIMIT) return;
    state.events.clear();
    release_all_buttons(state);
    state.events.push_back(event::WindowFocused{false});
    if (state.focused) state.events.push_back(event::WindowFocused{true});
}

// Surrogates and values past U+10FFFF have no UTF-8 form and become U+FFFD. Control characters are
// dropped: Return has the code point 0x0D, but it has already been queued as Key::Enter.
void queue_code_point(ChildInputState& state, char32_t c) {
    if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) c = 0xFFFD;
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return;
    apply_event_limit(state, 1);
    std::string text;
    toolkit::append_utf8(text, c);
    state.events.push_back(event::Text{std::move(text)});
}

// Takes two keysyms because the key and its character differ: Shift+A gives Key::A with shift set,
// then the text "A". The key event comes before the text.
void child_key_event(ChildInputState& state, std::uint32_t key_keysym, std::uint32_t text_keysym,
                     std::uint16_t x_state, bool pressed, bool repeat) {
    state.modifiers = modifiers_from_state(x_state);
    if (const auto key = keysym_to_key(key_keysym)) {
        // The clipboard's shortcuts come as their own events too; a paste
        // waits for the clipboard's text (queue_paste).
        const bool shortcut = pressed && state.modifiers.ctrl && !state.modifiers.shift && !state.modifiers.alt;
        // Only a flag is raised here; handle_key clears it and sends the request to the
        // selection's owner.
        if (shortcut && *key == Key::V) state.paste_wanted = true;
        // Two is the most that can follow: Copy or Cut, which exclude each other, and the key
        // event.
        apply_event_limit(state, 2);
        if (shortcut && *key == Key::C) state.events.push_back(event::Copy{});
        if (shortcut && *key == Key::X) state.events.push_back(event::Cut{});
        state.events.push_back(event::KeyEvent{*key, pressed, pressed && repeat, state.modifiers});
    }
    // Chords with Ctrl or Alt are commands and type nothing. A keysym without a character converts
    // to 0 and queues no text either.
    if (!pressed || state.modifiers.ctrl || state.modifiers.alt) return;
    if (const char32_t c = xkb_keysym_to_utf32(text_keysym); c != 0) queue_code_point(state, c);
}

// A held button stays held across a focus change: window managers and
// hosts move the keyboard focus around during a press, and the release
// still comes to us (the pointer grab is the button's, not the focus's).
void queue_paste(ChildInputState& state, std::string text) {
    apply_event_limit(state, 1);
    state.events.push_back(event::Paste{std::move(text)});
}

void child_focus_event(ChildInputState& state, bool focused) {
    // Room is made while `focused` still has its old value, so a replaced queue ends with the old
    // focus and the change follows it.
    apply_event_limit(state, 1);
    state.focused = focused;
    // Once the focus is gone, key releases go to another window; a Ctrl held while leaving would
    // otherwise stay set.
    if (!focused) state.modifiers = {};
    state.events.push_back(event::WindowFocused{focused});
}

// Makes up for releases that never reached the window: if Primary is held but the state lacks the
// button 1 bit, its release is queued now. X's state has bits for buttons 1 to 5 only, so Extra1
// and Extra2 cannot be checked this way.
void release_buttons_up_in_state(ChildInputState& state, std::uint16_t x_state) {
    constexpr std::pair<PointerButton, std::uint16_t> MASKS[] = {
        {PointerButton::Primary, X_BUTTON1_MASK}, {PointerButton::Middle, X_BUTTON2_MASK},
        {PointerButton::Secondary, X_BUTTON3_MASK}};
    for (const auto& [button, mask] : MASKS) {
        if (!state.held[std::size_t(button)] || (x_state & mask)) continue;
        apply_event_limit(state, 1);
        state.held[std::size_t(button)] = false;
        state.events.push_back(event::PointerButtonEvent{state.pointer, button, false, state.modifiers});
    }
}

void child_pointer_moved(ChildInputState& state, toolkit::Pos2 position, std::uint16_t x_state) {
    apply_event_limit(state, 1);
    state.pointer = position;
    state.modifiers = modifiers_from_state(x_state);
    state.events.push_back(event::PointerMoved{position});
    // Comes last so that a made-up release carries the new position and modifiers.
    release_buttons_up_in_state(state, x_state);
}

void child_button_event(ChildInputState& state, std::uint8_t button, toolkit::Pos2 position, std::uint16_t x_state,
                        bool pressed) {
    std::optional<PointerButton> which;
    toolkit::Vec2 wheel{};
    switch (button) {
        case 1: which = PointerButton::Primary; break;
        case 2: which = PointerButton::Middle; break;
        case 3: which = PointerButton::Secondary; break;
        case 8: which = PointerButton::Extra1; break;
        case 9: which = PointerButton::Extra2; break;
        // Up and down; left moves the view left (the content right), as a
        // tilt to the left does.
        case 4: wheel = {0.0f, 1.0f}; break;
        case 5: wheel = {0.0f, -1.0f}; break;
        case 6: wheel = {1.0f, 0.0f}; break;
        case 7: wheel = {-1.0f, 0.0f}; break;
        // Other button numbers change nothing, not even the pointer position.
        default: return;
    }
    if (!which) {
        // A wheel step is a press and a release; the press carries it.
        if (!pressed) return;
        // The wheel event has no position of its own, so a PointerMoved goes ahead of it.
        apply_event_limit(state, 2);
        state.pointer = position;
        state.modifiers = modifiers_from_state(x_state);
        state.events.push_back(event::PointerMoved{position});
        state.events.push_back(event::MouseWheel{wheel, toolkit::MouseWheelUnit::Line, state.modifiers});
        return;
    }
    // Room is made before `held` changes. The other way round, an overflow would clear the new
    // press and queue its release ahead of it.
    apply_event_limit(state, 2);
    state.pointer = position;
    state.modifiers = modifiers_from_state(x_state);
    state.held[std::size_t(*which)] = pressed;
    state.events.push_back(event::PointerMoved{position});
    state.events.push_back(event::PointerButtonEvent{position, *which, pressed, state.modifiers});
}

// The held buttons stay held: X keeps sending the pointer's events to the window where the press
// began, so the release still comes.
void child_pointer_gone(ChildInputState& state) {
    apply_event_limit(state, 1);
    state.events.push_back(event::PointerGone{});
}

}  // namespace brontavale::plugin
