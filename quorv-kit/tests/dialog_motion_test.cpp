/*
 * Checks the timing of dialog motion: the entrance of a sheet, that of a modal, and values that
 * follow a target. The pure functions are sampled at chosen times, while those that take a context
 * are run in frames at explicit clock times, since they depend on what earlier frames left there.
 * Besides the values, the tests watch the repaint delay: 0 while something still moves, infinity
 * once no further frame is wanted. Skipped and reduced motion must give the end state at once.
 */
#include "quorv_kit/dialog_motion.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "quorv_kit/state.hpp"
#include "quorv_kit/theme.hpp"
#include "test_support/ui_frames.hpp"

namespace dialog_motion_test {

using namespace quorv_kit;
using toolkit::test::Frames;

namespace {

// One id serves all the tests; their records stay apart because each Frames has its own context.
const Id DIALOG = Id::from_text("dialog-under-test");
constexpr double INF = std::numeric_limits<double>::infinity();

Theme with_motion(bool reduced) {
    Theme th = light_theme();
    th.reduced_motion = reduced;
    return th;
}

// One frame at `t` that installs the theme and evaluates `f` (when shown).
template <class F>
const toolkit::FullOutput& at(Frames& f, double t, bool reduced, F&& eval) {
    // `t` is absolute, so a test controls how much time lies between two calls. The theme is
    // installed before `eval` runs, as the motion functions look there for reduced motion.
    return f.frame_at(t, [&](const Context& ctx) {
        install_theme(with_motion(reduced), ctx);
        eval(ctx);
    });
}

}  // namespace

TEST(EntranceMotion, ValuesAlongTheTimeline) {
    const EntranceMotion start = entrance_motion_at(0.0);
    EXPECT_EQ(start.veil, 0.0f);
    EXPECT_EQ(start.content, 0.0f);
    EXPECT_EQ(start.rise, 0.0f);
    EXPECT_EQ(start.offset, 12.0f);
    EXPECT_EQ(start.settled, 0);

    // At 0.13 s the parts are at different stages: the content is fully in, the veil nearly so,
    // and the rise is still under way.
    const EntranceMotion mid = entrance_motion_at(0.13);
    EXPECT_EQ(mid.content, 1.0f);
    EXPECT_NEAR(mid.veil, 0.987f, 0.001f);
    EXPECT_GT(mid.rise, 0.5f);
    EXPECT_LT(mid.rise, 1.0f);

    for (const double t : {0.23, 0.3, 5.0}) {
        const EntranceMotion end = entrance_motion_at(t);
        EXPECT_EQ(end.rise, 1.0f) << t;
        EXPECT_EQ(end.offset, 0.0f) << t;
    }
    // The rise climbs without a jump up to its end.
    float last = 0.0f;
    // Walks the 0.23 s of the rise in steps of 1 ms. Each step may neither fall back nor gain 0.02
    // or more, which would show as a jerk.
    for (int i = 1; i <= 230; ++i) {
        const float rise = entrance_motion_at(i * 0.001).rise;
        EXPECT_GE(rise, last) << i;
        EXPECT_LT(rise - last, 0.02f) << i;
        last = rise;
    }
    // Times that are no time count as 0.
    EXPECT_EQ(entrance_motion_at(-1.0), start);
    EXPECT_EQ(entrance_motion_at(std::numeric_limits<double>::quiet_NaN()), start);
}

TEST(EntranceMotion, RepaintsUntilPastTheRiseAndReplaysAfterAnAbsence) {
    Frames f;
    EntranceMotion m;
    const auto show = [&](const Context& ctx) { m = entrance_motion(ctx, DIALOG, false); };
    EXPECT_EQ(at(f, 10.0, false, show).repaint_delay, 0.0);
    EXPECT_EQ(m.elapsed, 0.0f);
    EXPECT_EQ(at(f, 10.2, false, show).repaint_delay, 0.0);
    // Elapsed 0.347 s still asks for a repaint and 0.348 s no longer does, although the rise
    // itself was over at 0.23 s.
    EXPECT_EQ(at(f, 10.347, false, show).repaint_delay, 0.0);
    EXPECT_EQ(at(f, 10.348, false, show).repaint_delay, INF);
    EXPECT_EQ(m.rise, 1.0f);
    EXPECT_EQ(m.offset, 0.0f);

    // Shown in consecutive passes it keeps its start; absent for one or two passes it starts again.
    for (const int absent : {1, 2}) {
        Frames g;
        at(g, 1.0, false, show);
        at(g, 1.1, false, show);
        EXPECT_NEAR(m.elapsed, 0.1f, 1e-4f) << absent;
        // Frames without the dialog, at 1.2 and then 1.25. The gap in passes is what restarts the
        // motion: at 1.5 the elapsed time is 0, not 0.5.
        for (int i = 0; i < absent; ++i) at(g, 1.2 + 0.05 * i, false, [](const Context&) {});
        at(g, 1.5, false, show);
        EXPECT_EQ(m.elapsed, 0.0f) << absent;
        EXPECT_EQ(m.offset, 12.0f) << absent;
    }
}

TEST(EntranceMotion, SkippedOrReducedIsSettledWithoutARecordOrRepaint) {
    // At rest: no offset, and `settled` is 1.
    const EntranceMotion settled{1.0f, 1.0f, 1.0f, 1.0f, 0.0f, 1};
    for (const bool reduced : {false, true}) {
        Frames f;
        EntranceMotion m;
        // The skip argument is the opposite of `reduced`, so each round has a single cause: first
        // the argument, then the theme.
        const auto& out = at(f, 3.0, reduced, [&](const Context& ctx) { m = entrance_motion(ctx, DIALOG, !reduced); });
        EXPECT_EQ(m, settled);
        EXPECT_EQ(out.repaint_delay, INF);
        // A settled entrance leaves no start time behind under the dialog's id.
        EXPECT_FALSE(read_record<EntranceStart>(f.ctx, DIALOG.with("dk-entrance")).has_value());
    }
}

TEST(ModalMotion, SettlesAtItsOwnTimeWithItsOwnCurve) {
    const ModalMotion start = modal_motion_at(0.0);
    EXPECT_EQ(start, (ModalMotion{0.0f, 0.0f, 0.0f, 12.0f}));
    EXPECT_EQ(modal_motion_at(0.22), (ModalMotion{1.0f, 1.0f, 1.0f, 0.0f}));
    // Faster than the sheet's rise at the same moment (rate 8 over 0.22 s against 7.5 over 0.23 s).
    EXPECT_GT(modal_motion_at(0.1).rise, entrance_motion_at(0.1).rise);

    Frames f;
    ModalMotion m;
    const auto show = [&](const Context& ctx) { m = modal_enter_motion(ctx, DIALOG, false); };
    EXPECT_EQ(at(f, 1.0, false, show).repaint_delay, 0.0);
    // The modal stops asking for frames as soon as its 0.22 s are over, whereas the sheet's
    // entrance goes on past the end of its rise.
    EXPECT_EQ(at(f, 1.219, false, show).repaint_delay, 0.0);
    EXPECT_EQ(at(f, 1.22, false, show).repaint_delay, INF);
    EXPECT_EQ(m, (ModalMotion{1.0f, 1.0f, 1.0f, 0.0f}));

    for (const bool reduced : {false, true}) {
        Frames g;
        const auto& out = at(g, 1.0, reduced, [&](const Context& ctx) { m = modal_enter_motion(ctx, DIALOG, !reduced); });
        EXPECT_EQ(m, ModalMotion{});
        EXPECT_EQ(out.repaint_delay, INF);
    }
}

TEST(FollowedMotion, SmoothStepsAreCappedAndHoverRisesFasterThanItFalls) {
    struct Case {
        const char* name;
        float rate;
        double step;
        float expected;
    };
    // A step closes 1 - exp(-rate x dt) of the distance to the target. Rate 20 over 0.1 s gives 1
    // - exp(-2), about 0.865; a step of 0.5 s gives the same because of the cap, and a rate raised
    // to 1 gives about 0.095.
    const Case cases[] = {
        {"one 0.1 s step at rate 20", 20.0f, 0.1, 1.0f - std::exp(-2.0f)},
        {"a longer step counts as 0.1 s", 20.0f, 0.5, 1.0f - std::exp(-2.0f)},
        {"a rate below 1 counts as 1", 0.2f, 0.1, 1.0f - std::exp(-0.1f)},
        {"not a number counts as 1", std::numeric_limits<float>::quiet_NaN(), 0.1, 1.0f - std::exp(-0.1f)},
    };
    for (const Case& c : cases) {
        Frames f;
        // Neither target is -1, so the 0 below must have come from the call.
        float v = -1.0f;
        at(f, 1.0, false, [&](const Context& ctx) { v = smooth_motion(ctx, DIALOG, 0.0f, c.rate); });
        EXPECT_EQ(v, 0.0f) << c.name << ": starts at its target";
        const auto& out = at(f, 1.0 + c.step, false, [&](const Context& ctx) { v = smooth_motion(ctx, DIALOG, 1.0f, c.rate); });
        EXPECT_NEAR(v, c.expected, 1e-5f) << c.name;
        EXPECT_EQ(out.repaint_delay, 0.0) << c.name;
    }

    Frames f;
    float v = 0.0f;
    const auto hover = [&](bool on) { return [&, on](const Context& ctx) { v = hover_motion(ctx, DIALOG, on); }; };
    at(f, 1.0, false, hover(false));
    at(f, 1.05, false, hover(true));
    const float risen = v;
    // Six calls suffice even if each long gap counts as just 0.1 s: the distance left shrinks by
    // exp(-1.8), from 0.407 to 0.067, 0.011 and 0.002, which is within the snap.
    for (int i = 0; i < 6; ++i) at(f, 5.0 + i, false, hover(true));
    EXPECT_EQ(v, 1.0f) << "snapped within 0.004";
    at(f, 6.05, false, hover(false));
    EXPECT_GT(risen, 1.0f - v) << "rising at 18 per second, falling at 13";

    // Reduced motion: exactly the target on the first call.
    Frames g;
    at(g, 1.0, true, hover(true));
    EXPECT_EQ(v, 1.0f);
    // Just 0.01 s later the target has moved, and it is still reached in one call.
    at(g, 1.01, true, [&](const Context& ctx) { v = smooth_motion(ctx, DIALOG, 0.25f, 20.0f); });
    EXPECT_EQ(v, 0.25f);
}

}  // namespace dialog_motion_test
