// Page "menus": headless, the light bar's Voice menu opens with its submenu
// and a focused row; under Xvfb with both renderers, both themes' menu
// surfaces and the light menu's focus ring show.
#include <gtest/gtest.h>

#include "kit_gallery.hpp"
#include "quorv_kit/theme.hpp"
#include "shoot.hpp"
#include "test_support/pixel_colour.hpp"
#include "toolkit/focus.hpp"
#include "toolkit/popup.hpp"

namespace menus_page_test {

TEST(MenusPage, OpensItsMenuWithASubmenuAndAFocusedRow) {
    toolkit::Context ctx;
    ASSERT_TRUE(kit_gallery::load_fonts(ctx));
    kit_gallery::select_page(ctx, *kit_gallery::page_index("menus"));
    // The frames run at 0.0, 0.1 and 0.2 s on one context, so both checks below see the state left
    // by the last.
    for (int i = 0; i < 3; ++i) kit_gallery::headless_frame(ctx, {1180, 760}, 1.0f, 0.1 * i, toolkit::Pos2{1, 1});
    EXPECT_TRUE(toolkit::any_popup_open(ctx));
    EXPECT_FALSE(toolkit::focused_id(ctx).is_null());
}

// The parameter is the renderer name handed to shoot. GoogleTest prefixes the instantiated suite
// with "Renderers/", which keeps it apart from the plain MenusPage test above.
class MenusPage : public ::testing::TestWithParam<const char*> {};

TEST_P(MenusPage, DrawsBothThemesUnderXvfb) {
    ASSERT_TRUE(test_support::on_path("xvfb-run")) << "xvfb-run is missing (package xvfb, installed by scripts/setup)";
    const auto img = kit_gallery_test::shoot("menus", GetParam());
    ASSERT_FALSE(img.empty()) << "the gallery did not write a picture";
    ASSERT_EQ(img.width, 1180);
    ASSERT_EQ(img.height, 760);
    const quorv_kit::Theme light = quorv_kit::light_theme(), dark = quorv_kit::dark_theme();
    // The order here fixes the meaning of found[0] to found[3] in the checks below.
    const std::uint32_t want[] = {test_support::rgb_of(light.surface_raised), test_support::rgb_of(dark.surface_raised), test_support::rgb_of(dark.background),
                                  test_support::rgb_of(light.accent)};
    std::size_t found[4] = {};
    for (int y = 0; y < img.height; ++y) {
        for (int x = 0; x < img.width; ++x) {
            // Only exact matches count, so anti-aliased edge pixels blended with a neighbour add
            // nothing; each comparison adds 0 or 1.
            for (int i = 0; i < 4; ++i) found[i] += img.rgb(x, y) == want[i];
        }
    }
    // The bounds are strict and absolute: 20000 is about 2.2% of the 896800 pixels, so they depend
    // on the size asserted above.
    EXPECT_GT(found[0], 20000u) << "light menu surfaces";
    EXPECT_GT(found[1], 20000u) << "dark menu surface";
    EXPECT_GT(found[2], 50000u) << "dark background";
    EXPECT_GT(found[3], 200u) << "the focused row's ring";
}

INSTANTIATE_TEST_SUITE_P(Renderers, MenusPage, ::testing::Values("gl", "cpu"));

}  // namespace menus_page_test
