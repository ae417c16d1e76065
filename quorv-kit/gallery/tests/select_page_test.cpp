// Page "select" under Xvfb, with both renderers and in three languages: the
// popup is open on the first frame, so its plate, the chosen row's soft fill
// and the accent of the open field show beside both themes' backgrounds.
#include <gtest/gtest.h>

#include "language_shots.hpp"
#include "quorv_kit/theme.hpp"

namespace select_page_test {

using namespace kit_gallery_test;

namespace {

// A premultiplied colour over an opaque one.
toolkit::Color32 over(toolkit::Color32 top, toolkit::Color32 under) {
    const auto ch = [&](int i) { return std::uint8_t(top.rgba[i] + (under.rgba[i] * (255 - top.a()) + 127) / 255); };
    return toolkit::Color32::from_rgb(ch(0), ch(1), ch(2));
}

}  // namespace

class SelectPage : public ::testing::TestWithParam<Shot> {};

TEST_P(SelectPage, ShowsThePopupOpenWithAQuery) {
    ASSERT_TRUE(test_support::on_path("xvfb-run")) << "xvfb-run is missing (package xvfb, installed by scripts/setup)";
    const auto img = shoot_in("select", GetParam());
    ASSERT_FALSE(img.empty()) << "the gallery did not write a picture";
    ASSERT_EQ(img.width, 1180);
    ASSERT_EQ(img.height, 760);
    const quorv_kit::Theme light = quorv_kit::light_theme(), dark = quorv_kit::dark_theme();
    EXPECT_GT(count_near(img, rgb_of(light.background)), 60000u);
    EXPECT_GT(count_near(img, rgb_of(dark.background)), 60000u);
    EXPECT_GT(count_near(img, rgb_of(light.surface_raised)), 20000u);
    // Rounding differs by a step between the renderers.
    EXPECT_GT(count_near(img, rgb_of(over(light.accent_soft.gamma_multiply(0.55f), light.surface_raised)), 2), 300u);
    EXPECT_GT(count_near(img, rgb_of(light.accent)), 30u);
}

INSTANTIATE_TEST_SUITE_P(Shots, SelectPage,
                         ::testing::Values(Shot{"gl", "en"}, Shot{"cpu", "en"}, Shot{"gl", "de"}, Shot{"gl", "pt"}),
                         [](const auto& info) { return shot_name(info.param); });

}  // namespace select_page_test
