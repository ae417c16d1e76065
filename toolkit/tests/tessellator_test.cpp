// Filling polygons that are not convex.
#include "toolkit/tessellator.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace tessellator_test {

using namespace toolkit;

namespace {

float polygon_area(const std::vector<Pos2>& p) {
    float sum = 0.0f;
    for (std::size_t i = 0; i < p.size(); ++i) {
        const Pos2 a = p[i], b = p[(i + 1) % p.size()];
        sum += a.x * b.y - b.x * a.y;
    }
    return 0.5f * std::fabs(sum);
}

// Even-odd test against the polygon's edges.
bool inside_polygon(const std::vector<Pos2>& p, Pos2 q) {
    bool in = false;
    for (std::size_t i = 0, j = p.size() - 1; i < p.size(); j = i++) {
        if ((p[i].y > q.y) != (p[j].y > q.y) && q.x < (p[j].x - p[i].x) * (q.y - p[i].y) / (p[j].y - p[i].y) + p[i].x) {
            in = !in;
        }
    }
    return in;
}

float triangle_area(const Mesh& m, std::size_t t) {
    const Pos2 a = m.vertices[m.indices[t]].pos, b = m.vertices[m.indices[t + 1]].pos, c = m.vertices[m.indices[t + 2]].pos;
    return 0.5f * std::fabs((b - a).x * (c - a).y - (c - a).x * (b - a).y);
}

std::vector<Pos2> reversed(std::vector<Pos2> p) {
    std::reverse(p.begin(), p.end());
    return p;
}

std::vector<Pos2> star(int tips, float outer, float inner) {
    std::vector<Pos2> p;
    for (int k = 0; k < 2 * tips; ++k) {
        const float a = float(k) * std::numbers::pi_v<float> / float(tips);
        const float r = k % 2 == 0 ? outer : inner;
        p.push_back({50 + r * std::cos(a), 50 + r * std::sin(a)});
    }
    return p;
}

struct Case {
    const char* name;
    std::vector<Pos2> points;
};

std::vector<Case> concave_cases() {
    const std::vector<Pos2> ell{{0, 0}, {10, 0}, {10, 30}, {40, 30}, {40, 40}, {0, 40}};
    const std::vector<Pos2> comb{{0, 0}, {10, 0}, {10, 20}, {20, 20}, {20, 0}, {30, 0}, {30, 20}, {40, 20},
                                 {40, 0}, {50, 0}, {50, 30}, {0, 30}};
    // In-line points and a repeated point, as rounding tables produce.
    const std::vector<Pos2> notched{{0, 0}, {20, 0}, {40, 0}, {40, 40}, {40, 40}, {20, 10}, {0, 40}};
    return {{"L clockwise", ell},        {"L anticlockwise", reversed(ell)}, {"comb", comb},
            {"five-point star", star(5, 30, 12)}, {"notched square", notched}};
}

}  // namespace

// Without feathering the triangles tile the polygon exactly: their areas add up
// to its area and each lies inside it, whichever way the outline runs.
TEST(TessellatorConcave, TrianglesTileThePolygon) {
    TessellationOptions sharp;
    sharp.feathering = false;
    for (const Case& c : concave_cases()) {
        Tessellator t(1.0f, sharp);
        Mesh m;
        t.fill_concave_path(c.points, Color32::WHITE, 0.0f, m);
        ASSERT_TRUE(m.is_valid()) << c.name;
        ASSERT_FALSE(m.indices.empty()) << c.name;
        float sum = 0.0f;
        for (std::size_t i = 0; i < m.indices.size(); i += 3) {
            sum += triangle_area(m, i);
            const Pos2 a = m.vertices[m.indices[i]].pos, b = m.vertices[m.indices[i + 1]].pos,
                       d = m.vertices[m.indices[i + 2]].pos;
            const Pos2 centroid{(a.x + b.x + d.x) / 3.0f, (a.y + b.y + d.y) / 3.0f};
            EXPECT_TRUE(inside_polygon(c.points, centroid)) << c.name << " triangle " << i / 3;
        }
        EXPECT_NEAR(sum, polygon_area(c.points), 1e-3f * polygon_area(c.points)) << c.name;
    }
}

// The convex fan of an L reaches outside it (the fault the triangulated fill
// exists for); the shape's flag picks the fill, and the feathered rim keeps
// the covered area, with the rim half in, half out.
TEST(TessellatorConcave, ShapeFlagPicksTheFillAndFeathersTheRim) {
    const std::vector<Pos2> ell{{0, 0}, {10, 0}, {10, 30}, {40, 30}, {40, 40}, {0, 40}};
    Tessellator t(1.0f, {});
    Mesh fan, clipped;
    t.tessellate_shape(convex_polygon(ell, Color32::WHITE, {}), fan);
    t.tessellate_shape(filled_polygon(ell, Color32::WHITE, {}), clipped);
    ASSERT_TRUE(clipped.is_valid());
    auto opaque_outside = [&](const Mesh& m) {
        for (std::size_t i = 0; i < m.indices.size(); i += 3) {
            const Vertex& a = m.vertices[m.indices[i]];
            const Vertex& b = m.vertices[m.indices[i + 1]];
            const Vertex& c = m.vertices[m.indices[i + 2]];
            if (a.color.a() < 255 || b.color.a() < 255 || c.color.a() < 255) continue;
            const Pos2 centroid{(a.pos.x + b.pos.x + c.pos.x) / 3.0f, (a.pos.y + b.pos.y + c.pos.y) / 3.0f};
            if (!inside_polygon(ell, centroid)) return true;
        }
        return false;
    };
    EXPECT_TRUE(opaque_outside(fan));
    EXPECT_FALSE(opaque_outside(clipped));
    // Coverage: opaque interior plus the rim's ramp, which averages to the outline itself.
    float covered = 0.0f;
    for (std::size_t i = 0; i < clipped.indices.size(); i += 3) {
        const float alpha = (float(clipped.vertices[clipped.indices[i]].color.a()) +
                             float(clipped.vertices[clipped.indices[i + 1]].color.a()) +
                             float(clipped.vertices[clipped.indices[i + 2]].color.a())) /
                            (3.0f * 255.0f);
        covered += triangle_area(clipped, i) * alpha;
    }
    EXPECT_NEAR(covered, polygon_area(ell), 2.0f);
}

// Degenerate outlines draw nothing; crossing edges still end with triangles.
TEST(TessellatorConcave, DegenerateAndCrossingOutlinesStayBounded) {
    Tessellator t(1.0f, {});
    for (const std::vector<Pos2>& p : std::vector<std::vector<Pos2>>{
             {}, {{0, 0}, {5, 5}}, {{0, 0}, {5, 5}, {5, 5}}, {{0, 0}, {NAN, 1}, {4, 4}}}) {
        Mesh m;
        t.fill_concave_path(p, Color32::WHITE, t.feather(), m);
        EXPECT_TRUE(m.is_empty());
    }
    // A bow tie: every triangle stays within the outline's bounds.
    const std::vector<Pos2> bow{{0, 0}, {20, 20}, {20, 0}, {0, 20}};
    Mesh m;
    t.fill_concave_path(bow, Color32::WHITE, 0.0f, m);
    ASSERT_TRUE(m.is_valid());
    for (const Vertex& v : m.vertices) EXPECT_TRUE(Rect::from_min_size({0, 0}, {20, 20}).contains(v.pos));
}

}  // namespace tessellator_test
