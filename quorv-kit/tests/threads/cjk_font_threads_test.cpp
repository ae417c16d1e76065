// The run-once CJK search under concurrent first calls (also run under
// ThreadSanitizer by scripts/tsan).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "quorv_kit/cjk_font.hpp"

namespace {

// Run alone (as ctest runs each test), the worker's search is the process's
// first; callers that come before it has found the face search themselves
// and stop it, and every one of them gets the same face.
TEST(CjkFontThreads, CallersBeforeTheWorkerHasFoundItShareOneFace) {
    quorv_kit::start_cjk_font_search();
    const quorv_kit::CjkFont* seen[2] = {};
    std::thread a([&] { seen[0] = &quorv_kit::cjk_font_data(); });
    quorv_kit::start_cjk_font_search();  // once only
    seen[1] = &quorv_kit::cjk_font_data();
    a.join();
    ASSERT_EQ(seen[0], seen[1]);
    ASSERT_FALSE(seen[0]->empty());
    EXPECT_TRUE(quorv_kit::looks_like_font(*seen[0]->bytes));
}

TEST(CjkFontThreads, ConcurrentFirstCallersShareOneSearch) {
    quorv_kit::OnceCell<int> cell;
    std::atomic<int> searches{0};
    std::atomic<bool> go{false};
    std::vector<const int*> seen(4, nullptr);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < seen.size(); ++t) {
        threads.emplace_back([&, t] {
            while (!go.load(std::memory_order_acquire)) std::this_thread::yield();
            seen[t] = &cell.get_or_init([&] {
                searches.fetch_add(1, std::memory_order_relaxed);
                // Slow enough that the other callers arrive while it runs.
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                return 7;
            });
        });
    }
    go.store(true, std::memory_order_release);
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(searches.load(), 1);
    for (const int* value : seen) {
        ASSERT_EQ(value, seen[0]);
        EXPECT_EQ(*value, 7);
    }
}

TEST(CjkFontThreads, TwoThreadsAskingFirstGetTheSameFace) {
    const quorv_kit::CjkFont* first = nullptr;
    const quorv_kit::CjkFont* second = nullptr;
    std::thread a([&] { first = &quorv_kit::cjk_font_data(); });
    std::thread b([&] { second = &quorv_kit::cjk_font_data(); });
    a.join();
    b.join();
    ASSERT_EQ(first, second);
    ASSERT_FALSE(first->empty());
    EXPECT_TRUE(quorv_kit::looks_like_font(*first->bytes));
    EXPECT_EQ(&quorv_kit::cjk_font_data(), first);
}

}  // namespace
