#pragma once
// The kernels once, over the span operations of a level (Ops). Each level's
// source file instantiates them inside functions compiled for its
// instruction set; everything here is inlined into those.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "numeric_core/numeric.hpp"
#include "raster_kit/kernels.hpp"
#include "setup_impl.hpp"

#define RASTER_INLINE [[gnu::always_inline]] inline

namespace raster_kit::detail {

[[noreturn]] void write_outside_target() noexcept;

RASTER_INLINE std::uint32_t* checked_run(const SurfaceView& t, std::int64_t x, std::int64_t y, std::uint64_t count) {
    const std::uint64_t index = static_cast<std::uint64_t>(y) * t.width + static_cast<std::uint64_t>(x);
    if (x < 0 || y < 0 || index > t.length || count > t.length - index) [[unlikely]] write_outside_target();
    return t.pixels + index;
}

RASTER_INLINE void step(Float4& value, const Float4& increment) {
    for (int k = 0; k < 4; ++k) value[k] += increment[k];
}

// The attribute at a span's first pixel, from the row's value.
RASTER_INLINE void start_span(GradientState& g, std::uint64_t start) {
    const float s = static_cast<float>(start);
    for (int k = 0; k < 4; ++k) g.value[k] = g.row_value[k] + s * g.x_increment[k];
}

RASTER_INLINE Float4 uv4(Point2 uv) { return {uv.x, uv.y, 0.0f, 0.0f}; }

// src_k = mul_div_255(unit_to_byte(c_k), texel_k)
RASTER_INLINE std::uint32_t tinted(const Float4& c, std::uint32_t texel) {
    std::uint32_t out = 0;
    for (int k = 0; k < 4; ++k) out |= mul_div_255(unit_to_byte(c[k]), pixel_byte(texel, k)) << (8 * k);
    return out;
}

RASTER_INLINE std::uint32_t modulated(std::uint32_t a, std::uint32_t b) {
    std::uint32_t out = 0;
    for (int k = 0; k < 4; ++k) out |= mul_div_255(pixel_byte(a, k), pixel_byte(b, k)) << (8 * k);
    return out;
}

// The first column (or row) whose pixel centre lies past v: the floor of
// v + 0.5, summed in doubles. In floats the sum rounds up just below a half
// (0.5 - 2^-25 + 0.5 gives 1) and the column the triangles paint is lost.
// Saturated to 64 bits; a value below zero only ever meets the clip box.
RASTER_INLINE std::int64_t round_bound(float v) {
    return numeric_core::saturating_cast<std::int64_t>(std::floor(static_cast<double>(v) + 0.5));
}

// Small boxes are covered by testing every sample of them: a triangle that
// small has a pixel or two, or a few a row (an edge's sliver), and the span
// walk's set-up (a division per edge and step) cost it more than its pixels.
// A level that tests four columns a vector takes boxes of up to
// SMALL_COLUMNS × SMALL_ROWS, the others of up to 4 × 4.
inline constexpr std::int64_t SMALL_COLUMNS = 8;
inline constexpr std::int64_t SMALL_ROWS = 64;

struct SmallCover {
    bool small = false;
    std::int64_t rows = 0;
    std::uint8_t masks[SMALL_ROWS];  // a bit for each covered column of a row
};

// The spans of a small box, sample by sample: value + bias >= 0 on all
// three edges, which is what the span walk finds. The values stay
// within the box the edge set-up checked. False when nothing is covered.
RASTER_INLINE bool cover_small(const TriangleSetup& s, SmallCover& c) {
    const auto w = static_cast<int>(s.x_end - s.x_start);
    const auto h = static_cast<int>(s.y_end - s.y_start);
    std::int64_t row[3], x_step[3], y_step[3];
    for (int i = 0; i < 3; ++i) {
        row[i] = s.edges[i].value + std::int64_t{s.edges[i].bias};
        x_step[i] = s.edges[i].x_step;
        y_step[i] = s.edges[i].y_step;
    }
    c.rows = h;
    unsigned any = 0;
    for (int r = 0; r < h; ++r) {
        unsigned mask = (1u << w) - 1;
        for (int i = 0; i < 3; ++i) {
            unsigned m = 0;
            std::int64_t v = row[i];
            for (int k = 0; k < w; ++k) {
                m |= static_cast<unsigned>(v >= 0) << k;
                v += x_step[i];
            }
            mask &= m;
            row[i] += y_step[i];
        }
        c.masks[r] = static_cast<std::uint8_t>(mask);
        any |= mask;
    }
    return any != 0;
}

template <class Ops, std::int64_t S>
struct Kernels {
    static_assert(S == SCALE_FINE || S == SCALE_LARGE);

    // Calls span(row pointer at the span start, count, start column offset)
    // for every covered span, and after_row() after every row.
    template <class Span, class AfterRow>
    RASTER_INLINE static void walk(const SurfaceView& t, const TriangleSetup& s, const SmallCover& c, Span&& span,
                                   AfterRow&& after_row) {
        if (c.small) {
            for (std::int64_t r = 0; r < c.rows; ++r) {
                // A row of a triangle is one run: the mask's lowest and highest bits.
                if (const unsigned m = c.masks[r]) {
                    const auto start = static_cast<std::uint64_t>(std::countr_zero(m));
                    const auto n = static_cast<std::uint64_t>(std::bit_width(m)) - start;
                    span(checked_run(t, s.x_start + static_cast<std::int64_t>(start), s.y_start + r, n), n, start);
                }
                after_row();
            }
            return;
        }
        SpanWalk rows(s);
        for (std::int64_t y = s.y_start; y < s.y_end; ++y) {
            if (const auto r = rows.next_row()) {
                const std::uint64_t n = r->end - r->start;
                span(checked_run(t, s.x_start + static_cast<std::int64_t>(r->start), y, n), n, r->start);
            }
            after_row();
        }
    }

    // The set-up, and a small box's coverage: false when the triangle
    // covers no pixel, before anything else about it is worked out.
    RASTER_INLINE static bool prepare(const TriangleJob& j, TriangleSetup& s, SmallCover& c) {
        // Inlined into the scalar level's loop, the set-up made it slower.
        constexpr bool inline_setup = requires { Ops::INLINE_SETUP; };
        if (!(inline_setup ? setup_triangle_inline(j, S, s) : setup_triangle(j, S, s))) return false;
        constexpr bool vector = requires { Ops::cover_small(s, c); };
        constexpr std::int64_t columns = vector ? SMALL_COLUMNS : 4, rows = vector ? SMALL_ROWS : 4;
        c.small = s.x_end - s.x_start <= columns && s.y_end - s.y_start <= rows;
        if (!c.small) return true;
        if constexpr (vector) {
            return Ops::cover_small(s, c);
        } else {
            return cover_small(s, c);
        }
    }

    RASTER_INLINE static void fill_triangle_solid(const SurfaceView& t, const TriangleJob& j, const TriangleSetup& s,
                                                  const SmallCover& c) {
        walk(t, s, c, [&](std::uint32_t* p, std::uint64_t n, std::uint64_t) { Ops::fill_span(p, n, j.solid_color); },
             [] {});
    }

    RASTER_INLINE static void blend_triangle_solid(const SurfaceView& t, const TriangleJob& j, const TriangleSetup& s,
                                                   const SmallCover& c) {
        walk(t, s, c,
             [&](std::uint32_t* p, std::uint64_t n, std::uint64_t) { Ops::blend_solid_span(p, n, j.solid_color); },
             [] {});
    }

    // walk() with the vertex colours interpolated: span(gradient at the
    // span's first pixel, pointer, count). The triangle kernels take a
    // prepared set-up, which a mesh keeps for all its triangles: a fresh one
    // per triangle was zeroed first, a good part of a small triangle's cost.
    template <class Span>
    RASTER_INLINE static void walk_colors(const SurfaceView& t, const TriangleJob& j, const TriangleSetup& s,
                                          const SmallCover& c, Span&& span) {
        GradientState g = setup_gradient_inline(s.edges, j.c0, j.c1, j.c2, s.inverse_area);
        walk(
            t, s, c,
            [&](std::uint32_t* p, std::uint64_t n, std::uint64_t start) {
                start_span(g, start);
                span(g, p, n);
            },
            [&] { step(g.row_value, g.y_increment); });
    }

    RASTER_INLINE static void fill_triangle_gradient(const SurfaceView& t, const TriangleJob& j, const TriangleSetup& s,
                                                     const SmallCover& c) {
        walk_colors(t, j, s, c, [&](GradientState& g, std::uint32_t* p, std::uint64_t n) {
            Ops::fill_gradient_row(j.texel, g, p, n);
        });
    }

    RASTER_INLINE static void blend_triangle_gradient(const SurfaceView& t, const TriangleJob& j,
                                                      const TriangleSetup& s, const SmallCover& c) {
        walk_colors(t, j, s, c, [&](GradientState& g, std::uint32_t* p, std::uint64_t n) {
            Ops::blend_gradient_row(j.texel, g, p, n);
        });
    }

    RASTER_INLINE static void blend_triangle_textured(const SurfaceView& t, const StoredTexture& tex,
                                                      const TriangleJob& j, const TriangleSetup& s,
                                                      const SmallCover& c) {
        GradientState uv = setup_gradient_inline(s.edges, uv4(j.uv0), uv4(j.uv1), uv4(j.uv2), s.inverse_area);
        walk(
            t, s, c,
            [&](std::uint32_t* p, std::uint64_t n, std::uint64_t start) {
                start_span(uv, start);
                for (std::uint64_t i = 0; i < n; ++i) {
                    p[i] = over(modulated(sample_texture(tex, uv.value[0], uv.value[1]), j.color), p[i]);
                    step(uv.value, uv.x_increment);
                }
            },
            [&] { step(uv.row_value, uv.y_increment); });
    }

    RASTER_INLINE static void blend_triangle_textured_gradient(const SurfaceView& t, const StoredTexture& tex,
                                                               const TriangleJob& j, const TriangleSetup& s,
                                                               const SmallCover& c) {
        GradientState g = setup_gradient_inline(s.edges, j.c0, j.c1, j.c2, s.inverse_area);
        GradientState uv = setup_gradient_inline(s.edges, uv4(j.uv0), uv4(j.uv1), uv4(j.uv2), s.inverse_area);
        walk(
            t, s, c,
            [&](std::uint32_t* p, std::uint64_t n, std::uint64_t start) {
                start_span(g, start);
                start_span(uv, start);
                for (std::uint64_t i = 0; i < n; ++i) {
                    p[i] = over(tinted(g.value, sample_texture(tex, uv.value[0], uv.value[1])), p[i]);
                    step(g.value, g.x_increment);
                    step(uv.value, uv.x_increment);
                }
            },
            [&] {
                step(g.row_value, g.y_increment);
                step(uv.row_value, uv.y_increment);
            });
    }

    // The pixel rectangle of the job's bounds: min < centre <= max on both
    // axes, inside the clip box (max exclusive); empty for non-finite bounds.
    struct PixelBox {
        std::int64_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        bool empty() const { return y1 <= y0 || x1 <= x0; }
    };
    RASTER_INLINE static PixelBox rect_box(const TriangleJob& j) {
        const float b[4] = {j.bounds_min.x, j.bounds_min.y, j.bounds_max.x, j.bounds_max.y};
        for (const float v : b) {
            if (!std::isfinite(v)) return {};
        }
        return {std::max(j.x_min, round_bound(j.bounds_min.x)), std::max(j.y_min, round_bound(j.bounds_min.y)),
                std::min(j.x_max, round_bound(j.bounds_max.x)), std::min(j.y_max, round_bound(j.bounds_max.y))};
    }

    // Calls row(pointer, count) for every row of rect_box.
    template <class Row>
    RASTER_INLINE static void rect_rows(const SurfaceView& t, const TriangleJob& j, Row&& row) {
        const PixelBox b = rect_box(j);
        if (b.empty()) return;
        const auto n = static_cast<std::uint64_t>(b.x1 - b.x0);
        for (std::int64_t y = b.y0; y < b.y1; ++y) row(checked_run(t, b.x0, y, n), n);
    }

    RASTER_INLINE static void fill_rect_solid(const SurfaceView& t, const TriangleJob& j) {
        rect_rows(t, j, [&](std::uint32_t* p, std::uint64_t n) { Ops::fill_rect_span(p, n, j.solid_color); });
    }

    RASTER_INLINE static void blend_rect_solid(const SurfaceView& t, const TriangleJob& j) {
        rect_rows(t, j, [&](std::uint32_t* p, std::uint64_t n) { Ops::blend_solid_span(p, n, j.solid_color); });
    }
};

}  // namespace raster_kit::detail
