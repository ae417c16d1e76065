#include "sync_core/parallel_pool.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/system_info.hpp"

namespace sync_core::parallel_pool_test {
namespace {

// Each index must run exactly once, whatever the pool's size and the count.
TEST(ParallelPool, RunsEveryIndexExactlyOnce) {
    for (const std::size_t workers : {0u, 1u, 3u, 7u}) {
        ParallelPool pool(workers);
        EXPECT_EQ(pool.worker_count(), workers);
        for (const std::size_t count : {0u, 1u, 2u, 5u, 64u, 1000u}) {
            std::vector<std::atomic<int>> runs(count);
            pool.for_each_index(count, [&](std::size_t i) { runs[i].fetch_add(1, std::memory_order_relaxed); });
            for (std::size_t i = 0; i < count; ++i) ASSERT_EQ(runs[i].load(), 1) << workers << " workers, index " << i;
        }
    }
}

TEST(ParallelPool, WithoutWorkersEverythingRunsOnTheCaller) {
    ParallelPool pool(0);
    const auto caller = std::this_thread::get_id();
    bool elsewhere = false;
    pool.for_each_index(100, [&](std::size_t) { elsewhere |= std::this_thread::get_id() != caller; });
    EXPECT_FALSE(elsewhere);
}

// Writes made by the items are visible to the caller once the loop returns.
TEST(ParallelPool, ResultsAreCompleteWhenTheLoopReturns) {
    ParallelPool pool(4);
    for (int round = 0; round < 200; ++round) {
        std::vector<std::size_t> out(257, 0);
        pool.for_each_index(out.size(), [&](std::size_t i) { out[i] = i * i + 1; });
        for (std::size_t i = 0; i < out.size(); ++i) ASSERT_EQ(out[i], i * i + 1);
    }
}

TEST(ParallelPool, AnItemsExceptionReachesTheCallerAndThePoolStaysUsable) {
    for (const std::size_t workers : {0u, 3u}) {
        ParallelPool pool(workers);
        // One failing item: its exception comes back, with its own message.
        try {
            pool.for_each_index(50, [](std::size_t i) {
                if (i == 17) throw std::runtime_error("item 17");
            });
            ADD_FAILURE() << "no exception";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), "item 17");
        }
        // Every item failing: exactly one of them is rethrown.
        EXPECT_THROW(pool.for_each_index(200, [](std::size_t) { throw std::logic_error("all"); }), std::logic_error);
        std::atomic<int> after{0};
        pool.for_each_index(100, [&](std::size_t) { after.fetch_add(1); });
        EXPECT_EQ(after.load(), 100);
    }
}

// Items may start loops of their own, and several threads may share the pool.
TEST(ParallelPool, NestedLoopsAndConcurrentCallersAllFinish) {
    ParallelPool pool(3);
    std::atomic<int> total{0};
    std::vector<std::thread> callers;
    for (int t = 0; t < 4; ++t) {
        callers.emplace_back([&] {
            for (int round = 0; round < 20; ++round) {
                pool.for_each_index(8, [&](std::size_t) {
                    pool.for_each_index(8, [&](std::size_t) { total.fetch_add(1, std::memory_order_relaxed); });
                });
            }
        });
    }
    for (std::thread& t : callers) t.join();
    EXPECT_EQ(total.load(), 4 * 20 * 8 * 8);
}

TEST(ParallelPool, TheDefaultPoolIsOneAndLeavesTheCallerAThread) {
    ParallelPool& pool = default_pool();
    EXPECT_EQ(&pool, &default_pool());
    EXPECT_EQ(pool.worker_count(), platform::usable_cpu_count() - 1);
}

}  // namespace
}  // namespace sync_core::parallel_pool_test
