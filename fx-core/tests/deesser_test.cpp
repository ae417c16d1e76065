/*
 * Runs a stereo de-esser frame by frame and checks its gain, its band split and its handling of
 * parameters. prepare_de_esser turns an array of 13 values into a node, process_de_esser advances
 * that node by one frame, update_de_esser applies changed values while keeping the running state,
 * and reset_de_esser clears that state. Several tests run nodes with different settings on the
 * same input and derive the gain or the band from their outputs, which works only while the nodes
 * are fed in step.
 */
#include "fx_core/deesser.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "test_support/alloc_counter.hpp"

namespace fx_core::deesser_test {
namespace {

constexpr float kFs = 48000.0f;
constexpr double kTwoPi = 6.283185307179586;

using Values = std::array<double, DE_ESSER_VALUE_COUNT>;

// These are indices into Values and must stay in the order of DE_ESSER_DESCRIPTORS, from FREQUENCY
// at 0 to LISTEN at 12. A row out of place would set a different parameter without a compile
// error.
enum Row : std::size_t {
    FREQUENCY, Q, THRESHOLD, RATIO, MAXIMUM_REDUCTION, ATTACK, RELEASE, KNEE, RMS_TIME, STEREO_LINK,
    SPLIT_BAND_BLEND, DRY_WET, LISTEN,
};

Values defaults() {
    Values v{};
    for (std::size_t i = 0; i < v.size(); ++i) v[i] = DE_ESSER_DESCRIPTORS[i].default_value;
    return v;
}

// A bass tone with a loud burst at the sibilance frequency on the left.
std::pair<float, float> sibilant(int n) {
    const double t = n / static_cast<double>(kFs);
    const double bass = 0.3 * std::sin(kTwoPi * 80.0 * t);
    // The left channel carries the burst at amplitude 0.6 and the right at 0.06, while the bass is
    // equal on both, so the two detectors see very different levels.
    const double ess = 0.6 * std::sin(kTwoPi * 7000.0 * t);
    return {static_cast<float>(bass + ess), static_cast<float>(bass + 0.1 * ess)};
}

TEST(DeEsser, DescriptorTable) {
    ASSERT_EQ(DE_ESSER_VALUE_COUNT, 13u);
    EXPECT_EQ(DE_ESSER_DESCRIPTORS[0].name, "Sibilance frequency");
    EXPECT_EQ(DE_ESSER_DESCRIPTORS[0].max, 172800.0);
    EXPECT_EQ(DE_ESSER_DESCRIPTORS[12].name, "Listen to sidechain");
    EXPECT_TRUE(DE_ESSER_DESCRIPTORS[12].discrete);
    // A default outside its own range would make defaults() an invalid starting point for the
    // other tests.
    for (const ParameterDescriptor& d : DE_ESSER_DESCRIPTORS) {
        EXPECT_LE(d.min, d.default_value) << d.name;
        EXPECT_LE(d.default_value, d.max) << d.name;
    }
}

TEST(DeEsser, PrepareAppliesEveryRow) {
    Values v = defaults();
    v[FREQUENCY] = 5000.0;
    v[Q] = 2.0;
    v[THRESHOLD] = -30.0;
    v[RATIO] = 8.0;
    v[MAXIMUM_REDUCTION] = 12.0;
    v[ATTACK] = 2.0;
    v[RELEASE] = 80.0;
    v[KNEE] = 3.0;
    v[RMS_TIME] = 5.0;
    const DeEsser node = prepare_de_esser(kFs, v);
    EXPECT_EQ(node.detector_left.cutoff, 5000.0);
    // k is the inverse of Q, so a Q of 2 gives 0.5.
    EXPECT_EQ(node.detector_right.k, 0.5);
    EXPECT_EQ(node.stage_left.settings, (CompressorSettings{-30.0f, 8.0f, 2.0f, 80.0f, 3.0f, 0.0f}));
    EXPECT_EQ(node.stage_right.settings, node.stage_left.settings);
    // The stage's own limit stays at 0 although the maximum reduction is 12 dB; that maximum is
    // held in reduction_floor as a linear gain, 10^(-12/20), about 0.251.
    EXPECT_EQ(node.stage_left.reduction_limit_db, 0.0f);
    EXPECT_EQ(node.stage_left.hold_samples, 0u);
    EXPECT_FLOAT_EQ(node.reduction_floor, std::pow(10.0f, -0.6f));
    // The window of 5 ms is 240 samples at 48 kHz, so the coefficient is 1 - exp(-1/240), about
    // 0.00416.
    EXPECT_FLOAT_EQ(node.rms_coefficient, 1.0f - std::exp(-1000.0f / (5.0f * kFs)));
    EXPECT_EQ(node.parameters, v);
}

TEST(DeEsser, PassesInputExactlyWhenItCannotReduce) {
    struct Case {
        const char* what;
        Row row;
        double value;
    };
    const Case cases[] = {
        {"ratio 1", RATIO, 1.0},
        {"maximum reduction 0", MAXIMUM_REDUCTION, 0.0},
        {"dry/wet 0", DRY_WET, 0.0},
    };
    for (const Case& c : cases) {
        Values v = defaults();
        // The very low threshold puts the signal well into the range where the stage would act, so
        // exact output has to come from the one row under test.
        v[THRESHOLD] = -90.0;
        v[c.row] = c.value;
        DeEsser node = prepare_de_esser(kFs, v);
        for (int n = 1; n < 9600; ++n) {
            const auto [l, r] = sibilant(n);
            const auto [yl, yr] = process_de_esser(node, l, r);
            ASSERT_EQ(yl, l) << c.what << " frame " << n;
            ASSERT_EQ(yr, r) << c.what << " frame " << n;
        }
    }
}

TEST(DeEsser, ReductionNeverExceedsTheMaximum) {
    Values v = defaults();
    v[THRESHOLD] = -90.0;
    v[RATIO] = 40.0;
    v[MAXIMUM_REDUCTION] = 10.0;
    // With a blend of 0 the gain can be read straight from the output as y / x.
    v[SPLIT_BAND_BLEND] = 0.0;  // wide band: y = G·x
    v[ATTACK] = 0.1;
    DeEsser node = prepare_de_esser(kFs, v);
    // 10 dB of reduction is a gain of 10^(-10/20), about 0.316.
    const float floor = std::pow(10.0f, -0.5f);
    float lowest = 1.0f;
    for (int n = 1; n < 9600; ++n) {
        const auto [l, r] = sibilant(n);
        const auto [yl, yr] = process_de_esser(node, l, r);
        // Samples near zero are left out because dividing by them would magnify rounding errors.
        if (std::fabs(l) > 0.05f) lowest = std::min(lowest, yl / l);
        if (std::fabs(r) > 0.05f) lowest = std::min(lowest, yr / r);
    }
    EXPECT_GE(lowest, floor * (1.0f - 1e-5f));
    // The lower bound alone would also hold for a node that barely reduces; this shows that the
    // limit is really reached.
    EXPECT_NEAR(lowest, floor, 1e-5f);
}

TEST(DeEsser, SplitBandTurnsDownOnlyTheBand) {
    // Three twins share the detector and so the gain: wide band exposes G,
    // listen exposes the band b, split band must give x + (G − 1)·b.
    Values v = defaults();
    v[THRESHOLD] = -40.0;
    Values wide_v = v;
    wide_v[SPLIT_BAND_BLEND] = 0.0;
    Values listen_v = v;
    listen_v[LISTEN] = 1.0;
    DeEsser split = prepare_de_esser(kFs, v);
    DeEsser wide = prepare_de_esser(kFs, wide_v);
    DeEsser listen = prepare_de_esser(kFs, listen_v);
    float deepest = 1.0f;
    for (int n = 1; n < 9600; ++n) {
        const auto [l, r] = sibilant(n);
        // With l = 0.5, G = 0.6 and b = 0.4, the wide output is 0.3 and the split output 0.5 - 0.4
        // * 0.4 = 0.34.
        const float y = process_de_esser(split, l, r).first;
        const float g_times_x = process_de_esser(wide, l, r).first;
        const float b = process_de_esser(listen, l, r).first;
        // The skip comes after all three calls on purpose: a node that missed a frame would fall
        // out of step, and its gain would no longer match the others.
        if (std::fabs(l) < 0.05f) continue;
        const float g = g_times_x / l;
        deepest = std::min(deepest, g);
        ASSERT_NEAR(y, l + (g - 1.0f) * b, 1e-5f) << n;
    }
    // With G near 1 the formula gives y = x whatever the band is, so a clear reduction is needed
    // for the check to mean anything.
    EXPECT_LT(deepest, 0.6f);
}

TEST(DeEsser, ListenOutputsTheDetectorBand) {
    Values v = defaults();
    v[LISTEN] = 1.0;
    v[FREQUENCY] = 6000.0;
    v[Q] = 3.0;
    DeEsser node = prepare_de_esser(kFs, v);
    StateVariableFilter reference(kFs);
    reference.set(6000.0, 3.0);
    for (int n = 1; n < 4800; ++n) {
        const auto [l, r] = sibilant(n);
        // The reference follows the left detector with the same cutoff and Q, one tick per frame,
        // and its band output is scaled by k, here 1/3.
        const auto o = reference.tick(static_cast<double>(l));
        reference.flush_denormals();
        const float band = static_cast<float>(reference.k * o.band);
        ASSERT_NEAR(process_de_esser(node, l, r).first, band, 1e-6f) << n;
    }
}

TEST(DeEsser, SilenceGivesNoReduction) {
    Values v = defaults();
    v[THRESHOLD] = -90.0;
    DeEsser node = prepare_de_esser(kFs, v);
    // A level of zero has no finite value in decibels; the stage gain must still stay at 0, which
    // means no reduction, rather than turn into an infinity or NaN.
    for (int n = 0; n < 4800; ++n) {
        const auto [l, r] = process_de_esser(node, 0.0f, 0.0f);
        ASSERT_EQ(l, 0.0f);
        ASSERT_EQ(r, 0.0f);
    }
    EXPECT_EQ(node.stage_left.gain, 0.0f);
    EXPECT_EQ(node.mean_square_left, 0.0f);
}

TEST(DeEsser, UpdateAppliesOnlyWhatChanged) {
    DeEsser node = prepare_de_esser(kFs, defaults());
    for (int n = 1; n < 4800; ++n) process_de_esser(node, sibilant(n).first, sibilant(n).second);
    const float gain = node.stage_left.gain;
    // The gain must be clearly away from its resting value of 0, or the last check could not tell
    // a kept state from a cleared one.
    ASSERT_LT(gain, -1.0f);

    Values v = defaults();
    v[RMS_TIME] = 10.0;
    v[FREQUENCY] = 4000.0;
    node.stage_left.attack_rate = 0.25f;  // marks the stages: they must not be touched
    update_de_esser(node, v);
    EXPECT_EQ(node.stage_left.attack_rate, 0.25f);
    EXPECT_EQ(node.detector_left.cutoff, 4000.0);
    EXPECT_FLOAT_EQ(node.rms_coefficient, 1.0f - std::exp(-1000.0f / (10.0f * kFs)));

    // v still holds the earlier changes, so the knee is the only new difference. It belongs to the
    // stage settings, so the stage is set up again and the marker is overwritten.
    v[KNEE] = 0.0;
    update_de_esser(node, v);
    EXPECT_EQ(node.stage_left.settings.knee, 0.0f);
    EXPECT_NE(node.stage_left.attack_rate, 0.25f);
    EXPECT_EQ(node.stage_left.gain, gain);  // the running state survives
}

TEST(DeEsser, ResetReturnsToTheFreshState) {
    Values v = defaults();
    // In-between values for link and blend keep both channels and both band paths involved in the
    // comparison.
    v[STEREO_LINK] = 0.4;
    v[SPLIT_BAND_BLEND] = 0.7;
    DeEsser used = prepare_de_esser(kFs, v);
    for (int n = 1; n < 4800; ++n) process_de_esser(used, sibilant(n).first, sibilant(n).second);
    reset_de_esser(used);
    DeEsser fresh = prepare_de_esser(kFs, v);
    for (int n = 1; n < 4800; ++n) {
        const auto [l, r] = sibilant(n);
        ASSERT_EQ(process_de_esser(used, l, r), process_de_esser(fresh, l, r)) << n;
    }
}

TEST(DeEsserDeathTest, WrongValueCountIsAProgrammingError) {
    const std::array<double, 12> short_values{};
    // The call runs in a child process, which must die with this text in its error output; 12
    // values are one short of the table.
    EXPECT_DEATH(prepare_de_esser(kFs, short_values), "de-esser descriptor shape");
}

TEST(DeEsser, ProcessDoesNotAllocate) {
    Values v = defaults();
    v[STEREO_LINK] = 0.5;
    v[SPLIT_BAND_BLEND] = 0.5;
    v[LISTEN] = 0.3;
    DeEsser node = prepare_de_esser(kFs, v);
    int n = 0;
    float sink = 0.0f;
    const std::size_t count = test_support::allocations_in([&] {
        for (int round = 0; round < 4; ++round) {
            for (std::size_t block : test_support::kBlockSizes) {
                for (std::size_t i = 0; i < block; ++i, ++n) {
                    const auto [l, r] = sibilant(n);
                    const auto [yl, yr] = process_de_esser(node, l, r);
                    sink += yl + yr;
                }
                // The threshold changes only from round to round, so within a round the later
                // updates find nothing new. The count covers updates with and without a change.
                v[THRESHOLD] = round % 2 == 0 ? -30.0 : -25.0;
                update_de_esser(node, v);
            }
        }
    });
    EXPECT_EQ(count, 0u);
    // A NaN or infinity in any output would stay in the sum, so one check at the end covers the
    // whole run.
    EXPECT_TRUE(std::isfinite(sink));
}

}  // namespace
}  // namespace fx_core::deesser_test
