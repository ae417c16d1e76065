/*
 * Checks SpscRing first on one thread, where the test plays both producer and consumer and can
 * predict each returned count, then with a real producer thread against the test's own thread.
 * Items are mostly consecutive integers, so a lost, repeated or misplaced one shows up as a wrong
 * value. The last test runs pushes and pops inside an allocation-counting window.
 */
#include "sync_core/spsc_ring.hpp"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <numeric>
#include <random>
#include <thread>
#include <vector>

#include "test_support/alloc_counter.hpp"

namespace sync_core::spsc_ring_test {
namespace {

struct Frame {
    float left;
    float right;
};
// Two 4-byte floats with no padding.
static_assert(sizeof(Frame) == 8);

std::vector<std::uint64_t> iota_from(std::uint64_t first, std::size_t n) {
    std::vector<std::uint64_t> v(n);
    std::iota(v.begin(), v.end(), first);
    return v;
}

TEST(SpscRing, CapacityIsThePowerOfTwoAtOrAboveTheRequestAndAtLeastTwo) {
    struct Case {
        std::size_t requested;
        std::size_t capacity;
    };
    // 0 and 1 are raised to the minimum of 2, while 32769 is one past a power of two and so
    // doubles to 65536.
    constexpr Case cases[] = {{8, 8}, {5, 8}, {1, 2}, {0, 2}, {2, 2}, {3, 4}, {8192, 8192}, {32768, 32768}, {32769, 65536}};
    for (const auto& c : cases) {
        SpscRing<std::uint64_t> ring(c.requested);
        EXPECT_EQ(ring.capacity(), c.capacity) << c.requested;
        // What it reports is what it holds.
        const auto items = iota_from(0, c.capacity + 5);
        // Five items too many are offered, and later five too many asked for, so both calls have
        // to stop at the capacity.
        EXPECT_EQ(ring.push(items), c.capacity) << c.requested;
        std::vector<std::uint64_t> out(c.capacity + 5);
        ASSERT_EQ(ring.pop(out), c.capacity) << c.requested;
        out.resize(c.capacity);
        EXPECT_EQ(out, std::vector<std::uint64_t>(items.begin(), items.begin() + static_cast<std::ptrdiff_t>(c.capacity)));
    }
}

TEST(SpscRing, PushAndPopArePartialAndNeverOverwriteUnreadItems) {
    SpscRing<std::uint64_t> ring(8);
    EXPECT_EQ(ring.push(iota_from(0, 5)), 5u);
    EXPECT_EQ(ring.push(iota_from(5, 10)), 3u);  // only 3 slots free
    // Had 100 overwritten a slot, the pops below would return it in place of one of 0 to 7.
    EXPECT_EQ(ring.push(iota_from(100, 1)), 0u);  // full

    std::vector<std::uint64_t> out(4);
    EXPECT_EQ(ring.pop(out), 4u);
    EXPECT_EQ(out, iota_from(0, 4));
    // 99 marks slots that pop must leave alone: the ring still holds 4 to 7, so only the first
    // four entries change.
    out.assign(10, 99);
    EXPECT_EQ(ring.pop(out), 4u);
    EXPECT_EQ(std::vector<std::uint64_t>(out.begin(), out.begin() + 4), iota_from(4, 4));
    EXPECT_EQ(out[4], 99u);  // nothing written past the count
    EXPECT_EQ(ring.pop(out), 0u);  // empty

    EXPECT_EQ(ring.push({}), 0u);
    EXPECT_EQ(ring.pop({}), 0u);
}

TEST(SpscRing, TheConsumerSeesItsBacklogAndDropsTheOldestItems) {
    SpscRing<std::uint64_t> ring(8);
    EXPECT_EQ(ring.readable(), 0u);
    EXPECT_EQ(ring.discard(3), 0u);
    ring.push(iota_from(0, 6));
    EXPECT_EQ(ring.readable(), 6u);
    EXPECT_EQ(ring.discard(4), 4u);
    EXPECT_EQ(ring.readable(), 2u);
    // The dropped slots are free for the producer again, across the end.
    EXPECT_EQ(ring.push(iota_from(6, 10)), 6u);
    // The 2 items left plus the 6 just pushed make 8, so asking for 20 drops 8.
    EXPECT_EQ(ring.discard(20), 8u);
    // Both counts now stand at 12, so these items start at slot 12 & 7 = 4; popping them back
    // shows that discard moved past the stale ones.
    ring.push(iota_from(100, 3));
    std::vector<std::uint64_t> out(3);
    EXPECT_EQ(ring.pop(out), 3u);
    EXPECT_EQ(out, iota_from(100, 3));
}

TEST(SpscRing, SlotsKeepCyclingOverManyWraps) {
    // One item at a time, and batches of 3 that split across the buffer's end.
    for (const std::size_t batch : {std::size_t{1}, std::size_t{3}}) {
        SpscRing<std::uint64_t> ring(8);
        std::vector<std::uint64_t> out(batch);
        // With batches of 3 the third push starts at slot 6: two items fill slots 6 and 7, and the
        // last goes to slot 0.
        for (std::uint64_t i = 0; i < (std::uint64_t{1} << 20); i += batch) {
            ASSERT_EQ(ring.push(iota_from(i, batch)), batch);
            ASSERT_EQ(ring.pop(out), batch);
            ASSERT_EQ(out, iota_from(i, batch)) << "batch " << batch << " at " << i;
        }
        EXPECT_EQ(ring.pop(out), 0u);
    }
}

// Two threads hammer the ring with random chunk sizes; the consumer must see
// every item exactly once, in order.
TEST(SpscRing, TwoThreadsPassEveryItemInOrder) {
    struct Case {
        std::size_t capacity;
        std::size_t max_chunk;
        std::uint64_t items;
    };
    // Each largest chunk exceeds its ring's capacity, so pushes and pops can be cut short by size
    // alone as well as by timing.
    constexpr Case cases[] = {{2, 3, 1u << 20}, {8, 11, 1u << 21}, {1024, 1500, 1u << 22}};
    for (const auto& c : cases) {
        const auto ring = SpscRing<std::uint64_t>::create(c.capacity);
        std::thread producer([&] {
            // Fixed seeds repeat the same chunk sizes on each run, although the interleaving of
            // the threads still varies.
            std::mt19937_64 rng(c.capacity);
            std::uniform_int_distribution<std::size_t> chunk(1, c.max_chunk);
            std::vector<std::uint64_t> buf(c.max_chunk);
            std::uint64_t next = 0;
            while (next < c.items) {
                // The final chunk is trimmed so that exactly c.items are sent, which the empty pop
                // after the join relies on.
                const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(chunk(rng), c.items - next));
                std::iota(buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>(n), next);
                const std::size_t k = ring->push(std::span(buf).first(n));
                // Only accepted items count. With capacity 2, a chunk of 3 starting at 0 moves at
                // most 0 and 1, and the next round offers 2 again.
                next += k;
                if (k == 0) std::this_thread::yield();
            }
        });
        std::mt19937_64 rng(c.capacity + 1);
        std::uniform_int_distribution<std::size_t> chunk(1, c.max_chunk);
        std::vector<std::uint64_t> buf(c.max_chunk);
        std::uint64_t expected = 0;
        std::uint64_t mismatches = 0;
        while (expected < c.items) {
            const std::size_t k = ring->pop(std::span(buf).first(chunk(rng)));
            // Mismatches are counted, not asserted here: a fatal assertion would return while the
            // producer is still joinable, and destroying such a std::thread ends the program.
            for (std::size_t i = 0; i < k; ++i) mismatches += buf[i] != expected++;
            if (k == 0) std::this_thread::yield();
        }
        producer.join();
        EXPECT_EQ(mismatches, 0u) << "capacity " << c.capacity;
        EXPECT_EQ(ring->pop(buf), 0u);
    }
}

// While there is room (and items), a push (and a pop) moves everything it was
// asked to, however the other side's calls overlap with it.
TEST(SpscRing, OverlappingCallsNeverComeBackShort) {
    constexpr std::size_t kChunk = 64;
    constexpr std::size_t kCalls = 8192;
    // 2 * 64 * 8192 is 2^20, already a power of two, so the capacity is not rounded up. Half is
    // prefilled and the producer adds the other half, which fits even if nothing is popped
    // meanwhile.
    SpscRing<std::uint64_t> ring(2 * kChunk * kCalls);
    // Pre-filled so the consumer never runs dry; sized so the producer never
    // fills it.
    const auto prefill = iota_from(0, kChunk * kCalls);
    // This thread may push here because the producer thread does not exist yet.
    ASSERT_EQ(ring.push(prefill), prefill.size());

    std::atomic<bool> go{false};
    // A plain counter is enough: only the producer writes it, and it is read after the join.
    std::size_t short_pushes = 0;
    std::thread producer([&] {
        std::vector<std::uint64_t> buf(kChunk, 7);
        // Spins until both sides are ready, so that the two loops overlap as much as possible.
        while (!go.load(std::memory_order_acquire)) {
        }
        for (std::size_t i = 0; i < kCalls; ++i) short_pushes += ring.push(buf) != kChunk;
    });
    std::size_t short_pops = 0;
    std::vector<std::uint64_t> buf(kChunk);
    go.store(true, std::memory_order_release);
    for (std::size_t i = 0; i < kCalls; ++i) short_pops += ring.pop(buf) != kChunk;
    producer.join();
    EXPECT_EQ(short_pushes, 0u);
    EXPECT_EQ(short_pops, 0u);
}

TEST(SpscRing, PushAndPopDoNotAllocate) {
    // The rings and blocks allocate their memory before the window opens.
    const auto samples = SpscRing<float>::create(32768);
    const auto frames = SpscRing<Frame>::create(8192);
    std::vector<float> sample_block(1024, 0.25f);
    std::vector<Frame> frame_block(1024, Frame{0.5f, -0.5f});
    // The window counts only the calling thread, so both sides of each ring run on it.
    const std::size_t allocations = test_support::allocations_in([&] {
        for (int round = 0; round < 20; ++round) {
            // The sizes add up to 5659 items a round, or 113180 over 20 rounds, so both rings wrap
            // several times. The largest size, 1024, equals the block length.
            for (const std::size_t n : test_support::kBlockSizes) {
                samples->push(std::span(sample_block).first(n));
                frames->push(std::span(frame_block).first(n));
                samples->pop(std::span(sample_block).first(n));
                frames->pop(std::span(frame_block).first(n));
            }
        }
    });
    EXPECT_EQ(allocations, 0u);
}

}  // namespace
}  // namespace sync_core::spsc_ring_test
