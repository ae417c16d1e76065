#include "toolkit/input_state.hpp"

#include <algorithm>

namespace toolkit {

void InputState::begin_frame(RawInput&& raw) {
    const double dt = raw.time - time;
    unstable_dt = dt > 0.0 ? float(dt) : 0.0f;
    time = raw.time;
    if (raw.predicted_dt) predicted_dt = *raw.predicted_dt;
    if (raw.screen_rect) screen_rect = *raw.screen_rect;
    if (raw.pixels_per_point && *raw.pixels_per_point > 0.0f) pixels_per_point = *raw.pixels_per_point;
    modifiers = raw.modifiers;
    focused = raw.focused;
    viewport = raw.viewport;
    events = std::move(raw.events);
    pointer.begin_frame(time, events);
    for (const Event& e : events) {
        if (const auto* k = std::get_if<event::KeyEvent>(&e)) {
            keys_down.set(std::size_t(k->key), k->pressed);
        } else if (const auto* f = std::get_if<event::WindowFocused>(&e)) {
            focused = f->focused;
            // Keys released while another window had focus never report a release.
            if (!f->focused) keys_down.reset();
        }
    }
}

bool InputState::key_pressed(Key key) const {
    return std::any_of(events.begin(), events.end(), [&](const Event& e) {
        const auto* k = std::get_if<event::KeyEvent>(&e);
        return k != nullptr && k->key == key && k->pressed;
    });
}

namespace {
// Logical match: Shift and Alt that the pattern asks for must be held (held in
// addition they do not matter); Ctrl/command must agree with the pattern.
bool matches_logically(const Modifiers& held, const Modifiers& pattern) {
    if (pattern.alt && !held.alt) return false;
    if (pattern.shift && !held.shift) return false;
    const bool held_command = held.command || held.ctrl || held.mac_cmd;
    if (pattern.command || pattern.ctrl || pattern.mac_cmd) return held_command;
    return !held_command;
}
}  // namespace

std::size_t InputState::count_and_consume_key(Modifiers pattern, Key key) {
    std::size_t count = 0;
    std::erase_if(events, [&](const Event& e) {
        const auto* k = std::get_if<event::KeyEvent>(&e);
        if (k == nullptr || k->key != key || !k->pressed || !matches_logically(k->modifiers, pattern)) return false;
        ++count;
        return true;
    });
    return count;
}

}  // namespace toolkit
