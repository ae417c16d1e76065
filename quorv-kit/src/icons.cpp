// The icon canvas, corner rounding, the path painters and primitives every
// family draws with, the dispatch over the families and the window-control
// buttons.
#include "quorv_kit/icons.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <string_view>
#include <unordered_map>

#include "numeric_core/numeric.hpp"
#include "toolkit/focus.hpp"
#include "toolkit/ui.hpp"

namespace quorv_kit {
namespace {

using toolkit::Color32;
using toolkit::Stroke;
using toolkit::Vec2;
namespace shape = toolkit::shape;

constexpr float ICON_PI = std::numbers::pi_v<float>;
constexpr float STROKE_UNITS = 1.42f;
constexpr float MIN_DOT_RADIUS = 0.75f;      // points: dots never vanish at small sizes
constexpr float MIN_CAPSULE_RADIUS = 0.45f;  // points

// A stroke of no width or no colour is no stroke at all.
Stroke canvas_stroke(const IconCanvas& c) { return c.stroke.is_empty() ? Stroke{} : c.stroke; }

// The screen points of grid points.
std::vector<Pos2> mapped(const IconCanvas& c, std::span<const Pos2> grid) {
    std::vector<Pos2> out = toolkit::point_buffer(grid.size());
    for (const Pos2 p : grid) out.push_back(c.map(p));
    return out;
}

// round_icon_corners, remembered per thread: icons are drawn from the same
// point lists frame after frame, and each corner costs an arc tangent, a sine
// and a cosine. Keyed by the exact bytes of the input; started afresh when full.
std::span<const Pos2> rounded_corners(std::span<const Pos2> points, float radius, bool closed) {
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view key) const noexcept { return std::hash<std::string_view>{}(key); }
    };
    struct Cache {
        std::unordered_map<std::string, std::vector<Pos2>, Hash, std::equal_to<>> entries;
        // Kept between calls so that building a key reuses its storage; the map stores its own
        // copy.
        std::string key;
    };
    constexpr std::size_t LIMIT = 4096;
    thread_local Cache cache;
    std::string& key = cache.key;
    key.assign(reinterpret_cast<const char*>(points.data()), points.size_bytes());
    // Radius and closedness change the result for the same points, so they belong to the key.
    key.append(reinterpret_cast<const char*>(&radius), sizeof radius);
    key.push_back(closed ? '\1' : '\0');
    if (const auto found = cache.entries.find(std::string_view(key)); found != cache.entries.end()) return found->second;
    if (cache.entries.size() >= LIMIT) cache.entries.clear();
    // The returned span points into the map's entry. It stays valid when other entries are added,
    // but not once a miss on a full cache clears the map, so callers must use it at once and not
    // keep it.
    return cache.entries.emplace(key, round_icon_corners(points, radius, closed)).first->second;
}

// Every turn the same way, once round: the convex fill's fan covers exactly
// the polygon (a star's turns also agree, but wind round twice).
bool is_convex(const std::vector<Pos2>& p) {
    const std::size_t n = p.size();
    int sign = 0;
    // The sum of the signed turning angles: 2 pi for a simple ring and 4 pi for a five-pointed
    // star drawn in one line. The limit of 3 pi at the end lies halfway between.
    float winding = 0.0f;
    for (std::size_t i = 0; i < n; ++i) {
        const Vec2 a = p[(i + 1) % n] - p[i];
        const Vec2 b = p[(i + 2) % n] - p[(i + 1) % n];
        const float cross = a.x * b.y - a.y * b.x;
        const float dot = a.dot(b);
        // The tolerance grows with the squared edge lengths, so the test does not depend on the
        // icon's size. Nearly straight corners and repeated points get no say in the direction.
        if (std::fabs(cross) > 1e-6f * (a.length_sq() + b.length_sq())) {
            const int s = cross > 0.0f ? 1 : -1;
            if (sign != 0 && s != sign) return false;
            sign = s;
        }
        winding += std::atan2(cross, dot);
    }
    return std::fabs(winding) < 3.0f * ICON_PI;
}

}  // namespace

std::optional<IconCanvas> icon_canvas(const Painter& painter, Rect rect, Color32 color) {
    const float w = rect.width();
    const float h = rect.height();
    // std::min returns its first argument when the comparison fails, so a NaN width would hide a
    // good height. A NaN height yields the width here and is caught by the centre check below.
    const float side = std::isnan(w) ? h : std::min(w, h);
    // Written as a negation so that zero and negative sides are both turned away, before they
    // become the unit.
    if (!std::isfinite(side) || !(side > 0.0f)) return std::nullopt;
    // A NaN or infinite height beside a good width leaves no place to draw.
    const Pos2 centre = rect.center();
    if (!std::isfinite(centre.x) || !std::isfinite(centre.y)) return std::nullopt;
    const float unit = side / 20.0f;
    // The grid is a centred square of 20 units. A 40 by 20 rect at the origin gives side 20, unit
    // 1 and a grid origin of (10, 0).
    return IconCanvas{painter, {centre.x - side / 2.0f, centre.y - side / 2.0f}, Stroke{unit * STROKE_UNITS, color},
                      unit, color};
}

std::vector<Pos2> round_icon_corners(std::span<const Pos2> points, float radius, bool closed) {
    const std::size_t n = points.size();
    // Fewer than three points have no corner to round. A NaN radius passes this test and is dealt
    // with at the fmin below.
    if (n <= 2 || radius <= 0.02f) return {points.begin(), points.end()};
    std::vector<Pos2> out;
    // A rounded corner yields six points and a kept one yields one, so this is the upper bound.
    out.reserve(n * 6);
    for (std::size_t i = 0; i < n; ++i) {
        const Pos2 p = points[i];
        // The ends of an open path have only one edge and stay exactly where they are, which is
        // where the caps go.
        if (!closed && (i == 0 || i + 1 == n)) {
            out.push_back(p);
            continue;
        }
        // Adding n before subtracting keeps the unsigned index from wrapping at i = 0.
        const Pos2 prev = points[(i + n - 1) % n];
        const Pos2 next = points[(i + 1) % n];
        const Vec2 d1 = prev - p;
        const Vec2 d2 = next - p;
        const float l1 = d1.length();
        const float l2 = d2.length();
        // A repeated point has no direction, and the divisions below would be by zero.
        if (l1 < 0.0001f || l2 < 0.0001f) {
            out.push_back(p);
            continue;
        }
        const Vec2 u1 = d1 / l1;
        const Vec2 u2 = d2 / l2;
        // Rounding can push the product of two unit vectors slightly past 1, which would make a
        // square root below negative but for the clamp.
        const float c = std::clamp(u1.dot(u2), -1.0f, 1.0f);
        // Within about 5 degrees of straight on or of folding back, the corner stays sharp: an arc
        // there would be invisible or badly conditioned.
        if (std::fabs(c) > 0.996f) {
            out.push_back(p);
            continue;
        }
        // Half the corner's angle from its cosine: the same values as acos and
        // the half-angle's tangent and sine, without the trigonometric calls.
        const float sin_h = std::sqrt(std::max(0.0f, (1.0f - c) / 2.0f));
        const float cos_h = std::sqrt(std::max(0.0f, (1.0f + c) / 2.0f));
        const float tan_h = cos_h > 0.0f ? sin_h / cos_h : INFINITY;
        if (std::fabs(tan_h) < 0.0001f || std::fabs(sin_h) < 0.0001f) {
            out.push_back(p);
            continue;
        }
        // fmin: a NaN radius leaves the edge limits.
        const float t = std::fmin(std::fmin(radius / tan_h, 0.45f * l1), 0.45f * l2);
        // t is how far along each edge the arc begins, and 0.45 of an edge leaves room for the arc
        // at its other end. The radius shrinks to match: a right angle with edges 4 and 10 and
        // radius 3 gets t = 1.8 and r = 1.8.
        const float r = tan_h * t;
        const Vec2 bisector = u1 + u2;
        const float bl = bisector.length();
        // The negated comparison also catches NaN. A bisector of no length would give the centre
        // no direction.
        if (!(r >= 0.03f) || bl < 0.0001f) {
            out.push_back(p);
            continue;
        }
        // The centre lies on the bisector at r / sin of the half angle, the distance at which the
        // circle touches both edges. For the right angle with r = 1.8 that is about 2.55.
        const Pos2 centre = p + bisector / bl * (r / sin_h);
        const Vec2 t1 = (p + u1 * t) - centre;
        const Vec2 t2 = (p + u2 * t) - centre;
        // The arc from t1 to t2 the short way (under pi): turned in five equal steps.
        const float cross = t1.x * t2.y - t1.y * t2.x;
        const float sweep = std::atan2(cross, t1.dot(t2));
        // One sine and cosine serve the whole arc; each step turns the vector by the same fifth of
        // the sweep.
        const float step_cos = std::cos(sweep / 5.0f), step_sin = std::sin(sweep / 5.0f);
        Vec2 v = t1;
        // Six points for five steps, so both touching points are included and the neighbouring
        // edges join without a gap.
        for (int j = 0; j <= 5; ++j) {
            out.push_back(centre + v);
            v = {v.x * step_cos - v.y * step_sin, v.x * step_sin + v.y * step_cos};
        }
    }
    return out;
}

// Points are already in screen space. The ends are copied out first, because the vector is moved
// into the line shape before the caps are drawn.
void icon_path_shape(const IconCanvas& canvas, std::vector<Pos2> screen_points) {
    if (screen_points.size() < 2) return;
    const Pos2 first = screen_points.front();
    const Pos2 last = screen_points.back();
    canvas.add(toolkit::line(std::move(screen_points), canvas_stroke(canvas)));
    if (canvas.color.is_opaque()) {
        // Round caps; a translucent colour would show them darker where they overlap the line.
        const float r = canvas.stroke.width / 2.0f;
        canvas.add(shape::CircleShape{first, r, canvas.color, {}});
        canvas.add(shape::CircleShape{last, r, canvas.color, {}});
    }
}

void icon_stroke_path(const IconCanvas& canvas, std::span<const Pos2> points, float radius) {
    // Rounding happens in grid units, before mapping, so one cached result serves the icon at
    // every size and position.
    icon_path_shape(canvas, mapped(canvas, rounded_corners(points, radius, false)));
}

void icon_outline_path(const IconCanvas& canvas, std::span<const Pos2> points, float radius) {
    std::vector<Pos2> screen = mapped(canvas, rounded_corners(points, radius, true));
    // A closed shape needs three points; shorter input draws nothing.
    if (screen.size() < 3) return;
    canvas.add(shape::PathShape{std::move(screen), true, Color32::TRANSPARENT, canvas_stroke(canvas)});
}

void icon_fill_path(const IconCanvas& canvas, std::span<const Pos2> points, float radius) {
    std::vector<Pos2> screen = mapped(canvas, rounded_corners(points, radius, true));
    if (screen.size() < 3) return;
    // Worked out before the points are moved into the shape.
    const bool convex = is_convex(screen);
    canvas.add(shape::PathShape{std::move(screen), true, canvas.color, {}, convex});
}

void icon_capsule(const IconCanvas& canvas, float x0, float y0, float x1, float y1, float width) {
    const Pos2 a = canvas.map({x0, y0});
    const Pos2 b = canvas.map({x1, y1});
    // The floor keeps thin lines visible: at unit 0.5 a width of 1.42 gives 0.355, which is raised
    // to 0.45 points.
    const float r = std::max(width * 0.5f * canvas.unit, MIN_CAPSULE_RADIUS);
    // Without a length there is no direction to divide out, so the capsule becomes a single round
    // dot.
    if (a.distance(b) < 0.001f) {
        canvas.add(shape::CircleShape{a, r, canvas.color, {}});
        return;
    }
    // Half circles at 30-degree steps, turned to the line's direction.
    static constexpr float COS[7] = {0.0f, 0.5f, 0.8660254f, 1.0f, 0.8660254f, 0.5f, 0.0f};
    static constexpr float SIN[7] = {-1.0f, -0.8660254f, -0.5f, 0.0f, 0.5f, 0.8660254f, 1.0f};
    const Vec2 d = (b - a) / a.distance(b);
    std::vector<Pos2> points = toolkit::point_buffer(14);
    // For a line pointing right, these run from (0, -r) through (r, 0) to (0, r) around the end,
    // and the next loop goes on from (0, r) through (-r, 0) to (0, -r) around the start. The
    // outline therefore goes round once without crossing, as a convex polygon must.
    for (int k = 0; k <= 6; ++k) {  // round the end: theta - pi/2 + k pi/6
        points.push_back({b.x + r * (d.x * COS[k] - d.y * SIN[k]), b.y + r * (d.y * COS[k] + d.x * SIN[k])});
    }
    for (int k = 0; k <= 6; ++k) {  // round the start: theta + pi/2 + k pi/6, the end's points turned half round
        points.push_back({a.x - r * (d.x * COS[k] - d.y * SIN[k]), a.y - r * (d.y * COS[k] + d.x * SIN[k])});
    }
    canvas.add(toolkit::convex_polygon(std::move(points), canvas.color, {}));
}

namespace {
// Points t = i / n for i = 0..n, angle blended from a0 to a1, on an ellipse.
void ellipse_arc_points(const IconCanvas& canvas, float cx, float cy, float rx, float ry, float a0, float a1, int n) {
    std::vector<Pos2> points = toolkit::point_buffer(std::size_t(n) + 1);
    for (int i = 0; i <= n; ++i) {
        const float t = float(i) / float(n);
        // Blending the two angles hits a0 and a1 exactly at the ends; a1 below a0 simply runs the
        // other way.
        const float angle = t * a1 + (1.0f - t) * a0;
        points.push_back(canvas.map({cx + rx * std::cos(angle), cy + ry * std::sin(angle)}));
    }
    icon_path_shape(canvas, std::move(points));
}
}  // namespace

void icon_arc(const IconCanvas& canvas, float cx, float cy, float r, float a0, float a1, int segments) {
    // The lower bound keeps small counts from looking angular and keeps the step division away
    // from zero.
    ellipse_arc_points(canvas, cx, cy, r, r, a0, a1, std::max(segments, 4));
}

void icon_ellipse_arc(const IconCanvas& canvas, float cx, float cy, float rx, float ry, float a0, float a1,
                      int segments) {
    ellipse_arc_points(canvas, cx, cy, rx, ry, a0, a1, std::max(segments, 6));
}

void icon_bezier(const IconCanvas& canvas, float x0, float y0, float x1, float y1, float x2, float y2, float x3,
                 float y3, int segments) {
    const int n = std::max(segments, 8);
    std::vector<Pos2> points = toolkit::point_buffer(std::size_t(n) + 1);
    for (int i = 0; i <= n; ++i) {
        const float t = float(i) / float(n);
        const float u = 1.0f - t;
        // The cubic Bernstein weights, which add up to 1: at t = 0.5 they are 1/8, 3/8, 3/8 and
        // 1/8. At t = 0 and t = 1 only the first or last point counts, so the curve meets its ends
        // exactly.
        const float w0 = u * u * u, w1 = 3.0f * u * u * t, w2 = 3.0f * u * t * t, w3 = t * t * t;
        points.push_back(canvas.map({w0 * x0 + w1 * x1 + w2 * x2 + w3 * x3, w0 * y0 + w1 * y1 + w2 * y2 + w3 * y3}));
    }
    icon_path_shape(canvas, std::move(points));
}

void icon_ellipse(const IconCanvas& canvas, float cx, float cy, float rx, float ry, int segments) {
    const int n = std::max(segments, 12);
    std::vector<Pos2> points = toolkit::point_buffer(std::size_t(n));
    // Stops before n, since the closed path joins the last point to the first and a repeated one
    // would add an edge of no length.
    for (int i = 0; i < n; ++i) {
        const float angle = 2.0f * ICON_PI * float(i) / float(n);
        points.push_back(canvas.map({cx + rx * std::cos(angle), cy + ry * std::sin(angle)}));
    }
    canvas.add(shape::PathShape{std::move(points), true, Color32::TRANSPARENT, canvas_stroke(canvas)});
}

namespace {
Rect grid_rect(const IconCanvas& c, float x0, float y0, float x1, float y1) {
    return Rect::from_min_max(c.map({x0, y0}), c.map({x1, y1}));
}
toolkit::CornerRadius grid_radius(const IconCanvas& c, float radius) {
    // The radius scales with the icon and is held to 0 to 127 before it becomes a byte.
    return toolkit::CornerRadius::same(numeric_core::saturating_byte(numeric_core::clamp_finite(radius * c.unit, 0.0f, 127.0f, 0.0f)));
}
}  // namespace

void icon_fill_rect(const IconCanvas& canvas, float x0, float y0, float x1, float y1, float radius) {
    canvas.add(toolkit::rect_filled(grid_rect(canvas, x0, y0, x1, y1), grid_radius(canvas, radius), canvas.color));
}

// The line lies wholly within the given rect, so its outer edge is the rect itself.
void icon_stroke_rect(const IconCanvas& canvas, float x0, float y0, float x1, float y1, float radius) {
    canvas.add(toolkit::rect_stroke(grid_rect(canvas, x0, y0, x1, y1), grid_radius(canvas, radius), canvas_stroke(canvas),
                                    toolkit::StrokeKind::Inside));
}

// The line straddles the rect's edge and reaches half its width, 0.71 grid units, beyond it.
void icon_stroke_rect_centered(const IconCanvas& canvas, float x0, float y0, float x1, float y1, float radius) {
    canvas.add(toolkit::rect_stroke(grid_rect(canvas, x0, y0, x1, y1), grid_radius(canvas, radius), canvas_stroke(canvas),
                                    toolkit::StrokeKind::Middle));
}

void icon_dot(const IconCanvas& canvas, float cx, float cy, float r) {
    canvas.add(shape::CircleShape{canvas.map({cx, cy}), std::max(r * canvas.unit, MIN_DOT_RADIUS), canvas.color, {}});
}

void icon_ring(const IconCanvas& canvas, float cx, float cy, float r) {
    canvas.add(shape::CircleShape{canvas.map({cx, cy}), r * canvas.unit, Color32::TRANSPARENT, canvas_stroke(canvas)});
}

// False means that nothing was recognised: either the rect gives no usable canvas or no family
// knows the icon.
bool paint_icon(Icon icon, const Painter& painter, Rect rect, Color32 color) {
    std::optional<IconCanvas> canvas = icon_canvas(painter, rect, color);
    if (!canvas) return false;
    using Family = bool (*)(Icon, const IconCanvas&);
    // Families are asked in this order and the first to return true ends the search, so an icon
    // claimed by two is drawn by the earlier one.
    static constexpr Family families[] = {
        paint_navigation_icons, paint_layout_icons, paint_icon_family_a, paint_edit_icons,  paint_media_icons,
        paint_status_icons,     paint_icon_family_b, paint_chart_icons,  paint_device_icons, paint_social_icons,
    };
    // The batches' storage is kept per thread for the next icon; a list of
    // them, in case an icon's drawing paints another icon.
    thread_local std::vector<std::vector<toolkit::Shape>> spare_batches;
    std::vector<toolkit::Shape> batch;
    if (!spare_batches.empty()) {
        // Taken off the list while in use, so a nested call gets another batch and cannot
        // overwrite this one.
        batch = std::move(spare_batches.back());
        spare_batches.pop_back();
    } else {
        batch.reserve(16);
    }
    // Points at a local, so the canvas must not be kept by a family after it returns.
    canvas->batch = &batch;
    bool drawn = false;
    for (const Family family : families) {
        if (family(icon, *canvas)) {
            drawn = true;
            break;
        }
    }
    if (!batch.empty()) painter.extend(std::span<toolkit::Shape>(batch));
    // Clearing keeps the capacity, which is the point of handing the batch back to the list.
    batch.clear();
    spare_batches.push_back(std::move(batch));
    return drawn;
}

void paint_window_control_glyph(const toolkit::Ui& ui, const Theme& theme, Rect rect, WindowControl kind,
                                bool maximized, bool colored, bool show_glyph, const toolkit::Response& response) {
    const Painter& painter = ui.painter();
    const Pos2 c = rect.center();
    Color32 base = Color32::from_rgb(85, 85, 92);
    if (colored) {
        base = kind == WindowControl::Close      ? Color32::from_rgb(255, 95, 87)
               : kind == WindowControl::Minimize ? Color32::from_rgb(254, 188, 46)
                                                 : Color32::from_rgb(40, 200, 64);
    }
    // Pressing scales the channels by 0.8 and sets alpha to 204, which is 0.8 of 255. As the
    // colour is premultiplied, this is the same hue at 80 percent opacity: a red of 255 becomes
    // 204.
    if (response.is_pointer_button_down_on) {
        auto pressed = [](std::uint8_t v) {
            return numeric_core::saturating_byte(float(v) * 0.8f);
        };
        base = Color32::from_rgba_premultiplied(pressed(base.r()), pressed(base.g()), pressed(base.b()), 204);
    }
    painter.circle_filled(c, 6.5f, base);
    painter.circle_stroke(c, 6.5f, Stroke{0.75f, Color32::from_black_alpha(colored ? 36 : 24)});
    // The focus ring also needs the window itself to be focused, and the same flag brings out the
    // glyph for keyboard users.
    const bool focused = response.has_focus() && toolkit::window_focused(ui.ctx());
    if (focused) painter.circle_stroke(c, 5.5f, Stroke{1.5f, theme.text});
    // The disc and its rim are painted by now; without hover, focus or a request from the caller
    // the button stays a plain dot.
    if (!(response.hovered || show_glyph || focused)) return;

    const Color32 ink = Color32::from_black_alpha(145);
    auto at = [&](float dx, float dy) { return Pos2{c.x + dx, c.y + dy}; };
    switch (kind) {
        case WindowControl::Close:
            painter.line_segment(at(-2.25f, -2.25f), at(2.25f, 2.25f), Stroke{1.1f, ink});
            painter.line_segment(at(-2.25f, 2.25f), at(2.25f, -2.25f), Stroke{1.1f, ink});
            break;
        case WindowControl::Minimize:
            painter.line_segment(at(-2.65f, 0.0f), at(2.65f, 0.0f), Stroke{1.2f, ink});
            break;
        case WindowControl::Maximize:
            if (maximized) {
                // Restore: the right angles point in toward the centre.
                painter.add(toolkit::convex_polygon({at(-0.55f, -2.45f), at(-0.55f, -0.55f), at(-2.45f, -0.55f)}, ink, {}));
                painter.add(toolkit::convex_polygon({at(0.55f, 2.45f), at(0.55f, 0.55f), at(2.45f, 0.55f)}, ink, {}));
            } else {
                // Maximize: the right angles sit at the outer top-left and bottom-right, so the
                // two triangles point away from the centre.
                painter.add(toolkit::convex_polygon({at(-2.45f, -0.55f), at(-2.45f, -2.45f), at(-0.55f, -2.45f)}, ink, {}));
                painter.add(toolkit::convex_polygon({at(2.45f, 0.55f), at(2.45f, 2.45f), at(0.55f, 2.45f)}, ink, {}));
            }
            break;
    }
}

}  // namespace quorv_kit
