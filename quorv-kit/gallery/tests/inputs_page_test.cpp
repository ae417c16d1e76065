// Page "inputs" under Xvfb, with both renderers and in three languages: both
// themes' backgrounds carry switched-on tracks and filled progress bars in
// the accent, and the success fill.
#include <gtest/gtest.h>

#include "language_shots.hpp"
#include "quorv_kit/theme.hpp"

namespace inputs_page_test {

using namespace kit_gallery_test;

class InputsPage : public ::testing::TestWithParam<Shot> {};

TEST_P(InputsPage, DrawsBothThemesUnderXvfb) {
    ASSERT_TRUE(test_support::on_path("xvfb-run")) << "xvfb-run is missing (package xvfb, installed by scripts/setup)";
    const auto img = shoot_in("inputs", GetParam());
    ASSERT_FALSE(img.empty()) << "the gallery did not write a picture";
    ASSERT_EQ(img.width, 1180);
    ASSERT_EQ(img.height, 760);
    for (const quorv_kit::Theme& theme : {quorv_kit::light_theme(), quorv_kit::dark_theme()}) {
        const char* name = theme.dark ? "dark" : "light";
        EXPECT_GT(count_near(img, rgb_of(theme.background)), 60000u) << name << ": background";
        EXPECT_GT(count_near(img, rgb_of(theme.accent)), 2000u) << name << ": switched-on tracks and accent fills";
        EXPECT_GT(count_near(img, rgb_of(theme.success)), 400u) << name << ": the success fill";
    }
}

INSTANTIATE_TEST_SUITE_P(Shots, InputsPage,
                         ::testing::Values(Shot{"gl", "en"}, Shot{"cpu", "en"}, Shot{"gl", "de"}, Shot{"gl", "pt"}),
                         [](const auto& info) { return shot_name(info.param); });

}  // namespace inputs_page_test
