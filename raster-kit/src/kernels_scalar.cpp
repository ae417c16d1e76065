// The scalar level: plain integer code, four bytes of a pixel at a time in
// 16-bit lanes of a 64-bit word.
#include <algorithm>
#include <cstdio>

#include "kernels.hpp"
#include "scalar_ops.hpp"

namespace raster_kit {
namespace detail {

void write_outside_target() noexcept {
    std::fputs("raster_kit: a span kernel wrote outside its target\n", stderr);
    std::abort();
}

namespace {

template <std::int64_t S>
constexpr SpanKernels scalar_kernels() {
    using K = Kernels<ScalarOps, S>;
    return SpanKernels{
        [](const SurfaceView& t, const TriangleJob& j) { K::fill_triangle_solid(t, j); },
        [](const SurfaceView& t, const TriangleJob& j) { K::blend_triangle_solid(t, j); },
        [](const SurfaceView& t, const TriangleJob& j) { K::fill_triangle_gradient(t, j); },
        [](const SurfaceView& t, const TriangleJob& j) { K::blend_triangle_gradient(t, j); },
        [](const SurfaceView& t, const TriangleJob& j) { K::fill_rect_solid(t, j); },
        [](const SurfaceView& t, const TriangleJob& j) { K::blend_rect_solid(t, j); },
        [](const SurfaceView& t, const StoredTexture& x, const TriangleJob& j) { K::blend_triangle_textured(t, x, j); },
        [](const SurfaceView& t, const StoredTexture& x, const TriangleJob& j) {
            K::blend_triangle_textured_gradient(t, x, j);
        },
    };
}

constexpr SpanKernels SCALAR_FINE = scalar_kernels<SCALE_FINE>();
constexpr SpanKernels SCALAR_LARGE = scalar_kernels<SCALE_LARGE>();

}  // namespace
}  // namespace detail

const SpanKernels& span_kernels(SimdLevel, std::int64_t scale) noexcept {
    return scale == SCALE_LARGE ? detail::SCALAR_LARGE : detail::SCALAR_FINE;
}

}  // namespace raster_kit
