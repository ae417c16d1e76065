#pragma once
// Counting known colours in a page's screenshot.

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <cstdlib>

#include "test_support/screenshot.hpp"
#include "toolkit/color.hpp"

namespace studio_gallery_test {

inline std::uint32_t rgb_of(toolkit::Color32 c) {
    return std::uint32_t(c.r()) << 16 | std::uint32_t(c.g()) << 8 | std::uint32_t(c.b());
}

// A premultiplied colour over an opaque one, as the renderers blend. Linear
// fades of bright colours carry more light than their alpha, so a channel
// can saturate.
inline toolkit::Color32 over(toolkit::Color32 top, toolkit::Color32 below) {
    const auto ch = [&](int i) {
        return std::uint8_t(std::min(255, top.rgba[i] + (below.rgba[i] * (255 - top.a()) + 127) / 255));
    };
    return toolkit::Color32::from_rgb(ch(0), ch(1), ch(2));
}

// Pixels within `tolerance` of the colour on each channel (rounding differs
// by a step or two between the renderers).
inline std::size_t count_near(const test_support::Image& img, toolkit::Color32 colour, int tolerance = 2) {
    const std::uint32_t want = rgb_of(colour);
    std::size_t n = 0;
    for (int y = 0; y < img.height; ++y) {
        for (int x = 0; x < img.width; ++x) {
            const std::uint32_t px = img.rgb(x, y);
            bool near = true;
            for (int shift : {16, 8, 0}) near = near && std::abs(int((px >> shift) & 255) - int((want >> shift) & 255)) <= tolerance;
            n += near;
        }
    }
    return n;
}

// Test names for (language, renderer) parameters: "zh_CN_gl".
inline std::string language_renderer_name(const std::pair<const char*, const char*>& p) {
    std::string name = std::string(p.first) + "_" + p.second;
    for (char& c : name) {
        if (c == '-') c = '_';
    }
    return name;
}

}  // namespace studio_gallery_test
