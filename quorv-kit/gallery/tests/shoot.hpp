#pragma once
// One kit-gallery page shot under Xvfb, with either renderer.

#include <string>

#include "test_support/screenshot.hpp"

namespace kit_gallery_test {

// Shoots `page` at 1180×760 after three frames into SCREENSHOT_DIR; an empty
// image when the program failed (the test reports why).
inline test_support::Image shoot(const std::string& page, const std::string& renderer = "gl",
                                 const std::string& pointer = "1,1") {
    const std::string png = std::string(SCREENSHOT_DIR) + "/kit-gallery-" + page + "-" + renderer + ".png";
    const int rc = test_support::shoot_under_xvfb(
        KIT_GALLERY_PATH, {"--page", page, "--renderer", renderer, "--size", "1180x760", "--frames", "3", "--pointer", pointer},
        png);
    if (rc != 0) return {};
    return test_support::load_png(png);
}

}  // namespace kit_gallery_test
