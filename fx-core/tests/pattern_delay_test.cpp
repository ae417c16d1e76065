/*
 * Checks a stereo multi-tap delay by sending impulses, ramps, constants and noise through it one
 * frame at a time and comparing outputs and state fields with values worked out by hand. A test
 * fills a Values array from the descriptor defaults, changes entries by index and turns the array
 * into a state with make(). Later edits are handed over with update_pattern_delay(), while the
 * tempo arrives with each process call. Frame counts assume 48 kHz unless a test passes its own
 * rate, so 20 ms is 960 frames.
 */
#include "fx_core/pattern_delay.hpp"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <set>
#include <string_view>
#include <vector>

#include "test_support/alloc_counter.hpp"
#include "test_support/signals.hpp"

namespace pattern_delay_test {

namespace {

using namespace fx_core;

using Values = std::array<double, PATTERN_DELAY_VALUE_COUNT>;

// Positions in a Values array, in the order of PATTERN_DELAY_DESCRIPTORS. Index 11 has no name
// because no test sets it; it keeps its default.
enum : std::size_t {
    MIX = 0,
    BASE_MS = 1,
    DIVISION = 2,
    FEEDBACK = 3,
    FEEDBACK_TAP = 4,
    CROSSFEED = 5,
    FEEDBACK_LOW_CUT = 6,
    FEEDBACK_HIGH_CUT = 7,
    WET_LOW_CUT = 8,
    WET_HIGH_CUT = 9,
    DUCK_DEPTH = 10,
    WIDTH = 12,
    WET_TRIM = 13,
};
// The per-tap values follow the 14 shared ones in groups of three: factor, level, pan. Tap C (2)
// therefore uses indices 20, 21 and 22.
constexpr std::size_t factor(std::size_t tap) { return 14 + 3 * tap; }
constexpr std::size_t level(std::size_t tap) { return 15 + 3 * tap; }
constexpr std::size_t pan(std::size_t tap) { return 16 + 3 * tap; }
// Zero-based tap numbers. The same numbers, cast to double, are the values FEEDBACK_TAP takes.
constexpr std::size_t A = 0, C = 2, E = 4;

// 48 frames per millisecond, the factor behind the frame counts quoted in the tests.
constexpr double RATE = 48000.0;
// In beats per minute: a quarter note lasts 500 ms.
constexpr double TEMPO = 120.0;

Values defaults() {
    Values v{};
    for (std::size_t i = 0; i < v.size(); ++i) v[i] = PATTERN_DELAY_DESCRIPTORS[i].default_value;
    return v;
}

// One centred tap A at full level, no feedback, filters off, no ducking, unit
// trim, fully wet: the output is the tap read itself.
Values single_tap(double base_ms) {
    Values v = defaults();
    v[MIX] = 1.0;
    v[BASE_MS] = base_ms;
    // Division 0 is "Free time", so BASE_MS sets the delay. A test that picks another division
    // makes base_ms irrelevant.
    v[DIVISION] = 0.0;
    v[FEEDBACK] = 0.0;
    v[FEEDBACK_TAP] = static_cast<double>(A);
    v[CROSSFEED] = 0.0;
    v[FEEDBACK_LOW_CUT] = v[FEEDBACK_HIGH_CUT] = 0.0;
    v[WET_LOW_CUT] = v[WET_HIGH_CUT] = 0.0;
    v[DUCK_DEPTH] = 0.0;
    v[WIDTH] = 1.0;
    v[WET_TRIM] = 0.0;
    // Silence the whole set of taps first, then raise A below; in the other order the loop would
    // mute A as well.
    for (std::size_t k = 0; k < PATTERN_TAPS; ++k) v[level(k)] = 0.0;
    v[factor(A)] = 1.0;
    v[level(A)] = 1.0;
    v[pan(A)] = 0.0;
    return v;
}

// Sizes the delay lines for the rate, then prepares a state from the plan. The plan is
// dereferenced whatever the check above it says, so the rate must be one that
// pattern_delay_storage() accepts.
PatternDelayState make(const Values& v, double rate = RATE) {
    const auto storage = pattern_delay_storage(rate);
    EXPECT_TRUE(storage.has_value());
    return prepare_pattern_delay(*storage, v);
}

// A signal whose value names its own frame: 4.8 was written at frame 4800. An output sample thus
// shows which delay it was read at, and calling ramp() again gives the identical float for exact
// comparison.
float ramp(std::int64_t n) { return static_cast<float>(n) * 1e-3f; }

// The set drops duplicates, so its size equals the value count only if no two descriptors share an
// id.
TEST(PatternDelay, DescriptorDefaultsLieInRangeAndIdsAreDistinct) {
    std::set<std::uint8_t> ids;
    for (const ParameterDescriptor& d : PATTERN_DELAY_DESCRIPTORS) {
        EXPECT_LE(d.min, d.default_value) << d.name;
        EXPECT_LE(d.default_value, d.max) << d.name;
        ids.insert(d.id);
    }
    EXPECT_EQ(ids.size(), PATTERN_DELAY_VALUE_COUNT);
}

TEST(PatternDelay, StoragePlanHolds6000MillisecondsPerLine) {
    const auto storage = pattern_delay_storage(RATE);
    ASSERT_TRUE(storage.has_value());
    EXPECT_EQ(storage->layout.lines[0].frames, 288003u);
    EXPECT_EQ(storage->layout.lines[1].frames, 288003u);
    // 6000 ms × 48 is 288000 frames, and each line holds three more. Two lines × 288003 frames × 4
    // bytes give 2304024 bytes, in one allocation per line.
    EXPECT_EQ(storage->layout.size, (StorageSize{2304024, 2}));
    const PatternDelayState s = prepare_pattern_delay(*storage, defaults());
    EXPECT_EQ(s.left_line.length(), 288003u);
    EXPECT_EQ(s.right_line.length(), 288003u);
}

TEST(PatternDelay, BaseTimeFromDivisionAndTempo) {
    struct Case {
        double division;
        std::string_view label;
        double base_ms_value;
        double tempo;
        double base_ms;
    };
    // A NaN tempo must act like a missing one (120 bpm), and a NaN base time must fall back to 360
    // ms.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {2.0, "1/8D", 360.0, 120.0, 375.0},
        {1.0, "1/4", 360.0, 0.0, 500.0},  // no tempo: 120 bpm
        {1.0, "1/4", 360.0, nan, 500.0},
        {7.0, "1/16", 360.0, 300.0, 50.0},
        {1.0, "1/4", 360.0, 30.0, 1500.0},  // 2000 ms, held
        {3.0, "1/4T", 360.0, 120.0, 1000.0 / 3.0},
        {0.0, "Free time", 240.0, 120.0, 240.0},
        {0.0, "Free time", nan, 120.0, 360.0},
    };
    for (const Case& c : cases) {
        // Ties the division number to its label, so reordering the table fails here and not only
        // as a puzzling time.
        EXPECT_EQ(PATTERN_DIVISIONS[static_cast<std::size_t>(c.division)].label, c.label);
        Values v = defaults();
        v[DIVISION] = c.division;
        v[BASE_MS] = c.base_ms_value;
        PatternDelayState s = make(v);
        // Tempo is an argument of the process call, so the tempo-based targets can be read only
        // after a frame has run.
        process_pattern_delay(s, 0.0f, 0.0f, c.tempo);
        const double base_frames = c.base_ms * 48.0;
        // For 1/8D at 120 bpm, 0.75 × 500 ms is 375 ms, or 18000 frames: tap C, with default
        // factor 1, targets 18000 and tap A, with factor 0.5, targets 9000.
        EXPECT_NEAR(s.tap_heads[C].target, base_frames, 1e-6) << c.label << " at " << c.tempo;  // factor 1
        EXPECT_NEAR(s.tap_heads[A].target, 0.5 * base_frames, 1e-6) << c.label << " at " << c.tempo;
    }
}

TEST(PatternDelay, DottedEighthAt120BpmPutsTapAAt187AndAHalfMilliseconds) {
    Values v = single_tap(360.0);
    v[DIVISION] = 2.0;
    v[factor(A)] = 0.5;
    PatternDelayState s = make(v);
    // Zero also means "nothing heard yet": the loop ends at the first non-zero output, and an echo
    // that never comes leaves 0 and fails the final check.
    std::size_t arrival = 0;
    for (std::size_t n = 0; n < 20000 && arrival == 0; ++n) {
        const auto [l, r] = process_pattern_delay(s, n == 0 ? 1.0f : 0.0f, n == 0 ? 0.5f : 0.0f, TEMPO);
        if (l != 0.0f) {
            EXPECT_EQ(l, 1.0f);
            EXPECT_EQ(r, 0.5f);
            arrival = n;
        }
    }
    EXPECT_EQ(arrival, 9000u);  // 187.5 ms at 48 kHz
}

TEST(PatternDelay, CoefficientChangesAreLookedAtEveryHalfMillisecond) {
    struct Case {
        double rate;
        int period;
    };
    // Half a millisecond rounded to whole frames: 44100 × 0.0005 = 22.05 becomes 22.
    for (const Case c : {Case{48000.0, 24}, Case{44100.0, 22}, Case{8000.0, 4}}) {
        Values v = defaults();
        PatternDelayState s = make(v, c.rate);
        process_pattern_delay(s, 0.0f, 0.0f, TEMPO);  // looks at everything
        const float before = s.wet_trim;
        EXPECT_NEAR(before, std::pow(10.0, -1.5 / 20.0), 1e-7);
        v[WET_TRIM] = 0.0;
        update_pattern_delay(s, v);
        // The first call restarted the count, so the next period − 1 frames must still use the old
        // trim and the frame after them must pick up the new one.
        for (int n = 1; n < c.period; ++n) {
            process_pattern_delay(s, 0.0f, 0.0f, TEMPO);
            ASSERT_EQ(s.wet_trim, before) << c.rate << " frame " << n;
        }
        process_pattern_delay(s, 0.0f, 0.0f, TEMPO);
        EXPECT_EQ(s.wet_trim, 1.0f) << c.rate;
    }
}

TEST(PatternDelay, TapTimeChangeCrossfadesOver1152FramesAndASecondChangeWaits) {
    Values v = single_tap(100.0);  // tap A at 4800 frames
    PatternDelayState s = make(v);
    std::int64_t n = 0;
    // 16000 frames of history cover the longest delay used below: 14400 frames back from here is
    // still frame 1600, not unwritten silence.
    for (; n < 16000; ++n) process_pattern_delay(s, ramp(n), 0.0f, TEMPO);

    v[factor(A)] = 2.0;  // 9600 frames
    // Frame 16000 is no multiple of the 24-frame coefficient period, yet the fade starts on the
    // next frame: tap times do not wait for that period.
    update_pattern_delay(s, v);
    for (std::uint64_t k = 0; k < 1152; ++k, ++n) {
        if (k == 500) {
            v[factor(A)] = 3.0;  // 14400 frames, waits
            update_pattern_delay(s, v);
        }
        // Progress through the 24 ms fade, shaped by the smoothstep 3x² − 2x³. It starts at 0, so
        // frame k = 0 is still purely the old read, and reaches 0.5 at k = 576.
        const float x = static_cast<float>(k) / 1152.0f;
        const float w = (3.0f - 2.0f * x) * (x * x);
        const float old_read = ramp(n - 4800), new_read = ramp(n - 9600);
        const auto [l, r] = process_pattern_delay(s, ramp(n), 0.0f, TEMPO);
        (void)r;
        // Compared exactly, so the order of the float operations matters; regrouping the
        // expression can change the last bit.
        ASSERT_EQ(l, old_read + (new_read - old_read) * w) << k;
    }
    const auto [l, r] = process_pattern_delay(s, ramp(n), 0.0f, TEMPO);
    (void)r;
    EXPECT_EQ(l, ramp(n - 9600));
    // The finished fade has made 9600 the current position, and the change that waited since k =
    // 500 has now become the target. Its own fade is at weight 0, which is why the output above is
    // still the 9600 read alone.
    EXPECT_EQ(s.tap_heads[A].current, 9600.0);
    EXPECT_EQ(s.tap_heads[A].target, 14400.0);
}

TEST(PatternDelay, PanMovesTheTapsMonoSumTowardThePanSide) {
    struct Case {
        double pan;
        float left, right;
    };
    // Impulse (1, 0.5) through tap A at level 0.8.
    const float moved = 0.8f * 1.5f / std::sqrt(2.0f);
    // The pair at pan p is a linear blend between the centred pair (0.8, 0.4) and the whole mono
    // sum on one side, 0.8 × 1.5 / √2 ≈ 0.849. At p = 0.5 the left keeps half of 0.8, and the
    // right gets 0.2 + 0.424 ≈ 0.624.
    const Case cases[] = {
        {-1.0, moved, 0.0f},
        {0.0, 0.8f, 0.4f},
        {0.5, 0.4f, 0.8f * 0.25f + 0.5f * moved},
        {1.0, 0.0f, moved},
    };
    for (const Case c : cases) {
        Values v = single_tap(20.0);  // 960 frames
        v[level(A)] = 0.8;
        v[pan(A)] = c.pan;
        PatternDelayState s = make(v);
        std::pair<float, float> out;
        // Runs up to and including frame 960, so out ends as the frame on which the impulse
        // returns.
        for (std::size_t n = 0; n <= 960; ++n) {
            out = process_pattern_delay(s, n == 0 ? 1.0f : 0.0f, n == 0 ? 0.5f : 0.0f, TEMPO);
        }
        EXPECT_NEAR(out.first, c.left, 1e-6f) << c.pan;
        EXPECT_NEAR(out.second, c.right, 1e-6f) << c.pan;
    }
}

TEST(PatternDelay, FeedbackIsSoftLimitedBeforeTheFeedbackGain) {
    struct Case {
        float impulse;
        double second_echo;  // S(impulse) × 0.5
    };
    // 0.8 passes the limiter unchanged, while ±3 comes out as ±(2 − 1/3) ≈ ±1.667 and is halved to
    // ±0.833. With the gain applied first, 3 would enter the limiter as 1.5 and give another
    // result.
    const Case cases[] = {
        {0.8f, 0.4},
        {3.0f, (2.0 - 1.0 / 3.0) * 0.5},
        {-3.0f, -(2.0 - 1.0 / 3.0) * 0.5},
    };
    for (const Case c : cases) {
        Values v = single_tap(20.0);  // 960 frames, tap A feeds back
        v[FEEDBACK] = 0.5;
        PatternDelayState s = make(v);
        std::pair<float, float> out;
        for (std::size_t n = 0; n <= 1920; ++n) {
            out = process_pattern_delay(s, n == 0 ? c.impulse : 0.0f, 0.0f, TEMPO);
            // The first echo has not been round the loop yet, so it returns at full size, even at
            // 3.0. Only the second, at frame 1920, shows the limiter.
            if (n == 960) {
                EXPECT_EQ(out.first, c.impulse);
            }
        }
        EXPECT_NEAR(out.first, c.second_echo, 1e-6) << c.impulse;
        // The input is on the left only and crossfeed is 0, so nothing may leak to the right
        // through the feedback.
        EXPECT_EQ(out.second, 0.0f);
    }
}

TEST(PatternDelay, FeedbackTapChangeCrossfadesOver24Milliseconds) {
    Values v = defaults();
    // The checks below expect the fade to start from tap 2, so the default has to be C.
    ASSERT_EQ(v[FEEDBACK_TAP], static_cast<double>(C));
    PatternDelayState s = make(v);
    for (int n = 0; n < 100; ++n) process_pattern_delay(s, 0.1f, 0.1f, TEMPO);
    v[FEEDBACK_TAP] = static_cast<double>(E);
    update_pattern_delay(s, v);
    for (int n = 0; n < 1152; ++n) {
        process_pattern_delay(s, 0.1f, 0.1f, TEMPO);
        ASSERT_EQ(s.feedback_head.current, 2.0);
        ASSERT_EQ(s.feedback_head.target, 4.0);
        // The 1152nd call (n = 1151) completes the fade, yet current still reads 2 after it:
        // completion and taking over the target are separate steps.
        ASSERT_EQ(s.feedback_head.crossfading(), n < 1151) << n;
    }
}

TEST(PatternDelay, TapReadsCrossfadeBetweenTheirTwoPositions) {
    HistoryLine line(64);
    for (int i = 0; i < 64; ++i) line.push(static_cast<float>(i));  // delay d holds 64 − d
    PatternTaps taps;
    // Each entry is current position, target position and fade progress; progress 1 means the tap
    // rests at its target.
    taps.fill({10.0, 10.0, 1.0f});
    taps[C] = {10.0, 20.0, 0.25f};
    taps[E] = {30.5, 30.5, 1.0f};

    // Delay 10 holds 54 and delay 20 holds 44, so a quarter of the way gives 51.5. Progress is
    // used here directly as the weight, with no smoothstep.
    EXPECT_EQ(read_tap_cubic(taps[C], line), 54.0f + (44.0f - 54.0f) * 0.25f);
    // Halfway between 33 and 34. On a straight ramp cubic and linear interpolation agree, so both
    // readers can be held to exact values.
    EXPECT_EQ(read_tap_cubic(taps[E], line), 33.5f);
    EXPECT_EQ(read_tap_linear(taps, line, C), 51.5f);
    EXPECT_EQ(read_tap_linear(taps, line, E), 33.5f);
    // The feedback head a quarter of the way from C to E.
    EXPECT_EQ(read_feedback_tap({2.0, 4.0, 0.25f}, taps, line), 51.5f + 0.25f * (33.5f - 51.5f));
    EXPECT_EQ(read_feedback_tap({2.0, 4.0, 1.0f}, taps, line), 33.5f);
}

TEST(PatternDelay, DryWetZeroReturnsTheInputBitForBitWhileTheLinesRecord) {
    Values v = single_tap(20.0);  // 960 frames
    v[MIX] = 0.0;
    PatternDelayState s = make(v);
    std::vector<float> in = test_support::noise(1300, 11);
    // Negative zero and a denormal are values that arithmetic easily alters: −0.0 + 0.0 is +0.0.
    // Comparing bit patterns catches this, whereas == treats both zeros as equal.
    in[5] = -0.0f;
    in[6] = 1e-40f;
    for (std::size_t n = 0; n < 1200; ++n) {
        const auto [l, r] = process_pattern_delay(s, in[n], -in[n], TEMPO);
        ASSERT_EQ(std::bit_cast<std::uint32_t>(l), std::bit_cast<std::uint32_t>(in[n])) << n;
        ASSERT_EQ(std::bit_cast<std::uint32_t>(r), std::bit_cast<std::uint32_t>(-in[n])) << n;
    }
    v[MIX] = 1.0;
    update_pattern_delay(s, v);
    // Silence goes in now, so the output can only be what was recorded while mix was 0: frames
    // 1200 to 1299 return inputs 240 to 339.
    for (std::size_t n = 1200; n < 1300; ++n) {
        const auto [l, r] = process_pattern_delay(s, 0.0f, 0.0f, TEMPO);
        EXPECT_EQ(l, in[n - 960]) << n;
        EXPECT_EQ(r, -in[n - 960]) << n;
    }
}

TEST(PatternDelay, WetTrimScalesTheWetPart) {
    struct Case {
        double trim_db;
        double gain;
    };
    // Gains are 10^(dB/20), so −18 dB turns the 0.5 impulse into about 0.063.
    for (const Case c : {Case{0.0, 1.0}, Case{-18.0, 0.12589254}, Case{6.0, 1.99526231}}) {
        Values v = single_tap(20.0);
        v[WET_TRIM] = c.trim_db;
        PatternDelayState s = make(v);
        std::pair<float, float> out;
        for (std::size_t n = 0; n <= 960; ++n) out = process_pattern_delay(s, n == 0 ? 0.5f : 0.0f, 0.0f, TEMPO);
        EXPECT_NEAR(out.first, 0.5 * c.gain, 1e-7) << c.trim_db;
    }
}

TEST(PatternDelay, ResetSilencesTheLinesAndSnapsTheHeads) {
    Values v = defaults();
    PatternDelayState s = make(v);
    for (int n = 0; n < 30000; ++n) process_pattern_delay(s, 0.4f, -0.3f, TEMPO);
    v[BASE_MS] = 200.0;
    update_pattern_delay(s, v);
    process_pattern_delay(s, 0.4f, -0.3f, TEMPO);
    // Makes sure the reset below interrupts a fade; otherwise the snapping of the heads would go
    // untested.
    ASSERT_TRUE(s.tap_heads[A].crossfading());

    reset_pattern_delay(s);
    // NaN compares unequal to everything, itself included, so no later value can match this cache
    // entry.
    EXPECT_TRUE(std::isnan(s.coefficient_cache[0]));
    for (int n = 0; n < 30000; ++n) {
        const auto [l, r] = process_pattern_delay(s, 0.0f, 0.0f, TEMPO);
        ASSERT_EQ(l, 0.0f) << n;
        ASSERT_EQ(r, 0.0f) << n;
    }
    EXPECT_FALSE(s.tap_heads[A].crossfading());
    // Factor 0.5 × 200 ms × 48 = 4800 frames: the head sits at the new time, not at the one it was
    // fading from.
    EXPECT_EQ(s.tap_heads[A].current, 0.5 * 200.0 * 48.0);
}

TEST(PatternDelay, ProcessAndUpdateAllocateNothing) {
    Values v = defaults();
    // Gives each tap a level, so the counted section does not run with silent taps.
    for (std::size_t k = 0; k < PATTERN_TAPS; ++k) v[level(k)] = 0.3;
    v[WET_HIGH_CUT] = 9000.0;
    PatternDelayState s = make(v);
    const std::vector<float> buffer = test_support::sine(220.0, RATE, 1024);
    float sink = 0.0f;
    // Only the lambda is counted; the state and buffer are built before it. Division, feedback
    // tap, low cut and width vary between updates so that the counted section covers parameter
    // changes as well as steady processing. Block sizes must not exceed the 1024 samples in
    // buffer.
    const std::size_t count = test_support::allocations_in([&] {
        for (int pass = 0; pass < 4; ++pass) {
            for (std::size_t block : test_support::kBlockSizes) {
                v[DIVISION] = static_cast<double>(block % 8);
                v[FEEDBACK_TAP] = static_cast<double>(block % 7);
                v[FEEDBACK_LOW_CUT] = 60.0 + static_cast<double>(pass);
                v[WIDTH] = 0.5 + 0.25 * pass;
                update_pattern_delay(s, v);
                for (std::size_t i = 0; i < block; ++i) {
                    const auto [l, r] = process_pattern_delay(s, buffer[i], -buffer[i], TEMPO);
                    sink += l + r;
                }
            }
        }
    });
    EXPECT_EQ(count, 0u);
    EXPECT_TRUE(std::isfinite(sink));
}

}  // namespace

}  // namespace pattern_delay_test
