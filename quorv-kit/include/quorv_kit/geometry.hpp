#pragma once
// Small font, measuring and geometry operations several kit painters share:
// the font of display headings, summed text widths and segment widths, points
// shifted or laid on an arc, and the inset that keeps a line inside rounded
// corners.

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "toolkit/context.hpp"
#include "toolkit/fonts.hpp"
#include "toolkit/geometry.hpp"
#include "toolkit/painter.hpp"
#include "toolkit/style.hpp"

namespace quorv_kit {

using toolkit::Pos2;
using toolkit::Vec2;

// The style's override font family, else its heading text style's, else its
// body style's, else the proportional family; at the given size.
toolkit::FontId heading_font(const toolkit::Style& style, float size);

// `start` plus the one-line width of each text in the font.
float total_text_width(std::span<const std::string_view> texts, const toolkit::Context& ctx, const toolkit::FontId& font,
                       float start);

// A segment of a segmented control as far as its width goes: its label and
// its icon byte (230: none).
struct SegmentLabel {
    std::string_view label;
    std::uint8_t icon = 230;
};
// Appends to `out` per segment its label's one-line width in the proportional
// font at `font_size`, plus 38 with an icon or 22 without.
void segment_widths(std::span<const SegmentLabel> segments, const toolkit::Context& ctx, float font_size,
                    std::vector<float>& out);

std::vector<Pos2> offset_points(const std::vector<Pos2>& points, Vec2 offset);

// Points i = first..last (both included) at angle start + i / n * sweep on the
// circle; none when n is not positive.
std::vector<Pos2> arc_points(Pos2 center, float radius, float start, float sweep, int n, int first, int last);

// How far a horizontal line at these distances from the top and bottom edges
// must stay in from the side to clear corners of these radii (radii of 0.2 or
// less count as square).
float rounded_corner_inset(float top_distance, float bottom_distance, float top_radius, float bottom_radius);

// A painter whose shapes come in a primitive of their own, for a small part
// that changes from frame to frame (a travelling dot, a breathing lamp): it
// clips to `covered`, the rectangle its shapes reach, two pixels wider on
// every side so that no anti-aliased fringe is cut. What it is painted over
// then keeps its mesh while the part moves, and only the part is drawn again.
toolkit::Painter own_primitive(const toolkit::Painter& painter, toolkit::Rect covered);

}  // namespace quorv_kit
