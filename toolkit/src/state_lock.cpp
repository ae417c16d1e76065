/*
 * Holds the slow paths of a reader-writer lock kept in one atomic word: zero is free, the WRITER
 * bit marks a writer, and readers add one each. Both paths retry with growing pauses until their
 * exchange succeeds.
 */
#include "toolkit/state_lock.hpp"

#include <chrono>
#include <thread>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define TOOLKIT_PAUSE() _mm_pause()
#else
#define TOOLKIT_PAUSE() ((void)0)
#endif

namespace toolkit {
namespace {

// Spins briefly, then yields, then sleeps: a waiter costs little while a
// holder is descheduled or laying out a long text.
struct Backoff {
    int round = 0;
    void wait() noexcept {
        if (round < 64) {
            TOOLKIT_PAUSE();
        } else if (round < 128) {
            std::this_thread::yield();
        } else {
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
        // Stops at 128, the sleeping stage, so a long wait cannot overflow the counter.
        if (round < 128) ++round;
    }
};

}  // namespace

void StateLock::lock_contended() noexcept {
    Backoff backoff;
    for (;;) {
        // Reset on every pass, because a failed exchange overwrites it with the value it saw.
        std::uint32_t free = 0;
        if (state_.load(std::memory_order_relaxed) == 0 &&
            state_.compare_exchange_weak(free, WRITER, std::memory_order_acquire, std::memory_order_relaxed))
            return;
        backoff.wait();
    }
}

void StateLock::lock_shared_contended() noexcept {
    Backoff backoff;
    for (;;) {
        std::uint32_t s = state_.load(std::memory_order_relaxed);
        // Other readers don't block this one; only a writer does.
        if (!(s & WRITER) &&
            state_.compare_exchange_weak(s, s + 1, std::memory_order_acquire, std::memory_order_relaxed))
            return;
        backoff.wait();
    }
}

}  // namespace toolkit

#undef TOOLKIT_PAUSE
