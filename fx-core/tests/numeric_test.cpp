/*
 * Pins down the edge behaviour of the small numeric helpers and of the overflow-checked storage
 * sums. The subnormal flush gets the closest look: two templates compare it bit for bit with
 * std::fpclassify, first around special values and then over large sweeps of float patterns. The
 * rest are direct checks with hand-worked results.
 */
#include "fx_core/numeric.hpp"
#include "fx_core/storage.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

namespace fx_core::numeric_test {
namespace {

constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(Numeric, SampleRateGuard) {
    // NaN fails every ordered comparison, so limits alone would not catch it; it maps to 48000,
    // while finite values outside the range go to the nearer end.
    EXPECT_EQ(clamp_sample_rate(kNan), 48000.0);
    EXPECT_EQ(clamp_sample_rate(0.0), 8000.0);
    EXPECT_EQ(clamp_sample_rate(1e9f), 384000.0f);
}

TEST(Numeric, SubnormalFlushAndBitEquality) {
    const double sub = std::numeric_limits<double>::denorm_min();
    const float subf = std::numeric_limits<float>::denorm_min();
    EXPECT_EQ(flush_subnormal(sub), 0.0);
    EXPECT_EQ(flush_subnormal(subf), 0.0f);
    // min() is the smallest normal number, just above the flushed range, and must come through
    // unchanged.
    EXPECT_EQ(flush_subnormal(std::numeric_limits<double>::min()), std::numeric_limits<double>::min());
    EXPECT_EQ(flush_below(1e-25, 1e-24), 0.0);
    // The limit applies to the magnitude: 2e-24 lies above 1e-24, so the negative value stays.
    EXPECT_EQ(flush_below(-2e-24, 1e-24), -2e-24);
    // The reverse of ==, which calls the two zeros equal and a NaN unequal to itself.
    EXPECT_FALSE(bits_equal(0.0, -0.0));
    EXPECT_FALSE(bits_equal(0.0f, -0.0f));
    EXPECT_TRUE(bits_equal(kNan, kNan));
    EXPECT_TRUE(bits_equal(1.5f, 1.5f));
}

// The flush against the classification it stands for: a subnormal of
// either sign gives +0, every other value keeps its bits (±0 included).
template <class Float, class Bits>
void expect_flush_matches_classification(Bits bits) {
    const Float x = std::bit_cast<Float>(bits);
    const Float expected = std::fpclassify(x) == FP_SUBNORMAL ? Float(0) : x;
    // Compares bits because == could neither tell +0 from -0 nor match a NaN with itself.
    ASSERT_EQ(std::bit_cast<Bits>(flush_subnormal(x)), std::bit_cast<Bits>(expected)) << std::hex << bits;
}

template <class Float, class Bits>
void expect_flush_edges() {
    using L = std::numeric_limits<Float>;
    const Float edges[] = {Float(0), L::denorm_min(), L::min(), L::max(), L::infinity(), L::quiet_NaN(),
                           L::signaling_NaN(), Float(1)};
    for (Float edge : edges) {
        for (Float sign : {Float(1), Float(-1)}) {
            const Float e = std::copysign(edge, sign);
            // Each edge with its neighbours on both sides.
            Float x = e;
            for (int i = 0; i < 3; ++i) x = std::nextafter(x, -L::infinity());
            // Three steps down and seven checks cover the edge and three neighbours on either
            // side. Around zero that runs from -3 to +3 times denorm_min. A NaN stays NaN, and
            // infinity stays put when stepped further up.
            for (int i = 0; i < 7; ++i, x = std::nextafter(x, L::infinity())) {
                expect_flush_matches_classification<Float>(std::bit_cast<Bits>(x));
            }
        }
    }
    // The largest subnormal of each sign, and the sign bit alone with any payload.
    expect_flush_matches_classification<Float>(std::bit_cast<Bits>(L::min()) - 1);
    // The right-hand term is the sign bit alone, 0x80000000 for float, which gives the pattern
    // 0x807fffff.
    expect_flush_matches_classification<Float>((std::bit_cast<Bits>(L::min()) - 1) | ~(~Bits{0} >> 1));
    EXPECT_TRUE(bits_equal(flush_subnormal(-Float(0)), -Float(0)));
    EXPECT_TRUE(bits_equal(flush_subnormal(-L::denorm_min()), Float(0)));
}

TEST(Numeric, SubnormalFlushKeepsEveryBitButSubnormals) {
    expect_flush_edges<float, std::uint32_t>();
    expect_flush_edges<double, std::uint64_t>();
    // Float patterns across the whole range, both signs.
    for (std::uint64_t b = 0; b <= 0xffffffffull; b += 251) {
        expect_flush_matches_classification<float>(static_cast<std::uint32_t>(b));
    }
    // The lowest 2^24 patterns hold all positive float subnormals, 0x1 to 0x7fffff, and the first
    // normals after them.
    for (std::uint64_t b = 0; b < (std::uint64_t{1} << 24); ++b) {
        expect_flush_matches_classification<float>(static_cast<std::uint32_t>(b) | 0x80000000u);
        expect_flush_matches_classification<float>(static_cast<std::uint32_t>(b));
    }
}

TEST(Numeric, OnePoleRateAndStep) {
    // Times that are not finite or are too short give rate 1, a jump straight to the target.
    EXPECT_EQ(one_pole_rate(kNan), 1.0);
    EXPECT_EQ(one_pole_rate(kInf), 1.0);
    EXPECT_EQ(one_pole_rate(EPSILON), 1.0);
    EXPECT_EQ(one_pole_rate(0.0), 1.0);
    EXPECT_DOUBLE_EQ(one_pole_rate(48.0), 1.0 - std::exp(-1.0 / 48.0));
    // 1 ms at 48 kHz is 48 samples, so this must agree with the line above, about 0.0206.
    EXPECT_DOUBLE_EQ(one_pole_rate_ms(1.0, 48000.0), 1.0 - std::exp(-1.0 / 48.0));
    EXPECT_EQ(one_pole_rate_ms(0.0, 48000.0), 1.0);
    EXPECT_EQ(one_pole_rate_ms(-5.0, 48000.0), 1.0);

    EXPECT_EQ(one_pole_step(0.0, 5.0, 1.0), 5.0);
    // 1 + 0.25 * (3 - 1) = 1.5.
    EXPECT_EQ(one_pole_step(1.0, 3.0, 0.25), 1.5);
    // An infinite target takes the weighted form instead of inf - x.
    EXPECT_EQ(one_pole_step(1.0, kInf, 0.5), kInf);
    EXPECT_EQ(one_pole_step(kInf, 0.0, 0.5), kInf);
    EXPECT_TRUE(std::isnan(one_pole_step(kInf, -kInf, 0.5)));
}

TEST(Storage, OverflowCheckedSums) {
    EXPECT_EQ(storage_sum({{4, 1}, {8, 2}, {0, 0}}).value(), (StorageSize{12, 3}));
    EXPECT_EQ(storage_sum({{UINT64_MAX, 1}, {1, 0}}).error(), HistoryLayoutError::CapacityOverflow);
    EXPECT_EQ(storage_sum({{1, UINT64_MAX}, {0, 1}}).error(), HistoryLayoutError::CapacityOverflow);
    // Reaching the maximum exactly is still allowed; the error starts one byte beyond it.
    EXPECT_EQ(storage_add({UINT64_MAX - 1, 0}, {1, 0}).value().bytes, UINT64_MAX);
    EXPECT_EQ(text(HistoryLayoutError::InvalidShape), "InvalidShape");
    EXPECT_EQ(text(HistoryLayoutError::CapacityOverflow), "CapacityOverflow");
}

}  // namespace
}  // namespace fx_core::numeric_test
