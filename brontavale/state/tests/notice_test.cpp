#include "brontavale/state/notice.hpp"

#include <gtest/gtest.h>

namespace brontavale {
namespace {

using namespace std::chrono_literals;

TEST(Notice, OnlyInformationExpires) {
    std::optional<StatusNotice> slot;
    const Instant t0{};
    set_notice(slot, "Stuck", NoticeKind::Warning, t0);
    ASSERT_NE(current_notice(slot, t0 + 1h), nullptr);

    set_notice(slot, "Saved Bass", NoticeKind::Info, t0);
    EXPECT_EQ(current_notice(slot, t0 + 6s)->text, "Saved Bass");
    EXPECT_EQ(current_notice(slot, t0 + 6s + 1ns), nullptr);
    EXPECT_FALSE(slot);

    set_notice(slot, "Could not save", NoticeKind::Error, t0);
    expire_notice(slot, t0 + 24h);
    EXPECT_EQ(slot->kind, NoticeKind::Error);
}

}  // namespace
}  // namespace brontavale
