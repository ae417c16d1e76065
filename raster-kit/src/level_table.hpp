/*
 * Stamps out everything one SIMD level needs from a single macro use: a struct template of static
 * entry functions, a constexpr table pointing at them, and the accessor that returns the table.
 * Callers pick a table, then call through its pointers. A triangle entry sets up its own job with
 * `prepare` and draws only when that returns true, while a rectangle entry goes straight to its
 * kernel. The mesh entry hands over to `fill_mesh_triangles`, which runs `prepare` itself and so
 * reaches the kernels without passing through the other entries. The entries keep no state between
 * calls: set-up and cover live on the stack.
 */
#pragma once
// One level's table of entry points: every kernel and both mesh loops at both
// scales, compiled with the level's attributes. `flatten` folds the shared
// templates and the level's span operations into each entry, so the span
// operations run with the instruction set they were written for.
#include "levels.hpp"
#include "mesh_impl.hpp"

#define RASTER_DEFINE_LEVEL(function, Ops, ATTRIBUTES, row_blend)                                                 \
    namespace {                                                                                                   \
    template <std::int64_t S>                                                                                     \
    struct function##_entries {                                                                                   \
        using K = Kernels<Ops, S>;                                                                                \
        ATTRIBUTES static void fill_triangle_solid(const SurfaceView& t, const TriangleJob& j) {                  \
            TriangleSetup s;                                                                                      \
            if (SmallCover c; K::prepare(j, s, c)) K::fill_triangle_solid(t, j, s, c);                            \
        }                                                                                                         \
        ATTRIBUTES static void blend_triangle_solid(const SurfaceView& t, const TriangleJob& j) {                 \
            TriangleSetup s;                                                                                      \
            if (SmallCover c; K::prepare(j, s, c)) K::blend_triangle_solid(t, j, s, c);                           \
        }                                                                                                         \
        ATTRIBUTES static void fill_triangle_gradient(const SurfaceView& t, const TriangleJob& j) {               \
            TriangleSetup s;                                                                                      \
            if (SmallCover c; K::prepare(j, s, c)) K::fill_triangle_gradient(t, j, s, c);                         \
        }                                                                                                         \
        ATTRIBUTES static void blend_triangle_gradient(const SurfaceView& t, const TriangleJob& j) {              \
            TriangleSetup s;                                                                                      \
            if (SmallCover c; K::prepare(j, s, c)) K::blend_triangle_gradient(t, j, s, c);                        \
        }                                                                                                         \
        ATTRIBUTES static void fill_rect_solid(const SurfaceView& t, const TriangleJob& j) {                      \
            K::fill_rect_solid(t, j);                                                                             \
        }                                                                                                         \
        ATTRIBUTES static void blend_rect_solid(const SurfaceView& t, const TriangleJob& j) {                     \
            K::blend_rect_solid(t, j);                                                                            \
        }                                                                                                         \
        ATTRIBUTES static void blend_triangle_textured(const SurfaceView& t, const StoredTexture& x,              \
                                                       const TriangleJob& j) {                                    \
            TriangleSetup s;                                                                                      \
            if (SmallCover c; K::prepare(j, s, c)) K::blend_triangle_textured(t, x, j, s, c);                     \
        }                                                                                                         \
        ATTRIBUTES static void blend_triangle_textured_gradient(const SurfaceView& t, const StoredTexture& x,     \
                                                                const TriangleJob& j) {                           \
            TriangleSetup s;                                                                                      \
            if (SmallCover c; K::prepare(j, s, c)) K::blend_triangle_textured_gradient(t, x, j, s, c);            \
        }                                                                                                         \
        ATTRIBUTES static OpaqueArea mesh(const TextureMap& x, const SurfaceView& t, const ClipRect& c,           \
                                          const PixelMesh& m, float ox, float oy, bool clear) {               \
            return fill_mesh_triangles<Ops, S>(x, t, c, m, ox, oy, clear);                                        \
        }                                                                                                         \
        static constexpr SpanKernels kernels{fill_triangle_solid,    blend_triangle_solid, fill_triangle_gradient, \
                                             blend_triangle_gradient, fill_rect_solid,     blend_rect_solid,       \
                                             blend_triangle_textured, blend_triangle_textured_gradient};           \
    };                                                                                                            \
    constexpr Level function##_table{function##_entries<SCALE_FINE>::kernels,                                    \
                                     function##_entries<SCALE_LARGE>::kernels,                                   \
                                     function##_entries<SCALE_FINE>::mesh, function##_entries<SCALE_LARGE>::mesh, \
                                     row_blend};                                                                  \
    }                                                                                                             \
    const Level& function() noexcept { return function##_table; }
