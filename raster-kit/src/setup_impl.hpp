#pragma once
// Triangle and gradient set-up, inline: the mesh loops of each level compile
// them with their own instructions and keep their values in registers.
// Integer work and floats evaluated in the order written, unfused, give the
// same set-up at every level.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "raster_kit/raster.hpp"

namespace raster_kit::detail {

__extension__ using i128 = __int128;

constexpr i128 I64_MIN = std::numeric_limits<std::int64_t>::min();
constexpr i128 I64_MAX = std::numeric_limits<std::int64_t>::max();

inline bool fits(i128 v) { return v >= I64_MIN && v <= I64_MAX; }

// Floor division by the scale as an arithmetic shift.
inline std::int64_t floor_div_scale(std::int64_t v, std::int64_t scale) { return v >> (scale == SCALE_FINE ? 8 : 2); }

inline std::int64_t clamp64(std::int64_t v, std::int64_t lo, std::int64_t hi) {
    return v < lo ? lo : (v > hi ? hi : v);
}

[[gnu::always_inline]] inline bool setup_edges_inline(const std::array<FixedPoint, 3>& p, std::int64_t first_x,
                                                      std::int64_t first_y, std::int64_t spacing, std::int64_t width,
                                                      std::int64_t height, std::array<EdgeFunction, 3>& out) noexcept {
    // Coordinates below 2^28 (a million pixels at the fine scale) and boxes
    // below 2^14: every product stays below 2^59 and every check passes, so
    // 64 bits give the same edges. Only far-off vertices take the wide path.
    constexpr std::int64_t NEAR = std::int64_t{1} << 28, BOX = std::int64_t{1} << 14;
    const auto near = [](std::int64_t v) { return v > -NEAR && v < NEAR; };
    if (near(p[0].x) && near(p[0].y) && near(p[1].x) && near(p[1].y) && near(p[2].x) && near(p[2].y) &&
        near(first_x) && near(first_y) && spacing > 0 && spacing <= SCALE_FINE && width < BOX && height < BOX) {
#pragma GCC unroll 3
        for (int i = 0; i < 3; ++i) {
            const FixedPoint& a = p[(i + 1) % 3];
            const FixedPoint& b = p[(i + 2) % 3];
            const std::int64_t dy = a.y - b.y, dx = b.x - a.x;
            const bool owns = b.y > a.y || (b.y == a.y && b.x < a.x);
            out[i] = EdgeFunction{spacing * dy, spacing * dx, (first_x - a.x) * dy + (first_y - a.y) * dx,
                                  static_cast<std::int8_t>(owns ? 0 : -1)};
        }
        return true;
    }
    const i128 w = width > 1 ? width : 1;
    const i128 h = height > 1 ? height : 1;
    for (int i = 0; i < 3; ++i) {
        // Edge i runs from vertex i + 1 to vertex i + 2.
        const FixedPoint& a = p[(i + 1) % 3];
        const FixedPoint& b = p[(i + 2) % 3];
        const i128 dy = i128(a.y) - b.y;  // ya - yb
        const i128 dx = i128(b.x) - a.x;  // xb - xa
        const i128 x_step = i128(spacing) * dy;
        const i128 y_step = i128(spacing) * dx;
        const i128 px = (i128(first_x) - a.x) * dy;
        const i128 py = (i128(first_y) - a.y) * dx;
        if (!fits(x_step) || !fits(y_step) || !fits(px) || !fits(py) || !fits(px + py)) return false;
        const i128 value = px + py;
        const i128 xw = x_step * w;
        const i128 yh = y_step * h;
        const i128 highest = value + (xw > 0 ? xw : 0) + (yh > 0 ? yh : 0);
        const i128 lowest = value + (xw < 0 ? xw : 0) + (yh < 0 ? yh : 0) - 1;
        if (highest > I64_MAX || lowest < I64_MIN) return false;
        // Downwards edges, and horizontal ones running leftwards, own their samples.
        const bool owns = b.y > a.y || (b.y == a.y && b.x < a.x);
        out[i] = EdgeFunction{static_cast<std::int64_t>(x_step), static_cast<std::int64_t>(y_step),
                              static_cast<std::int64_t>(value), static_cast<std::int8_t>(owns ? 0 : -1)};
    }
    return true;
}

[[gnu::always_inline]] inline bool setup_triangle_inline(const TriangleJob& job, std::int64_t scale,
                                                         TriangleSetup& s) noexcept {
    const Point2 pos[3] = {job.p0, job.p1, job.p2};
    std::array<FixedPoint, 3> f{};
    for (int i = 0; i < 3; ++i) {
        const auto x = to_fixed(pos[i].x, scale);
        const auto y = to_fixed(pos[i].y, scale);
        if (!x || !y) return false;
        f[i] = {*x, *y};
    }
    // Vertices within 2^28 of the origin keep the doubled area below 2^59:
    // 64 bits give it exactly, and convert it to float with the same rounding.
    constexpr std::int64_t NEAR = std::int64_t{1} << 28;
    bool near = true;
    for (const FixedPoint& v : f) near = near && v.x > -NEAR && v.x < NEAR && v.y > -NEAR && v.y < NEAR;
    i128 area = 0;
    float area_f = 0.0f;
    if (near) {
        const std::int64_t a64 = (f[1].x - f[0].x) * (f[2].y - f[0].y) - (f[1].y - f[0].y) * (f[2].x - f[0].x);
        area = a64;
        area_f = static_cast<float>(a64);
    } else {
        area = (i128(f[1].x) - f[0].x) * (i128(f[2].y) - f[0].y) - (i128(f[1].y) - f[0].y) * (i128(f[2].x) - f[0].x);
        area_f = static_cast<float>(area);
    }
    if (area < 1) return false;

    const std::int64_t half = scale / 2;
    const std::int64_t min_x = std::min({f[0].x, f[1].x, f[2].x}), max_x = std::max({f[0].x, f[1].x, f[2].x});
    const std::int64_t min_y = std::min({f[0].y, f[1].y, f[2].y}), max_y = std::max({f[0].y, f[1].y, f[2].y});
    s.x_start = clamp64(floor_div_scale(min_x - half, scale), job.x_min, job.x_max);
    s.x_end = clamp64(floor_div_scale(max_x + half, scale), job.x_min, job.x_max);
    s.y_start = clamp64(floor_div_scale(min_y - half, scale), job.y_min, job.y_max);
    s.y_end = clamp64(floor_div_scale(max_y + half, scale), job.y_min, job.y_max);
    if (s.x_end - s.x_start <= 0 || s.y_end - s.y_start <= 0) return false;

    s.inverse_area = 1.0f / area_f;
    if (s.inverse_area == 0.0f || std::isinf(s.inverse_area)) return false;

    // The first sample is the centre of the box's first pixel. The box lies
    // inside the clip box, which callers keep inside the target, so these
    // products are small; the edge checks cover the rest.
    const i128 first_x = i128(s.x_start) * scale + half;
    const i128 first_y = i128(s.y_start) * scale + half;
    return fits(first_x) && fits(first_y) &&
           setup_edges_inline(f, static_cast<std::int64_t>(first_x), static_cast<std::int64_t>(first_y), scale,
                       s.x_end - s.x_start, s.y_end - s.y_start, s.edges);
}

[[gnu::always_inline]] inline GradientState setup_gradient_inline(const std::array<EdgeFunction, 3>& e, const Float4& a0,
                                                                  const Float4& a1, const Float4& a2,
                                                                  float inverse_area) noexcept {
    // The attribute at the sample whose first two edge values are v0 and v1.
    const auto at = [&](std::int64_t v0, std::int64_t v1) {
        const float l0 = static_cast<float>(v0) * inverse_area;
        const float l1 = static_cast<float>(v1) * inverse_area;
        const float l2 = (1.0f - l0) - l1;
        Float4 out{};
        for (int k = 0; k < 4; ++k) out[k] = (l0 * a0[k] + l1 * a1[k]) + l2 * a2[k];
        return out;
    };
    const Float4 first = at(e[0].value, e[1].value);
    const Float4 right = at(e[0].value + e[0].x_step, e[1].value + e[1].x_step);
    const Float4 down = at(e[0].value + e[0].y_step, e[1].value + e[1].y_step);
    GradientState g;
    for (int k = 0; k < 4; ++k) {
        g.x_increment[k] = right[k] - first[k];
        g.y_increment[k] = down[k] - first[k];
    }
    g.row_value = first;
    g.value = first;
    return g;
}

}  // namespace raster_kit::detail
