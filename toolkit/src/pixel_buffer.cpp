#include "toolkit/pixel_buffer.hpp"

#include <sys/mman.h>

#include <new>

namespace toolkit {
namespace {

constexpr std::size_t HUGE_PAGE = std::size_t(2) << 20;

// The sanitizer builds keep every buffer on the heap, where overflows are caught.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool MAP_LARGE = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool MAP_LARGE = false;
#else
constexpr bool MAP_LARGE = true;
#endif
#else
constexpr bool MAP_LARGE = true;
#endif

bool mapped(std::size_t bytes) { return MAP_LARGE && bytes >= HUGE_PAGE; }
std::size_t rounded(std::size_t bytes) { return (bytes + HUGE_PAGE - 1) & ~(HUGE_PAGE - 1); }

}  // namespace

void* allocate_pixels(std::size_t bytes) {
    if (!mapped(bytes)) return ::operator new(bytes);
    const std::size_t size = rounded(bytes);
    if (size < bytes || size + HUGE_PAGE < size) throw std::bad_alloc();
    void* raw = mmap(nullptr, size + HUGE_PAGE, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) throw std::bad_alloc();
    // Keep the aligned middle; the slack either side goes back at once.
    const auto start = reinterpret_cast<std::uintptr_t>(raw);
    const std::uintptr_t aligned = (start + HUGE_PAGE - 1) & ~(std::uintptr_t(HUGE_PAGE) - 1);
    if (aligned > start) munmap(raw, aligned - start);
    const std::uintptr_t end = start + size + HUGE_PAGE;
    if (end > aligned + size) munmap(reinterpret_cast<void*>(aligned + size), end - (aligned + size));
    void* p = reinterpret_cast<void*>(aligned);
    // Advice only: where huge pages are off the buffer still works on small ones.
    madvise(p, size, MADV_HUGEPAGE);
    return p;
}

void free_pixels(void* p, std::size_t bytes) noexcept {
    if (p == nullptr) return;
    if (!mapped(bytes)) {
        ::operator delete(p);
        return;
    }
    munmap(p, rounded(bytes));
}

}  // namespace toolkit
