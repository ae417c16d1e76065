/*
 * Routes each drawing or blending call to the table of the SIMD level the caller names. Span
 * kernels are handed out as a table to call through, whereas row blends and mesh draws are
 * forwarded at once. The mesh calls differ in scale and in whether the target already holds
 * pixels. The one shared state is a per-thread trace pointer, which the mesh loops append to.
 */
#include "levels.hpp"

#include <vector>

namespace raster_kit {
namespace detail {

// Null means tracing is off. Being per thread, it records only draws made on the thread that set
// it.
thread_local std::vector<KernelKind>* kernel_trace = nullptr;

// Nothing here checks the processor, so the caller must name a level it can run.
const Level& level_of(SimdLevel level) noexcept {
    switch (level) {
        case SimdLevel::Avx2: return avx2_level();
        case SimdLevel::Sse41: return sse41_level();
        case SimdLevel::Scalar: break;
    }
    // Scalar and any value outside the enumerators end up here, so a table is returned in every
    // case.
    return scalar_level();
}

}  // namespace detail

const SpanKernels& span_kernels(SimdLevel level, std::int64_t scale) noexcept {
    const detail::Level& l = detail::level_of(level);
    // Any scale other than SCALE_LARGE gets the fine kernels. The reference points into a
    // constexpr table, so it stays valid for the whole run.
    return scale == SCALE_LARGE ? l.large : l.fine;
}

void blend_row(SimdLevel level, const std::uint32_t* src, std::uint32_t* dst, std::size_t count) noexcept {
    detail::level_of(level).blend_row(src, dst, count);
}

void blend_rows(SimdLevel level, const std::uint32_t* src, std::size_t src_stride, std::uint32_t* dst,
                std::size_t dst_stride, std::size_t count, std::size_t rows) noexcept {
    // AVX2 takes the whole block in one call; the other levels make an indirect call per row.
    if (level == SimdLevel::Avx2) {
        blend_rows_avx2(src, src_stride, dst, dst_stride, count, rows);
        return;
    }
    const detail::RowBlend row = detail::level_of(level).blend_row;
    // Strides count pixels, not bytes: with a stride of 100, row 2 starts 200 pixels in. Zero rows
    // touch nothing.
    for (std::size_t y = 0; y < rows; ++y) row(src + y * src_stride, dst + y * dst_stride, count);
}

void raster_mesh(SimdLevel level, const TextureMap& textures, const SurfaceView& target, const ClipRect& clip,
                 const PixelMesh& mesh, float offset_x, float offset_y) {
    // False keeps the target's existing pixels and draws over them; no opaque box is tracked then,
    // so the result is dropped.
    detail::level_of(level).mesh_fine(textures, target, clip, mesh, offset_x, offset_y, false);
}

void raster_mesh_large(SimdLevel level, const TextureMap& textures, const SurfaceView& target, const ClipRect& clip,
                       const PixelMesh& mesh, float offset_x, float offset_y) {
    detail::level_of(level).mesh_large(textures, target, clip, mesh, offset_x, offset_y, false);
}

void raster_layer_mesh(bool large, SimdLevel level, const TextureMap& textures, const SurfaceView& target,
                       const ClipRect& clip, const PixelMesh& mesh, float offset_x, float offset_y) {
    if (large) raster_mesh_large(level, textures, target, clip, mesh, offset_x, offset_y);
    else raster_mesh(level, textures, target, clip, mesh, offset_x, offset_y);
}

OpaqueArea raster_new_layer_mesh(bool large, SimdLevel level, const TextureMap& textures, const SurfaceView& target,
                           const ClipRect& clip, const PixelMesh& mesh, float offset_x, float offset_y) {
    const detail::Level& l = detail::level_of(level);
    // True lets the target start undefined: the loop clears whatever its first opaque rectangle
    // doesn't cover and returns that rectangle's box, or an empty one.
    return (large ? l.mesh_large : l.mesh_fine)(textures, target, clip, mesh, offset_x, offset_y, true);
}

// The vector stays the caller's and must outlive the tracing; pass null to stop before destroying
// it.
void set_kernel_trace(std::vector<KernelKind>* trace) noexcept { detail::kernel_trace = trace; }

}  // namespace raster_kit
