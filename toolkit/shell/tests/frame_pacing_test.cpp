// When the window's next frame starts: paced to the display for repaint
// deadlines, at once for input.
#include "frame_pacing.hpp"

#include <gtest/gtest.h>

namespace frame_pacing_test {

using namespace toolkit::shell;

constexpr Nanoseconds MS = 1'000'000;

TEST(FramePacing, RefreshPeriodComesFromTheDisplayOrIsSixtyHertz) {
    struct Case {
        double hz;
        Nanoseconds period;
    };
    const Case cases[] = {
        {60.0, 16'666'667}, {59.94, 16'683'350}, {144.0, 6'944'444}, {75.0, 13'333'333},
        // No rate told, or none a display has.
        {0.0, 16'666'667}, {-1.0, 16'666'667}, {0.5, 16'666'667},
    };
    for (const Case& c : cases) EXPECT_EQ(refresh_period(c.hz), c.period) << c.hz << " Hz";
}

TEST(FramePacing, DeadlineFramesWaitForTheRefreshAndKeepTheirPhase) {
    const Nanoseconds p60 = refresh_period(0.0), p5994 = refresh_period(59.94), p144 = refresh_period(144.0);
    struct Case {
        const char* what;
        Nanoseconds now;
        bool input;
        Nanoseconds deadline;
        Nanoseconds base;
        Nanoseconds period;
        FrameStart start;
    };
    // The last paced frame's target was at 100 ms; the views ask for a
    // repaint 16 ms after each frame's start.
    const Nanoseconds B = 100 * MS;
    const Case cases[] = {
        {"deadline within the period: a period after the base", B + MS, false, B + 16 * MS, B, p60,
         {B + p60, B + p60}},
        {"woken on time", B + p60, false, B + 16 * MS, B, p60, {B + p60, B + p60}},
        {"woken a little late: the target stays the base", B + p60 + 3 * MS, false, B + 16 * MS, B, p60,
         {B + p60, B + p60}},
        {"deadline after the period: the deadline", B + MS, false, B + 40 * MS, B, p60,
         {B + 40 * MS, B + 40 * MS}},
        {"late by more than a period: at once, its own base", B + 3 * p60, false, B + 16 * MS, B, p60,
         {B + p60, B + 3 * p60}},
        {"no deadline: no frame", B + MS, false, NO_DEADLINE, B, p60, {NO_DEADLINE, B}},
        {"input: at once, its own base", B + MS, true, B + 16 * MS, B, p60, {B + MS, B + MS}},
        {"input without a deadline", B + 5 * MS, true, NO_DEADLINE, B, p60, {B + 5 * MS, B + 5 * MS}},
        {"59.94 Hz", B + MS, false, B + 16 * MS, B, p5994, {B + p5994, B + p5994}},
        {"144 Hz: the views' own deadline is later", B + MS, false, B + 16 * MS, B, p144,
         {B + 16 * MS, B + 16 * MS}},
        {"144 Hz: a deadline sooner than the period", B + MS, false, B + 2 * MS, B, p144, {B + p144, B + p144}},
        {"no pacing (the swap waits): the deadline", B + MS, false, B + 2 * MS, B, 0, {B + 2 * MS, B + 2 * MS}},
    };
    for (const Case& c : cases) {
        const FrameStart s = next_frame_start(c.now, c.input, c.deadline, c.base, c.period);
        EXPECT_EQ(s.at, c.start.at) << c.what;
        EXPECT_EQ(s.base, c.start.base) << c.what;
    }
}

// Frames woken up to a third of a period late, as a busy machine wakes
// them, still come at exactly the refresh rate over many frames.
TEST(FramePacing, LateWakesKeepTheRate) {
    for (const double hz : {0.0, 59.94, 144.0}) {
        const Nanoseconds period = refresh_period(hz);
        Nanoseconds base = 0, start = 0;
        constexpr int FRAMES = 600;
        for (int i = 0; i < FRAMES; ++i) {
            const Nanoseconds deadline = start + MS;  // asked for during the frame
            const Nanoseconds late = (i * 7919 % 11) * period / 30;
            const Nanoseconds woken = next_frame_start(start, false, deadline, base, period).at + late;
            const FrameStart s = next_frame_start(woken, false, deadline, base, period);
            ASSERT_LE(s.at, woken) << hz << " Hz, frame " << i;
            start = woken;
            base = s.base;
        }
        EXPECT_EQ(base, FRAMES * period) << hz << " Hz";
    }
}

}  // namespace frame_pacing_test
