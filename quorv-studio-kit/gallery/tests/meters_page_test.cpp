// Page "meters" under Xvfb: level bars in the zone colours and lit clip lamps
// on both themes.
#include <gtest/gtest.h>

#include "pixels.hpp"
#include "quorv_kit/theme.hpp"
#include "shoot.hpp"

namespace meters_page_test {

using studio_gallery_test::count_near;

// Shoots the page for each pair of language and renderer and counts the pixels in each theme's
// success, warning and danger colours, which stand for the low, middle and high zones.
class MetersPage : public ::testing::TestWithParam<std::pair<const char*, const char*>> {};

TEST_P(MetersPage, DrawsUnderXvfb) {
    ASSERT_TRUE(test_support::on_path("xvfb-run")) << "xvfb-run is missing (package xvfb, installed by scripts/setup)";
    const auto [language, renderer] = GetParam();
    const auto img = studio_gallery_test::shoot("meters", language, renderer);
    ASSERT_FALSE(img.empty()) << "the gallery did not write a picture";
    ASSERT_EQ(img.width, 1180);
    ASSERT_EQ(img.height, 760);
    for (const quorv_kit::Theme& theme : {quorv_kit::light_theme(), quorv_kit::dark_theme()}) {
        const char* name = theme.dark ? "dark" : "light";
        // Tolerance 0 counts flat fill only, not blended edges. The count covers the whole
        // picture, both halves, so it speaks for one theme only where the two themes' zone colours
        // differ.
        EXPECT_GT(count_near(img, theme.success, 0), 1500u) << name << ": low zones";
        EXPECT_GT(count_near(img, theme.warning, 0), 100u) << name << ": middle zones";
        EXPECT_GT(count_near(img, theme.danger, 0), 60u) << name << ": high zones and lamps";
    }
}

// The CPU renderer runs in English only; Russian is shot with OpenGL.
INSTANTIATE_TEST_SUITE_P(LanguagesAndRenderers, MetersPage,
                         ::testing::Values(std::pair{"en", "gl"}, std::pair{"ru", "gl"}, std::pair{"en", "cpu"}),
                         [](const auto& info) { return studio_gallery_test::language_renderer_name(info.param); });

}  // namespace meters_page_test
