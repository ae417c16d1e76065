#pragma once
// Span fill kernels: the per-pixel work of one triangle, or of one
// axis-aligned rectangle made of two triangles, at each SIMD level and
// sub-pixel scale. Every level of a kind gives the same bytes.
//
// A kernel writes only pixels of the target inside the job's clip box, and
// checks every run against the target's length (a failing check is a
// programming error and ends the process).
#include <cstdint>

#include "raster_kit/color.hpp"
#include "raster_kit/raster.hpp"
#include "raster_kit/surface.hpp"
#include "raster_kit/texture.hpp"

namespace raster_kit {

using FillKernel = void (*)(const SurfaceView& target, const TriangleJob& job);
using TexturedKernel = void (*)(const SurfaceView& target, const StoredTexture& texture, const TriangleJob& job);

struct SpanKernels {
    FillKernel fill_triangle_solid;       // pixel = solid colour
    FillKernel blend_triangle_solid;      // over(solid colour, pixel)
    FillKernel fill_triangle_gradient;    // pixel = byte(c) · texel
    FillKernel blend_triangle_gradient;   // over(byte(c) · texel, pixel)
    FillKernel fill_rect_solid;           // the rectangle of the bounds, stored
    FillKernel blend_rect_solid;          // ... blended
    TexturedKernel blend_triangle_textured;           // over(sample · colour, pixel)
    TexturedKernel blend_triangle_textured_gradient;  // over(byte(c) · sample, pixel)
};

// The kernels of a level at a scale (SCALE_FINE or SCALE_LARGE).
const SpanKernels& span_kernels(SimdLevel level, std::int64_t scale) noexcept;

}  // namespace raster_kit
