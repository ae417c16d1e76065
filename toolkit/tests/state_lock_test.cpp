#include "toolkit/state_lock.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <shared_mutex>
#include <thread>
#include <vector>

namespace state_lock_test {

using toolkit::StateLock;

// Writers keep two plain counters equal under the exclusive lock; readers
// must never see them apart, and no increment may be lost. The threads
// outnumber nothing here but each other, so the contended paths run.
TEST(StateLock, ExcludesWritersAndLetsReadersSeeOnlyWholeUpdates) {
    StateLock lock;
    long a = 0, b = 0;
    constexpr int WRITERS = 3, READERS = 3, ROUNDS = 20000;
    std::vector<std::thread> threads;
    std::vector<int> torn(READERS, 0);
    for (int w = 0; w < WRITERS; ++w) {
        threads.emplace_back([&] {
            for (int i = 0; i < ROUNDS; ++i) {
                std::unique_lock held(lock);
                ++a;
                ++b;
            }
        });
    }
    for (int r = 0; r < READERS; ++r) {
        threads.emplace_back([&, r] {
            for (int i = 0; i < ROUNDS; ++i) {
                std::shared_lock held(lock);
                if (a != b) ++torn[std::size_t(r)];
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(a, long(WRITERS) * ROUNDS);
    EXPECT_EQ(b, a);
    for (int r = 0; r < READERS; ++r) EXPECT_EQ(torn[std::size_t(r)], 0) << r;
}

// Readers share it: a second reader gets in while the first holds it, and a
// writer waits for both.
TEST(StateLock, ReadersShareAndAWriterWaitsForThem) {
    StateLock lock;
    lock.lock_shared();
    std::thread second([&] {
        lock.lock_shared();
        lock.unlock_shared();
    });
    second.join();  // would hang if readers excluded each other
    std::atomic<bool> written{false};
    std::thread writer([&] {
        std::unique_lock held(lock);
        written = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(written.load());
    lock.unlock_shared();
    writer.join();
    EXPECT_TRUE(written.load());
}

}  // namespace state_lock_test
