/*
 * Checks the chorus, delay and reverb adapters, mostly by looking at the settings and glide states
 * in their engines after an apply. What recurs in the chorus and delay tests is the difference
 * between a module that has processed audio and one that has not: before the first block, or after
 * a reset, new values take effect at once, and afterwards they glide from where they stand. The
 * order of apply, run and reset within a test is therefore part of what it checks. All three kinds
 * are stereo, so audio travels as a pair of buffers overwritten in place.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string_view>
#include <vector>

#include "bv_engine/modules.hpp"
#include "module_values.hpp"
#include "fx_core/numeric.hpp"
#include "test_support/alloc_counter.hpp"
#include "test_support/signals.hpp"

namespace bv_engine::modules_time_test {
namespace {

using test::K;
using test::Values;
constexpr float RATE = 48000.0f;
// Passed as a control value to see which setting results. A comparison with NaN is never true, so
// the expectations name the finite value that has to stand in its place.
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();

using test::apply;
using test::defaults_of;
using test::set;

// Both channels must have the same length, because run takes its frame count from the left one
// alone.
struct Stereo {
    std::vector<float> left, right;
};

// Each channel gets its own noise, so equal outputs must come from the module and not from equal
// inputs.
Stereo noise_pair(std::size_t frames) {
    return {test_support::noise(frames, 11, 0.5f), test_support::noise(frames, 23, 0.5f)};
}

// Overwrites both channels block by block, with a shorter block at the end: 576 frames run as 256,
// 256 and 64. The module keeps its state between calls, which lets a test go on with a second
// buffer.
void run(BassModule& m, Stereo& s, std::size_t block = 256) {
    for (std::size_t start = 0; start < s.left.size(); start += block) {
        const std::size_t n = std::min(block, s.left.size() - start);
        m.process_stereo(std::span(s.left).subspan(start, n), std::span(s.right).subspan(start, n));
    }
}

TEST(TimeModules, FactoryBuildsStereoAdaptersWithoutLatency) {
    for (const float rate : {44100.0f, 48000.0f, 96000.0f}) {
        for (const K kind : {K::Chorus, K::Delay, K::Reverb}) {
            const auto m = make_bass_module(kind, rate, 1024);
            ASSERT_NE(m, nullptr) << static_cast<int>(kind);
            EXPECT_EQ(m->channel_mode(), ChannelMode::Stereo);
            EXPECT_EQ(m->latency(), 0u);
            // These kinds have no gain reduction to report, so their meter reads zero.
            EXPECT_EQ(m->meter(), 0.0f);
        }
    }
}

TEST(TimeModules, ApplyProcessAndResetNeverAllocate) {
    std::vector<std::unique_ptr<BassModule>> modules;
    constexpr K kinds[] = {K::Chorus, K::Delay, K::Reverb};
    for (const K kind : kinds) modules.push_back(make_bass_module(kind, RATE, 1024));
    const Stereo input = noise_pair(1024);
    std::vector<float> left(1024), right(1024);
    // Modules and buffers exist before the counting starts. Control values are built inside it, so
    // that must do without the heap as well.
    const std::size_t count = test_support::allocations_in([&] {
        // Defaults first, then a round with other engines, routings and cuts, then defaults again
        // with a reset after each module's blocks.
        for (int round = 0; round < 3; ++round) {
            for (std::size_t i = 0; i < std::size(kinds); ++i) {
                BassModule& m = *modules[i];
                Values v = defaults_of(kinds[i]);
                if (round == 1) {
                    // Studio chorus, ping-pong delay, and the flagged cuts switched on.
                    if (kinds[i] == K::Chorus) set(v, K::Chorus, "engine", 1.0f);
                    if (kinds[i] == K::Delay) set(v, K::Delay, "routing", 2.0f);
                    if (kinds[i] != K::Chorus) {
                        set(v, kinds[i], "lowcut", 200.0f);
                        set(v, kinds[i], "highcut", 5000.0f);
                    }
                }
                apply(m, kinds[i], v);
                for (const std::size_t n : test_support::kBlockSizes) {
                    std::copy_n(input.left.begin(), n, left.begin());
                    std::copy_n(input.right.begin(), n, right.begin());
                    m.process_stereo(std::span(left).first(n), std::span(right).first(n));
                }
                if (round == 2) m.reset();
            }
        }
    });
    EXPECT_EQ(count, 0u);
}

// ---------------------------------------------------------------------------
// Chorus

TEST(Chorus, ClassicIsMonoAndStudioIsStereo) {
    for (const float engine : {0.0f, 1.0f}) {
        ChorusModule m(RATE, 1024);
        Values v = defaults_of(K::Chorus);
        set(v, K::Chorus, "engine", engine);
        apply(m, K::Chorus, v);
        Stereo s = noise_pair(9600);
        run(m, s, 1024);
        // Counts the frames in which left and right differ in any bit. The classic engine must
        // give none even though its inputs differ.
        std::size_t differing = 0;
        for (std::size_t i = 0; i < s.left.size(); ++i) {
            ASSERT_TRUE(std::isfinite(s.left[i]) && std::isfinite(s.right[i]));
            if (!fx_core::bits_equal(s.left[i], s.right[i])) ++differing;
        }
        if (engine == 0.0f)
            EXPECT_EQ(differing, 0u);
        else
            EXPECT_GT(differing, s.left.size() / 2);
    }
}

// Walks one module through a switch before any audio, one after it and one after a reset. Only the
// middle one may glide.
TEST(Chorus, EngineSwitchSnapsBeforeProcessingAndGlidesAfter) {
    ChorusModule m(RATE, 1024);
    Values v = defaults_of(K::Chorus);
    set(v, K::Chorus, "engine", 1.0f);
    apply(m, K::Chorus, v);
    EXPECT_EQ(m.studio.crossfade.current, 1.0);  // nothing processed yet: immediate
    set(v, K::Chorus, "engine", 0.0f);
    apply(m, K::Chorus, v);
    EXPECT_EQ(m.studio.crossfade.current, 0.0);

    // A single short block is enough to make the module treat later switches as audible.
    Stereo s = noise_pair(64);
    run(m, s);
    set(v, K::Chorus, "engine", 1.0f);
    apply(m, K::Chorus, v);
    // Apply sets only the target; the current value waits for processing to move it.
    EXPECT_EQ(m.studio.crossfade.current, 0.0);
    EXPECT_EQ(m.studio.crossfade.target, 1.0);

    // One 12 ms time constant later the crossfade stands at 1 − 1/e.
    Stereo t = noise_pair(576);
    // 576 frames are 12 ms at 48 kHz. They arrive in three blocks of unequal size, and the result
    // still has to be 0.632 within a millionth, so the glide has to count frames and not blocks.
    run(m, t);
    EXPECT_NEAR(m.studio.crossfade.current, 1.0 - std::exp(-1.0), 1e-6);

    // After a reset the next switch is immediate again.
    m.reset();
    set(v, K::Chorus, "engine", 0.0f);
    apply(m, K::Chorus, v);
    EXPECT_EQ(m.studio.crossfade.current, 0.0);
}

TEST(Chorus, VoicesChoiceCountsFromOne) {
    struct Case {
        float control;
        std::uint8_t voices;
    };
    // The control is an index from zero, so 3 means four voices. Values outside the range go to
    // the nearest end, 7 to four voices and -1 to one, and NaN gives one voice.
    constexpr Case cases[] = {{0.0f, 1}, {1.0f, 2}, {2.0f, 3}, {3.0f, 4}, {7.0f, 4}, {-1.0f, 1}, {NaN, 1}};
    for (const Case& c : cases) {
        // Each case has its own module, so the NaN result cannot be a count kept from the case
        // before.
        ChorusModule m(RATE, 1024);
        Values v = defaults_of(K::Chorus);
        set(v, K::Chorus, "voices", c.control);
        apply(m, K::Chorus, v);
        EXPECT_EQ(m.studio.chorus.settings.voices, c.voices) << c.control;
    }
}

TEST(Chorus, ClassicEngineTakesItsFixedVoicing) {
    ChorusModule m(RATE, 1024);
    Values v = defaults_of(K::Chorus);
    set(v, K::Chorus, "rate", 2.0f);
    set(v, K::Chorus, "depth", 0.25f);
    set(v, K::Chorus, "mix", 0.6f);
    set(v, K::Chorus, "excursion", 8.0f);
    apply(m, K::Chorus, v);
    // Rate and mix follow their controls. Voice count, phase spread, base delay and excursion are
    // fixed for this engine: the excursion control is at 8 and the setting still reads 4.5.
    const fx_core::ModulationSettings& c = m.classic.settings();
    EXPECT_EQ(c.voices, 3u);
    EXPECT_EQ(c.rate, 2.0f);
    EXPECT_EQ(c.voice_phase_spread, 0.75f);
    EXPECT_EQ(c.dry_wet, 0.6f);
    EXPECT_EQ(c.base_delay_ms, 12.0f);
    EXPECT_EQ(c.maximum_excursion_ms, 4.5f);
    // The studio excursion is scaled by depth.
    EXPECT_DOUBLE_EQ(m.studio.chorus.settings.excursion_ms, 2.0);
}

// ---------------------------------------------------------------------------
// Delay

TEST(Delay, RoutingSetsCrossFeedAndPingPong) {
    struct Case {
        float routing;
        bool cross_feed, ping_pong;
    };
    // Ping-pong is cross-feed plus a summed input, so routing 2 turns on both flags and routing 1
    // only the first.
    constexpr Case cases[] = {{0.0f, false, false}, {1.0f, true, false}, {2.0f, true, true}};
    for (const Case& c : cases) {
        DelayModule m(RATE);
        Values v = defaults_of(K::Delay);
        set(v, K::Delay, "routing", c.routing);
        apply(m, K::Delay, v);
        EXPECT_EQ(m.engine.cross_feed, c.cross_feed) << c.routing;
        EXPECT_EQ(m.engine.summed_input, c.ping_pong) << c.routing;
    }
}

TEST(Delay, OffsetIsLimitedAndSnapsOnlyBeforeProcessingOrAfterReset) {
    DelayModule m(RATE);
    Values v = defaults_of(K::Delay);
    set(v, K::Delay, "offset", 150.0f);
    apply(m, K::Delay, v);
    // 150 ms is limited to 100, and at 48 samples per millisecond that makes 4800.
    EXPECT_EQ(m.engine.target_offset, 100.0 * 48.0);
    EXPECT_EQ(m.engine.current_offset, m.engine.target_offset);

    Stereo s = noise_pair(256);
    run(m, s);
    set(v, K::Delay, "offset", -20.0f);
    apply(m, K::Delay, v);
    // Offsets may be negative; -20 ms is -960 samples.
    EXPECT_EQ(m.engine.target_offset, -20.0 * 48.0);
    EXPECT_EQ(m.engine.current_offset, 4800.0);  // glides from here

    set(v, K::Delay, "offset", NaN);
    apply(m, K::Delay, v);
    EXPECT_EQ(m.engine.target_offset, -20.0 * 48.0);  // kept

    m.reset();
    // The reset moves the current offset to the last valid target, which the NaN left in place.
    EXPECT_EQ(m.engine.current_offset, -20.0 * 48.0);
}

TEST(Delay, TimeGlidesAfterProcessingAndResetJumpsToTheSettings) {
    DelayModule m(RATE);
    Values v = defaults_of(K::Delay);
    set(v, K::Delay, "time", 40.0f);
    apply(m, K::Delay, v);
    // 40 ms at 48 samples per millisecond.
    EXPECT_EQ(m.engine.current_delay, 1920.0);  // before processing: no glide

    Stereo s = noise_pair(256);
    run(m, s);
    set(v, K::Delay, "time", 80.0f);
    set(v, K::Delay, "mix", 1.0f);
    apply(m, K::Delay, v);
    // The buffer still holds the output of the first run, which is fine since only the engine's
    // glide state is read.
    run(m, s);
    EXPECT_GT(m.engine.current_delay, 1920.0);
    // The delay may move by at most half a sample per frame, so 256 frames take it no further than
    // 2048 on its way to 3840.
    EXPECT_LE(m.engine.current_delay, 1920.0 + 0.5 * 256);
    EXPECT_LT(m.engine.mix_current, 1.0);

    m.reset();
    // Reset puts delay, mix and feedback on their targets together, so the next block starts with
    // no glide under way.
    EXPECT_EQ(m.engine.current_delay, 3840.0);
    EXPECT_EQ(m.engine.mix_current, 1.0);
    EXPECT_EQ(m.engine.feedback_current, m.engine.feedback_target);
}

TEST(Delay, ImpulseLandsAtTheTimeWithTheRightChannelOffset) {
    DelayModule m(RATE);
    Values v = defaults_of(K::Delay);
    set(v, K::Delay, "time", 40.0f);
    set(v, K::Delay, "feedback", 0.0f);
    set(v, K::Delay, "mix", 1.0f);
    set(v, K::Delay, "offset", 10.0f);
    set(v, K::Delay, "routing", 0.0f);
    apply(m, K::Delay, v);
    // Without this a mix or offset still on its way to its target could change the height or place
    // of the echo.
    m.reset();
    // 3000 frames leave room for the later of the two echoes, at 2400. Feedback is zero, so each
    // channel has just one.
    Stereo s{std::vector<float>(3000, 0.0f), std::vector<float>(3000, 0.0f)};
    s.left[0] = 1.0f;
    s.right[0] = 1.0f;
    run(m, s, 128);
    // Finds the index of the largest magnitude, so an inverted echo would be located as well; the
    // sign is checked separately below.
    const auto peak = [](const std::vector<float>& x) {
        return static_cast<std::size_t>(std::max_element(x.begin(), x.end(), [](float a, float b) {
                                            return std::fabs(a) < std::fabs(b);
                                        }) -
                                        x.begin());
    };
    EXPECT_EQ(peak(s.left), 1920u);
    // The offset delays the right channel only: 10 ms add 480 samples to the 1920 both have.
    EXPECT_EQ(peak(s.right), 1920u + 480u);
    EXPECT_NEAR(s.left[1920], 1.0f, 1e-6f);
    EXPECT_NEAR(s.right[2400], 1.0f, 1e-6f);
}

// A flagged cut at its default must be switched off, not run at that frequency, so the test looks
// at the enable targets and not at a cutoff.
TEST(Delay, CutsAtTheirDefaultsAreOff) {
    DelayModule m(RATE);
    Values v = defaults_of(K::Delay);
    apply(m, K::Delay, v);
    EXPECT_EQ(m.engine.wet.cuts.low_cut.enable_target, 0.0);
    EXPECT_EQ(m.engine.wet.cuts.high_cut.enable_target, 0.0);
    set(v, K::Delay, "lowcut", 200.0f);
    set(v, K::Delay, "highcut", 5000.0f);
    apply(m, K::Delay, v);
    EXPECT_EQ(m.engine.wet.cuts.low_cut.enable_target, 1.0);
    EXPECT_EQ(m.engine.wet.cuts.high_cut.enable_target, 1.0);
}

// ---------------------------------------------------------------------------
// Reverb

TEST(Reverb, LevelsAreLimitedAndNonFiniteKeepsThePrevious) {
    // Three control values and the settings they should end up as.
    struct Case {
        float decay, predelay, mix;
        float want_decay, want_predelay, want_mix;
    };
    // Each row is applied after the first row's values are in place.
    constexpr Case cases[] = {
        {0.5f, 50.0f, 0.4f, 0.5f, 50.0f, 0.4f},
        {1.0f, 250.0f, 2.0f, 0.999f, 200.0f, 1.0f},
        {-0.5f, -10.0f, -1.0f, 0.0f, 0.0f, 0.0f},
        {NaN, NaN, NaN, 0.5f, 50.0f, 0.4f},
    };
    // Decay is held to between 0 and 0.999, predelay to between 0 and 200 ms and mix to between 0
    // and 1. The NaN row has to keep the first apply's 0.5, 50 and 0.4.
    for (const Case& c : cases) {
        ReverbModule m(RATE);
        Values v = defaults_of(K::Reverb);
        set(v, K::Reverb, "decay", 0.5f);
        set(v, K::Reverb, "predelay", 50.0f);
        set(v, K::Reverb, "mix", 0.4f);
        apply(m, K::Reverb, v);
        set(v, K::Reverb, "decay", c.decay);
        set(v, K::Reverb, "predelay", c.predelay);
        set(v, K::Reverb, "mix", c.mix);
        apply(m, K::Reverb, v);
        EXPECT_EQ(m.reverb.decay, c.want_decay) << c.decay;
        EXPECT_EQ(m.reverb.predelay_ms, c.want_predelay) << c.predelay;
        EXPECT_EQ(m.reverb.mix, c.want_mix) << c.mix;
    }
}

// With mix at 1 no dry signal hides the result, so whatever comes out during silent input is the
// reverb's own tail.
TEST(Reverb, TailRingsOnAndResetSilencesIt) {
    ReverbModule m(RATE);
    Values v = defaults_of(K::Reverb);
    set(v, K::Reverb, "mix", 1.0f);
    apply(m, K::Reverb, v);
    Stereo s = noise_pair(4800);
    run(m, s);
    Stereo tail{std::vector<float>(4800, 0.0f), std::vector<float>(4800, 0.0f)};
    run(m, tail);
    float energy = 0.0f;
    // The left channel is enough to show that a tail exists; the silence after the reset is
    // checked on both.
    for (std::size_t i = 0; i < tail.left.size(); ++i) energy += tail.left[i] * tail.left[i];
    EXPECT_GT(energy, 1e-3f);

    m.reset();
    Stereo silent{std::vector<float>(4800, 0.0f), std::vector<float>(4800, 0.0f)};
    run(m, silent);
    for (std::size_t i = 0; i < silent.left.size(); ++i) {
        // Exact zeros are required, so the reset has to empty the stored audio and not merely fade
        // it.
        ASSERT_EQ(silent.left[i], 0.0f) << i;
        ASSERT_EQ(silent.right[i], 0.0f) << i;
    }
}

}  // namespace
}  // namespace bv_engine::modules_time_test
