/*
 * Checks the shared number rules in two ways. Tables of inputs with expected results pin down the
 * saturating casts, the byte conversion and the floor arithmetic at their limits. The inline
 * rounding, minimum and maximum are also compared bit for bit with the standard library, for float
 * and double, over special values and the neighbours of rounding steps.
 */
#include "numeric_core/numeric.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace numeric_core::numeric_test {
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
    // The rows sit on the edges of the three integer types. 4294967295.5 is past the u32 limit and
    // pins there, yet truncates to 4294967295 as u64. 18446744073709551616.0 is 2^64, one more
    // than the u64 maximum. -2.9 truncates to -2 as i32 but is below the unsigned minimum, so it
    // gives 0.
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
    // The NaN is on the left here and on the right in the next check, so neither side may be
    // favoured.
    EXPECT_EQ(nan_min(kNan, 3.0), 3.0);
    EXPECT_EQ(nan_max(3.0, kNan), 3.0);
    EXPECT_EQ(nan_max(-1.0, 2.0), 2.0);
    EXPECT_EQ(clamp_finite(kNan, 0.0, 1.0, 0.25), 0.25);
    // The fallback replaces an infinity before the clamp, so -inf gives 0.25 and not the lower
    // bound 0; the finite 7.0 is clamped as usual.
    EXPECT_EQ(clamp_finite(-kInf, 0.0, 1.0, 0.25), 0.25);
    EXPECT_EQ(clamp_finite(7.0, 0.0, 1.0, 0.25), 1.0);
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
                // Bits are compared because `==` holds 0.0 and -0.0 equal and a NaN unequal to
                // itself.
                EXPECT_TRUE(bits_equal(nan_min(x, y), y)) << x << " " << y;
                EXPECT_TRUE(bits_equal(nan_max(x, y), y)) << x << " " << y;
                continue;
            }
            EXPECT_TRUE(bits_equal(nan_min(x, y), std::fmin(a, b))) << x << " " << y;
            EXPECT_TRUE(bits_equal(nan_max(x, y), std::fmax(a, b))) << x << " " << y;
        }
        EXPECT_TRUE(bits_equal(round_half_away(Float(a)), std::round(Float(a)))) << a;
    }
    // The size from which `round_half_away` hands over to `std::round`: 2^23 for float, 2^52 for
    // double. The centres below lie under it, on it and above it; `whole / 2 + 0.5` is a tie near
    // the top of the range where halves still exist.
    const Float whole = Float(std::uint64_t{1} << (L::digits - 1));
    for (const Float centre : {Float(0.5), Float(1.5), Float(1000.5), whole / 2 + Float(0.5), whole, whole * 2}) {
        Float x = centre;
        // Eight steps down, then sixteen values upward: the run covers the centre, the eight
        // values below it and the seven above.
        for (int i = 0; i < 8; ++i) x = std::nextafter(x, Float(0));
        for (int i = 0; i < 16; ++i, x = std::nextafter(x, L::infinity())) {
            const volatile Float v = x;
            EXPECT_TRUE(bits_equal(round_half_away(Float(v)), std::round(Float(v)))) << x;
            EXPECT_TRUE(bits_equal(round_half_away(-Float(v)), std::round(-Float(v)))) << -x;
        }
    }
}

TEST(Numeric, InlineMinMaxAndRoundMatchTheLibrary) {
    // The two types take different paths: float truncates through a 32-bit integer, double through
    // a 64-bit one, and each has its own SSE2 instructions.
    expect_same_as_library<float>();
    expect_same_as_library<double>();
}

TEST(Numeric, SaturatingByte) {
    const float inf = std::numeric_limits<float>::infinity();
    // -0.5 rounds to -1 and then saturates to 0. An infinity gives 0 where the finite 1e30 gives
    // 255, because the finiteness test comes before the rounding.
    const struct {
        float in;
        int byte;
    } cases[] = {{0.0f, 0},      {0.49f, 0},   {0.5f, 1},    {254.5f, 255}, {255.0f, 255}, {300.0f, 255},
                 {1e30f, 255},   {-0.5f, 0},   {-1e30f, 0},  {127.4f, 127}, {inf, 0},      {-inf, 0},
                 {std::numeric_limits<float>::quiet_NaN(), 0}};
    // Cast to int so that a failure prints a number, not a character.
    for (const auto& c : cases) EXPECT_EQ(int(saturating_byte(c.in)), c.byte) << c.in;
    EXPECT_EQ(int(saturating_byte(1e300)), 255);
}

TEST(Numeric, FloorDivisionAndModulo) {
    struct Case {
        int a, b, div, mod;
    };
    // Each row satisfies a = b * div + mod: -13 = 12 * -2 + 11. For 5 and -3, C++ division gives
    // -1 remainder 2; as the signs differ, the quotient drops to -2 and the remainder becomes 2 -
    // 3 = -1. -12 divides exactly and needs no correction.
    const Case cases[] = {{7, 12, 0, 7}, {-1, 12, -1, 11}, {-12, 12, -1, 0}, {-13, 12, -2, 11},
                          {28, 12, 2, 4}, {0, 12, 0, 0},   {5, -3, -2, -1}};
    for (const Case& c : cases) {
        EXPECT_EQ(floor_div(c.a, c.b), c.div) << c.a << "/" << c.b;
        EXPECT_EQ(floor_mod(c.a, c.b), c.mod) << c.a << "%" << c.b;
    }
    // The floating overload: -0.25 - 1.0 * floor(-0.25) = -0.25 + 1 = 0.75.
    EXPECT_DOUBLE_EQ(floor_mod(-0.25, 1.0), 0.75);
}

}  // namespace
}  // namespace numeric_core::numeric_test
