/*
 * Checks a stereo transient shaper that compares a fast and a slow envelope of each channel and
 * turns their difference into an attack or a sustain gain. Parameters sit in an array indexed by
 * transient_param names. Prepare derives coefficients from it, update recomputes just those whose
 * parameter changed, process runs one frame, and reset clears the running state but not the
 * settings. An optional low cut filters what the envelopes see and leaves the audio path alone.
 * The tests read the node's fields directly as well as its output.
 */
#include "fx_core/transient.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "fx_core/numeric.hpp"
#include "test_support/alloc_counter.hpp"

namespace fx_core::transient_test {
namespace {

using namespace transient_param;
using Values = std::array<double, TRANSIENT_SHAPER_PARAMETER_COUNT>;

// Frame counts in the tests below rest on this rate: 48 frames are 1 ms.
constexpr float kRate = 48000.0f;

Values defaults() {
    Values v{};
    for (std::size_t i = 0; i < v.size(); ++i) v[i] = TRANSIENT_SHAPER_DESCRIPTORS[i].default_value;
    return v;
}

// Deterministic noise in -1..1.
struct Noise {
    std::uint32_t state = 12345;
    float next() {
        state = state * 1664525u + 1013904223u;
        // The top 24 bits divided by 2^23 give 0 up to just below 2, so the result includes −1 but
        // never reaches 1.
        return static_cast<float>(state >> 8) / 8388608.0f - 1.0f;
    }
};

TEST(TransientShaper, DescriptorTable) {
    ASSERT_EQ(TRANSIENT_SHAPER_PARAMETER_COUNT, 8u);
    // Pins the ids together with their order in the table; moving an entry changes what each array
    // index means.
    const std::uint8_t ids[] = {50, 51, 18, 19, 47, 34, 3, 7};
    for (std::size_t i = 0; i < 8; ++i) {
        const auto& d = TRANSIENT_SHAPER_DESCRIPTORS[i];
        EXPECT_EQ(d.id, ids[i]) << d.name;
        EXPECT_LE(d.min, d.default_value) << d.name;
        EXPECT_LE(d.default_value, d.max) << d.name;
        EXPECT_EQ(d.smoothing_ms, 15.0) << d.name;
        EXPECT_FALSE(d.discrete) << d.name;
    }
    EXPECT_EQ(TRANSIENT_SHAPER_DESCRIPTORS[5].name, "Detector low cut");
    EXPECT_EQ(TRANSIENT_SHAPER_DESCRIPTORS[7].name, "Dry/wet");
}

TEST(TransientShaper, PrepareDerivesCoefficients) {
    Values v = defaults();
    v[LOW_CUT] = 120.0;
    v[OUTPUT_GAIN] = -6.0;
    const TransientShaper node = prepare_transient_shaper(kRate, v);
    // The default times are 1.8 ms and 45 ms. A time in ms becomes 1 − exp(−1000 / (ms · rate)),
    // about 0.0115 for the fast one. It is worked out in double and rounded to float once, which
    // is why exact equality can be asked for.
    EXPECT_EQ(node.fast_coefficient, static_cast<float>(1.0 - std::exp(-1000.0 / (1.8 * 48000.0))));
    EXPECT_EQ(node.slow_coefficient, static_cast<float>(1.0 - std::exp(-1000.0 / (45.0 * 48000.0))));
    EXPECT_NEAR(node.low_cut_coefficient, 1.0 - std::exp(-2.0 * std::numbers::pi * 120.0 / 48000.0), 1e-9);
    // Decibels convert as 10^(dB / 20), so −6 dB is about 0.501.
    EXPECT_NEAR(node.output_gain, 0.5011872, 1e-6);
    // The low cut is off by default, and off is marked by a coefficient of exactly 0.
    EXPECT_EQ(prepare_transient_shaper(kRate, defaults()).low_cut_coefficient, 0.0f);
}

// With both shaping gains at 0 dB the wet path is the input times the output
// gain, whatever the envelopes do; silence keeps the envelopes at 0.
TEST(TransientShaper, NeutralGainsApplyOnlyOutputGain) {
    for (const double out_db : {0.0, -24.0, 7.5}) {
        Values v = defaults();
        v[ATTACK_GAIN] = 0.0;
        v[SUSTAIN_GAIN] = 0.0;
        v[OUTPUT_GAIN] = out_db;
        TransientShaper node = prepare_transient_shaper(kRate, v);
        const float g = node.output_gain;
        Noise noise;
        for (int n = 0; n < 4000; ++n) {
            // Left comes in bursts of 300 frames out of 700 while right runs on, so the envelopes
            // keep rising and falling without the output showing it.
            const float l = n % 700 < 300 ? noise.next() : 0.0f;
            const float r = 0.25f * noise.next();
            // The name is orr because or is a reserved word in C++, an alternative spelling of ||.
            const auto [ol, orr] = process_transient_shaper(node, l, r);
            ASSERT_EQ(ol, l * g) << out_db << " @" << n;
            ASSERT_EQ(orr, r * g) << out_db << " @" << n;
        }
    }

    TransientShaper node = prepare_transient_shaper(kRate, defaults());
    for (int n = 0; n < 1000; ++n) {
        const auto [l, r] = process_transient_shaper(node, 0.0f, 0.0f);
        // Exact zero also rules out NaN, which compares unequal to everything, so comparing two
        // empty envelopes must not produce one.
        ASSERT_EQ(l, 0.0f);
        ASSERT_EQ(r, 0.0f);
    }
    EXPECT_EQ(node.fast_envelope, (std::array<float, 2>{}));
    EXPECT_EQ(node.slow_envelope, (std::array<float, 2>{}));
}

TEST(TransientShaper, DryWetMix) {
    Values extreme = defaults();
    extreme[ATTACK_GAIN] = 18.0;
    extreme[SUSTAIN_GAIN] = -18.0;
    extreme[OUTPUT_GAIN] = 12.0;
    extreme[LOW_CUT] = 500.0;
    extreme[STEREO_LINK] = 0.3;

    Values dry = extreme, half = extreme, wet = extreme;
    dry[DRY_WET] = 0.0;
    half[DRY_WET] = 0.5;
    wet[DRY_WET] = 1.0;
    // Three nodes that differ only in the mix get the same input, so their detectors stay in step
    // and their outputs can be compared frame by frame.
    TransientShaper a = prepare_transient_shaper(kRate, dry);
    TransientShaper b = prepare_transient_shaper(kRate, half);
    TransientShaper c = prepare_transient_shaper(kRate, wet);

    Noise noise;
    bool shaped = false;
    for (int n = 0; n < 6000; ++n) {
        // Loud bursts of 200 frames over a level 20 times lower bring in both the attack and the
        // sustain gain.
        const float env = n % 1500 < 200 ? 1.0f : 0.05f;
        const float l = env * noise.next();
        const float r = -0.5f * env * noise.next();
        const auto [dl, dr] = process_transient_shaper(a, l, r);
        // Bit comparison also catches a zero that changes sign, which == would let through.
        ASSERT_TRUE(bits_equal(dl, l) && bits_equal(dr, r)) << n;
        const auto [hl, hr] = process_transient_shaper(b, l, r);
        const auto [wl, wr] = process_transient_shaper(c, l, r);
        // The half mix is built from the very wet pair the full mix returns.
        ASSERT_EQ(hl, l * 0.5f + wl * 0.5f) << n;
        ASSERT_EQ(hr, r * 0.5f + wr * 0.5f) << n;
        shaped = shaped || wl != l;
    }
    // Without this the mix checks could pass on a wet path that does nothing.
    EXPECT_TRUE(shaped);
    // Envelopes keep tracking at dry/wet 0.
    EXPECT_EQ(a.fast_envelope, c.fast_envelope);
    EXPECT_EQ(a.slow_envelope, c.slow_envelope);
}

// DC steps show the two shaping gains at full weight: the onset of a level
// step gets the attack gain, the fall to a lower level the sustain gain, and
// a steady level settles back to unity.
TEST(TransientShaper, AttackAndSustainOnLevelSteps) {
    Values v = defaults();
    v[ATTACK_GAIN] = 12.0;
    v[SUSTAIN_GAIN] = -12.0;
    TransientShaper node = prepare_transient_shaper(kRate, v);
    // 12 dB is a factor of about 3.98 and −12 dB about 0.251. The formula is in float so that the
    // results can be compared to within a few units in the last place.
    const float full_attack = std::pow(10.0f, 0.05f * 12.0f);
    const float full_sustain = std::pow(10.0f, 0.05f * -12.0f);

    std::vector<float> gain;
    for (int n = 0; n < 100000; ++n) {
        const float x = n < 40000 ? 0.5f : 0.05f;
        // The input never becomes 0, so output over input is the applied gain.
        gain.push_back(process_transient_shaper(node, x, x).first / x);
    }
    // 200 frames are more than two fast time constants (86 frames each) but under a tenth of the
    // slow one (2160 frames), so the envelopes are far apart and the gain is at its limit. By
    // frames 3000 and 10000 the slow envelope catches up and the boost fades.
    EXPECT_FLOAT_EQ(gain[200], full_attack);
    EXPECT_GT(gain[200], gain[3000]);
    EXPECT_GT(gain[3000], gain[10000]);
    EXPECT_NEAR(gain[39999], 1.0f, 1e-3f);
    // 300 frames after the drop the fast envelope has mostly fallen and the slow one has hardly
    // moved, which gives the full sustain gain. It then recovers towards 1.
    EXPECT_FLOAT_EQ(gain[40300], full_sustain);
    EXPECT_LT(gain[40300], gain[45000]);
    EXPECT_NEAR(gain[99999], 1.0f, 1e-3f);
}

// Left jumps while right holds a steady level: linked, both channels share
// the left's boost; unlinked, the right stays at unity.
TEST(TransientShaper, StereoLink) {
    for (const double link : {0.0, 1.0}) {
        Values v = defaults();
        v[STEREO_LINK] = link;
        TransientShaper node = prepare_transient_shaper(kRate, v);
        // About 18 slow time constants at a steady level bring both envelopes together, so the
        // boost measured next comes only from the jump on the left.
        for (int n = 0; n < 40000; ++n) process_transient_shaper(node, 0.01f, 0.01f);
        float gl = 0.0f, gr = 0.0f;
        for (int n = 0; n < 300; ++n) {
            const auto [l, r] = process_transient_shaper(node, 0.5f, 0.01f);
            // Overwritten on each pass, so the checks see the gains of the last of the 300 frames.
            gl = l / 0.5f;
            gr = r / 0.01f;
        }
        EXPECT_GT(gl, 1.5f) << link;
        if (link == 1.0) {
            EXPECT_NEAR(gr, gl, 1e-5f);
        } else {
            EXPECT_NEAR(gr, 1.0f, 1e-3f);
        }
    }
}

// The low cut shapes only the detector: a DC input is not an attack to a
// filtered detector, and the DC still reaches the output.
TEST(TransientShaper, DetectorLowCut) {
    Values v = defaults();
    v[ATTACK_GAIN] = 18.0;
    v[LOW_CUT] = 100.0;
    TransientShaper node = prepare_transient_shaper(kRate, v);
    float out = 0.0f;
    // A full second lets the filter settle. The step at the start does pass the filter for a
    // moment, so the checks apply only to the end state.
    for (int n = 0; n < 48000; ++n) out = process_transient_shaper(node, 0.5f, 0.5f).first;
    EXPECT_NEAR(out, 0.5f, 1e-4f);
    EXPECT_LT(node.fast_envelope[0], 1e-5f);
    // The filter state has followed the DC level, which gives the clearing below something to
    // clear.
    EXPECT_NE(node.low_cut_state[0], 0.0f);

    // Switching the low cut off clears its state on the next frame.
    v[LOW_CUT] = 0.0;
    // Update sets the coefficient to 0; the stored filter state goes only when the next frame is
    // processed.
    update_transient_shaper(node, v);
    EXPECT_EQ(node.low_cut_coefficient, 0.0f);
    process_transient_shaper(node, 0.5f, 0.5f);
    EXPECT_EQ(node.low_cut_state, (std::array<float, 2>{}));
}

TEST(TransientShaper, UpdateRedesignsOnlyWhatChanged) {
    struct Case {
        std::size_t index;
        double value;
    };
    // The first four cases each drive one derived value. The last two drive none, so all four
    // marks must survive while the parameter array still takes the new setting.
    const Case cases[] = {{FAST_TIME, 0.15}, {SLOW_TIME, 350.0}, {LOW_CUT, 3000.0}, {OUTPUT_GAIN, -24.0},
                          {ATTACK_GAIN, -3.0}, {DRY_WET, 0.25}};
    // None of the cases derives this value: the coefficients have the form 1 − exp(−x) and stay
    // below 1, and the gains here are at most around 1.
    constexpr float kMark = 123.0f;
    for (const Case& c : cases) {
        TransientShaper node = prepare_transient_shaper(kRate, defaults());
        for (int n = 0; n < 500; ++n) process_transient_shaper(node, 0.3f, -0.2f);
        // Copied after the warm-up, when the envelopes are no longer 0, so an update that cleared
        // them would be noticed.
        const TransientShaper before = node;
        // Marks show which derived values were recomputed.
        node.fast_coefficient = node.slow_coefficient = node.low_cut_coefficient = node.output_gain = kMark;

        Values v = defaults();
        v[c.index] = c.value;
        // No frame is processed once the marks are in, because a mark used as a coefficient would
        // wreck the envelopes compared below.
        update_transient_shaper(node, v);
        const TransientShaper fresh = prepare_transient_shaper(kRate, v);

        EXPECT_EQ(node.fast_coefficient, c.index == FAST_TIME ? fresh.fast_coefficient : kMark) << c.index;
        EXPECT_EQ(node.slow_coefficient, c.index == SLOW_TIME ? fresh.slow_coefficient : kMark) << c.index;
        EXPECT_EQ(node.low_cut_coefficient, c.index == LOW_CUT ? fresh.low_cut_coefficient : kMark) << c.index;
        EXPECT_EQ(node.output_gain, c.index == OUTPUT_GAIN ? fresh.output_gain : kMark) << c.index;
        EXPECT_EQ(node.parameters, v);
        EXPECT_EQ(node.fast_envelope, before.fast_envelope);
        EXPECT_EQ(node.slow_envelope, before.slow_envelope);
    }
}

TEST(TransientShaper, ResetClearsStateKeepsSettings) {
    Values v = defaults();
    // With the low cut on, the warm-up fills the filter state too, so the reset has all three
    // arrays to clear.
    v[LOW_CUT] = 200.0;
    TransientShaper node = prepare_transient_shaper(kRate, v);
    for (int n = 0; n < 500; ++n) process_transient_shaper(node, 0.3f, -0.2f);
    const TransientShaper before = node;
    reset_transient_shaper(node);
    EXPECT_EQ(node.low_cut_state, (std::array<float, 2>{}));
    EXPECT_EQ(node.fast_envelope, (std::array<float, 2>{}));
    EXPECT_EQ(node.slow_envelope, (std::array<float, 2>{}));
    EXPECT_EQ(node.fast_coefficient, before.fast_coefficient);
    EXPECT_EQ(node.low_cut_coefficient, before.low_cut_coefficient);
    EXPECT_EQ(node.parameters, before.parameters);
}

TEST(TransientShaper, ProcessDoesNotAllocate) {
    Values v = defaults();
    // Turns on the detector filter so that its code runs inside the counted region.
    v[LOW_CUT] = 150.0;
    TransientShaper node = prepare_transient_shaper(kRate, v);
    Noise noise;
    const std::size_t count = test_support::allocations_in([&] {
        for (int round = 0; round < 4; ++round) {
            for (const std::size_t block : test_support::kBlockSizes) {
                for (std::size_t i = 0; i < block; ++i) process_transient_shaper(node, noise.next(), noise.next());
            }
        }
    });
    EXPECT_EQ(count, 0u);
}

}  // namespace
}  // namespace fx_core::transient_test
