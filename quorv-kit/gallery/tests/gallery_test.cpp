// The gallery program itself: its options and that every page draws.
#include <gtest/gtest.h>

#include "kit_gallery.hpp"
#include "shoot.hpp"
#include "test_support/tree_paths.hpp"

namespace gallery_test {

// Each case expects the status 2 that run_program returns for a bad command line: a name that
// page_index doesn't find, an option with nothing after it, and a renderer other than gl or cpu.
TEST(KitGallery, RefusesAnUnknownPageOrRendererAndAMissingValue) {
    EXPECT_EQ(test_support::run_and_wait({test_support::in_tree(KIT_GALLERY_PATH), "--page", "nonesuch", "--screenshot", "/dev/null"}), 2);
    EXPECT_EQ(test_support::run_and_wait({test_support::in_tree(KIT_GALLERY_PATH), "--page"}), 2);
    EXPECT_EQ(test_support::run_and_wait({test_support::in_tree(KIT_GALLERY_PATH), "--renderer", "vulkan", "--screenshot", "/dev/null"}), 2);
}

TEST(KitGallery, EveryPageDrawsHeadless) {
    for (std::size_t i = 0; i < kit_gallery::pages().size(); ++i) {
        // A fresh context for each page keeps state from one page out of the next; fonts and page
        // must be set before the frame is drawn.
        toolkit::Context ctx;
        ASSERT_TRUE(kit_gallery::load_fonts(ctx));
        kit_gallery::select_page(ctx, i);
        const auto out = kit_gallery::headless_frame(ctx, {1180, 760}, 1.0f, 0.0);
        EXPECT_FALSE(out.primitives.empty()) << kit_gallery::pages()[i].name;
    }
}

}  // namespace gallery_test
