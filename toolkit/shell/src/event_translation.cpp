/*
 * Maps each SDL event to zero or more toolkit events, appended in the order the toolkit should see
 * them. The three free functions are stateless lookups; the translator adds what must outlive one
 * event: the coordinate scale, the last pointer position, a pending close request and whether a
 * text composition is open. Events must therefore be fed in the order SDL delivered them. The
 * return value is separate from the output: an event can append nothing and still ask for a frame.
 */
#include "event_translation.hpp"

#include <cmath>

namespace toolkit::shell {

std::optional<Key> key_from_sdl(SDL_Keycode key) {
    // The range cases add an offset to the first key, so Key must list its letters, digits and
    // function keys in SDL's order without gaps: SDLK_c is 2 past SDLK_a and becomes Key::A + 2.
    if (key >= SDLK_a && key <= SDLK_z) return Key(int(Key::A) + (key - SDLK_a));
    if (key >= SDLK_0 && key <= SDLK_9) return Key(int(Key::Num0) + (key - SDLK_0));
    if (key >= SDLK_KP_1 && key <= SDLK_KP_9) return Key(int(Key::Num1) + (key - SDLK_KP_1));
    if (key >= SDLK_F1 && key <= SDLK_F12) return Key(int(Key::F1) + (key - SDLK_F1));
    switch (key) {
        // SDL numbers keypad 0 after keypad 9, so it cannot join the keypad range above, which
        // starts at 1.
        case SDLK_KP_0: return Key::Num0;
        case SDLK_DOWN: return Key::ArrowDown;
        case SDLK_LEFT: return Key::ArrowLeft;
        case SDLK_RIGHT: return Key::ArrowRight;
        case SDLK_UP: return Key::ArrowUp;
        case SDLK_ESCAPE: return Key::Escape;
        case SDLK_TAB: return Key::Tab;
        case SDLK_BACKSPACE: return Key::Backspace;
        case SDLK_RETURN:
        case SDLK_RETURN2:
        case SDLK_KP_ENTER: return Key::Enter;
        case SDLK_SPACE: return Key::Space;
        case SDLK_INSERT: return Key::Insert;
        case SDLK_DELETE: return Key::Delete;
        case SDLK_HOME: return Key::Home;
        case SDLK_END: return Key::End;
        case SDLK_PAGEUP: return Key::PageUp;
        case SDLK_PAGEDOWN: return Key::PageDown;
        case SDLK_COPY: return Key::Copy;
        case SDLK_CUT: return Key::Cut;
        case SDLK_PASTE: return Key::Paste;
        case SDLK_COMMA: return Key::Comma;
        default: return std::nullopt;
    }
}

Modifiers modifiers_from_sdl(Uint16 mod) {
    Modifiers m;
    // Each KMOD mask holds the left and right bits, so either key sets the flag.
    m.alt = (mod & KMOD_ALT) != 0;
    m.ctrl = (mod & KMOD_CTRL) != 0;
    m.shift = (mod & KMOD_SHIFT) != 0;
    m.mac_cmd = false;
    m.command = m.ctrl;  // off macOS the command modifier is Ctrl
    return m;
}

std::optional<PointerButton> button_from_sdl(Uint8 button) {
    switch (button) {
        case SDL_BUTTON_LEFT: return PointerButton::Primary;
        case SDL_BUTTON_RIGHT: return PointerButton::Secondary;
        case SDL_BUTTON_MIDDLE: return PointerButton::Middle;
        case SDL_BUTTON_X1: return PointerButton::Extra1;
        case SDL_BUTTON_X2: return PointerButton::Extra2;
        default: return std::nullopt;
    }
}

bool EventTranslator::translate(const SDL_Event& e, std::vector<Event>& out) {
    const auto point = [&](float x, float y) { return Pos2{x * scale_, y * scale_}; };
    switch (e.type) {
        case SDL_QUIT:
            // The request stays set until clear_close_request is called, so several close events
            // before that count as one.
            close_requested_ = true;
            return true;
        case SDL_WINDOWEVENT:
            switch (e.window.event) {
                case SDL_WINDOWEVENT_CLOSE: close_requested_ = true; break;
                case SDL_WINDOWEVENT_FOCUS_GAINED: out.push_back(event::WindowFocused{true}); break;
                case SDL_WINDOWEVENT_FOCUS_LOST: out.push_back(event::WindowFocused{false}); break;
                case SDL_WINDOWEVENT_LEAVE:
                    // Forgotten together with the PointerGone event, so last_pointer gives none
                    // until the next motion or button event.
                    last_pointer_.reset();
                    out.push_back(event::PointerGone{});
                    break;
                default: break;
            }
            // Also reached by window events that append nothing, a resize for instance, so that
            // they still run a frame.
            return true;
        case SDL_MOUSEMOTION: {
            const Pos2 p = point(float(e.motion.x), float(e.motion.y));
            last_pointer_ = p;
            out.push_back(event::PointerMoved{p});
            // Relative motion is scaled like positions, so both are in points: at scale 0.5 a move
            // of 10 coordinates is 5 points.
            out.push_back(event::MouseMoved{Vec2{float(e.motion.xrel), float(e.motion.yrel)} * scale_});
            return true;
        }
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            const auto button = button_from_sdl(e.button.button);
            // Left before any state changes: an unknown button neither appends an event nor moves
            // last_pointer.
            if (!button) return false;
            const Pos2 p = point(float(e.button.x), float(e.button.y));
            last_pointer_ = p;
            // SDL's mouse events carry no modifiers, so they are read from the keyboard state as
            // it is at translation.
            out.push_back(event::PointerButtonEvent{p, *button, e.type == SDL_MOUSEBUTTONDOWN,
                                                    modifiers_from_sdl(Uint16(SDL_GetModState()))});
            return true;
        }
        case SDL_MOUSEWHEEL: {
            // SDL counts a scroll to the right as positive x; the toolkit's
            // positive x moves the view left (as positive y moves it up).
            Vec2 delta{-e.wheel.preciseX, e.wheel.preciseY};
            // For a flipped wheel SDL reports both axes with the opposite sign; negating the whole
            // vector undoes that.
            if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) delta = -delta;
            out.push_back(event::MouseWheel{delta, MouseWheelUnit::Line, modifiers_from_sdl(Uint16(SDL_GetModState()))});
            return true;
        }
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            const Modifiers mods = modifiers_from_sdl(e.key.keysym.mod);
            const bool pressed = e.type == SDL_KEYDOWN;
            const auto key = key_from_sdl(e.key.keysym.sym);
            // Shift or Alt excludes the shortcut, so Ctrl+Shift+C arrives as a key event alone.
            // Held keys repeat as key-down events, so a held Ctrl+V pastes again each time.
            if (pressed && key && mods.command && !mods.shift && !mods.alt) {
                // The clipboard shortcuts also arrive as their own events.
                if (*key == Key::C) out.push_back(event::Copy{});
                if (*key == Key::X) out.push_back(event::Cut{});
                if (*key == Key::V) out.push_back(event::Paste{clipboard_ ? clipboard_() : std::string()});
            }
            // The dedicated keys work under any modifiers. They differ from the letter keys tested
            // above, so one press never gives two clipboard events.
            if (pressed && key && (*key == Key::Copy || *key == Key::Cut || *key == Key::Paste)) {
                if (*key == Key::Copy) out.push_back(event::Copy{});
                if (*key == Key::Cut) out.push_back(event::Cut{});
                if (*key == Key::Paste) out.push_back(event::Paste{clipboard_ ? clipboard_() : std::string()});
            }
            // Comes after any clipboard event of the same press: Ctrl+V yields Paste, then the V
            // key. A key without a mapping appends nothing, yet still returns true.
            if (key) out.push_back(event::KeyEvent{*key, pressed, e.key.repeat != 0, mods});
            return true;
        }
        case SDL_TEXTEDITING: {
            const std::string text = e.edit.text;
            // Empty text outside a composition must not open one; inside, it goes on as an empty
            // preedit that clears the shown text.
            if (text.empty() && !composing_) return false;
            if (!composing_) out.push_back(event::Ime{ImeKind::Enabled, {}});
            composing_ = true;
            out.push_back(event::Ime{ImeKind::Preedit, text});
            return true;
        }
        case SDL_TEXTINPUT: {
            std::string text = e.text.text;
            // Input during a composition is its result and closes it. Editing "n", then "ni", then
            // input "你" yields Enabled, two Preedits, Commit and Disabled; without a composition
            // the input is plain Text.
            if (composing_) {
                out.push_back(event::Ime{ImeKind::Commit, std::move(text)});
                out.push_back(event::Ime{ImeKind::Disabled, {}});
                composing_ = false;
            } else {
                out.push_back(event::Text{std::move(text)});
            }
            return true;
        }
        default: return false;
    }
}

}  // namespace toolkit::shell
