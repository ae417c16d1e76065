/*
 * Drives the envelope-controlled filter through its node functions: prepare builds a node from a
 * full value array, process advances it by one stereo frame, update applies a changed array and
 * reset takes it back to its start. Many of the tests begin from the default values, override a
 * few rows, run a signal until the node settles, and compare the output or the live cutoff with a
 * closed-form figure. The frame call is also the reference for the block forms, which must match
 * it bit for bit in output and in state. Test signals depend on the frame index alone, so two
 * nodes can be fed exactly alike.
 */
#include "fx_core/envelope_filter.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstddef>
#include <limits>
#include <tuple>
#include <utility>
#include <vector>

#include "fx_core/cpu_features.hpp"
#include "fx_core/numeric.hpp"

#include "test_support/alloc_counter.hpp"

namespace fx_core::envelope_filter_test {
namespace {

constexpr float kFs = 48000.0f;
constexpr double kTwoPi = 6.283185307179586;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

using Values = std::array<double, ENVELOPE_FILTER_VALUE_COUNT>;

// Unscoped and based on size_t so that a row indexes Values and the descriptor table without a
// cast. The order must therefore follow the table, BASE_CUTOFF at 0 through LISTEN at 17; a row
// inserted in the table but not here shifts the overrides after it onto the wrong parameters.
enum Row : std::size_t {
    BASE_CUTOFF, SPAN, RESONANCE, DRY_WET, MORPH, DIRECTION, PROTECTION, WET_TRIM, SENSITIVITY, ATTACK, RELEASE,
    SHAPE, STEREO_LINK, SIDECHAIN_LOW_CUT, SIDECHAIN_HIGH_CUT, BLEND, RMS_TIME, LISTEN,
};

Values defaults() {
    Values v{};
    for (std::size_t i = 0; i < v.size(); ++i) v[i] = ENVELOPE_FILTER_DESCRIPTORS[i].default_value;
    return v;
}

// The phase is computed afresh from n in double and rounded to float only at the end, so long runs
// gather no phase error. The rate must be the one the node was prepared with, or the tone lands at
// another frequency.
float tone(double hz, double amplitude, int n, float rate = kFs) {
    return static_cast<float>(amplitude * std::sin(kTwoPi * hz * n / static_cast<double>(rate)));
}

// A plucked-bass stand-in: decaying bursts so the envelope keeps moving.
std::pair<float, float> plucks(int n) {
    // A new note starts every 6000 frames, 125 ms at 48 kHz, and has decayed to about e^-4 = 0.018
    // by its end. Only the decay restarts: the sines run on with n. The channels differ in pitch
    // and level, so swapped or wrongly linked channels show up.
    const int in_note = n % 6000;
    const double decay = std::exp(-in_note / 1500.0);
    return {tone(73.4, 0.7 * decay, n), tone(110.0, 0.4 * decay, n)};
}

// The sidechain off and a pure peak detector: the envelope of a DC input then
// settles exactly on the input level.
Values dc_detector(Values v) {
    // A low cut would remove the very DC level that the callers measure, so it has to be off. The
    // array is taken by value, which leaves the caller's copy as it was.
    v[SIDECHAIN_LOW_CUT] = 0.0;
    v[SIDECHAIN_HIGH_CUT] = 0.0;
    v[BLEND] = 0.0;
    return v;
}

TEST(EnvelopeFilter, DescriptorTable) {
    // Asserted rather than expected: the fixed index 17 below and the Row order hold only for a
    // table of 18.
    ASSERT_EQ(ENVELOPE_FILTER_VALUE_COUNT, 18u);
    EXPECT_EQ(ENVELOPE_FILTER_DESCRIPTORS[0].name, "Base cutoff");
    EXPECT_EQ(ENVELOPE_FILTER_DESCRIPTORS[17].name, "Listen to sidechain");
    for (std::size_t i = 0; i < ENVELOPE_FILTER_VALUE_COUNT; ++i) {
        const ParameterDescriptor& d = ENVELOPE_FILTER_DESCRIPTORS[i];
        EXPECT_LE(d.min, d.default_value) << d.name;
        EXPECT_LE(d.default_value, d.max) << d.name;
        // Ties the enum to the table as well: if the rows slipped against each other, the two
        // switches would no longer sit at DIRECTION and LISTEN.
        EXPECT_EQ(d.discrete, i == DIRECTION || i == LISTEN) << d.name;
    }
}

TEST(EnvelopeFilter, PreviewClampsItsInputs) {
    // low is the base after clamping, and high is low · 2^span, then held to 0.45 of the rate. At
    // 8000 Hz, 1800 · 2^5 = 57600 is cut to 3600; at 1 MHz the same 57600 stands.
    struct Case {
        float rate;
        double base, span;
        double low, high;
    };
    // A NaN base is read as 115 and a NaN span as 3.75, a negative span counts as 0, and an
    // infinite rate must still give finite ends.
    const Case cases[] = {
        {48000.0f, kNaN, kNaN, 115.0, 1547.2494040668},  // 115 · 2^3.75
        {48000.0f, 115.0, kNaN, 115.0, 1547.2494040668},
        {48000.0f, 10.0, 0.0, 45.0, 45.0},             // base floor, span 0 is a fixed filter
        {48000.0f, 5000.0, 1.0, 1800.0, 3600.0},       // base ceiling
        {8000.0f, 1800.0, 5.0, 1800.0, 3600.0},        // capped at 0.45 · 8000
        {1000.0f, 1800.0, 5.0, 1800.0, 3600.0},        // rate raised to 8000
        {std::numeric_limits<float>::infinity(), 100.0, 2.0, 100.0, 400.0},
        {1.0e6f, 1800.0, 9.0, 1800.0, 57600.0},        // span 5 at most
        {48000.0f, 1000.0, -3.0, 1000.0, 1000.0},
    };
    for (const Case& c : cases) {
        const auto [low, high] = envelope_preview(c.rate, c.base, c.span);
        EXPECT_NEAR(low, c.low, 1e-6) << c.rate << " " << c.base << " " << c.span;
        EXPECT_NEAR(high, c.high, 1e-6) << c.rate << " " << c.base << " " << c.span;
    }
}

TEST(EnvelopeFilter, SilenceRestsAtTheStartOfTheSweep) {
    for (const double direction : {0.0, 1.0}) {
        Values v = defaults();
        v[DIRECTION] = direction;
        EnvelopeFilter node = prepare_envelope_filter(kFs, v);
        // The live cutoff is a readout written by processing, so it is still 0 after prepare and
        // takes a real frequency only once frames have run.
        EXPECT_EQ(node.live_cutoff_left, 0.0f);
        EXPECT_EQ(node.live_cutoff_right, 0.0f);
        for (int n = 0; n < 2000; ++n) {
            const auto [l, r] = process_envelope_filter(node, 0.0f, 0.0f);
            ASSERT_EQ(l, 0.0f);
            ASSERT_EQ(r, 0.0f);
        }
        // With no signal the envelope is 0 and the sweep stays at its starting end: the low end
        // when sweeping up, the high end when direction is 1 and the sweep runs down.
        const double rest = direction == 0.0 ? node.sweep_low : node.sweep_high;
        EXPECT_FLOAT_EQ(node.live_cutoff_left, static_cast<float>(rest)) << direction;
        EXPECT_FLOAT_EQ(node.live_cutoff_right, static_cast<float>(rest)) << direction;
    }
}

TEST(EnvelopeFilter, CutoffFollowsTheShapedEnvelope) {
    // A DC input at a multiple of the sensitivity level fixes n = e/(sens + e).
    struct Case {
        double level;  // × sensitivity
        double shape, direction;
        // Position in the sweep, 0 at sweep_low and 1 at sweep_high. Level 3 gives n = 3/(1 + 3) =
        // 0.75; shape blends n with smoothstep(n) = 3 · 0.5625 − 2 · 0.421875 = 0.84375, so shape
        // 0.5 gives 0.796875; direction 1 takes 1 − n, hence 0.25 and 0.15625.
        double exponent;
    };
    const Case cases[] = {
        {1.0, 0.0, 0.0, 0.5},  // the geometric middle of the sweep
        {1.0, 1.0, 1.0, 0.5},
        {3.0, 0.0, 0.0, 0.75},
        {3.0, 1.0, 0.0, 0.84375},  // smoothstep(0.75)
        {3.0, 0.0, 1.0, 0.25},
        {3.0, 1.0, 1.0, 0.15625},
        {3.0, 0.5, 0.0, 0.796875},
    };
    for (const Case& c : cases) {
        Values v = dc_detector(defaults());
        v[SHAPE] = c.shape;
        v[DIRECTION] = c.direction;
        EnvelopeFilter node = prepare_envelope_filter(kFs, v);
        // -24 dB must equal the default sensitivity, since the row is not overridden here; a
        // changed default breaks these figures. Level 3 gives x of about 0.189.
        const float x = static_cast<float>(c.level * std::pow(10.0, -24.0 / 20.0));
        // Half a second of DC lets the detector settle closely enough for the relative tolerance
        // of 1e-5.
        for (int n = 0; n < 24000; ++n) process_envelope_filter(node, x, x);
        // The sweep is even in octaves, not in hertz: with ends of 100 and 400, an exponent of 0.5
        // would give 200 rather than 250.
        const double expected = node.sweep_low * std::pow(node.sweep_high / node.sweep_low, c.exponent);
        EXPECT_NEAR(node.live_cutoff_left, expected, expected * 1e-5) << c.level << " " << c.shape << " " << c.direction;
        EXPECT_EQ(node.live_cutoff_right, node.live_cutoff_left);
    }
}

TEST(EnvelopeFilter, StereoLinkPullsTowardTheLouderChannel) {
    const float x = static_cast<float>(3.0 * std::pow(10.0, -24.0 / 20.0));
    for (const double link : {0.0, 0.5, 1.0}) {
        Values v = dc_detector(defaults());
        // Shape 0 leaves n unbent, so the closed form below needs no smoothstep.
        v[SHAPE] = 0.0;
        v[STEREO_LINK] = link;
        EnvelopeFilter node = prepare_envelope_filter(kFs, v);
        // Only the left channel gets signal, and the right cutoff shows how much of it the link
        // carries over. Link 0 leaves the right side at sweep_low, link 0.5 gives e = 1.5 ×
        // sensitivity and n = 0.6, and link 1 gives 0.75, as on the left.
        for (int n = 0; n < 24000; ++n) process_envelope_filter(node, x, 0.0f);
        // The right envelope is 0, so its linked envelope is link · E.
        const double e = link * static_cast<double>(x);
        const double n = e / (node.sensitivity + e);
        const double expected = node.sweep_low * std::pow(node.sweep_high / node.sweep_low, n);
        EXPECT_NEAR(node.live_cutoff_right, expected, expected * 1e-5) << link;
    }
}

TEST(EnvelopeFilter, SweepRangeBoundsTheCutoff) {
    struct Case {
        float rate;
        double base, span;
        double lowest, highest;
    };
    const Case cases[] = {
        {48000.0f, 300.0, 0.0, 300.0, 300.0},    // span 0: a fixed filter
        {8000.0f, 1800.0, 5.0, 1800.0, 3600.0},  // never above 0.45 · rate
        {48000.0f, 115.0, 3.75, 115.0, 1547.2494040668},
    };
    for (const Case& c : cases) {
        for (const double direction : {0.0, 1.0}) {
            Values v = defaults();
            v[BASE_CUTOFF] = c.base;
            v[SPAN] = c.span;
            v[DIRECTION] = direction;
            // -54 dB is about 0.002, so the peaks of the 0.9 tone lie some 450 times above it and
            // n = e/(sens + e) comes near 1. With the full smoothstep on top, the sweep gets
            // within the 5 % of its far end asked for below.
            v[SENSITIVITY] = -54.0;
            v[SHAPE] = 1.0;
            EnvelopeFilter node = prepare_envelope_filter(c.rate, v);
            // Starting at infinity and 0 lets the first frame set both extremes. Both channels get
            // the same input, so following the left one is enough.
            float lo = std::numeric_limits<float>::infinity();
            float hi = 0.0f;
            for (int n = 0; n < 24000; ++n) {
                process_envelope_filter(node, tone(100.0, 0.9, n, c.rate), tone(100.0, 0.9, n, c.rate));
                lo = std::fmin(lo, node.live_cutoff_left);
                hi = std::fmax(hi, node.live_cutoff_left);
            }
            // The live cutoff is a float while the limits are doubles; the relative slack of 1e-6
            // covers that rounding and nothing more.
            EXPECT_GE(lo, static_cast<float>(c.lowest) * (1.0f - 1e-6f)) << c.rate << " " << direction;
            EXPECT_LE(hi, static_cast<float>(c.highest) * (1.0f + 1e-6f)) << c.rate << " " << direction;
            // A loud note drives the sweep close to its far end.
            const double far = direction == 0.0 ? c.highest : c.lowest;
            const float reached = direction == 0.0 ? hi : lo;
            EXPECT_NEAR(reached, far, 0.05 * far) << c.rate << " " << direction;
        }
    }
}

// RMS of (output − input) over the second half of a tone.
double difference_rms(Values v, double hz) {
    // Each call prepares its own node, so no filter state carries over from one setting to the
    // next. The first 24000 frames are run but not counted, which keeps the start-up transient out
    // of the figure.
    EnvelopeFilter node = prepare_envelope_filter(kFs, v);
    double sum = 0.0;
    int count = 0;
    for (int n = 0; n < 48000; ++n) {
        const float x = tone(hz, 0.5, n);
        const float y = process_envelope_filter(node, x, x).first;
        if (n >= 24000) {
            sum += (static_cast<double>(y) - x) * (static_cast<double>(y) - x);
            ++count;
        }
    }
    return std::sqrt(sum / count);
}

TEST(EnvelopeFilter, LowEndProtectionKeepsTheBassDry) {
    Values v = defaults();
    v[DRY_WET] = 1.0;
    v[PROTECTION] = 0.0;
    const double open = difference_rms(v, 40.0);
    v[PROTECTION] = 145.0;
    const double kept = difference_rms(v, 40.0);
    // Without a clear difference at protection 0, the ratios below would compare noise with noise
    // and prove nothing.
    ASSERT_GT(open, 0.05);
    // 12 dB per octave from 145 Hz: about (40/145)² of the difference is left.
    EXPECT_LT(kept, 0.15 * open);
    // (40/145)² is about 0.076, so the limits 0.02 and 0.15 bracket it. The lower one catches a
    // protection that removes the difference outright instead of following the slope.
    EXPECT_GT(kept, 0.02 * open);
    // Well above the protection frequency the difference passes.
    v[PROTECTION] = 145.0;
    // 1500 Hz is more than three octaves above 145 Hz, so switching the protection off may change
    // the difference by no more than 5 %.
    const double high_kept = difference_rms(v, 1500.0);
    v[PROTECTION] = 0.0;
    EXPECT_NEAR(high_kept, difference_rms(v, 1500.0), 0.05 * high_kept);
}

TEST(EnvelopeFilter, MorphMovesFromLowPassToHighPass) {
    // Fixed filter at 300 Hz, full wet, no protection: the output is the wet
    // filter signal itself.
    struct Case {
        double morph, hz, trim_db;
        double gain, tolerance;
    };
    // 30 and 3000 Hz lie a decade either side of the cutoff, where a second-order slope leaves
    // (1/10)² = 0.01, inside the tolerance of 0.02. The trim of -6.0206 dB halves the gain. In the
    // last row |0.5 − 0.3536j| = √0.375 = 0.6124.
    const Case cases[] = {
        {-1.0, 30.0, 0.0, 1.0, 0.02},   {-1.0, 3000.0, 0.0, 0.0, 0.02}, {1.0, 3000.0, 0.0, 1.0, 0.02},
        {1.0, 30.0, 0.0, 0.0, 0.02},    {0.0, 300.0, 0.0, 1.0, 0.01},   {1.0, 3000.0, -6.0206, 0.5, 0.01},
        {-0.5, 300.0, 0.0, 0.6124, 0.01},  // |0.5 · 1 + 0.5 · (−j/√2)| at the cutoff
    };
    for (const Case& c : cases) {
        Values v = defaults();
        v[BASE_CUTOFF] = 300.0;
        v[SPAN] = 0.0;
        // At this resonance the low-pass gain at the cutoff is 1/√2, which the figure for morph
        // -0.5 depends on.
        v[RESONANCE] = 0.7071067811865476;
        v[DRY_WET] = 1.0;
        v[PROTECTION] = 0.0;
        v[MORPH] = c.morph;
        v[WET_TRIM] = c.trim_db;
        EnvelopeFilter node = prepare_envelope_filter(kFs, v);
        double in = 0.0, out = 0.0;
        for (int n = 0; n < 48000; ++n) {
            const float x = tone(c.hz, 0.5, n);
            const float y = process_envelope_filter(node, x, x).first;
            // Input and output energy are summed over the same settled frames, so their ratio is
            // the gain whatever the tone's amplitude.
            if (n >= 24000) {
                in += static_cast<double>(x) * x;
                out += static_cast<double>(y) * y;
            }
        }
        EXPECT_NEAR(std::sqrt(out / in), c.gain, c.tolerance) << c.morph << " " << c.hz;
    }
}

TEST(EnvelopeFilter, DryWetZeroReturnsTheInputExactly) {
    Values v = defaults();
    v[DRY_WET] = 0.0;
    v[STEREO_LINK] = 0.3;
    EnvelopeFilter node = prepare_envelope_filter(kFs, v);
    float lo = std::numeric_limits<float>::infinity(), hi = 0.0f;
    for (int n = 0; n < 24000; ++n) {
        const auto [l, r] = plucks(n);
        const auto [yl, yr] = process_envelope_filter(node, l, r);
        // Equality is exact on purpose: a mix that adds the wet path at weight 0 passes only if it
        // hands the input back unrounded.
        ASSERT_EQ(yl, l) << n;
        ASSERT_EQ(yr, r) << n;
        lo = std::fmin(lo, node.live_cutoff_right);
        hi = std::fmax(hi, node.live_cutoff_right);
    }
    // The detector and the sweep keep running behind the dry output.
    EXPECT_GT(hi, 2.0f * lo);
}

TEST(EnvelopeFilter, ListenOutputsTheSidechain) {
    Values v = defaults();
    v[LISTEN] = 1.0;
    v[SIDECHAIN_LOW_CUT] = 200.0;
    v[SIDECHAIN_HIGH_CUT] = 1200.0;
    EnvelopeFilter node = prepare_envelope_filter(kFs, v);
    // A separate filter pair with the same two corners, fed the same frames from a fresh state.
    // The node is prepared with listening already on, so no fade from the normal output blurs the
    // first frames.
    CutFilterPair reference(kFs);
    reference.set(200.0, 1200.0, false);
    for (int n = 0; n < 9600; ++n) {
        const auto [l, r] = plucks(n);
        const StereoFrame s = reference.process({l, r});
        const auto [yl, yr] = process_envelope_filter(node, l, r);
        ASSERT_NEAR(yl, s.left, 1e-6) << n;
        ASSERT_NEAR(yr, s.right, 1e-6) << n;
    }
}

TEST(EnvelopeFilter, UpdateAppliesOnlyWhatChanged) {
    Values v = defaults();
    EnvelopeFilter node = prepare_envelope_filter(kFs, v);
    for (int n = 0; n < 4800; ++n) process_envelope_filter(node, plucks(n).first, plucks(n).second);
    const double envelope = node.detector_left.envelope;
    ASSERT_GT(envelope, 0.0);

    // Identical values: nothing at all is touched.
    node.release_coefficient = 0.25;
    node.direction.target = 0.5;
    update_envelope_filter(node, v);
    EXPECT_EQ(node.release_coefficient, 0.25);
    EXPECT_EQ(node.direction.target, 0.5);

    v[ATTACK] = 10.0;
    v[DIRECTION] = 1.0;
    v[SIDECHAIN_LOW_CUT] = 0.0;
    v[BASE_CUTOFF] = 200.0;
    update_envelope_filter(node, v);
    // The release marker survives although the attack changed: a coefficient is recomputed only
    // when its own row differs. The direction marker below does give way, because that row
    // changed.
    EXPECT_EQ(node.release_coefficient, 0.25);
    // Computed in f64, kept at f32 precision.
    EXPECT_EQ(node.attack_coefficient, static_cast<float>(1.0 - std::exp(-1000.0 / (10.0 * 48000.0))));
    EXPECT_EQ(node.direction.target, 1.0);
    EXPECT_EQ(node.direction.current, 0.0);  // glides, 5 ms
    EXPECT_EQ(node.sidechain.low_cut.enable_target, 0.0);
    EXPECT_EQ(node.sidechain.low_cut.enable, 1.0);  // fades out instead of snapping
    EXPECT_EQ(node.sweep_low, 200.0);
    EXPECT_NEAR(node.sweep_high, 200.0 * std::pow(2.0, 3.75), 1e-9);
    // An update in mid-signal must not restart the detector, or each parameter move would make the
    // cutoff jump.
    EXPECT_EQ(node.detector_left.envelope, envelope);
    // Compared before the NaN goes in, since NaN is unequal to itself and would fail the array
    // comparison.
    EXPECT_EQ(node.parameters, v);

    // A non-finite switch value leaves its smoother's target alone.
    v[LISTEN] = kNaN;
    update_envelope_filter(node, v);
    EXPECT_EQ(node.listen.target, 0.0);
}

TEST(EnvelopeFilter, ResetReturnsToTheFreshState) {
    Values v = defaults();
    v[STEREO_LINK] = 0.4;
    EnvelopeFilter used = prepare_envelope_filter(kFs, v);
    for (int n = 0; n < 4800; ++n) process_envelope_filter(used, plucks(n).first, plucks(n).second);
    v[SIDECHAIN_LOW_CUT] = 120.0;
    v[DIRECTION] = 1.0;
    v[LISTEN] = 1.0;
    v[PROTECTION] = 90.0;
    // This starts glides in direction, listening and the sidechain, and the single frame that
    // follows leaves them unfinished. Reset has to end them at the new targets, because the fresh
    // node below is prepared with those values and starts there.
    update_envelope_filter(used, v);
    process_envelope_filter(used, 0.3f, -0.2f);
    reset_envelope_filter(used);
    EXPECT_EQ(used.live_cutoff_left, 0.0f);

    EnvelopeFilter fresh = prepare_envelope_filter(kFs, v);
    for (int n = 0; n < 9600; ++n) {
        const auto [l, r] = plucks(n);
        ASSERT_EQ(process_envelope_filter(used, l, r), process_envelope_filter(fresh, l, r)) << n;
    }
}

TEST(EnvelopeFilterDeathTest, WrongValueCountIsAProgrammingError) {
    // One value short of the 18 the table asks for. The length is checked at run time, and the
    // process has to die with this message.
    const std::array<double, 17> short_values{};
    EXPECT_DEATH(prepare_envelope_filter(kFs, short_values), "envelope filter descriptor shape");
}

// The block forms against the frame call, on twin nodes fed alike, with
// their AVX2 passes and without: stereo blocks of parted channels, then,
// after a reset, mono blocks on (x, x). Updates between blocks glide the
// direction and the sidechain; the settings reach both ends of the sweep,
// its clamp at 0.45 of a low rate, full listening and a dry/wet of 0.
TEST(EnvelopeFilter, BlockFormsGiveTheFrameBits) {
    struct Setting {
        float rate;
        std::vector<std::pair<Row, double>> rows;
    };
    const Setting settings[] = {
        {kFs, {}},
        {kFs, {{SPAN, 5.0}, {SENSITIVITY, -54.0}, {RESONANCE, 7.5}, {MORPH, 1.0}, {STEREO_LINK, 0.3}}},
        {8000.0f, {{BASE_CUTOFF, 1800.0}, {SPAN, 5.0}, {DIRECTION, 1.0}, {MORPH, -1.0}, {BLEND, 1.0}}},
        {96000.0f, {{SPAN, 0.0}, {LISTEN, 1.0}, {SHAPE, 0.0}, {SIDECHAIN_LOW_CUT, 0.0}}},
        {kFs, {{DRY_WET, 0.0}, {PROTECTION, 0.0}, {SIDECHAIN_HIGH_CUT, 0.0}, {ATTACK, 0.5}, {RELEASE, 18.0}}},
    };
    for (std::size_t c = 0; c < std::size(settings); ++c) {
        SCOPED_TRACE(c);
        Values v = defaults();
        for (const auto& [row, value] : settings[c].rows) v[row] = value;
        EnvelopeFilter frames = prepare_envelope_filter(settings[c].rate, v);
        // Copied before any frame has run, so all three nodes start from the same state and differ
        // only in the pass they use.
        std::array<EnvelopeFilter, 2> blocks{frames, frames};
        blocks[0].wide_passes = false;
        blocks[1].wide_passes = true;
        const bool wide = cpu_has_avx2();
        int n = 0;
        for (bool mono : {false, true}) {
            for (std::size_t k = 0; k < 60; ++k) {
                // Lengths step through 1, 54, 107, 160, 13 and so on, between 1 and 200, so blocks
                // end at many different remainders of a vector width.
                const std::size_t count = 1 + (k * 53) % 200;
                std::vector<float> l(count), r(count);
                for (std::size_t i = 0; i < count; ++i, ++n) {
                    const auto [a, b] = plucks(n);
                    l[i] = 2.0f * a;
                    r[i] = mono ? l[i] : b;
                }
                std::vector<float> want_l = l, want_r = r;
                for (std::size_t i = 0; i < count; ++i) {
                    std::tie(want_l[i], want_r[i]) = process_envelope_filter(frames, l[i], r[i]);
                }
                for (std::size_t b = 0; b < blocks.size(); ++b) {
                    // Without AVX2 the wide node is skipped here, though it still gets the updates
                    // and resets.
                    if (b == 1 && !wide) continue;
                    // The block forms write over their input, so each node gets its own copy and l
                    // and r stay intact for the next one.
                    std::vector<float> got_l = l, got_r = r;
                    if (mono) {
                        process_envelope_filter_mono_block(blocks[b], got_l);
                        got_r = got_l;
                    } else {
                        process_envelope_filter_block(blocks[b], got_l.data(), got_r.data(), count);
                    }
                    for (std::size_t i = 0; i < count; ++i) {
                        ASSERT_TRUE(bits_equal(got_l[i], want_l[i]) && bits_equal(got_r[i], want_r[i]))
                            << "block " << k << " frame " << i << (b == 1 ? " wide" : "");
                    }
                    // Comparing state as well catches a divergence that has not reached the output
                    // yet, for instance behind a dry/wet of 0.
                    ASSERT_TRUE(bits_equal(blocks[b].live_cutoff_left, frames.live_cutoff_left));
                    ASSERT_TRUE(bits_equal(blocks[b].live_cutoff_right, frames.live_cutoff_right));
                    ASSERT_TRUE(bits_equal(blocks[b].detector_right.envelope, frames.detector_right.envelope));
                    ASSERT_TRUE(bits_equal(blocks[b].sweep_right.ic1, frames.sweep_right.ic1));
                }
                // Fires at k = 7, 27 and 47, between blocks, and on all the nodes at the same
                // frame. Three flips leave the direction reversed, so the mono half starts from
                // the other end of the sweep.
                if (k % 20 == 7) {
                    v[DIRECTION] = 1.0 - v[DIRECTION];
                    v[SIDECHAIN_LOW_CUT] = v[SIDECHAIN_LOW_CUT] == 45.0 ? 120.0 : 45.0;
                    update_envelope_filter(frames, v);
                    for (EnvelopeFilter& node : blocks) update_envelope_filter(node, v);
                }
            }
            // The stereo blocks leave the channels with different histories. The mono form is
            // given one buffer for both, so they have to be level again before it can match the
            // frame call on (x, x).
            reset_envelope_filter(frames);
            for (EnvelopeFilter& node : blocks) reset_envelope_filter(node);
        }
    }
}

// Mono blocks against the frame call while a pluck dies away into silence:
// the sweep and the protection filters' states fall below the normal range
// at different frames, and each must be flushed at its own.
TEST(EnvelopeFilter, MonoBlocksKeepTheFrameBitsAsTheFiltersDecayToZero) {
    Values v = defaults();
    v[BASE_CUTOFF] = 1800.0;
    v[RESONANCE] = 0.5;
    v[PROTECTION] = 380.0;
    EnvelopeFilter frames = prepare_envelope_filter(kFs, v);
    std::array<EnvelopeFilter, 2> blocks{frames, frames};
    blocks[0].wide_passes = false;
    // Without AVX2 both nodes simply run the plain pass, so no skip is needed in the loop.
    blocks[1].wide_passes = cpu_has_avx2();
    int n = 0;
    for (std::size_t k = 0; n < 40000; ++k) {
        const std::size_t count = 1 + (k * 37) % 130;
        std::vector<float> x(count);
        // 1200 frames lie within the first pluck, so the signal stops while still sounding and
        // exact zeros follow. From there the filters ring out on their own state alone.
        for (std::size_t i = 0; i < count; ++i, ++n) x[i] = n < 1200 ? 2.0f * plucks(n).first : 0.0f;
        std::vector<float> want(count);
        for (std::size_t i = 0; i < count; ++i) want[i] = process_envelope_filter(frames, x[i], x[i]).first;
        for (EnvelopeFilter& node : blocks) {
            std::vector<float> got = x;
            process_envelope_filter_mono_block(node, got);
            for (std::size_t i = 0; i < count; ++i) ASSERT_TRUE(bits_equal(got[i], want[i])) << "frame " << n;
            // Both states of both filters are compared after every block, so a flush made in the
            // wrong block shows even when the output rounds to the same float.
            ASSERT_TRUE(bits_equal(node.sweep_left.ic1, frames.sweep_left.ic1) &&
                        bits_equal(node.sweep_left.ic2, frames.sweep_left.ic2) &&
                        bits_equal(node.protection_left.ic1, frames.protection_left.ic1) &&
                        bits_equal(node.protection_left.ic2, frames.protection_left.ic2))
                << "frame " << n;
        }
    }
    // The run reaches the flushes it is there for.
    EXPECT_EQ(frames.sweep_left.ic1, 0.0);
    EXPECT_EQ(frames.protection_left.ic1, 0.0);
}

TEST(EnvelopeFilter, ProcessDoesNotAllocate) {
    Values v = defaults();
    v[STEREO_LINK] = 0.5;
    EnvelopeFilter node = prepare_envelope_filter(kFs, v);
    int n = 0;
    float sink = 0.0f;
    // Prepare stays outside the counted region and may allocate. Processing, update and reset are
    // inside it and must not.
    const std::size_t count = test_support::allocations_in([&] {
        for (int round = 0; round < 4; ++round) {
            for (std::size_t block : test_support::kBlockSizes) {
                for (std::size_t i = 0; i < block; ++i, ++n) {
                    const auto [l, r] = plucks(n);
                    const auto [yl, yr] = process_envelope_filter(node, l, r);
                    sink += yl + yr;
                }
                // The values change only from one round to the next, so the first update of a
                // round has real work and the later ones see identical values; both cases are
                // counted.
                v[DIRECTION] = round % 2 == 0 ? 1.0 : 0.0;
                v[SIDECHAIN_LOW_CUT] = round % 2 == 0 ? 80.0 : 45.0;
                update_envelope_filter(node, v);
            }
            reset_envelope_filter(node);
        }
    });
    EXPECT_EQ(count, 0u);
    // Reading the sum keeps the outputs in use and also shows that no frame produced a NaN or an
    // infinity.
    EXPECT_TRUE(std::isfinite(sink));
}

}  // namespace
}  // namespace fx_core::envelope_filter_test
