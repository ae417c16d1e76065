/*
 * Paints shapes and checks the meshes that come out, at two levels. The `Painter` tests run a
 * whole `Context` frame, so layers, clips, opacity and shape order are seen in the final
 * primitives, or in the layer's shape list for dashes. The `Tessellator` tests mostly turn one
 * shape into one mesh without a context and measure it with `coverage` and `bounds`. Many expected
 * numbers rest on feathering: an edge fades over one physical pixel, half inside and half outside
 * the shape, so bounds grow by half a pixel while the covered area stays about the same.
 */
#include "toolkit/painter.hpp"
#include "toolkit/tessellator.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace painter_test {

using namespace toolkit;

namespace {

// At the default scale of 1 a point is a pixel, which lets the tests use the same numbers for
// both.
RawInput screen(float ppp = 1.0f) {
    RawInput raw;
    raw.screen_rect = Rect::from_min_size({0, 0}, {400, 300});
    raw.pixels_per_point = ppp;
    return raw;
}

// The reference points into `out`, so `out` has to outlive it. The size check does not stop the
// test, but `at(0)` throws on an empty frame, and `std::get` throws if the primitive is no mesh.
const Mesh& only_mesh(const FullOutput& out) {
    EXPECT_EQ(out.primitives.size(), 1u);
    return std::get<Mesh>(out.primitives.at(0).primitive);
}

// Sum of triangle areas weighted by the mean alpha of their corners: a coverage estimate.
float coverage(const Mesh& m) {
    // A feather band one pixel wide is made of triangles with two opaque corners (weight 2/3) and
    // with one (weight 1/3), so it counts for half its area. Half of it lies outside the edge,
    // which brings the sum back to the shape's true area, apart from small errors at corners.
    float sum = 0.0f;
    // Written as `t + 2 < size` so that an empty or short index list ends the loop without an
    // unsigned subtraction wrapping round.
    for (std::size_t t = 0; t + 2 < m.indices.size(); t += 3) {
        const Vertex& a = m.vertices[m.indices[t]];
        const Vertex& b = m.vertices[m.indices[t + 1]];
        const Vertex& c = m.vertices[m.indices[t + 2]];
        // Half the cross product of two sides; `fabs` makes the winding order irrelevant.
        const float area = 0.5f * std::fabs((b.pos - a.pos).x * (c.pos - a.pos).y - (c.pos - a.pos).x * (b.pos - a.pos).y);
        sum += area * (float(a.color.a()) + float(b.color.a()) + float(c.color.a())) / (3.0f * 255.0f);
    }
    return sum;
}

Rect bounds(const Mesh& m) {
    // Starts from the empty rect and adds each vertex as a rect of zero size, so a mesh without
    // vertices gives `Rect::nothing()` back.
    Rect r = Rect::nothing();
    for (const Vertex& v : m.vertices) r = r.union_with({v.pos, v.pos});
    return r;
}

}  // namespace

TEST(Painter, ShapeSlotFilledLaterKeepsItsPlace) {
    Context ctx;
    const Color32 back = Color32::from_rgb(10, 20, 30);
    const Color32 front = Color32::from_rgb(200, 0, 0);
    const FullOutput out = ctx.run(screen(), [&](const Context& c) {
        const Painter p = layer_painter(c, LayerId::background());
        // Reserves a place in the layer before the front rect exists. `set` fills that place
        // later, so the large rect lies underneath although it is made last.
        const ShapeIdx slot = p.add_noop();
        p.rect_filled(Rect::from_min_size({10, 10}, {20, 20}), {}, front);
        p.set(slot, rect_filled(Rect::from_min_size({0, 0}, {100, 100}), {}, back));
    });
    const Mesh& m = only_mesh(out);
    ASSERT_TRUE(m.is_valid());
    // Painted in slot order: the background's opaque vertices come before the front's.
    const auto first = std::find_if(m.vertices.begin(), m.vertices.end(), [&](const Vertex& v) { return v.color == back; });
    const auto last = std::find_if(m.vertices.begin(), m.vertices.end(), [&](const Vertex& v) { return v.color == front; });
    ASSERT_NE(first, m.vertices.end());
    ASSERT_NE(last, m.vertices.end());
    // Both iterators point into `m.vertices`, so this compares positions in the mesh. The asserts
    // before it rule out `end()`, which would make the comparison meaningless.
    EXPECT_LT(first, last);
}

TEST(Painter, LayersPaintByOrderAndClipsSplitPrimitives) {
    Context ctx;
    const FullOutput out = ctx.run(screen(), [&](const Context& c) {
        // The foreground layer is painted into first and still comes out as the last primitive:
        // the layer's `Order` decides, not the order of calls.
        const Painter top = layer_painter(c, {Order::Foreground, Id::from_text("popup")});
        top.rect_filled(Rect::from_min_size({0, 0}, {5, 5}), {}, Color32::WHITE);
        const Painter back = layer_painter(c, LayerId::background());
        back.rect_filled(Rect::from_min_size({0, 0}, {5, 5}), {}, Color32::BLACK);
        const Painter clipped = back.with_clip_rect(Rect::from_min_size({0, 0}, {50, 50}));
        clipped.circle_filled({10, 10}, 4, Color32::BLACK);
        clipped.circle_filled({200, 200}, 4, Color32::BLACK);  // outside the clip: culled
        Painter faded = back;
        faded.multiply_opacity(0.0f);
        faded.rect_filled(Rect::from_min_size({0, 0}, {5, 5}), {}, Color32::BLACK);
    });
    // One primitive for the background under the full-screen clip, one for the 50 x 50 clip and
    // one for the foreground. Neither the culled circle nor the rect at opacity 0 adds another.
    ASSERT_EQ(out.primitives.size(), 3u);
    EXPECT_EQ(out.primitives[0].clip_rect, Rect::from_min_size({0, 0}, {400, 300}));
    EXPECT_EQ(out.primitives[1].clip_rect, Rect::from_min_size({0, 0}, {50, 50}));
    // The circle that is kept ends near x = 10 + 4, so this bound holds only if the one at x = 200
    // left no vertices.
    EXPECT_LT(bounds(std::get<Mesh>(out.primitives[1].primitive)).max.x, 50.0f);
    const Mesh& last = std::get<Mesh>(out.primitives[2].primitive);
    EXPECT_EQ(last.vertices[0].color, Color32::WHITE);  // foreground after background
}

TEST(Painter, OpacityScalesPremultipliedColours) {
    Context ctx;
    const FullOutput out = ctx.run(screen(), [&](const Context& c) {
        Painter p = layer_painter(c, LayerId::background());
        p.multiply_opacity(0.5f);
        p.rect_filled(Rect::from_min_size({0, 0}, {10, 10}), {}, Color32::from_rgb(255, 100, 0));
    });
    const Mesh& m = only_mesh(out);
    // All four channels are scaled, alpha included, because the colour is premultiplied: 255 x 0.5
    // rounds to 128 and 100 x 0.5 is 50. Vertex 0 has to be one with the full fill colour, not one
    // on the transparent outer edge.
    EXPECT_EQ(m.vertices[0].color, Color32::from_rgba_premultiplied(128, 50, 0, 128));
}

// Non-finite and huge numbers reach the painter from animations and layout
// arithmetic; they must give defined colours and bounded meshes (the
// sanitizer build turns any undefined conversion into a failure).
TEST(Painter, NonFiniteAndHugeNumbersGiveDefinedColoursAndBoundedMeshes) {
    constexpr float INF = std::numeric_limits<float>::infinity();
    constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
    const Color32 c = Color32::from_rgb(255, 100, 0);
    struct Factor {
        float f;
        Color32 gamma;
    };
    // Infinity counts as no factor at all and gives transparent, just as NaN does, while a huge
    // finite factor saturates each channel: (255, 100, 0) becomes (255, 255, 0), as zero stays
    // zero.
    const Factor factors[] = {
        {NaN, Color32::TRANSPARENT},
        {INF, Color32::TRANSPARENT},
        {-INF, Color32::TRANSPARENT},
        {-1e30f, Color32::TRANSPARENT},
        {1e30f, Color32::from_rgba_premultiplied(255, 255, 0, 255)},
    };
    for (const Factor& f : factors) {
        SCOPED_TRACE(f.f);
        EXPECT_EQ(c.gamma_multiply(f.f), f.gamma);
        (void)c.linear_multiply(f.f);
        // For the finite factors the linear result is not compared; the call above still runs its
        // conversion under the sanitizer.
        if (!std::isfinite(f.f)) {
            EXPECT_EQ(c.linear_multiply(f.f).a(), 0);
        }

        // A painter faded by it: nothing, or everything as it is.
        Context ctx;
        const FullOutput out = ctx.run(screen(), [&](const Context& cx) {
            Painter p = layer_painter(cx, LayerId::background());
            p.multiply_opacity(f.f);
            // Of the five factors only 1e30 is both positive and finite, so it alone leaves the
            // painter visible.
            EXPECT_EQ(p.is_visible(), f.f > 0.0f && std::isfinite(f.f));
            p.rect_filled(Rect::from_min_size({0, 0}, {10, 10}), {}, c);
            // The same fade by the other route: applied to the shape itself, which then goes
            // through a painter that is not faded.
            Shape faded = rect_filled(Rect::from_min_size({20, 0}, {10, 10}), {}, c);
            toolkit::multiply_opacity(faded, f.f);
            layer_painter(cx, LayerId::background()).add(faded);
        });
        std::size_t opaque = 0;
        for (const ClippedPrimitive& prim : out.primitives) {
            // Counts vertices that still have exactly `c`. `gamma_multiply(1e30f)` would have
            // raised the green from 100 to 255, so a match shows a colour that the huge opacity
            // left as it was.
            for (const Vertex& v : std::get<Mesh>(prim.primitive).vertices) opaque += v.color == c;
        }
        EXPECT_EQ(opaque > 0, f.f > 0.0f && std::isfinite(f.f));
    }

    // Arcs: a huge radius takes the finest circle, a NaN one the coarsest.
    const Tessellator t(2.0f, {});
    struct Arc {
        float radius;
        int segments;
    };
    // Converting a float that is out of range for `int` is undefined in C++, so the radius has to
    // be limited before it becomes a segment count. The results here stay within 1 to 64, with NaN
    // and negative infinity at the low end.
    for (const Arc a : {Arc{NaN, 1}, Arc{-INF, 1}, Arc{3e6f, 64}, Arc{1e30f, 64}, Arc{INF, 64}}) {
        EXPECT_EQ(t.arc_segments(a.radius), a.segments) << a.radius;
    }
    for (const float r : {NaN, INF, 1e30f, 3e6f}) {
        Context ctx;
        const FullOutput out = ctx.run(screen(), [&](const Context& cx) {
            const Painter p = layer_painter(cx, LayerId::background());
            p.circle_filled({50, 50}, r, c);
            // The radius serves as the stroke width too, so the stroke's inner and outer edges are
            // computed from non-finite or huge values as well.
            p.circle_stroke({50, 50}, r, Stroke{r, c});
            p.rect(Rect::from_min_size({0, 0}, {r, r}), CornerRadius::same(255), c, Stroke{2.0f, c}, StrokeKind::Outside);
        });
        std::size_t vertices = 0;
        for (const ClippedPrimitive& prim : out.primitives) vertices += std::get<Mesh>(prim.primitive).vertices.size();
        // The limit is for the three shapes together and is the same for each radius, so mesh size
        // must not grow with the radius.
        EXPECT_LT(vertices, 4096u) << r;
    }
}

TEST(Tessellator, FilledShapesCoverTheirArea) {
    struct Case {
        const char* name;
        Shape shape;
        float area;
        Rect max_bounds;
    };
    const Rect box = Rect::from_min_size({10, 10}, {40, 20});
    // A rounded corner of radius r removes r² - πr²/4, which is 64 - 16π for r = 8. The radius of
    // 255 is cut to 10, half the shorter side, so four corners remove 100 - 25π each. The 2 wide
    // strokes differ by where they lie: centred, 2 x the perimeter of 120 = 240; inside, 40 x 20 -
    // 36 x 16 = 224; outside, 44 x 24 - 40 x 20 = 256. Their bounds grow by the part of the stroke
    // outside the box plus half a pixel of feather: 1.5, 0.5 and 2.5.
    const Case cases[] = {
        {"rect", rect_filled(box, {}, Color32::WHITE), 800.0f, box.expand(0.5f)},
        {"rounded", rect_filled(box, CornerRadius{8, 0, 0, 8}, Color32::WHITE),
         800.0f - 2.0f * (64.0f - 16.0f * float(M_PI)), box.expand(0.5f)},
        {"radius larger than half", rect_filled(box, CornerRadius::same(255), Color32::WHITE),
         800.0f - 4.0f * (100.0f - 25.0f * float(M_PI)), box.expand(0.5f)},
        {"circle", shape::CircleShape{{50, 50}, 10, Color32::WHITE, {}}, 100.0f * float(M_PI),
         Rect::from_center_size({50, 50}, {21.2f, 21.2f})},
        {"triangle", convex_polygon({{0, 0}, {0, 10}, {10, 0}}, Color32::WHITE, {}), 50.0f,
         Rect::from_min_size({-1, -1}, {12, 12})},
        {"stroke centred", rect_stroke(box, {}, {2.0f, Color32::WHITE}, StrokeKind::Middle), 2.0f * 120.0f,
         box.expand(1.5f)},
        {"stroke inside", rect_stroke(box, {}, {2.0f, Color32::WHITE}, StrokeKind::Inside), 224.0f,
         box.expand(0.5f)},
        {"stroke outside", rect_stroke(box, {}, {2.0f, Color32::WHITE}, StrokeKind::Outside), 256.0f,
         box.expand(2.5f)},
        {"segment", shape::LineSegment{{Pos2{0, 0}, Pos2{30, 0}}, {3.0f, Color32::WHITE}}, 90.0f,
         Rect::from_min_size({0, -2}, {30, 4})},
        {"hairline fades", shape::LineSegment{{Pos2{0, 0}, Pos2{30, 0}}, {0.5f, Color32::WHITE}}, 15.0f,
         Rect::from_min_size({0, -1}, {30, 2})},
    };
    for (const Case& c : cases) {
        Tessellator t(1.0f, {});
        Mesh m;
        t.tessellate_shape(c.shape, m);
        // Has to stop the test on failure, because `coverage` uses the indices to read vertices
        // without checking them.
        ASSERT_TRUE(m.is_valid()) << c.name;
        // The fixed 0.5 gives thin shapes some slack where 2% is tiny: the hairline of area 15 may
        // be off by 0.8, the 800 rect by 16.5.
        EXPECT_NEAR(coverage(m), c.area, 0.02f * c.area + 0.5f) << c.name;
        // Miters on arcs reach a hair past the feather.
        EXPECT_TRUE(c.max_bounds.expand(0.05f).contains_rect(bounds(m))) << c.name;
    }
}

TEST(Tessellator, FeatherWidthIsOnePhysicalPixel) {
    for (const float ppp : {1.0f, 2.0f}) {
        Tessellator t(ppp, {});
        Mesh m;
        t.tessellate_shape(rect_filled(Rect::from_min_size({0, 0}, {10, 10}), {}, Color32::WHITE), m);
        // Sizes are in points, so half a physical pixel is 0.5 points at scale 1 and 0.25 at scale
        // 2.
        EXPECT_EQ(bounds(m), Rect::from_min_size({0, 0}, {10, 10}).expand(0.5f / ppp)) << ppp;
    }
    TessellationOptions sharp;
    sharp.feathering = false;
    Tessellator t(1.0f, sharp);
    Mesh m;
    t.tessellate_shape(rect_filled(Rect::from_min_size({0, 0}, {10, 10}), {}, Color32::WHITE), m);
    // Without the feather ring a rect is its four corners and two triangles.
    EXPECT_EQ(m.vertices.size(), 4u);
    EXPECT_EQ(m.indices.size(), 6u);
}

TEST(Tessellator, ShadowIsSpreadOffsetAndBlurred) {
    const Shadow s{{2, 4}, 8, 3, Color32::from_black_alpha(64)};
    const Shape sh = shadow_shape(s, Rect::from_min_size({0, 0}, {20, 20}), CornerRadius::same(4));
    const auto& r = std::get<shape::RectShape>(sh);
    // The spread of 3 grows the 20 x 20 rect to 26 x 26 from (-3, -3), and the offset (2, 4) moves
    // that to (-1, 1). The corner radius grows by the spread as well, 4 + 3 = 7.
    EXPECT_EQ(r.rect, Rect::from_min_size({-1, 1}, {26, 26}));
    EXPECT_EQ(r.corner_radius, CornerRadius::same(7));
    Tessellator t(1.0f, {});
    Mesh m;
    t.tessellate_shape(sh, m);
    // The blur straddles the edge.
    const Rect b = bounds(m);
    // Half of the blur of 8 falls outside the shadow rect, so the mesh reaches from (-5, -3) to
    // (29, 31).
    const Rect want = r.rect.expand(4.0f);
    EXPECT_NEAR(b.min.x, want.min.x, 1e-4f);
    EXPECT_NEAR(b.min.y, want.min.y, 1e-4f);
    EXPECT_NEAR(b.max.x, want.max.x, 1e-4f);
    EXPECT_NEAR(b.max.y, want.max.y, 1e-4f);
}

TEST(Tessellator, DegenerateInputsDrawNothing) {
    // Each entry lacks something a shape needs: an extent, a finite size, a third polygon point, a
    // second line point or a visible colour. The zero-radius circle has a visible stroke and must
    // still give nothing.
    const Shape shapes[] = {
        rect_filled(Rect::nothing(), {}, Color32::WHITE),
        rect_filled(Rect::from_min_size({0, 0}, {NAN, 4}), {}, Color32::WHITE),
        shape::CircleShape{{0, 0}, 0.0f, Color32::WHITE, {1, Color32::WHITE}},
        shape::CircleShape{{0, 0}, NAN, Color32::WHITE, {}},
        convex_polygon({{0, 0}, {1, 1}}, Color32::WHITE, {}),
        line({{0, 0}}, {1, Color32::WHITE}),
        rect_filled(Rect::from_min_size({0, 0}, {5, 5}), {}, Color32::TRANSPARENT),
    };
    for (const Shape& s : shapes) {
        Tessellator t(1.0f, {});
        Mesh m;
        t.tessellate_shape(s, m);
        EXPECT_TRUE(m.is_empty());
    }
    // A zero-length segment yields no NaN positions.
    Tessellator t(1.0f, {});
    // Such a segment has no direction, and dividing by its length would give NaN. An empty mesh
    // and one with finite positions both pass.
    Mesh m;
    t.tessellate_shape(shape::LineSegment{{Pos2{3, 3}, Pos2{3, 3}}, {2, Color32::WHITE}}, m);
    for (const Vertex& v : m.vertices) EXPECT_TRUE(std::isfinite(v.pos.x) && std::isfinite(v.pos.y));
}

TEST(Tessellator, MeshesWithAnotherTextureGetTheirOwnPrimitive) {
    auto textured = std::make_shared<Mesh>();
    textured->texture_id = TextureId::user(7);
    textured->add_colored_rect(Rect::from_min_size({0, 0}, {4, 4}), Color32::WHITE);
    const Rect clip = Rect::from_min_size({0, 0}, {100, 100});
    // All three share one clip, so only the texture can split them. The two plain rects cannot be
    // joined, since the textured mesh has to be painted between them.
    std::vector<ClippedShape> shapes{{clip, rect_filled(Rect::from_min_size({0, 0}, {4, 4}), {}, Color32::WHITE)},
                                     {clip, shape::MeshShape{textured}},
                                     {clip, rect_filled(Rect::from_min_size({5, 5}, {4, 4}), {}, Color32::WHITE)}};
    const auto prims = tessellate_shapes(1.0f, {}, std::move(shapes));
    ASSERT_EQ(prims.size(), 3u);
    EXPECT_EQ(std::get<Mesh>(prims[1].primitive).texture_id, TextureId::user(7));
    // The indices start from 0 again, as they count within this primitive's own vertices: two
    // triangles over four corners.
    EXPECT_EQ(std::get<Mesh>(prims[1].primitive).indices, (std::vector<std::uint32_t>{0, 1, 2, 2, 1, 3}));
}

TEST(Tessellator, RecycledMeshesGiveTheSameFrameInTheSameBuffers) {
    auto textured = std::make_shared<Mesh>();
    textured->texture_id = TextureId::user(7);
    textured->add_colored_rect(Rect::from_min_size({0, 0}, {4, 4}), Color32::WHITE);
    const Rect clip = Rect::from_min_size({0, 0}, {100, 100});
    const std::vector<ClippedShape> shapes{
        {clip, rect_filled(Rect::from_min_size({0, 0}, {40, 40}), CornerRadius::same(6), Color32::WHITE)},
        {clip, shape::MeshShape{textured}},
        {clip, shape::CircleShape{{50, 50}, 20.0f, Color32::from_rgb(90, 160, 255), {1.5f, Color32::WHITE}}}};
    // Never handed back, so it stays as the reference for the recycled frame. `shapes` is const,
    // and each call works from its own copy.
    const auto fresh = tessellate_shapes(1.0f, {}, shapes);
    auto first = tessellate_shapes(1.0f, {}, shapes);
    std::vector<const Vertex*> buffers;
    // The addresses are noted before `first` is moved from; moving a vector keeps its heap buffer,
    // so they can be compared later.
    for (const auto& p : first) buffers.push_back(std::get<Mesh>(p.primitive).vertices.data());
    // Handed back with a stale texture id and contents: both are replaced.
    const auto again = tessellate_shapes(1.0f, {}, shapes, {1, 1}, take_meshes(std::move(first)));
    ASSERT_EQ(again.size(), fresh.size());
    for (std::size_t i = 0; i < again.size(); ++i) {
        const Mesh& a = std::get<Mesh>(again[i].primitive);
        const Mesh& b = std::get<Mesh>(fresh[i].primitive);
        EXPECT_EQ(a.texture_id, b.texture_id) << i;
        EXPECT_EQ(a.indices, b.indices) << i;
        // Equal sizes are asserted first because `memcmp` reads that many vertices from both
        // buffers.
        ASSERT_EQ(a.vertices.size(), b.vertices.size()) << i;
        // A bytewise comparison, so the floats have to match exactly and not just closely.
        EXPECT_EQ(std::memcmp(a.vertices.data(), b.vertices.data(), a.vertices.size() * sizeof(Vertex)), 0) << i;
        EXPECT_EQ(a.vertices.data(), buffers[i]) << i;  // the same buffer, in the same order
    }

    // Through a context: a frame handed back is painted into again.
    Context ctx;
    RawInput raw;
    raw.screen_rect = clip;
    const auto paint = [&](const Context& c) { layer_painter(c, LayerId::background()).circle_filled({50, 50}, 20.0f, Color32::WHITE); };
    FullOutput out = ctx.run(raw, paint);
    ASSERT_EQ(out.primitives.size(), 1u);
    // Address and count are read before the primitives are moved into the context; afterwards
    // `out` no longer holds them.
    const Vertex* buffer = std::get<Mesh>(out.primitives[0].primitive).vertices.data();
    const std::size_t count = std::get<Mesh>(out.primitives[0].primitive).vertices.size();
    ctx.recycle_primitives(std::move(out.primitives));
    out = ctx.run(raw, paint);
    ASSERT_EQ(out.primitives.size(), 1u);
    EXPECT_EQ(std::get<Mesh>(out.primitives[0].primitive).vertices.data(), buffer);
    EXPECT_EQ(std::get<Mesh>(out.primitives[0].primitive).vertices.size(), count);
}

TEST(Painter, DashedLineRunsItsPatternAcrossCorners) {
    Context ctx;
    std::vector<shape::LineSegment> dashes;
    // Runs one frame and collects the segments that `dashed_line` left in the layers. They are
    // read inside the callback, while the frame is still being painted, and `dashes` is cleared
    // first so that each call stands alone.
    const auto dashed = [&](std::vector<Pos2> points, float dash, float gap) {
        dashes.clear();
        ctx.run(screen(), [&](const Context& c) {
            layer_painter(c, LayerId::background()).dashed_line(points, Stroke{1.0f, Color32::WHITE}, dash, gap);
            c.read([&](const ContextState& s) {
                for (const auto& layer : s.graphics.layers) {
                    for (const auto& cs : layer.list.shapes) {
                        if (const auto* l = std::get_if<shape::LineSegment>(&cs.shape)) dashes.push_back(*l);
                    }
                }
            });
        });
    };
    // 20 points straight: dashes at 0–4, 7–11, 14–18, and the start of one at 21 is past the end.
    dashed({{0, 0}, {20, 0}}, 4.0f, 3.0f);
    // The pattern repeats every 4 + 3 = 7 points, which puts the starts at 0, 7 and 14.
    ASSERT_EQ(dashes.size(), 3u);
    EXPECT_FLOAT_EQ(dashes[1].points[0].x, 7.0f);
    EXPECT_FLOAT_EQ(dashes[1].points[1].x, 11.0f);
    EXPECT_FLOAT_EQ(dashes[2].points[1].x, 18.0f);
    // A dash that reaches a corner goes on around it: 2 points before, 2 after.
    dashed({{0, 0}, {9, 0}, {9, 10}}, 4.0f, 3.0f);
    // The dash from 7 to 11 comes out as two segments, since the corner is at 9: x 7 to 9, then y
    // 0 to 2. The next dash, from 14 to 18, follows on the second leg, so there are more than
    // these three.
    ASSERT_GE(dashes.size(), 3u);
    EXPECT_FLOAT_EQ(dashes[1].points[0].x, 7.0f);
    EXPECT_FLOAT_EQ(dashes[1].points[1].x, 9.0f);
    EXPECT_FLOAT_EQ(dashes[2].points[0].y, 0.0f);
    EXPECT_FLOAT_EQ(dashes[2].points[1].y, 2.0f);
    // No pattern, no dashes.
    for (const auto& [dash, gap] : {std::pair{0.0f, 3.0f}, {4.0f, NAN}, {INFINITY, 3.0f}}) {
        // The path is the one that gave three dashes above, so only the pattern can be what leaves
        // the list empty.
        dashed({{0, 0}, {20, 0}}, dash, gap);
        EXPECT_TRUE(dashes.empty());
    }
}
}  // namespace painter_test
