/*
 * Drives a RenderThread through its three callbacks: one as the thread begins, one for each start,
 * and one as it ends. The caller alternates start and wait, and may touch what the work uses only
 * after wait has returned. Destroying the object ends the thread, so the inner scopes make the
 * results readable after them.
 */
#include "render_thread.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace toolkit::shell {
namespace {

// What the work wrote (plainly, without atomics) is the caller's after wait:
// a thread sanitizer sees any access the hand-over does not order.
TEST(RenderThread, EachStartRunsTheWorkOnceOnItsOwnThreadBetweenEnterAndLeave) {
    std::vector<std::string> log;
    std::thread::id worker;
    int frame = 0;
    {
        RenderThread render([&] { log.push_back("enter"); },
                            [&] {
                                worker = std::this_thread::get_id();
                                log.push_back("work " + std::to_string(frame));
                            },
                            [&] { log.push_back("leave"); });
        // The increment runs after wait has returned, so the worker is idle while frame changes.
        for (frame = 1; frame <= 3; ++frame) {
            render.wait();
            render.start();
            render.wait();
            log.push_back("seen " + std::to_string(frame));
        }
        render.wait();  // idle: returns at once
    }
    EXPECT_NE(worker, std::this_thread::get_id());
    EXPECT_EQ(log, (std::vector<std::string>{"enter", "work 1", "seen 1", "work 2", "seen 2", "work 3", "seen 3",
                                             "leave"}));
}

TEST(RenderThread, EndingWaitsForTheWorkInHand) {
    using namespace std::chrono_literals;
    bool finished = false, left = false;
    {
        RenderThread render({},
                            [&] {
                                std::this_thread::sleep_for(50ms);
                                finished = true;
                            },
                            [&] { left = finished; });
        render.start();
    }
    EXPECT_TRUE(finished);
    EXPECT_TRUE(left);
}

}  // namespace
}  // namespace toolkit::shell
