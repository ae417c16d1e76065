// Page "dialogs" under Xvfb, with both renderers: on each theme the settled
// stages show their status strip under the full veil, the stage caught 0.08 s
// into the modal's entrance under a lighter one, and the cards and the Danger
// button their own colours.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "quorv_kit/color.hpp"
#include "quorv_kit/dialog_motion.hpp"
#include "quorv_kit/theme.hpp"
#include "shoot.hpp"
#include "test_support/pixel_colour.hpp"
#include "test_support/tree_paths.hpp"

namespace dialogs_page_test {

namespace {

using toolkit::Color32;

// The veil of `strength` over an opaque colour, blended as the renderers do.
std::uint32_t veiled(Color32 under, bool dark, float strength) {
    const auto alpha = std::uint8_t(std::lround((dark ? 128.0f : 52.0f) * strength));
    const Color32 veil = dark ? Color32::from_srgba_unmultiplied(8, 10, 14, alpha) : Color32::from_srgba_unmultiplied(15, 20, 30, alpha);
    const auto ch = [&](int i) { return std::uint32_t(veil.rgba[i] + (under.rgba[i] * (255 - veil.a()) + 127) / 255); };
    return ch(0) << 16 | ch(1) << 8 | ch(2);
}

bool near(std::uint32_t a, std::uint32_t b) {
    for (const int shift : {16, 8, 0}) {
        if (std::abs(int((a >> shift) & 255) - int((b >> shift) & 255)) > 2) return false;
    }
    return true;
}

}  // namespace

class DialogsPage : public ::testing::TestWithParam<const char*> {};

TEST_P(DialogsPage, ShowsSettledAndEnteringDialogsOnBothThemes) {
    ASSERT_TRUE(test_support::on_path("xvfb-run")) << "xvfb-run is missing (package xvfb, installed by scripts/setup)";
    // Tall enough for both themes' stages, now that each dialog has its own width.
    const std::string renderer = GetParam();
    const auto img = test_support::shoot_gallery_page(test_support::in_tree(KIT_GALLERY_PATH), "dialogs", {"--renderer", renderer, "--size", "1180x1440"},
                                                      std::string(test_support::in_tree(SCREENSHOT_DIR)) + "/kit-gallery-dialogs-" + renderer + ".png");
    ASSERT_FALSE(img.empty()) << "the gallery did not write a picture";
    ASSERT_EQ(img.width, 1180);
    ASSERT_EQ(img.height, 1440);
    const float entering = quorv_kit::modal_motion_at(0.08).scrim;
    ASSERT_LT(entering, 0.95f);
    for (const quorv_kit::Theme& base : {quorv_kit::light_theme(), quorv_kit::dark_theme()}) {
        const quorv_kit::Theme theme = quorv_kit::theme_with_accent(base, quorv_kit::Accent::Blue);
        // The stages' accent status strip, under the veil.
        const std::uint32_t settled_veil = veiled(theme.accent, theme.dark, 1.0f);
        const std::uint32_t entering_veil = veiled(theme.accent, theme.dark, entering);
        ASSERT_FALSE(near(settled_veil, entering_veil));
        const std::uint32_t card = test_support::rgb_of(theme.surface_raised);
        const std::uint32_t danger = test_support::rgb_of(quorv_kit::button_colors(theme, quorv_kit::ButtonVariant::Danger, false).fill);
        std::size_t found[4] = {};
        for (int y = 0; y < img.height; ++y) {
            for (int x = 0; x < img.width; ++x) {
                const std::uint32_t px = img.rgb(x, y);
                found[0] += near(px, settled_veil);
                found[1] += near(px, entering_veil);
                found[2] += px == card;
                found[3] += px == danger;
            }
        }
        const char* name = theme.dark ? "dark" : "light";
        EXPECT_GT(found[0], 6000u) << name << ": the strip under the settled veil";
        EXPECT_GT(found[1], 1500u) << name << ": the strip under the entering veil";
        EXPECT_GT(found[2], 60000u) << name << ": cards and panels";
        EXPECT_GT(found[3], 400u) << name << ": the Danger button";
    }
}

INSTANTIATE_TEST_SUITE_P(Renderers, DialogsPage, ::testing::Values("gl", "cpu"));

}  // namespace dialogs_page_test
