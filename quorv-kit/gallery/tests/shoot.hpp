#pragma once
// One kit-gallery page shot under Xvfb, with either renderer.

#include <string>

#include "test_support/screenshot.hpp"
#include "test_support/tree_paths.hpp"

namespace kit_gallery_test {

// Shoots `page` at 1180×760 after three frames into SCREENSHOT_DIR; an empty
// image when the program failed (the test reports why).
inline test_support::Image shoot(const std::string& page, const std::string& renderer = "gl",
                                 const std::string& pointer = "1,1") {
    return test_support::shoot_gallery_page(test_support::in_tree(KIT_GALLERY_PATH), page, {"--renderer", renderer, "--pointer", pointer},
                                            std::string(test_support::in_tree(SCREENSHOT_DIR)) + "/kit-gallery-" + page + "-" + renderer + ".png");
}

}  // namespace kit_gallery_test
