/*
 * Exercises a stereo peak limiter, PeakGuard, and BusDynamics, which runs an optional linked
 * compressor in front of such a guard. The guard drops one shared gain at once when the louder
 * channel would pass the ceiling, holds it, then lets it recover exponentially to exactly 1. State
 * carries over from frame to frame, so the tests drive long sample runs and read gain, hold
 * counter and program level in between. Many checks repeat the guard's float arithmetic and demand
 * equality, so even reordering a formula can fail them. Block processing is held to the results of
 * the frame form.
 */
#include "fx_core/outputdynamics.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <random>
#include <span>
#include <tuple>
#include <vector>

#include "fx_core/cpu_features.hpp"
#include "test_support/alloc_counter.hpp"

namespace fx_core::outputdynamics_test {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// The constructor takes the ceiling in dB, while set takes it as a linear amplitude. Building
// first and calling set afterwards replaces ceiling and release but keeps the hold and auto
// release from the controls.
PeakGuard guard_with(float ceiling, float release_ms, float hold_ms = 0.0f, float auto_pct = 0.0f) {
    OutputControls c;
    c.release_ms = release_ms;
    c.hold_ms = hold_ms;
    c.auto_release_pct = auto_pct;
    PeakGuard g(48000.0f, c);
    g.set(ceiling, release_ms);
    return g;
}

TEST(PeakGuard, ReducesInstantlyThenClipsToTheCeiling) {
    PeakGuard g = guard_with(0.5f, 60.0f);
    // The louder channel sets the gain for both: 0.5 / 0.9 is about 0.5556, so the right sample
    // becomes -0.2 * 0.5556 = -0.1111 although it was below the ceiling itself.
    const auto [l, r] = g.process(0.9f, -0.2f);
    EXPECT_EQ(l, 0.5f);
    EXPECT_NEAR(r, -0.11111f, 1e-5f);
    EXPECT_FLOAT_EQ(g.gain, 0.5f / 0.9f);
}

TEST(PeakGuard, CeilingAndReleaseFromValues) {
    // The default dB value has to give exactly 0.95f, not just a neighbour left by the conversion
    // through decibels.
    EXPECT_EQ(PeakGuard(48000.0f, OutputControls{}).ceiling, 0.95f);
    EXPECT_FLOAT_EQ(PeakGuard(48000.0f, OutputControls{-6.0f, 60.0f, 0.0f, 0.0f}).ceiling, std::pow(10.0f, -0.3f));
    EXPECT_EQ(PeakGuard(48000.0f, OutputControls{kNaN, 60.0f, 0.0f, 0.0f}).ceiling, 0.95f);

    struct Case {
        float ceiling_in;
        float ceiling_out;
        float release_in;
        float release_used;
    };
    // The limits of set are wider than those of the release control: 1 to 5000 ms here against 5
    // to 1000 there. The linear ceiling is kept within 0.01 to 1, and non-finite arguments fall
    // back to 0.95 and 60 ms.
    const Case cases[] = {
        {2.0f, 1.0f, 0.2f, 1.0f},
        {0.0f, 0.01f, 9000.0f, 5000.0f},
        {kNaN, 0.95f, kNaN, 60.0f},
        {-kInf, 0.95f, kInf, 60.0f},
        {0.3f, 0.3f, 250.0f, 250.0f},
    };
    for (const Case& c : cases) {
        PeakGuard g(48000.0f, OutputControls{});
        g.set(c.ceiling_in, c.release_in);
        EXPECT_EQ(g.ceiling, c.ceiling_out) << c.ceiling_in;
        // The coefficient is the share of the remaining distance to 1 covered per frame. At 60 ms
        // and 48 kHz the time constant is 2880 frames, giving about 0.000347; the slow release
        // takes six times as long. The comparison is exact, so the order of operations matters.
        EXPECT_EQ(g.fast_release, 1.0f - std::exp(-1000.0f / (c.release_used * 48000.0f))) << c.release_in;
        EXPECT_EQ(g.slow_release, 1.0f - std::exp(-1000.0f / (6.0f * c.release_used * 48000.0f))) << c.release_in;
    }
}

TEST(PeakGuard, SampleRateGuardAndHoldLength) {
    struct Case {
        float rate;
        float used;
        float hold_ms;
        std::uint32_t hold;
    };
    // An unusable rate becomes 48000 and finite ones clamp to 1000..768000. The hold length is
    // counted with the corrected rate, so 100 ms at the clamped 768000 is 76800 frames.
    const Case cases[] = {
        {kNaN, 48000.0f, 10.0f, 480},
        {100.0f, 1000.0f, 2.5f, 3},  // 2.5 frames round away from zero
        {1e7f, 768000.0f, 100.0f, 76800},
        {44100.0f, 44100.0f, 0.0f, 0},
    };
    for (const Case& c : cases) {
        const PeakGuard g(c.rate, OutputControls{DEFAULT_CEILING_DB, 60.0f, c.hold_ms, 0.0f});
        EXPECT_EQ(g.sample_rate, c.used) << c.rate;
        EXPECT_EQ(g.hold_length, c.hold) << c.rate;
    }
}

TEST(PeakGuard, HoldsThenReleasesWithTheReleaseCoefficient) {
    PeakGuard g = guard_with(0.5f, 60.0f, 10.0f);
    // A peak of 1 against a ceiling of 0.5 halves the gain and arms the hold of 10 ms, which is
    // 480 frames.
    g.process(1.0f, 0.0f);
    const float reduced = g.gain;
    ASSERT_EQ(reduced, 0.5f);
    // These frames need no reduction at all, yet the gain must not move until the hold has run
    // out.
    for (int i = 0; i < 480; ++i) {
        g.process(0.1f, 0.1f);
        ASSERT_EQ(g.gain, reduced) << i;
    }
    // From here each frame moves the gain by (1 - gain) * k, so the first step goes from 0.5 to
    // about 0.500174. The loop recomputes this in f32 and expects identical values.
    const float k = 1.0f - std::exp(-1000.0f / (60.0f * 48000.0f));
    float expected = reduced;
    for (int i = 0; i < 2000; ++i) {
        g.process(0.1f, 0.1f);
        expected = expected + (1.0f - expected) * k;
        ASSERT_EQ(g.gain, expected) << i;
    }
    // The tail, where an f32 step would round away, still arrives at exactly
    // 1, and from then on the guard is transparent.
    int frames = 2000;
    float previous = g.gain;
    // With 2880 frames per time constant, the distance to 1 shrinks from 0.5 to 0.000001 in about
    // 2880 * ln(500000), or 37800 frames, which fits the limit of 48000 below. The larger bound in
    // the loop only stops it from running forever.
    while (g.gain != 1.0f && frames < 96000) {
        g.process(0.1f, 0.1f);
        ASSERT_GE(g.gain, previous);
        // No gain may rest between 0.999999 and 1: the last stretch is a single jump.
        ASSERT_TRUE(g.gain == 1.0f || g.gain <= 0.999999f) << frames;
        previous = g.gain;
        ++frames;
    }
    EXPECT_EQ(g.gain, 1.0f);
    EXPECT_LT(frames, 48000);
    const auto [l, r] = g.process(0.3f, -0.45f);
    EXPECT_EQ(l, 0.3f);
    EXPECT_EQ(r, -0.45f);
}

TEST(PeakGuard, LongReleasesAtHighRatesStillReturnToUnity) {
    // At 5000 ms and 768 kHz the coefficient is about 0.00000026, so a plain f32 step would round
    // to nothing once the gain reached roughly 0.89. Reaching exactly 1 shows that recovery does
    // not stall there. The frame cap is about 52 time constants at that rate.
    for (const float rate : {48000.0f, 384000.0f, 768000.0f}) {
        PeakGuard g(rate, OutputControls{});
        g.set(0.5f, 5000.0f);
        g.process(1.0f, 1.0f);
        std::uint64_t frames = 0;
        while (g.gain != 1.0f && frames < 200'000'000) {
            g.process(0.0f, 0.0f);
            ++frames;
        }
        EXPECT_EQ(g.gain, 1.0f) << rate;
    }
}

TEST(PeakGuard, AutoReleaseStretchesTheReleaseAfterSustainedReduction) {
    auto frames_to_recover = [](float auto_pct) {
        PeakGuard g = guard_with(0.25f, 50.0f, 0.0f, auto_pct);
        // One second at full scale pins the gain at 0.25 and gives auto release a sustained
        // reduction to respond to.
        for (int i = 0; i < 48000; ++i) g.process((i % 2) ? 1.0f : -1.0f, 0.0f);
        int frames = 0;
        while (g.gain < 0.9f) {
            g.process(0.0f, 0.0f);
            ++frames;
        }
        return frames;
    };
    const int plain = frames_to_recover(0.0f);
    const int stretched = frames_to_recover(100.0f);
    // Without auto release the distance to 1 falls from 0.75 to 0.1, which takes ln(7.5) * 2400,
    // or about 4836 frames. With it at 100 percent the time must be clearly longer, but no more
    // than the sixfold slow release allows, plus two frames for rounding.
    EXPECT_NEAR(plain, std::log(0.75 / 0.1) * 0.05 * 48000.0, 2.0);
    EXPECT_GT(stretched, plain * 3 / 2);
    EXPECT_LT(stretched, 6 * plain + 2);
}

TEST(PeakGuard, UpdateKeepsTheGainAndCutsTheHold) {
    PeakGuard g(48000.0f, OutputControls{-6.0f, 60.0f, 100.0f, 50.0f});
    // Each loud frame rearms the hold of 4800 frames, so the single silent frame after the loop
    // leaves 4799.
    for (int i = 0; i < 1000; ++i) g.process(1.0f, 1.0f);
    g.process(0.0f, 0.0f);
    const float gain = g.gain;
    ASSERT_LT(gain, 1.0f);
    ASSERT_GT(g.program_level, 0.0f);
    ASSERT_EQ(g.hold_counter, 4799u);

    // A shorter hold trims the running counter from 4799 to 480 instead of letting the old one run
    // on. Switching auto release off also clears the program level, while the gain stays put so
    // the sound does not jump.
    g.update(OutputControls{-6.0f, 60.0f, 10.0f, 0.0f});
    EXPECT_EQ(g.gain, gain);
    EXPECT_EQ(g.hold_length, 480u);
    EXPECT_EQ(g.hold_counter, 480u);
    EXPECT_EQ(g.program_level, 0.0f);
    EXPECT_EQ(g.auto_release, 0.0f);

    // An infinite hold takes the default of 0 rather than the longest hold, and 300 percent clamps
    // to a fraction of 1.
    g.update(OutputControls{kNaN, kNaN, kInf, 300.0f});
    EXPECT_EQ(g.ceiling, 0.95f);
    EXPECT_EQ(g.hold_length, 0u);
    EXPECT_EQ(g.hold_counter, 0u);
    EXPECT_EQ(g.auto_release, 1.0f);
}

TEST(PeakGuard, NonFiniteSamplesAreZeroAndNothingPassesTheCeiling) {
    PeakGuard g(48000.0f, OutputControls{});
    // A bad sample is replaced by 0 in its own channel only and causes no reduction, so the other
    // channel passes unchanged. An infinity is silenced too, not clipped to the ceiling.
    const auto [l, r] = g.process(kNaN, 0.3f);
    EXPECT_EQ(l, 0.0f);
    EXPECT_EQ(r, 0.3f);
    const auto [l2, r2] = g.process(0.2f, -kInf);
    EXPECT_EQ(l2, 0.2f);
    EXPECT_EQ(r2, 0.0f);

    std::mt19937 rng(11);
    // With a deviation of 2 against a ceiling of about 0.708, the noise keeps the guard busy. The
    // bound is checked on every frame, with and without a hold.
    std::normal_distribution<float> noise(0.0f, 2.0f);
    for (const float hold : {0.0f, 5.0f}) {
        PeakGuard loud(48000.0f, OutputControls{-3.0f, 5.0f, hold, 100.0f});
        for (int i = 0; i < 20000; ++i) {
            const auto [a, b] = loud.process(noise(rng), noise(rng));
            ASSERT_LE(std::fabs(a), loud.ceiling);
            ASSERT_LE(std::fabs(b), loud.ceiling);
            ASSERT_GE(loud.gain, 0.0f);
            ASSERT_LE(loud.gain, 1.0f);
        }
    }
}

// Swells past the ceiling and back, with runs of silence, a quiet stretch
// long enough for a fast release to settle at 1 (and pass through its
// last-ulp steps), and non-finite samples, through hold and auto release with
// and without each other, in uneven blocks (one longer than the guard's inner
// chunk): the block form must give the frame form's bits, gains and lowest
// gain.
TEST(PeakGuard, BlockFormGivesTheBitsOfFrames) {
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    std::vector<float> left(6000), right(6000);
    for (std::size_t i = 0; i < left.size(); ++i) {
        // Amplitude swings between 0.2 and 1.5, apart from 1000 quiet frames at 0.1 that need no
        // reduction under any ceiling used. The 1 ms release has a time constant of 48 frames, so
        // it can settle at 1 within that stretch.
        const float swell = i >= 4200 && i < 5200 ? 0.1f : 0.2f + 1.3f * std::fabs(std::sin(static_cast<float>(i) * 0.0021f));
        // Only the left channel falls silent (frames 2100 to 2799 and 4900 to 5599), so the right
        // one alone decides the gain there.
        left[i] = (i / 700) % 4 == 3 ? 0.0f : swell * dist(rng);
        right[i] = swell * dist(rng);
    }
    left[100] = kNaN;
    right[2500] = kInf;
    left[4000] = -kInf;
    struct Case {
        float ceiling, release_ms, hold_ms, auto_pct;
    };
    // The block form in SSE2 and, where the processor has it, AVX2 lanes.
    for (const bool wide : {false, true}) {
        if (wide && !cpu_has_avx2()) continue;
        for (const Case c : {Case{0.95f, 60.0f, 0.0f, 0.0f}, Case{0.5f, 1.0f, 0.0f, 0.0f}, Case{0.5f, 20.0f, 10.0f, 0.0f},
                             Case{0.7f, 200.0f, 2.0f, 80.0f}, Case{0.7f, 5.0f, 0.0f, 80.0f}}) {
            PeakGuard frames = guard_with(c.ceiling, c.release_ms, c.hold_ms, c.auto_pct);
            // Copied before either has processed a frame, so both guards start from the same state
            // and differ only in how they are driven.
            PeakGuard blocks = frames;
            blocks.wide_lanes = wide;
            std::vector<float> fl = left, fr = right, bl = left, br = right;
            std::size_t start = 0;
            float least = kInf;
            for (std::size_t b = 0; start < left.size(); ++b) {
                // Lengths run 1, 38, 75, 112, 149, 36 and so on, never above 150, and the last is
                // cut to what remains. Block edges therefore fall at changing points of hold and
                // release.
                const std::size_t m = std::min<std::size_t>((b * 37) % 150 + 1, left.size() - start);
                float lowest = kInf;
                for (std::size_t i = start; i < start + m; ++i) {
                    std::tie(fl[i], fr[i]) = frames.process(fl[i], fr[i]);
                    lowest = std::min(lowest, frames.gain);
                }
                const float block_lowest = blocks.process_block(std::span(bl).subspan(start, m), std::span(br).subspan(start, m));
                ASSERT_EQ(block_lowest, lowest) << "block at " << start;
                least = std::min(least, block_lowest);
                // State is compared after each block, because a mismatch carried forward would
                // otherwise surface only in later samples.
                ASSERT_EQ(blocks.gain, frames.gain);
                ASSERT_EQ(blocks.hold_counter, frames.hold_counter);
                ASSERT_EQ(blocks.program_level, frames.program_level);
                start += m;
            }
            for (std::size_t i = 0; i < left.size(); ++i) {
                // Bits rather than values, so a zero with the wrong sign counts as a difference.
                ASSERT_EQ(std::bit_cast<std::uint32_t>(bl[i]), std::bit_cast<std::uint32_t>(fl[i])) << "left " << i;
                ASSERT_EQ(std::bit_cast<std::uint32_t>(br[i]), std::bit_cast<std::uint32_t>(fr[i])) << "right " << i;
            }
            EXPECT_LT(least, 0.9f);  // the case did reduce
        }
    }
    PeakGuard empty = guard_with(0.95f, 60.0f);
    // An empty block has no gains to take a minimum of, so it reports +inf, which leaves a
    // caller's running minimum unchanged.
    EXPECT_EQ(empty.process_block({}, {}), kInf);
}

// One buffer passed as both channels works in place: it must come out as the
// frame form gives a pair of equal channels, not gained or clipped twice.
TEST(PeakGuard, OneBufferForBothChannelsIsProcessedOnce) {
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> dist(-1.4f, 1.4f);
    std::vector<float> shared(300), frames(300);
    for (std::size_t i = 0; i < shared.size(); ++i) shared[i] = frames[i] = dist(rng);
    shared[7] = frames[7] = kNaN;
    PeakGuard one = guard_with(0.5f, 20.0f);
    PeakGuard two = one;
    one.process_block(shared, shared);
    // Equal inputs give equal outputs, so the first of the pair is enough to compare with the
    // shared buffer.
    for (float& x : frames) x = two.process(x, x).first;
    for (std::size_t i = 0; i < shared.size(); ++i) {
        ASSERT_EQ(std::bit_cast<std::uint32_t>(shared[i]), std::bit_cast<std::uint32_t>(frames[i])) << i;
    }
}

TEST(PeakGuard, ProcessDoesNotAllocate) {
    PeakGuard g(48000.0f, OutputControls{-1.0f, 30.0f, 3.0f, 40.0f});
    float sink = 0.0f;
    const std::size_t count = test_support::allocations_in([&] {
        for (int round = 0; round < 4; ++round) {
            for (const std::size_t size : test_support::kBlockSizes) {
                for (std::size_t i = 0; i < size; ++i) {
                    const float x = 1.5f * std::sin(0.01f * static_cast<float>(i));
                    const auto [l, r] = g.process(x, -x);
                    sink += l + r;
                }
                // The update sits inside the counted region and moves the ceiling from -1 down to
                // -4 dB over the rounds, so changing settings must be free of allocation as well.
                g.update(OutputControls{-1.0f - static_cast<float>(round), 30.0f, 3.0f, 40.0f});
            }
        }
    });
    EXPECT_EQ(count, 0u);
    EXPECT_TRUE(std::isfinite(sink));
}

// The default guard ceiling of 1 keeps the guard out of the way of compressor tests whose signals
// stay below full scale.
BusDynamicsSettings bus_settings(bool compressor, float ceiling = 1.0f, float release_ms = 60.0f) {
    BusDynamicsSettings s;
    s.flags = compressor ? BusDynamicsSettings::COMPRESSOR_ON : 0;
    s.compressor = CompressorSettings{-20.0f, 4.0f, 1.0f, 50.0f, 6.0f, 0.0f};
    s.guard_ceiling = ceiling;
    s.guard_release_ms = release_ms;
    return s;
}

TEST(BusDynamics, WithTheStageOffOnlyTheGuardRuns) {
    BusDynamics bus(48000.0f, bus_settings(false, 0.5f, 30.0f));
    // This guard receives the same linear ceiling and release as the bus, so with the compressor
    // off the two outputs must be equal, not merely close.
    PeakGuard guard(48000.0f, OutputControls{});
    guard.set(0.5f, 30.0f);
    EXPECT_FALSE(bus.compressor_on);
    for (int i = 0; i < 5000; ++i) {
        const float x = 0.9f * std::sin(0.013f * static_cast<float>(i));
        const auto [bl, br] = bus.process(x, -0.5f * x);
        const auto [gl, gr] = guard.process(x, -0.5f * x);
        ASSERT_EQ(bl, gl) << i;
        ASSERT_EQ(br, gr) << i;
    }
}

TEST(BusDynamics, LinkedStageFollowsTheStaticCurve) {
    struct Case {
        float level_db;
        float gain_db;
    };
    // Threshold −20, ratio 4, knee 6.
    const Case cases[] = {{-23.0f, 0.0f}, {-20.0f, -0.5625f}, {-17.0f, -2.25f}, {-10.0f, -7.5f}};
    for (const Case& c : cases) {
        BusDynamics bus(48000.0f, bus_settings(true));
        const float x = std::pow(10.0f, c.level_db / 20.0f);
        std::pair<float, float> out{};
        // Only the left channel is loud; the right one follows its gain.
        for (int i = 0; i < 48000; ++i) out = bus.process(x, 0.01f);
        EXPECT_NEAR(20.0f * std::log10(out.first / x), c.gain_db, 1e-3f) << c.level_db;
        EXPECT_NEAR(20.0f * std::log10(out.second / 0.01f), c.gain_db, 1e-3f) << c.level_db;
    }
}

TEST(BusDynamics, MakeupThenGuard) {
    BusDynamicsSettings s = bus_settings(true, 0.5f);
    s.compressor.makeup = 6.0f;
    // A ratio of 1 never reduces, which leaves the makeup of 6 dB, a factor of about 1.995. The
    // first frame peaks at 0.399 and stays under the guard; the second would reach 0.798 and is
    // cut to 0.5, so the guard must come after the makeup.
    s.compressor.ratio = 1.0f;
    BusDynamics bus(48000.0f, s);
    const auto [l, r] = bus.process(0.1f, -0.2f);
    EXPECT_NEAR(l, 0.1f * std::pow(10.0f, 0.3f), 1e-6f);
    EXPECT_NEAR(r, -0.2f * std::pow(10.0f, 0.3f), 1e-6f);
    const auto [l2, r2] = bus.process(0.4f, 0.0f);
    EXPECT_EQ(l2, 0.5f);
    EXPECT_EQ(r2, 0.0f);
    // NaN must neither leave the bus nor spoil the gain applied to the other channel.
    const auto [l3, r3] = bus.process(std::numeric_limits<float>::quiet_NaN(), 0.01f);
    EXPECT_EQ(l3, 0.0f);
    EXPECT_TRUE(std::isfinite(r3));
}

TEST(BusDynamics, ConfigureKeepsOrRebuildsTheStage) {
    BusDynamics bus(48000.0f, bus_settings(true));
    for (int i = 0; i < 4800; ++i) bus.process(0.5f, 0.5f);
    // The stage's gain is in decibels, with negative values meaning reduction. An input of 0.5 is
    // about -6 dB, 14 above the threshold, so the curve heads for roughly -10.5.
    const float reduction = bus.stage.gain;
    ASSERT_LT(reduction, -5.0f);

    // Stage stays on: new settings, running gain kept.
    BusDynamicsSettings s = bus_settings(true, 0.8f, 100.0f);
    s.compressor.ratio = 8.0f;
    bus.configure(s);
    EXPECT_EQ(bus.stage.gain, reduction);
    EXPECT_EQ(bus.stage.settings.ratio, 8.0f);
    EXPECT_EQ(bus.guard.ceiling, 0.8f);

    // Off: the stage is skipped. On again: it starts from no reduction.
    bus.configure(bus_settings(false, 1.0f));
    EXPECT_FALSE(bus.compressor_on);
    // Leaving at exactly 0.5 shows that neither the old reduction nor the guard, whose ceiling is
    // 1, touches the signal.
    const auto [l, r] = bus.process(0.5f, 0.5f);
    EXPECT_EQ(l, 0.5f);
    EXPECT_EQ(r, 0.5f);
    bus.configure(bus_settings(true, 1.0f));
    EXPECT_TRUE(bus.compressor_on);
    EXPECT_EQ(bus.stage.gain, 0.0f);
}

TEST(BusDynamics, ProcessDoesNotAllocate) {
    BusDynamics bus(48000.0f, bus_settings(true, 0.7f));
    float sink = 0.0f;
    const std::size_t count = test_support::allocations_in([&] {
        for (int round = 0; round < 4; ++round) {
            for (const std::size_t size : test_support::kBlockSizes) {
                for (std::size_t i = 0; i < size; ++i) {
                    const float x = 1.2f * std::sin(0.02f * static_cast<float>(i));
                    const auto [l, r] = bus.process(x, 0.5f * x);
                    sink += l + r;
                }
                // The compressor is on after even block sizes and off after odd ones, so any
                // rebuilding of the stage on a switch is counted too.
                bus.configure(bus_settings(size % 2 == 0, 0.7f, 20.0f + static_cast<float>(round)));
            }
        }
    });
    EXPECT_EQ(count, 0u);
    EXPECT_TRUE(std::isfinite(sink));
}

}  // namespace
}  // namespace fx_core::outputdynamics_test
