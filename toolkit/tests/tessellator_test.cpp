// Filling polygons that are not convex; small circles drawn as prepared discs.
#include "toolkit/tessellator.hpp"

#include "toolkit/texture_atlas.hpp"

#include <gtest/gtest.h>

#include <algorithm>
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

namespace {

// The atlas as GL samples it: linear between texel centres, clamped at the edges.
float sample_alpha(const ColorImage& image, Pos2 uv) {
    const float x = uv.x * float(image.size[0]) - 0.5f, y = uv.y * float(image.size[1]) - 0.5f;
    const float fx = std::floor(x), fy = std::floor(y);
    const auto at = [&](float tx, float ty) {
        const auto cx = std::size_t(std::clamp(tx, 0.0f, float(image.size[0] - 1)));
        const auto cy = std::size_t(std::clamp(ty, 0.0f, float(image.size[1] - 1)));
        return float(image.pixels[cy * image.size[0] + cx].a()) / 255.0f;
    };
    const float ax = x - fx, ay = y - fy;
    return (1 - ay) * ((1 - ax) * at(fx, fy) + ax * at(fx + 1, fy)) + ay * ((1 - ax) * at(fx, fy + 1) + ax * at(fx + 1, fy + 1));
}

// The share of pixel (px, py) inside the circle, from 16 x 16 samples.
float exact_coverage(Pos2 c, float r, int px, int py) {
    int in = 0;
    for (int j = 0; j < 16; ++j) {
        for (int i = 0; i < 16; ++i) {
            const float dx = float(px) + (float(i) + 0.5f) / 16.0f - c.x, dy = float(py) + (float(j) + 0.5f) / 16.0f - c.y;
            in += dx * dx + dy * dy < r * r;
        }
    }
    return float(in) / 256.0f;
}

}  // namespace

// A small filled circle is two triangles over a disc of the atlas; drawn
// (pixel centres inside the quad, the texture filtered linearly) it covers
// each pixel within 0.3 of the exact circle's share (the filter blurs the
// smallest a little) and its whole area within 2 % and half a pixel,
// wherever its centre falls inside a pixel.
TEST(TessellatorDiscs, CoverageFollowsTheExactCircle) {
    const TextureAtlas atlas;
    const ColorImage& image = atlas.image();
    for (const float ppp : {1.0f, 2.0f}) {
        for (const float r_px : {0.6f, 1.0f, 1.5f, 2.4f, 3.4f, 4.9f, 6.8f, 9.4f}) {
            for (const Pos2 at : {Pos2{20.0f, 20.0f}, Pos2{20.5f, 20.25f}, Pos2{20.3f, 20.7f}}) {
                SCOPED_TRACE(::testing::Message() << "ppp " << ppp << ", radius " << r_px << " px at " << at.x << ", " << at.y);
                Tessellator t(ppp, {});
                t.set_font_texture_size(atlas.size());
                Mesh m;
                t.tessellate_shape(shape::CircleShape{{at.x / ppp, at.y / ppp}, r_px / ppp, Color32::WHITE, {}}, m);
                ASSERT_EQ(m.indices.size(), 6u);
                ASSERT_EQ(m.vertices.size(), 4u);
                Pos2 lo = m.vertices[0].pos, hi = m.vertices[0].pos, uv_lo = m.vertices[0].uv, uv_hi = m.vertices[0].uv;
                for (const Vertex& v : m.vertices) {
                    if (v.pos.x <= lo.x && v.pos.y <= lo.y) lo = v.pos, uv_lo = v.uv;
                    if (v.pos.x >= hi.x && v.pos.y >= hi.y) hi = v.pos, uv_hi = v.uv;
                }
                float drawn = 0.0f, exact = 0.0f, worst = 0.0f;
                for (int py = 0; py < 40; ++py) {
                    for (int px = 0; px < 40; ++px) {
                        const float cx = (float(px) + 0.5f) / ppp, cy = (float(py) + 0.5f) / ppp;
                        float a = 0.0f;
                        if (cx >= lo.x && cx < hi.x && cy >= lo.y && cy < hi.y) {
                            const Pos2 uv{uv_lo.x + (cx - lo.x) / (hi.x - lo.x) * (uv_hi.x - uv_lo.x),
                                          uv_lo.y + (cy - lo.y) / (hi.y - lo.y) * (uv_hi.y - uv_lo.y)};
                            a = sample_alpha(image, uv);
                        }
                        const float e = exact_coverage(at, r_px, px, py);
                        drawn += a;
                        exact += e;
                        worst = std::max(worst, std::fabs(a - e));
                    }
                }
                EXPECT_LE(worst, 0.3f);
                EXPECT_NEAR(drawn, exact, 0.45f + 0.02f * exact);
            }
        }
    }
}

// Which circles become a disc's quad, and what the rest keep: a stroke is
// tessellated as before over the disc, and circles outside the ladder,
// without the option, without feathering or without an atlas that holds the
// discs are polygons as before.
TEST(TessellatorDiscs, OnlySmallFillsBecomeTwoTriangles) {
    const std::array<std::size_t, 2> atlas = TextureAtlas().size();
    const Color32 fill = Color32::from_rgb(250, 200, 0);
    const Stroke stroke{1.0f, Color32::WHITE};
    const auto triangles = [&](float ppp, shape::CircleShape c, bool discs, std::array<std::size_t, 2> texture) {
        TessellationOptions options;
        options.prerasterized_discs = discs;
        Tessellator t(ppp, options);
        t.set_font_texture_size(texture);
        Mesh m;
        t.tessellate_shape(c, m);
        EXPECT_TRUE(m.is_valid());
        return m.indices.size() / 3;
    };
    struct Case {
        const char* name;
        float ppp;
        shape::CircleShape circle;
        bool disc;
    };
    const Case cases[] = {
        {"a travelling dot", 1.0f, {{40.3f, 12.6f}, 3.4f, fill, {}}, true},
        {"its spot", 1.0f, {{40.3f, 12.6f}, 1.5f, Color32::WHITE, {}}, true},
        {"half a pixel", 1.0f, {{10, 10}, 0.5f, fill, {}}, true},
        {"under half a pixel", 1.0f, {{10, 10}, 0.4f, fill, {}}, false},
        {"nine and a half pixels", 1.0f, {{30, 30}, 9.5f, fill, {}}, true},
        {"ten pixels", 1.0f, {{30, 30}, 10.0f, fill, {}}, false},
        {"four points at double scale", 2.0f, {{30, 30}, 4.0f, fill, {}}, true},
        {"five points at double scale", 2.0f, {{30, 30}, 5.0f, fill, {}}, false},
        {"a stroked knob cap", 1.0f, {{30, 30}, 6.0f, fill, stroke}, true},
        {"a stroke alone", 1.0f, {{30, 30}, 6.0f, Color32::TRANSPARENT, stroke}, false},
        {"a centre at infinity", 1.0f, {{INFINITY, 30}, 3.0f, fill, {}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t feathered = triangles(c.ppp, c.circle, false, atlas);
        shape::CircleShape stroke_only = c.circle;
        stroke_only.fill = Color32::TRANSPARENT;
        const std::size_t stroke_part = triangles(c.ppp, stroke_only, false, atlas);
        EXPECT_EQ(triangles(c.ppp, c.circle, true, atlas), c.disc ? 2 + stroke_part : feathered);
        EXPECT_EQ(triangles(c.ppp, c.circle, true, {1, 1}), feathered);
        TessellationOptions hard;
        hard.feathering = false;
        Tessellator unfeathered(c.ppp, hard);
        unfeathered.set_font_texture_size(atlas);
        Mesh m;
        unfeathered.tessellate_shape(c.circle, m);
        if (c.disc) {
            EXPECT_GT(feathered, 2 + stroke_part + 10);
            EXPECT_NE(m.indices.size(), 6 + 3 * stroke_part);  // a hard edge stays a polygon
        }
    }
}

// The discs sit where the tessellator looks for them, before any glyph,
// with the white texel at the corner; an atlas too narrow for them has the
// white texel alone.
TEST(TessellatorDiscs, TheAtlasHoldsTheDiscsAtTheirPlaces) {
    const TextureAtlas atlas;
    const ColorImage& image = atlas.image();
    const auto alpha = [&](std::size_t x, std::size_t y) { return image.pixels[y * image.size[0] + x].a(); };
    EXPECT_EQ(image.pixels[0], Color32::WHITE);
    for (const PreparedDisc& d : PREPARED_DISCS) {
        SCOPED_TRACE(d.r);
        const std::size_t mid = d.w / 2;
        EXPECT_EQ(alpha(d.pos[0] + mid, d.pos[1] + mid), 255);
        std::uint32_t ring = 0, sum = 0;
        for (std::size_t i = 0; i < d.w; ++i) {
            ring += alpha(d.pos[0] + i, d.pos[1]) + alpha(d.pos[0] + i, d.pos[1] + d.w - 1) + alpha(d.pos[0], d.pos[1] + i) +
                    alpha(d.pos[0] + d.w - 1, d.pos[1] + i);
            for (std::size_t j = 0; j < d.w; ++j) sum += alpha(d.pos[0] + i, d.pos[1] + j);
        }
        EXPECT_EQ(ring, 0u);  // linear filtering at the quad's edge reads nothing
        const float area = float(std::numbers::pi) * d.r * d.r;
        EXPECT_NEAR(float(sum) / 255.0f, area, 0.35f + 0.03f * area);
    }
    TextureAtlas glyphs;
    const auto first = glyphs.allocate(8, 8);
    ASSERT_TRUE(first);
    EXPECT_TRUE((*first)[0] >= DISC_BLOCK[0] || (*first)[1] >= DISC_BLOCK[1]);
    const TextureAtlas narrow(32, 64);
    EXPECT_EQ(narrow.image().pixels[0], Color32::WHITE);
    EXPECT_EQ(narrow.image().pixels[2].a(), 0);
}

}  // namespace tessellator_test
