#pragma once
// Short forms of the icon primitives for the family files, with the set's
// usual defaults: lines 1.42 wide, open paths with 0.38 corners, outlines
// with 0.45. Point lists are constant tables in grid units.

#include <array>
#include <cmath>
#include <initializer_list>
#include <numbers>
#include <span>
#include <vector>

#include "quorv_kit/icons.hpp"

namespace quorv_kit::icon_draw {

using C = const IconCanvas&;
using Points = std::initializer_list<Pos2>;

inline constexpr float PI = std::numbers::pi_v<float>;
inline constexpr float LINE = 1.42f;

inline std::span<const Pos2> span_of(Points p) { return {p.begin(), p.size()}; }

inline void line(C c, float x0, float y0, float x1, float y1, float width = LINE) {
    icon_capsule(c, x0, y0, x1, y1, width);
}
inline void path(C c, Points p, float corner = 0.38f) { icon_stroke_path(c, span_of(p), corner); }
inline void path(C c, std::span<const Pos2> p, float corner = 0.38f) { icon_stroke_path(c, p, corner); }
inline void outline(C c, Points p, float corner = 0.45f) { icon_outline_path(c, span_of(p), corner); }
inline void outline(C c, std::span<const Pos2> p, float corner = 0.45f) { icon_outline_path(c, p, corner); }
inline void fill(C c, Points p, float corner = 0.0f) { icon_fill_path(c, span_of(p), corner); }
inline void ring(C c, float cx, float cy, float r) { icon_ring(c, cx, cy, r); }
inline void dot(C c, float cx, float cy, float r) { icon_dot(c, cx, cy, r); }
inline void box(C c, float x0, float y0, float x1, float y1, float r) { icon_stroke_rect(c, x0, y0, x1, y1, r); }
inline void cbox(C c, float x0, float y0, float x1, float y1, float r) {
    icon_stroke_rect_centered(c, x0, y0, x1, y1, r);
}
inline void fbox(C c, float x0, float y0, float x1, float y1, float r) { icon_fill_rect(c, x0, y0, x1, y1, r); }
inline void arc(C c, float cx, float cy, float r, float a0, float a1, int segments = 16) {
    icon_arc(c, cx, cy, r, a0, a1, segments);
}
inline void earc(C c, float cx, float cy, float rx, float ry, float a0, float a1, int segments = 16) {
    icon_ellipse_arc(c, cx, cy, rx, ry, a0, a1, segments);
}
inline void bez(C c, float x0, float y0, float x1, float y1, float x2, float y2, float x3, float y3,
                int segments = 12) {
    icon_bezier(c, x0, y0, x1, y1, x2, y2, x3, y3, segments);
}
inline void ellipse(C c, float cx, float cy, float rx, float ry, int segments = 18) {
    icon_ellipse(c, cx, cy, rx, ry, segments);
}

// Appends points i = first..n of an arc split into n steps (first = 1 skips
// the start, where a previous piece already ends).
inline void append_arc(std::vector<Pos2>& out, float cx, float cy, float r, float a0, float a1, int n, int first = 0) {
    for (int i = first; i <= n; ++i) {
        const float a = a0 + (a1 - a0) * float(i) / float(n);
        out.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
    }
}

// The slash of the "off" icons.
inline void slash(C c) { line(c, 3.4f, 3.4f, 16.6f, 16.6f); }

// Strokes the polyline with the stretch near the slash left out, so the slash
// reads as cutting through it; corners are already in the points.
void broken_by_slash(C c, std::span<const Pos2> points, bool closed);

// Rings drawn as polylines, for drawings that break them.
std::vector<Pos2> circle_points(float cx, float cy, float r, int n);

}  // namespace quorv_kit::icon_draw
