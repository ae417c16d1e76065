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

TEST(Numeric, SaturatingCast) {
    struct Case {
        double in;
        std::int32_t i32;
        std::uint32_t u32;
        std::uint64_t u64;
    };
    const Case cases[] = {
        {kNan, 0, 0, 0},
        {kInf, INT32_MAX, UINT32_MAX, UINT64_MAX},
        {-kInf, INT32_MIN, 0, 0},
        {1e300, INT32_MAX, UINT32_MAX, UINT64_MAX},
        {-1e300, INT32_MIN, 0, 0},
        {-0.9, 0, 0, 0},
        {2.9, 2, 2, 2},
        {-2.9, -2, 0, 0},
        {4294967295.5, INT32_MAX, UINT32_MAX, 4294967295u},
        {18446744073709551616.0, INT32_MAX, UINT32_MAX, UINT64_MAX},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(saturating_cast<std::int32_t>(c.in), c.i32) << c.in;
        EXPECT_EQ(saturating_cast<std::uint32_t>(c.in), c.u32) << c.in;
        EXPECT_EQ(saturating_cast<std::uint64_t>(c.in), c.u64) << c.in;
    }
    EXPECT_EQ(saturating_cast<std::int32_t>(std::numeric_limits<float>::quiet_NaN()), 0);
    EXPECT_EQ(saturating_cast<std::int32_t>(3e9f), INT32_MAX);
}

TEST(Numeric, RoundingAndNanAwareMinMax) {
    const double halves[][2] = {{0.5, 1}, {-0.5, -1}, {2.5, 3}, {-2.5, -3}, {1.4999, 1}};
    for (const auto& h : halves) EXPECT_EQ(round_half_away(h[0]), h[1]) << h[0];
    EXPECT_EQ(nan_min(kNan, 3.0), 3.0);
    EXPECT_EQ(nan_max(3.0, kNan), 3.0);
    EXPECT_EQ(nan_max(-1.0, 2.0), 2.0);
    EXPECT_EQ(clamp_finite(kNan, 0.0, 1.0, 0.25), 0.25);
    EXPECT_EQ(clamp_finite(-kInf, 0.0, 1.0, 0.25), 0.25);
    EXPECT_EQ(clamp_finite(7.0, 0.0, 1.0, 0.25), 1.0);
    EXPECT_EQ(clamp_sample_rate(kNan), 48000.0);
    EXPECT_EQ(clamp_sample_rate(0.0), 8000.0);
    EXPECT_EQ(clamp_sample_rate(1e9f), 384000.0f);
}

// The inline forms answer bit for bit as the library calls they stand for:
// infinities, NaN and values near each rounding step included. Of two zeros
// C lets fmin and fmax return either, and the compiler may swap the sides of
// the call, so there the inline forms are held to their own rule: the second.
template <class Float>
void expect_same_as_library() {
    using L = std::numeric_limits<Float>;
    const Float specials[] = {Float(0),   -Float(0),     Float(0.5),    -Float(0.5), Float(1.5),  -Float(2.5),
                              Float(3),   L::infinity(), -L::infinity(), L::quiet_NaN(), L::denorm_min(),
                              L::max(),   -L::lowest(),  Float(1) / Float(3)};
    // Through volatile, so the library answers rather than the compiler.
    for (volatile Float a : specials) {
        for (volatile Float b : specials) {
            const Float x = a, y = b;
            if (x == 0 && y == 0) {
                EXPECT_TRUE(bits_equal(nan_min(x, y), y)) << x << " " << y;
                EXPECT_TRUE(bits_equal(nan_max(x, y), y)) << x << " " << y;
                continue;
            }
            EXPECT_TRUE(bits_equal(nan_min(x, y), std::fmin(a, b))) << x << " " << y;
            EXPECT_TRUE(bits_equal(nan_max(x, y), std::fmax(a, b))) << x << " " << y;
        }
        EXPECT_TRUE(bits_equal(round_half_away(Float(a)), std::round(Float(a)))) << a;
    }
    const Float whole = Float(std::uint64_t{1} << (L::digits - 1));
    for (const Float centre : {Float(0.5), Float(1.5), Float(1000.5), whole / 2 + Float(0.5), whole, whole * 2}) {
        Float x = centre;
        for (int i = 0; i < 8; ++i) x = std::nextafter(x, Float(0));
        for (int i = 0; i < 16; ++i, x = std::nextafter(x, L::infinity())) {
            const volatile Float v = x;
            EXPECT_TRUE(bits_equal(round_half_away(Float(v)), std::round(Float(v)))) << x;
            EXPECT_TRUE(bits_equal(round_half_away(-Float(v)), std::round(-Float(v)))) << -x;
        }
    }
}

TEST(Numeric, InlineMinMaxAndRoundMatchTheLibrary) {
    expect_same_as_library<float>();
    expect_same_as_library<double>();
}

TEST(Numeric, SubnormalFlushAndBitEquality) {
    const double sub = std::numeric_limits<double>::denorm_min();
    const float subf = std::numeric_limits<float>::denorm_min();
    EXPECT_EQ(flush_subnormal(sub), 0.0);
    EXPECT_EQ(flush_subnormal(subf), 0.0f);
    EXPECT_EQ(flush_subnormal(std::numeric_limits<double>::min()), std::numeric_limits<double>::min());
    EXPECT_EQ(flush_below(1e-25, 1e-24), 0.0);
    EXPECT_EQ(flush_below(-2e-24, 1e-24), -2e-24);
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
            for (int i = 0; i < 7; ++i, x = std::nextafter(x, L::infinity())) {
                expect_flush_matches_classification<Float>(std::bit_cast<Bits>(x));
            }
        }
    }
    // The largest subnormal of each sign, and the sign bit alone with any payload.
    expect_flush_matches_classification<Float>(std::bit_cast<Bits>(L::min()) - 1);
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
    for (std::uint64_t b = 0; b < (std::uint64_t{1} << 24); ++b) {
        expect_flush_matches_classification<float>(static_cast<std::uint32_t>(b) | 0x80000000u);
        expect_flush_matches_classification<float>(static_cast<std::uint32_t>(b));
    }
}

TEST(Numeric, OnePoleRateAndStep) {
    EXPECT_EQ(one_pole_rate(kNan), 1.0);
    EXPECT_EQ(one_pole_rate(kInf), 1.0);
    EXPECT_EQ(one_pole_rate(EPSILON), 1.0);
    EXPECT_EQ(one_pole_rate(0.0), 1.0);
    EXPECT_DOUBLE_EQ(one_pole_rate(48.0), 1.0 - std::exp(-1.0 / 48.0));
    EXPECT_DOUBLE_EQ(one_pole_rate_ms(1.0, 48000.0), 1.0 - std::exp(-1.0 / 48.0));
    EXPECT_EQ(one_pole_rate_ms(0.0, 48000.0), 1.0);
    EXPECT_EQ(one_pole_rate_ms(-5.0, 48000.0), 1.0);

    EXPECT_EQ(one_pole_step(0.0, 5.0, 1.0), 5.0);
    EXPECT_EQ(one_pole_step(1.0, 3.0, 0.25), 1.5);
    // An infinite target takes the weighted form instead of inf - x.
    EXPECT_EQ(one_pole_step(1.0, kInf, 0.5), kInf);
    EXPECT_EQ(one_pole_step(kInf, 0.0, 0.5), kInf);
    EXPECT_TRUE(std::isnan(one_pole_step(kInf, -kInf, 0.5)));
}

TEST(Numeric, FloorDivisionAndModulo) {
    struct Case {
        int a, b, div, mod;
    };
    const Case cases[] = {{7, 12, 0, 7}, {-1, 12, -1, 11}, {-12, 12, -1, 0}, {-13, 12, -2, 11},
                          {28, 12, 2, 4}, {0, 12, 0, 0},   {5, -3, -2, -1}};
    for (const Case& c : cases) {
        EXPECT_EQ(floor_div(c.a, c.b), c.div) << c.a << "/" << c.b;
        EXPECT_EQ(floor_mod(c.a, c.b), c.mod) << c.a << "%" << c.b;
    }
    EXPECT_DOUBLE_EQ(floor_mod(-0.25, 1.0), 0.75);
}

TEST(Storage, OverflowCheckedSums) {
    EXPECT_EQ(storage_sum({{4, 1}, {8, 2}, {0, 0}}).value(), (StorageSize{12, 3}));
    EXPECT_EQ(storage_sum({{UINT64_MAX, 1}, {1, 0}}).error(), HistoryLayoutError::CapacityOverflow);
    EXPECT_EQ(storage_sum({{1, UINT64_MAX}, {0, 1}}).error(), HistoryLayoutError::CapacityOverflow);
    EXPECT_EQ(storage_add({UINT64_MAX - 1, 0}, {1, 0}).value().bytes, UINT64_MAX);
    EXPECT_EQ(text(HistoryLayoutError::InvalidShape), "InvalidShape");
    EXPECT_EQ(text(HistoryLayoutError::CapacityOverflow), "CapacityOverflow");
}

}  // namespace
}  // namespace fx_core::numeric_test
