#pragma once
// For checks that a call returns at all: a FIFO, a held lock or a stalled
// server must not block for ever. The limit is generous enough never to fire
// on a loaded two-core machine, so only a real hang fails; how fast a call is
// belongs in bench/, and a wait the code bounds itself is tested with a short
// injected bound. Header-only.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

namespace test_support {

// At least 5 s, and at least five times the bound the code under test was given.
inline std::chrono::milliseconds no_hang_limit(std::chrono::milliseconds injected_bound = {}) {
    return std::max(std::chrono::milliseconds(5000), 5 * injected_bound);
}

// Polls `done` every 10 ms until it holds, for an event another process or
// thread brings about; false only when it never comes within the limit.
inline bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds injected_bound = {}) {
    const auto end = std::chrono::steady_clock::now() + no_hang_limit(injected_bound);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// Started where the call starts; `returned()` after it is back.
class HangWatch {
public:
    explicit HangWatch(std::chrono::milliseconds injected_bound = {})
        : limit_(no_hang_limit(injected_bound)), start_(std::chrono::steady_clock::now()) {}

    std::chrono::steady_clock::duration elapsed() const { return std::chrono::steady_clock::now() - start_; }

    ::testing::AssertionResult returned() const {
        const auto spent = elapsed();
        if (spent < limit_) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << "still waiting after "
               << std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(spent).count())
               << " ms: it hangs";
    }

    // A bounded wait really waited: never flaky, since load only lengthens it.
    ::testing::AssertionResult lasted_at_least(std::chrono::steady_clock::duration bound) const {
        if (elapsed() >= bound) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "returned before its bound";
    }

private:
    std::chrono::milliseconds limit_;
    std::chrono::steady_clock::time_point start_;
};

}  // namespace test_support
