/*
 * Runs frames at chosen clock times and checks the value, the stored record and the repaint delay
 * that each effect leaves behind. Transitions, cycles and one-shot effects keep their start in the
 * context under an id, so the frames of a test build on each other and their order matters. A
 * repaint delay of infinity means that nothing is moving any more, and 0 asks for the next frame
 * at once. Unusable durations, periods, targets and clock times have to end in a settled value.
 */
#include "quorv_kit/animation.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

#include "quorv_kit/input.hpp"
#include "quorv_kit/theme.hpp"
#include "test_support/ui_frames.hpp"

namespace animation_test {

using namespace quorv_kit;
using toolkit::test::Frames;

namespace {

const Id WIDGET = Id::from_text("widget");
constexpr double INF = std::numeric_limits<double>::infinity();

// Callable as the body of a frame: the fields are set between frames, and the call leaves its
// result in value.
struct Eased {
    float duration = 0.2f;
    Easing easing = Easing::Linear;
    bool reduced = false;
    bool proportional = true;
    float target = 0.0f;
    float value = 0.0f;
    void operator()(const Context& ctx) {
        value = transition_value(duration, easing, ctx, WIDGET, target, reduced, proportional);
    }
};

// Runs frames at the given times and returns the value and repaint request of the last.
struct Timeline {
    Frames f;
    Eased e;
    double repaint = INF;
    // The target is set before the frame runs. The frame has to call e itself and not a copy, or
    // e.value would keep its old number.
    float at(double t, float target) {
        e.target = target;
        repaint = f.frame_at(t, e).repaint_delay;
        return e.value;
    }
};

// Shake and pulse take no reduced flag as transitions and cycles do, so the setting has to reach
// them through the installed theme.
void reduce_motion(const Context& ctx) {
    Theme t;
    t.reduced_motion = true;
    store_installed_theme(ctx, {nullptr, t});
}

}  // namespace

// With no record yet, the first frame takes the target as its value; starting from 0 would make
// every new widget animate on appearing.
TEST(Transition, FirstSightShowsTheTargetWithoutMovingOrRepainting) {
    Timeline tl;
    EXPECT_EQ(tl.at(1.0, 0.7f), 0.7f);
    EXPECT_EQ(tl.repaint, INF);
    EXPECT_EQ(tl.at(1.5, 0.7f), 0.7f);
    EXPECT_EQ(tl.repaint, INF);
}

TEST(Transition, ProportionalMovesLastInProportionToTheirDistance) {
    struct Case {
        const char* name;
        float duration;
        float from;
        float to;
        double lasts;  // seconds to arrive
    };
    // The time is the duration times the distance, with the distance capped at 1: 0.2 x 0.25 =
    // 0.05, 0.1 x 0.5 = 0.05, and 0.2 x 1 = 0.2 for a distance of 3.
    const Case cases[] = {
        {"a quarter of the way", 0.2f, 0.0f, 0.25f, 0.05},
        {"halfway back", 0.1f, 0.5f, 0.0f, 0.05},
        {"more than the whole range", 0.2f, 0.0f, 3.0f, 0.2},
    };
    for (const Case& c : cases) {
        Timeline tl;
        tl.e.duration = c.duration;
        tl.at(0.0, c.from);
        EXPECT_EQ(tl.at(1.0, c.to), c.from) << c.name;  // the restart itself has not moved yet
        EXPECT_EQ(tl.repaint, 0.0) << c.name;
        const float mid = tl.at(1.0 + c.lasts * 0.5, c.to);
        EXPECT_NEAR(mid, 0.5f * (c.from + c.to), 1e-5f) << c.name;  // linear easing
        EXPECT_EQ(tl.repaint, 0.0) << c.name;
        // Compared exactly, because on arrival the target itself must come back with no rounding
        // left over.
        EXPECT_EQ(tl.at(1.0 + c.lasts, c.to), c.to) << c.name;
        EXPECT_EQ(tl.repaint, INF) << c.name;
    }
}

TEST(Transition, RetargetContinuesFromTheSampledValue) {
    Timeline tl;
    tl.e.easing = Easing::EaseOutCubic;
    // Keeps the full 0.2 s whatever the distance, so 0.1 s is half the time in both directions.
    tl.e.proportional = false;
    tl.at(0.0, 0.0f);
    tl.at(1.0, 1.0f);
    const float halfway = tl.at(1.1, 1.0f);
    EXPECT_NEAR(halfway, 0.875f, 1e-6f);  // cubic ease-out at t = 0.5
    // Back to 0 at the same moment: no jump, and a new start.
    EXPECT_EQ(tl.at(1.1, 0.0f), halfway);
    // The record must now start at the moment of the turn and from the sampled value; keeping the
    // old start would make the value jump.
    const auto s = read_record<TransitionState>(tl.f.ctx, WIDGET.with("quorv-transition"));
    ASSERT_TRUE(s);
    EXPECT_EQ(s->start, 1.1);
    EXPECT_EQ(s->from, halfway);
    EXPECT_EQ(s->to, 0.0f);
    // Halfway through the way back: 0.875 x 0.125, about 0.109.
    EXPECT_NEAR(tl.at(1.2, 0.0f), halfway * (1.0f - 0.875f), 1e-5f);
}

TEST(Transition, SettlesAtOnceOnAFutureStartZeroDurationOrReducedMotion) {
    {
        Timeline tl;
        tl.at(5.0, 0.0f);
        tl.at(5.0, 1.0f);  // moving from 5.0
        EXPECT_EQ(tl.at(4.0, 1.0f), 1.0f);  // the clock went back: the stored start lies ahead
        EXPECT_EQ(tl.repaint, INF);
    }
    {
        Timeline tl;
        tl.e.duration = -1.0f;
        tl.at(0.0, 0.0f);
        EXPECT_EQ(tl.at(1.0, 1.0f), 1.0f);
        // A duration that is negative or not a number works like 0, so the target shows at once.
        tl.e.duration = std::numeric_limits<float>::quiet_NaN();
        EXPECT_EQ(tl.at(2.0, 0.0f), 0.0f);
    }
    {
        Timeline tl;
        tl.at(0.0, 0.0f);
        tl.e.reduced = true;
        EXPECT_EQ(tl.at(1.0, 1.0f), 1.0f);
        EXPECT_EQ(tl.repaint, INF);
        const auto s = read_record<TransitionState>(tl.f.ctx, WIDGET.with("quorv-transition"));
        // Both ends hold the target, so nothing is left to animate if reduced motion is switched
        // off later.
        EXPECT_EQ(s->from, 1.0f);
        EXPECT_EQ(s->to, 1.0f);
    }
    {
        Timeline tl;  // a target that is not a number counts as 0
        EXPECT_EQ(tl.at(0.0, std::numeric_limits<float>::quiet_NaN()), 0.0f);
    }
}

TEST(Transition, EasingCurvesAndTheEndOfASample) {
    struct Case {
        Easing easing;
        float t;
        float expected;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Input is held to 0 to 1, and a value that is not a number counts as 0. The easing value 7
    // gives the smoothstep curve: 0.25 x 0.25 x (3 - 0.5) = 0.15625.
    const Case cases[] = {
        {Easing::Linear, 0.25f, 0.25f},      {Easing::EaseOutCubic, 0.5f, 0.875f}, {Easing::Smoothstep, 0.5f, 0.5f},
        {Easing{7}, 0.25f, 0.15625f},        {Easing::Linear, 1.5f, 1.0f},         {Easing::EaseOutCubic, 1.5f, 1.0f},
        {Easing::Smoothstep, 1.5f, 1.0f},    {Easing::Linear, -2.0f, 0.0f},        {Easing::EaseOutCubic, nan, 0.0f},
    };
    for (const Case& c : cases) EXPECT_EQ(ease(c.easing, c.t), c.expected) << int(c.easing) << " at " << c.t;

    const TransitionState s{0.0, 0.25f, 0.75f, 1.0f, Easing::Linear, false};
    // As a float, 0.99999998 rounds to 1, so the move counts as finished; 0.9999999 stays below 1
    // and still moves.
    const TransitionSample near_end = sample_transition(s, 0.99999998);
    EXPECT_EQ(near_end.value, 0.75f);
    EXPECT_FALSE(near_end.moving);
    EXPECT_TRUE(sample_transition(s, 0.9999999).moving);
}

TEST(Cycle, PhaseRunsFromTheFirstActiveFrameAndStopsWhenInactive) {
    Frames f;
    float phase = -1.0f;
    float period = 0.4f;
    bool active = true;
    bool reduced = false;
    auto run = [&](double t) {
        return f.frame_at(t, [&](const Context& ctx) { phase = cycle_phase(period, ctx, WIDGET, reduced, active); });
    };
    // A running cycle asks for a frame every 16 ms, not at once as a transition does.
    EXPECT_EQ(run(3.0).repaint_delay, 0.016);
    EXPECT_EQ(phase, 0.0f);
    // Two and a half periods after the start, so the whole turns drop out and 0.5 remains.
    run(3.0 + 2.5 * 0.4);
    EXPECT_NEAR(phase, 0.5f, 1e-5f);
    // Inactive forgets the start; the next run begins at phase 0.
    active = false;
    EXPECT_EQ(run(4.1).repaint_delay, INF);
    EXPECT_EQ(phase, 0.0f);
    EXPECT_FALSE(read_record<Moment>(f.ctx, WIDGET.with("quorv-cycle")));
    active = true;
    run(4.2);
    EXPECT_EQ(phase, 0.0f);
    run(4.3);
    EXPECT_NEAR(phase, 0.25f, 1e-5f);

    // A period that is zero, negative or not finite gives phase 0 and must also remove the stored
    // start.
    for (const float bad : {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
        period = bad;
        run(5.0);
        EXPECT_EQ(phase, 0.0f) << bad;
        EXPECT_FALSE(read_record<Moment>(f.ctx, WIDGET.with("quorv-cycle"))) << bad;
        // A frame with a good period stores a start again, so the next bad period, and the reduced
        // motion check after the loop, have something to remove.
        period = 0.4f;
        run(5.1);
    }
    reduced = true;
    run(6.0);
    EXPECT_EQ(phase, 0.0f);
    EXPECT_FALSE(read_record<Moment>(f.ctx, WIDGET.with("quorv-cycle")));
}

TEST(ModalEnterClock, KeepsItsStartOnlyOverConsecutivePasses) {
    const Id clock = Id::from_text("modal").with("quorv-modal-enter");
    struct Case {
        std::vector<bool> shown;  // per pass from pass 10 on
        double expected_start;
    };
    // In the second case pass 11 does not call the clock. The pass stored last is then 10, not the
    // one just before 12, so the start is taken anew.
    const Case cases[] = {
        {{true, true, true}, 10.0},    // passes 10, 11, 12
        {{true, false, true}, 12.0},   // passes 10 and 12
    };
    for (const Case& c : cases) {
        Frames f;
        while (f.ctx.cumulative_pass_nr() < 9) f.frame([](const Context&) {});
        double start = -1.0;
        for (const bool shown : c.shown) {
            // The input time of frame n is n seconds, so a start names its pass.
            f.frame_at(double(f.ctx.cumulative_pass_nr() + 1), [&](const Context& ctx) {
                if (shown) start = update_modal_enter_state(ctx, clock, current_pass_number(ctx), input_time(ctx));
            });
        }
        EXPECT_EQ(start, c.expected_start);
    }
}

TEST(Effects, ShakeCopyFeedbackAndPulse) {
    Frames f;
    float offset = -1.0f;
    bool copied = false;
    std::optional<float> pulse;
    auto look = [&](double t) {
        return f.frame_at(t, [&](const Context& ctx) {
            offset = shake_offset(ctx, WIDGET);
            copied = copy_feedback_active(ctx, WIDGET);
            pulse = pulse_active(ctx, WIDGET);
        });
    };
    look(1.0);
    EXPECT_EQ(offset, 0.0f);
    EXPECT_FALSE(copied);
    EXPECT_FALSE(pulse);

    // One effect clock feeds both the copy confirmation and the pulse, while the shake has its own
    // start.
    f.frame_at(4.0, [](const Context& ctx) {
        start_shake(ctx, WIDGET);
        start_effect_clock(ctx, WIDGET);
    });
    // A second frame at the same time, so no time has passed: the pulse must hold 0, which is not
    // the same as being empty.
    EXPECT_EQ(look(4.0).repaint_delay, 0.0);
    EXPECT_EQ(offset, 0.0f);  // sin 0
    EXPECT_EQ(pulse, 0.0f);
    look(4.05);
    // A sine that dies away, 0.05 s after the start: 7.5 x 0.988 x 0.654, about 4.84.
    EXPECT_NEAR(offset, 7.5 * std::sin(2.0 * std::numbers::pi * 4.5 * 0.05) * std::exp(-8.5 * 0.05), 1e-4);
    EXPECT_NEAR(*pulse, 0.05f / 0.46f, 1e-5f);
    // The formula would still give about 0.18 after 0.32 s, so an exact 0 shows that the shake is
    // cut off by time.
    look(4.32);
    EXPECT_EQ(offset, 0.0f);
    EXPECT_TRUE(pulse);
    // At 0.47 s the pulse has passed its 0.46 s, while the copy confirmation runs on to 1.8 s.
    look(4.47);
    EXPECT_FALSE(pulse);
    EXPECT_TRUE(copied);
    EXPECT_EQ(look(5.81).repaint_delay, INF);  // all over: no repaint asked
    EXPECT_FALSE(copied);

    // Reduced motion stops the shake and the pulse, not the copy confirmation.
    reduce_motion(f.ctx);
    f.frame_at(10.0, [](const Context& ctx) {
        start_shake(ctx, WIDGET);
        start_effect_clock(ctx, WIDGET);
    });
    look(10.05);
    EXPECT_EQ(offset, 0.0f);
    EXPECT_FALSE(pulse);
    EXPECT_TRUE(copied);

    // A start that lies ahead of the clock shows neither confirmation nor pulse.
    Frames later;
    store_copy_start(later.ctx, WIDGET, 50.0);
    later.frame_at(49.0, [&](const Context& ctx) {
        copied = copy_feedback_active(ctx, WIDGET);
        pulse = pulse_active(ctx, WIDGET);
    });
    EXPECT_FALSE(copied);
    EXPECT_FALSE(pulse);
}

}  // namespace animation_test
