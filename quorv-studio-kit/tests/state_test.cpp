/*
 * Runs the studio kit's state helpers inside simulated UI frames and checks what later frames read
 * back. A test queues input or picks a time, runs a frame whose callback calls the helper, and
 * copies the answer to a local that is compared afterwards. Values survive from frame to frame
 * because a case keeps using one Frames object and therefore one context. The drag and pointer
 * tests depend on which frame an event lands in, and the animation tests also check the repaint
 * delay asked for.
 */
#include "quorv_studio_kit/state.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "quorv_kit/input.hpp"
#include "quorv_kit/state.hpp"
#include "test_support/ui_frames.hpp"

namespace state_test {

using namespace quorv_studio_kit;
using toolkit::Pos2;
using toolkit::test::Frames;

namespace {

// The repaint delay of a frame that asked for no further one. Infinity equals itself, so an exact
// comparison works.
constexpr double IDLE = std::numeric_limits<double>::infinity();
const Id STRIP = Id::from_text("quorv-signal-chain").with("bv-flow");

// Lets a frame take in the queued events without any query that could consume them.
void nothing(const toolkit::Context&) {}

// A drag goes stale when Escape is pressed or when the button is found up with no release in the
// current frame. The frame that sees the release still counts as live, which leaves it free to
// handle the drop.
TEST(DragIsStale, HeldReleasedOrCancelled) {
    enum class Step { PressPrimary, PressSecondary, Release, Escape, ShiftEscape, Nothing };
    const struct {
        const char* what;
        std::vector<Step> before;  // frames before the one asked, one step each
        Step now;
        bool stale;
        bool escape_left;  // a later take_escape_press still sees an Escape
    } cases[] = {
        {"held", {Step::PressPrimary}, Step::Nothing, false, false},
        {"held by another button", {Step::PressSecondary}, Step::Nothing, false, false},
        {"released in the window this frame", {Step::PressPrimary}, Step::Release, false, false},
        {"released where the window did not see it", {Step::PressPrimary, Step::Release}, Step::Nothing, true, false},
        {"Escape while held, consumed", {Step::PressPrimary}, Step::Escape, true, false},
        {"Shift+Escape is not ours", {Step::PressPrimary}, Step::ShiftEscape, false, true},
    };
    for (const auto& c : cases) {
        // A new Frames per case keeps a button held in one case from leaking into the next.
        Frames f;
        const auto apply = [&](Step s) {
            const Pos2 p{40, 40};
            switch (s) {
                case Step::PressPrimary: f.move(p); f.press(p); break;
                case Step::PressSecondary:
                    f.pending.push_back(toolkit::event::PointerButtonEvent{p, toolkit::PointerButton::Secondary, true, {}});
                    break;
                case Step::Release: f.release(p); break;
                case Step::Escape: f.key(toolkit::Key::Escape); break;
                case Step::ShiftEscape: f.key(toolkit::Key::Escape, toolkit::test::shift_mod()); break;
                case Step::Nothing: break;
            }
        };
        for (Step s : c.before) {
            apply(s);
            f.frame(nothing);
        }
        // Queued without running a frame, so the step arrives in the very frame that asks the
        // question.
        apply(c.now);
        bool stale = false, escape_left = false;
        f.frame([&](const toolkit::Context& ctx) {
            // The order matters: drag_is_stale consumes a plain Escape, and take_escape_press then
            // shows whether one is left. Swapped, the second call would take the Escape before the
            // drag could see it, and both answers of that case would flip.
            stale = drag_is_stale(ctx);
            escape_left = quorv_kit::take_escape_press(ctx);
        });
        EXPECT_EQ(stale, c.stale) << c.what;
        EXPECT_EQ(escape_left, c.escape_left) << c.what;
    }
}

TEST(PointerQueries, ReleaseAndLatestPosition) {
    Frames f;
    // Starts out true so that the first EXPECT_FALSE also proves that the callback wrote to it.
    bool released = true;
    std::optional<Pos2> pos;
    const auto ask = [&](const toolkit::Context& ctx) {
        released = pointer_released(ctx);
        pos = pointer_latest_pos(ctx);
    };
    // With no pointer event so far the position is empty, not the origin.
    f.frame(ask);
    EXPECT_FALSE(released);
    EXPECT_FALSE(pos);

    f.move({10, 20});
    f.press({10, 20});
    f.frame(ask);
    EXPECT_FALSE(released);
    // Move and release share one frame, so the answer must be the drop point {30, 25} and not the
    // press point {10, 20}.
    f.move({30, 25});
    f.release({30, 25});
    f.frame(ask);
    EXPECT_TRUE(released);
    EXPECT_EQ(pos, (Pos2{30, 25}));
    // A secondary release is not a drop.
    f.pending.push_back(toolkit::event::PointerButtonEvent{{30, 25}, toolkit::PointerButton::Secondary, true, {}});
    f.frame(ask);
    f.pending.push_back(toolkit::event::PointerButtonEvent{{30, 25}, toolkit::PointerButton::Secondary, false, {}});
    f.frame(ask);
    EXPECT_FALSE(released);
    // The pointer leaving discards the position {30, 25} that was known until now.
    f.pending.push_back(toolkit::event::PointerGone{});
    f.frame(ask);
    EXPECT_FALSE(pos);
}

TEST(TemporaryState, DragPayloadAndOpenedFrameLastUntilTheStoreIsCleared) {
    Frames f;
    const Id drag = STRIP.with(SALT_DRAG);
    const Id opened = Id::from_text("rack").with("detail").with(SALT_OPENED_FRAME);
    std::optional<std::uint64_t> payload;
    std::uint64_t first = 0, later = 0;

    f.frame([&](const toolkit::Context& ctx) {
        EXPECT_FALSE(drag_payload_get(ctx, drag));
        drag_payload_set(ctx, drag, 7);
        // The first ask for an id records the current frame number. The ask in the next frame must
        // return that same number, which is why later is compared with first.
        first = opened_frame_get(ctx, opened);
        EXPECT_EQ(first, ctx.frame_nr());
    });
    f.frame([&](const toolkit::Context& ctx) {
        payload = drag_payload_get(ctx, drag);
        later = opened_frame_get(ctx, opened);
        // Other ids and other record types under the same id are apart.
        EXPECT_FALSE(drag_payload_get(ctx, STRIP));
        EXPECT_FALSE(quorv_kit::read_record<std::uint64_t>(ctx, drag));
    });
    EXPECT_EQ(payload, 7u);
    EXPECT_EQ(later, first);

    f.frame([&](const toolkit::Context& ctx) {
        // After the clear the next ask counts as a first one again and gives this frame's number
        // instead of the old one.
        opened_frame_clear(ctx, opened);
        EXPECT_EQ(opened_frame_get(ctx, opened), ctx.frame_nr());
        drag_payload_clear(ctx, drag);
        EXPECT_FALSE(drag_payload_get(ctx, drag));
        // Leaves a payload for the next frame to lose. Without it, the check after
        // clear_state_store would pass on a record that was already gone.
        drag_payload_set(ctx, drag, 9);
    });
    // Dropping temporary data ends a drag in progress.
    f.frame([&](const toolkit::Context& ctx) {
        quorv_kit::clear_state_store(ctx);
        EXPECT_FALSE(drag_payload_get(ctx, drag));
    });
}

TEST(AnimatedValues, MoveOverTheirTimesOrJumpUnderReducedMotion) {
    const Id sw = Id::from_text("quorv-stomp-switch").with("bv-stomp");
    const struct {
        const char* what;
        // The two flags are the target state and reduced motion, in that order.
        float (*value)(const toolkit::Context&, Id, bool, bool);
        Id id;
        double duration;
    } values[] = {
        {"hover", hover_value, sw.with(SALT_HOVER), 0.1},
        {"lit", lit_value, sw.with(SALT_LIT), 0.16},
        {"chevron", chevron_value, Id::from_text("section").with(SALT_ANIM), 0.2},
    };
    for (const auto& v : values) {
        for (const bool reduced : {false, true}) {
            Frames f;
            float seen = -1.0f;
            // The first sight shows the target at once.
            f.frame_at(1.0, [&](const toolkit::Context& ctx) { seen = v.value(ctx, v.id, false, reduced); });
            EXPECT_EQ(seen, 0.0f) << v.what;
            // The target flips in this frame, so no animation time has passed yet and the value is
            // still 0. For hover, with a duration of 0.1, it lies strictly between 0 and 1 at 2.05
            // and is exactly 1 at 2.1.
            f.frame_at(2.0, [&](const toolkit::Context& ctx) { seen = v.value(ctx, v.id, true, reduced); });
            EXPECT_EQ(seen, reduced ? 1.0f : 0.0f) << v.what;
            if (reduced) {
                EXPECT_EQ(f.last.repaint_delay, IDLE) << v.what;
                continue;
            }
            // A delay of 0 asks for the next frame at once, which keeps the movement going without
            // any input.
            EXPECT_EQ(f.last.repaint_delay, 0.0) << v.what;
            f.frame_at(2.0 + v.duration / 2, [&](const toolkit::Context& ctx) { seen = v.value(ctx, v.id, true, false); });
            EXPECT_GT(seen, 0.0f) << v.what;
            EXPECT_LT(seen, 1.0f) << v.what;
            f.frame_at(2.0 + v.duration, [&](const toolkit::Context& ctx) { seen = v.value(ctx, v.id, true, false); });
            EXPECT_EQ(seen, 1.0f) << v.what;
        }
    }
}

TEST(AnimatedValues, LoopPhaseRunsOnlyWhenAskedAndNotReduced) {
    const Id pulse = STRIP.with(SALT_PULSE);
    Frames f;
    float phase = -1.0f;
    f.frame_at(1.0, [&](const toolkit::Context& ctx) { phase = loop_phase(ctx, pulse, 0.85f, true, false); });
    EXPECT_EQ(phase, 0.0f);
    EXPECT_LE(f.last.repaint_delay, 0.016);
    // The phase is the time since the first running frame divided by the period: (1.425 − 1.0) /
    // 0.85 = 0.5.
    f.frame_at(1.425, [&](const toolkit::Context& ctx) { phase = loop_phase(ctx, pulse, 0.85f, true, false); });
    EXPECT_NEAR(phase, 0.5f, 1e-4f);
    // Reduced motion or a cleared running flag is enough by itself to stop the loop. At 2.0 a
    // running loop would stand near 0.18, so a phase of 0 cannot come from the clock.
    for (const auto& [running, reduced] : {std::pair{true, true}, std::pair{false, false}}) {
        f.frame_at(2.0, [&](const toolkit::Context& ctx) { phase = loop_phase(ctx, pulse, 0.85f, running, reduced); });
        EXPECT_EQ(phase, 0.0f);
        EXPECT_EQ(f.last.repaint_delay, IDLE);
    }
}

}  // namespace

}  // namespace state_test
