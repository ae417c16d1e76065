// Triangles kept from earlier frames: the same as tessellating afresh, and free
// of allocations once a frame repeats.
#include "toolkit/tessellator.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "test_support/alloc_counter.hpp"

namespace tessellation_cache_test {

using namespace toolkit;

namespace {

std::shared_ptr<const Galley> two_glyphs() {
    auto g = std::make_shared<Galley>();
    g->color = Color32::from_rgb(200, 210, 220);
    Row row;
    row.glyphs.push_back({U'a', {0.3f, 1.0f}, {6.0f, 8.0f}, {2, 3}, {6, 8}, 7.0f, 0.0f});
    row.glyphs.push_back({U'b', {7.3f, 0.5f}, {5.0f, 9.0f}, {9, 3}, {5, 9}, 6.0f, 7.0f});
    g->rows.push_back(row);
    return g;
}

// The tests change these shapes by index and read them with std::get, which throws on another
// shape type, so the order must hold: 2 is the first circle, 3 the line segment, 4 the open path,
// 5 the polygon, 6 the first text and 9 the last circle. Neighbours sharing a clip are 0 to 2, 3
// to 5 and 6 to 7.
std::vector<ClippedShape> base_frame(const std::shared_ptr<const Galley>& text) {
    const Rect clip = Rect::from_min_size({0, 0}, {400, 300});
    const Rect inner = Rect::from_min_size({20, 20}, {200, 100});
    const Stroke stroke{1.5f, Color32::from_rgb(10, 200, 30)};
    return {
        {clip, rect_filled(Rect::from_min_size({10, 10}, {80, 40}), CornerRadius::same(6), Color32::from_rgb(90, 90, 90))},
        {clip, shape::RectShape{Rect::from_min_size({12, 60}, {90, 30}), CornerRadius{2, 8, 0, 4}, Color32::from_rgb(5, 5, 5),
                                stroke, StrokeKind::Outside, 0.0f}},
        {clip, shape::CircleShape{{150, 50}, 12.5f, Color32::from_rgb(250, 100, 0), stroke}},
        {inner, shape::LineSegment{{Pos2{30, 30}, Pos2{180, 90}}, Stroke{0.5f, Color32::from_rgb(255, 255, 255)}}},
        {inner, line({{25, 80}, {60, 40}, {95, 85}, {130, 35}}, stroke)},
        {inner, filled_polygon({{40, 30}, {120, 30}, {120, 90}, {80, 50}, {40, 90}}, Color32::from_rgb(0, 0, 200), stroke)},
        {clip, shape::TextShape{{200.4f, 150.2f}, text, std::nullopt, 1.0f}},
        {clip, shape::TextShape{{200.4f, 170.2f}, text, Color32::from_rgb(255, 0, 0), 0.5f}},
        // A mesh of its own that comes out empty (and is left out), then one after it.
        {inner.shrink(10.0f), rect_filled(Rect::from_min_size({40, 40}, {20, 20}), {}, Color32::TRANSPARENT)},
        {clip, shape::CircleShape{{300, 250}, 6.0f, Color32::from_rgb(0, 250, 100), {}}},
    };
}

// Compares vertices bit for bit: memcmp tells 0.0 from -0.0, which == on floats would not. The
// size checks are ASSERTs because the loop and memcmp rely on equal lengths; in a helper they
// leave only this function, so the calling test goes on after a failure.
void expect_same(const std::vector<ClippedPrimitive>& a, const std::vector<ClippedPrimitive>& b) {
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t p = 0; p < a.size(); ++p) {
        const Mesh& x = std::get<Mesh>(a[p].primitive);
        const Mesh& y = std::get<Mesh>(b[p].primitive);
        EXPECT_EQ(a[p].clip_rect, b[p].clip_rect);
        EXPECT_EQ(x.indices, y.indices) << "primitive " << p;
        ASSERT_EQ(x.vertices.size(), y.vertices.size()) << "primitive " << p;
        EXPECT_EQ(std::memcmp(x.vertices.data(), y.vertices.data(), x.vertices.size() * sizeof(Vertex)), 0) << "primitive " << p;
    }
}

// Every stamp a frame's meshes carry, with what it named when first seen: a
// stamp seen again must name the very same lists.
struct StampLedger {
    // Full copies, since the frame's meshes go back to the pool and may be overwritten; a
    // reference would end up comparing against newer contents.
    std::map<std::uint64_t, Mesh> named;  // copies
    std::size_t seen_again = 0;
    void check(const std::vector<ClippedPrimitive>& frame) {
        for (std::size_t p = 0; p < frame.size(); ++p) {
            const Mesh& m = std::get<Mesh>(frame[p].primitive);
            const std::uint64_t stamp = m.stamp.of(m);
            // Zero means the mesh has no stamp that fits its lists, so there is nothing to hold it
            // to.
            if (stamp == 0) continue;
            const auto [at, fresh] = named.try_emplace(stamp, m);
            if (fresh) continue;
            ++seen_again;
            const Mesh& was = at->second;
            EXPECT_TRUE(was.texture_id == m.texture_id) << "primitive " << p;
            EXPECT_EQ(was.indices, m.indices) << "primitive " << p;
            ASSERT_EQ(was.vertices.size(), m.vertices.size()) << "primitive " << p;
            EXPECT_EQ(std::memcmp(was.vertices.data(), m.vertices.data(), m.vertices.size() * sizeof(Vertex)), 0)
                << "primitive " << p;
        }
    }
};

}  // namespace

// Each case starts from a freshly stamped mesh and asks the result for its stamp. A stamp goes
// along with a move and gives its number only for the lists it was made for; after a copy, a reset
// or a write it answers 0.
TEST(MeshStamp, HoldsOnlyForTheListsItWasGivenWith) {
    Mesh base;
    base.add_colored_rect(Rect::from_min_size({1, 2}, {3, 4}), Color32::from_rgb(1, 2, 3));
    base.vertices.reserve(64);  // room, so a write need not move the lists
    base.indices.reserve(64);
    struct Case {
        const char* what;
        std::function<Mesh(Mesh&)> after;  // the mesh to ask, made from a freshly stamped one
        bool holds;
    };
    const std::vector<Case> cases = {
        {"untouched", [](Mesh& m) { return std::move(m); }, true},
        {"moved twice", [](Mesh& m) { Mesh a = std::move(m); Mesh b; b = std::move(a); return b; }, true},
        {"copied", [](Mesh& m) { Mesh copy = m; return copy; }, false},
        {"copy-assigned over itself", [](Mesh& m) { Mesh& same = m; m = same; return std::move(m); }, true},
        {"cleared", [](Mesh& m) { m.clear(); m.add_colored_rect(Rect::from_min_size({1, 2}, {3, 4}), Color32::WHITE); return std::move(m); }, false},
        {"a triangle added", [](Mesh& m) { m.add_triangle(0, 1, 2); return std::move(m); }, false},
        {"a vertex added", [](Mesh& m) { m.colored_vertex({0, 0}, Color32::WHITE); return std::move(m); }, false},
        {"appended to", [](Mesh& m) { m.append(Mesh{}); return std::move(m); }, false},
        {"its lists grown within their room", [](Mesh& m) { m.indices.push_back(0); return std::move(m); }, false},
        {"its lists replaced", [](Mesh& m) { m.vertices = std::vector<Vertex>(m.vertices); return std::move(m); }, false},
        {"reset", [](Mesh& m) { m.stamp.reset(); return std::move(m); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Mesh m = base;
        // Copying a vector need not carry its capacity over, so the room is made again here. This
        // must come before the stamp is made, as reserving can move the lists, and the case that
        // pushes one index counts on them staying in place.
        m.vertices.reserve(64);
        m.indices.reserve(64);
        m.stamp = MeshStamp::fresh(m);
        const std::uint64_t stamp = m.stamp.of(m);
        ASSERT_NE(stamp, 0u);
        const Mesh after = c.after(m);
        EXPECT_EQ(after.stamp.of(after), c.holds ? stamp : 0u);
        // After a move the source must have lost the name; after a copy it may keep it, since the
        // copy answers 0.
        EXPECT_FALSE(after.stamp.of(after) != 0 && m.stamp.of(m) != 0) << "two meshes hold one name";
    }
    // No name is given twice, and none comes with a mesh of one's own.
    const std::uint64_t a = MeshStamp::fresh(base).of(base), b = MeshStamp::fresh(base).of(base);
    EXPECT_NE(a, b);
    EXPECT_EQ(Mesh{}.stamp.of(Mesh{}), 0u);
}

// Runs one cache and one mesh pool through a row of frames. A stamp may come back only with the
// content it first named, whatever the shapes or the pool went through in between, and an exact
// repeat must bring back the stamp of every mesh.
TEST(TessellationCache, AStampNamesOneContentThroughChangingFrames) {
    const auto text = two_glyphs();
    std::vector<ClippedShape> base = base_frame(text);
    auto user_mesh = std::make_shared<Mesh>();
    user_mesh->add_colored_rect(Rect::from_min_size({300, 20}, {30, 30}), Color32::from_rgb(9, 90, 200));
    user_mesh->texture_id = TextureId::user(3);
    base.push_back({base[0].clip_rect, shape::MeshShape{user_mesh}});
    struct Frame {
        const char* what;
        // Applied to a new copy of base, not to the shapes of the frame before. A frame meant to
        // repeat a changed one must therefore make the same change again, as the repeated
        // recolouring does.
        std::function<void(std::vector<ClippedShape>&)> change;
        // The meshes handed back for this frame, from the last frame's.
        std::function<void(std::vector<Mesh>&)> recycle;
        bool all_seen_again;  // every mesh left as the frame before gave it
    };
    const auto same = [](auto&) {};
    const auto retexture = [](std::vector<ClippedShape>& s) {
        // The mesh is copied before it is edited because base shares it through the pointer; a
        // write in place would alter the frames that follow.
        auto m = std::make_shared<Mesh>(*std::get<shape::MeshShape>(s.back().shape).mesh);
        m->texture_id = TextureId::user(4);
        s.back().shape = shape::MeshShape{m};
    };
    // The order carries meaning: a frame marked true has the same content as the one before it and
    // hands the pool back untouched.
    const std::vector<Frame> frames = {
        {"first", same, same, false},
        {"repeated", same, same, true},
        {"recoloured", [](auto& s) { std::get<shape::CircleShape>(s[2].shape).fill = Color32::from_rgb(1, 2, 3); }, same, false},
        {"repeated again", [](auto& s) { std::get<shape::CircleShape>(s[2].shape).fill = Color32::from_rgb(1, 2, 3); }, same, true},
        {"the user mesh built again", [](std::vector<ClippedShape>& s) {
             std::get<shape::CircleShape>(s[2].shape).fill = Color32::from_rgb(1, 2, 3);
             // Equal content behind a new pointer must bring the stamps back, so matching cannot
             // rest on the address of the mesh.
             s.back().shape = shape::MeshShape{std::make_shared<Mesh>(*std::get<shape::MeshShape>(s.back().shape).mesh)};
         }, same, true},
        {"a moved clip", [](auto& s) { s[3].clip_rect = s[4].clip_rect = s[5].clip_rect = Rect::from_min_size({20, 20}, {210, 100}); },
         same, false},
        {"the user mesh on another texture", retexture, same, false},
        {"the user mesh with a moved vertex", [](std::vector<ClippedShape>& s) {
             auto m = std::make_shared<Mesh>(*std::get<shape::MeshShape>(s.back().shape).mesh);
             m->vertices[2].pos.y += 0.5f;
             s.back().shape = shape::MeshShape{m};
         }, same, false},
        {"the user mesh with a turned triangle", [](std::vector<ClippedShape>& s) {
             auto m = std::make_shared<Mesh>(*std::get<shape::MeshShape>(s.back().shape).mesh);
             std::swap(m->indices[0], m->indices[1]);
             s.back().shape = shape::MeshShape{m};
         }, same, false},
        {"the user mesh with an index past its vertices", [](std::vector<ClippedShape>& s) {
             auto m = std::make_shared<Mesh>(*std::get<shape::MeshShape>(s.back().shape).mesh);
             // With n vertices the last valid index is n - 1, so n is the first one past the end.
             // The kept result must treat it just as the fresh one does.
             m->indices[0] = std::uint32_t(m->vertices.size());
             s.back().shape = shape::MeshShape{m};
         }, same, false},
        {"the pool in another order", same, [](std::vector<Mesh>& pool) { std::reverse(pool.begin(), pool.end()); }, false},
        {"the pool copied", same, [](std::vector<Mesh>& pool) { pool = std::vector<Mesh>(pool); }, false},
        {"a pooled mesh written by its caller", same,
         [](std::vector<Mesh>& pool) {
             Mesh& first = pool.back();  // the pool is taken from its back
             const std::size_t n = first.vertices.size();
             first.clear();
             // As many vertices as before, but with other contents and no indices, so the vertex
             // count alone does not show that the mesh was rewritten.
             for (std::size_t i = 0; i < n; ++i) first.colored_vertex({1, 1}, Color32::WHITE);
         },
         false},
        {"a pool from elsewhere", same,
         [&](std::vector<Mesh>& pool) { pool = take_meshes(tessellate_shapes(1.0f, {}, base, {64, 64})); }, false},
        {"a shorter frame", [](auto& s) { s.resize(5); }, same, false},
        {"back to the first", same, same, false},
        {"repeated at last", same, same, true},
    };
    TessellationCache cache;
    StampLedger ledger;
    std::vector<Mesh> recycled;
    for (const Frame& f : frames) {
        SCOPED_TRACE(f.what);
        std::vector<ClippedShape> shapes = base;
        f.change(shapes);
        f.recycle(recycled);
        const auto fresh = tessellate_shapes(1.0f, {}, shapes, {64, 64});
        auto kept = tessellate_shapes(1.0f, {}, shapes, {64, 64}, std::move(recycled), &cache);
        expect_same(kept, fresh);
        const std::size_t before = ledger.seen_again;
        ledger.check(kept);
        if (f.all_seen_again) {
            EXPECT_EQ(ledger.seen_again - before, kept.size());
        }
        // Comes last because it gives the meshes in kept away to the pool, and the checks above
        // read them.
        recycled = take_meshes(std::move(kept));
    }
}

// Draws each frame twice, afresh and through the cache, and the two must match. The frames build
// on the cache state left by those before, so moving, adding or dropping one alters what the later
// ones exercise.
TEST(TessellationCache, KeptTrianglesEqualFreshOnesThroughChangingFrames) {
    const auto text = two_glyphs();
    const std::vector<ClippedShape> base = base_frame(text);
    struct Frame {
        const char* what;
        // The last two frames keep the shapes of the frame before and change first only the scale,
        // then only the font texture size, so triangles wrongly reused under the old values would
        // show up there.
        float pixels_per_point;
        std::array<std::size_t, 2> font_texture_size;
        std::function<void(std::vector<ClippedShape>&)> change;
    };
    const auto add_circles = [](std::vector<ClippedShape>& s, int from, int to) {
        // A copy, not a reference: push_back can move the vector's storage and leave a reference
        // into s[0] dangling.
        const Rect clip = s[0].clip_rect;
        // The circle depends on i alone, so 195 to 199 are the same five shapes whether added by
        // themselves or among the 200.
        for (int i = from; i < to; ++i) s.push_back(ClippedShape{clip, shape::CircleShape{{float(i), 100.0f}, 24.0f, Color32::from_rgb(1, 1, 1), {}}});
    };
    const auto recolour = [](std::vector<ClippedShape>& s) {
        std::get<shape::CircleShape>(s[2].shape).fill = Color32::from_rgb(1, 2, 3);
    };
    const std::vector<Frame> frames = {
        {"first", 1.0f, {64, 64}, [](auto&) {}},
        {"repeated", 1.0f, {64, 64}, [](auto&) {}},
        {"recoloured", 1.0f, {64, 64}, recolour},
        {"moved text and path point", 1.0f, {64, 64},
         [](auto& s) {
             std::get<shape::TextShape>(s[6].shape).pos.x += 0.25f;
             std::get<shape::PathShape>(s[4].shape).points[2].y = 70.0f;
         }},
        {"removed and inserted, order changed", 1.0f, {64, 64},
         [](auto& s) {
             s.erase(s.begin() + 1);
             s.insert(s.begin(), ClippedShape{s[2].clip_rect, shape::CircleShape{{50, 200}, 30.0f, Color32::from_rgb(9, 9, 9), {}}});
             // Erasing index 1 and inserting at the front cancel out from index 2 on, so 3 and 5
             // are again the line segment and the polygon. Both have the inner clip, so the swap
             // changes their drawing order and not their clip.
             std::swap(s[3], s[5]);
         }},
        {"recoloured after an empty mesh", 1.0f, {64, 64},
         [](auto& s) { std::get<shape::CircleShape>(s[9].shape).fill = Color32::from_rgb(7, 8, 9); }},
        {"negative zero", 1.0f, {64, 64}, [](auto& s) { std::get<shape::LineSegment>(s[3].shape).points[0] = {-0.0f, 30.0f}; }},
        {"kept shapes clipped away, one just reached by its stroke", 1.0f, {64, 64},
         [](auto& s) {
             s[0].clip_rect = s[4].clip_rect = Rect::from_min_size({300, 200}, {50, 50});
             // The edge and the clip overlap in y from 30 to 50, so the gap is in x alone; judged
             // by its points without the stroke, the polygon would be dropped.
             s[5].clip_rect = Rect::from_min_size({121.0f, 0}, {50, 50});  // the polygon's edge is at 120, its stroke 1.5
         }},
        // Enough triangles drawn once that the next frame's end drops most
        // of them and moves the rest (the last few circles, to the front):
        // the frames after copy them from where they were moved.
        {"many circles drawn once", 1.0f, {64, 64}, [&](auto& s) { add_circles(s, 0, 200); }},
        {"all but the last circles gone", 1.0f, {64, 64}, [&](auto& s) { add_circles(s, 195, 200); }},
        {"order changed after the drop", 1.0f, {64, 64},
         [&](auto& s) {
             add_circles(s, 195, 200);
             std::swap(s[3], s[5]);
             std::swap(s[0], s[s.size() - 1]);
         }},
        {"back to the first", 1.0f, {64, 64}, [](auto&) {}},
        {"new scale", 1.5f, {64, 64}, [](auto&) {}},
        {"grown font texture", 1.5f, {128, 64}, [](auto&) {}},
    };
    TessellationCache cache;
    std::vector<Mesh> recycled;
    for (const Frame& f : frames) {
        SCOPED_TRACE(f.what);
        std::vector<ClippedShape> shapes = base;
        f.change(shapes);
        const auto fresh = tessellate_shapes(f.pixels_per_point, {}, shapes, f.font_texture_size);
        auto kept = tessellate_shapes(f.pixels_per_point, {}, shapes, f.font_texture_size, std::move(recycled), &cache);
        expect_same(kept, fresh);
        recycled = take_meshes(std::move(kept));
    }
}

// The meshes stay in out from call to call, which takes the place of the pool in the tests above.
// Storage must have reached its full size before the count starts.
TEST(TessellationCache, ARepeatedFrameOfLayersAllocatesNothing) {
    const auto text = two_glyphs();
    GraphicsState graphics;
    const LayerId back = LayerId::background();
    const LayerId front{Order::Foreground, Id::from_text("front")};
    for (const ClippedShape& s : base_frame(text)) graphics.list(back).add(s.clip_rect, s.shape);
    graphics.list(front).add(Rect::from_min_size({0, 0}, {50, 50}), rect_filled(Rect::from_min_size({5, 5}, {20, 20}), {}, Color32::from_rgb(1, 1, 1)));
    TessellationCache cache;
    std::vector<ClippedPrimitive> out;
    // Two frames: the records of this frame and the last are held apart.
    for (int i = 0; i < 2; ++i) tessellate_layers(1.0f, {}, graphics, {64, 64}, out, &cache);
    const auto first = out;
    const std::size_t allocations =
        test_support::allocations_in([&] { tessellate_layers(1.0f, {}, graphics, {64, 64}, out, &cache); });
    EXPECT_EQ(allocations, 0u);
    // A call that drew less could also count zero allocations, so the output is checked as well.
    expect_same(out, first);
}

}  // namespace tessellation_cache_test
