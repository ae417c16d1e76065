// Page "about" under Xvfb, in English and Chinese, with both renderers: both
// themes' backgrounds and inset frames, the exact phrase's enabled Delete
// button and its full success bar.
#include <gtest/gtest.h>

#include <cstdlib>

#include "quorv_kit/color.hpp"
#include "quorv_kit/theme.hpp"
#include "shoot.hpp"
#include "test_support/pixel_colour.hpp"
#include "test_support/tree_paths.hpp"

namespace about_page_test {

namespace {

struct Shot {
    const char* renderer;
    const char* language;
};

}  // namespace

class AboutPage : public ::testing::TestWithParam<Shot> {};

TEST_P(AboutPage, DrawsBothThemesUnderXvfb) {
    ASSERT_TRUE(test_support::on_path("xvfb-run")) << "xvfb-run is missing (package xvfb, installed by scripts/setup)";
    const Shot shot = GetParam();
    const auto img = test_support::shoot_gallery_page(
        test_support::in_tree(KIT_GALLERY_PATH), "about",
        {"--renderer", shot.renderer, "--pointer", "1,1", "--language", shot.language, "--size", "1180x1500"},
        std::string(test_support::in_tree(SCREENSHOT_DIR)) + "/kit-gallery-about-" + shot.language + "-" + shot.renderer + ".png");
    ASSERT_FALSE(img.empty()) << "the gallery did not write a picture";
    ASSERT_EQ(img.width, 1180);
    ASSERT_EQ(img.height, 1500);  // the whole page: the dialogs at their own widths take two rows
    for (const quorv_kit::Theme& theme : {quorv_kit::light_theme(), quorv_kit::dark_theme()}) {
        const char* name = theme.dark ? "dark" : "light";
        EXPECT_GT(img.count(test_support::rgb_of(theme.background)), 40000u) << name << ": background";
        // The inset frames of the fact lists, and the dialogs' panels.
        EXPECT_GT(img.count(test_support::rgb_of(theme.dark ? theme.surface : theme.background)), 10000u) << name << ": inset frames";
    }
    const quorv_kit::Theme light = quorv_kit::light_theme();
    const auto danger = quorv_kit::button_colors(light, quorv_kit::ButtonVariant::Danger, false);
    EXPECT_GT(img.count(test_support::rgb_of(danger.fill)), 800u) << "the enabled Delete button";
    EXPECT_GT(img.count(test_support::rgb_of(light.success)), 300u) << "the exact phrase's bar";
}

INSTANTIATE_TEST_SUITE_P(Shots, AboutPage,
                         ::testing::Values(Shot{"gl", "en"}, Shot{"cpu", "en"}, Shot{"gl", "zh-CN"}, Shot{"cpu", "zh-CN"}),
                         [](const auto& info) {
                             std::string n = std::string(info.param.renderer) + "_" + info.param.language;
                             for (char& c : n) c = c == '-' ? '_' : c;
                             return n;
                         });

}  // namespace about_page_test
