/*
 * Serves pixel buffers from the heap when they are smaller than a huge page and from mapped memory
 * otherwise, unless mapping is turned off. Nothing records which way was taken: free_pixels works
 * it out from the byte count, so it must be given the count used to allocate.
 */
#include "toolkit/pixel_buffer.hpp"

#include "platform/memory.hpp"

#include <new>

namespace toolkit {
namespace {

constexpr std::size_t HUGE_PAGE = platform::HUGE_PAGE_BYTES;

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
    // Rounding up a count near the top of the range wraps to a small value.
    if (size < bytes) throw std::bad_alloc();
    void* p = platform::map_huge_page_memory(size);
    if (p == nullptr) throw std::bad_alloc();
    return p;
}

void free_pixels(void* p, std::size_t bytes) noexcept {
    if (p == nullptr) return;
    if (!mapped(bytes)) {
        ::operator delete(p);
        return;
    }
    platform::unmap_memory(p, rounded(bytes));
}

}  // namespace toolkit
