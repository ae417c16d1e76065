// Page "chain" under Xvfb: node rows in their module colours on both themes.
#include <gtest/gtest.h>

#include "pixels.hpp"
#include "quorv_kit/theme.hpp"
#include "quorv_studio_kit/color.hpp"
#include "shoot.hpp"

namespace chain_page_test {

using studio_gallery_test::count_near;
using studio_gallery_test::over;
using toolkit::Color32;

// Runs the gallery program once per language and renderer and counts pixels near colours worked
// out from the kit's own themes, so a new theme background moves the expectation with it. The
// checks for xvfb-run, a picture and its size are fatal and come first, because the counts mean
// nothing without them.
class ChainPage : public ::testing::TestWithParam<std::pair<const char*, const char*>> {};

TEST_P(ChainPage, DrawsUnderXvfb) {
    ASSERT_TRUE(test_support::on_path("xvfb-run")) << "xvfb-run is missing (package xvfb, installed by scripts/setup)";
    const auto [language, renderer] = GetParam();
    const auto img = studio_gallery_test::shoot("chain", language, renderer);
    ASSERT_FALSE(img.empty()) << "the gallery did not write a picture";
    ASSERT_EQ(img.width, 1180);
    ASSERT_EQ(img.height, 760);
    // The limiter's row appears once per theme, never selected or hovered.
    const Color32 limiter = Color32::from_rgb(0xef, 0x44, 0x44);
    const quorv_kit::Theme light = quorv_kit::light_theme(), dark = quorv_kit::dark_theme();
    // The row's fill is translucent, so the expected colour is the faded red blended over the
    // theme's background. The fade differs by theme, 0.12 on light and 0.16 on dark, and has to
    // match what the row draws.
    EXPECT_GT(count_near(img, over(quorv_studio_kit::linear_fade(limiter, 0.12f), light.background)), 800u) << "light row";
    EXPECT_GT(count_near(img, over(quorv_studio_kit::linear_fade(limiter, 0.16f), dark.background)), 800u) << "dark row";
    EXPECT_GT(count_near(img, dark.background, 0), 50000u) << "the dark half";
    EXPECT_GT(img.colour_count(), 300u);
}

INSTANTIATE_TEST_SUITE_P(LanguagesAndRenderers, ChainPage,
                         ::testing::Values(std::pair{"en", "gl"}, std::pair{"de", "gl"}, std::pair{"zh-CN", "gl"},
                                           std::pair{"en", "cpu"}),
                         [](const auto& info) { return studio_gallery_test::language_renderer_name(info.param); });

}  // namespace chain_page_test
