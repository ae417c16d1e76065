/*
 * Returns a callback that paints one frame into the caller's pixels. One renderer serves the
 * successive calls, and a frame that fails is reported on stderr by program name, not returned to
 * the caller.
 */
#include "raster_kit/shell_renderer.hpp"

#include <cstdio>
#include <memory>

#include "raster_kit/renderer.hpp"

namespace raster_kit {

std::function<void(const toolkit::FullOutput&, std::span<std::uint32_t>, std::size_t, std::size_t)> shell_renderer(
    std::string program) {
    // std::function needs a callable that can be copied, so the renderer is held by shared pointer
    // and copies of the callback paint through the same one.
    auto renderer = std::make_shared<RasterRenderer>(new_raster_renderer(false));
    return [renderer, program = std::move(program)](const toolkit::FullOutput& out, std::span<std::uint32_t> pixels,
                                                    std::size_t width, std::size_t height) {
        const auto view = new_surface_view(pixels.data(), pixels.size(), width, height);
        if (!view) return;
        if (auto ok = render_primitives(*renderer, *view, out.primitives, out.textures_delta, out.pixels_per_point); !ok) {
            std::fprintf(stderr, "%s: frame dropped: %s\n", program.c_str(), ok.error().text().c_str());
        }
    };
}

}  // namespace raster_kit
