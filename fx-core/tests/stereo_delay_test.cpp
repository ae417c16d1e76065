/*
 * Checks a stereo delay mainly with inputs whose echoes can be worked out exactly. Most tests fill
 * a value array, prepare a state, usually at 48 kHz, and feed it one frame at a time together with
 * the tempo; later changes go through update_stereo_delay. Impulses reveal arrival times, and a
 * ramp turns a fully wet sample into the position it was read from. Constants and silence expose
 * the ducking, the feedback filter and the reset.
 */
#include "fx_core/stereo_delay.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <set>
#include <vector>

#include "test_support/alloc_counter.hpp"
#include "test_support/signals.hpp"

namespace stereo_delay_test {

namespace {

using namespace fx_core;

using Values = std::array<double, STEREO_DELAY_VALUE_COUNT>;

// Unscoped, so the names index Values without a cast. Positions 5 and 10 have no name here and
// keep their defaults in these tests.
enum : std::size_t {
    LEFT_MS = 0,
    RIGHT_MS = 1,
    FEEDBACK = 2,
    CROSSFEED = 3,
    LOW_CUT = 4,
    MOD_RATE = 6,
    MOD_DEPTH = 7,
    RIGHT_PHASE = 8,
    DUCK_DEPTH = 9,
    WIDTH = 11,
    MIX = 12,
    LEFT_BEATS = 13,
};

constexpr double RATE = 48000.0;
constexpr double TEMPO = 120.0;

Values defaults() {
    Values v{};
    for (std::size_t i = 0; i < v.size(); ++i) v[i] = STEREO_DELAY_DESCRIPTORS[i].default_value;
    return v;
}

// Plain echo: no feedback, no modulation, no ducking, fully wet.
Values plain_echo() {
    Values v = defaults();
    v[FEEDBACK] = 0.0;
    v[MOD_DEPTH] = 0.0;
    v[DUCK_DEPTH] = 0.0;
    v[WIDTH] = 1.0;
    v[MIX] = 1.0;
    return v;
}

StereoDelayState make(const Values& v, double rate = RATE) {
    const auto storage = stereo_delay_storage(rate);
    EXPECT_TRUE(storage.has_value());
    return prepare_stereo_delay(*storage, v);
}

// The sample encodes its frame number, so dividing an undamped echo by 1e-3 gives the frame it was
// read from.
float ramp(std::int64_t n) { return static_cast<float>(n) * 1e-3f; }

TEST(StereoDelay, DescriptorDefaultsLieInRangeAndIdsAreDistinct) {
    std::set<std::uint8_t> ids;
    for (const ParameterDescriptor& d : STEREO_DELAY_DESCRIPTORS) {
        EXPECT_LE(d.min, d.default_value) << d.name;
        EXPECT_LE(d.default_value, d.max) << d.name;
        ids.insert(d.id);
    }
    EXPECT_EQ(ids.size(), STEREO_DELAY_VALUE_COUNT);
}

TEST(StereoDelay, StoragePlanHolds2006MillisecondsPerLine) {
    struct Case {
        double rate;
        std::uint64_t frames;
    };
    // The length is 2006 ms in frames, rounded up, plus 3: 96288 + 3 at 48 kHz, while 88464.6
    // becomes 88465 + 3 at 44.1 kHz. Eight bytes per frame is one 4-byte sample in each of two
    // lines.
    for (const Case c : {Case{48000.0, 96291}, Case{8000.0, 16051}, Case{44100.0, 88468}}) {
        const auto storage = stereo_delay_storage(c.rate);
        ASSERT_TRUE(storage.has_value());
        EXPECT_EQ(storage->sample_rate, c.rate);
        EXPECT_EQ(storage->layout.lines[0].frames, c.frames);
        EXPECT_EQ(storage->layout.lines[1].frames, c.frames);
        EXPECT_EQ(storage->layout.size, (StorageSize{8 * c.frames, 2}));
        const StereoDelayState s = prepare_stereo_delay(*storage, defaults());
        EXPECT_EQ(s.left_line.length(), c.frames);
        EXPECT_EQ(s.right_line.length(), c.frames);
    }
}

TEST(StereoDelay, BeatTimesFollowTheTempoWithinOneTo2000Milliseconds) {
    struct Case {
        double beats;
        double tempo;
        std::size_t frames;  // where the left impulse comes back
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {1.0, 120.0, 24000},  // 500 ms
        {4.0, 60.0, 96000},   // 4000 ms, held at 2000
        {1.0, 0.0, 96000},    // no tempo: the longest time
        {1.0, nan, 96000},    // no usable tempo either
        {0.0, 120.0, 16320},  // 0 beats: the 340 ms time value
    };
    for (const Case c : cases) {
        Values v = plain_echo();
        v[LEFT_BEATS] = c.beats;
        StereoDelayState s = make(v);
        std::size_t arrival = 0;
        // The loop runs one frame past the longest delay of 96000. If no echo comes back, arrival
        // stays 0 and the check after the loop fails.
        for (std::size_t n = 0; n <= 96001; ++n) {
            const auto [l, r] = process_stereo_delay(s, n == 0 ? 1.0f : 0.0f, 0.0f, c.tempo);
            (void)r;
            if (l != 0.0f) {
                EXPECT_EQ(l, 1.0f);
                arrival = n;
                break;
            }
        }
        EXPECT_EQ(arrival, c.frames) << c.beats << " beats at " << c.tempo;
    }
}

TEST(StereoDelay, TimeChangeCrossfadesOver1152FramesAndASecondChangeWaits) {
    Values v = plain_echo();
    v[LEFT_MS] = 100.0;  // 4800 frames
    StereoDelayState s = make(v);
    ASSERT_EQ(s.crossfade_frames, 1152u);

    // This records enough history for the later reads: the 14400-frame delay first comes into play
    // at frame 17152 and reads frame 2752.
    std::int64_t n = 0;
    for (; n < 16000; ++n) process_stereo_delay(s, ramp(n), 0.0f, TEMPO);

    // On a ramp every read names its position; integer delays read exactly.
    v[LEFT_MS] = 200.0;  // 9600 frames
    update_stereo_delay(s, v);
    for (std::uint64_t k = 0; k < 1152; ++k, ++n) {
        if (k == 500) {
            v[LEFT_MS] = 300.0;  // 14400 frames, must wait for the running fade
            update_stereo_delay(s, v);
        }
        // The weight is a smoothstep: 0 at the first frame, 0.15625 at k = 288 and 0.5 at k = 576.
        // The comparison below is exact, so reordering these float operations could change the
        // rounding and fail it.
        const float x = static_cast<float>(k) / 1152.0f;
        const float w = (3.0f - 2.0f * x) * (x * x);
        const float old_read = ramp(n - 4800), new_read = ramp(n - 9600);
        const auto [l, r] = process_stereo_delay(s, ramp(n), 0.0f, TEMPO);
        (void)r;
        ASSERT_EQ(l, old_read + (new_read - old_read) * w) << k;
    }
    EXPECT_EQ(s.left_head.target, 9600.0);

    // The waiting change starts now, from the position just reached.
    const auto [l, r] = process_stereo_delay(s, ramp(n), 0.0f, TEMPO);
    (void)r;
    // The new fade opens with weight 0, so this frame still reads 9600 frames back although the
    // target is already 14400.
    EXPECT_EQ(l, ramp(n - 9600));
    EXPECT_EQ(s.left_head.current, 9600.0);
    EXPECT_EQ(s.left_head.target, 14400.0);
    EXPECT_EQ(s.left_head.counter, 1u);
}

TEST(StereoDelay, DryWetZeroReturnsTheInputBitForBitWhileTheLinesRecord) {
    Values v = plain_echo();
    v[MIX] = 0.0;
    v[LEFT_MS] = 10.0;   // 480 frames
    v[RIGHT_MS] = 20.0;  // 960 frames
    StereoDelayState s = make(v);
    std::vector<float> in = test_support::noise(2000, 7);
    // Arithmetic could lose the sign of a zero or flush a subnormal, and -0.0 == 0.0 is true, so
    // the loop compares bit patterns.
    in[3] = -0.0f;
    in[4] = 1e-40f;
    for (std::size_t n = 0; n < 1000; ++n) {
        const auto [l, r] = process_stereo_delay(s, in[n], -in[n], TEMPO);
        ASSERT_EQ(std::bit_cast<std::uint32_t>(l), std::bit_cast<std::uint32_t>(in[n])) << n;
        ASSERT_EQ(std::bit_cast<std::uint32_t>(r), std::bit_cast<std::uint32_t>(-in[n])) << n;
    }
    v[MIX] = 1.0;
    update_stereo_delay(s, v);
    // These reads reach frames 520 to 619 on the left and 40 to 139 on the right, all recorded
    // while the output was fully dry.
    for (std::size_t n = 1000; n < 1100; ++n) {
        const auto [l, r] = process_stereo_delay(s, 0.0f, 0.0f, TEMPO);
        EXPECT_EQ(l, in[n - 480]) << n;
        EXPECT_EQ(r, -in[n - 960]) << n;
    }
}

TEST(StereoDelay, DuckingSettlesAtTheDepthForAFullScaleInput) {
    struct Case {
        double depth_db;
        float gain;
    };
    // A depth of 30 dB gives a gain of 10^(-30/20), about 0.0316. The undamped echo of a constant
    // 1 is 1, so the settled output equals the gain.
    for (const Case c : {Case{0.0, 1.0f}, Case{30.0, static_cast<float>(std::pow(10.0, -1.5))}}) {
        Values v = plain_echo();
        v[LEFT_MS] = v[RIGHT_MS] = 10.0;
        StereoDelayState s = make(v);
        v[DUCK_DEPTH] = c.depth_db;  // through an update, so a change is applied
        update_stereo_delay(s, v);
        std::pair<float, float> out;
        for (int n = 0; n < 48000; ++n) out = process_stereo_delay(s, 1.0f, 1.0f, TEMPO);
        // The f32 envelope stalls a few ulps short of 1.
        EXPECT_NEAR(out.first, c.gain, 2e-5f * c.gain) << c.depth_db;
        EXPECT_NEAR(out.second, c.gain, 2e-5f * c.gain) << c.depth_db;
    }
}

TEST(StereoDelay, FeedbackLowCutZeroSwitchesTheLowCutOff) {
    struct Case {
        double low_cut_hz;
        bool state_moves;
    };
    for (const Case c : {Case{0.0, false}, Case{95.0, true}}) {
        Values v = plain_echo();
        v[LEFT_MS] = v[RIGHT_MS] = 5.0;
        // Feedback puts signal on the path that the low cut filters. With 240-frame echoes, 4000
        // frames allow about sixteen passes, so a filter state still at zero was never driven.
        v[FEEDBACK] = 0.5;
        v[LOW_CUT] = c.low_cut_hz;
        StereoDelayState s = make(v);
        EXPECT_EQ(s.low_cut_coefficient == 0.0f, !c.state_moves);
        bool moved = false;
        for (int n = 0; n < 4000; ++n) {
            process_stereo_delay(s, 0.5f, 0.25f, TEMPO);
            moved = moved || s.low_cut_left != 0.0f || s.low_cut_right != 0.0f;
        }
        EXPECT_EQ(moved, c.state_moves) << c.low_cut_hz;
    }
}

// Delay in frames that each channel read at frame n, from a ramp input.
struct Positions {
    double left, right;
};

TEST(StereoDelay, RightModulationPhaseSetsTheDirectionOfTheRightReadPosition) {
    struct Case {
        double phase_degrees;
        double sign;  // right offset relative to the left offset
    };
    for (const Case c : {Case{0.0, 1.0}, Case{180.0, -1.0}}) {
        Values v = plain_echo();
        v[LEFT_MS] = v[RIGHT_MS] = 100.0;  // 4800 frames
        v[MOD_RATE] = 4.0;
        v[MOD_DEPTH] = 2.0;  // 96 frames
        v[RIGHT_PHASE] = c.phase_degrees;
        StereoDelayState s = make(v);
        double largest = 0.0;
        for (std::int64_t n = 0; n < 20000; ++n) {
            const auto [l, r] = process_stereo_delay(s, ramp(n), ramp(n), TEMPO);
            // The deepest read is 4800 + 96 = 4896 frames back. Before that much ramp is recorded,
            // an output names no position, so the early frames are skipped.
            if (n < 6000) continue;
            const Positions p{static_cast<double>(n) - l / 1e-3, static_cast<double>(n) - r / 1e-3};
            const double off_l = p.left - 4800.0, off_r = p.right - 4800.0;
            // At 180 degrees the offsets mirror each other: a left read 4896 frames back goes with
            // a right read at 4704. Samples stay near 15 or below, where floats are about 1e-6
            // apart, or 0.001 frame.
            ASSERT_NEAR(off_r, c.sign * off_l, 0.02) << n;
            largest = std::max(largest, std::fabs(off_l));
        }
        EXPECT_NEAR(largest, 96.0, 0.05);
    }
}

TEST(StereoDelay, FullDepthAtTheLongestTimeReads2006MillisecondsBack) {
    Values v = plain_echo();
    v[LEFT_MS] = 2000.0;
    v[MOD_RATE] = 8.0;
    v[MOD_DEPTH] = 6.0;
    StereoDelayState s = make(v);
    double deepest = 0.0;
    for (std::int64_t n = 0; n < 110000; ++n) {
        const auto [l, r] = process_stereo_delay(s, ramp(n), 0.0f, TEMPO);
        (void)r;
        // A read 96288 frames back finds ramp samples only after that many frames, so earlier
        // outputs are skipped. This is 2000 ms plus the full 6 ms of modulation, just inside the
        // 96291-frame line.
        if (n > 100000) deepest = std::max(deepest, static_cast<double>(n) - l / 1e-3);
    }
    EXPECT_NEAR(deepest, 2006.0 * 48.0, 0.05);
}

TEST(StereoDelay, ResetSilencesTheLinesAndSnapsTheHeads) {
    Values v = plain_echo();
    v[LEFT_MS] = 10.0;
    v[FEEDBACK] = 0.6;
    StereoDelayState s = make(v);
    for (int n = 0; n < 3000; ++n) process_stereo_delay(s, 0.3f, -0.2f, TEMPO);
    v[LEFT_MS] = 30.0;
    update_stereo_delay(s, v);
    process_stereo_delay(s, 0.3f, -0.2f, TEMPO);
    // The reset has to be tried in mid-fade, so this confirms that the change to 30 ms has begun
    // its crossfade.
    ASSERT_TRUE(s.left_head.crossfading());

    reset_stereo_delay(s);
    for (int n = 0; n < 3000; ++n) {
        const auto [l, r] = process_stereo_delay(s, 0.0f, 0.0f, TEMPO);
        ASSERT_EQ(l, 0.0f);
        ASSERT_EQ(r, 0.0f);
    }
    EXPECT_FALSE(s.left_head.crossfading());
    EXPECT_EQ(s.left_head.current, 1440.0);
    EXPECT_EQ(s.left_head.target, 1440.0);
}

TEST(StereoDelay, ProcessAndUpdateAllocateNothing) {
    Values v = defaults();
    v[DUCK_DEPTH] = 12.0;
    StereoDelayState s = make(v);
    const std::vector<float> buffer = test_support::sine(220.0, RATE, 1024);
    float sink = 0.0f;
    const std::size_t count = test_support::allocations_in([&] {
        for (int pass = 0; pass < 4; ++pass) {
            for (std::size_t block : test_support::kBlockSizes) {
                // The time varies from 100 to 470 ms with the block size, the third pass uses 1.5
                // beats (750 ms) instead, and the low cut changes with each pass, so updates have
                // real work to do. The buffer holds 1024 samples, so no block may be larger.
                v[LEFT_MS] = 100.0 + 37.0 * static_cast<double>(block % 11);
                v[LEFT_BEATS] = pass == 2 ? 1.5 : 0.0;
                v[LOW_CUT] = 50.0 + static_cast<double>(pass);
                update_stereo_delay(s, v);
                for (std::size_t i = 0; i < block; ++i) {
                    const auto [l, r] = process_stereo_delay(s, buffer[i], -buffer[i], TEMPO);
                    sink += l + r;
                }
            }
        }
    });
    EXPECT_EQ(count, 0u);
    EXPECT_TRUE(std::isfinite(sink));
}

}  // namespace

}  // namespace stereo_delay_test
