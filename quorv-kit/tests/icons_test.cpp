// Vector icons: the canvas, corner rounding, path painters, primitives, the
// families' ranges and drawings, and the window-control buttons.
#include "quorv_kit/icons.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#include "toolkit/toolkit.hpp"

namespace icons_test {

using namespace quorv_kit;
using toolkit::CornerRadius;
using toolkit::Shape;
namespace shape = toolkit::shape;

namespace {

constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
constexpr float INF = std::numeric_limits<float>::infinity();
// INK is opaque and HALF_INK is not, which is the difference that decides whether stroke caps are
// drawn. HALF_INK is given premultiplied, so its channels must not exceed its alpha of 128.
const Color32 INK = Color32::from_rgb(20, 30, 40);
const Color32 HALF_INK = Color32::from_rgba_premultiplied(10, 15, 20, 128);
const Rect GRID = Rect::from_min_size({0, 0}, {20, 20});  // one point per grid unit

toolkit::RawInput screen() {
    toolkit::RawInput raw;
    raw.screen_rect = Rect::from_min_size({0, 0}, {400, 300});
    return raw;
}

// The shapes `draw` adds to the background layer in one pass.
std::vector<Shape> shapes_of(const std::function<void(const toolkit::Context&, const Painter&)>& draw) {
    // A fresh context for each call means that no shapes or state carry over from an earlier
    // drawing, so the returned list depends on the closure alone.
    toolkit::Context ctx;
    std::vector<Shape> out;
    ctx.run(screen(), [&](const toolkit::Context& c) {
        const Painter p = toolkit::layer_painter(c, toolkit::LayerId::background());
        draw(c, p);
        // The shapes are copied while the pass is still open, straight after drawing, so the
        // result does not depend on what the context keeps once run returns.
        c.read([&](const toolkit::ContextState& s) {
            // Starting from empty means that if the closure is called more than once, the result
            // holds one pass and not a sum of them.
            out.clear();
            for (const auto& layer : s.graphics.layers) {
                for (const auto& cs : layer.list.shapes) out.push_back(cs.shape);
            }
        });
    });
    return out;
}

// Goes through paint_icon, the public entry that picks the family itself, whereas canvas_shapes
// hands the test a canvas for calling a family or primitive directly.
std::vector<Shape> icon_shapes(Icon icon, Rect rect = GRID, Color32 color = INK) {
    return shapes_of([&](const toolkit::Context&, const Painter& p) { paint_icon(icon, p, rect, color); });
}

// Canvas-level drawing on the unit grid.
std::vector<Shape> canvas_shapes(const std::function<void(const IconCanvas&)>& draw, Rect rect = GRID,
                                 Color32 color = INK) {
    return shapes_of([&](const toolkit::Context&, const Painter& p) {
        const auto canvas = icon_canvas(p, rect, color);
        // The rect has to yield a canvas. A fatal assertion leaves just this closure, so the
        // caller still gets a list back, an empty one, and its own checks go on running.
        ASSERT_TRUE(canvas);
        draw(*canvas);
    });
}

// Picks out the shapes of one type and keeps their drawing order, so index 0 is the first shape of
// that type to be painted. Tests that look at [0] or compare neighbouring entries rely on this.
template <class T>
std::vector<T> only(const std::vector<Shape>& shapes) {
    std::vector<T> out;
    for (const Shape& s : shapes) {
        if (const auto* t = std::get_if<T>(&s)) out.push_back(*t);
    }
    return out;
}

// A shape as points (with a kind tag), for comparing drawings geometrically.
struct Outline {
    // 1 is a closed path, 2 an open one, 3 an unfilled circle and 4 a filled one. Rects start at
    // 5, plus the stroke kind, plus 3 when filled, so the codes stay apart as long as the stroke
    // kind's number is below 3.
    int kind = 0;
    std::vector<Pos2> points;
    float size = 0.0f;  // circle radius, rect corner radius
};

// Reduces a shape to what a mirror image must preserve. Stroke width and colour are left out, so
// two drawings that differ just in those still match. Reflection maps x to 20 - x, for example 7
// to 13, which is right only for icons drawn on GRID.
Outline outline_of(const Shape& s, bool reflect) {
    auto f = [&](Pos2 p) { return reflect ? Pos2{20.0f - p.x, p.y} : p; };
    Outline o;
    if (const auto* path = std::get_if<shape::PathShape>(&s)) {
        o.kind = path->closed ? 1 : 2;
        for (const Pos2 p : path->points) o.points.push_back(f(p));
    } else if (const auto* c = std::get_if<shape::CircleShape>(&s)) {
        o.kind = c->fill.is_transparent() ? 3 : 4;
        o.points = {f(c->center)};
        o.size = c->radius;
    } else if (const auto* r = std::get_if<shape::RectShape>(&s)) {
        o.kind = 5 + int(r->stroke_kind) + (r->fill.is_transparent() ? 0 : 3);
        // All four corners are stored because reflection swaps left and right: the mirrored min is
        // a top right corner. As a set of points the four still match, while min and max alone
        // would not.
        o.points = {f(r->rect.min), f(r->rect.max), f(r->rect.left_bottom()), f(r->rect.right_top())};
        o.size = float(r->corner_radius.nw);
    }
    return o;
}

// Same kind and size, and every point of one close to a distinct point of the other.
bool same_outline(const Outline& a, const Outline& b) {
    if (a.kind != b.kind || a.points.size() != b.points.size() || std::fabs(a.size - b.size) > 1e-3f) return false;
    // Each point of b can be taken once. With equal counts, that makes the match one to one, so
    // two points of a cannot both settle on the same point of b. Order is ignored because a
    // mirrored path may start elsewhere or run the other way round.
    std::vector<bool> used(b.points.size(), false);
    for (const Pos2 p : a.points) {
        bool found = false;
        for (std::size_t j = 0; j < b.points.size() && !found; ++j) {
            if (!used[j] && p.distance(b.points[j]) < 2e-3f) used[j] = found = true;
        }
        if (!found) return false;
    }
    return true;
}

// Whether the drawing of `b` is that of `a` reflected in x = 10.
bool mirrored(Icon a, Icon b) {
    // Both icons are drawn on GRID, then each reflected shape of a has to claim an unused shape of
    // b. The equal counts checked first mean that no shape of b is left over, and the order in
    // which an icon paints its parts does not matter.
    const auto sa = icon_shapes(a), sb = icon_shapes(b);
    if (sa.size() != sb.size()) return false;
    std::vector<bool> used(sb.size(), false);
    for (const Shape& s : sa) {
        const Outline o = outline_of(s, true);
        bool found = false;
        for (std::size_t j = 0; j < sb.size() && !found; ++j) {
            if (!used[j] && same_outline(o, outline_of(sb[j], false))) used[j] = found = true;
        }
        if (!found) return false;
    }
    return true;
}

// The extent of a shape's ink, strokes included.
Rect ink_bounds(const Shape& s) {
    // Starts from the empty rect, which adds nothing to a union, so the first point added sets the
    // bounds.
    Rect r = Rect::nothing();
    auto add = [&](Pos2 p, float pad) { r = r.union_with(Rect::from_center_size(p, toolkit::Vec2::splat(2 * pad))); };
    if (const auto* path = std::get_if<shape::PathShape>(&s)) {
        // Pads each point by half the stroke width on all sides. A filled path without a stroke
        // has width 0 and is bounded by its points alone.
        for (const Pos2 p : path->points) add(p, 0.5f * path->stroke.width);
    } else if (const auto* c = std::get_if<shape::CircleShape>(&s)) {
        add(c->center, c->radius + 0.5f * c->stroke.width);
    } else if (const auto* rect = std::get_if<shape::RectShape>(&s)) {
        // A stroke centred on the edge puts half its width outside the rect, so the bounds grow by
        // that half. An inside stroke adds nothing.
        const float out = rect->stroke_kind == toolkit::StrokeKind::Middle ? 0.5f * rect->stroke.width : 0.0f;
        r = rect->rect.expand(out);
    }
    return r;
}

}  // namespace

TEST(IconCanvas, FitsTheCentredSquareOrNothing) {
    struct Case {
        const char* name;
        Rect rect;
        std::optional<Pos2> origin;
        float unit;
    };
    // The side is the smaller of width and height, a unit is a twentieth of it, and the square is
    // centred. For 16 x 40 at (10, 20) the side is 16, the unit 0.8 and the top 20 + (40 - 16) / 2
    // = 32. The rows without an origin are rects that must give no canvas at all.
    const Case cases[] = {
        {"16 x 40", Rect::from_min_size({10, 20}, {16, 40}), Pos2{10, 32}, 0.8f},
        {"wide", Rect::from_min_size({0, 0}, {60, 20}), Pos2{20, 0}, 1.0f},
        {"NaN width gives the height", Rect{{NaN, 0}, {NaN, 24}}, std::nullopt, 0.0f},  // centre still NaN
        {"zero width", Rect::from_min_size({0, 0}, {0, 20}), std::nullopt, 0.0f},
        {"zero height", Rect::from_min_size({0, 0}, {20, 0}), std::nullopt, 0.0f},
        {"negative", Rect{{10, 10}, {0, 0}}, std::nullopt, 0.0f},
        {"NaN height", Rect{{0, NaN}, {20, NaN}}, std::nullopt, 0.0f},
        {"infinite", Rect{{-INF, -INF}, {INF, INF}}, std::nullopt, 0.0f},
        {"infinite height, finite width", Rect{{0, 0}, {20, INF}}, std::nullopt, 0.0f},
    };
    for (const Case& c : cases) {
        const auto shapes = shapes_of([&](const toolkit::Context&, const Painter& p) {
            const auto canvas = icon_canvas(p, c.rect, INK);
            ASSERT_EQ(canvas.has_value(), c.origin.has_value()) << c.name;
            // paint_icon must agree with icon_canvas on which rects are usable. This call is also
            // what puts ink on the painter, so the emptiness check after the pass shows that a
            // refused rect is left undrawn.
            EXPECT_EQ(paint_icon(icons::Home, p, c.rect, INK), c.origin.has_value()) << c.name;
            // The expectations below dereference both optionals. The assertion above has already
            // made sure that they are either both set or both empty, so testing one is enough.
            if (!canvas) return;
            EXPECT_EQ(canvas->origin, *c.origin) << c.name;
            EXPECT_FLOAT_EQ(canvas->unit, c.unit) << c.name;
            EXPECT_FLOAT_EQ(canvas->stroke.width, c.unit * 1.42f) << c.name;
            EXPECT_EQ(canvas->stroke.color, INK);
            EXPECT_EQ(canvas->color, INK);
        });
        if (!c.origin) {
            EXPECT_TRUE(shapes.empty()) << c.name;
        }
    }
    // The 16 x 40 rect: a 16-point square, centred vertically, with a 1.136-point stroke.
    const auto home = icon_shapes(icons::Home, Rect::from_min_size({10, 20}, {16, 40}));
    const auto paths = only<shape::PathShape>(home);
    ASSERT_FALSE(paths.empty());
    EXPECT_NEAR(paths[0].stroke.width, 1.136f, 1e-6f);
    // Home's first path begins at grid point (3, 9.2). With unit 0.8 and origin (10, 32) that
    // lands at (12.4, 39.36), so origin and scale are checked together.
    EXPECT_EQ(paths[0].points.front(), (Pos2{10 + 3 * 0.8f, 32 + 9.2f * 0.8f}));
}

TEST(IconFamilies, EveryIdBelongsToExactlyOneFamilyAndDraws) {
    using Family = bool (*)(Icon, const IconCanvas&);
    const Family families[] = {paint_navigation_icons, paint_layout_icons, paint_icon_family_a, paint_edit_icons,
                               paint_media_icons,      paint_status_icons, paint_icon_family_b, paint_chart_icons,
                               paint_device_icons,     paint_social_icons};
    // Family f owns the ids from first_id[f] up to but not including first_id[f + 1]. The list
    // therefore has one entry more than there are families, the last being an end marker. Id 60,
    // for example, lies between 50 and 74 and belongs to entry 2. Adding icons to a family shifts
    // each later start.
    const int first_id[] = {0, 30, 50, 74, 100, 131, 153, 177, 195, 213, 230};
    // Runs beyond ICON_COUNT on purpose, so that ids without an icon are seen to be refused by
    // each family and by paint_icon.
    for (int id = 0; id <= 255; ++id) {
        int claimed = 0, owner = -1;
        for (int f = 0; f < 10; ++f) {
            const auto shapes = canvas_shapes([&](const IconCanvas& c) {
                if (families[f](Icon(id), c)) {
                    ++claimed;
                    owner = f;
                }
            });
            // Ties the return value to the ink: a family that claims the id must draw something,
            // and one that refuses it must leave the canvas empty. owner is set while shapes is
            // being filled, so it is current by this point.
            EXPECT_EQ(shapes.empty(), owner != f) << "id " << id << " family " << f;
        }
        if (id < ICON_COUNT) {
            EXPECT_EQ(claimed, 1) << "id " << id;
            EXPECT_TRUE(first_id[owner] <= id && id < first_id[owner + 1]) << "id " << id;
        } else {
            EXPECT_EQ(claimed, 0) << "id " << id;
        }
        // Repeats the question through paint_icon, which shows that the dispatcher reaches the
        // families for each valid id and draws nothing for the rest.
        const auto painted = icon_shapes(Icon(id));
        EXPECT_EQ(painted.empty(), id >= ICON_COUNT) << "id " << id;
    }
}

// Drawings stay on the grid: no ink past half a unit from the square's edge.
TEST(IconFamilies, EveryDrawingStaysInItsSquare) {
    for (int id = 0; id < ICON_COUNT; ++id) {
        for (const Shape& s : icon_shapes(Icon(id))) {
            // ink_bounds includes the stroke, so a line whose points lie inside the limits can
            // still fail. At the usual width of 1.42 units a path point has to keep 0.71 further
            // in, at 1.21 or more from the square's edge.
            const Rect b = ink_bounds(s);
            EXPECT_TRUE(Rect::from_min_max({0.5f, 0.5f}, {19.5f, 19.5f}).contains_rect(b))
                << "id " << id << " ink " << b.min.x << "," << b.min.y << " .. " << b.max.x << "," << b.max.y;
        }
    }
}

TEST(IconFamilies, MirrorPairsMatchAfterReflecting) {
    const std::pair<Icon, Icon> pairs[] = {
        {icons::ChevronLeft, icons::ChevronRight}, {icons::ChevronsLeft, icons::ChevronsRight},
        {icons::ArrowLeft, icons::ArrowRight},     {icons::Undo, icons::Redo},
        {icons::SkipBack, icons::SkipForward},     {icons::Rewind, icons::FastForward},
        {icons::AlignLeft, icons::AlignRight},     {icons::SidebarLeft, icons::SidebarRight},
    };
    for (const auto& [a, b] : pairs) EXPECT_TRUE(mirrored(a, b)) << int(a) << " / " << int(b);
    // The check itself tells a drawing from its mirror image.
    EXPECT_FALSE(mirrored(icons::ChevronLeft, icons::ChevronLeft));
}

TEST(IconPrimitives, StrokeFloorsHoldAtSmallSizes) {
    struct Case {
        const char* name;
        float side;
        float dot_radius;      // MoreHorizontal's dots
        float capsule_radius;  // Close's lines
    };
    const Case cases[] = {
        {"12 points", 12, 0.75f, 0.45f},
        {"4 points", 4, 0.75f, 0.45f},
        {"40 points", 40, 2.5f, 1.42f},
    };
    for (const Case& c : cases) {
        const Rect rect = Rect::from_min_size({0, 0}, {c.side, c.side});
        for (const auto& dot : only<shape::CircleShape>(icon_shapes(icons::MoreHorizontal, rect))) {
            EXPECT_FLOAT_EQ(dot.radius, c.dot_radius) << c.name;
        }
        const auto lines = only<shape::PathShape>(icon_shapes(icons::Close, rect));
        ASSERT_EQ(lines.size(), 2u) << c.name;
        const float unit = c.side / 20;
        for (const auto& capsule : lines) {
            // A capsule is a filled outline with seven points round each end, not a stroked line,
            // which is why it has a fill and an empty stroke.
            ASSERT_EQ(capsule.points.size(), 14u);
            EXPECT_TRUE(capsule.closed && capsule.stroke.is_empty() && capsule.fill == INK);
            // The first seven points ring the end point (15, 15) or (5, 15).
            const Pos2 end = capsule.points[3].x > 10 * unit ? Pos2{15 * unit, 15 * unit} : Pos2{5 * unit, 15 * unit};
            EXPECT_NEAR(capsule.points[0].distance(end), c.capsule_radius, 1e-4f) << c.name;
        }
    }
    // A capsule with both ends at one point is a dot of its radius.
    const auto dot = only<shape::CircleShape>(canvas_shapes(
        [](const IconCanvas& c) { icon_capsule(c, 5, 5, 5, 5, 1.42f); }, Rect::from_min_size({0, 0}, {4, 4})));
    ASSERT_EQ(dot.size(), 1u);
    // The 4-point square has unit 0.2, so a width of 1.42 scales to a radius of 0.142 and is
    // lifted to the same floor as a full capsule.
    EXPECT_FLOAT_EQ(dot[0].radius, 0.45f);
}

// A cap is a circle laid over the end of the stroke. With an opaque colour the overlap cannot be
// seen, but a translucent one would blend twice there and show as a darker spot, so the caps are
// left out.
TEST(IconPrimitives, TranslucentColourDrawsNoCaps) {
    struct Case {
        const char* name;
        Color32 color;
        std::size_t caps;
    };
    for (const Case& c : {Case{"opaque", INK, 2}, Case{"translucent", HALF_INK, 0}}) {
        const auto shapes = icon_shapes(icons::Check, GRID, c.color);
        const auto caps = only<shape::CircleShape>(shapes);
        EXPECT_EQ(caps.size(), c.caps) << c.name;
        // Half of the 1.42-unit stroke at one point per unit, which makes the cap exactly as wide
        // as the line it ends.
        for (const auto& cap : caps) EXPECT_FLOAT_EQ(cap.radius, 0.71f);
        const auto paths = only<shape::PathShape>(shapes);
        ASSERT_EQ(paths.size(), 1u);
        EXPECT_EQ(paths[0].stroke.color, c.color);
        EXPECT_TRUE(paths[0].fill.is_transparent());
        // Capsules keep their round ends either way.
        EXPECT_EQ(only<shape::PathShape>(icon_shapes(icons::Minus, GRID, c.color))[0].points.size(), 14u) << c.name;
    }
    // No stroke colour at all: the path carries no stroke.
    const auto clear = only<shape::PathShape>(icon_shapes(icons::Check, GRID, Color32::TRANSPARENT));
    ASSERT_EQ(clear.size(), 1u);
    EXPECT_TRUE(clear[0].stroke.is_empty());
}

TEST(IconCorners, RoundingKeepsEndsAndStraightRuns) {
    const std::vector<Pos2> corner{{0, 0}, {10, 0}, {10, 10}};
    const std::vector<Pos2> straight{{0, 0}, {5, 0.01f}, {10, 0}};
    struct Case {
        const char* name;
        std::vector<Pos2> in;
        float radius;
        bool closed;
        std::size_t size;
    };
    // A rounded corner turns one point into six, so the open right angle gives 1 + 6 + 1 = 8 and
    // the closed square 4 * 6 = 24. The other rows have no usable corner: too small a radius, too
    // few points, a turn close to 0 or 180 degrees, or an edge of zero length. Their points come
    // back unrounded, with the count unchanged.
    const Case cases[] = {
        {"right angle", corner, 2, false, 8},
        {"radius 0.02 stays sharp", corner, 0.02f, false, 3},
        {"two points", {{0, 0}, {10, 0}}, 2, true, 2},
        {"nearly straight", straight, 2, false, 3},
        {"folded back", {{0, 0}, {10, 0}, {0, 0.01f}}, 2, false, 3},
        {"repeated point", {{0, 0}, {10, 0}, {10, 0}, {10, 10}}, 2, false, 4},
        {"closed square", {{0, 0}, {10, 0}, {10, 10}, {0, 10}}, 2, true, 24},
    };
    for (const Case& c : cases) {
        const auto out = round_icon_corners(c.in, c.radius, c.closed);
        ASSERT_EQ(out.size(), c.size) << c.name;
        // Just an open path has ends to keep. In a closed one the first point is a corner like the
        // others, and rounding replaces it.
        if (!c.closed) {
            EXPECT_EQ(out.front(), c.in.front()) << c.name;
            EXPECT_EQ(out.back(), c.in.back()) << c.name;
        }
    }
    // The arc runs from tangent point to tangent point at the radius from its centre (8, 2).
    const auto arc = round_icon_corners(corner, 2, false);
    // Points 1 to 6 are the arc and 0 and 7 are the untouched ends. For a right angle the tangent
    // points lie one radius from the corner (10, 0), so the arc starts at (8, 0) and finishes at
    // (10, 2).
    for (std::size_t i = 1; i <= 6; ++i) EXPECT_NEAR(arc[i].distance({8, 2}), 2.0f, 1e-4f);
    EXPECT_NEAR(arc[1].x, 8, 1e-4f);
    EXPECT_NEAR(arc[6].y, 2, 1e-4f);
    // Short edges shrink the arc: at most 45 % of either edge.
    const auto tight = round_icon_corners(std::vector<Pos2>{{0, 0}, {1, 0}, {1, 1}}, 2, false);
    // Both edges are 1 long, so the cut is limited to 0.45 instead of the 2 asked for, and the arc
    // starts at 1 - 0.45 = 0.55.
    EXPECT_NEAR(tight[1].x, 0.55f, 1e-4f);
    // A NaN radius still rounds within the edge limits, without NaN points.
    for (const Pos2 p : round_icon_corners(corner, NaN, false)) EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
}

TEST(IconPainters, DegeneratePathsDrawNothingOrAsGiven) {
    const std::vector<Pos2> two{{2, 2}, {8, 8}};
    const std::vector<Pos2> one{{2, 2}};
    // An outline and a fill are closed and need three points to enclose anything, whereas an open
    // stroke needs two.
    EXPECT_TRUE(canvas_shapes([&](const IconCanvas& c) { icon_outline_path(c, two, 1); }).empty());
    EXPECT_TRUE(canvas_shapes([&](const IconCanvas& c) { icon_fill_path(c, two, 1); }).empty());
    EXPECT_TRUE(canvas_shapes([&](const IconCanvas& c) { icon_stroke_path(c, one, 1); }).empty());
    const auto open = only<shape::PathShape>(canvas_shapes([&](const IconCanvas& c) { icon_stroke_path(c, two, 1); }));
    ASSERT_EQ(open.size(), 1u);
    // A two-point line has no inner corner, so a radius of 1 leaves the points exactly as given.
    EXPECT_EQ(open[0].points, two);
    EXPECT_FALSE(open[0].closed);
}

// Fills stay convex where they can: the toolkit's triangulated fill only for a polygon that is not.
TEST(IconPainters, FillTakesTheConvexFanOnlyForConvexPolygons) {
    // The L turns inward at (8, 12), and that single corner makes it non-convex. A fan of
    // triangles from one point could then cover area outside the outline.
    const std::vector<Pos2> ell{{3, 3}, {8, 3}, {8, 12}, {16, 12}, {16, 17}, {3, 17}};
    const auto concave = only<shape::PathShape>(canvas_shapes([&](const IconCanvas& c) { icon_fill_path(c, ell, 0.4f); }));
    ASSERT_EQ(concave.size(), 1u);
    EXPECT_FALSE(concave[0].convex);
    // The radius is 0 here, so the star reaches the convexity check with its sharp inward corners
    // as written.
    const std::vector<Pos2> star{{10, 2}, {12, 8}, {18, 8}, {13, 12}, {15, 18}, {10, 14}, {5, 18}, {7, 12}, {2, 8}, {8, 8}};
    EXPECT_FALSE(only<shape::PathShape>(canvas_shapes([&](const IconCanvas& c) { icon_fill_path(c, star, 0); }))[0].convex);
    for (const Icon id : {icons::Play, Icon(164)}) {
        for (const auto& p : only<shape::PathShape>(icon_shapes(id))) EXPECT_TRUE(p.convex) << int(id);
    }
}

TEST(IconPrimitives, SegmentFloorsAndCornerRadius) {
    struct Case {
        const char* name;
        std::function<void(const IconCanvas&)> draw;
        std::size_t points;
        bool closed;
    };
    // An open curve of n segments has n + 1 points, so a request for 2 raised to 4 shows up as 5.
    // A closed ellipse has n points, because its last segment returns to the first one. The final
    // row asks for more than the floor and must get what it asked for.
    const Case cases[] = {
        {"arc asked for 2 draws 4", [](const IconCanvas& c) { icon_arc(c, 10, 10, 5, 0, 1, 2); }, 5, false},
        {"elliptic arc at least 6", [](const IconCanvas& c) { icon_ellipse_arc(c, 10, 10, 5, 3, 0, 1, 2); }, 7, false},
        {"curve at least 8", [](const IconCanvas& c) { icon_bezier(c, 0, 0, 5, 0, 5, 5, 10, 5, 3); }, 9, false},
        {"ellipse asked for 6 draws 12", [](const IconCanvas& c) { icon_ellipse(c, 10, 10, 5, 3, 6); }, 12, true},
        {"arc above the floor", [](const IconCanvas& c) { icon_arc(c, 10, 10, 5, 0, 1, 16); }, 17, false},
    };
    for (const Case& c : cases) {
        const auto paths = only<shape::PathShape>(canvas_shapes(c.draw));
        ASSERT_EQ(paths.size(), 1u) << c.name;
        EXPECT_EQ(paths[0].points.size(), c.points) << c.name;
        EXPECT_EQ(paths[0].closed, c.closed) << c.name;
    }
    // The expected value is a whole number of points in a byte: 1.5 rounds to 2, 200 is capped at
    // 127, and negative or NaN radii become 0. The grid has one point per unit, so no scaling
    // enters into it.
    struct RadiusCase {
        float radius;
        std::uint8_t points;
    };
    for (const RadiusCase& c : {RadiusCase{200, 127}, RadiusCase{1.5f, 2}, RadiusCase{-3, 0}, RadiusCase{NaN, 0}}) {
        const auto rects = only<shape::RectShape>(canvas_shapes([&](const IconCanvas& cv) {
            icon_fill_rect(cv, 2, 2, 18, 18, c.radius);
            icon_stroke_rect(cv, 2, 2, 18, 18, c.radius);
            icon_stroke_rect_centered(cv, 2, 2, 18, 18, c.radius);
        }));
        // The three calls each add one rect, in the order fill, inside stroke, centred stroke. The
        // indexes below depend on that order.
        ASSERT_EQ(rects.size(), 3u);
        for (const auto& r : rects) EXPECT_EQ(r.corner_radius, CornerRadius::same(c.points)) << c.radius;
        EXPECT_EQ(rects[0].fill, INK);
        EXPECT_EQ(rects[1].stroke_kind, toolkit::StrokeKind::Inside);
        EXPECT_EQ(rects[2].stroke_kind, toolkit::StrokeKind::Middle);
    }
}

TEST(IconSet, TellingDrawingsAsWritten) {
    // Search: a ring of radius 5.1 round (8.6, 8.6) and a handle to (17, 17).
    const auto search = icon_shapes(icons::Search, Rect::from_min_size({0, 0}, {40, 40}));
    // On 40 points a unit is 2, so the ring's centre of 8.6 becomes 17.2 and its radius of 5.1
    // becomes 10.2.
    const auto rings = only<shape::CircleShape>(search);
    ASSERT_EQ(rings.size(), 1u);
    EXPECT_EQ(rings[0].center, (Pos2{17.2f, 17.2f}));
    EXPECT_FLOAT_EQ(rings[0].radius, 10.2f);
    EXPECT_TRUE(rings[0].fill.is_transparent());
    // Cloud is closed; the upload and download clouds leave their base open.
    EXPECT_TRUE(only<shape::PathShape>(icon_shapes(icons::Cloud))[0].closed);
    for (const Icon id : {icons::CloudUpload, icons::CloudDownload}) {
        const auto cloud = only<shape::PathShape>(icon_shapes(id))[0];
        EXPECT_FALSE(cloud.closed);
        // The open ends sit at equal distances from x = 10, at 6.6 and 13.4, which leaves a gap of
        // 6.8 units in the base.
        EXPECT_LT(cloud.points.front().distance({6.6f, 14.2f}), 1e-5f);
        EXPECT_LT(cloud.points.back().distance({13.4f, 14.2f}), 1e-5f);
    }
    // The closed folder: one outline rounded at all six corners.
    const auto folder = only<shape::PathShape>(icon_shapes(50));
    ASSERT_EQ(folder.size(), 1u);
    EXPECT_TRUE(folder[0].closed);
    // Six points for each of the six rounded corners. A corner left sharp would add one point
    // instead of six and change the total.
    EXPECT_EQ(folder[0].points.size(), 36u);
}

namespace {

struct GlyphRun {
    std::vector<Shape> shapes;
};

// Paints one window button in a fresh context and returns just the shapes that the call added. The
// response is taken by value, so the focus flag can be set on it here without touching the
// caller's copy.
GlyphRun glyph(WindowControl kind, bool maximized, bool colored, bool show, toolkit::Response response,
               bool focus = false) {
    Theme theme;
    // An unusual text colour, so that the focus ring can be recognised as drawn in the theme's
    // text colour.
    theme.text = Color32::from_rgb(1, 2, 3);
    GlyphRun run;
    toolkit::Context ctx;
    const Rect rect = Rect::from_center_size({50, 50}, {13, 13});
    ctx.run(screen(), [&](const toolkit::Context& c) {
        toolkit::Ui ui = toolkit::Ui::root(c);
        // Counts what is already on all layers once the root Ui exists. That number is later
        // skipped from the front of the same walk, which works as long as the glyph's shapes come
        // after the existing ones in layer order.
        const std::size_t before = c.read([](const toolkit::ContextState& s) {
            std::size_t n = 0;
            for (const auto& l : s.graphics.layers) n += l.list.shapes.size();
            return n;
        });
        response.has_focus_flag = focus;
        paint_window_control_glyph(ui, theme, rect, kind, maximized, colored, show, response);
        c.read([&](const toolkit::ContextState& s) {
            run.shapes.clear();
            std::size_t i = 0;
            for (const auto& l : s.graphics.layers) {
                for (const auto& cs : l.list.shapes) {
                    if (i++ >= before) run.shapes.push_back(cs.shape);
                }
            }
        });
    });
    return run;
}

}  // namespace

TEST(WindowControlGlyph, ColoursRingFocusAndGlyphs) {
    struct Case {
        const char* name;
        WindowControl kind;
        bool colored;
        bool pressed;
        Color32 fill;
        std::uint8_t ring_alpha;
    };
    // Pressing scales the premultiplied colour by 0.8, alpha included: 255, 95, 87 becomes 204,
    // 76, 70 with alpha 204, and the grey 85, 85, 92 becomes 68, 68, 74. The ring is not dimmed by
    // pressing, and its alpha depends only on whether the button is coloured.
    const Case cases[] = {
        {"close", WindowControl::Close, true, false, Color32::from_rgb(255, 95, 87), 36},
        {"pressed close", WindowControl::Close, true, true, Color32::from_rgba_premultiplied(204, 76, 70, 204), 36},
        {"minimise", WindowControl::Minimize, true, false, Color32::from_rgb(254, 188, 46), 36},
        {"maximise", WindowControl::Maximize, true, false, Color32::from_rgb(40, 200, 64), 36},
        {"grey", WindowControl::Close, false, false, Color32::from_rgb(85, 85, 92), 24},
        {"pressed grey", WindowControl::Minimize, false, true, Color32::from_rgba_premultiplied(68, 68, 74, 204), 24},
    };
    for (const Case& c : cases) {
        toolkit::Response r;
        r.is_pointer_button_down_on = c.pressed;
        const auto circles = only<shape::CircleShape>(glyph(c.kind, false, c.colored, false, r).shapes);
        ASSERT_EQ(circles.size(), 2u) << c.name;  // no glyph, no focus
        EXPECT_EQ(circles[0].center, (Pos2{50, 50}));
        // Half of the 13-point rect that glyph() passes in. The disc is painted first and the ring
        // second, so the indexes matter.
        EXPECT_FLOAT_EQ(circles[0].radius, 6.5f);
        EXPECT_EQ(circles[0].fill, c.fill) << c.name;
        EXPECT_EQ(circles[1].stroke, (toolkit::Stroke{0.75f, Color32::from_black_alpha(c.ring_alpha)})) << c.name;
    }

    // The glyph shows while hovered, while the group asks for it, or with keyboard focus.
    const Color32 ink = Color32::from_black_alpha(145);
    toolkit::Response hovered;
    hovered.hovered = true;
    const auto close = glyph(WindowControl::Close, false, true, false, hovered).shapes;
    const auto strokes = only<shape::LineSegment>(close);
    ASSERT_EQ(strokes.size(), 2u);
    EXPECT_EQ(strokes[0].stroke, (toolkit::Stroke{1.1f, ink}));
    // The cross reaches 2.25 points from the centre at (50, 50) in each direction, so its first
    // line starts at 47.75.
    EXPECT_LT(strokes[0].points[0].distance({47.75f, 47.75f}), 1e-5f);
    const auto minimise = only<shape::LineSegment>(glyph(WindowControl::Minimize, false, true, true, {}).shapes);
    ASSERT_EQ(minimise.size(), 1u);
    EXPECT_EQ(minimise[0].stroke.width, 1.2f);

    const auto focused = glyph(WindowControl::Close, false, true, false, {}, true).shapes;
    const auto focus_circles = only<shape::CircleShape>(focused);
    // Disc, ring, then the focus ring, which lies one point inside the disc's 6.5 radius. The two
    // lines checked below show that focus alone brings up the cross, with neither hover nor the
    // group asking for it.
    ASSERT_EQ(focus_circles.size(), 3u);
    EXPECT_FLOAT_EQ(focus_circles[2].radius, 5.5f);
    EXPECT_EQ(focus_circles[2].stroke, (toolkit::Stroke{1.5f, Color32::from_rgb(1, 2, 3)}));
    EXPECT_EQ(only<shape::LineSegment>(focused).size(), 2u);

    // Maximise points its right angles out to the corners, restore in toward the centre.
    for (const bool maximized : {false, true}) {
        const auto tris = only<shape::PathShape>(glyph(WindowControl::Maximize, maximized, true, true, {}).shapes);
        ASSERT_EQ(tris.size(), 2u);
        // The middle of the triangle's three points is its right angle. It lies 2.45 points up and
        // left of the centre for maximise and just 0.55 for restore.
        const Pos2 right_angle = tris[0].points[1];
        EXPECT_LT(right_angle.distance(maximized ? Pos2{49.45f, 49.45f} : Pos2{47.55f, 47.55f}), 1e-5f);
        EXPECT_EQ(tris[0].fill, ink);
    }
}

}  // namespace icons_test
