#pragma once
// Pages shot in several languages: which renderer and language a shot uses,
// the shot itself, and pixel counts over it.
#include <cstdint>
#include <cstdlib>
#include <ostream>
#include <string>

#include "shoot.hpp"
#include "toolkit/color.hpp"
#include "test_support/tree_paths.hpp"

namespace kit_gallery_test {

struct Shot {
    const char* renderer;
    const char* language;
};
inline void PrintTo(const Shot& s, std::ostream* os) { *os << s.renderer << " " << s.language; }
inline std::string shot_name(const Shot& s) { return std::string(s.renderer) + "_" + s.language; }

// `page` at 1180×760 with the renderer and language of `shot`.
inline test_support::Image shoot_in(const std::string& page, const Shot& shot) {
    return test_support::shoot_gallery_page(
        test_support::in_tree(KIT_GALLERY_PATH), page, {"--renderer", shot.renderer, "--language", shot.language, "--pointer", "1,1"},
        std::string(test_support::in_tree(SCREENSHOT_DIR)) + "/kit-gallery-" + page + "-" + shot.renderer + "-" + shot.language + ".png");
}

inline std::uint32_t rgb_of(toolkit::Color32 c) {
    return std::uint32_t(c.r()) << 16 | std::uint32_t(c.g()) << 8 | std::uint32_t(c.b());
}

// Pixels within `tolerance` of `rgb` in every channel.
inline std::size_t count_near(const test_support::Image& img, std::uint32_t rgb, int tolerance = 0) {
    std::size_t n = 0;
    for (int y = 0; y < img.height; ++y) {
        for (int x = 0; x < img.width; ++x) {
            const std::uint32_t px = img.rgb(x, y);
            bool near = true;
            for (int shift : {16, 8, 0}) {
                near = near && std::abs(int((px >> shift) & 255) - int((rgb >> shift) & 255)) <= tolerance;
            }
            n += near;
        }
    }
    return n;
}

}  // namespace kit_gallery_test
