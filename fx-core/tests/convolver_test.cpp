/*
 * Checks a convolver that computes the first partition of an impulse response as a direct sum and
 * the rest, its tail, through FFTs. The helpers build signals, feed them to process in pieces and
 * return the output, which is compared bit for bit where the arithmetic is pinned and within a
 * tolerance where FFT results meet ideal values. A Convolver carries signal history from call to
 * call, so independent runs need a new object, a reset or a new impulse between them.
 */
#include "fx_core/convolver.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "fx_core/cabinet.hpp"
#include "test_support/alloc_counter.hpp"
#include "test_support/digest.hpp"
#include "test_support/signals.hpp"

namespace fx_core::convolver_test {
namespace {

using test_support::noise;

// x delayed by d samples, silence before.
std::vector<float> delayed(const std::vector<float>& x, std::size_t d) {
    // Starting at d keeps n - d from wrapping below zero; with d at or past the end the loop does
    // not run and the result is all silence.
    std::vector<float> y(x.size(), 0.0f);
    for (std::size_t n = d; n < x.size(); ++n) y[n] = x[n - d];
    return y;
}

std::vector<float> lone_tap(std::size_t index) {
    // The length is index + 1, so the tap position alone decides whether a tail exists: with
    // partitions of 128, index 127 still fits the head and index 128 needs one tail partition.
    std::vector<float> h(index + 1, 0.0f);
    h[index] = 1.0f;
    return h;
}

// x is taken by value because process works in place, so the caller keeps its signal for the
// comparison. piece must not be zero, or start would not advance. The last piece may be shorter:
// 700 samples in pieces of 45 end with one of 25.
std::vector<float> convolve(Convolver& c, std::vector<float> x, std::size_t piece) {
    for (std::size_t start = 0; start < x.size(); start += piece) {
        c.process(std::span<float>(x).subspan(start, std::min(piece, x.size() - start)));
    }
    return x;
}

// Linear convolution in f64: the reference for the partitioned result.
std::vector<double> reference(const std::vector<float>& x, const std::vector<float>& h) {
    std::vector<double> y(x.size(), 0.0);
    for (std::size_t n = 0; n < x.size(); ++n) {
        // The test k <= n treats input before the first sample as silence and keeps the unsigned n
        // - k from wrapping.
        for (std::size_t k = 0; k < h.size() && k <= n; ++k) y[n] += static_cast<double>(h[k]) * x[n - k];
    }
    return y;
}

// Comparing bit patterns tells 0.0f from -0.0f, which == would not. A failed ASSERT leaves only
// this helper; the calling test carries on.
void expect_bits_equal(const std::vector<float>& a, const std::vector<float>& b) {
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        ASSERT_EQ(std::bit_cast<std::uint32_t>(a[i]), std::bit_cast<std::uint32_t>(b[i])) << "sample " << i;
    }
}

TEST(Convolver, PartitionSizeAndTailCount) {
    struct Case {
        std::size_t requested;
        std::size_t impulse_length;
        std::size_t p;
        std::size_t tail_partitions;
    };
    // The request is rounded up to a power of two and held between 16 and 4096. The tail is what
    // the first partition leaves over, rounded up: 2880 taps at 128 fill 22.5 partitions, so 23 in
    // all and 22 in the tail.
    const Case cases[] = {
        {0, 10, 16, 0},       {1, 16, 16, 0},      {16, 17, 16, 1},    {17, 64, 32, 1},
        {100, 128, 128, 0},   {100, 129, 128, 1},  {128, 2880, 128, 22}, {10000, 9000, 4096, 2},
        {4096, 0, 4096, 0},
    };
    for (const Case& c : cases) {
        const std::vector<float> h(c.impulse_length, 0.5f);
        const Convolver conv(h, c.requested);
        EXPECT_EQ(conv.partition_size(), c.p) << c.requested;
        EXPECT_EQ(conv.impulse_length(), c.impulse_length) << c.requested;
        EXPECT_EQ(conv.tail_partitions(), c.tail_partitions) << c.requested;
    }
}

TEST(Convolver, UnitImpulseIsIdentityAndHeadTapsDelayExactly) {
    const std::vector<float> x = noise(1500, 1);
    for (std::size_t requested : {16u, 128u}) {
        // The last delay, requested - 1, is the final tap of the head, so none of these impulses
        // has a tail and exact bits can be asked for.
        for (std::size_t delay : {std::size_t{0}, std::size_t{1}, std::size_t{5}, requested - 1}) {
            Convolver c(lone_tap(delay), requested);
            const std::vector<float> y = convolve(c, x, 100);
            expect_bits_equal(y, delayed(x, delay));
        }
    }
}

TEST(Convolver, HeadIsTheDirectSumInTapOrder) {
    // With no tail the output is pinned bit for bit: newest input times tap 0
    // first, then older inputs, in f32.
    const std::vector<float> x = noise(700, 11);
    for (std::size_t length : {std::size_t{16}, std::size_t{100}, std::size_t{128}}) {
        const std::vector<float> h = noise(length, 12, 0.3f);
        Convolver c(h, 128);
        const std::vector<float> y = convolve(c, x, 45);
        std::vector<float> expected(x.size());
        for (std::size_t n = 0; n < x.size(); ++n) {
            float sum = 0.0f;
            // The sum covers all 128 head taps even when the impulse has 16, with zeros for the
            // rest. The order matters because float addition rounds at each step, and another
            // order could give other bits.
            for (std::size_t i = 0; i < 128; ++i) {
                const float tap = i < h.size() ? h[i] : 0.0f;
                sum += (n >= i ? x[n - i] : 0.0f) * tap;
            }
            // Adding 0.0f changes no value except a negative zero, which becomes positive.
            expected[n] = 0.0f + sum;
        }
        expect_bits_equal(y, expected);
    }
}

TEST(Convolver, TailTapsDelayWithoutAddedLatency) {
    // Taps from P on go through the FFT path, so allow f32 transform noise.
    constexpr std::size_t p = 128;
    const std::vector<float> x = noise(3000, 2);
    // Delays 128 and 255 are the first and last tap of the first tail partition; 391 lies in the
    // third. Output at sample 128 already needs input sample 0, so a tail that came a partition
    // late would fail here.
    for (std::size_t delay : {p, p + 3, 2 * p - 1, 3 * p + 7}) {
        Convolver c(lone_tap(delay), p);
        const std::vector<float> y = convolve(c, x, 64);
        for (std::size_t n = 0; n < y.size(); ++n) {
            const float expected = n >= delay ? x[n - delay] : 0.0f;
            ASSERT_NEAR(y[n], expected, 2e-6f) << "delay " << delay << " sample " << n;
        }
    }
}

TEST(Convolver, MatchesLinearConvolution) {
    struct Case {
        std::size_t requested;
        std::size_t impulse_length;
    };
    // The tails have 18, 5, 22 and 0 partitions, so the last case runs the head alone.
    const Case cases[] = {{16, 300}, {128, 700}, {128, 2880}, {64, 64}};
    const std::vector<float> x = noise(4000, 3, 0.5f);
    for (const Case& k : cases) {
        const std::vector<float> h = noise(k.impulse_length, 4, 0.2f);
        Convolver c(h, k.requested);
        // Pieces of 333 do not line up with partitions of 16, 64 or 128, so partition ends fall in
        // the middle of calls.
        const std::vector<float> y = convolve(c, x, 333);
        const std::vector<double> r = reference(x, h);
        for (std::size_t n = 0; n < y.size(); ++n) {
            ASSERT_NEAR(y[n], r[n], 2e-5) << "length " << k.impulse_length << " sample " << n;
        }
    }
}

TEST(Convolver, OutputDoesNotDependOnHowBlocksAreSplit) {
    const std::vector<float> h = cabinet_response(design_cabinet(CabinetVoicing{5}, 48000));
    const std::vector<float> x = noise(6000, 5);
    Convolver whole(h, 128);
    const std::vector<float> expected = convolve(whole, x, x.size());
    // The sizes include single samples, one exact partition, one sample more than a partition, and
    // pieces spanning several partitions.
    for (std::size_t piece : {1u, 7u, 1000u, 128u, 129u}) {
        Convolver c(h, 128);
        expect_bits_equal(convolve(c, x, piece), expected);
    }

    // Irregular splits, including empty blocks.
    Convolver c(h, 128);
    std::vector<float> y = x;
    std::size_t start = 0;
    for (std::size_t i = 0; start < y.size(); ++i) {
        const std::size_t size = std::min(test_support::kBlockSizes[i % std::size(test_support::kBlockSizes)], y.size() - start);
        c.process(std::span<float>(y).subspan(start, size));
        // An empty block must leave the state alone; if it moved the position, the following
        // samples would no longer match.
        c.process(std::span<float>(y).subspan(start, 0));
        start += size;
    }
    expect_bits_equal(y, expected);
}

TEST(Convolver, ResetClearsSignalButKeepsImpulse) {
    const std::vector<float> h = noise(1000, 6, 0.3f);
    const std::vector<float> x = noise(2000, 7);
    Convolver used(h, 128);
    convolve(used, x, 77);
    used.reset();
    // The last old input would sound for 999 more samples through 1000 taps, so 1000 samples of
    // silence expose anything that reset left behind.
    const std::vector<float> silence = convolve(used, std::vector<float>(1000, 0.0f), 50);
    EXPECT_TRUE(std::all_of(silence.begin(), silence.end(), [](float s) { return s == 0.0f; }));

    // The silence stopped 104 samples into a partition (1000 = 7 * 128 + 104). A second reset
    // brings the position back to a partition start, as in the fresh convolver.
    used.reset();
    Convolver fresh(h, 128);
    expect_bits_equal(convolve(used, x, 90), convolve(fresh, x, 90));
}

TEST(Convolver, SetImpulseReplacesResponseWithinCapacity) {
    const std::vector<float> x = noise(1200, 8);
    Convolver c(noise(500, 9), 128);
    // Capacity is the first impulse rounded up to whole partitions: 500 taps take 4 * 128 = 512.
    EXPECT_EQ(c.capacity(), 512u);

    // A shorter impulse: plain one-sample delay, nothing left of the old tail.
    c.set_impulse(lone_tap(1));
    EXPECT_EQ(c.tail_partitions(), 0u);
    expect_bits_equal(convolve(c, x, 100), delayed(x, 1));

    // A longer one is cut at the capacity instead of growing the storage.
    std::vector<float> long_impulse(2000, 0.0f);
    long_impulse[3] = 1.0f;
    long_impulse[1500] = 1.0f;
    // The long impulse is built before the counted region, so only set_impulse itself is measured.
    std::size_t allocations = test_support::allocations_in([&] { c.set_impulse(long_impulse); });
    EXPECT_EQ(allocations, 0u);
    EXPECT_EQ(c.impulse_length(), 512u);
    EXPECT_EQ(c.tail_partitions(), 3u);
    const std::vector<float> delayed3 = delayed(x, 3);
    // The convolver has just processed x with the previous impulse. The first three outputs must
    // still be near zero, so set_impulse has to drop the old signal too. The tap at 1500 lies
    // beyond 512 and must not be heard.
    const std::vector<float> y = convolve(c, x, 100);
    for (std::size_t n = 0; n < y.size(); ++n) ASSERT_NEAR(y[n], delayed3[n], 2e-6f) << n;
}

// Output bits with a cabinet response at the engine's partition size, fed in
// uneven pieces; the digest comes from the straightforward implementation and
// pins any restructuring of it. The 128-bit paths must give the same bits as
// the 256- and 512-bit ones.
TEST(Convolver, CabinetOutputBitsArePinned) {
    using Width = Convolver::VectorWidth;
    const std::vector<float> impulse = cabinet_response(design_cabinet(CabinetVoicing{5}, 48000));
    for (const Width width : {Width::Avx512, Width::Avx, Width::Sse}) {
        Convolver c(impulse, 128);
        // A width that use_vectors turns down is skipped, so the test covers as many widths as it
        // accepts.
        if (!c.use_vectors(width)) continue;
        std::vector<float> x = noise(6000, 77, 0.8f);
        std::size_t start = 0;
        for (std::size_t k = 0; start < x.size(); ++k) {
            // Piece sizes run 1, 62, 123, 184, 45 and so on, between 1 and 200, with the last cut
            // to what is left.
            const std::size_t n = std::min<std::size_t>(x.size() - start, 1 + (k * 61) % 200);
            c.process(std::span<float>(x).subspan(start, n));
            start += n;
        }
        EXPECT_EQ(test_support::bits_digest(x), 0xa582a37b666ba62cull) << "width " << static_cast<int>(width);
    }
}

TEST(Convolver, RealTimeCallsDoNotAllocate) {
    const std::vector<float> h = cabinet_response(design_cabinet(CabinetVoicing{5}, 48000));
    Convolver c(h, 128);
    std::vector<float> block = noise(1024, 10);
    const std::size_t allocations = test_support::allocations_in([&] {
        for (int round = 0; round < 3; ++round) {
            // The block is reused in place, so its contents change from call to call; only the
            // allocation count matters. first(size) needs block sizes of at most 1024.
            for (std::size_t size : test_support::kBlockSizes) c.process(std::span<float>(block).first(size));
            c.reset();
        }
        c.set_impulse(h);
        for (std::size_t size : test_support::kBlockSizes) c.process(std::span<float>(block).first(size));
    });
    EXPECT_EQ(allocations, 0u);
}

}  // namespace
}  // namespace fx_core::convolver_test
