#pragma once
// When the window's next frame starts. Where frames are shown by copying
// them to the window, no buffer swap waits for the display, so nothing else
// keeps a window whose views animate from drawing frames it never shows.

#include <cstdint>
#include <limits>

namespace toolkit::shell {

// Nanoseconds of one monotonic clock.
using Nanoseconds = std::int64_t;
constexpr Nanoseconds NO_DEADLINE = std::numeric_limits<Nanoseconds>::max();

// The time between two refreshes of a display of `refresh_hz`; 60 Hz for a
// display that tells none (0).
Nanoseconds refresh_period(double refresh_hz);

struct FrameStart {
    Nanoseconds at;    // when the frame starts; at or before now: at once
    Nanoseconds base;  // what the frame after it is paced from, if it starts now
};

// The next frame's start, asked at `now`. A frame input asks for starts at
// once and is the base of the next: it already drew the animations, so a
// paced frame less than a period after it would be one the display cannot
// show apart from it. A frame only the repaint `deadline` asks for starts
// no sooner than a period after `base`; its target is the next base, so the
// frames keep their phase and their rate is the refresh rate however late
// the wait wakes, unless it is late by more than a period: then the frame
// is its own base and the frames missed are not drawn back to back. A
// period of 0 paces nothing (a swap that waits for the display paces the
// frames already).
FrameStart next_frame_start(Nanoseconds now, bool input, Nanoseconds deadline, Nanoseconds base, Nanoseconds period);

}  // namespace toolkit::shell
