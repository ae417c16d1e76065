// Page "fields" under Xvfb, with both renderers: the dark theme's field
// bodies, the tinted caption cards of both themes and the compact empty
// state's badges show in their own colours.
#include <gtest/gtest.h>

#include "quorv_kit/color.hpp"
#include "quorv_kit/theme.hpp"
#include "shoot.hpp"
#include "test_support/pixel_colour.hpp"

namespace fields_page_test {

namespace {

}  // namespace

class FieldsPage : public ::testing::TestWithParam<const char*> {};

TEST_P(FieldsPage, DrawsFieldsCardsAndStatesOnBothThemes) {
    ASSERT_TRUE(test_support::on_path("xvfb-run")) << "xvfb-run is missing (package xvfb, installed by scripts/setup)";
    const auto img = kit_gallery_test::shoot("fields", GetParam());
    ASSERT_FALSE(img.empty()) << "the gallery did not write a picture";
    ASSERT_EQ(img.width, 1180);
    ASSERT_EQ(img.height, 760);

    const quorv_kit::Theme dark = quorv_kit::dark_theme();
    // Nine dark fields and frames, each some 260 x 20 points of body.
    EXPECT_GT(img.count(test_support::rgb_of(quorv_kit::mix_color(dark.background, dark.surface, 0.34f))), 25000u) << "dark field bodies";
    for (const quorv_kit::Theme& th : {quorv_kit::light_theme(), dark}) {
        const char* name = th.dark ? "dark" : "light";
        const toolkit::Color32 card = th.dark ? th.surface : th.background;
        EXPECT_GT(img.count(test_support::rgb_of(quorv_kit::mix_color(card, th.warning, th.dark ? 0.14f : 0.08f))), 5000u)
            << name << ": the tinted caption card";
        EXPECT_GT(img.count(test_support::rgb_of(quorv_kit::mix_color(th.surface, th.accent, th.dark ? 0.16f : 0.10f))), 400u)
            << name << ": the empty state's badge";
    }
}

INSTANTIATE_TEST_SUITE_P(Renderers, FieldsPage, ::testing::Values("gl", "cpu"));

}  // namespace fields_page_test
