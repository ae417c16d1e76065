/*
 * Maps anonymous memory that starts on a huge page boundary, by asking for one huge page more than
 * needed and cutting the excess from both ends.
 */
#include "platform/memory.hpp"

#include <sys/mman.h>

#include <cstdint>

namespace platform {

void* map_huge_page_memory(std::size_t bytes) noexcept {
    if (bytes + HUGE_PAGE_BYTES < bytes) return nullptr;
    void* raw = ::mmap(nullptr, bytes + HUGE_PAGE_BYTES, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) return nullptr;
    // Keep the aligned middle; the slack either side goes back at once.
    const auto start = reinterpret_cast<std::uintptr_t>(raw);
    // Rounds up to the next multiple of the huge page size; the mask works only for a power of
    // two, and an aligned start stays where it is.
    const std::uintptr_t aligned = (start + HUGE_PAGE_BYTES - 1) & ~(std::uintptr_t(HUGE_PAGE_BYTES) - 1);
    if (aligned > start) ::munmap(raw, aligned - start);
    const std::uintptr_t end = start + bytes + HUGE_PAGE_BYTES;
    if (end > aligned + bytes) ::munmap(reinterpret_cast<void*>(aligned + bytes), end - (aligned + bytes));
    void* p = reinterpret_cast<void*>(aligned);
    ::madvise(p, bytes, MADV_HUGEPAGE);
    return p;
}

void unmap_memory(void* p, std::size_t bytes) noexcept {
    if (p != nullptr) ::munmap(p, bytes);
}

}  // namespace platform
