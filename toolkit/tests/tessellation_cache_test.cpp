// Triangles kept from earlier frames: the same as tessellating afresh, and free
// of allocations once a frame repeats.
#include "toolkit/tessellator.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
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

}  // namespace

TEST(TessellationCache, KeptTrianglesEqualFreshOnesThroughChangingFrames) {
    const auto text = two_glyphs();
    const std::vector<ClippedShape> base = base_frame(text);
    struct Frame {
        const char* what;
        float pixels_per_point;
        std::array<std::size_t, 2> font_texture_size;
        std::function<void(std::vector<ClippedShape>&)> change;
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
             std::swap(s[3], s[5]);
         }},
        {"recoloured after an empty mesh", 1.0f, {64, 64},
         [](auto& s) { std::get<shape::CircleShape>(s[9].shape).fill = Color32::from_rgb(7, 8, 9); }},
        {"negative zero", 1.0f, {64, 64}, [](auto& s) { std::get<shape::LineSegment>(s[3].shape).points[0] = {-0.0f, 30.0f}; }},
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
    expect_same(out, first);
}

}  // namespace tessellation_cache_test
