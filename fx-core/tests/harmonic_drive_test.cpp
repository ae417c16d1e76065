/*
 * Exercises a stereo three-band drive node through its whole cycle: prepare builds it from a flat
 * array of values, process takes one left/right frame, update moves it to new values and reset
 * clears its signal state. Tests that build a node start from the descriptor defaults and
 * overwrite the few slots they are about. The expected dry signal is rebuilt outside the node with
 * the same band splitter and compared for exact float equality, while fades, gains and crossovers
 * are read straight from the node's fields.
 */
#include "fx_core/harmonic_drive.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include "test_support/alloc_counter.hpp"
#include "test_support/signals.hpp"

namespace fx_core::harmonic_drive_test {
namespace {

using test_support::noise;

using Values = std::array<double, HARMONIC_DRIVE_VALUE_COUNT>;

// Slots 6 to 20 hold three rows of five values, low band first, so a slot is kLowRow + 5 * band +
// offset: the high band's drive is 6 + 10 + 0 = 16. Slots 0 and 1 are the crossovers and 4 is the
// compensation, used below as bare numbers. The order has to match HARMONIC_DRIVE_DESCRIPTORS,
// since nothing here looks a slot up by name.
constexpr std::size_t kMix = 2, kMonitor = 5, kLowRow = 6;
constexpr std::size_t kDrive = 0, kCurve = 1, kBandMix = 2, kLevel = 3;

Values defaults() {
    Values v{};
    for (std::size_t i = 0; i < v.size(); ++i) v[i] = HARMONIC_DRIVE_DESCRIPTORS[i].default_value;
    return v;
}

// Writes one setting into all three bands; kBandMix, for example, lands in slots 8, 13 and 18.
void set_band_rows(Values& v, std::size_t row, double value) {
    for (std::size_t b = 0; b < 3; ++b) v[kLowRow + 5 * b + row] = value;
}

// The input's bands, as the node splits them, 42 frames late: a band index,
// or 3 for the sum of all three.
std::vector<std::array<float, 2>> delayed_bands(const Values& v, const std::vector<float>& l, const std::vector<float>& r,
                                                int band) {
    const auto [lo, hi] = crossover_frequencies(48000.0f, v[0], v[1]);
    ThreeBandSplit sl(48000.0f, lo, hi), sr(48000.0f, lo, hi);
    std::vector<std::array<float, 2>> out(l.size(), {0.0f, 0.0f});
    // Input frame n lands at output n + 42, so the first 42 outputs keep their zero fill and the
    // last 42 inputs are not split. An input of 42 frames or fewer gives only zeros.
    for (std::size_t n = 0; n + 42 < l.size(); ++n) {
        const ThreeBand a = sl.split(l[n]), b = sr.split(r[n]);
        // The bands are rounded to float before they are summed, low first. Callers compare with
        // ASSERT_EQ, and float addition depends on order and precision, so another way of summing
        // could differ in the last bit.
        const float la[] = {float(a.low), float(a.mid), float(a.high)};
        const float ra[] = {float(b.low), float(b.mid), float(b.high)};
        float ol = 0.0f, or_ = 0.0f;
        for (int k = 0; k < 3; ++k) {
            if (band == 3 || band == k) {
                ol += la[k];
                or_ += ra[k];
            }
        }
        out[n + 42] = {ol, or_};
    }
    return out;
}

// Settings under which the node must return its dry bands exactly: drive mixes
// 0 (full output, parallel 1, or one band soloed), or parallel mix 0 with the
// default drive.
TEST(HarmonicDrive, DryPathsAreTheSplitBandsFortyTwoFramesLate) {
    struct Case {
        double parallel, band_mix, monitor;
        int band;  // 3 = all
    };
    // Monitors 2, 3 and 4 solo the low, mid and high band, hence band = monitor - 2. The 0.7 case
    // blends dry and wet unequally and must still return the exact float, because both sides carry
    // the same signal.
    const Case cases[] = {{1.0, 0.0, 0, 3}, {0.0, -1.0, 0, 3}, {1.0, 0.0, 2, 0}, {0.7, 0.0, 3, 1}, {1.0, 0.0, 4, 2}};
    const std::vector<float> l = noise(2000, 1, 0.5f), r = noise(2000, 2, 0.5f);
    for (const Case& c : cases) {
        Values v = defaults();
        v[kMix] = c.parallel;
        v[kMonitor] = c.monitor;
        // A negative band_mix is a marker, not a setting: it keeps the default drive, so parallel
        // mix 0 alone has to remove it. In the other cases band mix 0 takes the curve out and
        // level 0 is unity gain.
        if (c.band_mix >= 0.0) {
            set_band_rows(v, kBandMix, c.band_mix);
            set_band_rows(v, kLevel, 0.0);
        }
        HarmonicDrive node = prepare_harmonic_drive(48000.0f, v);
        const auto want = delayed_bands(v, l, r, c.band);
        for (std::size_t n = 0; n < l.size(); ++n) {
            const auto [ol, or_] = process_harmonic_drive(node, l[n], r[n]);
            ASSERT_EQ(ol, want[n][0]) << "monitor " << c.monitor << " frame " << n;
            ASSERT_EQ(or_, want[n][1]) << "monitor " << c.monitor << " frame " << n;
        }
    }
}

// Monitor 1 plays what the drive adds to the dry signal. With band mix 0 and level 0 there is
// nothing to add, and an output of exactly 0 also requires the two sides to be aligned in time.
TEST(HarmonicDrive, MonitorOfTheDriveAloneIsSilentWithoutDrive) {
    Values v = defaults();
    v[kMonitor] = 1;
    set_band_rows(v, kBandMix, 0.0);
    set_band_rows(v, kLevel, 0.0);
    HarmonicDrive node = prepare_harmonic_drive(48000.0f, v);
    const std::vector<float> x = noise(1000, 3, 0.5f);
    for (float s : x) {
        const auto [l, r] = process_harmonic_drive(node, s, -s);
        ASSERT_EQ(l, 0.0f);
        ASSERT_EQ(r, 0.0f);
    }
    // With drive mixed in, it carries only the difference the drive makes.
    v[kLowRow + 5 + kBandMix] = 1.0;  // mid
    update_harmonic_drive(node, v);
    double energy = 0.0;
    for (float s : x) energy += std::fabs(process_harmonic_drive(node, s, -s).first);
    // Over 1000 frames this asks for a mean left output above 0.001.
    EXPECT_GT(energy, 1.0);
}

// From prepare or reset the dry part is exactly 0 for 42 frames; the wet part
// only starts to arrive through the oversampler's delay.
TEST(HarmonicDrive, StartsFromSilence) {
    Values v = defaults();
    v[kMix] = 0.0;  // dry only
    HarmonicDrive node = prepare_harmonic_drive(48000.0f, v);
    const std::vector<float> x = noise(300, 4, 0.5f);
    // The first pass starts from prepare, the second from reset, and both must behave alike.
    for (int pass = 0; pass < 2; ++pass) {
        for (std::size_t n = 0; n < 42; ++n) {
            const auto [l, r] = process_harmonic_drive(node, x[n], x[n]);
            ASSERT_EQ(l, 0.0f) << pass << " " << n;
            ASSERT_EQ(r, 0.0f);
        }
        // Frame 42 carries the bands of x[0], so a nonzero value here shows that the delay is no
        // longer than 42 frames.
        EXPECT_NE(process_harmonic_drive(node, x[42], x[42]).first, 0.0f);
        // Fills the node with signal, so that the second pass shows reset clearing it.
        for (std::size_t n = 43; n < x.size(); ++n) process_harmonic_drive(node, x[n], x[n]);
        reset_harmonic_drive(node);
    }
    // Full wet: the first frames are tiny while the wet path is filling.
    Values w = defaults();
    set_band_rows(w, kBandMix, 1.0);
    HarmonicDrive wet = prepare_harmonic_drive(48000.0f, w);
    for (std::size_t n = 0; n < 20; ++n) ASSERT_LT(std::fabs(process_harmonic_drive(wet, x[n], x[n]).first), 1e-3f) << n;
}

TEST(HarmonicDrive, ResetThenSilenceIsSilent) {
    Values v = defaults();
    v[kMonitor] = 1;
    HarmonicDrive node = prepare_harmonic_drive(48000.0f, v);
    const std::vector<float> x = noise(3000, 5, 0.5f);
    for (float s : x) process_harmonic_drive(node, s, 0.3f * s);
    v[kMonitor] = 0;
    v[kLowRow + kCurve] = 2;
    update_harmonic_drive(node, v);
    // No frame runs between update and reset, so weights of exactly 1.0 below mean that reset
    // moves the smoothers straight to their new targets instead of leaving them to fade.
    reset_harmonic_drive(node);
    EXPECT_EQ(node.monitor_weights[0].current, 1.0);
    EXPECT_EQ(node.bands[0].curve_weights[2].current, 1.0);
    for (int n = 0; n < 500; ++n) {
        const auto [l, r] = process_harmonic_drive(node, 0.0f, 0.0f);
        ASSERT_EQ(l, 0.0f) << n;
        ASSERT_EQ(r, 0.0f) << n;
    }
}

// "Mid drive curve" 1 → 2 crossfades over about 4 ms and lands exactly on
// the new curve, with no step larger than the signal's own.
TEST(HarmonicDrive, CurveChangeCrossfades) {
    Values v = defaults();
    v[kMonitor] = 3;
    v[kLowRow + 5 + kDrive] = 18.0;
    v[kLowRow + 5 + kBandMix] = 1.0;
    HarmonicDrive node = prepare_harmonic_drive(48000.0f, v);
    auto input = [](std::size_t n) { return float(0.4 * std::sin(2.0 * std::numbers::pi * 700.0 * double(n) / 48000.0)); };
    std::size_t n = 0;
    float previous = 0.0f, steady_step = 0.0f;
    for (; n < 4800; ++n) {
        const float y = process_harmonic_drive(node, input(n), input(n)).first;
        // Steps count only after the first 50 ms, so the start from silence cannot inflate the
        // allowed step.
        if (n > 2400) steady_step = std::fmax(steady_step, std::fabs(y - previous));
        previous = y;
    }
    v[kLowRow + 5 + kCurve] = 2;
    update_harmonic_drive(node, v);
    const HarmonicDriveBand& mid = node.bands[1];
    float change_step = 0.0f;
    for (std::size_t k = 0; k < 4800; ++k, ++n) {
        const float y = process_harmonic_drive(node, input(n), input(n)).first;
        // 960 frames are 20 ms, five time constants, after which about 0.7 % of the old weight is
        // left. Later steps join steady_step, so the limit is the larger of the two curves' own
        // steps.
        float& step = k < 960 ? change_step : steady_step;  // the fade, then the new curve's own steps
        step = std::fmax(step, std::fabs(y - previous));
        previous = y;
        // 4 ms at 48 kHz is 192 frames. The new weight should be near 0.632 and the old near
        // 0.368; the tolerance covers the one extra frame, since 193 have run when k is 192.
        if (k == 192) {  // one time constant
            EXPECT_NEAR(mid.curve_weights[2].current, 1.0 - std::exp(-1.0), 0.01);
            EXPECT_NEAR(mid.curve_weights[1].current, std::exp(-1.0), 0.01);
        }
    }
    EXPECT_LT(change_step, 1.05f * steady_step);
    EXPECT_EQ(mid.curve, 2u);
    // 4800 frames are 25 time constants, where a pure exponential would still leave about 1.4e-11.
    // Exact 0 and 1 therefore depend on the smoother snapping to its target.
    EXPECT_EQ(mid.curve_weights[0].current, 0.0);
    EXPECT_EQ(mid.curve_weights[1].current, 0.0);
    EXPECT_EQ(mid.curve_weights[2].current, 1.0);
}

TEST(HarmonicDrive, CurvesPassZeroWithUnitSlope) {
    for (unsigned c = 0; c < 3; ++c) {
        EXPECT_NEAR(harmonic_curve(c, 0.0f), 0.0f, 1e-7f) << c;
        // The slope is measured as output over input at 0.001, small enough for the curvature to
        // stay inside the tolerance.
        EXPECT_NEAR(harmonic_curve(c, 1e-3f) / 1e-3f, 1.0f, 2e-3f) << c;
    }
    EXPECT_FLOAT_EQ(harmonic_curve(1, 4.0f), 2.0f / 3.0f);
    EXPECT_FLOAT_EQ(harmonic_curve(0, 1.0f), 1.0f / std::sqrt(2.0f));
}

TEST(HarmonicDrive, CrossoversAreBroughtIntoRange) {
    struct Case {
        float rate;
        double low, high, want_low, want_high;
    };
    // The upper limit follows the sample rate: 3600 is 0.45 × 8000, while 0.45 × 48000 would be
    // 21600, so there the fixed 20000 applies.
    const Case cases[] = {{48000.0f, 10.0, 50000.0, 30.0, 20000.0}, {8000.0f, 10.0, 50000.0, 30.0, 3600.0}};
    for (const Case& c : cases) {
        Values v = defaults();
        v[0] = c.low;
        v[1] = c.high;
        HarmonicDrive node = prepare_harmonic_drive(c.rate, v);
        EXPECT_DOUBLE_EQ(node.crossovers.first, c.want_low);
        EXPECT_DOUBLE_EQ(node.crossovers.second, c.want_high);
        EXPECT_DOUBLE_EQ(node.splits[0].b.stage1.cutoff, c.want_high);
        // Updating to new values retunes the splits in place.
        v[0] = 400.0;
        v[1] = 1200.0;
        update_harmonic_drive(node, v);
        EXPECT_DOUBLE_EQ(node.crossovers.first, 400.0);
        EXPECT_DOUBLE_EQ(node.splits[1].a.stage2.cutoff, 400.0);
        EXPECT_DOUBLE_EQ(node.splits[1].c.cutoff, 1200.0);
    }
}

TEST(HarmonicDrive, UpdateRecomputesChangedBands) {
    Values v = defaults();
    HarmonicDrive node = prepare_harmonic_drive(48000.0f, v);
    const float mid_compensation = node.bands[1].compensation_gain;
    // Compensation takes back a share of the drive in decibels: 8 dB of default mid drive times
    // 0.55 is -4.4 dB, a gain of about 0.603.
    EXPECT_FLOAT_EQ(mid_compensation, std::pow(10.0f, -8.0f * 0.55f / 20.0f));
    v[kLowRow + 10 + kDrive] = 12.0;  // high drive
    update_harmonic_drive(node, v);
    EXPECT_FLOAT_EQ(node.bands[2].drive_gain, std::pow(10.0f, 12.0f / 20.0f));
    EXPECT_EQ(node.bands[1].compensation_gain, mid_compensation);
    v[4] = 1.0;  // compensation reaches every band
    update_harmonic_drive(node, v);
    EXPECT_FLOAT_EQ(node.bands[1].compensation_gain, std::pow(10.0f, -8.0f / 20.0f));
    // With full compensation the whole drive is taken back, so the low band's default 3 dB gives a
    // gain of about 0.708.
    EXPECT_FLOAT_EQ(node.bands[0].compensation_gain, std::pow(10.0f, -3.0f / 20.0f));
    v[kMonitor] = -2.5;  // choices truncate, negatives give 0
    v[kLowRow + kCurve] = 1.9;
    update_harmonic_drive(node, v);
    // No frame is processed in this test, so the check reads the target and not the smoothed
    // current value.
    EXPECT_EQ(node.monitor_weights[0].target, 1.0);
    EXPECT_EQ(node.bands[0].curve, 1u);
}

TEST(HarmonicDrive, ProcessAndUpdateDoNotAllocate) {
    Values v = defaults();
    HarmonicDrive node = prepare_harmonic_drive(48000.0f, v);
    // Built before counting starts, so its own allocation is not counted. Its 1024 frames must
    // cover the largest entry of kBlockSizes, because the loop below indexes it up to the block
    // size.
    const std::vector<float> x = noise(1024, 6, 0.5f);
    const std::size_t count = test_support::allocations_in([&] {
        for (std::size_t n : test_support::kBlockSizes) {
            v[kMonitor] = double(n % 5);
            // A crossover that moves with the block size makes the updates retune the filters, so
            // that path is counted too.
            v[0] = 100.0 + double(n);
            v[kLowRow + kCurve] = double(n % 3);
            update_harmonic_drive(node, v);
            for (std::size_t i = 0; i < n; ++i) process_harmonic_drive(node, x[i], -x[i]);
        }
        reset_harmonic_drive(node);
    });
    EXPECT_EQ(count, 0u);
}

}  // namespace
}  // namespace fx_core::harmonic_drive_test
