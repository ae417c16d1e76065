// Page "widgets" under Xvfb with both renderers: the centre pixel of an LED
// that is off shows the theme's border, one that is lit shows the LED colour
// lightened by its specular spot, on the light and the dark theme. The LEDs are
// found in a headless run of the same page by their accessible names.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "kit_gallery.hpp"
#include "quorv_kit/language.hpp"
#include "quorv_kit/theme.hpp"
#include "shoot.hpp"
#include "test_support/pixel_colour.hpp"
#include "toolkit/accessibility.hpp"

namespace widgets_page_test {

namespace {

using toolkit::Color32;

// The pixel is the colour moved toward white by one common amount (the
// specular spot over the lit LED; the spot is thinner than a pixel row, so
// its edge decides how far).
bool whitened(std::uint32_t px, Color32 colour) {
    const int c[3] = {colour.r(), colour.g(), colour.b()};
    const int p[3] = {int(px >> 16 & 255), int(px >> 8 & 255), int(px & 255)};
    int widest = 0;
    for (int i = 1; i < 3; ++i) widest = 255 - c[i] > 255 - c[widest] ? i : widest;
    const float t = float(p[widest] - c[widest]) / float(255 - c[widest]);
    if (!(t > 0.05f && t < 0.95f)) return false;
    for (int i = 0; i < 3; ++i) {
        if (std::abs(float(c[i]) + t * float(255 - c[i]) - float(p[i])) > 6.0f) return false;
    }
    return true;
}

bool near(std::uint32_t a, std::uint32_t b, int tolerance) {
    for (int shift : {16, 8, 0}) {
        if (std::abs(int((a >> shift) & 255) - int((b >> shift) & 255)) > tolerance) return false;
    }
    return true;
}

// Where the page puts the switch named `label`: its centre, in points (= pixels here).
std::optional<toolkit::Pos2> switch_centre(const std::string& label) {
    toolkit::Context ctx;
    if (!kit_gallery::load_fonts(ctx)) return std::nullopt;
    kit_gallery::select_page(ctx, *kit_gallery::page_index("widgets"));
    quorv_kit::set_language(ctx, quorv_kit::Language::English);
    quorv_kit::ThemeChoice still = kit_gallery::appearance(ctx);
    still.reduced_motion = true;
    kit_gallery::set_appearance(ctx, still);
    toolkit::enable_accessibility(ctx, true);
    for (int i = 0; i < 3; ++i) kit_gallery::headless_frame(ctx, {1180, 760}, 1.0f, 0.0, toolkit::Pos2{1, 1});
    for (const auto& [id, node] : toolkit::accessibility_output(ctx).nodes) {
        if (node.label == label) return node.bounds.center();
    }
    return std::nullopt;
}

}  // namespace

class WidgetsPage : public ::testing::TestWithParam<const char*> {};

TEST_P(WidgetsPage, LedCentresShowOffAndLitUnderXvfb) {
    ASSERT_TRUE(test_support::on_path("xvfb-run")) << "xvfb-run is missing (package xvfb, installed by scripts/setup)";
    const auto img = studio_gallery_test::shoot("widgets", "en", GetParam());
    ASSERT_FALSE(img.empty()) << "the gallery did not write a picture";
    ASSERT_EQ(img.width, 1180);
    ASSERT_EQ(img.height, 760);
    EXPECT_GT(img.colour_count(), 200u);
    for (const quorv_kit::Theme& theme : {quorv_kit::light_theme(), quorv_kit::dark_theme()}) {
        const std::string name = theme.dark ? "dark" : "light";
        const auto off = switch_centre("off " + name + " 0");
        const auto lit = switch_centre("lit " + name + " 0");
        ASSERT_TRUE(off && lit) << name << ": switches not found";
        const std::uint32_t off_px = img.rgb(int(off->x), int(off->y));
        const std::uint32_t lit_px = img.rgb(int(lit->x), int(lit->y));
        EXPECT_TRUE(near(off_px, test_support::rgb_of(theme.border), 2)) << name << " off: " << std::hex << off_px;
        EXPECT_TRUE(whitened(lit_px, theme.accent)) << name << " lit: " << std::hex << lit_px;
    }
}

INSTANTIATE_TEST_SUITE_P(Renderers, WidgetsPage, ::testing::Values("gl", "cpu"));

}  // namespace widgets_page_test
