// Large anonymous memory straight from the system, for buffers big enough
// that huge pages pay off (the renderer's pixel buffers).
#pragma once

#include <cstddef>

namespace platform {

inline constexpr std::size_t HUGE_PAGE_BYTES = std::size_t(2) << 20;

// `bytes` (a multiple of HUGE_PAGE_BYTES) of zeroed memory aligned to a huge
// page and advised to use huge pages; null when the system refuses. Where
// huge pages are off the memory still works on small ones.
void* map_huge_page_memory(std::size_t bytes) noexcept;

// Gives back what map_huge_page_memory gave, with the same `bytes`.
void unmap_memory(void* p, std::size_t bytes) noexcept;

}  // namespace platform
