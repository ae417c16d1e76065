#pragma once
// Wait-free queue between exactly one producer thread and one consumer thread
// (captured frames, tuner samples, returned rack boxes). Each side owns its
// own count and only reads the other's, so a push and a pop may run at the
// same time and neither ever fails or waits because of the other: a short
// count means the ring was full (push) or empty (pop), nothing else.
#include <algorithm>
#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <span>
#include <type_traits>

namespace sync_core {

// Separate lines keep the producer's and the consumer's counters from
// bouncing one cache line between the two cores.
inline constexpr std::size_t CACHE_LINE_BYTES = 64;

template <class T>
class SpscRing {
    static_assert(std::is_trivially_copyable_v<T>, "ring items are copied as plain bytes");

public:
    // Smallest power of two that holds the request, at least 2.
    static constexpr std::size_t capacity_for(std::size_t requested) noexcept {
        constexpr std::size_t largest = std::size_t{1} << (std::numeric_limits<std::size_t>::digits - 1);
        return std::bit_ceil(std::clamp<std::size_t>(requested, 2, largest));
    }

    explicit SpscRing(std::size_t requested_capacity)
        : capacity_(capacity_for(requested_capacity)),
          mask_(capacity_ - 1),
          buffer_(std::make_unique<T[]>(capacity_)) {}

    // The two threads share the ring through this pointer; create it before
    // handing it out so the audio thread never holds the last reference.
    static std::shared_ptr<SpscRing> create(std::size_t requested_capacity) {
        return std::make_shared<SpscRing>(requested_capacity);
    }

    SpscRing(const SpscRing&) = delete;
    SpscRing& operator=(const SpscRing&) = delete;

    std::size_t capacity() const noexcept { return capacity_; }

    // Producer side only. Accepts as many items as fit, oldest first; never
    // overwrites unread items.
    std::size_t push(std::span<const T> items) noexcept {
        const std::uint64_t write = producer_.count.load(std::memory_order_relaxed);
        std::uint64_t free = capacity_ - (write - producer_.seen_other);
        if (free < items.size()) {
            // Acquire pairs with the consumer's release so its reads of the
            // slots we are about to reuse have finished.
            producer_.seen_other = consumer_.count.load(std::memory_order_acquire);
            free = capacity_ - (write - producer_.seen_other);
        }
        const std::size_t k = static_cast<std::size_t>(std::min<std::uint64_t>(free, items.size()));
        copy_in(write, items.first(k));
        producer_.count.store(write + k, std::memory_order_release);
        return k;
    }

    // Consumer side only. Moves as many items as are ready into destination.
    std::size_t pop(std::span<T> destination) noexcept {
        const std::uint64_t read = consumer_.count.load(std::memory_order_relaxed);
        std::uint64_t available = consumer_.seen_other - read;
        if (available < destination.size()) {
            // Acquire pairs with the producer's release so the items are visible.
            consumer_.seen_other = producer_.count.load(std::memory_order_acquire);
            available = consumer_.seen_other - read;
        }
        const std::size_t k = static_cast<std::size_t>(std::min<std::uint64_t>(available, destination.size()));
        copy_out(read, destination.first(k));
        consumer_.count.store(read + k, std::memory_order_release);
        return k;
    }

    // Consumer side only. How many items are ready to pop now.
    std::size_t readable() noexcept {
        // Acquire pairs with the producer's release, as in pop.
        consumer_.seen_other = producer_.count.load(std::memory_order_acquire);
        return static_cast<std::size_t>(consumer_.seen_other - consumer_.count.load(std::memory_order_relaxed));
    }

    // Consumer side only. Drops up to `count` of the oldest ready items
    // without reading them; returns how many went.
    std::size_t discard(std::size_t count) noexcept {
        const std::uint64_t read = consumer_.count.load(std::memory_order_relaxed);
        std::uint64_t available = consumer_.seen_other - read;
        if (available < count) {
            consumer_.seen_other = producer_.count.load(std::memory_order_acquire);
            available = consumer_.seen_other - read;
        }
        const std::size_t k = static_cast<std::size_t>(std::min<std::uint64_t>(available, count));
        // Release pairs with the producer's acquire, as in pop.
        consumer_.count.store(read + k, std::memory_order_release);
        return k;
    }

private:
    struct alignas(CACHE_LINE_BYTES) Side {
        std::atomic<std::uint64_t> count{0};  // items this side has ever moved
        std::uint64_t seen_other = 0;         // last count read from the other side
    };

    void copy_in(std::uint64_t count, std::span<const T> items) noexcept {
        const std::size_t slot = static_cast<std::size_t>(count) & mask_;
        const std::size_t first = std::min(items.size(), capacity_ - slot);
        std::copy_n(items.data(), first, buffer_.get() + slot);
        std::copy_n(items.data() + first, items.size() - first, buffer_.get());
    }

    void copy_out(std::uint64_t count, std::span<T> destination) const noexcept {
        const std::size_t slot = static_cast<std::size_t>(count) & mask_;
        const std::size_t first = std::min(destination.size(), capacity_ - slot);
        std::copy_n(buffer_.get() + slot, first, destination.data());
        std::copy_n(buffer_.get(), destination.size() - first, destination.data() + first);
    }

    const std::size_t capacity_;
    const std::size_t mask_;
    const std::unique_ptr<T[]> buffer_;
    Side producer_;
    Side consumer_;
};

}  // namespace sync_core
