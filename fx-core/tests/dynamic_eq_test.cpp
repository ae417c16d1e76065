/*
 * Drives the dynamic equaliser end to end with synthesised tones and checks gains, state and exact
 * output bits. Tests build a 13-entry value array from the descriptor defaults, change the rows
 * they care about, and prepare a node that carries the filters, level detector and smoothed gain
 * from frame to frame. Processing mutates that node, so several tests run it to a steady state
 * first and then read its fields. Updating must keep the running state, while resetting must
 * discard it. Later tests compare against a reference gain computer, pinned digests, and the block
 * forms.
 */
#include "fx_core/dynamic_eq.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <limits>
#include <span>
#include <tuple>
#include <utility>
#include <vector>

#include "fx_core/numeric.hpp"
#include "test_support/alloc_counter.hpp"
#include "test_support/digest.hpp"

namespace fx_core::dynamic_eq_test {
namespace {

constexpr float kFs = 48000.0f;
constexpr double kTwoPi = 6.283185307179586;

using Values = std::array<double, DYNAMIC_EQ_VALUE_COUNT>;

// Indices into the value array, in descriptor order, so reordering the table means reordering
// these too. The enum is unscoped so that a row converts to an index without a cast; LISTEN comes
// out as 12, the last of the 13 entries.
enum Row : std::size_t {
    FREQUENCY, Q, STATIC_GAIN, RANGE, THRESHOLD, RATIO, KNEE, ATTACK, RELEASE, BLEND, RMS_TIME, STEREO_LINK, LISTEN,
};

// Read from the table rather than written out, yet many expected numbers below assume particular
// defaults, such as 2800 Hz, a −24 dB threshold, ratio 2.5 and a −6 dB range. Changing a default
// in the table moves those expectations.
Values defaults() {
    Values v{};
    for (std::size_t i = 0; i < v.size(); ++i) v[i] = DYNAMIC_EQ_DESCRIPTORS[i].default_value;
    return v;
}

float tone(double hz, double amplitude, int n) {
    return static_cast<float>(amplitude * std::sin(kTwoPi * hz * n / static_cast<double>(kFs)));
}

// The amplitude whose sine has an RMS level of `db` dBFS.
double amplitude_at(double db) { return std::sqrt(2.0) * std::pow(10.0, db / 20.0); }

struct Gains {
    double left_db, right_db;
};

// Output/input RMS of each channel, in dB, over the second of two seconds of
// steady tones.
Gains steady_gains(DynamicEq& node, double hz, double amplitude_left, double amplitude_right) {
    double in_l = 0.0, in_r = 0.0, out_l = 0.0, out_r = 0.0;
    for (int n = 0; n < 96000; ++n) {
        const float l = tone(hz, amplitude_left, n);
        const float r = tone(hz, amplitude_right, n);
        const auto [yl, yr] = process_dynamic_eq(node, l, r);
        // The first second lets the filters, detector and gain smoothing settle. The remaining
        // 48000 frames are exactly one second, which holds whole cycles of a tone at an integer
        // frequency, so no partial cycle biases the sums.
        if (n < 48000) continue;
        in_l += static_cast<double>(l) * l;
        in_r += static_cast<double>(r) * r;
        out_l += static_cast<double>(yl) * yl;
        out_r += static_cast<double>(yr) * yr;
    }
    // These are sums of squares, so 10·log10 of their ratio equals 20·log10 of the RMS ratio. A
    // channel fed zero amplitude would give 0/0, so both amplitudes must be nonzero. The node is
    // left in its settled state for the caller to inspect or carry on from.
    return {10.0 * std::log10(out_l / in_l), 10.0 * std::log10(out_r / in_r)};
}

TEST(DynamicEq, DescriptorTable) {
    ASSERT_EQ(DYNAMIC_EQ_VALUE_COUNT, 13u);
    EXPECT_EQ(DYNAMIC_EQ_DESCRIPTORS[0].name, "Frequency");
    EXPECT_EQ(DYNAMIC_EQ_DESCRIPTORS[12].name, "Listen to sidechain");
    for (std::size_t i = 0; i < DYNAMIC_EQ_VALUE_COUNT; ++i) {
        const ParameterDescriptor& d = DYNAMIC_EQ_DESCRIPTORS[i];
        EXPECT_LE(d.min, d.default_value) << d.name;
        EXPECT_LE(d.default_value, d.max) << d.name;
        // Pins LISTEN as the one discrete parameter, which also catches a table whose rows have
        // shifted against the enum.
        EXPECT_EQ(d.discrete, i == LISTEN) << d.name;
    }
}

TEST(DynamicEq, LevelDrivesTheBandGain) {
    // Tones at the band frequency (2800 Hz); the band-pass detector passes
    // them at unity, so the RMS level is the tone's.
    struct Case {
        const char* what;
        Row row;
        double value;
        double static_db;
        double level_db;
        double expected_db;
    };
    // With the default threshold and ratio, a −6 dBFS tone is 18 dB over and asks for 18 · 0.6 =
    // 10.8 dB, so a 6 dB range caps it. At −14 dBFS the request is 6 dB, well inside the 18 dB
    // range, so the slope decides instead.
    const Case cases[] = {
        {"range 0 is a static bell", RANGE, 0.0, 6.0, -6.0, 6.0},
        {"ratio 1 is a static bell", RATIO, 1.0, -4.0, -6.0, -4.0},
        {"loud tone cut by the full range", RANGE, -6.0, 0.0, -6.0, -6.0},
        {"quiet tone left alone", RANGE, -6.0, 0.0, -50.0, 0.0},
        {"positive range lifts", RANGE, 6.0, 0.0, -6.0, 6.0},
        {"range adds to the static gain", RANGE, -6.0, 3.0, -6.0, -3.0},
        {"below the range: ratio sets the cut", RANGE, -18.0, 0.0, -14.0, -6.0},  // (−14 + 24) · 0.6
    };
    for (const Case& c : cases) {
        Values v = defaults();
        v[c.row] = c.value;
        // Written after the case's own row, so a case that chose STATIC_GAIN as its row would have
        // its value overwritten here.
        v[STATIC_GAIN] = c.static_db;
        DynamicEq node = prepare_dynamic_eq(kFs, v);
        const double a = amplitude_at(c.level_db);
        const Gains g = steady_gains(node, 2800.0, a, a);
        EXPECT_NEAR(g.left_db, c.expected_db, 0.1) << c.what;
        EXPECT_NEAR(g.right_db, c.expected_db, 0.1) << c.what;
        // A zero range caps the gain at 0 and ratio 1 gives a slope of 1 − 1/1 = 0. Either way the
        // dynamic part must be exactly zero, which the 0.1 dB tolerance above could not show.
        if (c.value == 0.0 || c.row == RATIO) {
            EXPECT_EQ(node.dynamic_gain_left, 0.0f) << c.what;
        }
    }
}

TEST(DynamicEq, KneeStartsBelowTheThreshold) {
    // Threshold −24 dBFS, ratio 2.5 (slope 0.6).
    struct Case {
        double knee, level_db;
        // The gain is the unsigned size of the change, before the sign of the range is applied. A
        // tolerance of 0 selects an exact comparison with zero.
        double gain_db, tolerance;
    };
    const Case cases[] = {
        {0.0, -26.0, 0.0, 0.0},    // hard knee: nothing below the threshold
        {0.0, -22.0, 1.2, 0.02},   // 2 dB over · 0.6
        {6.0, -26.0, 0.05, 0.01},  // 0.6 · (−2 + 3)² / 12
        {6.0, -28.0, 0.0, 0.0},    // below the knee
        {6.0, -20.0, 2.4, 0.02},   // above the knee: the plain slope
    };
    for (const Case& c : cases) {
        Values v = defaults();
        v[KNEE] = c.knee;
        DynamicEq node = prepare_dynamic_eq(kFs, v);
        const double a = amplitude_at(c.level_db);
        // Run for its effect on the node; the ratios it returns are not needed, as the smoothed
        // gain is read directly.
        steady_gains(node, 2800.0, a, a);
        if (c.tolerance == 0.0) {
            EXPECT_EQ(node.dynamic_gain_left, 0.0f) << c.knee << " " << c.level_db;
        } else {
            EXPECT_NEAR(node.dynamic_gain_left, c.gain_db, c.tolerance) << c.knee << " " << c.level_db;
        }
    }
}

TEST(DynamicEq, StereoLinkSharesTheLouderChannelsGain) {
    struct Case {
        double link;
        double right_db;
    };
    // The left channel earns the full 6 dB cut and the right, at −50 dBFS, earns none. The link
    // moves the quieter channel towards the louder one's gain: at 0.5 the right gets half of 6 dB,
    // hence −3.
    const Case cases[] = {{1.0, -6.0}, {0.5, -3.0}, {0.0, 0.0}};
    for (const Case& c : cases) {
        Values v = defaults();
        v[STEREO_LINK] = c.link;
        DynamicEq node = prepare_dynamic_eq(kFs, v);
        const Gains g = steady_gains(node, 2800.0, amplitude_at(-6.0), amplitude_at(-50.0));
        EXPECT_NEAR(g.left_db, -6.0, 0.1) << c.link;
        EXPECT_NEAR(g.right_db, c.right_db, 0.1) << c.link;
        // The stored gain is each channel's own, before linking; the link affects what is applied
        // to the audio and must not feed back into this state.
        EXPECT_EQ(node.dynamic_gain_right, 0.0f) << c.link;  // its own detector stays quiet
    }
}

TEST(DynamicEq, ListenOutputsTheBandPassSidechain) {
    Values v = defaults();
    v[LISTEN] = 1.0;
    v[FREQUENCY] = 1000.0;
    DynamicEq node = prepare_dynamic_eq(kFs, v);
    EXPECT_NEAR(steady_gains(node, 1000.0, 0.5, 0.01).left_db, 0.0, 0.01);
    // Q 2: about −26 dB a decade below the band.
    reset_dynamic_eq(node);
    const Gains away = steady_gains(node, 100.0, 0.5, 0.5);
    // The band-pass magnitude at w = f/f0 is k·w / sqrt((1 − w²)² + (k·w)²). With k = 1/Q = 0.5
    // and w = 0.1 that is about 0.05 / 0.99, or −25.9 dB; leaving (k·w)² out of the root costs
    // about 0.01 dB, well within the tolerance.
    EXPECT_NEAR(away.left_db, 20.0 * std::log10(0.5 * 0.1 / 0.99), 0.1);
}

TEST(DynamicEq, SilenceDecaysToExactZero) {
    DynamicEq node = prepare_dynamic_eq(kFs, defaults());
    steady_gains(node, 2800.0, 0.5, 0.5);
    // Long enough for every state to pass through the subnormal range.
    for (int n = 0; n < 20 * 48000; ++n) process_dynamic_eq(node, 0.0f, 0.0f);
    EXPECT_EQ(node.dynamic_gain_left, 0.0f);
    EXPECT_EQ(node.mean_square_left, 0.0);
    // One detector and one bell, taken from opposite channels, stand for the filter states.
    for (const StateVariableFilter* f : {&node.detector_left, &node.bell_right}) {
        EXPECT_FALSE(is_subnormal(f->ic1));
        EXPECT_FALSE(is_subnormal(f->ic2));
    }
    EXPECT_EQ(process_dynamic_eq(node, 0.0f, 0.0f), (std::pair{0.0f, 0.0f}));
}

TEST(DynamicEq, CurvePointsAreTheTwoBellResponses) {
    const DynamicEqBand band{1000.0f, 2.0f, 3.0f, -6.0f};
    // The first curve is the bell at the static gain alone, the second the bell with the whole
    // range added: 3 + (−6) = −3 dB at the centre.
    const auto [at_static, at_dynamic] = dynamic_eq_curve_points(kFs, band, 1000.0);
    EXPECT_NEAR(at_static, 3.0f, 1e-4f);
    EXPECT_NEAR(at_dynamic, -3.0f, 1e-4f);
    // Away from the band both curves flatten out.
    const auto [far_static, far_dynamic] = dynamic_eq_curve_points(kFs, band, 20.0);
    EXPECT_NEAR(far_static, 0.0f, 0.01f);
    EXPECT_NEAR(far_dynamic, 0.0f, 0.01f);

    struct Case {
        float rate, same_as;
    };
    // Non-finite rates fall back to 48 kHz and finite ones are clamped to 8 to 384 kHz. The probe
    // at 3500 Hz lies below 4000 Hz, the Nyquist frequency of the lowest clamped rate, so each
    // comparison is between real curve values.
    const Case rates[] = {
        {std::numeric_limits<float>::quiet_NaN(), 48000.0f},
        {std::numeric_limits<float>::infinity(), 48000.0f},
        {1000.0f, 8000.0f},
        {1.0e6f, 384000.0f},
    };
    for (const Case& c : rates) {
        EXPECT_EQ(dynamic_eq_curve_points(c.rate, band, 3500.0), dynamic_eq_curve_points(c.same_as, band, 3500.0))
            << c.rate;
    }
    // At and above Nyquist of the clamped rate there is no curve.
    EXPECT_EQ(dynamic_eq_curve_points(1000.0f, band, 4000.0), (std::pair{0.0f, 0.0f}));
}

TEST(DynamicEq, UpdateAppliesWhatChanged) {
    Values v = defaults();
    DynamicEq node = prepare_dynamic_eq(kFs, v);
    EXPECT_EQ(node.slope, static_cast<float>(1.0 - 1.0 / 2.5));
    // Smoothing coefficients are 1 − exp(−1000 / (ms · rate)), computed in double and then
    // narrowed. The comparison is exact, so the implementation has to round the same way.
    EXPECT_EQ(node.release_coefficient, static_cast<float>(1.0 - std::exp(-1000.0 / (110.0 * 48000.0))));
    EXPECT_EQ(node.rms_coefficient, static_cast<float>(1.0 - std::exp(-1000.0 / (12.0 * 48000.0))));
    EXPECT_EQ(node.detector_left.cutoff, 2800.0);
    EXPECT_EQ(node.detector_right.k, 0.5);
    steady_gains(node, 2800.0, 0.5, 0.5);
    const float gain = node.dynamic_gain_left;
    // A 0.5 sine is about −9 dBFS RMS, 15 dB over the threshold; 15 · 0.6 = 9 is capped at the 6
    // dB range. The gain must be well away from zero for the later carry-over check to mean
    // anything.
    ASSERT_GT(gain, 5.0f);

    // Both markers are exactly representable and differ from the computed values, so a needless
    // recomputation during the update would overwrite them and show up.
    node.release_coefficient = 0.25f;  // marks what must not be recomputed
    node.slope = 0.125f;
    v[ATTACK] = 20.0;
    v[FREQUENCY] = 1500.0;
    v[THRESHOLD] = -30.0;
    update_dynamic_eq(node, v);
    EXPECT_EQ(node.release_coefficient, 0.25f);
    EXPECT_EQ(node.slope, 0.125f);
    EXPECT_EQ(node.attack_coefficient, static_cast<float>(1.0 - std::exp(-1000.0 / (20.0 * 48000.0))));
    EXPECT_EQ(node.detector_left.cutoff, 1500.0);
    EXPECT_EQ(node.detector_right.cutoff, 1500.0);
    EXPECT_EQ(node.parameters, v);
    EXPECT_EQ(node.dynamic_gain_left, gain);  // the running state carries on

    // Changing the ratio must now replace the slope marker: 1 − 1/4 = 0.75.
    v[RATIO] = 4.0;
    update_dynamic_eq(node, v);
    EXPECT_EQ(node.slope, 0.75f);
}

TEST(DynamicEq, ResetReturnsToTheFreshState) {
    Values v = defaults();
    v[STEREO_LINK] = 0.3;
    v[LISTEN] = 0.25;
    DynamicEq used = prepare_dynamic_eq(kFs, v);
    steady_gains(used, 2800.0, 0.5, 0.2);
    reset_dynamic_eq(used);
    DynamicEq fresh = prepare_dynamic_eq(kFs, v);
    for (int n = 0; n < 9600; ++n) {
        // The channels get different tones and levels, so state left behind in either one can
        // show. Both nodes see identical input, and any history surviving the reset would make the
        // outputs diverge.
        const float l = tone(2800.0, 0.5, n), r = tone(3100.0, 0.3, n);
        ASSERT_EQ(process_dynamic_eq(used, l, r), process_dynamic_eq(fresh, l, r)) << n;
    }
}

TEST(DynamicEqDeathTest, WrongValueCountIsAProgrammingError) {
    // One entry more than the 13 expected. The call must end the process with a message matching
    // this text, not return a node.
    const std::array<double, 14> long_values{};
    EXPECT_DEATH(prepare_dynamic_eq(kFs, long_values), "dynamic EQ descriptor shape");
}

// A 2.8 kHz-centred noise-and-tone mix whose level sweeps from -100 dB to
// +3 dB and back in a cycle, the right channel a third of a cycle behind, so
// the gain computer crosses its threshold and knee and reaches its range.
std::pair<float, float> level_sweep(int n) {
    const auto level = [](int m) {
        // A triangle in dB with a 24000-frame period, half a second: phase 0 gives −100 dB, 12000
        // gives +3 dB, 18000 gives −48.5 dB. The frame number must not be negative, since % would
        // then yield a negative phase.
        const int phase = m % 24000;
        const double t = static_cast<double>(phase < 12000 ? phase : 24000 - phase) / 12000.0;
        return std::pow(10.0, (-100.0 + 103.0 * t) / 20.0);
    };
    const auto x = [&](int m, double hz) {
        // A slow phase swing of one radian keeps the tone from being perfectly periodic.
        const double wobble = std::sin(kTwoPi * 3.1 * m / static_cast<double>(kFs));
        return static_cast<float>(level(m) * std::sin(kTwoPi * hz * m / static_cast<double>(kFs) + wobble));
    };
    return {x(n, 2800.0), x(n + 8000, 2500.0)};
}

// The gain computer takes its level in dB from a fast log; the smoothed gain
// stays within 2e-5 dB of one from the exact 20·log10 (the log's 1e-5 dB,
// which neither the knee nor the slope steepens, and float rounding), over
// thresholds, knees, ratios and detector blends at both ends of their ranges
// and levels from -100 dB to +3 dB, then a hot +40 dB burst.
TEST(DynamicEq, GainStaysNearTheExactLogsGain) {
    struct Case {
        double threshold, knee, ratio, blend, range;
    };
    const Case cases[] = {{-24.0, 6.0, 2.5, 1.0, -6.0}, {-84.0, 0.0, 20.0, 0.0, 18.0}, {0.0, 24.0, 1.05, 0.5, -18.0},
                          {-40.0, 24.0, 20.0, 0.0, -12.0}, {-60.0, 0.0, 4.0, 1.0, 3.0}};
    for (const Case& c : cases) {
        Values v = defaults();
        v[THRESHOLD] = c.threshold;
        v[KNEE] = c.knee;
        v[RATIO] = c.ratio;
        v[BLEND] = c.blend;
        v[RANGE] = c.range;
        DynamicEq node = prepare_dynamic_eq(kFs, v);
        // Copied before any processing, so the reference starts from the same fresh filter state
        // and then advances on its own. The reference also borrows the node's smoothing
        // coefficients, which leaves the logarithm as the main difference being measured.
        StateVariableFilter detector = node.detector_left;
        double ms = 0.0;
        float gain = 0.0f;
        const auto slope = static_cast<float>(1.0 - 1.0 / c.ratio);
        const float knee = static_cast<float>(c.knee);
        float worst = 0.0f;
        for (int n = 0; n < 60000; ++n) {
            // Two full sweep cycles, then 12000 frames at amplitude 100, which is +40 dB peak.
            const float x = n < 48000 ? level_sweep(n).first : tone(2800.0, 100.0, n);
            process_dynamic_eq(node, x, x);
            // The filter's raw band output peaks at 1/k, so multiplying by k brings the centre of
            // the band to unity.
            const double b = detector.k * detector.tick(static_cast<double>(x)).band;
            ms = ms + (b * b - ms) * node.rms_coefficient;
            const float magnitude = static_cast<float>(std::fabs(b));
            // Blend 0 uses the instantaneous magnitude and blend 1 the RMS. The 1e-6 floor, −120
            // dB, keeps the logarithm finite in silence.
            const float level = std::fmax(
                magnitude + (std::sqrt(static_cast<float>(ms)) - magnitude) * static_cast<float>(c.blend), 1e-6f);
            const float over = 20.0f * std::log10(level) - static_cast<float>(c.threshold);
            float goal = over > 0.0f ? over * slope : 0.0f;
            // Inside the knee a parabola replaces the hard corner. For knee 24 and ratio 20 at the
            // threshold itself, it gives 0.95 · 12² / 48 = 2.85 dB. It meets 0 at the lower edge
            // and the straight slope at the upper one, and the knee > 0 test avoids dividing by
            // zero.
            if (knee > 0.0f && std::fabs(over) < knee / 2.0f) goal = slope * (over + knee / 2.0f) * (over + knee / 2.0f) / (2.0f * knee);
            goal = std::fmin(goal, static_cast<float>(std::fabs(c.range)));
            // A goal above the current gain uses attack; an equal or lower one uses release. The
            // range was reduced to its magnitude beforehand, so this holds for lifts as well as
            // cuts.
            gain += (goal - gain) * (goal <= gain ? node.release_coefficient : node.attack_coefficient);
            worst = std::max(worst, std::fabs(node.dynamic_gain_left - gain));
        }
        EXPECT_LT(worst, 2e-5f) << "threshold " << c.threshold << " knee " << c.knee << " ratio " << c.ratio;
    }
}

// Output bits of the frame call over the level sweep, for settings that take
// each branch of the gain computer, pinning any restructuring for speed.
TEST(DynamicEq, OutputBitsArePinned) {
    struct Case {
        const char* what;
        // Rows to override on top of the defaults, with their values.
        std::vector<std::pair<std::size_t, double>> changes;
        std::uint64_t digest;
    };
    const Case cases[] = {
        {"defaults", {}, 0x624c1fd251c99b0eull},
        {"hard knee, peak detector, unlinked", {{KNEE, 0.0}, {BLEND, 0.0}, {STEREO_LINK, 0.0}}, 0x2c5282959336b8a8ull},
        {"lift, steep, low threshold, RMS", {{RANGE, 12.0}, {RATIO, 20.0}, {THRESHOLD, -60.0}, {BLEND, 0.5}, {STATIC_GAIN, -3.0}},
         0x29d89662fc4189c3ull},
        {"ratio 1", {{RATIO, 1.0}}, 0xcb2d02e21a3a88e3ull},
        {"wide knee, listening", {{KNEE, 24.0}, {LISTEN, 1.0}, {Q, 0.5}}, 0x59ce7cc7177acf41ull},
    };
    for (const Case& c : cases) {
        Values v = defaults();
        for (const auto& [row, value] : c.changes) v[row] = value;
        DynamicEq node = prepare_dynamic_eq(kFs, v);
        test_support::BitsDigest digest;
        for (int n = 0; n < 60000; ++n) {
            const auto [l, r] = level_sweep(n);
            const auto [yl, yr] = process_dynamic_eq(node, l, r);
            digest.add(yl);
            digest.add(yr);
            // Sampling the right channel's smoothed gain lets a change in that state show even
            // where the output hides it. The digests belong to this exact sequence of adds, so
            // altering the order or the interval invalidates them.
            if (n % 97 == 0) digest.add(node.dynamic_gain_right);
        }
        // A mismatch prints the digest obtained in hex, in the form the table uses.
        EXPECT_EQ(digest.value(), c.digest) << c.what << std::hex << " 0x" << digest.value();
    }
}

// The block forms, in AVX2 lanes where the processor has them and in the
// baseline ones, give the frame calls' bits: stereo against the stereo
// frame, mono against the mono frame, in blocks of uneven sizes.
TEST(DynamicEq, BlockFormsGiveTheFrameBits) {
    Values v = defaults();
    v[RANGE] = 12.0;
    v[THRESHOLD] = -40.0;
    v[BLEND] = 0.5;
    v[STEREO_LINK] = 0.3;
    constexpr int FRAMES = 6000;
    for (const bool wide : {true, false}) {
        for (const bool stereo : {true, false}) {
            DynamicEq frames = prepare_dynamic_eq(kFs, v);
            // Copied before any frame runs, so both nodes start from identical state and settings.
            DynamicEq blocks = frames;
            // A false return means the requested lanes cannot be used here, so that combination is
            // skipped rather than failed.
            if (!use_wide_dynamic_eq_passes(blocks, wide)) continue;
            std::vector<float> want_l(FRAMES), want_r(FRAMES), l(FRAMES), r(FRAMES);
            for (int n = 0; n < FRAMES; ++n) {
                // Taking every tenth sweep frame lets 6000 frames span two and a half level
                // cycles.
                const auto [a, b] = level_sweep(n * 10);
                l[static_cast<std::size_t>(n)] = a;
                r[static_cast<std::size_t>(n)] = stereo ? b : a;
                if (stereo) {
                    std::tie(want_l[n], want_r[n]) = process_dynamic_eq(frames, a, b);
                } else {
                    want_l[n] = want_r[n] = process_dynamic_eq_mono(frames, a);
                }
            }
            for (std::size_t at = 0, k = 0; at < l.size(); ++k) {
                // Sizes run 1, 38, 75, 112, 149, 36 and so on, between 1 and 150, so blocks often
                // end partway through a vector lane group. The minimum trims the last block to
                // what remains.
                const std::size_t n = std::min<std::size_t>(l.size() - at, 1 + (k * 37) % 150);
                if (stereo) {
                    // Blocks are processed in place: the input in l and r is overwritten by the
                    // output, which is what gets compared below.
                    process_dynamic_eq_block(blocks, l.data() + at, r.data() + at, n);
                } else {
                    process_dynamic_eq_mono_block(blocks, std::span<float>(l).subspan(at, n));
                    // The mono form writes a single channel, so its output is copied to r to let
                    // one comparison serve both cases.
                    std::copy_n(l.begin() + static_cast<std::ptrdiff_t>(at), n, r.begin() + static_cast<std::ptrdiff_t>(at));
                }
                at += n;
            }
            for (std::size_t i = 0; i < l.size(); ++i) {
                ASSERT_TRUE(bits_equal(l[i], want_l[i]) && bits_equal(r[i], want_r[i]))
                    << "frame " << i << (wide ? " wide" : " baseline") << (stereo ? " stereo" : " mono");
            }
        }
    }
}

TEST(DynamicEq, ProcessDoesNotAllocate) {
    Values v = defaults();
    v[STEREO_LINK] = 0.5;
    v[LISTEN] = 0.3;
    DynamicEq node = prepare_dynamic_eq(kFs, v);
    int n = 0;
    float sink = 0.0f;
    // The node is prepared outside the counted region, so processing, updating and resetting are
    // what must not allocate.
    const std::size_t count = test_support::allocations_in([&] {
        for (int round = 0; round < 4; ++round) {
            for (std::size_t block : test_support::kBlockSizes) {
                for (std::size_t i = 0; i < block; ++i, ++n) {
                    const auto [yl, yr] = process_dynamic_eq(node, tone(2800.0, 0.5, n), tone(440.0, 0.3, n));
                    sink += yl + yr;
                }
                // Even rounds move the band to 2500 Hz and odd rounds back to 2800 Hz. The first
                // update of a round therefore has a real frequency change to apply, and any later
                // one in that round finds nothing changed.
                v[FREQUENCY] = round % 2 == 0 ? 2500.0 : 2800.0;
                update_dynamic_eq(node, v);
            }
            reset_dynamic_eq(node);
        }
    });
    EXPECT_EQ(count, 0u);
    // Using the sum afterwards keeps the processing results observable, and shows that no NaN or
    // infinity came out along the way.
    EXPECT_TRUE(std::isfinite(sink));
}

}  // namespace
}  // namespace fx_core::dynamic_eq_test
