/*
 * Turns a frame's input events into pointer state: position, held buttons, presses, releases and
 * clicks. Events are handled in order, since a release is judged against the press origin, start
 * time and movement flag left by earlier events, possibly from earlier frames. The query methods
 * read the results, and the per-frame ones cover only the latest begin_frame.
 */
#include "toolkit/pointer.hpp"

#include <algorithm>

namespace toolkit {

void PointerState::begin_frame(double now, const std::vector<Event>& events) {
    // Set before the events are handled because could_any_button_be_click measures the press
    // duration against it.
    time = now;
    pointer_events.clear();
    motion = {};
    const std::optional<Pos2> prev_pos = latest_pos;
    for (const Event& e : events) {
        if (const auto* m = std::get_if<event::PointerMoved>(&e)) {
            latest_pos = m->pos;
            interact_pos = m->pos;
            if (press_origin && press_origin->distance(m->pos) > MAX_CLICK_DIST) has_moved_too_much_for_a_click = true;
        } else if (const auto* r = std::get_if<event::MouseMoved>(&e)) {
            motion += r->delta;
        } else if (const auto* b = std::get_if<event::PointerButtonEvent>(&e)) {
            latest_pos = b->pos;
            interact_pos = b->pos;
            const auto i = std::size_t(b->button);
            if (b->pressed) {
                // Only the first button down starts a press. A second button pressed meanwhile
                // shares its origin, start time and movement flag.
                if (!any_down()) {
                    press_origin = b->pos;
                    press_start_time = now;
                    has_moved_too_much_for_a_click = false;
                }
                down[i] = true;
                pointer_events.push_back({PointerEvent::Kind::Pressed, b->button, b->pos, std::nullopt});
            } else {
                // The release may lie farther away than the last reported move, so the distance is
                // checked here as well.
                if (press_origin && press_origin->distance(b->pos) > MAX_CLICK_DIST) has_moved_too_much_for_a_click = true;
                std::optional<Click> click;
                const bool was_down = down[i];
                // A release without a recorded press, such as one following a loss of focus, is
                // still reported but carries no click.
                if (was_down && could_any_button_be_click()) {
                    int count = 1;
                    if (last_click_time && now - *last_click_time < MAX_DOUBLE_CLICK_DELAY) {
                        // With a delay of D, clicks at 0, 0.8D and 1.6D count 1, 2 and 3: the
                        // third is within D of the second and within 2D of the first. Further
                        // clicks at that pace stay at 3.
                        count = last_last_click_time && now - *last_last_click_time < 2.0 * MAX_DOUBLE_CLICK_DELAY ? 3 : 2;
                    }
                    click = Click{b->pos, count};
                    last_last_click_time = last_click_time;
                    last_click_time = now;
                }
                down[i] = false;
                pointer_events.push_back({PointerEvent::Kind::Released, b->button, b->pos, click});
                if (!any_down()) {
                    press_origin.reset();
                    press_start_time.reset();
                }
            }
        } else if (std::holds_alternative<event::PointerGone>(e)) {
            latest_pos.reset();
            interact_pos.reset();
        } else if (const auto* f = std::get_if<event::WindowFocused>(&e)) {
            // Releases outside the window never arrive.
            if (!f->focused) {
                down = {};
                press_origin.reset();
                press_start_time.reset();
            }
        }
    }
    // Spans the whole frame, from the position the last frame ended with; it is zero when the
    // pointer has just appeared or is gone.
    delta = (prev_pos && latest_pos) ? *latest_pos - *prev_pos : Vec2{};
}

bool PointerState::any_down() const { return std::any_of(down.begin(), down.end(), [](bool d) { return d; }); }

bool PointerState::any_pressed() const {
    return std::any_of(pointer_events.begin(), pointer_events.end(),
                       [](const PointerEvent& e) { return e.kind == PointerEvent::Kind::Pressed; });
}

bool PointerState::any_released() const {
    return std::any_of(pointer_events.begin(), pointer_events.end(),
                       [](const PointerEvent& e) { return e.kind == PointerEvent::Kind::Released; });
}

bool PointerState::any_click() const {
    return std::any_of(pointer_events.begin(), pointer_events.end(), [](const PointerEvent& e) { return e.click.has_value(); });
}

bool PointerState::button_pressed(PointerButton b) const {
    return std::any_of(pointer_events.begin(), pointer_events.end(),
                       [&](const PointerEvent& e) { return e.kind == PointerEvent::Kind::Pressed && e.button == b; });
}

bool PointerState::button_released(PointerButton b) const {
    return std::any_of(pointer_events.begin(), pointer_events.end(),
                       [&](const PointerEvent& e) { return e.kind == PointerEvent::Kind::Released && e.button == b; });
}

// The movement flag outlasts the release and is cleared by the next first press, so this can stay
// false with no button down.
bool PointerState::could_any_button_be_click() const {
    if (has_moved_too_much_for_a_click) return false;
    if (press_start_time && time - *press_start_time > MAX_CLICK_DURATION) return false;
    return true;
}

}  // namespace toolkit
