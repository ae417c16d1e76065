#pragma once
// A mutex that stays broken once a failure escaped a scope holding it. The
// plug-in's interface methods catch every failure at the host boundary
// (guard.hpp); what such a failure leaves behind is state it may have
// changed halfway. Breaking the lock that guards that state makes every
// later taker see "broken" and answer as the failure rules say, for the
// life of the owner, instead of trusting the half-changed value.
#include <atomic>
#include <cstdint>
#include <exception>
#include <mutex>

namespace brontavale::plugin {

class BreakableMutex {
public:
    enum class Take : std::uint8_t { Held, Busy, Broken };

    // Waits. A broken lock is reported without being held.
    Take lock() noexcept;
    // Never waits: the audio thread's way in.
    Take try_lock() noexcept;
    void unlock() noexcept { mutex_.unlock(); }
    void mark_broken() noexcept { broken_.store(true); }
    bool broken() const noexcept { return broken_.load(); }

private:
    std::mutex mutex_;
    std::atomic<bool> broken_{false};
};

// Holds a breakable mutex for one scope; a failure escaping the scope marks
// it broken.
class BreakableLock {
public:
    BreakableLock(BreakableMutex& mutex, bool wait) noexcept
        : mutex_(mutex), take_(wait ? mutex.lock() : mutex.try_lock()), exceptions_(std::uncaught_exceptions()) {}
    ~BreakableLock() {
        if (take_ != BreakableMutex::Take::Held) return;
        if (std::uncaught_exceptions() > exceptions_) mutex_.mark_broken();
        mutex_.unlock();
    }
    BreakableLock(const BreakableLock&) = delete;
    BreakableLock& operator=(const BreakableLock&) = delete;
    bool held() const noexcept { return take_ == BreakableMutex::Take::Held; }

private:
    BreakableMutex& mutex_;
    BreakableMutex::Take take_;
    int exceptions_;
};

}  // namespace brontavale::plugin
