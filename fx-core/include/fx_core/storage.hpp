#pragma once
// Planned storage of a node or a graph: bytes and number of heap blocks, added
// with overflow checks so an absurd plan is refused before anything allocates.
#include <cstdint>
#include <expected>
#include <initializer_list>
#include <string_view>

namespace fx_core {

enum class HistoryLayoutError : std::uint8_t {
    InvalidShape = 0,
    CapacityOverflow = 1,
};

constexpr std::string_view text(HistoryLayoutError e) noexcept {
    return e == HistoryLayoutError::InvalidShape ? "InvalidShape" : "CapacityOverflow";
}

struct StorageSize {
    std::uint64_t bytes = 0;
    std::uint64_t allocations = 0;

    friend constexpr bool operator==(const StorageSize&, const StorageSize&) = default;
};

// a + b field by field; a carry out of 64 bits in either field is an overflow.
constexpr std::expected<StorageSize, HistoryLayoutError> storage_add(StorageSize a, StorageSize b) noexcept {
    StorageSize out;
    if (__builtin_add_overflow(a.bytes, b.bytes, &out.bytes) ||
        __builtin_add_overflow(a.allocations, b.allocations, &out.allocations)) {
        return std::unexpected(HistoryLayoutError::CapacityOverflow);
    }
    return out;
}

// Sum of any number of sizes, added in argument order.
constexpr std::expected<StorageSize, HistoryLayoutError> storage_sum(std::initializer_list<StorageSize> sizes) noexcept {
    StorageSize total;
    for (const StorageSize& s : sizes) {
        auto next = storage_add(total, s);
        if (!next) return next;
        total = *next;
    }
    return total;
}

}  // namespace fx_core
