#pragma once
// The context's reader-writer lock. A frame takes and releases it a few
// thousand times on one thread, and another thread almost never waits for
// it, so the free paths are inline and an exclusive release is a plain
// store. A thread that finds it taken polls, backing off to short sleeps:
// holders never keep it longer than one accessor's body.

#include <atomic>
#include <cstdint>

namespace toolkit {

class StateLock {
public:
    StateLock() = default;
    StateLock(const StateLock&) = delete;
    StateLock& operator=(const StateLock&) = delete;

    void lock() noexcept {
        std::uint32_t free = 0;
        if (!state_.compare_exchange_strong(free, WRITER, std::memory_order_acquire, std::memory_order_relaxed))
            lock_contended();
    }
    // Pairs with the acquire of the next lock or lock_shared.
    void unlock() noexcept { state_.store(0, std::memory_order_release); }

    void lock_shared() noexcept {
        std::uint32_t s = state_.load(std::memory_order_relaxed);
        if (s & WRITER || !state_.compare_exchange_strong(s, s + 1, std::memory_order_acquire, std::memory_order_relaxed))
            lock_shared_contended();
    }
    // Release: the reader's loads happen before a writer that follows.
    void unlock_shared() noexcept { state_.fetch_sub(1, std::memory_order_release); }

private:
    static constexpr std::uint32_t WRITER = 1u << 31;  // else the count of readers

    void lock_contended() noexcept;
    void lock_shared_contended() noexcept;

    std::atomic<std::uint32_t> state_{0};
};

}  // namespace toolkit
