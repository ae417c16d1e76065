#pragma once
// Small font and geometry operations several kit painters share: the font of
// display headings, points shifted or laid on an arc, and the inset that keeps
// a line inside rounded corners.

#include <vector>

#include "toolkit/fonts.hpp"
#include "toolkit/geometry.hpp"
#include "toolkit/style.hpp"

namespace quorv_kit {

using toolkit::Pos2;
using toolkit::Vec2;

// The style's override font family, else its heading text style's, else its
// body style's, else the proportional family; at the given size.
toolkit::FontId heading_font(const toolkit::Style& style, float size);

std::vector<Pos2> offset_points(const std::vector<Pos2>& points, Vec2 offset);

// Points i = first..last (both included) at angle start + i / n * sweep on the
// circle; none when n is not positive.
std::vector<Pos2> arc_points(Pos2 center, float radius, float start, float sweep, int n, int first, int last);

// How far a horizontal line at these distances from the top and bottom edges
// must stay in from the side to clear corners of these radii (radii of 0.2 or
// less count as square).
float rounded_corner_inset(float top_distance, float bottom_distance, float top_radius, float bottom_radius);

}  // namespace quorv_kit
