/*
 * Tests of PreparedFft, an FFT whose twiddle and swap tables are built once per size. The tables
 * are checked first, against hand-derived values and the counts from prepared_fft_counts. The
 * transforms are then held to two standards: closeness to a direct f64 DFT, and bit identity with
 * straightforward, a plain loop over the same tables that serves as reference for the vector
 * widths. The budgeted forward, which advances through an FftCursor over several calls, is
 * compared with the one-call forward in turn.
 */
#include "fft_core/prepared_fft.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

#include "test_support/alloc_counter.hpp"

namespace prepared_fft_test {

namespace {

using fft_core::FftCursor;
using fft_core::FftError;
using fft_core::PreparedFft;
using fft_core::prepared_fft_counts;

// A fatal ASSERT cannot be used in a function that returns a value, so a failed creation is
// recorded and a default-constructed PreparedFft lets the caller carry on.
PreparedFft make(std::size_t n) {
    auto fft = PreparedFft::create(n);
    EXPECT_TRUE(fft) << n;
    return fft ? std::move(*fft) : PreparedFft{};
}

// Sample i is the complex number re[i] + i·im[i]; both vectors must have the same length.
struct Signal {
    std::vector<float> re;
    std::vector<float> im;
};

// Random values with a sprinkling of signed zeros, so that a path that skips
// a multiplication by a trivial twiddle shows up in the sign bits.
Signal random_signal(std::size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    Signal s{std::vector<float>(n), std::vector<float>(n)};
    for (std::size_t i = 0; i < n; ++i) {
        s.re[i] = dist(rng);
        s.im[i] = dist(rng);
        // Negative zeros land at 3, 10, 17 and so on in the real part, positive ones at 5, 16, 27
        // in the imaginary part. Both meet at index 38.
        if (i % 7 == 3) s.re[i] = -0.0f;
        if (i % 11 == 5) s.im[i] = 0.0f;
    }
    return s;
}

// Compares bit patterns because == would treat 0.0 and -0.0 as equal. Only the real lengths are
// compared, so each signal's imaginary part must be as long as its real part.
bool same_bits(const Signal& a, const Signal& b) {
    if (a.re.size() != b.re.size()) return false;
    for (std::size_t i = 0; i < a.re.size(); ++i) {
        if (std::bit_cast<std::uint32_t>(a.re[i]) != std::bit_cast<std::uint32_t>(b.re[i])) return false;
        if (std::bit_cast<std::uint32_t>(a.im[i]) != std::bit_cast<std::uint32_t>(b.im[i])) return false;
    }
    return true;
}

// The transform written out in its plainest form over the prepared tables:
// every swap, then every stage butterfly by butterfly.
void straightforward(const PreparedFft& fft, Signal& x, bool inverse) {
    const std::size_t n = fft.size();
    // Each index pair is listed once. A list that also held the mirrored pair would swap the two
    // elements back again.
    for (const auto [i, j] : fft.swaps()) {
        std::swap(x.re[i], x.re[j]);
        std::swap(x.im[i], x.im[j]);
    }
    for (std::size_t h = 1; h < n; h *= 2) {
        // Start of this stage's twiddles, as the tables store the largest half-size first. For n =
        // 8 the stages h = 1, 2, 4 read from offsets 6, 4 and 0.
        const std::size_t b = n - 2 * h;
        for (std::size_t group = 0; group < n; group += 2 * h) {
            for (std::size_t k = 0; k < h; ++k) {
                const std::size_t top = group + k, bottom = top + h;
                const float c = fft.cosines()[b + k], s = fft.sines()[b + k];
                float t_re, t_im;
                // The tables hold cosine and sine of positive angles. The inverse multiplies by c
                // + i·s, the forward direction by the conjugate c - i·s, so one table serves both.
                if (inverse) {
                    t_re = c * x.re[bottom] - s * x.im[bottom];
                    t_im = s * x.re[bottom] + c * x.im[bottom];
                } else {
                    t_re = s * x.im[bottom] + c * x.re[bottom];
                    t_im = c * x.im[bottom] - s * x.re[bottom];
                }
                // The bottom element is written first because it needs the old top value; updating
                // the top before it would feed the sum into the difference.
                x.re[bottom] = x.re[top] - t_re;
                x.im[bottom] = x.im[top] - t_im;
                x.re[top] = t_re + x.re[top];
                x.im[top] = t_im + x.im[top];
            }
        }
    }
    // Only the inverse is scaled, once after the last stage, so forward followed by inverse
    // returns the input.
    if (inverse) {
        const float scale = 1.0f / static_cast<float>(n);
        for (std::size_t i = 0; i < n; ++i) {
            x.re[i] *= scale;
            x.im[i] *= scale;
        }
    }
}

TEST(PreparedFft, RefusesSizesOtherThanPowersOfTwoFromTwo) {
    struct Case {
        std::size_t n;
        FftError error;
        const char* text;
    };
    // 2^33 is itself a power of two, so it gets past the shape check and must be refused for its
    // magnitude. Both entry points have to report the same error for each size.
    const Case cases[] = {
        {0, FftError::SizeNotPowerOfTwo, "FFT size must be a power of two >= 2"},
        {1, FftError::SizeNotPowerOfTwo, "FFT size must be a power of two >= 2"},
        {12, FftError::SizeNotPowerOfTwo, "FFT size must be a power of two >= 2"},
        {std::size_t{1} << 33, FftError::SizeTooLarge, "FFT size must fit the bit-reversal table"},
    };
    for (const Case& c : cases) {
        const auto fft = PreparedFft::create(c.n);
        ASSERT_FALSE(fft) << c.n;
        EXPECT_EQ(fft.error(), c.error);
        EXPECT_EQ(fft_core::text(fft.error()), c.text);
        const auto counts = prepared_fft_counts(c.n);
        ASSERT_FALSE(counts) << c.n;
        EXPECT_EQ(counts.error(), c.error);
    }
}

TEST(PreparedFft, TablesOfSizesTwoAndEight) {
    const PreparedFft two = make(2);
    ASSERT_EQ(two.cosines().size(), 1u);
    EXPECT_EQ(two.cosines()[0], 1.0f);
    EXPECT_EQ(two.sines()[0], 0.0f);
    // One-bit indices are their own reversal, so size 2 has nothing to swap.
    EXPECT_TRUE(two.swaps().empty());

    const PreparedFft eight = make(8);
    ASSERT_EQ(eight.cosines().size(), 7u);
    ASSERT_EQ(eight.sines().size(), 7u);
    // Block for half-size 4 (angles 2πk/8), then 2 (2πk/4), then 1 (angle 0).
    const float c45 = std::cos(6.2831855f / 8.0f);
    // The tables are compared exactly, so the expectations are formed in f32, multiplying before
    // dividing; a differently rounded expression could miss by the last bit.
    const float c90 = std::cos((2.0f * 6.2831855f) / 8.0f);
    const float want_cos[] = {1.0f, c45, c90, std::cos((3.0f * 6.2831855f) / 8.0f), 1.0f, c90, 1.0f};
    const float want_sin[] = {0.0f, std::sin(6.2831855f / 8.0f), std::sin((2.0f * 6.2831855f) / 8.0f),
                              std::sin((3.0f * 6.2831855f) / 8.0f), 0.0f, std::sin((2.0f * 6.2831855f) / 8.0f),
                              0.0f};
    for (std::size_t i = 0; i < 7; ++i) {
        EXPECT_EQ(eight.cosines()[i], want_cos[i]) << i;
        EXPECT_EQ(eight.sines()[i], want_sin[i]) << i;
    }
    // With three bits, 1 = 001 pairs with 100 = 4 and 3 = 011 with 110 = 6. The palindromes 0, 2,
    // 5 and 7 stay in place.
    ASSERT_EQ(eight.swaps().size(), 2u);
    EXPECT_EQ(eight.swaps()[0].i, 1u);
    EXPECT_EQ(eight.swaps()[0].j, 4u);
    EXPECT_EQ(eight.swaps()[1].i, 3u);
    EXPECT_EQ(eight.swaps()[1].j, 6u);
}

TEST(PreparedFft, CountsMatchTheBuiltTables) {
    for (const std::size_t n : {2u, 4u, 8u, 32u, 512u, 1024u, 16384u}) {
        const auto counts = prepared_fft_counts(n);
        ASSERT_TRUE(counts);
        const PreparedFft fft = make(n);
        // The stages need n/2 + n/4 + ... + 1 = n - 1 twiddles; for n = 8 that is 4 + 2 + 1 = 7.
        EXPECT_EQ(counts->cosines, n - 1);
        EXPECT_EQ(fft.cosines().size(), counts->cosines);
        EXPECT_EQ(fft.sines().size(), counts->sines);
        EXPECT_EQ(fft.swaps().size(), counts->swap_pairs) << n;
        // Every listed j is i bit-reversed, in increasing order of i.
        const int bits = std::countr_zero(n);
        for (std::size_t p = 0; p < fft.swaps().size(); ++p) {
            const auto [i, j] = fft.swaps()[p];
            std::uint32_t reversed = 0;
            // Moves bit b to the mirrored position: for n = 32, i = 3 is 00011 and becomes 11000 =
            // 24.
            for (int b = 0; b < bits; ++b) reversed |= ((i >> b) & 1u) << (bits - 1 - b);
            EXPECT_EQ(j, reversed);
            EXPECT_LT(i, j);
            if (p > 0) {
                EXPECT_LT(fft.swaps()[p - 1].i, i);
            }
        }
    }
}

TEST(PreparedFft, ImpulseTransforms) {
    for (const std::size_t n : {2u, 8u, 64u, 1024u}) {
        const PreparedFft fft = make(n);
        Signal x{std::vector<float>(n, 0.0f), std::vector<float>(n, 0.0f)};
        x.re[0] = 1.0f;
        fft.forward(x.re, x.im);
        for (std::size_t k = 0; k < n; ++k) {
            // Exact equality is justified: in every stage the bottom inputs are zero wherever the
            // top holds a one, so each butterfly only copies the one, and no rounding takes place.
            ASSERT_EQ(x.re[k], 1.0f) << n << " bin " << k;
            ASSERT_EQ(x.im[k], 0.0f) << n << " bin " << k;
        }
        Signal y{std::vector<float>(n, 0.0f), std::vector<float>(n, 0.0f)};
        y.re[0] = 1.0f;
        fft.inverse(y.re, y.im);
        for (std::size_t k = 0; k < n; ++k) {
            // The reciprocal of a power of two is exact in float, so the scaled inverse can be
            // compared exactly too.
            ASSERT_EQ(y.re[k], 1.0f / static_cast<float>(n)) << n << " bin " << k;
            ASSERT_EQ(y.im[k], 0.0f) << n << " bin " << k;
        }
    }
}

TEST(PreparedFft, MatchesDirectDftWithTheStatedKernels) {
    constexpr std::size_t n = 64;
    const PreparedFft fft = make(n);
    const Signal in = random_signal(n, 11);
    for (const bool inverse : {false, true}) {
        Signal x = in;
        inverse ? fft.inverse(x.re, x.im) : fft.forward(x.re, x.im);
        const double sign = inverse ? 1.0 : -1.0;
        const double scale = inverse ? 1.0 / n : 1.0;
        for (std::size_t k = 0; k < n; ++k) {
            double want_re = 0.0, want_im = 0.0;
            for (std::size_t j = 0; j < n; ++j) {
                // The sign selects the kernel, negative for forward and positive for inverse. The
                // modulo keeps the angle within one turn.
                const double a = sign * 2.0 * std::numbers::pi * static_cast<double>(j * k % n) / n;
                want_re += in.re[j] * std::cos(a) - in.im[j] * std::sin(a);
                want_im += in.re[j] * std::sin(a) + in.im[j] * std::cos(a);
            }
            EXPECT_NEAR(x.re[k], want_re * scale, 1e-4) << "bin " << k << " inverse " << inverse;
            EXPECT_NEAR(x.im[k], want_im * scale, 1e-4) << "bin " << k << " inverse " << inverse;
        }
    }
}

TEST(PreparedFft, ForwardThenInverseRestoresTheInput) {
    for (const std::size_t n : {2u, 4u, 16u, 128u, 4096u}) {
        const PreparedFft fft = make(n);
        const Signal in = random_signal(n, static_cast<unsigned>(n));
        Signal x = in;
        fft.forward(x.re, x.im);
        fft.inverse(x.re, x.im);
        for (std::size_t i = 0; i < n; ++i) {
            ASSERT_NEAR(x.re[i], in.re[i], 1e-5) << n << " at " << i;
            ASSERT_NEAR(x.im[i], in.im[i], 1e-5) << n << " at " << i;
        }
    }
}

// The optimised loops, on 512- and 256-bit vectors where the CPU has them
// and on the 128-bit ones, must not change a single bit of either direction.
TEST(PreparedFft, BitIdenticalToTheStraightforwardAlgorithm) {
    using Width = PreparedFft::VectorWidth;
    // Starting at 2 includes transforms shorter than one 512-bit vector, which holds 16 floats, as
    // well as the short early stages of the larger ones.
    for (std::size_t n = 2; n <= (std::size_t{1} << 15); n *= 2) {
        for (const Width width : {Width::Avx512, Width::Avx, Width::Sse}) {
            PreparedFft fft = make(n);
            // A width that use_vectors turns down is skipped, so how many widths are really
            // compared depends on the machine.
            if (!fft.use_vectors(width)) continue;
            for (const bool inverse : {false, true}) {
                Signal want = random_signal(n, static_cast<unsigned>(n) + inverse);
                Signal got = want;
                straightforward(fft, want, inverse);
                inverse ? fft.inverse(got.re, got.im) : fft.forward(got.re, got.im);
                EXPECT_TRUE(same_bits(got, want))
                    << "size " << n << " inverse " << inverse << " width " << static_cast<int>(width);
            }
        }
    }
}

TEST(PreparedFft, BudgetedForwardMatchesForwardBitForBit) {
    struct Case {
        std::size_t n;
        std::size_t budget;
    };
    const Case cases[] = {{2, 128}, {8, 128}, {256, 128}, {2048, 128}, {16384, 128}, {8, 1},
                          {64, 5},  {1024, 1000}, {512, 2304}, {512, 2305}};
    for (const Case& c : cases) {
        const PreparedFft fft = make(c.n);
        Signal want = random_signal(c.n, 5);
        Signal got = want;
        fft.forward(want.re, want.im);

        // One unit of budget is one swap or one butterfly. Size 8 has 2 swaps and 4 butterflies in
        // each of 3 stages, 14 units in all, so a budget of 1 takes 14 calls. The call count is
        // the total divided by the budget, rounded up, which requires a call to spend leftover
        // budget across stage boundaries.
        const std::size_t total = fft.swaps().size() + (c.n / 2) * static_cast<std::size_t>(std::countr_zero(c.n));
        const std::size_t expected_calls = (total + c.budget - 1) / c.budget;
        FftCursor cursor;
        std::size_t calls = 0;
        bool done = false;
        // Allows one call more than expected, so a transform that never reports completion fails
        // the checks below instead of hanging the test.
        while (!done && calls <= expected_calls) {
            done = fft.forward_budgeted(got.re, got.im, cursor, c.budget);
            ++calls;
        }
        EXPECT_TRUE(done) << c.n << "/" << c.budget;
        EXPECT_EQ(calls, expected_calls) << c.n << "/" << c.budget;
        EXPECT_TRUE(same_bits(got, want)) << c.n << "/" << c.budget;
        // A finished transform stays finished and untouched.
        EXPECT_TRUE(fft.forward_budgeted(got.re, got.im, cursor, c.budget));
        EXPECT_TRUE(same_bits(got, want)) << c.n << "/" << c.budget;
    }

    const PreparedFft fft = make(4096);
    Signal want = random_signal(4096, 9);
    Signal got = want;
    fft.forward(want.re, want.im);
    FftCursor cursor;
    // The largest possible budget must finish in one call; arithmetic that added it to a nonzero
    // position would wrap around.
    EXPECT_TRUE(fft.forward_budgeted(got.re, got.im, cursor, std::numeric_limits<std::size_t>::max()));
    EXPECT_TRUE(same_bits(got, want));
}

TEST(PreparedFft, TransformsAllocateNothing) {
    for (const std::size_t n : {2u, 16u, 256u, 2048u, 16384u}) {
        const PreparedFft fft = make(n);
        Signal x = random_signal(n, 1);
        // The tables and the signal are built before counting starts, so only allocations made by
        // the transforms themselves can show up.
        const std::size_t allocations = test_support::allocations_in([&] {
            for (int round = 0; round < 4; ++round) {
                fft.forward(x.re, x.im);
                fft.inverse(x.re, x.im);
            }
            for (const std::size_t budget : test_support::kBlockSizes) {
                // Each budget needs a fresh cursor, because a finished one returns true at once
                // and would leave the transform unexercised.
                FftCursor cursor;
                while (!fft.forward_budgeted(x.re, x.im, cursor, budget)) {
                }
            }
        });
        EXPECT_EQ(allocations, 0u) << n;
    }
}

TEST(PreparedFftDeathTest, ArraysOfAnotherLengthAreACallerError) {
    const PreparedFft fft = make(8);
    // Only the real part has the wrong length, so a check of the imaginary part alone would not be
    // enough.
    std::vector<float> re(4, 1.0f), im(8, 1.0f);
    FftCursor cursor;
#ifdef BV_DEBUG_CHECKS
    EXPECT_DEATH(fft.forward(re, im), "exactly N");
    EXPECT_DEATH(fft.inverse(re, im), "exactly N");
    EXPECT_DEATH(fft.forward_budgeted(re, im, cursor, 128), "exactly N");
#else
    // Release builds leave the arrays untouched instead of aborting.
    fft.forward(re, im);
    fft.inverse(re, im);
    // The refusal returns false, which keeps it distinct from a finished transform.
    EXPECT_FALSE(fft.forward_budgeted(re, im, cursor, 128));
    EXPECT_EQ(re, std::vector<float>(4, 1.0f));
    EXPECT_EQ(im, std::vector<float>(8, 1.0f));
#endif
}

}  // namespace

}  // namespace prepared_fft_test
