#pragma once
// A view of pixels someone else owns: rows top to bottom, stride = width.
#include <cstddef>
#include <cstdint>
#include <expected>

#include "raster_kit/error.hpp"

namespace raster_kit {

struct SurfaceView {
    std::uint32_t* pixels = nullptr;
    std::size_t length = 0;  // pixels behind the pointer
    std::size_t width = 0;   // at least 1
    std::size_t height = 0;  // at least 1
    std::size_t width_m1 = 0;
    std::size_t height_m1 = 0;
};

// The length is not checked against width × height here: the frame
// conversion checks the target, and the layers are made to size.
std::expected<SurfaceView, RenderError> new_surface_view(std::uint32_t* pixels, std::size_t length,
                                                         std::size_t width, std::size_t height);

}  // namespace raster_kit
