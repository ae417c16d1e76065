// The studio gallery program: its options and every page headless.
#include <gtest/gtest.h>

#include "kit_gallery.hpp"
#include "quorv_kit/language.hpp"
#include "shoot.hpp"
#include "test_support/tree_paths.hpp"

namespace gallery_test {

namespace {

using quorv_kit::Language;

// Tests the gallery from two sides: the built program is started with bad options and must exit
// with status 2, and the registered pages are laid out in this process, one frame per page and
// language. Each frame gets a fresh Context, so neither page nor language carries over.
TEST(StudioGallery, RefusesAnUnknownPageOrLanguage) {
    EXPECT_EQ(test_support::run_and_wait({test_support::in_tree(STUDIO_GALLERY_PATH), "--page", "nonesuch", "--screenshot", "/dev/null"}), 2);
    EXPECT_EQ(test_support::run_and_wait({test_support::in_tree(STUDIO_GALLERY_PATH), "--language", "xx", "--screenshot", "/dev/null"}), 2);
    EXPECT_EQ(test_support::run_and_wait({test_support::in_tree(STUDIO_GALLERY_PATH), "--language"}), 2);
}

TEST(StudioGallery, EveryPageDrawsHeadlessInEveryLanguage) {
    // Guards the loops below: with no page registered they would run zero times and the test would
    // pass without drawing.
    ASSERT_TRUE(kit_gallery::page_index("texts"));
    for (std::size_t i = 0; i < kit_gallery::pages().size(); ++i) {
        for (std::size_t l = 0; l < quorv_kit::LANGUAGE_COUNT; ++l) {
            toolkit::Context ctx;
            ASSERT_TRUE(kit_gallery::load_fonts(ctx));
            kit_gallery::select_page(ctx, i);
            quorv_kit::set_language(ctx, Language(l));
            const auto out = kit_gallery::headless_frame(ctx, {1180, 760}, 1.0f, 0.0);
            EXPECT_FALSE(out.primitives.empty()) << kit_gallery::pages()[i].name << ' ' << l;
        }
    }
}

}  // namespace

}  // namespace gallery_test
