/*
 * Drives the bass-module adapters through their public calls and checks both the audio they
 * produce and the settings that reach the processing inside them. A typical test builds a module
 * directly or through the factory, takes the default control values, changes a few by key, applies
 * them and processes a buffer in place. Changed values reach a module only at the next apply, so
 * set must come before apply and apply before the samples it is meant to affect. Processing
 * overwrites its buffer and leaves state behind, so tests keep a copy of the input and use fresh
 * modules wherever two runs are compared. Many comparisons are exact to the bit, which makes the
 * order of arithmetic in the modules part of what is tested.
 */
#include "bv_engine/modules.hpp"
#include "module_values.hpp"

#include "fx_core/filters.hpp"
#include "test_support/alloc_counter.hpp"
#include "test_support/signals.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <limits>
#include <numbers>
#include <string_view>
#include <vector>

namespace bv_engine::modules_test {
namespace {

using test::K;
using test::Values;

using test::apply;
using test::defaults_of;
using test::set;

// Works in place, and the last chunk is whatever remains: 3000 samples with a block of 1024 run as
// 1024, 1024 and 952. The block must not be zero, or start would never advance.
void run_blocks(BassModule& m, std::span<float> samples, std::size_t block) {
    for (std::size_t start = 0; start < samples.size(); start += block)
        m.process_mono(samples.subspan(start, std::min(block, samples.size() - start)));
}

// The allocation test builds its modules in this order and then uses one index for both lists, so
// modules[i] is always of kind BUILT[i].
constexpr K BUILT[] = {K::Gate, K::Comp, K::Drive, K::Eq, K::Cab, K::Preamp, K::Limiter};

// Keys resolve to slots while compiling: a key the kind lacks does not build.
static_assert(CONTROL_SLOT<K::Comp, "threshold"> == 0);
// Eighteen consecutive slots starting at "base" end at base + 17, so the sum may equal
// MAX_CONTROLS but not exceed it.
static_assert(CONTROL_SLOT<K::Envelope, "base"> + 18 <= MAX_CONTROLS);

// Some controls are flagged to mean "off" while they sit at their default. Those read as zero
// there and as their real value anywhere else; the others always read as they stand.
TEST(ReadControl, OffAtDefaultReadsZeroOnlyAtExactlyTheDefault) {
    const ModuleSpec& comp = module_spec(K::Comp);
    Values v = defaults_of(K::Comp);
    // The reader is built once, yet the later reads see values set afterwards. It therefore looks
    // at v itself and not at a copy, and v has to outlive it.
    const ControlReader<K::Comp> controls{v, comp};
    EXPECT_EQ(controls.read<"key_hp">(), 0.0f);
    EXPECT_EQ(controls.read<"key_lp">(), 0.0f);
    EXPECT_EQ(controls.read<"range">(), 0.0f);
    EXPECT_EQ(controls.read<"ratio">(), 3.5f);  // not flagged: the default itself

    // This is the smallest float above 20. A comparison with any tolerance around the default
    // would still read zero here and fail the test.
    const float above = std::nextafter(20.0f, 100.0f);
    set(v, K::Comp, "key_hp", above);
    EXPECT_EQ(controls.read<"key_hp">(), above);
    set(v, K::Comp, "range", 47.5f);
    EXPECT_EQ(controls.read<"range">(), 47.5f);
}

// Latency is counted in samples and must not change with the sample rate: the drive reports 42 at
// 44.1, 48 and 96 kHz alike.
TEST(Factory, ChannelModesAndLatencyAtEveryRate) {
    struct Case {
        K kind;
        ChannelMode mode;
        std::uint64_t latency;
    };
    // The table reaches past the kinds in BUILT, for example to Octave and Expander. Both marks a
    // kind that takes mono and stereo calls, which the allocation test below relies on when it
    // makes both.
    constexpr Case cases[] = {
        {K::Gate, ChannelMode::Mono, 0},   {K::Comp, ChannelMode::Both, 0},      {K::Drive, ChannelMode::Mono, 42},
        {K::Eq, ChannelMode::Mono, 0},     {K::Cab, ChannelMode::Mono, 0},       {K::Preamp, ChannelMode::Mono, 0},
        {K::Limiter, ChannelMode::Stereo, 0}, {K::Octave, ChannelMode::Both, 0},    {K::Envelope, ChannelMode::Both, 0},
        {K::DynamicEq, ChannelMode::Both, 0}, {K::Expander, ChannelMode::Both, 0}, {K::AcousticRoom, ChannelMode::Stereo, 0},
        {K::StereoImage, ChannelMode::Stereo, 0},
    };
    for (const float rate : {44100.0f, 48000.0f, 96000.0f}) {
        for (const Case& c : cases) {
            const auto m = make_bass_module(c.kind, rate, 1024);
            // An ASSERT rather than an EXPECT, because the checks after it dereference m.
            ASSERT_NE(m, nullptr) << static_cast<int>(c.kind);
            EXPECT_EQ(m->channel_mode(), c.mode) << static_cast<int>(c.kind);
            EXPECT_EQ(m->latency(), c.latency) << static_cast<int>(c.kind) << " at " << rate;
            // Nothing has been applied or processed yet, so both readouts must start at zero.
            EXPECT_EQ(m->readout_a(), Readout(0.0f, 0.0f));
            EXPECT_EQ(m->readout_b(), Readout(0.0f, 0.0f));
        }
    }
}

// Runs the calls an audio thread would make while counting heap allocations, and expects none, not
// even on the first apply or the first block.
TEST(Modules, ApplyProcessAndResetNeverAllocate) {
    std::vector<std::unique_ptr<BassModule>> modules;
    for (const K kind : BUILT) modules.push_back(make_bass_module(kind, 48000.0f, 1024));
    const std::vector<float> input = test_support::noise(1024, 7, 0.5f);
    std::vector<float> left(1024), right(1024);
    // Modules, input and work buffers are all created before this point, so their own allocations
    // are not counted. Whatever the lambda does is counted, including the building of the control
    // values.
    const std::size_t count = test_support::allocations_in([&] {
        // Round 0 applies the defaults, round 1 moves the first control to its maximum, and round
        // 2 goes back to the defaults and resets each module after its blocks.
        for (int round = 0; round < 3; ++round) {
            for (std::size_t i = 0; i < std::size(BUILT); ++i) {
                BassModule& m = *modules[i];
                Values v = defaults_of(BUILT[i]);
                // Move a choice too, so voicing and mode switches run.
                if (round == 1) v[0] = module_spec(BUILT[i]).controls[0].maximum;
                apply(m, BUILT[i], v);
                // The buffers hold 1024 samples, so no entry of kBlockSizes may be larger than
                // that.
                for (const std::size_t n : test_support::kBlockSizes) {
                    std::copy_n(input.begin(), n, left.begin());
                    std::copy_n(input.begin(), n, right.begin());
                    if (m.channel_mode() == ChannelMode::Stereo)
                        m.process_stereo(std::span(left).first(n), std::span(right).first(n));
                    else
                        m.process_mono(std::span(left).first(n));
                    // A kind that takes both calls gets the stereo one as well. Its left input is
                    // by then the output of the mono call, which does no harm since only
                    // allocations are looked at.
                    if (m.channel_mode() == ChannelMode::Both)
                        m.process_stereo(std::span(left).first(n), std::span(right).first(n));
                }
                (void)m.meter();
                if (round == 2) m.reset();
            }
        }
    });
    EXPECT_EQ(count, 0u);
}

// ---------------------------------------------------------------------------
// Dynamics

TEST(Gate, ModeChoosesTheTimingTable) {
    // One mode value, followed by the four settings that the mode alone decides.
    struct Case {
        float mode;
        float hysteresis, attack, hold, peak_decay;
    };
    // Mode 0 has the slower timing, with a 1.5 ms attack and a 35 ms hold, while mode 1 attacks in
    // 0.3 ms and does not hold. Threshold and release come from their controls in both.
    constexpr Case cases[] = {{0.0f, 5.0f, 1.5f, 35.0f, 22.0f}, {1.0f, 1.0f, 0.3f, 0.0f, 8.0f}};
    for (const Case& c : cases) {
        GateModule gate(48000.0f);
        Values v = defaults_of(K::Gate);
        set(v, K::Gate, "threshold", -50.0f);
        set(v, K::Gate, "release", 200.0f);
        set(v, K::Gate, "mode", c.mode);
        apply(gate, K::Gate, v);
        const auto& s = gate.node.settings;
        EXPECT_EQ(s.threshold_db, -50.0f);
        EXPECT_EQ(s.release_ms, 200.0f);
        // No control is set for this one, and it is expected to be the same in both modes.
        EXPECT_EQ(s.range_db, 90.0f);
        EXPECT_EQ(s.hysteresis_db, c.hysteresis);
        EXPECT_EQ(s.attack_ms, c.attack);
        EXPECT_EQ(s.hold_ms, c.hold);
        EXPECT_EQ(s.peak_decay_ms, c.peak_decay);
    }
}

// One gate hears a loud tone and then a quiet one, so the second half tests an open gate closing
// and not one that was closed from the start.
TEST(Gate, SilencesQuietTailAndPassesLoudSignal) {
    GateModule gate(48000.0f);
    Values v = defaults_of(K::Gate);
    set(v, K::Gate, "threshold", -40.0f);
    apply(gate, K::Gate, v);
    // An amplitude of 0.5 is about -6 dB, far above the -40 dB threshold. Only the last sample is
    // compared, which leaves the gate 200 ms to open.
    std::vector<float> loud = test_support::sine(110.0, 48000.0, 9600, 0.5);
    const std::vector<float> reference = loud;
    gate.process_mono(loud);
    EXPECT_NEAR(loud.back(), reference.back(), 0.02f);
    // An amplitude of 0.001 is -60 dB, 20 dB under the threshold. The tone lasts a full second so
    // that hold and release have run out by the last sample.
    std::vector<float> quiet = test_support::sine(110.0, 48000.0, 48000, 0.001);
    gate.process_mono(quiet);
    EXPECT_LT(std::fabs(quiet.back()), 1e-6f);
}

// The result of one compressor run: both processed channels and the meter as it stood after the
// last sample.
struct CompRun {
    std::vector<float> left, right;
    float meter;
};

// Every call uses a new compressor, so no detector or gain state passes from one run to the next
// and differences come from the values alone. The inputs are copied into the result and processed
// there in one stereo call.
CompRun run_comp(const Values& v, const std::vector<float>& l, const std::vector<float>& r) {
    CompModule comp(48000.0f);
    apply(comp, K::Comp, v);
    CompRun out{l, r, 0.0f};
    comp.process_stereo(out.left, out.right);
    out.meter = comp.meter();
    return out;
}

// With blend at zero the output is the dry signal only, but that dry signal still follows the
// "channels" control, and the compressor goes on working behind it.
TEST(Comp, BlendZeroPassesTheChannelBlendedDrySignal) {
    const std::vector<float> l = test_support::noise(4800, 1, 0.8f);
    const std::vector<float> r = test_support::noise(4800, 2, 0.8f);
    Values v = defaults_of(K::Comp);
    set(v, K::Comp, "threshold", -30.0f);
    set(v, K::Comp, "blend", 0.0f);

    set(v, K::Comp, "channels", 1.0f);
    // With "channels" at 1 left and right stay apart, so the dry path has to give back the input
    // exactly.
    const CompRun stereo = run_comp(v, l, r);
    EXPECT_EQ(stereo.left, l);
    EXPECT_EQ(stereo.right, r);
    EXPECT_GT(stereo.meter, 1.0f);  // still compressing, reported positive

    set(v, K::Comp, "channels", 0.0f);
    const CompRun mono = run_comp(v, l, r);
    // With "channels" at 0 both sides carry the average: 0.4 on the left and 0.2 on the right give
    // 0.3 on each. A small tolerance covers rounding in the mix.
    for (std::size_t i = 0; i < l.size(); ++i) {
        ASSERT_NEAR(mono.left[i], 0.5f * (l[i] + r[i]), 1e-6f) << i;
        ASSERT_NEAR(mono.right[i], 0.5f * (l[i] + r[i]), 1e-6f) << i;
    }
}

// Compares two runs that differ only in "listen". With it on, the output must arrive at the
// detector's key signal instead of the compressed one.
TEST(Comp, ListenOnEndsOnTheKeySignal) {
    const std::vector<float> l = test_support::noise(24000, 3, 0.8f);
    Values v = defaults_of(K::Comp);
    set(v, K::Comp, "threshold", -30.0f);
    set(v, K::Comp, "channels", 1.0f);
    const CompRun off = run_comp(v, l, l);
    set(v, K::Comp, "listen", 1.0f);
    const CompRun on = run_comp(v, l, l);
    // Key filters are off at their defaults, so the key is the input itself.
    const std::size_t last = l.size() - 1;
    // Only the final sample is checked, half a second in, so the output may take time to move over
    // to the key.
    EXPECT_NEAR(on.left[last], l[last], 1e-4f);
    // Two neighbouring samples are added up, since a single one could lie near zero, where
    // compression hardly changes it.
    EXPECT_GT(std::fabs(off.left[last] - l[last]) + std::fabs(off.left[last - 1] - l[last - 1]), 1e-3f);
}

// Two compressors with the same settings get the same samples, one through the mono call and one
// as two equal channels. The vectors must match exactly, so both calls have to follow the same
// arithmetic.
TEST(Comp, MonoCallUsesTheLeftResultOfADoubledFrame) {
    const std::vector<float> x = test_support::noise(2048, 4, 0.7f);
    Values v = defaults_of(K::Comp);
    CompModule a(48000.0f), b(48000.0f);
    apply(a, K::Comp, v);
    apply(b, K::Comp, v);
    std::vector<float> mono = x, left = x, right = x;
    a.process_mono(mono);
    b.process_stereo(left, right);
    EXPECT_EQ(mono, left);
    EXPECT_EQ(mono, right);  // the equal channels computed once, written to both
}

TEST(Comp, ControlsReachTheCompressorInTheirPlaces) {
    CompModule comp(48000.0f);
    Values v = defaults_of(K::Comp);
    // Distinct values, so a swapped pair shows.
    set(v, K::Comp, "threshold", -31.0f);
    set(v, K::Comp, "ratio", 5.5f);
    set(v, K::Comp, "attack", 7.0f);
    set(v, K::Comp, "release", 333.0f);
    set(v, K::Comp, "knee_scale", 0.5f);
    set(v, K::Comp, "rms_time", 21.0f);
    set(v, K::Comp, "rms_mix", 0.4f);
    set(v, K::Comp, "hold", 55.0f);
    set(v, K::Comp, "program", 0.6f);
    set(v, K::Comp, "stereo_link", 0.3f);
    set(v, K::Comp, "blend", 0.25f);
    set(v, K::Comp, "makeup", 6.0f);
    apply(comp, K::Comp, v);
    // The checks read the settings inside the module directly, so no audio has to be processed.
    const fx_core::CompressorSettings& s = comp.compressor.stages[0].settings;
    EXPECT_EQ(s.threshold, -31.0f);
    EXPECT_EQ(s.ratio, 5.5f);
    EXPECT_EQ(s.attack, 7.0f);
    EXPECT_EQ(s.release, 333.0f);
    // A knee_scale of 0.5 arrives as a knee of 3, so the control is a factor and not the knee
    // itself.
    EXPECT_EQ(s.knee, 3.0f);
    EXPECT_EQ(s.makeup, 0.0f);  // the adapter applies makeup itself
    const fx_core::DetectorSettings& d = comp.compressor.detector;
    EXPECT_EQ(d.low_cut_hz, 0.0f);  // key filters and range are off at their defaults
    EXPECT_EQ(d.high_cut_hz, 0.0f);
    EXPECT_EQ(d.reduction_limit_db, 0.0f);
    EXPECT_EQ(d.rms_window_ms, 21.0f);
    EXPECT_EQ(d.peak_rms_blend, 0.4f);
    EXPECT_EQ(d.gain_hold_ms, 55.0f);
    EXPECT_EQ(d.program_release, 0.6f);
    EXPECT_EQ(d.stereo_link, 0.3f);
    EXPECT_FALSE(d.listen);
    EXPECT_EQ(comp.blend, 0.25f);
    // 6 dB is 10 to the power 0.3, about 1.995. The comparison is exact, so the module has to
    // compute the same float expression.
    EXPECT_EQ(comp.makeup_gain, std::pow(10.0f, 6.0f / 20.0f));

    set(v, K::Comp, "key_hp", 80.0f);
    set(v, K::Comp, "key_lp", 5000.0f);
    set(v, K::Comp, "range", 12.0f);
    // A second apply on the same module: the three flagged controls have left their defaults, so
    // their values now arrive where zero stood before.
    apply(comp, K::Comp, v);
    EXPECT_EQ(comp.compressor.detector.low_cut_hz, 80.0f);
    EXPECT_EQ(comp.compressor.detector.high_cut_hz, 5000.0f);
    EXPECT_EQ(comp.compressor.detector.reduction_limit_db, 12.0f);
}

// Follows the meter of one limiter through quiet input, limiting, a gain forced to zero and a
// reset. Each step starts from the state the previous one left.
TEST(Limiter, MeterIsZeroUntilLimitingAndSixtyAtZeroGain) {
    LimiterModule lim(48000.0f);
    apply(lim, K::Limiter, defaults_of(K::Limiter));
    // An amplitude of 0.1 is -20 dB, below the -9 dB ceiling used further down, so no gain
    // reduction may show, not even a rounding residue.
    std::vector<float> l = test_support::sine(100.0, 48000.0, 4800, 0.1);
    std::vector<float> r = l;
    lim.process_stereo(l, r);
    EXPECT_EQ(lim.meter(), 0.0f);

    // 0.9 is about 8 dB above the ceiling, which leaves a wide margin over the 3 dB the meter has
    // to show.
    std::vector<float> hot = test_support::sine(100.0, 48000.0, 4800, 0.9);
    std::vector<float> hot_r = hot;
    lim.process_stereo(hot, hot_r);
    EXPECT_GT(lim.meter(), 3.0f);
    // -9 dB is about 0.355. Every sample is held to it, the first ones included, so the limiter
    // may not overshoot while it starts to act.
    const float ceiling = std::pow(10.0f, -9.0f / 20.0f);
    for (const float s : hot) ASSERT_LE(std::fabs(s), ceiling + 1e-6f);

    // Gain is forced to zero because its value in decibels would be infinite; the meter has to
    // report a finite 60 instead.
    lim.dynamics.guard.gain = 0.0f;
    EXPECT_EQ(lim.meter(), 60.0f);
    lim.reset();
    EXPECT_EQ(lim.meter(), 0.0f);
}

// A NaN in the level control must give silence and not spread into the audio. NaN never compares
// equal to anything, so the vector comparison would also fail if a single one got through.
TEST(Limiter, NonFiniteLevelSilences) {
    LimiterModule lim(48000.0f);
    Values v = defaults_of(K::Limiter);
    set(v, K::Limiter, "level", std::numeric_limits<float>::quiet_NaN());
    apply(lim, K::Limiter, v);
    std::vector<float> l(64, 0.2f), r(64, 0.2f);
    lim.process_stereo(l, r);
    EXPECT_EQ(l, std::vector<float>(64, 0.0f));
}

// ---------------------------------------------------------------------------
// Tone

std::vector<float> drive_output(float blend, const std::vector<float>& input, std::size_t block) {
    // A new module on each call gives every run an empty delay line and the same starting state,
    // which the comparisons between blends and block sizes depend on.
    DriveModule drive(48000.0f, 1024);
    Values v = defaults_of(K::Drive);
    set(v, K::Drive, "blend", blend);
    apply(drive, K::Drive, v);
    std::vector<float> out = input;
    run_blocks(drive, out, block);
    return out;
}

TEST(Drive, BlendZeroIsTheInputDelayedByExactly42) {
    const std::vector<float> input = test_support::noise(3000, 5, 0.9f);
    // The sizes lie around the latency: 41 is one short of it, 42 equals it, 97 does not divide
    // the buffer evenly, and 1 and 1024 are the extremes.
    for (const std::size_t block : {std::size_t{1}, std::size_t{41}, std::size_t{42}, std::size_t{97}, std::size_t{1024}}) {
        const std::vector<float> out = drive_output(0.0f, input, block);
        // The first 42 outputs come from a delay line that has received nothing yet, so they are
        // exactly zero.
        for (std::size_t i = 0; i < DRIVE_LATENCY; ++i) ASSERT_EQ(out[i], 0.0f) << i;
        // out[42] must equal input[0] to the bit, so at blend zero the wet path may not add even a
        // rounding error.
        for (std::size_t i = DRIVE_LATENCY; i < out.size(); ++i) ASSERT_EQ(out[i], input[i - DRIVE_LATENCY]) << i;
    }
}

TEST(Drive, BlendMixesTheDelayedDryWithTheWet) {
    const std::vector<float> input = test_support::noise(3000, 6, 0.9f);
    // The fully wet run is measured and not modelled. The half blend can then be predicted from it
    // without knowing the shaper.
    const std::vector<float> wet = drive_output(1.0f, input, 256);
    const std::vector<float> half = drive_output(0.5f, input, 256);
    double difference = 0.0;
    // Starting at the latency keeps the unsigned index i - DRIVE_LATENCY from wrapping below zero.
    for (std::size_t i = DRIVE_LATENCY; i < input.size(); ++i) {
        const float dry = input[i - DRIVE_LATENCY];
        // The blend is linear: a dry 0.2 and a wet 0.6 give 0.4 at one half. It holds only if dry
        // and wet are lined up to the sample.
        ASSERT_FLOAT_EQ(half[i], dry + (wet[i] - dry) * 0.5f) << i;
        difference += std::fabs(wet[i] - dry);
    }
    EXPECT_GT(difference / static_cast<double>(input.size()), 0.01);  // the wet path is really driven
}

TEST(Drive, ModeChoosesShaperShelfAndEmphasis) {
    // A mode value and the settings it selects. The remaining checks in the loop expect the same
    // figure for every mode.
    struct Case {
        float mode;
        fx_core::DriveCurve curve;
        float asymmetry, shelf_hz, emphasis_db;
    };
    constexpr Case cases[] = {
        {0.0f, fx_core::DriveCurve{1}, 0.06f, 820.0f, 0.0f},   // Warm
        {1.0f, fx_core::DriveCurve{2}, 0.0f, 820.0f, 0.0f},    // Tube
        {2.0f, fx_core::DriveCurve{5}, 0.0f, 820.0f, 0.0f},    // Grit
        {3.0f, fx_core::DriveCurve{3}, 0.0f, 1100.0f, 5.0f},   // Fuzz
        {2.5f, fx_core::DriveCurve{3}, 0.0f, 1100.0f, 5.0f},   // rounds half away
        {9.0f, fx_core::DriveCurve{3}, 0.0f, 1100.0f, 5.0f},   // limited to the last
    };
    for (const Case& c : cases) {
        DriveModule drive(48000.0f, 256);
        Values v = defaults_of(K::Drive);
        set(v, K::Drive, "mode", c.mode);
        set(v, K::Drive, "drive", 17.0f);
        set(v, K::Drive, "tone", 0.3f);
        apply(drive, K::Drive, v);
        const fx_core::DriveStageSettings& s = drive.stage.settings;
        EXPECT_EQ(s.curve, c.curve) << c.mode;
        EXPECT_EQ(s.bias, c.asymmetry) << c.mode;
        EXPECT_EQ(s.tone_hz, c.shelf_hz) << c.mode;
        EXPECT_EQ(s.emphasis_db, c.emphasis_db) << c.mode;
        // The emphasis frequency stays the same in each mode; it is the emphasis gain that sets
        // Fuzz, at 5 dB, apart from the others, at 0 dB.
        EXPECT_EQ(s.emphasis_hz, 520.0f) << c.mode;
        EXPECT_EQ(s.tone_range_db, 14.0f) << c.mode;
        EXPECT_EQ(s.drive_db, 17.0f) << c.mode;
        EXPECT_EQ(s.tone, 0.3f) << c.mode;
        EXPECT_EQ(s.level, 1.0f) << c.mode;
        EXPECT_EQ(s.oversampling, 2) << c.mode;
    }
}

TEST(Drive, ResetClearsTheDryLine) {
    DriveModule drive(48000.0f, 256);
    Values v = defaults_of(K::Drive);
    set(v, K::Drive, "blend", 0.0f);
    apply(drive, K::Drive, v);
    // 100 samples are more than the 42 the line delays, so it is full of 0.5 when the reset comes.
    std::vector<float> x(100, 0.5f);
    drive.process_mono(x);
    drive.reset();
    // As many zeros as the delay is long: with blend at zero, anything still held in the line
    // would come out within exactly these samples.
    std::vector<float> silence(42, 0.0f);
    drive.process_mono(silence);
    EXPECT_EQ(silence, std::vector<float>(42, 0.0f));
}

// No apply is made on purpose. Until the first one the stages must pass samples through untouched,
// and the comparison is exact.
TEST(Eq, FreshAdapterPassesInputUnchanged) {
    const auto eq = make_bass_module(K::Eq, 48000.0f, 1024);
    const std::vector<float> input = test_support::noise(2000, 8, 1.0f);
    std::vector<float> out = input;
    eq->process_mono(out);
    EXPECT_EQ(out, input);
}

// Applying unchanged values must not design the filters again, and applying changed ones must.
TEST(Eq, IdenticalValuesDesignOnce) {
    EqModule eq(48000.0f);
    const Values v = defaults_of(K::Eq);
    apply(eq, K::Eq, v);
    const auto designed = eq.stages[4].coefficients;
    // Default-constructed coefficients are what a stage holds before any design, so this proves
    // that the first apply did one.
    EXPECT_NE(designed, fx_core::BiquadCoefficientsF32{});
    // A marker survives a second apply of the same values: no redesign.
    eq.stages[4].coefficients.b0 = 123.0f;
    apply(eq, K::Eq, v);
    EXPECT_EQ(eq.stages[4].coefficients.b0, 123.0f);
    Values moved = v;
    set(moved, K::Eq, "low", 0.5f);
    // Only "low" has moved, yet stage 4, the high-pass, loses its marker too: a change in one band
    // makes apply design that stage again as well.
    apply(eq, K::Eq, moved);
    EXPECT_EQ(eq.stages[4].coefficients, designed);
}

// The AVX2 cascade against the baseline one with every band moved, at a
// level that overflows the stages into their reset, with non-finite input,
// and in blocks shorter and longer than the cascade's lag.
TEST(Eq, WideCascadeGivesTheBaselineBits) {
    Values v = defaults_of(K::Eq);
    set(v, K::Eq, "low", 12.0f);
    set(v, K::Eq, "low_mid", -9.0f);
    set(v, K::Eq, "high_mid", 6.0f);
    set(v, K::Eq, "high", -15.0f);
    set(v, K::Eq, "hpf", 80.0f);
    // Boosting by 12 dB multiplies by about 4, so samples near 1e38 go past the largest float,
    // about 3.4e38, inside the cascade.
    for (const float scale : {0.5f, 1e38f}) {
        for (const std::size_t block : {3u, 64u, 301u}) {
            EqModule baseline(48000.0f);
            EqModule wide(48000.0f);
            // The call returns whether the requested cascade can be used. The baseline must always
            // be available, while the wide one depends on the processor and skips the test when it
            // is not.
            ASSERT_TRUE(baseline.use_wide_cascade(false));
            if (!wide.use_wide_cascade(true)) GTEST_SKIP() << "no AVX2 on this processor";
            apply(baseline, K::Eq, v);
            apply(wide, K::Eq, v);
            std::vector<float> a = test_support::noise(3000, 17, scale);
            a[7] = std::numeric_limits<float>::quiet_NaN();
            a[900] = -std::numeric_limits<float>::infinity();
            std::vector<float> b = a;
            run_blocks(baseline, a, block);
            run_blocks(wide, b, block);
            // Bit patterns are compared because float equality would take 0 and -0 for the same
            // and would call a NaN different from itself.
            for (std::size_t i = 0; i < a.size(); ++i)
                ASSERT_EQ(std::bit_cast<std::uint32_t>(a[i]), std::bit_cast<std::uint32_t>(b[i]))
                    << scale << " " << block << " " << i;
        }
    }
}

// Only "hpf" is set and the gains stay at their defaults, so the whole cascade has to behave like
// its last stage alone.
TEST(Eq, FlatGainsLeaveOnlyTheHighPass) {
    EqModule eq(48000.0f);
    Values v = defaults_of(K::Eq);
    set(v, K::Eq, "hpf", 24.0f);
    apply(eq, K::Eq, v);
    const std::vector<float> input = test_support::noise(4000, 9, 0.5f);
    std::vector<float> out = input;
    eq.process_mono(out);
    // A separate stage with empty history takes over the high-pass coefficients and serves as the
    // reference when ticked over the same input.
    ToneStage hp;
    hp.coefficients = eq.stages[4].coefficients;
    const auto expected = fx_core::design_high_pass(24.0, 48000.0, 0.707);
    EXPECT_FLOAT_EQ(hp.coefficients.b0, static_cast<float>(expected.b0));
    // The flat bands cancel pole against zero; only f32 round-off remains.
    for (std::size_t band = 0; band < 4; ++band) {
        // With b0 at 1 and the other numerator terms equal to the denominator's, a band's transfer
        // function is one at every frequency.
        const auto& c = eq.stages[band].coefficients;
        EXPECT_FLOAT_EQ(c.b0, 1.0f) << band;
        EXPECT_FLOAT_EQ(c.b1, c.a1) << band;
        EXPECT_FLOAT_EQ(c.b2, c.a2) << band;
    }
    for (std::size_t i = 0; i < input.size(); ++i) ASSERT_NEAR(out[i], hp.tick(input[i]), 1e-3f) << i;
}

TEST(Eq, BandsTakeTheirFrequencyGainAndQ) {
    // 44.1 kHz instead of the usual 48 kHz, so that a design which ignored the rate given to the
    // constructor would show.
    EqModule eq(44100.0f);
    Values v = defaults_of(K::Eq);
    set(v, K::Eq, "low", 4.0f);
    set(v, K::Eq, "low_mid", -3.0f);
    set(v, K::Eq, "high_mid", 5.0f);
    set(v, K::Eq, "high", -6.0f);
    set(v, K::Eq, "hpf", 50.0f);
    apply(eq, K::Eq, v);
    // Designs are made in double and each coefficient is rounded to float once. The comparisons
    // are exact, so the module has to narrow at the same point.
    const auto narrow = [](const fx_core::BiquadCoefficients& c) {
        return fx_core::BiquadCoefficientsF32{static_cast<float>(c.b0), static_cast<float>(c.b1),
                                              static_cast<float>(c.b2), static_cast<float>(c.a1),
                                              static_cast<float>(c.a2)};
    };
    // The stage order is fixed: low shelf, two peaks, high shelf, then high-pass. Other tests rely
    // on it when they reach for stage 4.
    EXPECT_EQ(eq.stages[0].coefficients, narrow(fx_core::design_low_shelf(60.0, 4.0, 44100.0, 0.7)));
    EXPECT_EQ(eq.stages[1].coefficients, narrow(fx_core::design_peaking(250.0, -3.0, 44100.0, 0.9)));
    EXPECT_EQ(eq.stages[2].coefficients, narrow(fx_core::design_peaking(900.0, 5.0, 44100.0, 1.0)));
    EXPECT_EQ(eq.stages[3].coefficients, narrow(fx_core::design_high_shelf(4000.0, -6.0, 44100.0, 0.7)));
    EXPECT_EQ(eq.stages[4].coefficients, narrow(fx_core::design_high_pass(50.0, 44100.0, 0.707)));
}

TEST(Eq, NonFiniteSampleDoesNotLatch) {
    EqModule eq(48000.0f);
    Values v = defaults_of(K::Eq);
    set(v, K::Eq, "low", 6.0f);
    apply(eq, K::Eq, v);
    std::vector<float> x = test_support::noise(256, 10, 0.5f);
    x[10] = std::numeric_limits<float>::infinity();
    x[11] = std::numeric_limits<float>::quiet_NaN();
    eq.process_mono(x);
    // Covers the two bad samples themselves as well as those after them, so the filter has to
    // replace a non-finite result and also drop it from its history.
    for (const float s : x) ASSERT_TRUE(std::isfinite(s));
    // Finite output alone could also be permanent silence; a nonzero last sample shows that the
    // filter has picked up the signal again.
    EXPECT_NE(x.back(), 0.0f);
}

// The five stages run as one interleaved cascade; its output and the stage
// histories it leaves must be those of ticking each stage in turn, through
// blocks shorter and longer than the cascade, non-finite input and a stage
// that overflows on a finite one.
TEST(Eq, CascadeGivesTheBitsOfTickingEachStage) {
    EqModule eq(48000.0f);
    Values v = defaults_of(K::Eq);
    set(v, K::Eq, "low", 6.0f);
    set(v, K::Eq, "low_mid", -4.0f);
    set(v, K::Eq, "high_mid", 3.0f);
    set(v, K::Eq, "high", 5.0f);
    set(v, K::Eq, "hpf", 40.0f);
    apply(eq, K::Eq, v);
    // Copied after apply and before any processing, so the reference has the designed coefficients
    // and the same untouched histories.
    std::array<ToneStage, 5> reference = eq.stages;

    std::vector<float> input = test_support::noise(6000, 12, 0.5f);
    input[100] = std::numeric_limits<float>::infinity();
    input[101] = std::numeric_limits<float>::quiet_NaN();
    input[2000] = 3e38f;  // finite, but the boosted bands overflow on it
    input[2001] = -3e38f;
    std::vector<float> out = input;
    constexpr std::size_t BLOCKS[] = {1, 2, 3, 7, 8, 9, 16, 64, 250, 1024};
    std::size_t at = 0;
    for (std::size_t i = 0; at < out.size(); ++i) {
        // The sizes repeat in a cycle of 1384 samples. Four cycles take 5536 of the 6000, the next
        // covers 360 more with its first nine sizes, and its tenth block is cut from 1024 to 104.
        const std::size_t n = std::min(BLOCKS[i % std::size(BLOCKS)], out.size() - at);
        eq.process_mono(std::span(out).subspan(at, n));
        at += n;
    }
    for (std::size_t i = 0; i < input.size(); ++i) {
        float y = input[i];
        // Stages are taken by reference so that their histories carry on from sample to sample,
        // ready for the comparison at the end.
        for (ToneStage& stage : reference) y = stage.tick(y);
        ASSERT_EQ(std::bit_cast<std::uint32_t>(out[i]), std::bit_cast<std::uint32_t>(y)) << i;
    }
    // The four history values are compared as bits for the same reason as the samples: a zero of
    // the other sign counts as a difference.
    const auto bits = [](const ToneStage& s) {
        return std::bit_cast<std::array<std::uint32_t, 4>>(std::array{s.x1, s.x2, s.y1, s.y2});
    };
    for (std::size_t k = 0; k < reference.size(); ++k) EXPECT_EQ(bits(eq.stages[k]), bits(reference[k])) << k;
}

// Every band of the preamp marked, so an apply that redesigns shows.
void mark(PreampModule& p) {
    for (ToneStage* s : {&p.bass, &p.mid, &p.treble}) s->coefficients.b0 = 123.0f;
}
// Counts the bands whose marker an apply has overwritten, so it means something only right after
// mark followed by apply. The comparison yields 0 or 1, which is added up.
int redesigned(const PreampModule& p) {
    int n = 0;
    for (const ToneStage* s : {&p.bass, &p.mid, &p.treble}) n += s->coefficients.b0 != 123.0f;
    return n;
}

// The steps form one sequence on a single module, since whether apply redesigns depends on what
// was applied before. Their order therefore matters.
TEST(Preamp, RedesignRules) {
    PreampModule p(48000.0f);
    Values v = defaults_of(K::Preamp);
    mark(p);
    apply(p, K::Preamp, v);
    EXPECT_EQ(redesigned(p), 3);  // first apply, whatever the values

    mark(p);
    apply(p, K::Preamp, v);
    EXPECT_EQ(redesigned(p), 0);

    set(v, K::Preamp, "bass", 2.005f);
    // The move to 2.005 is too small to be worth a new design, so all three markers have to
    // survive.
    mark(p);
    apply(p, K::Preamp, v);
    EXPECT_EQ(redesigned(p), 0);

    set(v, K::Preamp, "bass", 2.5f);
    // A larger move redesigns the bass band and leaves the other two alone, unlike the EQ.
    mark(p);
    apply(p, K::Preamp, v);
    EXPECT_EQ(redesigned(p), 1);

    set(v, K::Preamp, "voicing", 2.0f);
    // The voicing changes the design of all three bands, so each is redone although no tone
    // control moved in this step.
    mark(p);
    apply(p, K::Preamp, v);
    EXPECT_EQ(redesigned(p), 3);
    EXPECT_EQ(p.mid.coefficients, fx_core::biquad_f32_peaking(420.0f, 3.2f, 48000.0f, 0.9f));
}

// The AVX2 shaper against the baseline one, over every voicing and levels
// from below the shaper's small-signal form to past its saturation, with
// non-finite input and blocks that end inside a group of eight.
TEST(Preamp, WideShaperGivesTheBaselineBits) {
    struct Case {
        float voicing, grit, gain_db, scale;
    };
    // The rows run from almost nothing to heavy overdrive: the first leaves samples near 1e-5 with
    // no gain, the last raises samples of up to about 20 by 24 dB, roughly 16 times.
    const Case cases[] = {{0.0f, 0.0f, 0.0f, 1e-5f}, {1.0f, 0.22f, 6.0f, 0.5f}, {2.0f, 1.0f, 18.0f, 4.0f},
                          {3.0f, 0.6f, 24.0f, 20.0f}};
    for (const Case& c : cases) {
        Values v = defaults_of(K::Preamp);
        set(v, K::Preamp, "voicing", c.voicing);
        set(v, K::Preamp, "grit", c.grit);
        set(v, K::Preamp, "gain", c.gain_db);
        PreampModule baseline(48000.0f);
        PreampModule wide(48000.0f);
        ASSERT_TRUE(baseline.use_wide_shaper(false));
        if (!wide.use_wide_shaper(true)) GTEST_SKIP() << "no AVX2 on this processor";
        apply(baseline, K::Preamp, v);
        apply(wide, K::Preamp, v);
        std::vector<float> a = test_support::noise(3000, 13, c.scale);
        a[7] = std::numeric_limits<float>::quiet_NaN();
        a[900] = -std::numeric_limits<float>::infinity();
        std::vector<float> b = a;
        // 61 is seven groups of eight and five samples over, so each full block ends inside a
        // group. The final block of 11 samples does so too, with three over.
        run_blocks(baseline, a, 61);
        run_blocks(wide, b, 61);
        for (std::size_t i = 0; i < a.size(); ++i)
            ASSERT_EQ(std::bit_cast<std::uint32_t>(a[i]), std::bit_cast<std::uint32_t>(b[i])) << c.voicing << " " << i;
    }
}

TEST(Preamp, OutputStaysWithinLimit) {
    PreampModule p(48000.0f);
    Values v = defaults_of(K::Preamp);
    set(v, K::Preamp, "gain", 18.0f);
    set(v, K::Preamp, "level", 12.0f);
    set(v, K::Preamp, "bass", 12.0f);
    set(v, K::Preamp, "grit", 1.0f);
    set(v, K::Preamp, "voicing", 2.0f);
    apply(p, K::Preamp, v);
    std::vector<float> x = test_support::noise(9600, 11, 4.0f);
    x[5] = std::numeric_limits<float>::infinity();
    p.process_mono(x);
    float peak = 0.0f;
    for (const float s : x) peak = std::max(peak, std::fabs(s));
    // The bound shows that nothing exceeds 1.8, and the equality after it that the input was hot
    // enough to reach the limit, so the first check is not met by chance.
    EXPECT_LE(peak, 1.8f);
    EXPECT_EQ(peak, 1.8f);
}

TEST(Preamp, RecoversAfterNonFiniteInput) {
    PreampModule p(48000.0f);
    apply(p, K::Preamp, defaults_of(K::Preamp));
    std::vector<float> x = test_support::sine(110.0, 48000.0, 4800, 0.5);
    x[100] = std::numeric_limits<float>::infinity();
    x[101] = std::numeric_limits<float>::quiet_NaN();
    p.process_mono(x);
    float tail_peak = 0.0f;
    // Only the second half is measured, over 2000 samples after the bad ones, which gives the
    // filters time to settle. A preamp that had latched would show no signal here.
    for (std::size_t i = 2400; i < x.size(); ++i) tail_peak = std::max(tail_peak, std::fabs(x[i]));
    EXPECT_GT(tail_peak, 0.1f);
}

// Supplies one fixed input to the cab tests, together with runs in a constant voicing and runs
// that change voicing on the way. Every run has its own module, so outputs can be compared sample
// by sample.
struct CabFixture {
    // The length of the silence before the noise. The tests change voicing at this index, so the
    // crossfade falls on the first samples that carry signal.
    static constexpr std::size_t LEAD = 512;
    std::vector<float> input;

    // Gives 2560 samples in all, 512 zeros and then 2048 of noise, long enough for a crossfade of
    // 256 and a stretch after it.
    CabFixture() : input(LEAD, 0.0f) {
        const std::vector<float> n = test_support::noise(2048, 12, 0.5f);
        input.insert(input.end(), n.begin(), n.end());
    }

    // The voicing is applied before the first sample, so from LEAD on the output can stand as the
    // settled sound of that voicing.
    std::vector<float> steady(float voicing) const {
        CabModule cab(48000.0f, 1024);
        Values v = defaults_of(K::Cab);
        set(v, K::Cab, "voicing", voicing);
        apply(cab, K::Cab, v);
        std::vector<float> out = input;
        cab.process_mono(out);
        return out;
    }

    // Processes in blocks, applying each (sample index, voicing) when reached.
    std::vector<float> switched(std::size_t block, std::initializer_list<std::pair<std::size_t, float>> changes) const {
        // Starts from the default voicing, which the crossfade tests take to be the same as
        // steady(0.0f).
        CabModule cab(48000.0f, 1024);
        Values v = defaults_of(K::Cab);
        apply(cab, K::Cab, v);
        std::vector<float> out = input;
        std::size_t start = 0;
        // Indices must rise and stay within the input, because at - start is unsigned. With
        // changes at 512 and 612 the pieces are 0 to 511, 512 to 611, and the rest.
        for (const auto& [at, voicing] : changes) {
            run_blocks(cab, std::span(out).subspan(start, at - start), block);
            set(v, K::Cab, "voicing", voicing);
            apply(cab, K::Cab, v);
            start = at;
        }
        run_blocks(cab, std::span(out).subspan(start), block);
        return out;
    }
};

// The crossfade angle a given number of samples after the change, from 0 to a quarter turn over
// 256 samples and constant from there. Its cosine weights the old voicing and its sine the new: at
// 128 samples both are about 0.707, so the sum of their squares stays 1.
float fade(std::size_t since) {
    return std::min(static_cast<float>(since) / 256.0f, 1.0f) * (std::numbers::pi_v<float> / 2.0f);
}

TEST(Cab, VoicingChangeCrossfadesOver256SamplesAtAnyBlockSize) {
    const CabFixture f;
    const std::vector<float> from = f.steady(0.0f);
    const std::vector<float> to = f.steady(1.0f);
    const std::size_t at = CabFixture::LEAD;
    // Sizes below, equal to and above the length of the fade; at 1024 the fade ends in the middle
    // of a block.
    for (const std::size_t block : {std::size_t{1}, std::size_t{7}, std::size_t{100}, std::size_t{256},
                                    std::size_t{1024}}) {
        const std::vector<float> out = f.switched(block, {{at, 1.0f}});
        for (std::size_t i = at; i < out.size(); ++i) {
            const float t = fade(i - at);
            // From the 256th sample on the old voicing must be gone altogether.
            const float expected = i < at + 256 ? std::cos(t) * from[i] + std::sin(t) * to[i] : to[i];
            ASSERT_NEAR(out[i], expected, 1e-5f) << "block " << block << " sample " << i;
        }
    }
}

TEST(Cab, ChangeBackDuringTheCrossfadeStartsANewOne) {
    const CabFixture f;
    const std::vector<float> a = f.steady(0.0f);
    const std::vector<float> b = f.steady(1.0f);
    const std::size_t first = CabFixture::LEAD;
    // 100 samples into the first fade, so it is well short of complete when the voicing changes
    // back.
    const std::size_t back = first + 100;
    for (const std::size_t block : {std::size_t{1}, std::size_t{64}, std::size_t{333}}) {
        const std::vector<float> out = f.switched(block, {{first, 1.0f}, {back, 0.0f}});
        for (std::size_t i = back; i < out.size(); ++i) {
            const float t = fade(i - back);
            // The second fade starts with b at full weight and not with the mixture reached so
            // far: at i = back the expected value is just b[i]. It again lasts 256 samples,
            // counted from the second change.
            const float expected = i < back + 256 ? std::cos(t) * b[i] + std::sin(t) * a[i] : a[i];
            ASSERT_NEAR(out[i], expected, 1e-5f) << "block " << block << " sample " << i;
        }
    }
}

TEST(Cab, LevelGlidesTowardItsTarget) {
    CabModule cab(48000.0f, 1024);
    Values v = defaults_of(K::Cab);
    set(v, K::Cab, "level", 0.0f);
    apply(cab, K::Cab, v);
    // Silence will do, as the test reads the level field and not the audio; processing is what
    // moves the glide along.
    std::vector<float> x(4800, 0.0f);
    cab.process_mono(x);
    EXPECT_GT(cab.level, 0.0f);
    // The bound is generous: 100 ms is more than eight time constants of 12 ms, and two are enough
    // to fall to 0.85 times e^-2, about 0.115. Staying above zero shows a glide and not a jump.
    EXPECT_LT(cab.level, 0.85f * std::exp(-2.0f));  // 100 ms of a 12 ms glide
    // Reset has to end the glide at its target, here zero.
    cab.reset();
    EXPECT_EQ(cab.level, 0.0f);
}

}  // namespace
}  // namespace bv_engine::modules_test
