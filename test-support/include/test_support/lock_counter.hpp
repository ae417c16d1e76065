#pragma once
// Counts the calls on the calling thread that can wait for another thread:
// blocking mutex and read-write lock takes, condition and semaphore waits,
// and futex system calls (std::atomic's wait, and what the C++ library builds
// on it). Try-locks never wait and are not counted. A program that links
// bv_lock_counter replaces those functions (see lock_counter.cpp) and passes
// each call on to the next definition, libc's or a sanitizer's, so the same
// count covers a library it loaded.
#include <cstddef>
#include <utility>

namespace test_support {

class LockWindow {
public:
    LockWindow();
    ~LockWindow();
    LockWindow(const LockWindow&) = delete;
    LockWindow& operator=(const LockWindow&) = delete;

    std::size_t count() const;

private:
    std::size_t start_;
    bool outer_armed_;
};

// Waiting calls made by f() on this thread.
template <class F>
std::size_t waits_in(F&& f) {
    LockWindow window;
    std::forward<F>(f)();
    return window.count();
}

}  // namespace test_support
