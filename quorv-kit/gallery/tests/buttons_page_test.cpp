// Page "buttons" under Xvfb, with both renderers: the light and the dark
// theme's backgrounds carry Primary, Danger and disabled Primary plates.
#include <gtest/gtest.h>

#include "quorv_kit/color.hpp"
#include "quorv_kit/theme.hpp"
#include "shoot.hpp"
#include "test_support/pixel_colour.hpp"

namespace buttons_page_test {

namespace {

// The colour a plate shows over `background` at the theme's disabled opacity.
toolkit::Color32 disabled_over(toolkit::Color32 plate, toolkit::Color32 background) {
    // The faded plate's channels are added below without another multiplication by alpha, so they
    // count as already scaled by it. The background is taken as opaque.
    const toolkit::Color32 faded = plate.gamma_multiply(0.45f);
    const auto ch = [&](int i) {
        // Adding 127 rounds the division to the nearest step. With a faded alpha of 115 and a
        // background channel of 200, 200 * 140 + 127 = 28127 gives 110, where plain truncation
        // would give 109.
        return std::uint8_t(faded.rgba[i] + (background.rgba[i] * (255 - faded.a()) + 127) / 255);
    };
    return toolkit::Color32::from_rgb(ch(0), ch(1), ch(2));
}

}  // namespace

class ButtonsPage : public ::testing::TestWithParam<const char*> {};

TEST_P(ButtonsPage, DrawsBothThemesUnderXvfb) {
    ASSERT_TRUE(test_support::on_path("xvfb-run")) << "xvfb-run is missing (package xvfb, installed by scripts/setup)";
    const auto img = kit_gallery_test::shoot("buttons", GetParam());
    ASSERT_FALSE(img.empty()) << "the gallery did not write a picture";
    ASSERT_EQ(img.width, 1180);
    ASSERT_EQ(img.height, 760);
    // One picture holds both themes, so the same pixels are counted once per theme against that
    // theme's colours.
    for (const quorv_kit::Theme& theme : {quorv_kit::light_theme(), quorv_kit::dark_theme()}) {
        const auto primary = quorv_kit::button_colors(theme, quorv_kit::ButtonVariant::Primary, false);
        const auto danger = quorv_kit::button_colors(theme, quorv_kit::ButtonVariant::Danger, false);
        // The order here fixes the meaning of found[0] to found[3] in the checks below.
        const std::uint32_t want[] = {test_support::rgb_of(theme.background), test_support::rgb_of(primary.fill), test_support::rgb_of(danger.fill),
                                      test_support::rgb_of(primary.hover_fill)};
        std::size_t found[4] = {}, disabled = 0;
        const std::uint32_t off = test_support::rgb_of(disabled_over(primary.fill, theme.background));
        for (int y = 0; y < img.height; ++y) {
            for (int x = 0; x < img.width; ++x) {
                const std::uint32_t px = img.rgb(x, y);
                // These four need an exact match; each comparison adds 0 or 1.
                for (int i = 0; i < 4; ++i) found[i] += px == want[i];
                // Rounding differs by a step between the renderers.
                const auto near = [&](int shift) { return std::abs(int((px >> shift) & 255) - int((off >> shift) & 255)) <= 2; };
                // All three channels must be close: for an expected channel of 110, values from
                // 108 to 112 pass.
                disabled += near(16) && near(8) && near(0);
            }
        }
        const char* name = theme.dark ? "dark" : "light";
        // The counts are lower bounds, not exact areas, so small layout shifts don't fail the
        // test.
        EXPECT_GT(found[0], 50000u) << name << ": background";
        EXPECT_GT(found[1], 3000u) << name << ": Primary plates";
        EXPECT_GT(found[2], 3000u) << name << ": Danger plates";
        EXPECT_GT(found[3], 1000u) << name << ": hovered Primary plates";
        EXPECT_GT(disabled, 1000u) << name << ": disabled Primary plates at 45 %";
    }
}

INSTANTIATE_TEST_SUITE_P(Renderers, ButtonsPage, ::testing::Values("gl", "cpu"));

}  // namespace buttons_page_test
