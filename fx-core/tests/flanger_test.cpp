/*
 * Drives the flanger through its storage planning, prepare, process, update and reset calls and
 * checks the results against values worked out by hand. Most tests start from the default
 * parameters, override a few rows by index, build a node with make(), then feed it a ramp to read
 * delays directly or seeded noise to compare two nodes frame by frame. Planning comes before
 * preparing, since prepare_flanger takes the planned storage. The last test counts allocations
 * made after preparation.
 */
#include "fx_core/flanger.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "test_support/alloc_counter.hpp"

namespace fx_core::flanger_test {
namespace {

// Rows are addressed by number in the tests: 0 sweep rate in Hz, 1 delay and 2 depth in
// milliseconds, 3 feedback, 4 feedback lowpass cutoff in Hz, 5 right phase in degrees, 6 invert, 7
// dry/wet. Reordering the descriptors changes what each test sets.
FlangerValues defaults() {
    FlangerValues v{};
    for (std::size_t i = 0; i < v.size(); ++i) v[i] = FLANGER_DESCRIPTORS[i].default_value;
    return v;
}

FlangerState make(const FlangerValues& v, double rate = 48000.0) {
    auto storage = flanger_storage(rate);
    EXPECT_TRUE(storage.has_value());
    return prepare_flanger(*storage, v);
}

// The top 24 bits fit a float exactly, so the result lies in -0.5 up to but not including 0.5. The
// seed advances by reference.
float noise(std::uint32_t& s) {
    s = s * 1664525u + 1013904223u;
    return static_cast<float>(s >> 8) / 16777216.0f - 0.5f;
}

TEST(Flanger, StoragePlansTwentyMillisecondLines) {
    auto storage = flanger_storage(48000.0);
    ASSERT_TRUE(storage.has_value());
    EXPECT_EQ(storage->layout.lines[0].frames, 963u);
    EXPECT_EQ(storage->layout.lines[1].frames, 963u);
    EXPECT_EQ(storage->layout.size, (StorageSize{2 * 3852, 2}));
    EXPECT_EQ(storage->sample_rate, 48000.0);
}

// With a ramp input and no feedback the cubic read is exact, so the delay of
// each frame is the frame index minus the output.
struct Sweep {
    // Start values lie outside the possible delays, so the first measured frame replaces both.
    // Only the left channel feeds them.
    double min_left = 1e9, max_left = -1e9;
    std::vector<double> left, right;
};

Sweep measure_sweep(FlangerValues v, int frames) {
    v[3] = 0.0;  // no feedback
    v[6] = 0.0;
    v[7] = 1.0;
    auto node = make(v);
    Sweep out;
    for (int n = 0; n < frames; ++n) {
        const auto x = static_cast<float>(n);
        const auto [l, r] = process_flanger(node, x, x);
        if (n < 500) continue;  // heads still reading the zeroed start
        const double dl = n - static_cast<double>(l);
        out.left.push_back(dl);
        out.right.push_back(n - static_cast<double>(r));
        out.min_left = std::min(out.min_left, dl);
        out.max_left = std::max(out.max_left, dl);
    }
    return out;
}

TEST(Flanger, DepthLimitedSoTheSweepStaysAboveTwoFrames) {
    FlangerValues v = defaults();
    v[0] = 8.0;  // one cycle every 6000 frames
    v[1] = 0.4;  // 19.2 frames
    // 19.2 - 2 leaves 17.2 frames of depth, so the sweep runs from 2.0 to 19.2 + 17.2 = 36.4
    // frames.
    v[2] = 8.0;  // 384 frames asked, 17.2 allowed
    const Sweep s = measure_sweep(v, 6200);
    EXPECT_NEAR(s.min_left, 2.0, 2e-3);
    EXPECT_NEAR(s.max_left, 2.0 * 19.2 - 2.0, 2e-3);
}

TEST(Flanger, RightPhaseShiftsTheRightSweep) {
    FlangerValues v = defaults();
    v[0] = 8.0;
    v[1] = 6.0;  // 288 frames
    v[2] = 2.0;  // 96 frames
    v[5] = 0.0;
    const Sweep same = measure_sweep(v, 1000);
    EXPECT_EQ(same.left, same.right);

    v[5] = 90.0;
    const Sweep quarter = measure_sweep(v, 7000);
    // The right delay at frame n equals the left delay a quarter cycle later.
    for (std::size_t i = 0; i + 1500 < quarter.left.size(); i += 97) {
        EXPECT_NEAR(quarter.right[i], quarter.left[i + 1500], 2e-3) << i;
    }
}

TEST(Flanger, InvertNegatesTheWetOnlyAtFullWet) {
    FlangerValues v = defaults();
    v[3] = 0.0;
    // Any dry share would keep its sign and break the exact negation.
    v[7] = 1.0;
    auto plain = make(v);
    v[6] = 1.0;
    auto inverted = make(v);
    std::uint32_t seed = 3;
    for (int i = 0; i < 4000; ++i) {
        const float l = noise(seed), r = noise(seed);
        const auto a = process_flanger(plain, l, r);
        const auto b = process_flanger(inverted, l, r);
        ASSERT_EQ(b.first, -a.first);
        ASSERT_EQ(b.second, -a.second);
    }
}

TEST(Flanger, DryWetZeroPassesTheInput) {
    FlangerValues v = defaults();
    v[6] = 1.0;
    v[3] = -0.95;
    v[7] = 0.0;
    auto node = make(v);
    std::uint32_t seed = 9;
    for (int i = 0; i < 3000; ++i) {
        const float l = noise(seed), r = noise(seed);
        ASSERT_EQ(process_flanger(node, l, r), std::make_pair(l, r));
    }
}

TEST(Flanger, WithoutFeedbackTheLowpassHasNoEffect) {
    FlangerValues v = defaults();
    v[3] = 0.0;
    auto a = make(v);
    v[4] = 300.0;
    auto b = make(v);
    std::uint32_t seed = 5;
    for (int i = 0; i < 4000; ++i) {
        const float l = noise(seed), r = noise(seed);
        ASSERT_EQ(process_flanger(a, l, r), process_flanger(b, l, r));
    }
}

TEST(Flanger, UpdateRederivesOnlyChangedCoefficients) {
    FlangerValues v = defaults();
    auto node = make(v);
    const float a0 = node.lowpass_coefficient;
    v[4] = 1000.0;
    update_flanger(node, v);
    EXPECT_FLOAT_EQ(node.lowpass_coefficient,
                    static_cast<float>(one_pole_cutoff_coefficient(1000.0, 48000.0)));
    EXPECT_NE(node.lowpass_coefficient, a0);
    v[5] = 180.0;
    update_flanger(node, v);
    // Pi is rounded in double, so its sine is a tiny non-zero value while its cosine rounds to
    // exactly -1.
    EXPECT_NEAR(node.sin_theta, 0.0, 1e-15);
    EXPECT_EQ(node.cos_theta, -1.0);
}

TEST(Flanger, CutoffCoefficientPutsMinusThreeDecibelsAtTheCutoff) {
    const double fs = 48000.0, f = 7000.0;
    const double a = one_pole_cutoff_coefficient(f, fs);
    // |a / (1 − (1 − a)e^{−jω})|² = ½ at ω = 2πf/fs.
    const double w = 2.0 * 3.141592653589793 * f / fs;
    const double re = 1.0 - (1.0 - a) * std::cos(w), im = (1.0 - a) * std::sin(w);
    EXPECT_NEAR(a * a / (re * re + im * im), 0.5, 1e-12);
}

TEST(Flanger, ResetReproducesAFreshNode) {
    FlangerValues v = defaults();
    v[3] = 0.8;
    v[0] = 3.0;
    auto fresh = make(v);
    auto used = make(v);
    std::uint32_t seed = 11;
    // The noise continues into the comparison below, where both nodes get the same new frames; any
    // history left in the used node would show there.
    for (int i = 0; i < 5000; ++i) process_flanger(used, noise(seed), noise(seed));
    reset_flanger(used);
    for (int i = 0; i < 5000; ++i) {
        const float l = noise(seed), r = noise(seed);
        ASSERT_EQ(process_flanger(fresh, l, r), process_flanger(used, l, r));
    }
}

TEST(Flanger, ProcessDoesNotAllocate) {
    FlangerValues v = defaults();
    v[1] = 12.0;
    v[2] = 8.0;
    v[3] = 0.95;
    // Prepared outside the counted lambda, because building the node may allocate. Delay plus
    // depth is 12 + 8 = 20 ms, the full planned line.
    auto node = make(v, 192000.0);
    std::uint32_t seed = 1;
    float sink = 0.0f;
    const auto n = test_support::allocations_in([&] {
        for (std::size_t block : test_support::kBlockSizes) {
            for (std::size_t i = 0; i < block; ++i) {
                const auto [l, r] = process_flanger(node, noise(seed), noise(seed));
                sink += l + r;
            }
            // Alternating the cutoff gives update_flanger a changed coefficient to derive inside
            // the counted region.
            v[4] = v[4] == 7000.0 ? 5000.0 : 7000.0;
            update_flanger(node, v);
        }
        reset_flanger(node);
    });
    EXPECT_EQ(n, 0u);
    EXPECT_TRUE(std::isfinite(sink));
}

}  // namespace
}  // namespace fx_core::flanger_test
