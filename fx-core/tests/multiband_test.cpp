/*
 * Drives the three-band stereo compressor one frame at a time and compares it with an independent
 * pair of band splits. A test fills a value array from the descriptor defaults, overrides some
 * rows, prepares a node and feeds generated tones to both sides. Where compression is neutralised,
 * the output must equal the sum of the reference bands, or the soloed one. Node and reference
 * carry filter state, so they must see the same frames in the same order and take the same
 * crossover changes. Further tests cover retuning, reset, a wrong value count and heap use.
 */
#include "fx_core/multiband.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <limits>

#include "test_support/alloc_counter.hpp"

namespace fx_core::multiband_test {
namespace {

constexpr float kFs = 48000.0f;
constexpr double kTwoPi = 6.283185307179586;

using Values = std::array<double, MULTIBAND_VALUE_COUNT>;

constexpr std::size_t PARALLEL_MIX = 2;
constexpr std::size_t STEREO_LINK = 3;
constexpr std::size_t SOLO = 4;
// Row of a band's value: band 0 low, 1 mid, 2 high; offset as in the table.
constexpr std::size_t row(std::size_t band, std::size_t offset) { return 5 + band * 9 + offset; }
// Offsets to pass to row(). For example row(1, CAP) is 5 + 9 + 5 = 19, and offset 8 of band 2 is 5
// + 18 + 8 = 31, the last of the 32 values.
constexpr std::size_t THRESHOLD = 0, RATIO = 1, CAP = 5, MAKEUP = 6;

Values defaults() {
    Values v{};
    for (std::size_t i = 0; i < v.size(); ++i) v[i] = MULTIBAND_DESCRIPTORS[i].default_value;
    return v;
}

// Loud, broadband: a bass note, a mid tone and a treble tone.
std::pair<float, float> program(int n, double scale = 1.0) {
    // Time comes from the frame index, so a test can stop and resume at n without a phase jump.
    // The two channels carry different tones, which makes a left/right mix-up show.
    const double t = n / static_cast<double>(kFs);
    const double x = std::sin(kTwoPi * 60.0 * t) + 0.8 * std::sin(kTwoPi * 700.0 * t) + 0.5 * std::sin(kTwoPi * 6000.0 * t);
    const double y = 0.5 * std::sin(kTwoPi * 90.0 * t) + std::sin(kTwoPi * 1100.0 * t);
    return {static_cast<float>(scale * x), static_cast<float>(scale * y)};
}

// The band split alone, as an independent reference.
struct ReferenceSplit {
    ThreeBandSplit left;
    ThreeBandSplit right;
    // The default frequencies match the node's default crossovers, so a reference built without
    // arguments lines up with a node prepared from defaults().
    explicit ReferenceSplit(double low = 180.0, double high = 2800.0) : left(kFs, low, high), right(kFs, low, high) {}
};

TEST(Multiband, DescriptorTable) {
    ASSERT_EQ(MULTIBAND_VALUE_COUNT, 32u);
    EXPECT_EQ(MULTIBAND_DESCRIPTORS[4].name, "Solo band");
    EXPECT_TRUE(MULTIBAND_DESCRIPTORS[4].discrete);
    EXPECT_EQ(MULTIBAND_DESCRIPTORS[31].name, "High RMS time");
    EXPECT_EQ(MULTIBAND_DESCRIPTORS[31].id, 101);
    // From index 5 on the id is 70 plus the index: 75 for the first band row and 101 for index 31,
    // in agreement with the check above.
    for (std::size_t i = 5; i < 32; ++i) EXPECT_EQ(MULTIBAND_DESCRIPTORS[i].id, 70 + i) << i;
    EXPECT_EQ(MULTIBAND_LATENCY, 0u);
}

TEST(Multiband, DefaultCrossoversAt48k) {
    const Multiband node = prepare_multiband(kFs, defaults());
    EXPECT_EQ(node.low_crossover, 180.0);
    EXPECT_EQ(node.high_crossover, 2800.0);
    EXPECT_EQ(node.split_left.a.stage1.cutoff, 180.0);
    EXPECT_EQ(node.split_right.b.stage1.cutoff, 2800.0);
}

TEST(Multiband, UncompressedBandsSumTheSplitExactly) {
    struct Case {
        const char* what;
        double cap;
        double mix;
    };
    // Two separate ways to cancel compression: a cap of 0 leaves no room for gain reduction, and a
    // mix of 0 leaves the compressed signal out. The -80 threshold below keeps the compressors
    // busy, so the match is not just the result of an idle node.
    const Case cases[] = {{"every cap 0", 0.0, 1.0}, {"parallel mix 0", 12.0, 0.0}};
    for (const Case& c : cases) {
        Values v = defaults();
        v[PARALLEL_MIX] = c.mix;
        for (std::size_t b = 0; b < 3; ++b) {
            v[row(b, THRESHOLD)] = -80.0;
            v[row(b, CAP)] = c.cap;
        }
        Multiband node = prepare_multiband(kFs, v);
        ReferenceSplit ref;
        for (int n = 0; n < 9600; ++n) {
            const auto [l, r] = program(n, 2.0);
            const ThreeBand rl = ref.left.split(l);
            const ThreeBand rr = ref.right.split(r);
            const auto [yl, yr] = process_multiband(node, l, r);
            // The comparison is exact, so the node's sum has to round as this one does; adding the
            // bands in another order could change the last bit.
            ASSERT_EQ(yl, static_cast<float>(rl.low + rl.mid + rl.high)) << c.what << " frame " << n;
            ASSERT_EQ(yr, static_cast<float>(rr.low + rr.mid + rr.high)) << c.what << " frame " << n;
        }
    }
}

TEST(Multiband, CapFloorsTheBandGain) {
    // Only the mid band compresses, so its gain is (out − low − high)/mid.
    Values v = defaults();
    v[row(0, CAP)] = 0.0;
    v[row(2, CAP)] = 0.0;
    v[row(1, THRESHOLD)] = -80.0;
    v[row(1, RATIO)] = 20.0;
    v[row(1, CAP)] = 12.0;
    v[row(1, MAKEUP)] = 0.0;
    Multiband node = prepare_multiband(kFs, v);
    // The floor is the cap as a linear gain: 10^(-12/20) is about 0.2512, the bound used again
    // below.
    EXPECT_FLOAT_EQ(node.bands[1].floor, std::pow(10.0f, -12.0f / 20.0f));
    ReferenceSplit ref;
    float lowest = 1.0f;
    for (int n = 0; n < 24000; ++n) {
        const auto [l, r] = program(n, 8.0);
        const ThreeBand b = ref.left.split(l);
        ref.right.split(r);
        const float y = process_multiband(node, l, r).first;
        // Near a zero crossing of the mid band the division would blow up rounding error, so only
        // frames with enough mid signal count.
        if (std::fabs(b.mid) < 0.5) continue;
        lowest = std::min(lowest, static_cast<float>((y - b.low - b.high) / b.mid));
    }
    // The first check says the gain does not pass below the floor, the second that it really gets
    // there. Without the second, a band that hardly compressed would pass too.
    EXPECT_GE(lowest, 0.2512f - 1e-4f);
    EXPECT_NEAR(lowest, std::pow(10.0f, -12.0f / 20.0f), 1e-3f);
}

TEST(Multiband, SoloChoosesTheHeardBand) {
    // Chosen at prepare the weights start settled: exactly one band is heard.
    for (std::size_t solo = 1; solo <= 3; ++solo) {
        Values v = defaults();
        v[SOLO] = static_cast<double>(solo) + 0.7;  // truncated
        for (std::size_t b = 0; b < 3; ++b) v[row(b, CAP)] = 0.0;
        Multiband node = prepare_multiband(kFs, v);
        ReferenceSplit ref;
        for (int n = 0; n < 4800; ++n) {
            const auto [l, r] = program(n);
            const ThreeBand b = ref.left.split(l);
            ref.right.split(r);
            const double heard[] = {b.low, b.mid, b.high};
            // Solo counts bands from 1 while the array counts from 0. A value of 1.7 must act as 1
            // and pick heard[0], the low band; rounding would pick the mid band.
            ASSERT_EQ(process_multiband(node, l, r).first, static_cast<float>(heard[solo - 1])) << solo << " " << n;
        }
    }
}

TEST(Multiband, SoloChangeCrossfades) {
    Values v = defaults();
    for (std::size_t b = 0; b < 3; ++b) v[row(b, CAP)] = 0.0;
    Multiband node = prepare_multiband(kFs, v);
    ReferenceSplit ref;
    int n = 0;
    // Advances node and reference together by one frame and returns the left output with the
    // reference bands. Every frame of this test goes through here, which keeps the two in step.
    const auto step = [&] {
        const auto [l, r] = program(n++);
        const ThreeBand b = ref.left.split(l);
        ref.right.split(r);
        return std::pair{process_multiband(node, l, r).first, b};
    };
    for (int i = 0; i < 480; ++i) step();
    v[SOLO] = 2.0;
    update_multiband(node, v);
    const auto [first, first_bands] = step();
    EXPECT_GT(std::fabs(first - static_cast<float>(first_bands.mid)), 1e-3f);  // still gliding
    // 4800 frames are 100 ms at 48 kHz, time for the solo weights to settle on the mid band before
    // the tight comparison starts.
    for (int i = 0; i < 4800; ++i) step();
    for (int i = 0; i < 480; ++i) {
        const auto [y, b] = step();
        ASSERT_NEAR(y, b.mid, 1e-6) << i;
    }
}

TEST(Multiband, UpdateRetunesInPlace) {
    Multiband node = prepare_multiband(kFs, defaults());
    ReferenceSplit ref;
    int n = 0;
    for (; n < 4800; ++n) {
        const auto [l, r] = program(n, 4.0);
        ref.left.split(l);
        ref.right.split(r);
        process_multiband(node, l, r);
    }
    // The low compressor must be holding a real reduction here, otherwise the checks that follow
    // would run on an idle node.
    ASSERT_LT(node.bands[0].compressor.stages[0].gain, -1.0f);

    // Identical values leave everything alone.
    node.bands[0].compressor.stages[0].attack_rate = 0.25f;  // marks the stage
    update_multiband(node, defaults());
    // The planted rate survives only if the update skips a band whose values did not change;
    // recomputing the rates would overwrite it.
    EXPECT_EQ(node.bands[0].compressor.stages[0].attack_rate, 0.25f);

    Values v = defaults();
    v[0] = 400.0;
    v[1] = std::numeric_limits<double>::quiet_NaN();  // becomes the default split
    v[row(2, MAKEUP)] = 6.0;
    update_multiband(node, v);
    EXPECT_EQ(node.low_crossover, 400.0);
    EXPECT_EQ(node.high_crossover, 2800.0);
    EXPECT_EQ(node.split_left.a.stage1.cutoff, 400.0);
    ref.left.set(400.0, 2800.0);
    ref.right.set(400.0, 2800.0);
    EXPECT_EQ(node.bands[0].compressor.stages[0].attack_rate, 0.25f);  // low band unchanged
    // Makeup and cap combine in decibels: 6 - 12 = -6 dB, a floor of about 0.501.
    EXPECT_FLOAT_EQ(node.bands[2].floor, std::pow(10.0f, (6.0f - 12.0f) / 20.0f));
    EXPECT_EQ(node.bands[2].compressor.stages[0].settings.makeup, 6.0f);

    // A new stereo link reaches every band.
    v[STEREO_LINK] = 0.25;
    update_multiband(node, v);
    for (const MultibandBand& band : node.bands) EXPECT_EQ(band.compressor.stereo_link.target, 0.25);

    // Setting every cap to 0 lifts each floor to unity at once, while the
    // compressors are still releasing.
    for (std::size_t b = 0; b < 3; ++b) {
        // With cap and makeup both 0 the floor is 10^0 = 1. The high band's makeup was raised to 6
        // earlier, so it has to be cleared as well.
        v[row(b, CAP)] = 0.0;
        v[row(b, MAKEUP)] = 0.0;
    }
    v[0] = 180.0;
    v[1] = 2800.0;
    update_multiband(node, v);
    ref.left.set(180.0, 2800.0);
    ref.right.set(180.0, 2800.0);
    // Reduction is still pending in the mid band, so the exact sums below come from the raised
    // floor and not from compressors that had already recovered.
    ASSERT_LT(node.bands[1].compressor.stages[0].gain, -1.0f);
    // The end is computed once, before n moves. Counting on from the earlier frames keeps the
    // tones continuous for both filters.
    for (const int end = n + 2400; n < end; ++n) {
        const auto [l, r] = program(n, 4.0);
        const ThreeBand b = ref.left.split(l);
        ref.right.split(r);
        ASSERT_EQ(process_multiband(node, l, r).first, static_cast<float>(b.low + b.mid + b.high)) << n;
    }
}

TEST(Multiband, ResetReturnsToTheFreshState) {
    Values v = defaults();
    v[STEREO_LINK] = 0.5;
    v[PARALLEL_MIX] = 0.8;
    Multiband used = prepare_multiband(kFs, v);
    for (int n = 0; n < 4800; ++n) process_multiband(used, program(n, 3.0).first, program(n, 3.0).second);
    reset_multiband(used);
    // The fresh node takes the same values as the used one: reset has to clear the signal history
    // but keep the settings, or the exact comparison fails.
    Multiband fresh = prepare_multiband(kFs, v);
    for (int n = 0; n < 4800; ++n) {
        const auto [l, r] = program(n, 3.0);
        ASSERT_EQ(process_multiband(used, l, r), process_multiband(fresh, l, r)) << n;
    }
}

TEST(MultibandDeathTest, WrongValueCountIsAProgrammingError) {
    // An array one value short still compiles, so the count has to be caught at run time. The
    // death test runs the call in a child process and matches its error output against the text.
    const std::array<double, 31> short_values{};
    EXPECT_DEATH(prepare_multiband(kFs, short_values), "multiband descriptor shape");
}

TEST(Multiband, ProcessDoesNotAllocate) {
    Values v = defaults();
    v[STEREO_LINK] = 0.5;
    v[PARALLEL_MIX] = 0.7;
    Multiband node = prepare_multiband(kFs, v);
    int n = 0;
    float sink = 0.0f;
    const std::size_t count = test_support::allocations_in([&] {
        for (int round = 0; round < 3; ++round) {
            for (std::size_t block : test_support::kBlockSizes) {
                for (std::size_t i = 0; i < block; ++i, ++n) {
                    const auto [l, r] = program(n, 2.0);
                    const auto [yl, yr] = process_multiband(node, l, r);
                    sink += yl + yr;
                }
                // The remainder runs from 0 to 3, so solo may be off or on any band. With the
                // threshold changing from round to round, update_multiband has real work inside
                // the counted region.
                v[SOLO] = static_cast<double>(block % 4);
                v[row(1, THRESHOLD)] = round % 2 == 0 ? -30.0 : -20.0;
                update_multiband(node, v);
            }
        }
    });
    EXPECT_EQ(count, 0u);
    // Reading the sum keeps the processing from being dropped as unused, and a NaN or infinity
    // from any frame would stick in it.
    EXPECT_TRUE(std::isfinite(sink));
}

}  // namespace
}  // namespace fx_core::multiband_test
