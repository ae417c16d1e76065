// Page "texts" under Xvfb in Japanese, German and Russian.
#include <gtest/gtest.h>

#include "shoot.hpp"

namespace texts_page_test {

class TextsPage : public ::testing::TestWithParam<const char*> {};

TEST_P(TextsPage, DrawsUnderXvfb) {
    ASSERT_TRUE(test_support::on_path("xvfb-run")) << "xvfb-run is missing (package xvfb, installed by scripts/setup)";
    const auto img = studio_gallery_test::shoot("texts", GetParam());
    ASSERT_FALSE(img.empty()) << "the gallery did not write a picture";
    EXPECT_EQ(img.width, 1180);
    EXPECT_EQ(img.height, 760);
    // Text in two colours over the page, antialiased.
    EXPECT_GT(img.colour_count(), 40u);
}

INSTANTIATE_TEST_SUITE_P(Languages, TextsPage, ::testing::Values("ja", "de", "ru"));

}  // namespace texts_page_test
