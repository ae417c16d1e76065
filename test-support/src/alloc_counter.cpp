#include "test_support/alloc_counter.hpp"

#include <cstdlib>
#include <new>

// Allocations are counted where they reach the C allocator, so that memory
// taken with malloc, calloc or realloc counts as operator new's does, and so
// does an allocation inside a loaded library that carries its own copy of
// operator new (a static C++ library) or binds it to itself (-Bsymbolic):
// such a library still calls the C allocator through libc.
// Without a sanitizer the program replaces the C allocation functions and
// passes them on to glibc's own. The sanitizers keep their allocator, and
// report each allocation and free to hooks instead.

namespace {
thread_local std::size_t g_count = 0;
thread_local bool g_armed = false;
thread_local std::size_t g_free_count = 0;
thread_local bool g_free_armed = false;

thread_local bool g_fail_armed = false;
thread_local std::size_t g_fail_left = 0;
thread_local bool g_fail_happened = false;

inline void count_allocation() noexcept {
    if (g_armed) ++g_count;
}
inline void count_free(const volatile void* p) noexcept {
    if (p != nullptr && g_free_armed) ++g_free_count;
}

// operator new's part: the refusals of FailingAllocations; the count is the
// C allocator's.
void* counted_alloc(std::size_t size, std::size_t align) {
    if (g_fail_armed) {
        if (g_fail_left == 0) {
            g_fail_happened = true;
            return nullptr;
        }
        --g_fail_left;
    }
    if (size == 0) size = 1;
    void* p = align > alignof(std::max_align_t) ? std::aligned_alloc(align, (size + align - 1) / align * align)
                                                : std::malloc(size);
    return p;
}

void counted_free(void* p) noexcept { std::free(p); }
}  // namespace

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)

extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, std::size_t),
                                                         void (*free_hook)(const volatile void*));

namespace {
void on_sanitizer_malloc(const volatile void*, std::size_t) { count_allocation(); }
void on_sanitizer_free(const volatile void* p) { count_free(p); }
[[maybe_unused]] const int g_hooks_installed =
    __sanitizer_install_malloc_and_free_hooks(on_sanitizer_malloc, on_sanitizer_free);
}  // namespace

#else

extern "C" {
void* __libc_malloc(std::size_t size) noexcept;
void* __libc_calloc(std::size_t count, std::size_t size) noexcept;
void* __libc_realloc(void* p, std::size_t size) noexcept;
void* __libc_memalign(std::size_t align, std::size_t size) noexcept;
void __libc_free(void* p) noexcept;

void* malloc(std::size_t size) noexcept {
    count_allocation();
    return __libc_malloc(size);
}
void* calloc(std::size_t count, std::size_t size) noexcept {
    count_allocation();
    return __libc_calloc(count, size);
}
// A realloc that shrinks in place still counts: it may move.
void* realloc(void* p, std::size_t size) noexcept {
    count_allocation();
    return __libc_realloc(p, size);
}
void free(void* p) noexcept {
    count_free(p);
    __libc_free(p);
}
void* memalign(std::size_t align, std::size_t size) noexcept {
    count_allocation();
    return __libc_memalign(align, size);
}
void* aligned_alloc(std::size_t align, std::size_t size) noexcept {
    count_allocation();
    return __libc_memalign(align, size);
}
int posix_memalign(void** out, std::size_t align, std::size_t size) noexcept {
    if (align < sizeof(void*) || (align & (align - 1)) != 0) return 22;  // EINVAL
    count_allocation();
    void* p = __libc_memalign(align, size);
    if (p == nullptr) return 12;  // ENOMEM
    *out = p;
    return 0;
}
}

#endif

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
