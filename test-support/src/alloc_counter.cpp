#include "test_support/alloc_counter.hpp"

#include <cstdlib>
#include <new>

namespace {
thread_local std::size_t g_count = 0;
thread_local bool g_armed = false;
thread_local std::size_t g_free_count = 0;
thread_local bool g_free_armed = false;

thread_local bool g_fail_armed = false;
thread_local std::size_t g_fail_left = 0;
thread_local bool g_fail_happened = false;

void* counted_alloc(std::size_t size, std::size_t align) {
    if (g_fail_armed) {
        if (g_fail_left == 0) {
            g_fail_happened = true;
            return nullptr;
        }
        --g_fail_left;
    }
    if (g_armed) ++g_count;
    if (size == 0) size = 1;
    void* p = align > alignof(std::max_align_t) ? std::aligned_alloc(align, (size + align - 1) / align * align)
                                                : std::malloc(size);
    return p;
}

void counted_free(void* p) noexcept {
    if (p != nullptr && g_free_armed) ++g_free_count;
    std::free(p);
}
}  // namespace

namespace test_support {
AllocationWindow::AllocationWindow() : start_(g_count), outer_armed_(g_armed) { g_armed = true; }
AllocationWindow::~AllocationWindow() { g_armed = outer_armed_; }
std::size_t AllocationWindow::count() const { return g_count - start_; }
FreeWindow::FreeWindow() : start_(g_free_count), outer_armed_(g_free_armed) { g_free_armed = true; }
FreeWindow::~FreeWindow() { g_free_armed = outer_armed_; }
std::size_t FreeWindow::count() const { return g_free_count - start_; }
FailingAllocations::FailingAllocations(std::size_t successes)
    : outer_left_(g_fail_left), outer_armed_(g_fail_armed), outer_failed_(g_fail_happened) {
    g_fail_armed = true;
    g_fail_left = successes;
    g_fail_happened = false;
}
FailingAllocations::~FailingAllocations() {
    g_fail_armed = outer_armed_;
    g_fail_left = outer_left_;
    g_fail_happened = outer_failed_ || g_fail_happened;
}
bool FailingAllocations::failed() const { return g_fail_happened; }
}  // namespace test_support

void* operator new(std::size_t size) {
    if (void* p = counted_alloc(size, 0)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return ::operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return counted_alloc(size, 0); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return counted_alloc(size, 0); }
void* operator new(std::size_t size, std::align_val_t al) {
    if (void* p = counted_alloc(size, static_cast<std::size_t>(al))) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size, std::align_val_t al) { return ::operator new(size, al); }
void* operator new(std::size_t size, std::align_val_t al, const std::nothrow_t&) noexcept {
    return counted_alloc(size, static_cast<std::size_t>(al));
}
void* operator new[](std::size_t size, std::align_val_t al, const std::nothrow_t&) noexcept {
    return counted_alloc(size, static_cast<std::size_t>(al));
}
void operator delete(void* p) noexcept { counted_free(p); }
void operator delete[](void* p) noexcept { counted_free(p); }
void operator delete(void* p, std::size_t) noexcept { counted_free(p); }
void operator delete[](void* p, std::size_t) noexcept { counted_free(p); }
void operator delete(void* p, std::align_val_t) noexcept { counted_free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { counted_free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { counted_free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { counted_free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { counted_free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { counted_free(p); }
