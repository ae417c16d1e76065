#include "quorv_studio_kit/color.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace color_test {

using namespace quorv_studio_kit;

namespace {

TEST(Fades, LinearAndGammaDifferOnAFaintWhite) {
    const Color32 white36 = Color32::from_white_alpha(36);
    const struct {
        float k;
        Color32 linear, gamma;
    } cases[] = {
        {1.0f, white36, white36},
        // Half the light is more than half the byte value; opacity halves in both.
        {0.5f, Color32::from_rgba_premultiplied(23, 23, 23, 18), Color32::from_white_alpha(18)},
        {0.25f, Color32::from_rgba_premultiplied(14, 14, 14, 9), Color32::from_white_alpha(9)},
        {0.0f, Color32::TRANSPARENT, Color32::TRANSPARENT},
        // Out-of-range and non-finite factors stay inside the byte range.
        {-1.0f, Color32::TRANSPARENT, Color32::TRANSPARENT},
        {std::numeric_limits<float>::quiet_NaN(), Color32::TRANSPARENT, Color32::TRANSPARENT},
        {std::numeric_limits<float>::infinity(), Color32::TRANSPARENT, Color32::TRANSPARENT},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(linear_fade(white36, c.k), c.linear) << c.k;
        EXPECT_EQ(gamma_fade(white36, c.k), c.gamma) << c.k;
    }
    // Past 1 both saturate at the byte range.
    EXPECT_EQ(gamma_fade(white36, 8.0f), Color32::from_white_alpha(255));
    EXPECT_EQ(linear_fade(Color32::WHITE, 2.0f), Color32::WHITE);
    // The gamma fade rounds each byte half up.
    EXPECT_EQ(gamma_fade(Color32::from_black_alpha(125), 0.5f), Color32::from_black_alpha(63));
}

}  // namespace

}  // namespace color_test
