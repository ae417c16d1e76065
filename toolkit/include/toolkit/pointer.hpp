#pragma once
// Pointer state derived from the event stream: positions, buttons, press origin,
// clicks (with double and triple counts) and the decision that a press became a drag.

#include <array>
#include <optional>
#include <vector>

#include "toolkit/input.hpp"

namespace toolkit {

struct Click {
    Pos2 pos;
    int count = 1;  // 1 single, 2 double, 3 triple
};

struct PointerEvent {
    enum class Kind : std::uint8_t { Pressed, Released };
    Kind kind = Kind::Pressed;
    PointerButton button = PointerButton::Primary;
    Pos2 pos;
    std::optional<Click> click;  // releases only: set when the press never became a drag
};

struct PointerState {
    // Thresholds in points and seconds.
    static constexpr float MAX_CLICK_DIST = 6.0f;
    static constexpr double MAX_CLICK_DURATION = 0.8;
    static constexpr double MAX_DOUBLE_CLICK_DELAY = 0.3;

    double time = 0.0;
    std::optional<Pos2> latest_pos;
    std::optional<Pos2> interact_pos;  // where the pointer last acted: moved, pressed or released
    Vec2 delta;   // change of latest_pos over the frame
    Vec2 motion;  // raw motion over the frame
    std::optional<Pos2> press_origin;
    std::optional<double> press_start_time;
    bool has_moved_too_much_for_a_click = false;
    std::array<bool, NUM_POINTER_BUTTONS> down{};
    std::vector<PointerEvent> pointer_events;  // this pass
    std::optional<double> last_click_time;
    std::optional<double> last_last_click_time;

    void begin_frame(double now, const std::vector<Event>& events);
    void begin_repeat_pass() {
        pointer_events.clear();
        delta = {};
        motion = {};
    }

    bool button_down(PointerButton b) const { return down[std::size_t(b)]; }
    bool any_down() const;
    bool any_pressed() const;
    bool any_released() const;
    bool any_click() const;
    bool button_pressed(PointerButton b) const;
    bool button_released(PointerButton b) const;
    // Could the press still end as a click (not moved far, not held long)?
    bool could_any_button_be_click() const;
    // A button is held and the press can no longer be a click.
    bool is_decidedly_dragging() const { return any_down() && !could_any_button_be_click(); }
};

}  // namespace toolkit
