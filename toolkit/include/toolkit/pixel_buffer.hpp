#pragma once
// Storage for whole frames and layer bitmaps. A first frame writes megabytes
// of fresh memory; on 4 KiB pages every page costs a fault (on virtual
// machines over a microsecond each), so buffers of 2 MiB and more are mapped
// on 2 MiB boundaries and offered to the kernel for transparent huge pages.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace toolkit {

// Memory of at least `bytes`, aligned for any pixel type; throws
// std::bad_alloc when it cannot be had.
void* allocate_pixels(std::size_t bytes);
void free_pixels(void* p, std::size_t bytes) noexcept;

template <class T>
struct PixelAllocator {
    using value_type = T;
    PixelAllocator() = default;
    template <class U>
    PixelAllocator(const PixelAllocator<U>&) noexcept {}
    T* allocate(std::size_t n) { return static_cast<T*>(allocate_pixels(n * sizeof(T))); }
    void deallocate(T* p, std::size_t n) noexcept { free_pixels(p, n * sizeof(T)); }
    template <class U>
    bool operator==(const PixelAllocator<U>&) const noexcept { return true; }
};

using PixelBuffer = std::vector<std::uint32_t, PixelAllocator<std::uint32_t>>;

}  // namespace toolkit
