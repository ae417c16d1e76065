/*
 * Tests of fft_in_place, the FFT that works directly on the caller's two arrays. They cover the
 * refused lengths with their error texts, the trivial lengths that pass through unchanged, and the
 * numerical result in both directions. The inverse is expected without a 1/n factor, so callers
 * who want the original signal back must scale it themselves.
 */
#include "fft_core/radix.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

namespace radix_test {

namespace {

using fft_core::FftError;
using fft_core::fft_in_place;

TEST(FftInPlace, RefusesUnequalLengthsAndOtherLengthsThanPowersOfTwo) {
    // Four is a valid length, so only the mismatch with three can cause the refusal.
    std::vector<float> re(4), im(3);
    const auto unequal = fft_in_place(re, im, false);
    ASSERT_FALSE(unequal);
    EXPECT_EQ(unequal.error().kind, FftError::UnequalLengths);
    EXPECT_EQ(unequal.error().text(), "FFT real and imaginary slices must have equal length");

    std::vector<float> re6(6), im6(6);
    const auto six = fft_in_place(re6, im6, true);
    ASSERT_FALSE(six);
    EXPECT_EQ(six.error().kind, FftError::LengthNotPowerOfTwo);
    // The text includes the offending length, which the error carries alongside its kind.
    EXPECT_EQ(six.error().text(), "FFT length must be a power of two (or 0/1), got 6");
}

TEST(FftInPlace, LengthsZeroAndOneAreLeftAsTheyAre) {
    std::vector<float> none;
    EXPECT_TRUE(fft_in_place(none, none, false));
    std::vector<float> re{-2.5f}, im{0.75f};
    ASSERT_TRUE(fft_in_place(re, im, false));
    EXPECT_EQ(re[0], -2.5f);
    EXPECT_EQ(im[0], 0.75f);
}

TEST(FftInPlace, ImpulseGivesOnesInBothDirections) {
    for (const bool inverse : {false, true}) {
        std::vector<float> re(32, 0.0f), im(32, 0.0f);
        re[0] = 1.0f;
        ASSERT_TRUE(fft_in_place(re, im, inverse));
        for (std::size_t k = 0; k < re.size(); ++k) {
            // One in both directions: a scaled inverse would give 1/32 here.
            EXPECT_EQ(re[k], 1.0f) << k;
            EXPECT_EQ(im[k], 0.0f) << k;
        }
    }
}

// The kernel signs are what the callers rely on: compare with a plain DFT.
TEST(FftInPlace, MatchesDirectDftWithTheStatedKernels) {
    constexpr std::size_t n = 64;
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    std::vector<float> in_re(n), in_im(n);
    for (std::size_t i = 0; i < n; ++i) {
        in_re[i] = dist(rng);
        in_im[i] = dist(rng);
    }
    for (const bool inverse : {false, true}) {
        std::vector<float> re = in_re, im = in_im;
        ASSERT_TRUE(fft_in_place(re, im, inverse));
        const double sign = inverse ? 1.0 : -1.0;
        for (std::size_t k = 0; k < n; ++k) {
            double want_re = 0.0, want_im = 0.0;
            for (std::size_t j = 0; j < n; ++j) {
                // The f64 reference reduces j * k modulo n to keep the angle within one turn, and
                // applies no scale to either direction.
                const double a = sign * 2.0 * std::numbers::pi * static_cast<double>(j * k % n) / n;
                want_re += in_re[j] * std::cos(a) - in_im[j] * std::sin(a);
                want_im += in_re[j] * std::sin(a) + in_im[j] * std::cos(a);
            }
            EXPECT_NEAR(re[k], want_re, 1e-4) << "bin " << k << " inverse " << inverse;
            EXPECT_NEAR(im[k], want_im, 1e-4) << "bin " << k << " inverse " << inverse;
        }
    }
}

}  // namespace

}  // namespace radix_test
