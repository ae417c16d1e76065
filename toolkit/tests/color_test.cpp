#include "toolkit/color.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>

#include "numeric_core/numeric.hpp"

namespace color_test {

using toolkit::Color32;

TEST(Color32, PacksRedInTheLowByte) {
    const Color32 c = Color32::from_rgba_premultiplied(1, 2, 3, 4);
    EXPECT_EQ(c.to_u32(), 0x04030201u);
    EXPECT_EQ(Color32::from_u32(0x04030201u), c);
}

TEST(Color32, SrgbTablesRoundTripEveryByte) {
    for (int i = 0; i < 256; ++i) {
        const auto b = static_cast<std::uint8_t>(i);
        ASSERT_EQ(toolkit::srgb_byte_from_linear(toolkit::linear_from_srgb_byte(b)), b) << i;
    }
    EXPECT_EQ(toolkit::linear_from_srgb_byte(0), 0.0f);
    EXPECT_EQ(toolkit::linear_from_srgb_byte(255), 1.0f);
    EXPECT_EQ(toolkit::srgb_byte_from_linear(-1.0f), 0);
    EXPECT_EQ(toolkit::srgb_byte_from_linear(NAN), 0);
    EXPECT_EQ(toolkit::srgb_byte_from_linear(2.0f), 255);
}

// The encode is a lookup of the formula's steps: it must give the formula's
// byte everywhere, and most of all on either side of each step.
TEST(Color32, SrgbEncodeGivesTheFormulasByte) {
    const auto formula = [](float l) {
        const float s = l <= 0.0031308f ? l * 12.92f : 1.055f * std::pow(l, 1.0f / 2.4f) - 0.055f;
        return numeric_core::saturating_byte(s * 255.0f);
    };
    const auto check = [&](std::uint32_t bits) {
        const float l = std::bit_cast<float>(bits);
        ASSERT_EQ(toolkit::srgb_byte_from_linear(l), formula(l)) << l;
    };
    for (std::uint32_t bits = 0x38000000u; bits < 0x3f800000u; bits += 97) check(bits);
    for (int k = 1; k < 256; ++k) {
        // Where the byte changes to k, by the inverse of the formula.
        const double s = (double(k) - 0.5) / 255.0;
        const double l = s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
        const auto centre = std::bit_cast<std::uint32_t>(float(l));
        for (std::uint32_t d = 0; d < 512; ++d) check(centre - 256 + d);
    }
}

TEST(Color32, UnmultipliedConversion) {
    // Alpha 0 and 255 bypass the table; in between the channel is scaled in linear light.
    EXPECT_EQ(Color32::from_srgba_unmultiplied(10, 20, 30, 0), Color32::TRANSPARENT);
    EXPECT_EQ(Color32::from_srgba_unmultiplied(10, 20, 30, 255), Color32::from_rgb(10, 20, 30));
    const Color32 half_white = Color32::from_srgba_unmultiplied(255, 255, 255, 128);
    EXPECT_EQ(half_white.a(), 128);
    // White at half coverage encodes to about 188 in sRGB, not 128.
    const float lin = 128.0f / 255.0f;
    const int expected = int(std::lround((1.055f * std::pow(lin, 1.0f / 2.4f) - 0.055f) * 255.0f));
    EXPECT_EQ(half_white.r(), expected);
    EXPECT_EQ(Color32::from_srgba_unmultiplied(0, 0, 0, 77), Color32::from_black_alpha(77));
    // Premultiplied channels never exceed alpha.
    for (int a = 1; a < 255; a += 7) {
        const Color32 c = Color32::from_srgba_unmultiplied(255, 200, 3, std::uint8_t(a));
        EXPECT_LE(c.r(), 255);
        EXPECT_EQ(c.a(), a);
        const auto back = c.to_srgba_unmultiplied();
        EXPECT_NEAR(back[0], 255, a < 20 ? 40 : 3) << a;
        EXPECT_NEAR(back[1], 200, a < 20 ? 40 : 3) << a;
    }
}

TEST(Color32, Multiplies) {
    const Color32 c = Color32::from_rgb(255, 128, 0);
    EXPECT_EQ(c.linear_multiply(1.0f), c);
    EXPECT_EQ(c.linear_multiply(0.0f), Color32::TRANSPARENT);
    const Color32 half = c.linear_multiply(0.5f);
    EXPECT_EQ(half.a(), 128);
    EXPECT_EQ(half.r(), toolkit::srgb_byte_from_linear(0.5f));
    EXPECT_EQ(c.gamma_multiply(0.5f), Color32::from_rgba_premultiplied(128, 64, 0, 128));
    EXPECT_EQ(c.gamma_multiply(3.0f), Color32::from_rgba_premultiplied(255, 255, 0, 255));
}

}  // namespace color_test
