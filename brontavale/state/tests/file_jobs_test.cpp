// The file-work queue: work runs beside the caller, results come back once,
// in the order the work was queued, and work asked for is never dropped.
#include "brontavale/state/file_jobs.hpp"

#include <gtest/gtest.h>

#include "test_support/no_hang.hpp"

#include <atomic>
#include <future>
#include <thread>
#include <vector>

namespace brontavale::file_jobs_test {
namespace {

using namespace std::chrono_literals;

TEST(FileJobs, ResultsComeOnceInTheOrderTheWorkWasQueued) {
    std::promise<void> gate;
    std::shared_future<void> opened = gate.get_future().share();
    std::atomic<int> woken{0};
    FileJobs<int> jobs(FileJobMode::Worker, [&] { ++woken; });
    jobs.queue([opened] {
        opened.wait();
        return 1;
    });
    jobs.queue([] { return 2; });
    jobs.queue([] { return 3; });
    // The first is held: nothing is done, and the caller was not made to wait.
    EXPECT_TRUE(jobs.busy());
    EXPECT_EQ(jobs.poll(), std::nullopt);

    gate.set_value();
    std::vector<int> taken;
    const test_support::HangWatch watch;
    while (taken.size() < 3 && watch.returned()) {
        if (auto result = jobs.poll()) {
            taken.push_back(*result);
        } else {
            std::this_thread::sleep_for(1ms);
        }
    }
    EXPECT_EQ(taken, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(jobs.poll(), std::nullopt);
    EXPECT_FALSE(jobs.busy());
    EXPECT_EQ(woken.load(), 3);
}

// A save asked for just before the window closes is still carried out.
TEST(FileJobs, ClosingFinishesTheWorkAlreadyQueued) {
    std::atomic<int> done{0};
    std::promise<void> gate;
    std::shared_future<void> opened = gate.get_future().share();
    std::thread opener;
    {
        FileJobs<int> jobs;
        jobs.queue([opened, &done] {
            opened.wait();
            return ++done;
        });
        for (int i = 0; i < 2; ++i) jobs.queue([&done] { return ++done; });
        opener = std::thread([&gate] {
            std::this_thread::sleep_for(20ms);
            gate.set_value();
        });
    }
    opener.join();
    EXPECT_EQ(done.load(), 3);
}

TEST(FileJobs, InlineWorkIsDoneWhenItIsQueued) {
    FileJobs<int> jobs(FileJobMode::Inline);
    jobs.queue([] { return 7; });
    EXPECT_TRUE(jobs.busy());  // until its result is taken
    EXPECT_EQ(jobs.poll(), 7);
    EXPECT_FALSE(jobs.busy());
}

}  // namespace
}  // namespace brontavale::file_jobs_test
