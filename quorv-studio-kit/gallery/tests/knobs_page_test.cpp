// Page "knobs" under Xvfb: the knob faces of the light and the dark theme and
// their lit value arcs are on the page, in English and in Japanese.
#include <gtest/gtest.h>

#include "quorv_kit/color.hpp"
#include "quorv_kit/theme.hpp"
#include "shoot.hpp"
#include "test_support/pixel_colour.hpp"

namespace knobs_page_test {

// Shoots the page once per language with shoot's default renderer, "gl", then scans the whole
// picture for each theme and counts the pixels that equal its face and arc colours.
class KnobsPage : public ::testing::TestWithParam<const char*> {};

TEST_P(KnobsPage, ShowsFacesAndArcsOfBothThemesUnderXvfb) {
    ASSERT_TRUE(test_support::on_path("xvfb-run")) << "xvfb-run is missing (package xvfb, installed by scripts/setup)";
    const auto img = studio_gallery_test::shoot("knobs", GetParam());
    ASSERT_FALSE(img.empty()) << "the gallery did not write a picture";
    ASSERT_EQ(img.width, 1180);
    ASSERT_EQ(img.height, 760);
    for (const quorv_kit::Theme& theme : {quorv_kit::light_theme(), quorv_kit::dark_theme()}) {
        // The expected face is mixed from the theme's raised surface and a tone held here, with
        // 0.55 as the mixing factor. Tones and factor must agree with the knob's own drawing, so a
        // new face colour needs a change here too.
        const toolkit::Color32 tone = theme.dark ? toolkit::Color32::from_rgb(0x2e, 0x34, 0x42) : toolkit::Color32::from_rgb(0xe4, 0xe8, 0xee);
        const std::uint32_t face = test_support::rgb_of(quorv_kit::mix_color(theme.surface_raised, tone, 0.55f));
        const std::uint32_t arc = test_support::rgb_of(theme.accent);
        std::size_t faces = 0, arcs = 0;
        for (int y = 0; y < img.height; ++y) {
            for (int x = 0; x < img.width; ++x) {
                // Each comparison adds 0 or 1. There is no tolerance, so an edge pixel blended
                // even one step away counts for neither.
                faces += img.rgb(x, y) == face;
                arcs += img.rgb(x, y) == arc;
            }
        }
        const char* name = theme.dark ? "dark" : "light";
        EXPECT_GT(faces, 4000u) << name << ": knob faces";
        EXPECT_GT(arcs, 300u) << name << ": value arcs";
    }
}

INSTANTIATE_TEST_SUITE_P(Languages, KnobsPage, ::testing::Values("en", "ja"));

}  // namespace knobs_page_test
