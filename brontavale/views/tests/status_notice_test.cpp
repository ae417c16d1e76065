/*
 * Checks how long a status notice is shown and when it asks for the next frame. Each test sets a
 * notice at a fixed instant and passes shown_notice a later one, so ages are exact and nothing
 * waits. The answer is read from the returned pointer and the frame's repaint delay.
 */
#include "brontavale/views/status_notice.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "test_support/ui_frames.hpp"

namespace brontavale::status_notice_test {
namespace {

using namespace std::chrono_literals;

TEST(ShownNotice, InformationIsKeptAtSixSecondsGoneAfterAndWakesTheWindowForThat) {
    const Instant t0{};
    std::optional<StatusNotice> slot;
    set_notice_text(slot, "Saved Bass", NoticeKind::Info, t0);
    toolkit::test::Frames f;
    const struct {
        // The delay is what is left of six seconds plus one nanosecond: at 2.5 s that is
        // 3.500000001. The extra nanosecond lands the woken frame just past the limit, since at
        // exactly 6 s the notice still shows.
        std::chrono::nanoseconds age;
        bool shown;
        double repaint_after;  // seconds; infinity: nothing asked
    } frames[] = {
        {0s, true, 6.000000001},
        {2500ms, true, 3.500000001},
        {6s, true, 1e-9},
        {6s + 1ns, false, std::numeric_limits<double>::infinity()},
    };
    for (const auto& c : frames) {
        const StatusNotice* shown = nullptr;
        f.frame([&](const toolkit::Context& ctx) { shown = shown_notice(ctx, slot, t0 + c.age); });
        EXPECT_EQ(shown != nullptr, c.shown) << c.age.count();
        // Infinity minus infinity is not a number, so a near comparison would fail here.
        if (std::isinf(c.repaint_after)) {
            EXPECT_EQ(f.last.repaint_delay, c.repaint_after) << c.age.count();
        } else {
            EXPECT_NEAR(f.last.repaint_delay, c.repaint_after, 1e-12) << c.age.count();
        }
    }
}

TEST(ShownNotice, AWarningPersistsAndAsksForNoFrame) {
    const Instant t0{};
    std::optional<StatusNotice> slot;
    set_notice(slot, "Audio device lost", NoticeKind::Warning, t0);
    toolkit::test::Frames f;
    const StatusNotice* shown = nullptr;
    f.frame([&](const toolkit::Context& ctx) { shown = shown_notice(ctx, slot, t0 + 1h); });
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->text, "Audio device lost");
    EXPECT_EQ(f.last.repaint_delay, std::numeric_limits<double>::infinity());
}

}  // namespace
}  // namespace brontavale::status_notice_test
