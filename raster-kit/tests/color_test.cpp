/*
 * Checks the pixel arithmetic against slower references written in double, then against examples
 * worked by hand. Byte multiplication is tried on the full range of pairs, and source-over
 * blending through both the single-pixel function and the scalar row function, which have to
 * agree. The remaining tests cover float-to-byte conversion with its special values, the red-blue
 * swap and the refusal of zero-sized surfaces.
 */
#include "raster_kit/color.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "numeric_core/numeric.hpp"
#include "raster_kit/surface.hpp"

namespace raster_kit::color_test {
namespace {

// a·b/255 rounded to nearest, in double (no quotient of bytes ends in .5).
std::uint32_t reference_mul_div_255(std::uint32_t a, std::uint32_t b) {
    return static_cast<std::uint32_t>(std::floor(double(a) * double(b) / 255.0 + 0.5));
}

// The source is taken as already multiplied by its alpha, so only the destination is scaled.
// Source byte 64 with alpha 128 over 100 gives 64 + floor(100 * 127 / 255 + 0.5) = 64 + 50 = 114.
std::uint32_t reference_over(std::uint32_t s, std::uint32_t d) {
    const double a = double(pixel_alpha(s));
    std::uint32_t out = 0;
    for (int k = 0; k < 4; ++k) {
        const double v = double(pixel_byte(s, k)) + std::floor(double(pixel_byte(d, k)) * (255.0 - a) / 255.0 + 0.5);
        // A source byte brighter than its alpha can push the sum past 255, so it is limited before
        // the shift; otherwise it would spill into the next channel.
        out |= static_cast<std::uint32_t>(std::min(v, 255.0)) << (8 * k);
    }
    return out;
}

TEST(MulDiv255, EqualsTheRoundedQuotientAndBothPublishedFormsForEveryPair) {
    for (std::uint32_t a = 0; a < 256; ++a) {
        for (std::uint32_t b = 0; b < 256; ++b) {
            const std::uint32_t got = mul_div_255(a, b);
            ASSERT_EQ(got, reference_mul_div_255(a, b)) << a << " " << b;
            // The same quotient by a multiply and a shift: for 128 and 128, (16384 * 257 + 32896)
            // >> 16 is 64.
            ASSERT_EQ(got, (a * b * 257 + 32896) >> 16) << a << " " << b;
        }
    }
    EXPECT_EQ(mul_div_255(128, 128), 64u);  // 16384 / 255 = 64.25
    for (std::uint32_t b = 0; b < 256; ++b) EXPECT_EQ(mul_div_255(255, b), b);
}

// Every (alpha, destination byte) pair, for a black source, a source as
// bright as its alpha allows, and an over-bright one that must saturate; each
// through the per-pixel rule and the scalar row blend with its shortcuts.
TEST(SourceOver, EveryAlphaAndDestinationMatchesTheDoubleReference) {
    std::vector<std::uint32_t> src(256), dst(256), want(256);
    for (int source = 0; source < 3; ++source) {
        for (std::uint32_t a = 0; a < 256; ++a) {
            const std::uint32_t c = source == 0 ? 0 : (source == 1 ? a : 255);
            for (std::uint32_t d = 0; d < 256; ++d) {
                // The channels differ on purpose, so a mix-up between them shows. The third runs
                // against the first: when c is 0 it is 255, over-bright for any alpha below that.
                src[d] = pack_pixel(c, c / 2, 255 - c, a);
                dst[d] = pack_pixel(d, 255 - d, d / 3, d);
                want[d] = reference_over(src[d], dst[d]);
                ASSERT_EQ(over(src[d], dst[d]), want[d]) << "source " << source << " alpha " << a << " dest " << d;
            }
            // The row blend overwrites dst, so it runs only after the single-pixel checks have
            // read the 256 destinations; the index d doubles as the destination alpha.
            blend_row_scalar(src.data(), dst.data(), dst.size());
            ASSERT_EQ(dst, want) << "row, source " << source << " alpha " << a;
        }
    }
}

TEST(SourceOver, WorkedExamples) {
    struct Case {
        std::uint32_t src, dst, out;
    };
    // In the first case alpha 128 leaves 127/255 of what lies below: blue 255 becomes 127, red is
    // 64 + 0, and alpha is 128 + 127 = 255.
    const Case cases[] = {
        {pack_pixel(64, 0, 0, 128), pack_pixel(0, 0, 255, 255), pack_pixel(64, 0, 127, 255)},
        {pack_pixel(200, 0, 0, 0), pack_pixel(100, 0, 0, 255), pack_pixel(255, 0, 0, 255)},  // additive, saturated
        {pack_pixel(40, 0, 0, 0), pack_pixel(200, 10, 10, 255), pack_pixel(240, 10, 10, 255)},
        {pack_pixel(40, 0, 0, 0), pack_pixel(250, 0, 0, 255), pack_pixel(255, 0, 0, 255)},
        {pack_pixel(0, 0, 0, 128), pack_pixel(255, 255, 255, 255), pack_pixel(127, 127, 127, 255)},
        {0, pack_pixel(1, 2, 3, 4), pack_pixel(1, 2, 3, 4)},                                      // transparent
        {pack_pixel(9, 8, 7, 255), pack_pixel(1, 2, 3, 4), pack_pixel(9, 8, 7, 255)},             // opaque
    };
    for (const Case& c : cases) {
        EXPECT_EQ(over(c.src, c.dst), c.out);
        std::uint32_t d = c.dst;
        // A row of one pixel puts the same case through the row function, which writes its result
        // over the destination copy.
        blend_row_scalar(&c.src, &d, 1);
        EXPECT_EQ(d, c.out);
    }
}

TEST(UnitToByte, RoundsHalfUpAfterClampingAndSendsNanToZero) {
    struct Case {
        float c;
        std::uint8_t byte;
    };
    const float inf = std::numeric_limits<float>::infinity();
    // The conversion is 255 * c + 0.5 cut to an integer: 0.5 gives 128.0 and so 128, while 254.4 /
    // 255 gives about 254.9 and so 254.
    const Case cases[] = {
        {std::numeric_limits<float>::quiet_NaN(), 0}, {-inf, 0}, {inf, 255}, {-0.0f, 0}, {0.0f, 0}, {-3.0f, 0},
        {1.0f, 255}, {7.0f, 255}, {0.5f, 128}, {1.0f / 255.0f, 1}, {0.4f / 255.0f, 0}, {0.6f / 255.0f, 1},
        {254.6f / 255.0f, 255}, {254.4f / 255.0f, 254}, {std::numeric_limits<float>::denorm_min(), 0},
    };
    for (const Case& c : cases) EXPECT_EQ(unit_to_byte(c.c), c.byte) << c.c;
}

// The written-out comparisons are the shared NaN-ignoring helpers and the
// saturating conversion, on a dense sweep and the special values.
TEST(UnitToByte, AgreesWithTheSharedNumericHelpers) {
    const auto shared = [](float c) {
        // The inner nan_max drops a NaN in favour of 0, so the expected byte for NaN is 0 and not
        // 255.
        const float unit = numeric_core::nan_min(1.0f, numeric_core::nan_max(c, 0.0f));
        return numeric_core::saturating_cast<int>(numeric_core::nan_min(255.0f, numeric_core::nan_max(0.0f, 255.0f * unit + 0.5f)));
    };
    std::vector<float> values = {std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::infinity(),
                                 std::numeric_limits<float>::infinity(), -0.0f, std::numeric_limits<float>::max()};
    // The sweep runs from -0.2 to 1.2 in steps of 0.00001, far finer than the 1/255 between bytes,
    // and passes both clamping ends.
    for (int i = -20000; i <= 120000; ++i) values.push_back(float(i) * 1e-5f);
    for (const float c : values) ASSERT_EQ(int(unit_to_byte(c)), shared(c)) << c;
}

TEST(Pixels, RedBlueSwapExchangesBytesZeroAndTwo) {
    // Unequal channel values show that bytes 1 and 3 stay in place; the second check shows that
    // swapping twice restores the pixel.
    EXPECT_EQ(swap_red_blue(pack_pixel(10, 20, 30, 40)), pack_pixel(30, 20, 10, 40));
    EXPECT_EQ(swap_red_blue(swap_red_blue(0x12345678u)), 0x12345678u);
}

TEST(SurfaceView, RefusesAZeroSizeWithTheAssertionText) {
    std::uint32_t px[4] = {};
    const auto zero_width = new_surface_view(px, 4, 0, 4);
    ASSERT_FALSE(zero_width);
    EXPECT_EQ(zero_width.error().text(), "assertion failed: width > 0");
    const auto zero_height = new_surface_view(px, 4, 4, 0);
    ASSERT_FALSE(zero_height);
    EXPECT_EQ(zero_height.error().text(), "assertion failed: height > 0");
    // For a size of 2 by 2 the stored maxima are the last valid column and row, 1 and 1.
    const auto ok = new_surface_view(px, 4, 2, 2);
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->width_m1, 1u);
    EXPECT_EQ(ok->height_m1, 1u);
}

}  // namespace
}  // namespace raster_kit::color_test
