/*
 * Gives the widgets their measurements and point lists: heading fonts, text and segment widths,
 * shifted and partial arcs, the inset of a rounded corner, and a clip around one shape. The
 * functions keep no state of their own. Those that measure text or need the pixel density read it
 * from the context.
 */
#include "quorv_kit/geometry.hpp"

#include <algorithm>
#include <cmath>

#include "quorv_kit/line_layout.hpp"
#include "toolkit/input_state.hpp"

namespace quorv_kit {

// An override font supplies only its family; the size is the caller's in every case.
toolkit::FontId heading_font(const toolkit::Style& style, float size) {
    if (style.override_font) return {size, style.override_font->family};
    for (const toolkit::TextStyle ts : {toolkit::TextStyle::Heading, toolkit::TextStyle::Body}) {
        const auto it = style.text_styles.find(ts);
        if (it != style.text_styles.end()) return {size, it->second.family};
    }
    return {size, toolkit::FontFamily::proportional()};
}

float total_text_width(std::span<const std::string_view> texts, const toolkit::Context& ctx, const toolkit::FontId& font,
                       float start) {
    float total = start;
    for (const std::string_view text : texts) total += text_width(ctx, text, font);
    return total;
}

// Widths are appended and the vector is not cleared. A label 40 wide adds 62 without an icon and
// 78 with one.
void segment_widths(std::span<const SegmentLabel> segments, const toolkit::Context& ctx, float font_size,
                    std::vector<float>& out) {
    constexpr std::uint8_t NO_ICON = 230;
    const toolkit::FontId font{font_size, toolkit::FontFamily::proportional()};
    for (const SegmentLabel& s : segments) out.push_back(text_width(ctx, s.label, font) + (s.icon == NO_ICON ? 22.0f : 38.0f));
}

std::vector<Pos2> offset_points(const std::vector<Pos2>& points, Vec2 offset) {
    std::vector<Pos2> out = toolkit::point_buffer(points.size());
    for (const Pos2 p : points) out.push_back(p + offset);
    return out;
}

std::vector<Pos2> arc_points(Pos2 center, float radius, float start, float sweep, int n, int first, int last) {
    // A last below first would turn into a huge unsigned size in the reservation below.
    if (n <= 0 || last < first) return {};
    std::vector<Pos2> out = toolkit::point_buffer(std::size_t(last - first) + 1);
    for (int i = first; i <= last; ++i) {
        // Angles count from the whole arc's start, so pieces with different index ranges meet
        // exactly. With start 0, sweep pi and n 4, index 1 lies at pi/4.
        const float angle = float(i) / float(n) * sweep + start;
        out.push_back({center.x + radius * std::cos(angle), center.y + radius * std::sin(angle)});
    }
    return out;
}

namespace {
// How far the circle of radius r lies in from the side at distance d from its edge.
float corner_cut(float d, float r) { return r - std::sqrt(std::max(0.0f, r * r - (r - d) * (r - d))); }
}  // namespace

// The larger of the two corners' insets wins. For radius 10 at distance 4 the cut is 10 - sqrt(100
// - 36) = 2; from distance 10 on it is 0.
float rounded_corner_inset(float top_distance, float bottom_distance, float top_radius, float bottom_radius) {
    const float top = top_radius > 0.2f && top_distance < top_radius ? std::max(0.0f, corner_cut(top_distance, top_radius)) : 0.0f;
    if (!(bottom_radius > 0.2f && bottom_distance < bottom_radius)) return top;
    return std::max(top, corner_cut(bottom_distance, bottom_radius));
}

toolkit::Painter own_primitive(const toolkit::Painter& painter, toolkit::Rect covered) {
    const float ppp = painter.ctx().input([](const toolkit::InputState& i) { return i.pixels_per_point; });
    // The margin is two physical pixels: 1 point at a density of 2, and 2 points when the density
    // is not positive.
    return painter.with_clip_rect(covered.expand(2.0f / (ppp > 0.0f ? ppp : 1.0f)));
}

}  // namespace quorv_kit
