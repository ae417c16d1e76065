/*
 * Wraps a caller's pixel buffer in a view, refusing a zero side first because width - 1 and height
 * - 1 are unsigned and would wrap around.
 */
#include "raster_kit/surface.hpp"

namespace raster_kit {

std::expected<SurfaceView, RenderError> new_surface_view(std::uint32_t* pixels, std::size_t length,
                                                         std::size_t width, std::size_t height) {
    if (width == 0) return std::unexpected(RenderError{RenderErrorKind::ZeroWidth});
    if (height == 0) return std::unexpected(RenderError{RenderErrorKind::ZeroHeight});
    return SurfaceView{pixels, length, width, height, width - 1, height - 1};
}

}  // namespace raster_kit
