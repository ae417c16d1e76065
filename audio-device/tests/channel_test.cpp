/*
 * Checks that a non-blocking receive tells an empty channel from a closed one, and that closing
 * does not discard queued values. A receiver without a channel counts as closed.
 */
#include "audio_device/channel.hpp"

#include <gtest/gtest.h>

namespace audio_device::channel_test {
namespace {

TEST(Channel, TryRecvNeverWaits) {
    auto [tx, rx] = make_channel<int>(2);
    // Starts non-empty to show that a timed-out receive clears it.
    std::optional<int> value = 7;
    EXPECT_EQ(rx.try_recv(value), RecvStatus::TimedOut);
    EXPECT_EQ(value, std::nullopt);
    ASSERT_TRUE(tx.send(1));
    ASSERT_TRUE(tx.send(2));
    tx.close();
    // What was queued before the close still arrives, in order.
    EXPECT_EQ(rx.try_recv(value), RecvStatus::Received);
    EXPECT_EQ(value, 1);
    EXPECT_EQ(rx.try_recv(value), RecvStatus::Received);
    EXPECT_EQ(value, 2);
    EXPECT_EQ(rx.try_recv(value), RecvStatus::Closed);
    EXPECT_EQ(Receiver<int>().try_recv(value), RecvStatus::Closed);
}

}  // namespace
}  // namespace audio_device::channel_test
