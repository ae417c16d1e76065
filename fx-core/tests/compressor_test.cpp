/*
 * Exercises a dynamics compressor at two layers and pins its numeric behaviour. CompressorStage
 * turns a level into a smoothed gain in dB, which is zero or negative; its tests cover clamping,
 * the static curve, attack, hold and release. StudioCompressor runs several such stages behind a
 * filtered sidechain and returns linear gains per channel. Its setters snap until the first
 * processed frame and glide after it, so many tests depend on when they call a setter. The block
 * and mono forms are run beside the plain frame form on identical input and compared by bit
 * pattern, so any change in rounding in one path shows up.
 */
#include "fx_core/compressor.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <array>
#include <limits>
#include <vector>

#include "test_support/alloc_counter.hpp"

namespace fx_core::compressor_test {
namespace {

constexpr float kNanF = std::numeric_limits<float>::quiet_NaN();
constexpr float kInfF = std::numeric_limits<float>::infinity();

// Converts decibels to linear amplitude, so -20 dB becomes 0.1 and 0 dB becomes 1.
float db_level(float db) { return std::pow(10.0f, db / 20.0f); }

// At the lowest stage rate the shortest attack has coefficient 1, so one
// sample from rest gives the static curve.
float static_gain(const CompressorSettings& settings, float level_db) {
    CompressorSettings s = settings;
    // 0.01 ms at 1000 Hz is 0.01 samples, so the coefficient 1 - exp(-100) rounds to exactly 1 in
    // float and the first sample lands on the target gain. The caller's own attack is overridden
    // on the copy only.
    s.attack = 0.01f;
    CompressorStage stage(1000.0f, s);
    return stage.process_level(db_level(level_db));
}

// The initializer order is threshold, ratio, attack, release, knee, makeup. Finite values outside
// the range go to the nearest bound, while NaN and infinity fall back to the default. An infinite
// release therefore becomes 120 ms and not the 1000 ms maximum.
TEST(CompressorStage, ClampsSettingsAndReplacesNonFinite) {
    CompressorStage stage(48000.0f, {kNanF, 0.0f, 0.0f, kInfF, kNanF, -100.0f});
    EXPECT_EQ(stage.settings.threshold, -20.0f);
    EXPECT_EQ(stage.settings.ratio, 1.0f);
    EXPECT_EQ(stage.settings.attack, 0.01f);
    EXPECT_EQ(stage.settings.release, 120.0f);
    EXPECT_EQ(stage.settings.knee, 6.0f);
    EXPECT_EQ(stage.settings.makeup, -24.0f);

    // Pushes the fields past the opposite bounds: threshold 10 drops to 0, ratio 1000 to 100,
    // attack 5000 to 1000, and release 0.1 rises to 1.
    stage.set_settings({10.0f, 1000.0f, 5000.0f, 0.1f, 100.0f, 100.0f});
    EXPECT_EQ(stage.settings, (CompressorSettings{0.0f, 100.0f, 1000.0f, 1.0f, 48.0f, 48.0f}));
    EXPECT_FLOAT_EQ(stage.makeup_gain, std::pow(10.0f, 48.0f / 20.0f));
}

TEST(CompressorStage, SampleRateIsRaisedTo1000) {
    // Infinity belongs in this list because a non-finite rate takes the 1000 Hz floor; there is no
    // upper clamp at 500 kHz, as the check after the loop shows.
    for (float rate : {0.0f, -5.0f, 999.0f, kNanF, kInfF}) {
        EXPECT_EQ(CompressorStage(rate, {}).sample_rate, 1000.0f) << rate;
    }
    EXPECT_EQ(CompressorStage(500000.0f, {}).sample_rate, 500000.0f);
    const CompressorStage stage(48000.0f, {});
    // The rates are one-pole coefficients, 1 - exp(-1 / samples), for the default times: a 10 ms
    // attack is 480 samples and a 120 ms release is 5760. The program release runs four times as
    // long as the release, hence 0.48 s.
    EXPECT_FLOAT_EQ(stage.attack_rate, 1.0f - std::exp(-1.0f / (0.01f * 48000.0f)));
    EXPECT_FLOAT_EQ(stage.release_rate, 1.0f - std::exp(-1.0f / (0.12f * 48000.0f)));
    EXPECT_FLOAT_EQ(stage.program_release_rate, 1.0f - std::exp(-1.0f / (0.48f * 48000.0f)));
}

// With ratio 4 the slope above the threshold is 1/4 - 1 = -0.75 dB per dB. Inside a knee of width
// 6 the gain follows -0.75 * (over + 3)^2 / 12: at the threshold that is -0.75 * 9 / 12 = -0.5625,
// and at 3 dB over it is -2.25, which meets the straight line -0.75 * 3. The hard knee starts
// bending exactly at the threshold, so 1 dB over gives -0.75.
TEST(CompressorStage, StaticCurve) {
    struct Case {
        CompressorSettings settings;
        float level_db;
        float gain_db;
    };
    const CompressorSettings soft{-20.0f, 4.0f, 10.0f, 120.0f, 6.0f, 0.0f};
    const CompressorSettings hard{-20.0f, 4.0f, 10.0f, 120.0f, 0.0f, 0.0f};
    const Case cases[] = {
        {soft, -23.0f, 0.0f},  {soft, -20.0f, -0.5625f}, {soft, -17.0f, -2.25f}, {soft, -10.0f, -7.5f},
        {soft, -60.0f, 0.0f},  {hard, -20.0f, 0.0f},     {hard, -19.0f, -0.75f}, {hard, -10.0f, -7.5f},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(static_gain(c.settings, c.level_db), c.gain_db, 2e-4f) << c.level_db << " knee " << c.settings.knee;
    }
}

// Ratio 1 makes the slope 1/1 - 1 = 0, so the gain has to stay at zero even inside the knee and
// for huge or non-finite levels. One stage takes the whole list in turn, so a bad level that left
// a trace in the state would fail the levels after it.
TEST(CompressorStage, RatioOneNeverReduces) {
    CompressorStage stage(48000.0f, {-60.0f, 1.0f, 0.01f, 1.0f, 12.0f, 0.0f});
    for (float level : {0.0f, 1e-3f, 0.5f, 1.0f, 1e6f, -1e30f, kInfF, kNanF}) {
        for (int i = 0; i < 64; ++i) EXPECT_EQ(stage.process_level(level), 0.0f) << level;
    }
}

TEST(CompressorStage, NonFiniteOrSilentLevelGivesNoReduction) {
    const CompressorSettings low_threshold{-100.0f, 4.0f, 0.01f, 120.0f, 0.0f, 0.0f};
    // Shows that the low threshold is in force: -80 dB is 20 dB over -100 dB, which at ratio 4
    // asks for -15 dB. Without this check the zeros below could simply mean that the threshold had
    // been clamped upwards.
    EXPECT_LT(static_gain(low_threshold, -80.0f), -10.0f);
    for (float level : {0.0f, kNanF, kInfF, -kInfF}) {
        CompressorStage stage(1000.0f, low_threshold);
        EXPECT_EQ(stage.process_level(level), 0.0f) << level;
    }
}

// set_limits takes the reduction limit in dB, the hold in ms and the program release amount. A
// limit of 0 means no limit, not zero reduction.
TEST(CompressorStage, ReductionLimit) {
    const CompressorSettings deep{-60.0f, 100.0f, 0.01f, 120.0f, 0.0f, 0.0f};
    CompressorStage limited(48000.0f, deep);
    limited.set_limits(6.0f, 0.0f, 0.0f);
    CompressorStage unlimited(48000.0f, deep);
    unlimited.set_limits(0.0f, 0.0f, 0.0f);
    float deepest = 0.0f;
    // A level of 4 is about +12 dB, some 72 dB over the threshold, so at ratio 100 the curve asks
    // for roughly -71 dB. The deepest value is tracked over the run because the gain must not dip
    // past -6 even briefly during the attack.
    for (int i = 0; i < 4800; ++i) {
        deepest = std::min(deepest, limited.process_level(4.0f));
        unlimited.process_level(4.0f);
    }
    EXPECT_GE(deepest, -6.0f);
    EXPECT_NEAR(deepest, -6.0f, 1e-4f);
    EXPECT_LT(unlimited.gain, -50.0f);

    // Out of range and non-finite limits.
    limited.set_limits(100.0f, kNanF, kInfF);
    // A finite limit above the range is clamped to 72 dB, whereas a non-finite hold or program
    // release turns that feature off.
    EXPECT_EQ(limited.reduction_limit_db, 72.0f);
    EXPECT_EQ(limited.hold_samples, 0u);
    EXPECT_EQ(limited.program_release, 0.0f);
}

TEST(CompressorStage, HoldDelaysReleaseByHoldLength) {
    CompressorStage stage(48000.0f, {-40.0f, 4.0f, 1.0f, 50.0f, 0.0f, 0.0f});
    stage.set_limits(0.0f, 10.0f, 0.0f);
    // 10 ms at 48 kHz is 480 samples; the loop further down relies on this exact count.
    ASSERT_EQ(stage.hold_samples, 480u);
    // 100 ms at a 1 ms attack settles the gain near -30 dB: 40 dB over the threshold times -0.75.
    // Each of these loud samples also leaves the hold counter full.
    for (int i = 0; i < 4800; ++i) stage.process_level(1.0f);
    const float held = stage.gain;
    ASSERT_LT(held, -20.0f);
    // Silence asks for no reduction, so the gain would start to rise at once without the hold. It
    // has to stay exactly equal for 480 samples and move on the 481st, which catches an off-by-one
    // in the counter.
    for (int i = 0; i < 480; ++i) {
        ASSERT_EQ(stage.process_level(0.0f), held) << "sample " << i;
    }
    EXPECT_GT(stage.process_level(0.0f), held);

    // A shorter hold cuts a running counter.
    stage.process_level(1.0f);
    // The counter had run out before the loud sample above refilled it to 480. Shortening the hold
    // to 1 ms must cap that running counter at 48 as well as the length; otherwise the old, longer
    // hold would still play out.
    stage.set_limits(0.0f, 1.0f, 0.0f);
    EXPECT_EQ(stage.hold_samples, 48u);
    EXPECT_EQ(stage.hold_counter, 48u);
    stage.set_limits(0.0f, 0.0104f, 0.0f);  // 0.4992 samples rounds to 0
    EXPECT_EQ(stage.hold_samples, 0u);
    stage.set_limits(0.0f, 0.0105f, 0.0f);  // 0.504 rounds up
    EXPECT_EQ(stage.hold_samples, 1u);
}

// Release coefficient seen on the first sample after sustained reduction.
float first_release_rate(float program_release, float over_db) {
    const float fs = 48000.0f;
    CompressorStage stage(fs, {-40.0f, 100.0f, 1.0f, 100.0f, 0.0f, 0.0f});
    stage.set_limits(0.0f, 0.0f, program_release);
    // Five seconds lets both the gain and the much slower program level settle, so the measured
    // rate depends only on the depth of reduction.
    for (int i = 0; i < 5 * 48000; ++i) stage.process_level(db_level(-40.0f + over_db));
    const float before = stage.gain;
    const float after = stage.process_level(0.0f);
    // With a target of 0 dB one release step gives after = before * (1 - rate), so the rate is
    // recovered from the ratio of the two gains.
    return 1.0f - after / before;
}

// The amount of program release and the depth of past reduction together slide the release between
// its plain 100 ms and four times that. At 20 dB over with ratio 100 the reduction is 19.8 dB,
// past the 12 dB program scale, so an amount of 1 gives the full 400 ms rate. The halfway case
// divides by 0.99, the slope at ratio 100, to get a reduction of exactly 6 dB.
TEST(CompressorStage, ProgramReleaseSlowsReleaseAfterDeepReduction) {
    const double fs = 48000.0;
    const double plain = 1.0 - std::exp(-1.0 / (0.1 * fs));
    const double slow = 1.0 - std::exp(-1.0 / (0.4 * fs));
    EXPECT_NEAR(first_release_rate(0.0f, 20.0f), plain, plain * 1e-3);
    EXPECT_NEAR(first_release_rate(1.0f, 20.0f), slow, slow * 1e-3);
    // Half the depth of the program scale: half way between the two.
    EXPECT_NEAR(first_release_rate(1.0f, 6.0f / 0.99f), (plain + slow) / 2.0, plain * 1e-2);
}

// Smoothed gain, program level and hold counter outlive a settings change, so turning a control
// during playback does not make the gain jump. Only clear_state returns them to zero.
TEST(CompressorStage, SetSettingsKeepsRunningState) {
    CompressorStage stage(48000.0f, {});
    stage.set_limits(0.0f, 5.0f, 1.0f);
    for (int i = 0; i < 1000; ++i) stage.process_level(1.0f);
    const float gain = stage.gain;
    const float program = stage.program_level;
    const auto counter = stage.hold_counter;
    stage.set_settings({-10.0f, 2.0f, 5.0f, 300.0f, 0.0f, 3.0f});
    EXPECT_EQ(stage.gain, gain);
    EXPECT_EQ(stage.program_level, program);
    EXPECT_EQ(stage.hold_counter, counter);
    stage.clear_state();
    EXPECT_EQ(stage.gain, 0.0f);
    EXPECT_EQ(stage.program_level, 0.0f);
    EXPECT_EQ(stage.hold_counter, 0u);
}

TEST(CompressorStage, ProcessLevelDoesNotAllocate) {
    CompressorStage stage(48000.0f, {});
    // Turns on the limit, the hold and the program release, so their code also runs inside the
    // counted region.
    stage.set_limits(6.0f, 10.0f, 0.5f);
    float phase = 0.0f;
    const std::size_t count = test_support::allocations_in([&] {
        for (int round = 0; round < 4; ++round) {
            for (std::size_t block : test_support::kBlockSizes) {
                for (std::size_t i = 0; i < block; ++i) {
                    phase += 0.01f;
                    stage.process_level(std::sin(phase));
                }
            }
        }
    });
    EXPECT_EQ(count, 0u);
}

// The block form gives process_db's gains and state bit for bit, with hold
// (the branchy ballistics), program release, a hard knee, a reduction limit,
// non-finite levels and blocks longer than its internal chunk.
TEST(CompressorStage, BlockFormMatchesFrames) {
    struct Case {
        const char* name;
        CompressorSettings settings;
        float limit_db, hold_ms, program;
    };
    const Case cases[] = {
        {"plain", {-24.0f, 4.0f, 3.0f, 80.0f, 6.0f, 0.0f}, 0.0f, 0.0f, 0.0f},
        {"hard knee, limit", {-30.0f, 20.0f, 0.5f, 40.0f, 0.0f, 0.0f}, 9.0f, 0.0f, 0.0f},
        {"hold", {-20.0f, 3.0f, 1.0f, 30.0f, 12.0f, 0.0f}, 0.0f, 2.0f, 0.0f},
        {"program release", {-36.0f, 8.0f, 2.0f, 60.0f, 6.0f, 0.0f}, 0.0f, 0.0f, 0.8f},
        {"everything", {-36.0f, 8.0f, 2.0f, 60.0f, 24.0f, 0.0f}, 18.0f, 1.0f, 0.5f},
    };
    const float specials[] = {kNanF, kInfF, -kInfF, 0.0f, -0.0f, 1e30f};
    for (const Case& c : cases) {
        // Two stages with equal settings see the same levels; one is stepped sample by sample and
        // serves as the reference. Both keep their state across the 40 rounds, so a difference at
        // the end of one block also spoils the following ones.
        CompressorStage frames(48000.0f, c.settings);
        CompressorStage block(48000.0f, c.settings);
        frames.set_limits(c.limit_db, c.hold_ms, c.program);
        block.set_limits(c.limit_db, c.hold_ms, c.program);
        std::uint32_t seed = 7;
        std::vector<float> levels(300), expected(300), got(300);
        for (int round = 0; round < 40; ++round) {
            // The remainder is 0 to 299, so lengths run from 1 to 300 and a block is never empty.
            // Round 0 has 1 level and round 8 has 297, since 8 * 37 = 296.
            const std::size_t n = 1 + static_cast<std::size_t>(round * 37 % 300);
            for (std::size_t i = 0; i < n; ++i) {
                seed = seed * 1664525u + 1013904223u;
                const float swell = (round / 5) % 2 == 0 ? -50.0f : -6.0f;
                // Levels here are in dB, not amplitude. The shifted seed divided by 2^23 lies in 0
                // to 2, so the random part spans -20 to 60 dB. Quiet stretches then cover -70 to
                // 10 dB and loud ones -26 to 54 dB, alternating every five rounds so that both
                // attack and release run.
                levels[i] = swell + static_cast<float>(seed >> 8) / 8388608.0f * 40.0f - 20.0f;
                // Roughly one level in 97 becomes a special value. The choice comes from the same
                // seed, so a failure repeats exactly.
                if (seed % 97 == 0) levels[i] = specials[seed % 6];
                expected[i] = frames.process_db(levels[i]);
            }
            // In place: the gains overwrite the levels.
            got.assign(levels.begin(), levels.begin() + static_cast<std::ptrdiff_t>(n));
            block.process_db_block(got.data(), got.data(), n);
            for (std::size_t i = 0; i < n; ++i) {
                // Compares bit patterns because float equality would accept 0.0 for -0.0.
                ASSERT_EQ(std::bit_cast<std::uint32_t>(got[i]), std::bit_cast<std::uint32_t>(expected[i]))
                    << c.name << " round " << round << " frame " << i;
            }
            // The program level and hold counter are not part of the returned gains, so a drift in
            // them would stay hidden until a later release.
            ASSERT_EQ(std::bit_cast<std::uint32_t>(block.program_level), std::bit_cast<std::uint32_t>(frames.program_level))
                << c.name;
            ASSERT_EQ(block.hold_counter, frames.hold_counter) << c.name;
        }
    }
}


// ---- StudioCompressor ----

constexpr float kFs = 48000.0f;
constexpr float kTwoPi = 6.283185307179586f;

float sine(int n, float hz, float amplitude) { return amplitude * std::sin(kTwoPi * hz * static_cast<float>(n) / kFs); }

// Deterministic noise in -1..1.
struct Noise {
    // A fixed start value gives each Noise object the same sequence, so a reported frame number
    // can be reproduced.
    std::uint32_t state = 0x1234567u;
    float next() {
        state = state * 1664525u + 1013904223u;
        // The top 24 bits fit a float exactly; dividing by 2^23 and subtracting 1 gives values
        // from -1 up to just below 1.
        return static_cast<float>(state >> 8) / 8388608.0f - 1.0f;
    }
};

DetectorSettings detector_with_link(float link) {
    DetectorSettings d;
    d.stereo_link = link;
    return d;
}

// The right channel peaks at 0.01, or -40 dB, which is under the -30 dB threshold, so any
// reduction it gets comes from the left through the link. The flag keeps the test from passing
// with no compression at all; as makeup adds 2 dB, a gain under 0.9 means nearly 3 dB of
// reduction.
TEST(StudioCompressor, FullLinkGivesIdenticalGains) {
    StudioCompressor comp(kFs, {-30.0f, 4.0f, 5.0f, 80.0f, 6.0f, 2.0f});
    comp.set_detector(detector_with_link(1.0f));
    bool reduced = false;
    for (int n = 0; n < 9600; ++n) {
        const CompressorOutput out = comp.process(sine(n, 100.0f, 0.8f), sine(n, 3000.0f, 0.01f));
        ASSERT_EQ(out.gain_left, out.gain_right);
        reduced = reduced || out.gain_left < 0.9f;
    }
    EXPECT_TRUE(reduced);
}

// Compares bit patterns so that 0.0 and -0.0 differ and two identical NaNs match; the latter
// matters when non-finite samples are fed in.
bool same_output(const CompressorOutput& a, const CompressorOutput& b) {
    const auto bits = [](float x) { return std::bit_cast<std::uint32_t>(x); };
    return bits(a.input_left) == bits(b.input_left) && bits(a.input_right) == bits(b.input_right) &&
           bits(a.gain_left) == bits(b.gain_left) && bits(a.gain_right) == bits(b.gain_right) &&
           bits(a.sidechain_left) == bits(b.sidechain_left) && bits(a.sidechain_right) == bits(b.sidechain_right) &&
           bits(a.listen) == bits(b.listen);
}

// The mono form answers bit for bit as process(x, x), also after stereo
// frames left the channels apart, with a partial link (where the per-channel
// stages run), a gliding link, a sidechain, RMS detection and mono mode.
TEST(StudioCompressor, MonoFormMatchesEqualChannels) {
    struct Case {
        const char* name;
        float link;
        float blend;
        double channel_mode;
        bool glide_link;
    };
    const Case cases[] = {
        {"linked peak", 1.0f, 0.0f, 1.0, false},
        {"half link rms", 0.5f, 0.7f, 1.0, false},
        {"unlinked mono mode", 0.0f, 0.3f, 0.0, false},
        {"link glides out", 1.0f, 0.0f, 1.0, true},
    };
    for (const Case& c : cases) {
        const CompressorSettings settings{-30.0f, 6.0f, 2.0f, 60.0f, 6.0f, 3.0f};
        StudioCompressor mono(kFs, settings);
        StudioCompressor stereo(kFs, settings);
        DetectorSettings d = detector_with_link(c.link);
        d.low_cut_hz = 40.0f;
        d.high_cut_hz = 6000.0f;
        d.peak_rms_blend = c.blend;
        d.gain_hold_ms = 3.0f;
        d.program_release = 0.5f;
        for (StudioCompressor* comp : {&mono, &stereo}) {
            comp->set_detector(d);
            comp->set_channel_mode(c.channel_mode);
        }
        Noise noise;
        for (int n = 0; n < 12000; ++n) {
            if (c.glide_link && n == 500) {
                // The replacement detector carries only the link; the cutoffs, blend, hold and
                // program release go back to their defaults at the same moment. Since frames have
                // already been processed, the link glides from 1 to 0.2 instead of jumping.
                for (StudioCompressor* comp : {&mono, &stereo}) comp->set_detector(detector_with_link(0.2f));
            }
            // The amplitude switches between 0.1 and 0.9 every 700 frames, which drives both
            // attack and release.
            const float x = noise.next() * (0.1f + 0.8f * static_cast<float>((n / 700) % 2));
            // Stereo frames with different channels every so often.
            if (n % 3000 >= 2900) {
                const float r = noise.next() * 0.5f;
                ASSERT_TRUE(same_output(mono.process(x, r), stereo.process(x, r))) << c.name << " " << n;
            } else {
                // In the frames just after a stereo stretch the two channels still hold different
                // filter and gain state. The mono form may not assume equal channels until that
                // difference is gone, and this comparison would expose it if it did.
                ASSERT_TRUE(same_output(mono.process_mono(x), stereo.process(x, x))) << c.name << " " << n;
                ASSERT_EQ(mono.gain_meter_db, stereo.gain_meter_db) << c.name << " " << n;
            }
        }
        // Reset has to clear the difference between the channels too, along with anything the mono
        // form remembers about it.
        mono.reset();
        stereo.reset();
        for (int n = 0; n < 100; ++n) {
            const float x = noise.next();
            ASSERT_TRUE(same_output(mono.process_mono(x), stereo.process(x, x))) << c.name << " after reset " << n;
        }
    }
}

// The block forms answer as the frame forms, frame for frame, while glides
// settle and move again: detector changes mid-run (link leaving full link,
// listen in and out, new cutoffs, a stage switched off), channel mode changes,
// settings changes, non-finite samples, and blocks of every length up to the
// block size.
TEST(StudioCompressor, BlockFormsMatchFrames) {
    struct Case {
        const char* name;
        bool mono;
        float low_cut, high_cut, blend, link;
        double channel_mode;
        float hold_ms, program;
        bool equal = false;  // stereo blocks of mostly equal channels
        float attack_ms = 2.0f, release_ms = 60.0f;
    };
    const Case cases[] = {
        {"defaults", false, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f},
        {"mono mode, cuts", false, 40.0f, 6000.0f, 0.0f, 1.0f, 0.0, 0.0f, 0.0f},
        {"half link rms", false, 0.0f, 3000.0f, 0.6f, 0.5f, 1.0, 2.0f, 0.5f},
        {"peak, hold", false, 0.0f, 0.0f, 0.0f, 1.0f, 1.0, 2.0f, 0.3f},
        {"no link, partial mode", false, 80.0f, 0.0f, 1.0f, 0.0f, 0.3, 0.0f, 0.7f},
        {"mono, linked", true, 40.0f, 6000.0f, 0.0f, 1.0f, 1.0, 0.0f, 0.0f},
        {"mono, half link", true, 0.0f, 0.0f, 0.4f, 0.5f, 1.0, 1.0f, 0.3f},
        {"equal channels, half link", false, 40.0f, 0.0f, 0.4f, 0.5f, 1.0, 1.0f, 0.3f, true},
        // The attack slower than the release, and between the release and
        // the slowest program release.
        {"slow attack", false, 0.0f, 0.0f, 0.0f, 1.0f, 1.0, 0.0f, 0.0f, false, 200.0f, 20.0f},
        {"attack among the releases", true, 0.0f, 0.0f, 0.0f, 1.0f, 1.0, 0.0f, 0.9f, false, 100.0f, 60.0f},
    };
    // The block forms in every lane width the processor runs.
    using Width = StudioCompressor::LaneWidth;
    for (const Width width : {Width::Sse, Width::Avx2, Width::Avx512}) {
        for (const Case& c : cases) {
            const CompressorSettings settings{-30.0f, 5.0f, c.attack_ms, c.release_ms, 6.0f, 2.0f};
            StudioCompressor frames(kFs, settings);
            StudioCompressor blocks(kFs, settings);
            // use_lanes returns false for a width it cannot use, and that width is skipped. On
            // such a machine the test passes with fewer widths covered.
            if (!blocks.use_lanes(width)) continue;
            DetectorSettings d;
            d.low_cut_hz = c.low_cut;
            d.high_cut_hz = c.high_cut;
            d.peak_rms_blend = c.blend;
            d.stereo_link = c.link;
            d.gain_hold_ms = c.hold_ms;
            d.program_release = c.program;
            // Applies the same detector and channel mode to both compressors, since a setting that
            // reached only one of them would look like a mismatch between the forms.
            const auto configure = [&](const DetectorSettings& detector, double mode) {
                for (StudioCompressor* comp : {&frames, &blocks}) {
                    comp->set_detector(detector);
                    comp->set_channel_mode(mode);
                }
            };
            configure(d, c.channel_mode);
            Noise noise;
            CompressorBlock out{};
            std::array<float, COMPRESSOR_BLOCK> left{}, right{};
            for (int round = 0; round < 400; ++round) {
                // Changes at a few rounds; the glides they start run over many blocks.
                if (round == 60) d.listen = true;
                if (round == 90) d.listen = false;
                // Moves a full link down to 0.3 and raises the others to 1, so entering and
                // leaving full link are both covered.
                if (round == 150) d.stereo_link = c.link == 1.0f ? 0.3f : 1.0f;
                // Exchanging the cutoffs moves both filters far at once. Where one of them is 0,
                // as with 80 and 0, the swap turns one filter off and the other on.
                if (round == 200) std::swap(d.low_cut_hz, d.high_cut_hz);
                if (round == 250) d.peak_rms_blend = 1.0f - d.peak_rms_blend;
                if (round == 300)
                    for (StudioCompressor* comp : {&frames, &blocks}) comp->set_settings({-20.0f, 3.0f, 1.0f, 30.0f, 0.0f, 0.0f});
                // Runs before every block, mostly with unchanged values, so repeated identical
                // settings must not disturb a glide in progress. From round 330 the mode is
                // mirrored, for example 0.3 becomes 0.7.
                configure(d, round >= 330 ? 1.0 - c.channel_mode : c.channel_mode);
                const std::size_t n = 1 + static_cast<std::size_t>(round * 29 % COMPRESSOR_BLOCK);
                // Alternates between 0.05 and 0.95 every 20 rounds, so the gain both falls and
                // recovers across block boundaries.
                const float level = 0.05f + 0.9f * static_cast<float>((round / 20) % 2);
                for (std::size_t i = 0; i < n; ++i) {
                    left[i] = noise.next() * level;
                    // Equal channels but for a few rounds, which leave the states apart.
                    const bool equal = c.mono || (c.equal && round % 50 >= 3);
                    right[i] = equal ? left[i] : noise.next() * level * 0.5f;
                }
                // Now and then a non-finite sample, which the detector takes as silence.
                if (round % 37 == 5) {
                    left[n / 2] = round % 2 == 1 ? kNanF : -kInfF;
                    // Copies the bad sample to the right channel so that these cases keep equal
                    // channels on that frame.
                    if (c.mono || c.equal) right[n / 2] = left[n / 2];
                }
                if (c.mono) {
                    blocks.process_mono_block(left.data(), n, out);
                } else {
                    blocks.process_block(left.data(), right.data(), n, out);
                }
                bool listening = false;
                for (std::size_t i = 0; i < n; ++i) {
                    // The reference runs one frame at a time on the same samples. Its settings
                    // also change only between blocks, so both forms see each change at the same
                    // frame.
                    const CompressorOutput o = c.mono ? frames.process_mono(left[i]) : frames.process(left[i], right[i]);
                    const CompressorOutput b{out.input_left[i],     out.input_right[i],     out.gain_left[i], out.gain_right[i],
                                             out.sidechain_left[i], out.sidechain_right[i], out.listen[i]};
                    ASSERT_TRUE(same_output(o, b)) << c.name << " lanes " << static_cast<int>(width) << " round " << round << " frame " << i;
                    // The block's listening flag must be true exactly when at least one of its
                    // frames has a listen amount above 0, including the tail of a fade out.
                    listening |= o.listen > 0.0f;
                }
                ASSERT_EQ(out.listening, listening) << c.name << " lanes " << static_cast<int>(width) << " round " << round;
                // The block form publishes one meter value per block, which has to equal the meter
                // after the last frame.
                ASSERT_EQ(std::bit_cast<std::uint32_t>(blocks.gain_meter_db), std::bit_cast<std::uint32_t>(frames.gain_meter_db))
                    << c.name << " lanes " << static_cast<int>(width) << " round " << round;
            }
        }
    }
}

// Both compressors get the same left channel but very different right channels, so any leak
// through the link would change gain_left. The quiet right channel at 0.001 is -60 dB, well under
// the threshold, and with no makeup its gain is exactly 1. The final check shows that the loud one
// really was compressed.
TEST(StudioCompressor, NoLinkKeepsChannelsIndependent) {
    const CompressorSettings settings{-30.0f, 4.0f, 5.0f, 80.0f, 6.0f, 0.0f};
    StudioCompressor a(kFs, settings);
    StudioCompressor b(kFs, settings);
    a.set_detector(detector_with_link(0.0f));
    b.set_detector(detector_with_link(0.0f));
    float min_right_a = 1.0f;
    for (int n = 0; n < 9600; ++n) {
        const float left = sine(n, 200.0f, 0.3f);
        const CompressorOutput oa = a.process(left, sine(n, 50.0f, 0.9f));
        const CompressorOutput ob = b.process(left, 0.001f);
        ASSERT_EQ(oa.gain_left, ob.gain_left) << n;
        min_right_a = std::min(min_right_a, oa.gain_right);
        EXPECT_EQ(ob.gain_right, 1.0f);
    }
    EXPECT_LT(min_right_a, 0.5f);
}

TEST(StudioCompressor, LeavingFullLinkContinuesFromLinkedGain) {
    StudioCompressor comp(kFs, {-30.0f, 8.0f, 1.0f, 200.0f, 0.0f, 0.0f});
    comp.set_detector(detector_with_link(1.0f));
    for (int n = 0; n < 4800; ++n) comp.process(0.5f, 0.5f);
    // Stage 0 serves the linked detector; stages 1 and 2 serve left and right. An input of 0.5 is
    // about 24 dB over the threshold, so at ratio 8 the linked gain settles near -21 dB.
    const float linked_gain = comp.stages[0].gain;
    ASSERT_LT(linked_gain, -10.0f);
    // The per-channel stages never ran while fully linked.
    ASSERT_EQ(comp.stages[1].gain, 0.0f);

    comp.set_detector(detector_with_link(0.0f));
    const CompressorOutput out = comp.process(0.5f, 0.5f);
    // The channel stages must take over the linked gain when they start. Starting from 0 dB, a 1
    // ms attack would reach only about -0.4 dB on this first frame, and the output would jump up
    // in level as the link glides out.
    EXPECT_NEAR(comp.stages[1].gain, linked_gain, 0.01f);
    EXPECT_NEAR(comp.stages[2].gain, linked_gain, 0.01f);
    EXPECT_NEAR(out.gain_left, std::pow(10.0f, linked_gain / 20.0f), 1e-3f);
}

TEST(StudioCompressor, ListenGlidesInAndSnapsOut) {
    StudioCompressor comp(kFs, {});
    DetectorSettings d;
    comp.set_detector(d);
    // This frame primes the compressor. Without it the listen change below would snap to 1 and
    // there would be no glide to measure.
    comp.process(0.1f, 0.1f);
    d.listen = true;
    comp.set_detector(d);
    float a = 0.0f;
    for (int n = 0; n < 384; ++n) a = comp.process(0.1f, 0.1f).listen;  // 8 ms
    // 384 frames are 8 ms, and reaching 1 - 1/e, about 0.632, at that point means the glide has an
    // 8 ms time constant.
    EXPECT_NEAR(a, 1.0f - std::exp(-1.0f), 2e-3f);

    d.listen = false;
    comp.set_detector(d);
    int frames = 0;
    // An exponential fade only approaches 0, so the glide must end by snapping to exactly 0. The
    // frame cap turns a fade that never ends into a failure rather than a hang.
    for (; frames < 48000 && a != 0.0f; ++frames) {
        const float next = comp.process(0.1f, 0.1f).listen;
        ASSERT_LE(next, a);
        a = next;
    }
    EXPECT_EQ(a, 0.0f);
    EXPECT_EQ(comp.listen.current, 0.0);
    EXPECT_LT(frames, 48000);
}

// Before the first frame there is no sound to click, so listen and mono mode apply in full at
// once: both inputs become (0.2 - 0.6) / 2 = -0.2. After that frame the same setters start a
// glide, so one frame later listen is only slightly below 1 and the left input is still on its way
// from -0.2 to 0.2.
TEST(StudioCompressor, SettersSnapBeforeFirstFrameAndGlideAfter) {
    StudioCompressor comp(kFs, {});
    DetectorSettings d;
    d.listen = true;
    comp.set_detector(d);
    comp.set_channel_mode(0.0);
    CompressorOutput out = comp.process(0.2f, -0.6f);
    EXPECT_EQ(out.listen, 1.0f);
    EXPECT_EQ(out.input_left, (0.2f + -0.6f) * 0.5f);
    EXPECT_EQ(out.input_right, out.input_left);

    comp.set_channel_mode(1.0);
    d.listen = false;
    comp.set_detector(d);
    out = comp.process(0.2f, -0.6f);
    EXPECT_GT(out.listen, 0.9f);
    EXPECT_LT(out.listen, 1.0f);
    EXPECT_NE(out.input_left, out.input_right);
    EXPECT_NE(out.input_left, 0.2f);

    // After reset the compressor is unprimed again.
    comp.reset();
    d.listen = true;
    comp.set_detector(d);
    EXPECT_EQ(comp.process(0.2f, -0.6f).listen, 1.0f);
}

// The gain must be exactly 1, not merely close, so that the input passes unchanged bit for bit.
// The partial link and the RMS blend are on because mixing several levels and gains is where a
// rounding error could creep in.
TEST(StudioCompressor, RatioOneLeavesGainAtExactlyUnity) {
    StudioCompressor comp(kFs, {-60.0f, 1.0f, 0.01f, 1.0f, 0.0f, 0.0f});
    DetectorSettings d;
    d.stereo_link = 0.3f;
    d.peak_rms_blend = 0.5f;
    comp.set_detector(d);
    Noise noise;
    for (int n = 0; n < 4800; ++n) {
        const float l = noise.next() * 4.0f;
        const float r = noise.next();
        const CompressorOutput out = comp.process(l, r);
        ASSERT_EQ(out.gain_left, 1.0f);
        ASSERT_EQ(out.gain_right, 1.0f);
        ASSERT_EQ(out.input_left * out.gain_left, l);
        ASSERT_EQ(out.input_right * out.gain_right, r);
    }
}

TEST(StudioCompressor, SetSettingsSkipsIdenticalValues) {
    const CompressorSettings settings{-18.0f, 3.0f, 2.0f, 90.0f, 4.0f, 1.0f};
    StudioCompressor comp(kFs, settings);
    // Overwrites a derived value with a marker. It survives only if set_settings returns without
    // recomputing the stages.
    for (CompressorStage& stage : comp.stages) stage.attack_rate = 0.5f;  // marks the stages
    comp.set_settings(settings);
    for (const CompressorStage& stage : comp.stages) EXPECT_EQ(stage.attack_rate, 0.5f);

    CompressorSettings changed = settings;
    changed.knee = 5.0f;
    comp.set_settings(changed);
    for (const CompressorStage& stage : comp.stages) {
        EXPECT_EQ(stage.settings, changed);
        // One changed field is enough to recompute the derived rates of every stage, even though
        // the knee itself does not affect the attack rate.
        EXPECT_NE(stage.attack_rate, 0.5f);
    }
}

TEST(StudioCompressor, SidechainCutsShapeTheKey) {
    // A DC offset compresses without a low cut, and not with one.
    const CompressorSettings settings{-20.0f, 4.0f, 1.0f, 50.0f, 0.0f, 0.0f};
    StudioCompressor plain(kFs, settings);
    StudioCompressor cut(kFs, settings);
    plain.set_detector({});
    DetectorSettings d;
    d.low_cut_hz = 200.0f;
    cut.set_detector(d);
    CompressorOutput a{}, b{};
    for (int n = 0; n < 24000; ++n) {
        a = plain.process(0.5f, 0.5f);
        b = cut.process(0.5f, 0.5f);
    }
    // 0.5 is about 14 dB over the threshold, which at ratio 4 gives -10.5 dB, a gain near 0.3. The
    // low cut removes the constant offset from the sidechain, so the second compressor settles
    // back to a gain of 1.
    EXPECT_LT(a.gain_left, 0.5f);
    EXPECT_EQ(a.sidechain_left, 0.5f);
    EXPECT_LT(std::fabs(b.sidechain_left), 1e-6f);
    EXPECT_NEAR(b.gain_left, 1.0f, 1e-4f);

    // A high cut keeps a tone far above it out of the detector.
    StudioCompressor high(kFs, settings);
    d = {};
    d.high_cut_hz = 100.0f;
    high.set_detector(d);
    float lowest = 1.0f;
    // Keeps the lowest gain over the whole run, so a short dip at the start would count as well.
    for (int n = 0; n < 24000; ++n) lowest = std::min(lowest, high.process(sine(n, 15000.0f, 0.5f), 0.0f).gain_left);
    EXPECT_GT(lowest, 0.9f);
}

TEST(StudioCompressor, RmsBlendFollowsTheRmsLevel) {
    // Full RMS on a sine settles near the static curve at the RMS level.
    StudioCompressor comp(kFs, {-20.0f, 4.0f, 10.0f, 120.0f, 0.0f, 0.0f});
    DetectorSettings d;
    d.peak_rms_blend = 1.0f;
    comp.set_detector(d);
    float gain = 0.0f;
    // One second lets the RMS average and the 10 ms attack settle.
    for (int n = 0; n < 48000; ++n) gain = comp.process(sine(n, 1000.0f, 0.5f), sine(n, 1000.0f, 0.5f)).gain_left;
    const float rms_db = 20.0f * std::log10(0.5f / std::sqrt(2.0f));
    // A sine of peak 0.5 has an RMS level of -9.03 dB, which is 10.97 dB over the threshold, so
    // -0.75 times that is about -8.2 dB. Peak detection would give about -10.5 dB, far outside the
    // 0.2 dB tolerance, so the test tells the two detectors apart.
    const float expected_db = -0.75f * (rms_db + 20.0f);
    EXPECT_NEAR(20.0f * std::log10(gain), expected_db, 0.2f);
    EXPECT_NEAR(comp.gain_meter_db, expected_db, 0.2f);
}

TEST(StudioCompressor, NonFiniteInputReachesTheKeyAsZero) {
    StudioCompressor comp(kFs, {});
    DetectorSettings d;
    d.low_cut_hz = 50.0f;
    d.peak_rms_blend = 0.5f;
    d.stereo_link = 0.5f;
    comp.set_detector(d);
    for (float bad : {kNanF, kInfF, -kInfF}) {
        const CompressorOutput out = comp.process(bad, 0.25f);
        // Exactly 0 is expected because the left low cut has seen nothing but replaced samples, so
        // its state is still zero.
        EXPECT_EQ(out.sidechain_left, 0.0f);
        EXPECT_TRUE(std::isfinite(out.gain_left));
        EXPECT_TRUE(std::isfinite(out.gain_right));
    }
    // A normal frame afterwards shows that no NaN or infinity stayed behind in the filters, the
    // RMS average or the gains, where it would keep coming back.
    const CompressorOutput after = comp.process(0.1f, 0.1f);
    EXPECT_TRUE(std::isfinite(after.sidechain_left));
    EXPECT_TRUE(std::isfinite(after.gain_left));
}

TEST(StudioCompressor, ResetReturnsToTheFreshState) {
    const CompressorSettings settings{-30.0f, 6.0f, 3.0f, 150.0f, 6.0f, 3.0f};
    DetectorSettings d;
    d.low_cut_hz = 60.0f;
    d.high_cut_hz = 5000.0f;
    d.rms_window_ms = 20.0f;
    d.peak_rms_blend = 0.4f;
    d.reduction_limit_db = 9.0f;
    d.gain_hold_ms = 5.0f;
    d.program_release = 0.7f;
    d.stereo_link = 0.5f;
    StudioCompressor used(kFs, settings);
    used.set_detector(d);
    Noise noise;
    for (int n = 0; n < 6000; ++n) used.process(noise.next(), noise.next() * 0.3f);
    // Changes while primed glide; reset snaps them.
    d.peak_rms_blend = 0.8f;
    used.set_detector(d);
    used.process(0.5f, 0.5f);
    used.reset();

    StudioCompressor fresh(kFs, settings);
    // Set before the first frame, so the fresh compressor starts at the target values. The used
    // one must match it, which requires reset to finish the blend glide still running as well as
    // to clear the audio state.
    fresh.set_detector(d);
    for (int n = 0; n < 6000; ++n) {
        // Draws into locals so that both compressors get the same pair of samples in the same
        // order.
        const float l = noise.next();
        const float r = noise.next() * 0.3f;
        const CompressorOutput a = used.process(l, r);
        const CompressorOutput b = fresh.process(l, r);
        ASSERT_EQ(a.gain_left, b.gain_left) << n;
        ASSERT_EQ(a.gain_right, b.gain_right) << n;
        ASSERT_EQ(a.sidechain_left, b.sidechain_left) << n;
        ASSERT_EQ(a.sidechain_right, b.sidechain_right) << n;
    }
}

TEST(StudioCompressor, ProcessDoesNotAllocate) {
    StudioCompressor comp(kFs, {-30.0f, 4.0f, 5.0f, 80.0f, 6.0f, 2.0f});
    DetectorSettings d;
    d.low_cut_hz = 40.0f;
    d.high_cut_hz = 8000.0f;
    d.peak_rms_blend = 0.5f;
    d.gain_hold_ms = 3.0f;
    d.program_release = 0.5f;
    d.stereo_link = 0.6f;
    d.listen = true;
    comp.set_detector(d);
    comp.set_channel_mode(0.5);
    Noise noise;
    float sink = 0.0f;
    const std::size_t count = test_support::allocations_in([&] {
        for (int round = 0; round < 4; ++round) {
            for (std::size_t block : test_support::kBlockSizes) {
                for (std::size_t i = 0; i < block; ++i) {
                    const CompressorOutput out = comp.process(noise.next(), noise.next());
                    sink += out.gain_left + out.gain_right;
                }
                // Switches between full and partial link inside the counted region, so
                // set_detector and the start of the channel stages are held to zero allocations
                // too, not just steady processing.
                d.stereo_link = round % 2 == 0 ? 1.0f : 0.2f;
                comp.set_detector(d);
            }
        }
    });
    EXPECT_EQ(count, 0u);
    EXPECT_TRUE(std::isfinite(sink));
}

}  // namespace
}  // namespace fx_core::compressor_test
