// The scalar level: plain integer code, four bytes of a pixel at a time in
// 16-bit lanes of a 64-bit word.
#include <cstdio>

#include "levels.hpp"
#include "mesh_impl.hpp"
#include "scalar_ops.hpp"

namespace raster_kit::detail {
namespace {

template <class Ops, std::int64_t S>
constexpr SpanKernels kernels_of() {
    using K = Kernels<Ops, S>;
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

constexpr Level SCALAR{
    kernels_of<ScalarOps, SCALE_FINE>(),
    kernels_of<ScalarOps, SCALE_LARGE>(),
    fill_mesh_triangles<ScalarOps, SCALE_FINE>,
    fill_mesh_triangles<ScalarOps, SCALE_LARGE>,
    blend_row_scalar,
};

}  // namespace

void write_outside_target() noexcept {
    std::fputs("raster_kit: a span kernel wrote outside its target\n", stderr);
    std::abort();
}

const Level& scalar_level() noexcept { return SCALAR; }

}  // namespace raster_kit::detail
