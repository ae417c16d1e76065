/*
 * Defines the plain data that carries one frame's input from the shell to the toolkit. Happenings
 * become alternatives of the Event variant, queued in RawInput in the order they occurred, next to
 * the frame's time, modifiers and window state. InputState::begin_frame takes the whole RawInput
 * as an rvalue, and PointerState derives presses, clicks and drags from the same event list. The
 * button and key enums double as array indexes there, so their numbering matters.
 */
#pragma once
// Raw input as the shell reports it, and the per-frame input state widgets read.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "toolkit/geometry.hpp"

namespace toolkit {

// Values index PointerState::down directly, so they must stay contiguous from 0.
enum class PointerButton : std::uint8_t { Primary = 0, Secondary = 1, Middle = 2, Extra1 = 3, Extra2 = 4 };
// One more than the highest button value: Extra2 is 4, so 5. A new button has to raise it too.
inline constexpr std::size_t NUM_POINTER_BUTTONS = 5;

struct Modifiers {
    bool alt = false;
    bool ctrl = false;
    bool shift = false;
    bool mac_cmd = false;
    bool command = false;  // the platform's command modifier (Ctrl off macOS)

    constexpr bool is_none() const { return !alt && !ctrl && !shift && !mac_cmd && !command; }
    friend constexpr bool operator==(const Modifiers&, const Modifiers&) = default;
};

enum class Key : std::uint16_t {
    ArrowDown, ArrowLeft, ArrowRight, ArrowUp,
    Escape, Tab, Backspace, Enter, Space, Insert, Delete, Home, End, PageUp, PageDown,
    Copy, Cut, Paste,
    Num0, Num1, Num2, Num3, Num4, Num5, Num6, Num7, Num8, Num9,
    A, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
    F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
    F13, F14, F15, F16, F17, F18, F19, F20, F21, F22, F23, F24,
    Comma, Minus, Equals, Period, Slash, Semicolon, Backtick, OpenBracket, CloseBracket, Backslash, Quote,
    // Must stay last: its value is the number of keys before it and sizes InputState::keys_down.
    // Add new keys above it.
    Count
};

enum class MouseWheelUnit : std::uint8_t { Point, Line, Page };
enum class ImeKind : std::uint8_t { Enabled, Preedit, Commit, Disabled };

namespace event {
struct KeyEvent {
    Key key = Key::Escape;
    bool pressed = true;
    bool repeat = false;
    // Held at this event; RawInput has its own set for the frame.
    Modifiers modifiers;
};
struct Text { std::string text; };
struct PointerMoved { Pos2 pos; };
struct MouseMoved { Vec2 delta; };  // raw, unaccelerated motion
struct PointerGone {};
struct PointerButtonEvent {
    Pos2 pos;
    PointerButton button = PointerButton::Primary;
    bool pressed = true;
    Modifiers modifiers;
};
struct MouseWheel {
    Vec2 delta;
    MouseWheelUnit unit = MouseWheelUnit::Point;
    Modifiers modifiers;
};
struct Ime {
    ImeKind kind = ImeKind::Enabled;
    std::string text;  // preedit or committed text
};
struct WindowFocused { bool focused = true; };
struct Copy {};
struct Cut {};
struct Paste { std::string text; };
}  // namespace event

using Event = std::variant<event::KeyEvent, event::Text, event::PointerMoved, event::MouseMoved,
                           event::PointerGone, event::PointerButtonEvent, event::MouseWheel, event::Ime,
                           event::WindowFocused, event::Copy, event::Cut, event::Paste>;

// An empty optional differs from false: the state was not reported.
struct ViewportInfo {
    std::optional<bool> maximized;
    std::optional<bool> fullscreen;
    std::optional<bool> focused;
    bool close_requested = false;
};

// Everything a frame depends on; nothing is read from the clock or the OS inside.
struct RawInput {
    std::optional<Rect> screen_rect;  // points; none keeps the previous one
    std::optional<float> pixels_per_point;
    // Click limits are differences of such times, for example 0.3 s between the clicks of a double
    // click, so it has to share one time base across frames.
    double time = 0.0;  // seconds
    std::optional<float> predicted_dt;
    Modifiers modifiers;
    // Order matters: a press and its release can arrive in the same frame.
    std::vector<Event> events;
    bool focused = true;
    ViewportInfo viewport;
};

}  // namespace toolkit
