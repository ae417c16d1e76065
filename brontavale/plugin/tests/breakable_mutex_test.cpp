#include "brontavale/plugin/breakable_mutex.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

namespace breakable_mutex_test {

namespace {

using brontavale::plugin::BreakableLock;
using brontavale::plugin::BreakableMutex;
using Take = BreakableMutex::Take;

// What a second thread is answered: a try from it must not be made on the
// thread that holds the mutex.
Take try_from_another_thread(BreakableMutex& mutex) {
    Take got = Take::Held;
    std::thread([&] {
        got = mutex.try_lock();
        if (got == Take::Held) mutex.unlock();
    }).join();
    return got;
}

TEST(BreakableMutex, AScopeLeftNormallyLeavesItWhole) {
    BreakableMutex mutex;
    {
        BreakableLock lock(mutex, true);
        ASSERT_TRUE(lock.held());
        EXPECT_EQ(try_from_another_thread(mutex), Take::Busy);
    }
    EXPECT_FALSE(mutex.broken());
    EXPECT_EQ(try_from_another_thread(mutex), Take::Held);
    BreakableLock again(mutex, false);
    EXPECT_TRUE(again.held());
}

TEST(BreakableMutex, AFailureEscapingAHolderBreaksItForGood) {
    BreakableMutex mutex;
    try {
        BreakableLock lock(mutex, true);
        throw std::runtime_error("half done");
    } catch (const std::runtime_error&) {
    }
    EXPECT_TRUE(mutex.broken());
    // Neither way in holds it, and it was released on the way out.
    EXPECT_EQ(mutex.lock(), Take::Broken);
    EXPECT_EQ(try_from_another_thread(mutex), Take::Broken);
    EXPECT_FALSE(BreakableLock(mutex, true).held());
    EXPECT_FALSE(BreakableLock(mutex, false).held());
}

TEST(BreakableMutex, AFailureCaughtInsideTheScopeBreaksNothing) {
    BreakableMutex mutex;
    {
        BreakableLock lock(mutex, true);
        try {
            throw std::runtime_error("handled");
        } catch (const std::runtime_error&) {
        }
    }
    EXPECT_FALSE(mutex.broken());
    // A lock taken while another failure is already unwinding counts only
    // failures that start after it.
    try {
        struct Unwinder {
            BreakableMutex& m;
            ~Unwinder() { BreakableLock inner(m, true); }
        } unwinder{mutex};
        throw std::runtime_error("outer");
    } catch (const std::runtime_error&) {
    }
    EXPECT_FALSE(mutex.broken());
}

}  // namespace

}  // namespace breakable_mutex_test
