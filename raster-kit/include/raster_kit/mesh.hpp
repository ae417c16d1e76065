#pragma once
// One mesh, already in pixel space, drawn into a target triangle by
// triangle: each triangle (or pair forming an axis-aligned rectangle) goes to
// the span kernel its colours, texture coordinates and opacity call for.
#include <cstdint>
#include <vector>

#include "raster_kit/color.hpp"
#include "raster_kit/surface.hpp"
#include "raster_kit/texture.hpp"
#include "toolkit/mesh.hpp"

namespace raster_kit {

// A toolkit mesh with positions in pixels, colours in the renderer's byte
// order and every triangle wound so that its doubled signed area is not
// negative.
struct PixelMesh {
    toolkit::TextureId texture_id;
    std::vector<std::uint32_t> indices;
    std::vector<toolkit::Vertex> vertices;
};

struct ClipRect {
    float min_x = 0.0f, min_y = 0.0f, max_x = 0.0f, max_y = 0.0f;
};

// Draws the mesh into the target inside the clip, every position moved by
// the offset; `large` selects 1/4-pixel set-up instead of 1/256. A mesh whose
// texture is not stored draws nothing, and so do triangles with an index
// past the vertex list, non-finite positions or empty bounds; a trailing
// group of fewer than three indices is not drawn.
void raster_layer_mesh(bool large, SimdLevel level, const TextureMap& textures, const SurfaceView& target,
                       const ClipRect& clip, const PixelMesh& mesh, float offset_x, float offset_y);
// Pixels of a target, max exclusive.
struct OpaqueArea {
    std::uint64_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool empty() const noexcept { return x1 <= x0 || y1 <= y0; }
    friend bool operator==(const OpaqueArea&, const OpaqueArea&) = default;
};

// As raster_layer_mesh into a target whose pixels are undefined: it comes
// out as drawn over transparent black. Where the first drawing is an opaque
// rectangle (a panel under the rest), the pixels it stores are not cleared
// first, and its box is returned: every pixel in it ends opaque. Empty
// otherwise.
OpaqueArea raster_new_layer_mesh(bool large, SimdLevel level, const TextureMap& textures, const SurfaceView& target,
                                 const ClipRect& clip, const PixelMesh& mesh, float offset_x, float offset_y);
void raster_mesh(SimdLevel level, const TextureMap& textures, const SurfaceView& target, const ClipRect& clip,
                 const PixelMesh& mesh, float offset_x, float offset_y);
void raster_mesh_large(SimdLevel level, const TextureMap& textures, const SurfaceView& target, const ClipRect& clip,
                       const PixelMesh& mesh, float offset_x, float offset_y);

// Which kernel drew a triangle or rectangle (for tests).
enum class KernelKind : std::uint8_t {
    FillTriangleSolid,
    BlendTriangleSolid,
    FillTriangleGradient,
    BlendTriangleGradient,
    BlendTriangleTextured,
    BlendTriangleTexturedGradient,
    FillRectSolid,
    BlendRectSolid,
    RectTexelCopy,     // textured rectangle mapped one texel per pixel
    RectTexelSampled,  // textured rectangle sampled per pixel
};

// Test hook: while set, the mesh draws on this thread append the kernel of
// every triangle or rectangle they draw. Null turns it off.
void set_kernel_trace(std::vector<KernelKind>* trace) noexcept;

}  // namespace raster_kit
