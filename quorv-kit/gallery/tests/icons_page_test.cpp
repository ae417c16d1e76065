// Page "icons" under Xvfb, with both renderers: both themes' backgrounds
// carry icons drawn in their text colours.
#include <gtest/gtest.h>

#include "quorv_kit/theme.hpp"
#include "shoot.hpp"

namespace icons_page_test {

class IconsPage : public ::testing::TestWithParam<const char*> {};

TEST_P(IconsPage, DrawsEveryThemeUnderXvfb) {
    ASSERT_TRUE(test_support::on_path("xvfb-run")) << "xvfb-run is missing (package xvfb, installed by scripts/setup)";
    const auto img = kit_gallery_test::shoot("icons", GetParam());
    ASSERT_FALSE(img.empty()) << "the gallery did not write a picture";
    ASSERT_EQ(img.width, 1180);
    ASSERT_EQ(img.height, 760);
    const quorv_kit::Theme themes[] = {quorv_kit::light_theme(), quorv_kit::dark_theme()};
    for (const auto& theme : themes) {
        std::size_t background = 0, ink = 0;
        for (int y = 0; y < img.height; ++y) {
            for (int x = 0; x < img.width; ++x) {
                const std::uint32_t px = img.rgb(x, y);
                const auto is = [&](toolkit::Color32 c) {
                    return px == (std::uint32_t(c.r()) << 16 | std::uint32_t(c.g()) << 8 | std::uint32_t(c.b()));
                };
                background += is(theme.background);
                ink += is(theme.text);
            }
        }
        // Twelve rows of swatches are on screen; the 48-point strokes have solid cores.
        EXPECT_GT(background, 100000u) << (theme.dark ? "dark" : "light");
        EXPECT_GT(ink, 2000u) << (theme.dark ? "dark" : "light");
    }
}

INSTANTIATE_TEST_SUITE_P(Renderers, IconsPage, ::testing::Values("gl", "cpu"));

}  // namespace icons_page_test
