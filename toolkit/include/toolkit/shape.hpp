#pragma once
// Shapes: what painters record and the tessellator turns into meshes.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

#include "toolkit/color.hpp"
#include "toolkit/geometry.hpp"
#include "toolkit/mesh.hpp"
#include "toolkit/text.hpp"

namespace toolkit {

struct Stroke {
    float width = 0.0f;
    Color32 color;

    bool is_empty() const { return !(width > 0.0f) || color.is_transparent(); }
    friend constexpr bool operator==(const Stroke&, const Stroke&) = default;
};

// Where a rectangle's stroke sits relative to its edge.
enum class StrokeKind : std::uint8_t { Inside, Middle, Outside };

// Corner radii in points: north-west, north-east, south-west, south-east.
struct CornerRadius {
    std::uint8_t nw = 0, ne = 0, sw = 0, se = 0;

    static constexpr CornerRadius same(std::uint8_t r) { return {r, r, r, r}; }
    friend constexpr bool operator==(const CornerRadius&, const CornerRadius&) = default;
};

// A drop shadow under a rounded rectangle.
struct Shadow {
    std::array<std::int8_t, 2> offset{0, 0};
    std::uint8_t blur = 0;
    std::uint8_t spread = 0;
    Color32 color;
};

namespace shape {
struct Noop {};

struct RectShape {
    Rect rect;
    CornerRadius corner_radius;
    Color32 fill;
    Stroke stroke;
    StrokeKind stroke_kind = StrokeKind::Inside;
    float blur_width = 0.0f;  // > 0 softens the whole edge (shadows)
};

struct CircleShape {
    Pos2 center;
    float radius = 0.0f;
    Color32 fill;
    Stroke stroke;  // centred on the circle
};

struct LineSegment {
    std::array<Pos2, 2> points;
    Stroke stroke;
};

// Open or closed polyline; a fill is drawn only for closed paths. A convex
// fill is a fan; otherwise the polygon is triangulated, which any simple
// polygon (edges that do not cross) survives, convex or not.
struct PathShape {
    std::vector<Pos2> points;
    bool closed = false;
    Color32 fill;
    Stroke stroke;
    bool convex = true;
};

struct MeshShape {
    std::shared_ptr<const Mesh> mesh;
};

struct TextShape {
    Pos2 pos;  // galley's top-left
    std::shared_ptr<const Galley> galley;
    std::optional<Color32> override_text_color;
    float opacity = 1.0f;
};
}  // namespace shape

using Shape = std::variant<shape::Noop, shape::RectShape, shape::CircleShape, shape::LineSegment, shape::PathShape,
                           shape::MeshShape, shape::TextShape>;

inline Shape rect_filled(Rect rect, CornerRadius radius, Color32 fill) {
    return shape::RectShape{rect, radius, fill, {}, StrokeKind::Inside, 0.0f};
}
inline Shape rect_stroke(Rect rect, CornerRadius radius, Stroke stroke, StrokeKind kind) {
    return shape::RectShape{rect, radius, Color32::TRANSPARENT, stroke, kind, 0.0f};
}
// An empty point list with room for `capacity` points, from the lists of
// the paths this thread painted before (handed back when their frame's
// shapes are emptied): fill it and hand it to a path shape, and a frame that
// repaints its paths takes no memory from the heap for them.
std::vector<Pos2> point_buffer(std::size_t capacity);
// Gives a path's points back for point_buffer to hand out again.
void recycle_points(std::vector<Pos2>&& points);

// An empty mesh to fill and paint as a MeshShape: one of the meshes this
// thread handed out before that nothing holds any more (its room kept), or a
// new one. A frame that repaints its meshes takes no memory from the heap
// for them.
std::shared_ptr<Mesh> mesh_buffer();

inline Shape convex_polygon(std::vector<Pos2> points, Color32 fill, Stroke stroke) {
    return shape::PathShape{std::move(points), true, fill, stroke};
}
// A closed outline that may be concave, filled (and stroked) whole.
inline Shape filled_polygon(std::vector<Pos2> points, Color32 fill, Stroke stroke) {
    return shape::PathShape{std::move(points), true, fill, stroke, false};
}
inline Shape line(std::vector<Pos2> points, Stroke stroke) {
    return shape::PathShape{std::move(points), false, Color32::TRANSPARENT, stroke};
}
// The shadow of `rect`: grown by the spread, moved by the offset, blurred over its edge.
Shape shadow_shape(const Shadow& shadow, Rect rect, CornerRadius radius);

// Bounding box including stroke and feathering (for culling).
Rect visual_bounding_rect(const Shape& shape);
// Scales every colour of the shape (premultiplied, so all four bytes).
void multiply_opacity(Shape& shape, float opacity);

struct ClippedShape {
    Rect clip_rect;
    Shape shape;
};

}  // namespace toolkit
