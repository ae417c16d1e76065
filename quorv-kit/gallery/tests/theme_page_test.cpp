// Page "theme" under Xvfb, with both renderers: the swatches show the palette
// values, and each nested area the colour of its own scoped theme.
#include <gtest/gtest.h>

#include "quorv_kit/theme.hpp"
#include "shoot.hpp"
#include "test_support/pixel_colour.hpp"

namespace theme_page_test {

namespace {

using quorv_kit::Accent;
using toolkit::Color32;

// Whether some w × h block of the picture is all of this colour (a swatch
// without its anti-aliased edge).
bool has_block(const test_support::Image& img, std::uint32_t rgb, int w = 30, int h = 12) {
    for (int y = 0; y + h <= img.height; ++y) {
        for (int x = 0; x + w <= img.width; ++x) {
            if (img.rgb(x, y) != rgb) continue;
            bool all = true;
            for (int dy = 0; dy < h && all; ++dy) {
                for (int dx = 0; dx < w && all; ++dx) all = img.rgb(x + dx, y + dy) == rgb;
            }
            if (all) return true;
        }
    }
    return false;
}

class ThemePage : public ::testing::TestWithParam<const char*> {};

TEST_P(ThemePage, ShowsThePalettesAndTheInnermostScopes) {
    ASSERT_TRUE(test_support::on_path("xvfb-run")) << "xvfb-run is missing (package xvfb, installed by scripts/setup)";
    const auto img = kit_gallery_test::shoot("theme", GetParam());
    ASSERT_FALSE(img.empty()) << "the gallery did not write a picture";
    EXPECT_EQ(img.width, 1180);
    EXPECT_EQ(img.height, 760);
    EXPECT_GT(img.colour_count(), 20u);

    struct Probe {
        const char* what;
        std::uint32_t rgb;
    };
    const Probe probes[] = {
        {"light accent_soft", 0xE2E5F8},
        {"dark accent_soft", 0x1D213B},
        {"light danger", 0xB91C1C},
        {"dark success", 0x34D399},
        {"light teal accent", 0x0B7872},
        {"dark amber accent_strong", 0xFDBA74},
        // The nested areas: outer, inner and innermost each filled by its own lookup.
        {"outer scope", test_support::rgb_of(quorv_kit::theme_with_accent(quorv_kit::dark_theme(), Accent::Teal).accent_soft)},
        {"inner scope", test_support::rgb_of(quorv_kit::theme_with_accent(quorv_kit::light_theme(), Accent::Amber).accent_soft)},
        {"innermost scope", test_support::rgb_of(quorv_kit::theme_with_accent(quorv_kit::dark_theme(), Accent::Graphite).accent_soft)},
    };
    for (const Probe& p : probes) EXPECT_TRUE(has_block(img, p.rgb)) << p.what;
}

INSTANTIATE_TEST_SUITE_P(Renderers, ThemePage, ::testing::Values("gl", "cpu"));

}  // namespace

}  // namespace theme_page_test
