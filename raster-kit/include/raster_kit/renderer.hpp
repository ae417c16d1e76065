#pragma once
// The CPU renderer: one frame of the toolkit's output (clipped triangle
// meshes and texture updates) into 32-bit premultiplied pixels, without a
// GPU. One renderer per editor, used from one thread at a time.
//
// Frame to frame it keeps its own frame buffer in the target's size, a grid
// of 64 × 64 tiles over it, the textures and a cache of rasterised layers,
// one per clipped primitive. A frame rasterises only primitives that changed
// (a primitive that comes back word for word at its place is known again by
// comparing it with what its layer was made from), composites again only the
// part of each tile where they changed (or left), and then blends the tiles
// that any layer covers over the caller's target; tiles nothing covers are
// left untouched.
//
// The caller's side of that: pass the same target every frame, zero all of
// it whenever its size changes, and paint an opaque background into it
// before each frame. (The frame buffer is blended over the target, so
// without the background translucent pixels would build up frame after
// frame.)
#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <vector>

#include "raster_kit/color.hpp"
#include "raster_kit/error.hpp"
#include "raster_kit/layers.hpp"
#include "raster_kit/surface.hpp"
#include "raster_kit/texture.hpp"
#include "toolkit/mesh.hpp"

namespace raster_kit {

struct RasterRenderer {
    std::vector<std::uint8_t> tile_flags;    // TILE_DIRTY | TILE_COVERED per tile, row-major
    // Per tile, the part of it (in frame-buffer pixels) composited again this
    // frame: every pixel that may differ from the last frame's; empty when
    // the tile is not dirty.
    std::vector<PixelRect> tile_boxes;
    toolkit::PixelBuffer frame_buffer;        // width × height after the first frame
    std::uint64_t width = 0, height = 0, width_m1 = 0, height_m1 = 0;  // 0 before the first frame
    TextureStore textures;
    LayerCache layers;
    std::unique_ptr<BitmapPool> spare_bitmaps = std::make_unique<BitmapPool>();  // at most two frames' worth
    std::uint64_t tiles_across = 0, tiles_down = 0;
    float width_f = 0.0f, height_f = 0.0f;
    bool swap_red_blue = false;  // bytes 0 and 2 of every colour exchanged on input
    bool resized = false;        // the size changed in the last frame
    float pixels_per_point = 0.0f;  // the last frame's
    SimdLevel level = SimdLevel::Scalar;

    // The target render_primitives_kept drew last, and over which background.
    const std::uint32_t* kept_pixels = nullptr;
    std::uint32_t kept_background = 0;

    // What the last frame did.
    std::uint64_t new_layer_count = 0;      // layers rasterised
    std::uint64_t composited_tile_count = 0;  // tiles composited again
};

// With swap_red_blue the target's bytes are blue, green, red, alpha.
RasterRenderer new_raster_renderer(bool swap_red_blue);

// Bytes the renderer holds: frame buffer, layers (bitmaps and mesh copies),
// kept bitmaps and textures.
std::size_t renderer_memory(const RasterRenderer& renderer);

// Renders one frame into the target (width × height pixels of the editor's
// client area). A frame the renderer cannot take (a zero size, pixels per
// point not above 0, a target length other than width × height, or a
// texture delta the toolkit would never send) is refused as a whole: the
// renderer and the target stay as they were, and the error carries the text
// of the broken assertion.
std::expected<void, RenderError> render_primitives(RasterRenderer& renderer, const SurfaceView& target,
                                                   std::span<const toolkit::ClippedPrimitive> primitives,
                                                   const toolkit::TexturesDelta& delta, float pixels_per_point);

// As render_primitives over a target painted `background` (opaque, in the
// target's byte order) first, for a caller that otherwise leaves its target
// as the last frame left it: the renderer paints the background itself, and
// only into the tiles that changed when the target is the one it drew last,
// at the same size and over the same background; everywhere otherwise. The
// pixels are the same as render_primitives gives.
std::expected<void, RenderError> render_primitives_kept(RasterRenderer& renderer, const SurfaceView& target,
                                                        std::uint32_t background,
                                                        std::span<const toolkit::ClippedPrimitive> primitives,
                                                        const toolkit::TexturesDelta& delta, float pixels_per_point);

}  // namespace raster_kit
