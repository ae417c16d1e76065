// Page "update" under Xvfb in English and Japanese: all ten dialogs, each
// footer's accent button where its state offers one, in the page's language.
#include <gtest/gtest.h>

#include <string>

#include "quorv_kit/color.hpp"
#include "quorv_kit/theme.hpp"
#include "test_support/pixel_colour.hpp"
#include "test_support/screenshot.hpp"
#include "test_support/tree_paths.hpp"

namespace update_page_test {

namespace {

// Taller than the other galleries' shots: ten dialogs stand on the page.
test_support::Image shoot(const std::string& language, const std::string& theme) {
    const std::string png = std::string(test_support::in_tree(SCREENSHOT_DIR)) + "/update-gallery-update-" + language + "-" + theme + ".png";
    const int rc = test_support::shoot_under_xvfb(
        test_support::in_tree(UPDATE_GALLERY_PATH),
        {"--page", "update", "--size", "1180x1600", "--frames", "3", "--language", language, "--theme", theme,
         "--pointer", "1,1"},
        png);
    return rc == 0 ? test_support::load_png(png) : test_support::Image{};
}

}  // namespace

TEST(UpdatePage, ShowsTheTenStatesInEachLanguage) {
    ASSERT_TRUE(test_support::on_path("xvfb-run")) << "xvfb-run is missing (package xvfb, installed by scripts/setup)";
    for (const char* theme : {"light", "dark"}) {
        const quorv_kit::Theme t = quorv_kit::theme_with_accent(
            std::string(theme) == "dark" ? quorv_kit::dark_theme() : quorv_kit::light_theme(), quorv_kit::Accent::Blue);
        const std::uint32_t accent =
            test_support::rgb_of(quorv_kit::button_colors(t, quorv_kit::ButtonVariant::Primary, false).fill);
        test_support::Image shots[2];
        const char* languages[] = {"en", "ja"};
        for (int i = 0; i < 2; ++i) {
            shots[i] = shoot(languages[i], theme);
            ASSERT_FALSE(shots[i].empty()) << "the gallery did not write a picture";
            ASSERT_EQ(shots[i].width, 1180);
            ASSERT_EQ(shots[i].height, 1600);
            // Six footers offer an accent button (and the page tab is one more).
            EXPECT_GT(shots[i].count(accent), 6u * 1500u) << languages[i] << " " << theme;
        }
        // The same page in another language draws other texts.
        std::size_t differ = 0;
        for (int y = 0; y < 1600; ++y) {
            for (int x = 0; x < 1180; ++x) differ += shots[0].rgb(x, y) != shots[1].rgb(x, y);
        }
        EXPECT_GT(differ, 20000u) << theme;
    }
}

}  // namespace update_page_test
