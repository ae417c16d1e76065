// Page "screens" under Xvfb: dark glass on both themes, white marker cores,
// the tube sockets, and the labelled acoustic screen in other languages.
#include <gtest/gtest.h>

#include "pixels.hpp"
#include "quorv_kit/theme.hpp"
#include "shoot.hpp"

namespace screens_page_test {

using studio_gallery_test::count_near;
using toolkit::Color32;

// Shoots the page for each pair of language and renderer and looks for the colours that its parts
// should leave behind. Unlike a per-theme check, one count covers both halves, so the thresholds
// are totals for the whole page.
class ScreensPage : public ::testing::TestWithParam<std::pair<const char*, const char*>> {};

TEST_P(ScreensPage, DrawsUnderXvfb) {
    ASSERT_TRUE(test_support::on_path("xvfb-run")) << "xvfb-run is missing (package xvfb, installed by scripts/setup)";
    const auto [language, renderer] = GetParam();
    const auto img = studio_gallery_test::shoot("screens", language, renderer);
    ASSERT_FALSE(img.empty()) << "the gallery did not write a picture";
    ASSERT_EQ(img.width, 1180);
    ASSERT_EQ(img.height, 760);
    // The glass colour is a fixed value and not taken from a theme, so screens on the light and
    // the dark half add to the same count.
    EXPECT_GT(count_near(img, Color32::from_rgb(0x0a, 0x0d, 0x14), 0), 60000u) << "the screens' glass";
    EXPECT_GT(count_near(img, quorv_kit::dark_theme().background, 0), 20000u) << "the dark half";
    EXPECT_GT(count_near(img, Color32::WHITE, 0), 40u) << "lit markers' white cores";
    EXPECT_GT(count_near(img, Color32::from_rgb(0x2c, 0x30, 0x3c), 1), 100u) << "tube sockets";
    // Flat fills alone would give few distinct colours; more than 2000 shows that the smooth
    // shading was drawn.
    EXPECT_GT(img.colour_count(), 2000u) << "glows and gradients";
}

INSTANTIATE_TEST_SUITE_P(LanguagesAndRenderers, ScreensPage,
                         ::testing::Values(std::pair{"en", "gl"}, std::pair{"ja", "gl"}, std::pair{"en", "cpu"}),
                         [](const auto& info) { return studio_gallery_test::language_renderer_name(info.param); });

}  // namespace screens_page_test
