// Page "select" under Xvfb, with both renderers and in three languages: the
// popup is open on the first frame, so its accent-soft check row, the accent
// selection bar and the search box's focus accent show over both themes.
#include <gtest/gtest.h>

#include <ostream>

#include <cstdlib>

#include "quorv_kit/theme.hpp"
#include "shoot.hpp"

namespace {

std::uint32_t rgb_of(toolkit::Color32 c) { return std::uint32_t(c.r()) << 16 | std::uint32_t(c.g()) << 8 | std::uint32_t(c.b()); }

std::size_t count(const test_support::Image& img, std::uint32_t rgb) {
    std::size_t n = 0;
    for (int y = 0; y < img.height; ++y) {
        for (int x = 0; x < img.width; ++x) n += img.rgb(x, y) == rgb;
    }
    return n;
}

// Pixels within 2 of `rgb` in every channel (the renderers round a step apart).
std::size_t count_near(const test_support::Image& img, std::uint32_t rgb) {
    std::size_t n = 0;
    for (int y = 0; y < img.height; ++y) {
        for (int x = 0; x < img.width; ++x) {
            const std::uint32_t px = img.rgb(x, y);
            bool near = true;
            for (int shift : {16, 8, 0}) near = near && std::abs(int((px >> shift) & 255) - int((rgb >> shift) & 255)) <= 2;
            n += near;
        }
    }
    return n;
}

// A premultiplied colour over an opaque one.
toolkit::Color32 over(toolkit::Color32 top, toolkit::Color32 under) {
    const auto ch = [&](int i) { return std::uint8_t(top.rgba[i] + (under.rgba[i] * (255 - top.a()) + 127) / 255); };
    return toolkit::Color32::from_rgb(ch(0), ch(1), ch(2));
}

struct Shot {
    const char* renderer;
    const char* language;
};
void PrintTo(const Shot& s, std::ostream* os) { *os << s.renderer << " " << s.language; }

}  // namespace

class SelectPage : public ::testing::TestWithParam<Shot> {};

TEST_P(SelectPage, ShowsThePopupOpenWithAQuery) {
    ASSERT_TRUE(test_support::on_path("xvfb-run")) << "xvfb-run is missing (package xvfb, installed by scripts/setup)";
    const Shot shot = GetParam();
    const auto img = test_support::shoot_gallery_page(
        KIT_GALLERY_PATH, "select", {"--renderer", shot.renderer, "--language", shot.language, "--pointer", "1,1"},
        std::string(SCREENSHOT_DIR) + "/kit-gallery-select-" + shot.renderer + "-" + shot.language + ".png");
    ASSERT_FALSE(img.empty()) << "the gallery did not write a picture";
    ASSERT_EQ(img.width, 1180);
    ASSERT_EQ(img.height, 760);
    const quorv_kit::Theme light = quorv_kit::light_theme(), dark = quorv_kit::dark_theme();
    EXPECT_GT(count(img, rgb_of(light.background)), 60000u);
    EXPECT_GT(count(img, rgb_of(dark.background)), 60000u);
    // The popup's plate, and in it the chosen row's soft fill.
    EXPECT_GT(count(img, rgb_of(light.surface_raised)), 20000u);
    EXPECT_GT(count_near(img, rgb_of(over(light.accent_soft.gamma_multiply(0.55f), light.surface_raised))), 300u);
    EXPECT_GT(count(img, rgb_of(light.accent)), 30u);
}

INSTANTIATE_TEST_SUITE_P(Shots, SelectPage,
                         ::testing::Values(Shot{"gl", "en"}, Shot{"cpu", "en"}, Shot{"gl", "de"}, Shot{"gl", "pt"}),
                         [](const auto& info) { return std::string(info.param.renderer) + "_" + info.param.language; });
