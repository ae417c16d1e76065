// Page "theme" under Xvfb, with both renderers.
#include <gtest/gtest.h>

#include "shoot.hpp"

class ThemePage : public ::testing::TestWithParam<const char*> {};

TEST_P(ThemePage, DrawsUnderXvfb) {
    ASSERT_TRUE(test_support::on_path("xvfb-run")) << "xvfb-run is missing (package xvfb, installed by scripts/setup)";
    const auto img = kit_gallery_test::shoot("theme", GetParam());
    ASSERT_FALSE(img.empty()) << "the gallery did not write a picture";
    EXPECT_EQ(img.width, 1180);
    EXPECT_EQ(img.height, 760);
    EXPECT_GT(img.colour_count(), 20u);
}

INSTANTIATE_TEST_SUITE_P(Renderers, ThemePage, ::testing::Values("gl", "cpu"));
