#pragma once
// Headless pictures of the views: a frame's primitives painted by the CPU
// renderer over a backdrop, and, with BV_RACK_PICTURES=<folder>, written
// there as PNG to look at. The PNG writer's implementation lives in one
// test file of the program.
#include <stb_image_write.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "raster_kit/renderer.hpp"
#include "toolkit/color.hpp"
#include "toolkit/output.hpp"

namespace views_test {

struct Picture {
    int width = 0, height = 0;
    std::vector<std::uint32_t> pixels;
    Picture(int w, int h) : width(w), height(h), pixels(std::size_t(w) * std::size_t(h), 0) {}
    toolkit::Color32 at(int x, int y) const {
        return toolkit::Color32::from_u32(pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)]);
    }
};

// The frame's output over a fresh backdrop.
inline void render_frame(raster_kit::RasterRenderer& renderer, Picture& picture, const toolkit::FullOutput& out,
                         toolkit::Color32 backdrop) {
    std::fill(picture.pixels.begin(), picture.pixels.end(), backdrop.to_u32());
    const auto surface = raster_kit::new_surface_view(picture.pixels.data(), picture.pixels.size(), picture.width, picture.height);
    EXPECT_TRUE(surface.has_value());
    EXPECT_TRUE(raster_kit::render_primitives(renderer, *surface, out.primitives, out.textures_delta, out.pixels_per_point)
                    .has_value());
}

inline void write_if_asked(const Picture& picture, std::string_view name) {
    const char* folder = std::getenv("BV_RACK_PICTURES");
    if (folder == nullptr) return;
    const std::string path = std::string(folder) + "/" + std::string(name) + ".png";
    stbi_write_png(path.c_str(), picture.width, picture.height, 4, picture.pixels.data(), picture.width * 4);
}

}  // namespace views_test
