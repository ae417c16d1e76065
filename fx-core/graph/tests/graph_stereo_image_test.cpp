/*
 * Tests the stereo imager directly. create and update turn eight raw values into checked settings;
 * process then handles one frame and process_block a run of them. With default settings and
 * permission the input comes back as it is, other neutral settings use single-precision mid and
 * side, and sums that overflow there, like the monitors, are worked out in double precision. Bass
 * mono and monitor changes fade over 8 ms, while values given to create hold at once. reset ends
 * the fades and clears the filters but keeps the settings. Which path ran shows only in the output
 * bits, so many checks compare those.
 */
#include "fx_core/graph/graph_stereo_image.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cmath>
#include <limits>
#include <tuple>
#include <utility>
#include <vector>

#include "fx_core/numeric.hpp"
#include "test_support/alloc_counter.hpp"
#include "test_support/signals.hpp"

namespace fx_core::graph_stereo_image_test {
namespace {

using Values = std::array<double, 8>;
// Indices 0 to 6 are width, bass-mono cutoff, slope, mid trim in dB, shelf frequency, shelf gain
// in dB and monitor. The tests address them by number.
constexpr Values kDefaults{1.0, 0.0, 0.0, 0.0, 3500.0, 0.0, 0.0, 0.0};

// Finite test input with the awkward values a bit-exact path must keep.
std::vector<float> awkward_input(unsigned seed) {
    std::vector<float> x = test_support::noise(2048, seed, 0.9f);
    const float extras[] = {-0.0f, 0.0f, std::numeric_limits<float>::denorm_min(), -1e-40f, 3e38f, -3e38f, 1.0f};
    // The values land on frames 100, 107 and so on up to 142, at the same frames for any seed. Two
    // channels made this way both hold 3e38 at frame 128, where their single-precision sum
    // overflows.
    for (std::size_t i = 0; i < std::size(extras); ++i) x[100 + 7 * i] = extras[i];
    return x;
}

TEST(StereoImage, DefaultsWithPassThroughReturnTheInputBitForBit) {
    StereoImager node = StereoImager::create(48000.0f, kDefaults);
    node.pass_through_permitted = true;
    const auto left = awkward_input(1);
    const auto right = awkward_input(2);
    for (std::size_t i = 0; i < left.size(); ++i) {
        // Working through mid and side would lose the -0.0 that both channels hold at frame 100:
        // mid is -0.0, side is +0.0, and their sum is +0.0. Returning the input untouched keeps
        // the sign.
        const auto [l, r] = node.process(left[i], right[i]);
        ASSERT_TRUE(bits_equal(l, left[i])) << i;
        ASSERT_TRUE(bits_equal(r, right[i])) << i;
    }
}

TEST(StereoImage, NeutralPathsComputeMidAndSideInSinglePrecision) {
    struct Case {
        double width;
        bool permitted;
    };
    // Width 1 without permission, and widths other than 1 with it, take the
    // single-precision mid/side path.
    const Case cases[] = {{1.0, false}, {0.0, true}, {0.0, false}, {1.7, true}};
    for (const Case& c : cases) {
        Values v = kDefaults;
        v[0] = c.width;
        StereoImager node = StereoImager::create(44100.0f, v);
        node.pass_through_permitted = c.permitted;
        const auto left = test_support::noise(1000, 3, 0.7f);
        const auto right = test_support::noise(1000, 4, 0.7f);
        const float w = static_cast<float>(c.width);
        for (std::size_t i = 0; i < left.size(); ++i) {
            const float m = (left[i] + right[i]) * 0.5f;
            // The order of operations has to match the node's, since the results are compared by
            // bits. With inputs 0.6 and 0.2 and width 1.7, mid is 0.4 and side 0.2 × 1.7 = 0.34,
            // which gives 0.74 and 0.06.
            const float s = (left[i] - right[i]) * 0.5f * w;
            const auto [l, r] = node.process(left[i], right[i]);
            ASSERT_TRUE(bits_equal(l, m + s)) << "width " << c.width << " frame " << i;
            ASSERT_TRUE(bits_equal(r, m - s)) << "width " << c.width << " frame " << i;
            // At width 0 the side is zero, so both outputs are the mid.
            if (c.width == 0.0) {
                ASSERT_EQ(l, r);
            }
        }
    }
}

TEST(StereoImage, NonFiniteInputBecomesSilence) {
    StereoImager node = StereoImager::create(48000.0f, kDefaults);
    node.pass_through_permitted = true;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Each channel is cleaned by itself: the bad one becomes 0 and the other keeps its value.
    EXPECT_EQ(node.process(nan, 0.25f), std::make_pair(0.0f, 0.25f));
    EXPECT_EQ(node.process(0.5f, -inf), std::make_pair(0.5f, 0.0f));

    // Overflowing f32 mid/side falls through to the f64 path and clamps.
    Values v = kDefaults;
    v[0] = 2.0;
    StereoImager wide = StereoImager::create(48000.0f, v);
    // In single precision 3e38 + 3e38 is already infinite. In double precision side is 6e38 × 0.5
    // × 2 = 6e38 and mid is 0, so the outputs are ±6e38 and are clamped to the largest float,
    // about 3.4e38.
    const auto [l, r] = wide.process(3e38f, -3e38f);
    EXPECT_EQ(l, std::numeric_limits<float>::max());
    EXPECT_EQ(r, -std::numeric_limits<float>::max());
}

TEST(StereoImage, SanitisesValues) {
    // row is the index of the one value changed from the defaults. The other columns list the
    // resulting settings, so a case also shows that its neighbours were not disturbed.
    struct Case {
        std::size_t row;
        double value;
        double cutoff, slope, shelf_frequency, mid_trim, monitor_left, monitor_right;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The monitor weights read as left and right: off is (1, 0), mid is (0, 0) and side is (0, 1).
    // A monitor of 1.5 rounds to 2, and 9 is limited to 2, so both select side. NaN falls back to
    // the default of its row.
    const Case cases[] = {
        {1, 0.1, 0.25, 0, 3500, 0, 1, 0},      // raised to the lowest cutoff
        {1, 1e-7, 0.0, 0, 3500, 0, 1, 0},      // off
        {1, 900.0, 600.0, 0, 3500, 0, 1, 0},
        {1, nan, 0.0, 0, 3500, 0, 1, 0},
        {2, 0.5, 0.0, 1, 3500, 0, 1, 0},       // half away from zero
        {3, 5e-10, 0.0, 0, 3500, 0, 1, 0},
        {3, -30.0, 0.0, 0, 3500, -24, 1, 0},
        {4, 20000.0, 0.0, 0, 12000, 0, 1, 0},
        {4, nan, 0.0, 0, 3500, 0, 1, 0},
        {6, 1.0, 0.0, 0, 3500, 0, 0, 0},
        {6, 1.5, 0.0, 0, 3500, 0, 0, 1},
        {6, 9.0, 0.0, 0, 3500, 0, 0, 1},
    };
    for (const Case& c : cases) {
        Values v = kDefaults;
        v[c.row] = c.value;
        const ImagerSettings s = imager_settings(48000.0, v);
        EXPECT_EQ(s.bass_mono_cutoff, c.cutoff) << c.row << " " << c.value;
        EXPECT_EQ(s.slope, c.slope) << c.row << " " << c.value;
        EXPECT_EQ(s.shelf_frequency, c.shelf_frequency) << c.row << " " << c.value;
        EXPECT_EQ(s.mid_trim_db, c.mid_trim) << c.row << " " << c.value;
        EXPECT_EQ(s.monitor_left, c.monitor_left) << c.row << " " << c.value;
        EXPECT_EQ(s.monitor_right, c.monitor_right) << c.row << " " << c.value;
    }
    // Missing trailing values take their defaults.
    const double short_list[] = {0.5, 100.0};
    const ImagerSettings s = imager_settings(48000.0, short_list);
    EXPECT_EQ(s.width, 0.5);
    EXPECT_EQ(s.bass_mono_cutoff, 100.0);
    EXPECT_EQ(s.shelf_frequency, 3500.0);
    EXPECT_EQ(s.monitor_left, 1.0);

    // At 8000 Hz the shelf cannot go above 0.45 × the rate.
    Values high = kDefaults;
    high[4] = 12000.0;
    // 0.45 × 8000 = 3600, which here is tighter than the general limit of 12000. create has to
    // apply the same limit, as the next line checks.
    EXPECT_EQ(imager_settings(8000.0, high).shelf_frequency, 3600.0);
    EXPECT_EQ(StereoImager::create(8000.0f, high).settings.shelf_frequency, 3600.0);
}

TEST(StereoImage, BassMonoFadesInAndOutOverEightMilliseconds) {
    StereoImager node = StereoImager::create(48000.0f, kDefaults);
    // 0.008 × 48000 = 384 frames.
    EXPECT_EQ(node.ramp_length, 384u);
    const auto left = test_support::noise(2000, 11, 0.5f);
    const auto right = test_support::noise(2000, 12, 0.5f);

    Values v = kDefaults;
    v[1] = 120.0;
    node.update(v);
    for (std::size_t i = 0; i < 384; ++i) {
        // Checked before each frame, so the amount is still below 1 after 383 frames and must
        // reach exactly 1 with the 384th.
        ASSERT_LT(node.bass_mono.current, 1.0) << i;
        node.process(left[i], right[i]);
    }
    EXPECT_EQ(node.bass_mono.current, 1.0);
    EXPECT_EQ(node.bass_mono.count, 0u);
    for (std::size_t i = 384; i < 1000; ++i) node.process(left[i], right[i]);
    // Makes sure the filters hold something, as otherwise the zero checks at the end would pass
    // without any clearing.
    ASSERT_NE(node.stage_a.ic1, 0.0);

    // Switching off fades out; the frame the amount reaches 0 clears the
    // high-pass sections.
    node.update(kDefaults);
    // Stops one frame short of the end: the amount is still above 0 and the filter state must
    // still be there, because the fading signal needs it.
    for (std::size_t i = 0; i < 383; ++i) node.process(left[i], right[i]);
    EXPECT_GT(node.bass_mono.current, 0.0);
    EXPECT_NE(node.stage_b.ic2, 0.0);
    node.process(left[383], right[383]);
    EXPECT_EQ(node.bass_mono.current, 0.0);
    for (const ImagerStage* st : {&node.stage_a, &node.stage_b, &node.stage_c}) {
        EXPECT_EQ(st->ic1, 0.0);
        EXPECT_EQ(st->ic2, 0.0);
    }
}

TEST(StereoImage, BassMonoRemovesLowSideButKeepsLowMid) {
    // A slope of 1 falls with the fourth power of frequency. At 40 Hz, a fifth of the cutoff,
    // about 1/625 = 0.0016 of the side remains, which is well under the 0.01 demanded below.
    Values v = kDefaults;
    v[1] = 200.0;
    v[2] = 1.0;
    StereoImager side_node = StereoImager::create(48000.0f, v);
    StereoImager mid_node = StereoImager::create(48000.0f, v);
    EXPECT_EQ(side_node.bass_mono.current, 1.0) << "initial values are in force at once";
    const auto bass = test_support::sine(40.0, 48000.0, 24000, 0.5);
    double side = 0.0;
    double mid = 0.0;
    for (std::size_t i = 0; i < bass.size(); ++i) {
        // Anti-phase bass is pure side signal, in-phase bass pure mid.
        const auto [l, r] = side_node.process(bass[i], -bass[i]);
        // The first 12000 frames, a quarter of a second, are left out so that the filters'
        // start-up does not count. The difference of the outputs measures side, and their sum,
        // taken below, measures mid.
        if (i >= 12000) side += std::fabs(static_cast<double>(l) - r);
        const auto [ml, mr] = mid_node.process(bass[i], bass[i]);
        if (i >= 12000) mid += std::fabs(static_cast<double>(ml) + mr);
    }
    EXPECT_LT(side, 0.01 * mid);
}

TEST(StereoImage, MonitorsPlayMidOrSideOnBothChannelsAfterTheRamp) {
    const auto left = test_support::noise(1000, 21, 0.5f);
    const auto right = test_support::noise(1000, 22, 0.5f);
    for (double monitor : {1.0, 2.0}) {
        // A new node for each monitor, so that each fade starts from off.
        StereoImager node = StereoImager::create(48000.0f, kDefaults);
        Values v = kDefaults;
        v[6] = monitor;
        node.update(v);
        for (std::size_t i = 0; i < 384; ++i) node.process(left[i], right[i]);
        for (std::size_t i = 384; i < left.size(); ++i) {
            // The sum is formed in double precision and rounded to float once at the end, which is
            // what the exact comparison expects. Inputs 0.5 and -0.25 give a mid of 0.125 and a
            // side of 0.375.
            const double expected = monitor == 1.0 ? (static_cast<double>(left[i]) + right[i]) * 0.5
                                                   : (static_cast<double>(left[i]) - right[i]) * 0.5;
            const auto [l, r] = node.process(left[i], right[i]);
            ASSERT_EQ(l, r);
            ASSERT_EQ(l, static_cast<float>(expected));
        }
    }
}

TEST(StereoImage, ResetEndsRampsAndClearsFiltersButKeepsSettings) {
    Values v = kDefaults;
    v[1] = 80.0;
    v[5] = 6.0;
    StereoImager node = StereoImager::create(48000.0f, v);
    const auto input = test_support::noise(500, 31, 0.5f);
    // Opposite channels are pure side, which puts signal into the bass-mono filters for reset to
    // clear.
    for (float x : input) node.process(x, -x);
    v[6] = 2.0;
    v[2] = 1.0;
    node.update(v);
    node.process(0.1f, 0.2f);
    // Confirms that the fade is still under way, so that the reset has something to end.
    ASSERT_GT(node.monitor_count, 0u);

    const ImagerStage shelf_coefficients = node.shelf;
    node.reset();
    EXPECT_EQ(node.monitor_count, 0u);
    // The fades jump to their new targets, side monitoring and slope 1, and do not return to the
    // values given to create.
    EXPECT_EQ(node.monitor_right, 1.0);
    EXPECT_EQ(node.slope_blend.current, 1.0);
    for (const ImagerStage* st : {&node.stage_a, &node.stage_b, &node.stage_c, &node.shelf}) {
        EXPECT_EQ(st->ic1, 0.0);
        EXPECT_EQ(st->ic2, 0.0);
    }
    // Only the filter memory is cleared. The coefficients belong to the settings and must survive,
    // or the shelf would stop matching its gain of 6 dB.
    EXPECT_EQ(node.shelf.a1, shelf_coefficients.a1);
    EXPECT_EQ(node.settings.shelf_gain_db, 6.0);
}

// The block form against the frame call through settings that start ramps
// in the middle of blocks and let them settle: bass mono in and out, the
// shelf, trims, monitors, the neutral paths and non-finite input.
TEST(StereoImage, BlocksGiveTheFrameCallsBits) {
    std::vector<float> left = awkward_input(31), right = awkward_input(32);
    left[700] = std::numeric_limits<float>::quiet_NaN();
    right[900] = std::numeric_limits<float>::infinity();
    // Each step runs for 2048 frames, far longer than the 384-frame fades, so both moving and
    // settled settings are compared.
    const Values steps[] = {
        kDefaults,
        {1.5, 120.0, 1.0, 0.0, 3500.0, 4.0, 0.0, 0.0},
        {1.5, 120.0, 0.0, -3.0, 2000.0, 4.0, 2.0, 2.0},
        {0.5, 0.0, 0.0, 0.0, 3500.0, 0.0, 1.0, 0.0},
        kDefaults,
    };
    // Without permission the default steps take the single-precision path, with it the
    // pass-through, so both are covered.
    for (const bool pass_through : {false, true}) {
        StereoImager frames = StereoImager::create(48000.0f, kDefaults);
        frames.pass_through_permitted = pass_through;
        // Copied after the flag is set, so the two nodes start out identical.
        StereoImager blocks = frames;
        std::size_t k = 0;
        for (const Values& v : steps) {
            frames.update(v);
            blocks.update(v);
            std::vector<float> l = left, r = right;
            std::vector<float> want_l(l.size()), want_r(r.size());
            for (std::size_t i = 0; i < l.size(); ++i) std::tie(want_l[i], want_r[i]) = frames.process(l[i], r[i]);
            for (std::size_t start = 0; start < l.size(); ++k) {
                // Block lengths run 1, 98, 195, 292, 89 and so on, cut to what is left. k is not
                // reset between steps, so the blocks do not follow the same lengths in each of
                // them.
                const std::size_t n = std::min<std::size_t>(l.size() - start, 1 + (k * 97) % 300);
                blocks.process_block(l.data() + start, r.data() + start, n);
                start += n;
            }
            for (std::size_t i = 0; i < l.size(); ++i) {
                ASSERT_EQ(std::bit_cast<std::uint32_t>(l[i]), std::bit_cast<std::uint32_t>(want_l[i])) << i;
                ASSERT_EQ(std::bit_cast<std::uint32_t>(r[i]), std::bit_cast<std::uint32_t>(want_r[i])) << i;
            }
            // Filter state is compared too, since a small drift there might not yet show in the
            // output.
            for (const auto& [a, b] : {std::pair{&blocks.stage_a, &frames.stage_a}, std::pair{&blocks.stage_c, &frames.stage_c},
                                       std::pair{&blocks.shelf, &frames.shelf}}) {
                ASSERT_EQ(std::bit_cast<std::uint64_t>(a->ic1), std::bit_cast<std::uint64_t>(b->ic1));
                ASSERT_EQ(std::bit_cast<std::uint64_t>(a->ic2), std::bit_cast<std::uint64_t>(b->ic2));
            }
        }
    }
}

TEST(StereoImage, ResponseCurve) {
    struct Case {
        double cutoff;
        std::uint32_t slope;
        double shelf_frequency, shelf_gain, frequency, expected, tolerance;
    };
    // -3.0103 dB is half power, 10 × log10(0.5), which both slopes must give at the cutoff. A
    // tolerance of 0 asks for the exact value: a flat curve is exactly 0, and the floor exactly
    // -120, even at 0 Hz.
    const Case cases[] = {
        {0.0, 0, 3500.0, 0.0, 50.0, 0.0, 0.0},
        {0.0, 0, 3500.0, 0.0, 12345.0, 0.0, 0.0},
        {100.0, 0, 3500.0, 0.0, 100.0, -3.0103, 1e-4},
        {100.0, 1, 3500.0, 0.0, 100.0, -3.0103, 1e-4},
        {100.0, 0, 3500.0, 0.0, 0.0, -120.0, 0.0},
        {100.0, 1, 3500.0, 0.0, 1.0, -120.0, 0.0},  // −160 dB, floored
        {0.0, 0, 3500.0, 6.0, 23999.0, 6.0, 0.01},  // the shelf's full gain far above it
        {0.0, 0, 3500.0, 6.0, 20.0, 0.0, 1e-3},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(stereo_image_response_db(48000.0f, c.cutoff, c.slope, c.shelf_frequency, c.shelf_gain, c.frequency),
                    c.expected, c.tolerance)
            << c.cutoff << " " << c.slope << " " << c.frequency;
    }
    // With nothing switched on the curve is flat, so even a NaN rate and frequency must give 0 and
    // not NaN.
    EXPECT_EQ(stereo_image_response_db(std::nanf(""), 0.0, 0, 3500.0, 0.0, std::nan("")), 0.0);
}

TEST(StereoImage, ProcessAndUpdateAllocateNothing) {
    StereoImager node = StereoImager::create(48000.0f, kDefaults);
    const auto input = test_support::noise(1024, 41, 0.8f);
    Values v = kDefaults;
    float sink = 0.0f;
    const std::size_t count = test_support::allocations_in([&] {
        for (int round = 0; round < 3; ++round) {
            // Both index expressions below need n to be at most 1024.
            for (std::size_t n : test_support::kBlockSizes) {
                v[1] = static_cast<double>(n % 3) * 90.0;
                v[5] = static_cast<double>(n % 5) - 2.0;
                v[6] = static_cast<double>(n % 3);
                for (std::size_t i = 0; i < n; ++i) {
                    // The width changes on each frame, between 0.5 and 1.5, so update is counted
                    // at the highest rate it can be called, not just once per block.
                    v[0] = 1.0 + 0.5 * std::sin(0.01 * static_cast<double>(i));
                    node.update(v);
                    const auto [l, r] = node.process(input[i], input[1023 - i]);
                    // Collecting the outputs gives the work a visible result and allows the finite
                    // check at the end.
                    sink += l - r;
                }
            }
            // reset stands inside the counted section, so it must not allocate either.
            node.reset();
        }
    });
    EXPECT_EQ(count, 0u);
    EXPECT_TRUE(std::isfinite(sink));
}

}  // namespace
}  // namespace fx_core::graph_stereo_image_test
