#pragma once
// Everything a SIMD level provides, one table per level; each level's source
// file fills its own.
#include "raster_kit/kernels.hpp"
#include "raster_kit/mesh.hpp"

namespace raster_kit::detail {

// `clear`: the target's pixels are undefined, and read as transparent black;
// the box of the first drawing when it is an opaque rectangle.
using MeshLoop = OpaqueArea (*)(const TextureMap& textures, const SurfaceView& target, const ClipRect& clip,
                          const PixelMesh& mesh, float offset_x, float offset_y, bool clear);
using RowBlend = void (*)(const std::uint32_t* src, std::uint32_t* dst, std::size_t count) noexcept;

struct Level {
    SpanKernels fine;   // scale 256
    SpanKernels large;  // scale 4
    MeshLoop mesh_fine;
    MeshLoop mesh_large;
    RowBlend blend_row;
};

const Level& scalar_level() noexcept;
const Level& sse41_level() noexcept;  // only where the processor has SSE4.1
const Level& avx2_level() noexcept;   // ... AVX2
const Level& level_of(SimdLevel level) noexcept;

}  // namespace raster_kit::detail
