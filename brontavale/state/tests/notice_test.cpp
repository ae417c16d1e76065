/*
 * Puts notices in one optional slot and reads them back at chosen times. Information lasts 6 s,
 * while warnings and errors stay until something replaces them. The repaint delay has to agree
 * with that limit, or an idle window would go on showing an old notice.
 */
#include "brontavale/state/notice.hpp"

#include <gtest/gtest.h>

namespace brontavale::notice_test {
namespace {

using namespace std::chrono_literals;

TEST(Notice, OnlyInformationExpires) {
    std::optional<StatusNotice> slot;
    const Instant t0{};
    set_notice(slot, "Stuck", NoticeKind::Warning, t0);
    ASSERT_NE(current_notice(slot, t0 + 1h), nullptr);

    set_notice(slot, "Saved Bass", NoticeKind::Info, t0);
    EXPECT_EQ(current_notice(slot, t0 + 6s)->text, "Saved Bass");
    // The limit itself still counts as shown: at 6 s the text is there, 1 ns later it is gone.
    EXPECT_EQ(current_notice(slot, t0 + 6s + 1ns), nullptr);
    // Reading an expired notice also empties the slot.
    EXPECT_FALSE(slot);

    set_notice(slot, "Could not save", NoticeKind::Error, t0);
    expire_notice(slot, t0 + 24h);
    EXPECT_EQ(slot->kind, NoticeKind::Error);
}

TEST(Notice, ANewNoticeReplacesTheOldAndRestartsTheClock) {
    std::optional<StatusNotice> slot;
    const Instant t0{};
    set_notice(slot, "Device lost", NoticeKind::Warning, t0);
    // A borrowed text is copied: the notice outlives it.
    {
        std::string text = "Saved Bass";
        set_notice_text(slot, text, NoticeKind::Info, t0 + 10s);
        text.assign("overwritten");
    }
    EXPECT_EQ(current_notice(slot, t0 + 16s)->text, "Saved Bass");
    // The information expires after its own 6 s and leaves no notice: the warning is gone.
    EXPECT_EQ(current_notice(slot, t0 + 16s + 1ns), nullptr);
}

TEST(Notice, AnIdleWindowIsWokenWhenTheInformationGoes) {
    const Instant t0{};
    std::optional<StatusNotice> slot;
    EXPECT_EQ(notice_repaint_delay(slot, t0), std::nullopt);
    set_notice(slot, "Stuck", NoticeKind::Warning, t0);
    EXPECT_EQ(notice_repaint_delay(slot, t0), std::nullopt);

    set_notice(slot, "Saved Bass", NoticeKind::Info, t0);
    const struct {
        std::chrono::nanoseconds age;
        // The delay is what is left of the 6 s plus 1 ns, so 2.5 s of age gives 3.5 s + 1 ns. Past
        // the limit it is 0, not negative.
        std::chrono::nanoseconds delay;
    } cases[] = {{0s, 6s + 1ns}, {2500ms, 3500ms + 1ns}, {6s, 1ns}, {7s, 0ns}};
    for (const auto& c : cases) {
        EXPECT_EQ(notice_repaint_delay(slot, t0 + c.age), c.delay) << c.age.count();
    }
    // The frame it asks for no longer shows the notice.
    EXPECT_EQ(current_notice(slot, t0 + 2s + *notice_repaint_delay(slot, t0 + 2s)), nullptr);
}

}  // namespace
}  // namespace brontavale::notice_test
