#pragma once
// Counts heap allocations (operator new, malloc, calloc, realloc and the
// aligned forms, in the program or in a library it loaded) and frees on the
// calling thread. The test programs replace the global allocation functions
// (see alloc_counter.cpp); code under test is run inside a window and the
// window reports how many happened there.
#include <cstddef>
#include <utility>

namespace test_support {

class AllocationWindow {
public:
    AllocationWindow();
    ~AllocationWindow();
    AllocationWindow(const AllocationWindow&) = delete;
    AllocationWindow& operator=(const AllocationWindow&) = delete;

    std::size_t count() const;

private:
    std::size_t start_;
    bool outer_armed_;
};

// Allocations made by f() on this thread.
template <class F>
std::size_t allocations_in(F&& f) {
    AllocationWindow window;
    std::forward<F>(f)();
    return window.count();
}

// Frees of non-null pointers (operator delete or free) on this thread while
// the window is open.
class FreeWindow {
public:
    FreeWindow();
    ~FreeWindow();
    FreeWindow(const FreeWindow&) = delete;
    FreeWindow& operator=(const FreeWindow&) = delete;

    std::size_t count() const;

private:
    std::size_t start_;
    bool outer_armed_;
};

// Frees made by f() on this thread.
template <class F>
std::size_t frees_in(F&& f) {
    FreeWindow window;
    std::forward<F>(f)();
    return window.count();
}

// While open, operator new on this thread succeeds `successes` more times
// and then fails (std::bad_alloc, or null from the nothrow forms), so a test
// can make any step of a construction run out of memory.
class FailingAllocations {
public:
    explicit FailingAllocations(std::size_t successes);
    ~FailingAllocations();
    FailingAllocations(const FailingAllocations&) = delete;
    FailingAllocations& operator=(const FailingAllocations&) = delete;

    // Whether an allocation has been refused.
    bool failed() const;

private:
    std::size_t outer_left_;
    bool outer_armed_;
    bool outer_failed_;
};

// Block sizes real-time tests sweep: every size from 1 to 1024 is reachable,
// these cover the edges and a spread of odd sizes in between.
inline constexpr std::size_t kBlockSizes[] = {1, 2, 3, 7, 16, 31, 64, 100, 127, 128, 255, 256, 333, 512, 777, 1000, 1023, 1024};

}  // namespace test_support
