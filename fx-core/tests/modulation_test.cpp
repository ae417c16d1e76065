/*
 * Tests a multi-voice delay modulation engine and a phaser built from all-pass stages. Settings
 * are sanitised first, then the engine writes input to a history and reads it back at delays swept
 * by an LFO, one per voice, averaged and mixed with the dry signal. Most checks compare two
 * instances bit for bit, such as reset against fresh, split against whole blocks or advance
 * against process, so phase, history and gliding values must all agree. Others use an impulse,
 * whose echoes show the delays directly, or a separate model in double.
 */
#include "fx_core/modulation.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

#include "fx_core/numeric.hpp"
#include "test_support/alloc_counter.hpp"
#include "test_support/digest.hpp"

namespace fx_core::modulation_test {
namespace {

constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Uniform noise between -0.5 and 0.5. The same seed gives the same samples again, which lets two
// engines be fed alike.
std::vector<float> noise(std::size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> dist(-0.5f, 0.5f);
    std::vector<float> out(n);
    for (float& x : out) x = dist(rng);
    return out;
}

// A single 1 at the start, so the output at index k is the weight of a delay of k samples. The
// length must be at least 1.
std::vector<float> impulse(std::size_t n) {
    std::vector<float> out(n, 0.0f);
    out[0] = 1.0f;
    return out;
}

// Compares bits and not values, so 0.0 and -0.0 count as different and a NaN equals an identical
// NaN. A failed ASSERT leaves this helper, not the test that called it.
void expect_bits_equal(const std::vector<float>& a, const std::vector<float>& b) {
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        ASSERT_TRUE(bits_equal(a[i], b[i])) << "sample " << i << ": " << a[i] << " vs " << b[i];
    }
}

// With dry/wet at 1 the output holds the delayed voices alone. All other fields keep their
// defaults.
ModulationSettings wet_only(std::uint64_t voices) {
    ModulationSettings s;
    s.voices = voices;
    s.dry_wet = 1.0f;
    return s;
}

// Two rules show in the table: a value that is not finite falls back to the field's default, while
// a finite one outside the range goes to the nearest end. So a rate of infinity gives the default
// and not the maximum of 16.
TEST(ModulationSettings, SanitisesEveryField) {
    struct Case {
        const char* what;
        ModulationSettings in;
        ModulationSettings out;
    };
    const ModulationSettings d;
    // Builds default settings with one field changed through a member pointer, so each expected
    // value also states that the other fields stay as they were.
    const auto with = [](auto field, auto value) {
        ModulationSettings s;
        s.*field = value;
        return s;
    };
    const Case cases[] = {
        {"voices 0", with(&ModulationSettings::voices, std::uint64_t{0}), with(&ModulationSettings::voices, std::uint64_t{1})},
        {"voices 9", with(&ModulationSettings::voices, std::uint64_t{9}), with(&ModulationSettings::voices, std::uint64_t{4})},
        {"rate NaN", with(&ModulationSettings::rate, kNan), d},
        {"rate inf", with(&ModulationSettings::rate, kInf), d},
        {"rate 100", with(&ModulationSettings::rate, 100.0f), with(&ModulationSettings::rate, 16.0f)},
        {"rate 0", with(&ModulationSettings::rate, 0.0f), with(&ModulationSettings::rate, 0.01f)},
        {"depth NaN", with(&ModulationSettings::depth, kNan), d},
        {"depth 2", with(&ModulationSettings::depth, 2.0f), with(&ModulationSettings::depth, 1.0f)},
        {"spread -inf", with(&ModulationSettings::voice_phase_spread, -kInf), d},
        {"dry/wet NaN", with(&ModulationSettings::dry_wet, kNan), d},
        {"dry/wet -1", with(&ModulationSettings::dry_wet, -1.0f), with(&ModulationSettings::dry_wet, 0.0f)},
        {"base NaN", with(&ModulationSettings::base_delay_ms, kNan), d},
        {"base 0", with(&ModulationSettings::base_delay_ms, 0.0f), with(&ModulationSettings::base_delay_ms, 1.0f)},
        {"excursion NaN", with(&ModulationSettings::maximum_excursion_ms, kNan), d},
        {"excursion 50", with(&ModulationSettings::maximum_excursion_ms, 50.0f),
         with(&ModulationSettings::maximum_excursion_ms, 12.0f)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sanitize_modulation_settings(c.in), c.out) << c.what;
        // The engine stores its settings sanitised.
        EXPECT_EQ(ModulationEngine(48000.0f, c.in).settings(), c.out) << c.what;
    }
}

// The table index follows the order of the settings fields, so reordering either one breaks this
// test. The defaults are cast to the field's type first, because a decimal such as 0.35 has
// different values in double and float.
TEST(ModulationSettings, DescriptorDefaultsMatchTheSettingsDefaults) {
    const ModulationSettings d;
    const auto& t = GRAPH_MODULATION_DESCRIPTORS;
    EXPECT_EQ(static_cast<std::uint64_t>(t[0].default_value), d.voices);
    EXPECT_EQ(static_cast<float>(t[1].default_value), d.rate);
    EXPECT_EQ(static_cast<float>(t[2].default_value), d.depth);
    EXPECT_EQ(static_cast<float>(t[3].default_value), d.voice_phase_spread);
    EXPECT_EQ(static_cast<float>(t[4].default_value), d.dry_wet);
    EXPECT_EQ(static_cast<float>(t[5].default_value), d.base_delay_ms);
    EXPECT_EQ(static_cast<float>(t[6].default_value), d.maximum_excursion_ms);
    EXPECT_EQ(MODULATION_NODE_DESCRIPTORS.size(), 7u);
    ASSERT_EQ(PHASER_NODE_DESCRIPTORS.size(), 4u);
    EXPECT_EQ(PHASER_NODE_DESCRIPTORS[0].default_value, 0.3);
    EXPECT_EQ(PHASER_NODE_DESCRIPTORS[2].name, "Feedback");
}

// The history holds 60 ms plus 8 samples: 2880 + 8 at 48 kHz, 2646 + 8 at 44.1 kHz, and 60 + 8 at
// the 1000 Hz floor, where rates that are not finite also end up. The graph constructor takes the
// length as given.
TEST(ModulationEngine, HistoryLengthAndRate) {
    struct Case {
        float rate;
        std::size_t length;
        float stored_rate;
    };
    const Case cases[] = {
        {48000.0f, 2888, 48000.0f},
        {44100.0f, 2654, 44100.0f},
        {500.0f, 68, 1000.0f},  // raised to the 1000 Hz floor
        {kNan, 68, 1000.0f},
        {-kInf, 68, 1000.0f},
    };
    for (const Case& c : cases) {
        const ModulationEngine e(c.rate, ModulationSettings{});
        EXPECT_EQ(e.history_length(), c.length) << c.rate;
        EXPECT_EQ(e.sample_rate(), c.stored_rate) << c.rate;
    }
    const ModulationEngine g = ModulationEngine::new_for_graph(488, 8000.0f, ModulationSettings{});
    EXPECT_EQ(g.history_length(), 488u);
    EXPECT_EQ(g.sample_rate(), 8000.0f);
}

// Depth 0 pins the taps at 1, 1.27, 1.54 and 1.81 × the base delay: an
// impulse comes out as four quarter-height echoes.
TEST(ModulationEngine, DepthZeroGivesFixedTaps) {
    ModulationSettings s = wet_only(4);
    s.depth = 0.0f;
    s.base_delay_ms = 10.0f;  // 100 samples at 10 kHz
    s.rate = 16.0f;           // the LFO must not matter at depth 0
    ModulationEngine e(10000.0f, s);
    std::vector<float> x = impulse(400);
    e.process(x);
    std::vector<float> want(x.size(), 0.0f);
    // Each of the four voices adds a quarter of the impulse. The check allows 1e-3 because a
    // product such as 1.27 * 100 may miss the whole number slightly in float, which leaks a little
    // into neighbouring samples.
    for (std::size_t tap : {100u, 127u, 154u, 181u}) want[tap] = 0.25f;
    for (std::size_t i = 0; i < x.size(); ++i) EXPECT_NEAR(x[i], want[i], 1e-3f) << i;
}

// Base 30 ms × 1.81 plus 12 ms of excursion is 66.3 ms, past the 60 ms
// history: the fourth voice is held at N − 4.
TEST(ModulationEngine, LongestDelayIsClampedToTheHistory) {
    // At 1000 Hz one millisecond is one sample, so delays can be read as indices. Voice 3 starts
    // at 3 * (1/3) * 2 pi / 4 = pi / 2, the crest of the sine, and asks for 54.3 + 12 = 66.3
    // samples. The slow rate hardly moves it during the 68 samples.
    ModulationSettings s = wet_only(4);
    s.depth = 1.0f;
    s.base_delay_ms = 30.0f;
    s.maximum_excursion_ms = 12.0f;
    s.voice_phase_spread = 1.0f / 3.0f;  // voice 3 starts at the sine's peak
    s.rate = 0.01f;
    ModulationEngine e(1000.0f, s);  // N = 68
    ASSERT_EQ(e.history_length(), 68u);
    std::vector<float> x = impulse(68);
    e.process(x);
    // The other voices sit near 30, 44 and 57 samples, so only voice 3 can put anything here. An
    // exact 0.25 means that the clamped delay is a whole number and the interpolation adds nothing
    // from its neighbours.
    EXPECT_EQ(x[64], 0.25f);  // voice 3 reads exactly 64 = N − 4 samples back
    EXPECT_EQ(x[66], 0.0f);
    EXPECT_EQ(x[67], 0.0f);
}

// The same noise goes through fresh engines, so equal bits mean that 0 voices act as 1 and 9 as 4
// in the audio as well, not just in the stored settings.
TEST(ModulationEngine, VoiceCountsOutsideTheRangeBehaveAsItsEnds) {
    const auto run = [](std::uint64_t voices) {
        ModulationSettings s;
        s.voices = voices;
        ModulationEngine e(48000.0f, s);
        std::vector<float> x = noise(4096, 3);
        e.process(x);
        return x;
    };
    expect_bits_equal(run(0), run(1));
    expect_bits_equal(run(9), run(4));
}

TEST(ModulationEngine, DryWetZeroPassesTheInputWhileTheHistoryFills) {
    ModulationSettings s;
    s.dry_wet = 0.0f;
    ModulationEngine e(48000.0f, s);
    const std::vector<float> in = noise(1000, 5);
    std::vector<float> x = in;
    e.process(x);
    expect_bits_equal(x, in);
    // Fewer samples than the history length have been written, so sample 999 is still in slot 999.
    // It shows that the history is filled even when no voice is heard, which keeps a later turn of
    // dry/wet from reading silence.
    EXPECT_EQ(e.history()[999], in[999]);
}

// Contrasts the two ways to change settings: set_settings leaves depth and dry/wet where they are
// and lets them glide while audio is processed, apply_graph_settings puts them on the new values
// at once.
TEST(ModulationEngine, SetSettingsGlidesAndGraphSettingsJump) {
    constexpr float fs = 48000.0f;
    ModulationEngine e(fs, ModulationSettings{});  // depth 0.5, dry/wet 0.35
    ModulationSettings next;
    next.depth = 1.0f;
    next.dry_wet = 0.0f;
    e.set_settings(next);
    EXPECT_EQ(e.depth(), 0.5f);
    EXPECT_EQ(e.dry_wet(), 0.35f);

    // 15 ms of dry/wet glide leaves 1/e of the step; 25 ms does so for depth.
    std::vector<float> x(720, 0.0f);
    e.process(x);
    // 720 frames are 15 ms, so dry/wet has fallen from 0.35 to 0.35 / e, about 0.129. Another 480
    // frames make 25 ms, where depth has risen from 0.5 to about 0.816.
    EXPECT_NEAR(e.dry_wet(), 0.35f * std::exp(-1.0f), 1e-4f);
    std::vector<float> more(480, 0.0f);
    e.process(more);
    EXPECT_NEAR(e.depth(), 1.0f - 0.5f * std::exp(-1.0f), 1e-4f);

    // Dry/wet heading to 0: the output approaches the input.
    std::vector<float> tail = noise(9600, 8);
    const std::vector<float> in = tail;
    e.process(tail);
    // By now 225 ms have passed, 15 time constants of the dry/wet glide, so what is left of the
    // wet signal is far below the tolerance.
    EXPECT_NEAR(tail.back(), in.back(), 1e-5f);

    ModulationSettings jump;
    jump.depth = 0.2f;
    jump.dry_wet = 0.9f;
    e.apply_graph_settings(jump);
    EXPECT_EQ(e.depth(), 0.2f);
    EXPECT_EQ(e.dry_wet(), 0.9f);
}

// A reset engine is indistinguishable from a fresh one: same history, phase,
// and depth/dry-wet at their settings, also when a glide was running.
TEST(ModulationEngine, ResetReproducesAFreshEngine) {
    ModulationSettings first;
    first.voices = 4;
    first.rate = 3.0f;
    ModulationSettings second;
    second.voices = 2;
    second.depth = 0.9f;
    second.dry_wet = 0.7f;
    second.base_delay_ms = 21.0f;

    const auto make_standalone = [](const ModulationSettings& s) { return ModulationEngine(44100.0f, s); };
    const auto make_graph = [](const ModulationSettings& s) {
        return ModulationEngine::new_for_graph(2654, 44100.0f, s);
    };
    // The unary plus turns both lambdas into plain function pointers. Without it they would have
    // different types and could not share one list.
    for (const auto& make : {+make_standalone, +make_graph}) {
        ModulationEngine used = make(first);
        std::vector<float> warm = noise(5000, 11);
        used.process(warm);
        used.set_settings(second);  // leaves depth and dry/wet mid-glide
        std::vector<float> more = noise(300, 12);
        used.process(more);
        used.reset();

        // Built with the second settings, because reset must finish the running glide at the
        // values last set, not return to those of the constructor.
        ModulationEngine fresh = make(second);
        std::vector<float> a = noise(6000, 13);
        std::vector<float> b = a;
        // Several blocks are used so that a difference in state that shows up only later is found
        // too.
        for (std::size_t at = 0; at < a.size(); at += 1000) {
            used.process(std::span(a).subspan(at, 1000));
            fresh.process(std::span(b).subspan(at, 1000));
        }
        expect_bits_equal(a, b);
    }
}

// Every output bit pinned, through blocks of every size, glides, voice
// counts, advanced stretches and a graph-sized history short enough for the
// delay limit to act, with the delay maths in baseline and in AVX2 lanes.
TEST(ModulationEngine, OutputBitsArePinned) {
    // The settings are written in field order: voices, rate, depth, phase spread, dry/wet, base
    // delay, excursion. One digest per case serves both lane widths, so wide and baseline code
    // must agree in each bit.
    struct Case {
        bool graph;
        ModulationSettings start;
        ModulationSettings moved;
        std::uint64_t digest;
    };
    const Case cases[] = {
        {false, ModulationSettings{}, ModulationSettings{4, 5.0f, 0.9f, 1.0f, 0.8f, 3.0f, 12.0f}, 0x33955076b949c466ull},
        {false, ModulationSettings{1, 0.2f, 1.0f, 0.0f, 1.0f, 30.0f, 12.0f}, ModulationSettings{2, 16.0f, 0.3f, 0.5f, 0.5f, 1.0f, 0.0f}, 0x552ee86e3b9e3816ull},
        {true, ModulationSettings{3, 2.0f, 1.0f, 0.7f, 0.6f, 12.0f, 12.0f}, ModulationSettings{4, 9.0f, 0.5f, 0.2f, 1.0f, 25.0f, 8.0f}, 0x8e88064c4b5247cdull},
    };
    for (const bool wide : {false, true}) {
        for (const Case& c : cases) {
            // The graph case has a history of 900 samples. Its third voice can ask for 12 * 1.54 +
            // 12 = 30.5 ms, about 1344 samples at 44.1 kHz, so the delay limit has work to do.
            ModulationEngine engine = c.graph ? ModulationEngine::new_for_graph(900, 44100.0f, c.start)
                                              : ModulationEngine(48000.0f, c.start);
            // The skip ends the whole test, but only in the second pass of the outer loop; the
            // baseline cases have been checked by then.
            if (!engine.use_wide_lanes(wide)) GTEST_SKIP() << "no AVX2 on this processor";
            const std::vector<float> input = noise(40000, 41);
            test_support::BitsDigest digest;
            std::size_t at = 0;
            for (std::size_t i = 0; at < input.size(); ++i) {
                // The glide begins at block 12 and the jump back to the starting settings comes at
                // block 30, so the digest covers a change of voice count in both ways.
                if (i == 12) engine.set_settings(c.moved);
                if (i == 30) engine.apply_graph_settings(c.start);
                const std::size_t n = std::min(test_support::kBlockSizes[i % std::size(test_support::kBlockSizes)], input.size() - at);
                std::vector<float> block(input.begin() + static_cast<std::ptrdiff_t>(at),
                                         input.begin() + static_cast<std::ptrdiff_t>(at + n));
                // Blocks 3, 10, 17 and so on are only advanced. They add nothing to the digest
                // themselves, but an error in their state would alter the blocks that follow.
                if (i % 7 == 3) {
                    engine.advance(block);
                } else {
                    engine.process(block);
                    digest.add(block);
                }
                at += n;
            }
            EXPECT_EQ(digest.value(), c.digest) << std::hex << digest.value() << " " << c.graph << " " << wide;
        }
    }
}

// One engine gets all 3000 samples in one call, the other gets them in changing sizes. State that
// was updated once per call instead of once per sample would make them drift apart.
TEST(ModulationEngine, BlockSizeDoesNotChangeTheOutput) {
    ModulationEngine whole(48000.0f, ModulationSettings{});
    ModulationEngine split(48000.0f, ModulationSettings{});
    std::vector<float> a = noise(3000, 17);
    std::vector<float> b = a;
    whole.process(a);
    std::size_t at = 0;
    for (std::size_t i = 0; at < b.size(); ++i) {
        const std::size_t n = std::min(test_support::kBlockSizes[i % std::size(test_support::kBlockSizes)], b.size() - at);
        split.process(std::span(b).subspan(at, n));
        at += n;
    }
    // The phase increment is per block but depends only on the settings.
    expect_bits_equal(a, b);
}

// An engine that only advances while its owner ignores it must pick up
// exactly where one that rendered all along is, settings glides included.
TEST(ModulationEngine, AdvanceKeepsTheEngineInStepWithProcess) {
    ModulationEngine rendered(48000.0f, ModulationSettings{});
    ModulationEngine advanced(48000.0f, ModulationSettings{});
    const ModulationSettings moved{4, 5.0f, 0.9f, 1.0f, 0.8f, 3.0f, 12.0f};
    rendered.set_settings(moved);
    advanced.set_settings(moved);
    const std::vector<float> input = noise(5000, 23);
    std::vector<float> scratch = input;
    std::size_t at = 0;
    for (std::size_t i = 0; at < 4000; ++i) {
        // The shared stretch is capped at 4000 samples so that 1000 remain for the comparison at
        // the end.
        const std::size_t n = std::min(test_support::kBlockSizes[i % std::size(test_support::kBlockSizes)], 4000 - at);
        rendered.process(std::span(scratch).subspan(at, n));
        // advance gets the untouched input, since it has no output to write; process works in
        // place and therefore needs the scratch copy.
        advanced.advance(std::span(input).subspan(at, n));
        at += n;
    }
    // The three values are compared before more audio is rendered, which tells a wrong phase or
    // glide apart from a wrong history. After 4000 samples, or 83 ms, depth is still a few percent
    // away from its target, so the glide is really under test.
    EXPECT_EQ(std::bit_cast<std::uint32_t>(rendered.lfo_phase()), std::bit_cast<std::uint32_t>(advanced.lfo_phase()));
    EXPECT_EQ(rendered.depth(), advanced.depth());
    EXPECT_EQ(rendered.dry_wet(), advanced.dry_wet());
    std::vector<float> a(input.begin() + 4000, input.end());
    std::vector<float> b = a;
    rendered.process(a);
    advanced.process(b);
    expect_bits_equal(a, b);
}

// Takes the mix apart by switching off one element at a time. The arguments of set are rate,
// depth, feedback and dry/wet.
TEST(PhaserBank, MixAndDepthEdges) {
    constexpr float fs = 48000.0f;
    const std::vector<float> in = noise(2000, 21);

    // Dry/wet 0 is the input itself.
    PhaserBank dry(6, fs);
    dry.set(0.3f, 0.8f, 0.5f, 0.0f);
    for (float x : in) ASSERT_TRUE(bits_equal(dry.process(x), x));

    // No stages, no feedback, fully wet: the chain is the input.
    PhaserBank empty(0, fs);
    empty.set(0.3f, 0.8f, 0.0f, 1.0f);
    for (float x : in) ASSERT_TRUE(bits_equal(empty.process(x), x));

    // Feedback adds 0.3 × feedback of the input to the wet path.
    PhaserBank feed(0, fs);
    feed.set(0.3f, 0.8f, 0.5f, 1.0f);
    // With no stages the wet path is the input plus its feedback share: 1 + 0.3 * 0.5 = 1.15.
    for (float x : in) ASSERT_NEAR(feed.process(x), 1.15f * x, 1e-6f);

    // At depth 0 the rate is irrelevant: the stages sit at 1100 Hz.
    PhaserBank slow(4, fs), fast(4, fs);
    // The rates are the two ends of the allowed range, so any influence of the LFO at depth 0
    // would show at once.
    slow.set(0.01f, 0.0f, 0.5f, 0.6f);
    fast.set(16.0f, 0.0f, 0.5f, 0.6f);
    for (float x : in) ASSERT_TRUE(bits_equal(slow.process(x), fast.process(x)));
}

// A second-order all-pass turns its centre frequency by 180°: one stage held
// at 1100 Hz inverts a 1100 Hz sine.
TEST(PhaserBank, DepthZeroCentresTheStagesAt1100Hz) {
    constexpr float fs = 48000.0f;
    PhaserBank bank(1, fs);
    bank.set(1.0f, 0.0f, 0.0f, 1.0f);
    float worst = 0.0f;
    for (int n = 0; n < 9600; ++n) {
        const float x = static_cast<float>(std::sin(2.0 * std::numbers::pi * 1100.0 * n / fs));
        const float y = bank.process(x);
        // The first 4800 samples, 100 ms, are left out while the filter settles. After that the
        // output should be the inverted input, so their sum should vanish.
        if (n >= 4800) worst = std::fmax(worst, std::fabs(y + x));
    }
    EXPECT_LT(worst, 1e-3f);
}

// Each row gives the four arguments and then the four values expected back. Feedback is held
// within 0.95 on both sides, and NaN falls back to the defaults 0.3, 0.8, 0.5 and 0.6, each field
// on its own.
TEST(PhaserBank, SettingsAreSanitised) {
    struct Case {
        float rate, depth, feedback, dry_wet;
        float want_rate, want_depth, want_feedback, want_dry_wet;
    };
    const Case cases[] = {
        {kNan, 0.5f, 0.2f, 0.5f, 0.3f, 0.5f, 0.2f, 0.5f},
        {kInf, 0.5f, 0.2f, 0.5f, 0.3f, 0.5f, 0.2f, 0.5f},
        {1e9f, 2.0f, 3.0f, 4.0f, 16.0f, 1.0f, 0.95f, 1.0f},
        {0.0f, -1.0f, -3.0f, -1.0f, 0.01f, 0.0f, -0.95f, 0.0f},
        {2.0f, 0.3f, 0.95f, 0.7f, 2.0f, 0.3f, 0.95f, 0.7f},
        {2.0f, kNan, kNan, kNan, 2.0f, 0.8f, 0.5f, 0.6f},
    };
    for (const Case& c : cases) {
        PhaserBank b(4, 48000.0f);
        b.set(c.rate, c.depth, c.feedback, c.dry_wet);
        EXPECT_EQ(b.rate(), c.want_rate);
        EXPECT_EQ(b.depth(), c.want_depth);
        EXPECT_EQ(b.feedback(), c.want_feedback);
        EXPECT_EQ(b.dry_wet(), c.want_dry_wet);
    }

    // A non-finite rate no longer poisons the phase.
    PhaserBank b(4, 48000.0f);
    b.set(kNan, 1.0f, 0.5f, 1.0f);
    // A single NaN in the phase would carry on into later samples, so each output is checked and
    // the phase once more at the end.
    for (float x : noise(4800, 23)) ASSERT_TRUE(std::isfinite(b.process(x)));
    EXPECT_TRUE(std::isfinite(b.lfo_phase()));
}

// The fresh bank gets the same set call because reset clears the running state but keeps the
// settings. Different noise before the reset makes sure that leftovers would be heard.
TEST(PhaserBank, ResetReproducesAFreshBank) {
    PhaserBank used(6, 48000.0f), fresh(6, 48000.0f);
    used.set(5.0f, 0.9f, 0.4f, 0.8f);
    fresh.set(5.0f, 0.9f, 0.4f, 0.8f);
    for (float x : noise(3001, 31)) used.process(x);
    used.reset();
    for (float x : noise(3000, 32)) ASSERT_TRUE(bits_equal(used.process(x), fresh.process(x)));
}

TEST(ModulationRealTime, ProcessDoesNotAllocate) {
    ModulationEngine engine(48000.0f, ModulationSettings{});
    ModulationEngine graph = ModulationEngine::new_for_graph(2888, 48000.0f, ModulationSettings{});
    PhaserBank left(12, 48000.0f), right(12, 48000.0f);
    std::vector<float> block = noise(1024, 41);
    std::vector<float> out(1024);
    const std::size_t count = test_support::allocations_in([&] {
        for (int round = 0; round < 4; ++round) {
            for (std::size_t n : test_support::kBlockSizes) {
                // The block is reused as input and output in each round. It has 1024 samples, so
                // no entry of kBlockSizes may be larger.
                const std::span<float> b(block.data(), n);
                engine.process(b);
                for (std::size_t i = 0; i < n; ++i) {
                    // The graph engine is fed one sample at a time, the smallest block it can get.
                    // The copy keeps b[i] unchanged for the right phaser.
                    float one[1] = {b[i]};
                    graph.process(one);
                    out[i] = left.process(one[0]) + right.process(b[i]);
                }
                // Gives 1 to 4 voices depending on the block size, so changes of voice count are
                // covered by the allocation count as well.
                engine.set_settings(ModulationSettings{.voices = 1 + n % 4});
            }
        }
    });
    EXPECT_EQ(count, 0u);
}

// The modulated read against a double model of its formula: each voice's
// delay swept by the sine of the float phase, read by the four-point cubic
// from the input's own history and averaged, with depth at 1 throughout.
TEST(ModulationEngine, ModulatedReadFollowsItsSweptDelay) {
    constexpr float FS = 48000.0f;
    ModulationSettings s;
    s.voices = 3;
    s.rate = 3.0f;
    s.depth = 1.0f;
    s.voice_phase_spread = 0.7f;
    s.dry_wet = 1.0f;
    s.base_delay_ms = 9.0f;
    s.maximum_excursion_ms = 6.0f;
    ModulationEngine engine(FS, s);
    const std::vector<float> x = noise(48000, 78);
    std::vector<float> y = x;
    // Rendered in blocks of 256, while the model below runs sample by sample. Depth is 1 from
    // construction on, so no glide has to be modelled.
    for (std::size_t start = 0; start < y.size(); start += 256)
        engine.process(std::span(y).subspan(start, std::min<std::size_t>(256, y.size() - start)));

    constexpr float TWO_PI_F = 2.0f * std::numbers::pi_v<float>;
    const float increment = s.rate * TWO_PI_F / FS;
    const double excursion = s.maximum_excursion_ms * s.depth;
    // The phase is kept in float, with the same increment, so that it gathers the same rounding as
    // the engine's phase over 48000 steps. In double it would slowly drift away from what is being
    // checked. All that depends on it is computed in double.
    float phase = 0.0f;
    double worst = 0.0;
    double swing = 0.0;  // how far the first voice's delay moves: the sweep is really on
    double shortest = 1e9, longest = 0.0;
    for (std::size_t n = 0; n < x.size(); ++n) {
        // The input k samples before n, or 0 before the start, matching a history that begins
        // empty.
        const auto past = [&](std::ptrdiff_t k) {
            const std::ptrdiff_t i = static_cast<std::ptrdiff_t>(n) - k;
            return i >= 0 ? static_cast<double>(x[static_cast<std::size_t>(i)]) : 0.0;
        };
        double wet = 0.0;
        for (std::size_t i = 0; i < 3; ++i) {
            const double offset = static_cast<double>(i) * s.voice_phase_spread * 2.0 * std::numbers::pi / 3.0;
            // The delay in samples: a sweep of 6 ms either way around the voice's own centre,
            // which is 27 % of the base further out per voice. For the first voice it runs from 3
            // to 15 ms, or 144 to 720 samples.
            const double d = (std::sin(static_cast<double>(phase) + offset) * excursion +
                              (1.0 + 0.27 * static_cast<double>(i)) * s.base_delay_ms) * FS / 1000.0;
            if (i == 0) shortest = std::min(shortest, d), longest = std::max(longest, d);
            const auto f = static_cast<std::ptrdiff_t>(std::floor(d));
            const double t = d - static_cast<double>(f);
            const double a = past(f - 1), b = past(f), c = past(f + 1), e = past(f + 2);
            // A cubic through four neighbours, a being the newest and e the oldest. At t = 0 it
            // gives b and at t = 1 it gives c, so the read stays continuous when the delay crosses
            // a whole sample.
            wet += b + t * (0.5 * (c - a) + t * ((a - 2.5 * b + 2.0 * c - 0.5 * e) + t * (0.5 * (e - a) + 1.5 * (b - c))));
        }
        worst = std::max(worst, std::fabs(y[n] - wet / 3.0));
        // The phase moves on after the sample is read, so sample 0 uses phase 0. The wrap keeps it
        // below one turn, where float resolution stays fine enough.
        phase = std::fmod(phase + increment, TWO_PI_F);
    }
    swing = longest - shortest;
    // The full swing is 2 * 6 ms, or 576 samples, and 99 % of it must be seen. Without this, a
    // model whose delay stood still could agree with an engine that did the same.
    EXPECT_GT(swing, 2.0 * excursion * FS / 1000.0 * 0.99);
    // A delay off by one frame or a tap weight wrong moves noise by ~0.1.
    EXPECT_LT(worst, 2e-4);
}

}  // namespace
}  // namespace fx_core::modulation_test
