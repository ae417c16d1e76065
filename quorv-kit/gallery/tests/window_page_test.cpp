// Page "window" under Xvfb, with both renderers, and dark in Japanese: the
// two theme columns, the coloured window buttons, the resize zones' corner
// tint and the toast cards' raised surface of the installed theme.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quorv_kit/color.hpp"
#include "quorv_kit/theme.hpp"
#include "shoot.hpp"
#include "test_support/pixel_colour.hpp"
#include "test_support/tree_paths.hpp"

namespace window_page_test {

namespace {

void expect_page(const test_support::Image& img, const quorv_kit::Theme& installed, const std::string& name) {
    ASSERT_FALSE(img.empty()) << name << ": the gallery did not write a picture";
    ASSERT_EQ(img.width, 1180);
    ASSERT_EQ(img.height, 760);
    for (const quorv_kit::Theme& theme : {quorv_kit::light_theme(), quorv_kit::dark_theme()}) {
        const char* which = theme.dark ? "dark" : "light";
        EXPECT_GT(img.count(test_support::rgb_of(theme.background)), 20000u) << name << ": " << which << " column";
        const auto corner = quorv_kit::mix_color(theme.surface, theme.warning, 0.55f);
        // Eight 12 x 12 corners, partly under the window outline.
        EXPECT_GT(img.count(test_support::rgb_of(corner)), 400u) << name << ": " << which << " resize corners";
    }
    // Fifteen close dots and as many of the other colours, 13 points across.
    EXPECT_GT(img.count(0xff5f57), 1000u) << name << ": coloured close buttons";
    EXPECT_GT(img.count(0x28c840), 1000u) << name << ": coloured maximise buttons";
    // Nine toast cards of 240 points.
    EXPECT_GT(img.count(test_support::rgb_of(installed.surface_raised)), 9u * 150u * 30u) << name << ": toast cards";
}

}  // namespace

class WindowPage : public ::testing::TestWithParam<const char*> {};

TEST_P(WindowPage, DrawsBothThemesAndThreeToastStacks) {
    ASSERT_TRUE(test_support::on_path("xvfb-run")) << "xvfb-run is missing (package xvfb, installed by scripts/setup)";
    const auto img = test_support::shoot_gallery_page(
        test_support::in_tree(KIT_GALLERY_PATH), "window", {"--renderer", GetParam(), "--pointer", "1,1", "--theme", "light"},
        std::string(test_support::in_tree(SCREENSHOT_DIR)) + "/kit-gallery-window-" + GetParam() + ".png");
    expect_page(img, quorv_kit::light_theme(), GetParam());
}

INSTANTIATE_TEST_SUITE_P(Renderers, WindowPage, ::testing::Values("gl", "cpu"));

TEST(WindowPage, DarkInJapanese) {
    ASSERT_TRUE(test_support::on_path("xvfb-run")) << "xvfb-run is missing (package xvfb, installed by scripts/setup)";
    const auto img = test_support::shoot_gallery_page(
        test_support::in_tree(KIT_GALLERY_PATH), "window", {"--pointer", "1,1", "--theme", "dark", "--language", "ja"},
        std::string(test_support::in_tree(SCREENSHOT_DIR)) + "/kit-gallery-window-dark-ja.png");
    expect_page(img, quorv_kit::dark_theme(), "dark, ja");
}

}  // namespace window_page_test
