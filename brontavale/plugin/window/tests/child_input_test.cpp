/*
 * Checks how raw X11 input, given as keysyms, button numbers and state masks, becomes toolkit
 * events. Each test feeds calls into a ChildInputState and then inspects its events queue, along
 * with the flags kept beside it such as held, focused and paste_wanted. No X server is involved,
 * as the handlers take plain values. The expectations go by index, so one extra or missing event
 * shifts those after it; this is why the queue's size is asserted before its entries are read.
 */
#include "brontavale/plugin/window/child_input.hpp"

#include <gtest/gtest.h>
#include <xkbcommon/xkbcommon-keysyms.h>

#include <optional>
#include <variant>

namespace child_input_test {

namespace {

using namespace brontavale::plugin;
using toolkit::Key;
namespace event = toolkit::event;

// Several keysyms may share one key: a letter gives the same key in either case, and ISO_Left_Tab,
// which Shift+Tab commonly produces, is still Tab. Keysyms without a counterpart, such as KP_Add,
// a lone Shift or F25 just past the last function key, must give nullopt and not a neighbouring
// key.
TEST(ChildKeys, KeysymTable) {
    struct Case {
        std::uint32_t keysym;
        std::optional<Key> key;
    };
    const Case cases[] = {
        {XKB_KEY_BackSpace, Key::Backspace}, {XKB_KEY_Tab, Key::Tab},         {XKB_KEY_ISO_Left_Tab, Key::Tab},
        {XKB_KEY_Return, Key::Enter},        {XKB_KEY_KP_Enter, Key::Enter},   {XKB_KEY_Escape, Key::Escape},
        {XKB_KEY_space, Key::Space},         {XKB_KEY_Prior, Key::PageUp},     {XKB_KEY_Next, Key::PageDown},
        {XKB_KEY_End, Key::End},             {XKB_KEY_Home, Key::Home},        {XKB_KEY_Left, Key::ArrowLeft},
        {XKB_KEY_Up, Key::ArrowUp},          {XKB_KEY_Right, Key::ArrowRight}, {XKB_KEY_Down, Key::ArrowDown},
        {XKB_KEY_KP_Home, Key::Home},        {XKB_KEY_KP_Down, Key::ArrowDown}, {XKB_KEY_Insert, Key::Insert},
        {XKB_KEY_Delete, Key::Delete},       {XKB_KEY_0, Key::Num0},           {XKB_KEY_9, Key::Num9},
        {XKB_KEY_a, Key::A},                 {XKB_KEY_z, Key::Z},              {XKB_KEY_Q, Key::Q},
        // The keypad's digits are the main digits.
        {XKB_KEY_KP_0, Key::Num0},           {XKB_KEY_KP_7, Key::Num7},        {XKB_KEY_KP_Subtract, Key::Minus},
        {XKB_KEY_KP_Decimal, Key::Period},   {XKB_KEY_KP_Divide, Key::Slash},  {XKB_KEY_F1, Key::F1},
        {XKB_KEY_F12, Key::F12},             {XKB_KEY_F13, Key::F13},          {XKB_KEY_F24, Key::F24},
        {XKB_KEY_semicolon, Key::Semicolon}, {XKB_KEY_equal, Key::Equals},     {XKB_KEY_comma, Key::Comma},
        {XKB_KEY_minus, Key::Minus},         {XKB_KEY_period, Key::Period},    {XKB_KEY_slash, Key::Slash},
        {XKB_KEY_grave, Key::Backtick},      {XKB_KEY_bracketleft, Key::OpenBracket},
        {XKB_KEY_backslash, Key::Backslash}, {XKB_KEY_bracketright, Key::CloseBracket},
        {XKB_KEY_apostrophe, Key::Quote},
        {XKB_KEY_KP_Multiply, std::nullopt}, {XKB_KEY_KP_Add, std::nullopt},   {XKB_KEY_Shift_L, std::nullopt},
        {XKB_KEY_F25, std::nullopt},         {0, std::nullopt},
    };
    // The keysym is printed in hex, since the loop alone would not show which row failed.
    for (const Case& c : cases) EXPECT_EQ(keysym_to_key(c.keysym), c.key) << std::hex << c.keysym;
}

// The first keysym names the key and the second supplies the text, so Shift+a gives Key::A with
// the text "A". The calls queue 2 + 2 + 1 + 2 + 1 + 1 + 1 + 1 = 11 events: a typed letter makes a
// key and a text, a release only a key, and Ctrl+C a Copy followed by its key.
TEST(ChildKeys, TextModifiersAndRepeat) {
    ChildInputState s;
    child_key_event(s, XKB_KEY_a, XKB_KEY_A, X_SHIFT_MASK, true, false);
    child_key_event(s, XKB_KEY_a, XKB_KEY_A, X_SHIFT_MASK, true, true);
    child_key_event(s, XKB_KEY_a, XKB_KEY_a, 0, false, false);
    // Ctrl and Alt make commands: a key, no text.
    child_key_event(s, XKB_KEY_c, XKB_KEY_c, X_CONTROL_MASK, true, false);
    child_key_event(s, XKB_KEY_x, XKB_KEY_x, X_MOD1_MASK, true, false);
    // Text without a key, and keys without text.
    child_key_event(s, XKB_KEY_odiaeresis, XKB_KEY_odiaeresis, 0, true, false);
    child_key_event(s, XKB_KEY_Tab, XKB_KEY_Tab, 0, true, false);
    child_key_event(s, XKB_KEY_Delete, XKB_KEY_Delete, 0, true, false);
    ASSERT_EQ(s.events.size(), 11u);
    // std::get throws when the entry holds another event type, so these helpers check the type as
    // well as fetching the value.
    const auto key = [&](std::size_t i) { return std::get<event::KeyEvent>(s.events[i]); };
    const auto text = [&](std::size_t i) { return std::get<event::Text>(s.events[i]).text; };
    EXPECT_EQ(key(0).key, Key::A);
    EXPECT_TRUE(key(0).modifiers.shift);
    EXPECT_FALSE(key(0).repeat);
    EXPECT_EQ(text(1), "A");
    EXPECT_TRUE(key(2).repeat);
    EXPECT_EQ(text(3), "A");
    EXPECT_FALSE(key(4).pressed);
    EXPECT_TRUE(std::holds_alternative<event::Copy>(s.events[5]));  // Ctrl+C copies
    // Ctrl sets both flags: ctrl for the physical key, and command for the toolkit's shortcut
    // modifier.
    EXPECT_TRUE(key(6).modifiers.ctrl && key(6).modifiers.command);
    EXPECT_TRUE(key(7).modifiers.alt);
    // The letter has no Key of its own, so the text stands alone in the queue, without a key event
    // before it.
    EXPECT_EQ(text(8), "ö");
    EXPECT_EQ(key(9).key, Key::Tab);  // and no text for the tab character
    EXPECT_EQ(key(10).key, Key::Delete);  // DEL is no text either
}

// Cut is queued at once, but a paste needs text that is not there yet. Ctrl+V therefore only
// raises paste_wanted, and queue_paste adds the text once the caller has it. The six events are
// Cut, X, C with Shift, the release of V, the press of V, and Paste.
TEST(ChildKeys, ClipboardShortcuts) {
    ChildInputState s;
    child_key_event(s, XKB_KEY_x, XKB_KEY_x, X_CONTROL_MASK, true, false);
    child_key_event(s, XKB_KEY_c, XKB_KEY_C, X_CONTROL_MASK | X_SHIFT_MASK, true, false);  // no copy
    child_key_event(s, XKB_KEY_v, XKB_KEY_v, X_CONTROL_MASK, false, false);  // a release asks nothing
    // Checked before the real press, so that neither the release nor Ctrl+Shift+C can be what
    // raised the flag.
    EXPECT_FALSE(s.paste_wanted);
    child_key_event(s, XKB_KEY_v, XKB_KEY_v, X_CONTROL_MASK, true, false);
    EXPECT_TRUE(s.paste_wanted);
    queue_paste(s, "from the clipboard");
    ASSERT_EQ(s.events.size(), 6u);
    EXPECT_TRUE(std::holds_alternative<event::Cut>(s.events[0]));
    EXPECT_EQ(std::get<event::KeyEvent>(s.events[1]).key, Key::X);
    EXPECT_EQ(std::get<event::KeyEvent>(s.events[2]).key, Key::C);
    EXPECT_EQ(std::get<event::KeyEvent>(s.events[4]).key, Key::V);  // the paste comes after its key
    EXPECT_EQ(std::get<event::Paste>(s.events[5]).text, "from the clipboard");
}

TEST(ChildKeys, CodePoints) {
    struct Case {
        char32_t c;
        const char* text;  // null: nothing queued
    };
    // The rows sit on the edges of the ranges: 0x7F and 0x9F are control codes and queue nothing,
    // while 0xA0 right after them is text. A surrogate (0xD800) and a value past the last code
    // point (0x110000) become U+FFFD, the bytes EF BF BD.
    const Case cases[] = {{U'a', "a"},      {0x1F3B8, "🎸"},    {0x09, nullptr}, {0x7F, nullptr},
                          {0x9F, nullptr},  {0xA0, "\xC2\xA0"}, {0xD800, "\xEF\xBF\xBD"},
                          {0x110000, "\xEF\xBF\xBD"}};
    for (const Case& c : cases) {
        // A new state for each row, so that an event left by one cannot satisfy the next.
        ChildInputState s;
        queue_code_point(s, c.c);
        if (!c.text) {
            EXPECT_TRUE(s.events.empty()) << std::hex << std::uint32_t(c.c);
            continue;
        }
        ASSERT_EQ(s.events.size(), 1u);
        EXPECT_EQ(std::get<event::Text>(s.events[0]).text, c.text);
    }
}

// X reports wheel steps as buttons 4 to 7, so the same handler has to produce both clicks and
// scrolling. Each accepted press queues a PointerMoved before its own event: four presses make
// eight events, and the two focus changes bring the total to ten. The wheel release and button 10
// add nothing, not even a move.
TEST(ChildPointer, ButtonsWheelAndFocusLoss) {
    ChildInputState s;
    child_focus_event(s, true);
    child_button_event(s, 1, {10, 20}, X_SHIFT_MASK, true);
    child_button_event(s, 9, {11, 21}, 0, true);
    child_button_event(s, 4, {12, 22}, 0, true);
    child_button_event(s, 4, {12, 22}, 0, false);  // a wheel step's release carries nothing
    child_button_event(s, 7, {13, 23}, 0, true);
    child_button_event(s, 10, {13, 23}, 0, true);  // no such button
    child_focus_event(s, false);
    ASSERT_EQ(s.events.size(), 10u);
    EXPECT_TRUE(std::get<event::WindowFocused>(s.events[0]).focused);
    EXPECT_EQ(std::get<event::PointerMoved>(s.events[1]).pos, (toolkit::Pos2{10, 20}));
    const auto press = std::get<event::PointerButtonEvent>(s.events[2]);
    EXPECT_EQ(press.button, toolkit::PointerButton::Primary);
    EXPECT_TRUE(press.pressed && press.modifiers.shift);
    // Button 9 is the fifth toolkit button because 4 to 7 are taken by the wheel; its held flag is
    // therefore held[4].
    EXPECT_EQ(std::get<event::PointerButtonEvent>(s.events[4]).button, toolkit::PointerButton::Extra2);
    const auto up = std::get<event::MouseWheel>(s.events[6]);
    EXPECT_EQ(up.delta, (toolkit::Vec2{0, 1}));
    EXPECT_EQ(up.unit, toolkit::MouseWheelUnit::Line);
    // Button 7 scrolls along x with a negative sign, where button 4 above gave +1 on y.
    EXPECT_EQ(std::get<event::MouseWheel>(s.events[8]).delta, (toolkit::Vec2{-1, 0}));
    // Focus lost is only that: a drag goes on until its release.
    EXPECT_FALSE(std::get<event::WindowFocused>(s.events[9]).focused);
    EXPECT_FALSE(s.focused);
    EXPECT_TRUE(s.modifiers.is_none());
    // Both presses are still held, which the moves below rely on.
    EXPECT_TRUE(s.held[0] && s.held[4]);

    // A move with the button still down goes on dragging; one whose state
    // no longer has it (its release went to another client's grab) releases
    // it there. Buttons 8 and 9 have no state bit and stay as they are.
    s.events.clear();
    child_pointer_moved(s, {14, 24}, X_BUTTON1_MASK);
    ASSERT_EQ(s.events.size(), 1u);
    child_pointer_moved(s, {15, 25}, 0);
    // The second move adds two events, the move itself and then the release, so the release is at
    // index 2 and carries the new position.
    ASSERT_EQ(s.events.size(), 3u);
    const auto released = std::get<event::PointerButtonEvent>(s.events[2]);
    EXPECT_EQ(released.button, toolkit::PointerButton::Primary);
    EXPECT_FALSE(released.pressed);
    EXPECT_EQ(released.pos, (toolkit::Pos2{15, 25}));
    EXPECT_FALSE(s.held[0]);
    EXPECT_TRUE(s.held[4]);
}

// Once the queue is full, the next event replaces the backlog with a short sequence that brings
// the receiver back to a known state. Dropping single events instead could lose a release and
// leave a button stuck down.
TEST(ChildInputLimit, AFloodResynchronisesInsteadOfGrowing) {
    ChildInputState s;
    child_focus_event(s, true);
    child_button_event(s, 3, {5, 5}, 0, true);  // held through the flood
    while (s.events.size() < CHILD_EVENT_LIMIT) child_pointer_moved(s, {1, 1}, X_BUTTON3_MASK);
    // The queue is exactly at its limit here, so this one move sets off the replacement. Its own
    // position must survive as the last of the five events.
    child_pointer_moved(s, {2, 2}, X_BUTTON3_MASK);
    ASSERT_EQ(s.events.size(), 5u);
    const auto released = std::get<event::PointerButtonEvent>(s.events[0]);
    EXPECT_EQ(released.button, toolkit::PointerButton::Secondary);
    EXPECT_FALSE(released.pressed);
    EXPECT_TRUE(std::holds_alternative<event::PointerGone>(s.events[1]));
    EXPECT_FALSE(std::get<event::WindowFocused>(s.events[2]).focused);
    // Focus is reported lost and then regained, so the receiver ends up focused, as it was before
    // the flood.
    EXPECT_TRUE(std::get<event::WindowFocused>(s.events[3]).focused);
    EXPECT_EQ(std::get<event::PointerMoved>(s.events[4]).pos, (toolkit::Pos2{2, 2}));
    // The state agrees with the release it queued. The button counts as up although the last
    // move's mask still had it down.
    EXPECT_FALSE(s.held[1]);
}

}  // namespace

}  // namespace child_input_test
