/*
 * Tests of hann_magnitudes, which turns samples into the N/2 + 1 magnitudes of a windowed
 * transform. The tests pin down how the requested size becomes N, what silent or constant input
 * yields, and which samples the window covers. For the last point a slow f64 reference recomputes
 * the whole chain, and the results are compared bin by bin.
 */
#include "fft_core/magnitudes.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

namespace magnitudes_test {

namespace {

using fft_core::hann_magnitudes;

TEST(HannMagnitudes, SizeIsRoundedUpToAPowerOfTwoOfAtLeastTwo) {
    const std::vector<float> samples(5000, 0.25f);
    struct Case {
        std::size_t fft_size;
        std::size_t values;
    };
    // The result length reveals the size chosen: 3000 rounds up to 4096 and gives 4096/2 + 1 =
    // 2049 values, while 4097 needs 8192 and gives 4097. Sizes 0 and 1 become 2.
    for (const Case c : {Case{0, 2}, Case{1, 2}, Case{2, 2}, Case{3, 3}, Case{3000, 2049}, Case{4096, 2049},
                         Case{4097, 4097}}) {
        EXPECT_EQ(hann_magnitudes(samples, c.fft_size).size(), c.values) << "size " << c.fft_size;
    }
}

TEST(HannMagnitudes, NoSamplesOrAConstantGiveZeros) {
    const auto empty = hann_magnitudes({}, 3000);
    ASSERT_EQ(empty.size(), 2049u);
    for (const float m : empty) EXPECT_EQ(m, 0.0f);

    // The mean is removed before windowing, so a DC offset leaves only the
    // rounding of the f32 mean (a kept offset would give about 350 at bin 0).
    const std::vector<float> constant(1000, 0.7f);
    const auto flat = hann_magnitudes(constant, 1024);
    ASSERT_EQ(flat.size(), 513u);
    for (const float m : flat) EXPECT_LT(m, 1e-2f);
}

// Reference in f64: mean removed, symmetric Hann over the m samples used,
// zero padding up to N, plain DFT.
std::vector<double> reference(const std::vector<float>& samples, std::size_t n) {
    const std::size_t m = std::min(n, samples.size());
    double mean = 0.0;
    for (std::size_t j = 0; j < m; ++j) mean += samples[j];
    mean /= static_cast<double>(m);
    // A single sample would make the window's divisor m - 1 zero. Callers must pass at least one
    // sample, since the mean divides by m.
    const double d = m == 1 ? 1.0 : static_cast<double>(m - 1);
    std::vector<double> out(n / 2 + 1);
    for (std::size_t k = 0; k <= n / 2; ++k) {
        double re = 0.0, im = 0.0;
        for (std::size_t j = 0; j < m; ++j) {
            const double w = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(j) / d);
            const double x = (samples[j] - mean) * w;
            // Reducing j * k modulo n keeps the angle within one turn without changing the kernel,
            // so large products cost no precision.
            const double a = -2.0 * std::numbers::pi * static_cast<double>(j * k % n) / static_cast<double>(n);
            re += x * std::cos(a);
            im += x * std::sin(a);
        }
        out[k] = std::hypot(re, im);
    }
    return out;
}

TEST(HannMagnitudes, WindowSpansOnlyTheSamplesUsed) {
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    std::vector<float> samples(300);
    for (float& s : samples) s = dist(rng) + 0.3f;

    struct Case {
        std::size_t count;  // samples offered
        std::size_t fft_size;
    };
    for (const Case c : {Case{100, 256}, Case{256, 256}, Case{300, 256}, Case{3, 4}, Case{37, 50}}) {
        const std::vector<float> used(samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(c.count));
        const auto got = hann_magnitudes(used, c.fft_size);
        // Recovers N from the bin count, inverting N/2 + 1: a requested 50 becomes 64, giving 33
        // bins, and 33 * 2 - 2 = 64.
        const auto want = reference(used, got.size() * 2 - 2);
        ASSERT_EQ(got.size(), want.size());
        for (std::size_t k = 0; k < got.size(); ++k) {
            EXPECT_NEAR(got[k], want[k], 2e-4 * (1.0 + want[k])) << "count " << c.count << " bin " << k;
        }
    }
}

}  // namespace

}  // namespace magnitudes_test
