/*
 * Feeds hand-built SDL events to an EventTranslator and checks the toolkit events it appends to
 * the caller's vector. One SDL event can yield several toolkit events, and their order is part of
 * what is checked. The translator carries state from call to call: a running composition, the last
 * pointer position, the scale and a pending close request. So the order of calls within a test
 * matters, and each test builds its own translator. The vector is never emptied by the translator,
 * which is why the tests clear it between steps.
 */
#include "event_translation.hpp"

#include <gtest/gtest.h>

namespace event_translation_test {

using namespace toolkit;
using namespace toolkit::shell;

namespace {

SDL_Event key_event(Uint32 type, SDL_Keycode sym, Uint16 mod, bool repeat = false) {
    SDL_Event e{};
    e.type = type;
    e.key.keysym.sym = sym;
    e.key.keysym.mod = mod;
    e.key.repeat = repeat ? 1 : 0;
    return e;
}

SDL_Event text_event(Uint32 type, const char* text) {
    SDL_Event e{};
    e.type = type;
    // The two kinds of event keep their text in different members of the SDL_Event union, so the
    // type decides which one is filled. SDL_strlcpy cuts text that is too long and still ends it
    // with a zero.
    if (type == SDL_TEXTEDITING) SDL_strlcpy(e.edit.text, text, sizeof e.edit.text);
    else SDL_strlcpy(e.text.text, text, sizeof e.text.text);
    return e;
}

}  // namespace

TEST(EventTranslation, KeysMapWithTheirModifiersAndRepeat) {
    struct Case {
        SDL_Keycode sym;
        Key key;
    };
    // Keypad keys share the Key of their main counterparts: keypad 7 gives Num7 and keypad Enter
    // gives Enter.
    for (const Case c : {Case{SDLK_a, Key::A}, Case{SDLK_z, Key::Z}, Case{SDLK_0, Key::Num0}, Case{SDLK_9, Key::Num9},
                         Case{SDLK_KP_7, Key::Num7}, Case{SDLK_F12, Key::F12}, Case{SDLK_ESCAPE, Key::Escape},
                         Case{SDLK_KP_ENTER, Key::Enter}, Case{SDLK_PAGEDOWN, Key::PageDown},
                         Case{SDLK_LEFT, Key::ArrowLeft}, Case{SDLK_COMMA, Key::Comma}}) {
        EXPECT_EQ(key_from_sdl(c.sym), c.key) << c.sym;
    }
    // A key without a toolkit counterpart gives no value rather than some default key.
    EXPECT_FALSE(key_from_sdl(SDLK_CAPSLOCK).has_value());

    EventTranslator t([] { return std::string(); });
    std::vector<Event> out;
    ASSERT_TRUE(t.translate(key_event(SDL_KEYDOWN, SDLK_TAB, KMOD_LSHIFT, true), out));
    ASSERT_EQ(out.size(), 1u);
    const auto& k = std::get<event::KeyEvent>(out[0]);
    EXPECT_EQ(k.key, Key::Tab);
    EXPECT_TRUE(k.pressed);
    EXPECT_TRUE(k.repeat);
    EXPECT_TRUE(k.modifiers.shift);
    EXPECT_FALSE(k.modifiers.command);
}

TEST(EventTranslation, WheelUpAndRightScrollUpAndRight) {
    EventTranslator t([] { return std::string(); });
    std::vector<Event> out;
    SDL_Event e{};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
    e.wheel.preciseX = 1.0f;  // to the right
    e.wheel.preciseY = 1.0f;  // up
    ASSERT_TRUE(t.translate(e, out));
    const auto& w = std::get<event::MouseWheel>(out.at(0));
    // The horizontal sign is turned and the vertical one kept: SDL's (1, 1) becomes (-1, 1),
    // counted in lines.
    EXPECT_EQ(w.delta, (Vec2{-1.0f, 1.0f}));
    EXPECT_EQ(w.unit, MouseWheelUnit::Line);
}

TEST(EventTranslation, ClipboardShortcutsAddTheirOwnEvents) {
    int reads = 0;
    // The translator gets at the clipboard only through this callback, so counting its calls shows
    // when the clipboard is read.
    EventTranslator t([&] {
        ++reads;
        return std::string("pasted");
    });
    std::vector<Event> out;
    t.translate(key_event(SDL_KEYDOWN, SDLK_v, KMOD_LCTRL), out);
    // The Paste comes ahead of the key event that caused it, and the key event is still delivered.
    // Left Ctrl is what sets the command modifier here.
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(std::get<event::Paste>(out[0]).text, "pasted");
    EXPECT_TRUE(std::get<event::KeyEvent>(out[1]).modifiers.command);
    out.clear();
    t.translate(key_event(SDL_KEYDOWN, SDLK_c, KMOD_LCTRL), out);
    EXPECT_TRUE(std::holds_alternative<event::Copy>(out[0]));
    out.clear();
    // Ctrl+Shift+V is some other shortcut, and a release pastes nothing.
    t.translate(key_event(SDL_KEYDOWN, SDLK_v, KMOD_LCTRL | KMOD_LSHIFT), out);
    t.translate(key_event(SDL_KEYUP, SDLK_v, KMOD_LCTRL), out);
    // One plain key event each for the press and the release, with no Paste between them. The read
    // count stays at 1, from the first Ctrl+V.
    EXPECT_EQ(out.size(), 2u);
    EXPECT_EQ(reads, 1);
}

TEST(EventTranslation, CompositionBecomesImeEventsAndPlainTextStaysText) {
    EventTranslator t([] { return std::string(); });
    std::vector<Event> out;
    t.translate(text_event(SDL_TEXTINPUT, "a"), out);
    t.translate(text_event(SDL_TEXTEDITING, "ni"), out);
    t.translate(text_event(SDL_TEXTEDITING, "nih"), out);
    t.translate(text_event(SDL_TEXTINPUT, "\xE4\xBD\xA0"), out);
    t.translate(text_event(SDL_TEXTINPUT, "b"), out);
    // The count adds up as "a" 1, "ni" 2 (Enabled, then its text), "nih" 1, the committed
    // character 2 (Commit, then Disabled) and "b" 1.
    ASSERT_EQ(out.size(), 7u);
    EXPECT_EQ(std::get<event::Text>(out[0]).text, "a");
    EXPECT_EQ(std::get<event::Ime>(out[1]).kind, ImeKind::Enabled);
    EXPECT_EQ(std::get<event::Ime>(out[2]).text, "ni");
    EXPECT_EQ(std::get<event::Ime>(out[3]).text, "nih");
    // SDL_TEXTINPUT means Commit only while a composition is open. The same event type gave plain
    // Text for "a" before it, and does so again for "b" once Disabled has closed it.
    EXPECT_EQ(std::get<event::Ime>(out[4]).kind, ImeKind::Commit);
    EXPECT_EQ(std::get<event::Ime>(out[4]).text, "\xE4\xBD\xA0");
    EXPECT_EQ(std::get<event::Ime>(out[5]).kind, ImeKind::Disabled);
    EXPECT_EQ(std::get<event::Text>(out[6]).text, "b");
}

TEST(EventTranslation, PointerWindowAndCloseEvents) {
    EventTranslator t([] { return std::string(); });
    // Half a point per SDL coordinate scales positions and movements alike: (100, 40) becomes (50,
    // 20), a relative step of 4 becomes 2, and the button's (10, 10) becomes (5, 5).
    t.set_points_per_coordinate(0.5f);
    std::vector<Event> out;
    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    motion.motion.x = 100;
    motion.motion.y = 40;
    motion.motion.xrel = 4;
    t.translate(motion, out);
    // A single motion yields two events, first the absolute position and then the relative
    // movement.
    EXPECT_EQ(std::get<event::PointerMoved>(out[0]).pos, (Pos2{50, 20}));
    EXPECT_EQ(std::get<event::MouseMoved>(out[1]).delta, (Vec2{2, 0}));

    SDL_Event press{};
    // Despite the variable's name this is a release, which is why pressed is false below.
    press.type = SDL_MOUSEBUTTONUP;
    press.button.button = SDL_BUTTON_RIGHT;
    press.button.x = 10;
    press.button.y = 10;
    out.clear();
    t.translate(press, out);
    const auto& b = std::get<event::PointerButtonEvent>(out[0]);
    EXPECT_EQ(b.button, PointerButton::Secondary);
    EXPECT_FALSE(b.pressed);
    EXPECT_EQ(b.pos, (Pos2{5, 5}));

    SDL_Event leave{};
    leave.type = SDL_WINDOWEVENT;
    leave.window.event = SDL_WINDOWEVENT_LEAVE;
    out.clear();
    t.translate(leave, out);
    EXPECT_TRUE(std::holds_alternative<event::PointerGone>(out[0]));
    // Leaving the window drops the remembered position, though the motion and the button event
    // both carried one.
    EXPECT_FALSE(t.last_pointer().has_value());

    EXPECT_FALSE(t.close_requested());
    SDL_Event close{};
    close.type = SDL_WINDOWEVENT;
    close.window.event = SDL_WINDOWEVENT_CLOSE;
    EXPECT_TRUE(t.translate(close, out));
    // The request stays set until clear_close_request is called, so it can be read at any time
    // after the event was translated.
    EXPECT_TRUE(t.close_requested());
    t.clear_close_request();
    EXPECT_FALSE(t.close_requested());
}

}  // namespace event_translation_test
