#pragma once
// What widgets read of this frame's input. Events reach the first pass only;
// held buttons, keys and the pointer persist.

#include <array>
#include <bitset>
#include <vector>

#include "toolkit/input.hpp"
#include "toolkit/pointer.hpp"

namespace toolkit {

struct InputState {
    double time = 0.0;
    float unstable_dt = 1.0f / 60.0f;  // since the previous frame
    float predicted_dt = 1.0f / 60.0f;
    Rect screen_rect = Rect::from_min_size({0, 0}, {10000, 10000});
    float pixels_per_point = 1.0f;
    Modifiers modifiers;
    std::vector<Event> events;  // this pass's events, in order; widgets may consume them
    std::bitset<std::size_t(Key::Count)> keys_down;
    bool focused = true;
    ViewportInfo viewport;
    PointerState pointer;

    // Starts a frame from the previous state (keeps what persists).
    void begin_frame(RawInput&& raw);
    // A repeated pass sees no events again.
    void begin_repeat_pass() {
        events.clear();
        pointer.begin_repeat_pass();
    }

    bool key_down(Key k) const { return keys_down.test(std::size_t(k)); }
    // A press of `key` this pass (repeats included).
    bool key_pressed(Key key) const;
    // Removes presses of `key` whose modifiers match `modifiers` logically (Shift
    // or Alt held beyond the pattern still match, Ctrl/command must agree); returns the count.
    std::size_t count_and_consume_key(Modifiers modifiers, Key key);
    bool consume_key(Modifiers modifiers, Key key) { return count_and_consume_key(modifiers, key) > 0; }
};

}  // namespace toolkit
