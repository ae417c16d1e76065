#pragma once
// One studio-gallery page shot under Xvfb in a language.

#include <string>

#include "test_support/screenshot.hpp"
#include "test_support/tree_paths.hpp"

namespace studio_gallery_test {

// Shoots `page` at 1180×760 after three frames into SCREENSHOT_DIR; an empty
// image when the program failed (the test reports why).
inline test_support::Image shoot(const std::string& page, const std::string& language,
                                 const std::string& renderer = "gl") {
    return test_support::shoot_gallery_page(
        test_support::in_tree(STUDIO_GALLERY_PATH), page, {"--language", language, "--renderer", renderer, "--pointer", "1,1"},
        std::string(test_support::in_tree(SCREENSHOT_DIR)) + "/studio-gallery-" + page + "-" + language + "-" + renderer + ".png");
}

}  // namespace studio_gallery_test
