/*
 * Gives the 2D arithmetic on floats that positions, sizes and areas are worked out with. Vec2 is a
 * displacement or size and Pos2 a location: subtracting two locations yields a displacement, and a
 * displacement moves a location. Rangef is an interval on one axis, and Rect pairs two corners,
 * splitting into ranges and being rebuilt from them. Nothing here checks the order of bounds;
 * reversed bounds are legal and mean empty, so results can be combined first and tested
 * afterwards. Operations return new values, except the compound assignments, which change their
 * left side.
 */
#pragma once
// Points, vectors, ranges and rectangles in points (logical pixels), f32.

#include <algorithm>
#include <cmath>
#include <limits>

namespace toolkit {

struct Vec2 {
    float x = 0.0f;
    float y = 0.0f;

    static constexpr Vec2 splat(float v) { return {v, v}; }
    constexpr float length_sq() const { return x * x + y * y; }
    float length() const { return std::sqrt(length_sq()); }
    // Unit vector, or zero for a zero vector (no NaN from 0/0).
    Vec2 normalized() const {
        // A NaN length fails the test below as zero does, so it too gives the zero vector.
        const float len = length();
        return len > 0.0f ? Vec2{x / len, y / len} : Vec2{};
    }
    // Turned 90 degrees clockwise on screen (y down).
    constexpr Vec2 rot90() const { return {-y, x}; }
    // Zero for perpendicular vectors, negative when they point apart: (3, 4) with its rot90 (-4,
    // 3) gives -12 + 12 = 0.
    constexpr float dot(Vec2 o) const { return x * o.x + y * o.y; }
    constexpr Vec2 min(Vec2 o) const { return {std::min(x, o.x), std::min(y, o.y)}; }
    constexpr Vec2 max(Vec2 o) const { return {std::max(x, o.x), std::max(y, o.y)}; }

    friend constexpr Vec2 operator+(Vec2 a, Vec2 b) { return {a.x + b.x, a.y + b.y}; }
    friend constexpr Vec2 operator-(Vec2 a, Vec2 b) { return {a.x - b.x, a.y - b.y}; }
    friend constexpr Vec2 operator-(Vec2 a) { return {-a.x, -a.y}; }
    friend constexpr Vec2 operator*(Vec2 a, float s) { return {a.x * s, a.y * s}; }
    friend constexpr Vec2 operator*(float s, Vec2 a) { return {a.x * s, a.y * s}; }
    friend constexpr Vec2 operator/(Vec2 a, float s) { return {a.x / s, a.y / s}; }
    constexpr Vec2& operator+=(Vec2 o) { x += o.x; y += o.y; return *this; }
    constexpr Vec2& operator-=(Vec2 o) { x -= o.x; y -= o.y; return *this; }
    friend constexpr bool operator==(Vec2, Vec2) = default;
};

// There is no sum of two locations; averaging them goes through lerp or to_vec2.
struct Pos2 {
    float x = 0.0f;
    float y = 0.0f;

    constexpr Vec2 to_vec2() const { return {x, y}; }
    float distance(Pos2 o) const { return (*this - o).length(); }
    constexpr float distance_sq(Pos2 o) const { return (*this - o).length_sq(); }
    constexpr Pos2 min(Pos2 o) const { return {std::min(x, o.x), std::min(y, o.y)}; }
    constexpr Pos2 max(Pos2 o) const { return {std::max(x, o.x), std::max(y, o.y)}; }
    // t is not clamped: from x 10 to 20, 0.25 gives 12.5 and 1.5 runs past the end to 25.
    constexpr Pos2 lerp(Pos2 o, float t) const { return {x + (o.x - x) * t, y + (o.y - y) * t}; }

    friend constexpr Pos2 operator+(Pos2 p, Vec2 v) { return {p.x + v.x, p.y + v.y}; }
    friend constexpr Pos2 operator-(Pos2 p, Vec2 v) { return {p.x - v.x, p.y - v.y}; }
    friend constexpr Vec2 operator-(Pos2 a, Pos2 b) { return {a.x - b.x, a.y - b.y}; }
    constexpr Pos2& operator+=(Vec2 v) { x += v.x; y += v.y; return *this; }
    constexpr Pos2& operator-=(Vec2 v) { x -= v.x; y -= v.y; return *this; }
    friend constexpr bool operator==(Pos2, Pos2) = default;
};

// Inclusive range min..max; empty when min > max.
struct Rangef {
    // The default range is not empty: min equals max, so it contains 0.
    float min = 0.0f;
    float max = 0.0f;

    static constexpr Rangef everything() {
        return {-std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity()};
    }
    static constexpr Rangef nothing() {
        return {std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity()};
    }
    // Negative for an empty range, so test is_positive before using it as a length.
    constexpr float span() const { return max - min; }
    constexpr float center() const { return 0.5f * (min + max); }
    constexpr bool contains(float v) const { return min <= v && v <= max; }
    // Stricter than not being empty: 5..5 contains 5 but is not positive.
    constexpr bool is_positive() const { return min < max; }
    // min is applied last and so wins when the range is reversed: 8..2 turns any value into 8.
    constexpr float clamp(float v) const { return std::max(min, std::min(max, v)); }
    // Ranges that do not meet give a reversed, empty one: 0..10 with 20..30 gives 20..10.
    constexpr Rangef intersection(Rangef o) const { return {std::max(min, o.min), std::min(max, o.max)}; }
    constexpr bool intersects(Rangef o) const { return o.min <= max && min <= o.max; }
    constexpr Rangef expand(float amount) const { return {min - amount, max + amount}; }
    friend constexpr bool operator==(Rangef, Rangef) = default;
};

struct Rect {
    Pos2 min;
    Pos2 max;

    static constexpr Rect from_min_max(Pos2 min, Pos2 max) { return {min, max}; }
    static constexpr Rect from_min_size(Pos2 min, Vec2 size) { return {min, min + size}; }
    // Half the size goes to each side: centre 10 and width 6 span 7..13.
    static constexpr Rect from_center_size(Pos2 c, Vec2 size) { return {c - size * 0.5f, c + size * 0.5f}; }
    static constexpr Rect from_x_y_ranges(Rangef x, Rangef y) { return {{x.min, y.min}, {x.max, y.max}}; }
    // Takes any two opposite corners and puts them in order: (5, 1) and (2, 8) give min (2, 1) and
    // max (5, 8).
    static constexpr Rect from_two_pos(Pos2 a, Pos2 b) { return {a.min(b), a.max(b)}; }
    static constexpr Rect everything() {
        constexpr float inf = std::numeric_limits<float>::infinity();
        return {{-inf, -inf}, {inf, inf}};
    }
    // The neutral element of union_with: contains nothing, unites to the other rect.
    static constexpr Rect nothing() {
        constexpr float inf = std::numeric_limits<float>::infinity();
        return {{inf, inf}, {-inf, -inf}};
    }

    constexpr float width() const { return max.x - min.x; }
    constexpr float height() const { return max.y - min.y; }
    constexpr Vec2 size() const { return max - min; }
    constexpr Pos2 center() const { return {0.5f * (min.x + max.x), 0.5f * (min.y + max.y)}; }
    constexpr float left() const { return min.x; }
    constexpr float right() const { return max.x; }
    constexpr float top() const { return min.y; }
    constexpr float bottom() const { return max.y; }
    constexpr Pos2 left_top() const { return min; }
    constexpr Pos2 right_top() const { return {max.x, min.y}; }
    constexpr Pos2 left_bottom() const { return {min.x, max.y}; }
    constexpr Pos2 right_bottom() const { return max; }
    constexpr Rangef x_range() const { return {min.x, max.x}; }
    constexpr Rangef y_range() const { return {min.y, max.y}; }
    // Two negative extents multiply to a positive area, so rule out is_negative first; nothing()
    // gives infinity.
    constexpr float area() const { return width() * height(); }

    // Not the opposite of is_negative: a rect of zero width and normal height is neither.
    constexpr bool is_positive() const { return min.x < max.x && min.y < max.y; }
    // Rects with min > max on an axis hold nothing (and NaN compares false).
    constexpr bool is_negative() const { return max.x < min.x || max.y < min.y; }
    // False for both everything() and nothing(), whose infinite corners have no usable size or
    // centre.
    bool is_finite() const {
        return std::isfinite(min.x) && std::isfinite(min.y) && std::isfinite(max.x) && std::isfinite(max.y);
    }
    // All four edges count as inside, so a point on an edge shared by two neighbours is in both.
    constexpr bool contains(Pos2 p) const { return min.x <= p.x && p.x <= max.x && min.y <= p.y && p.y <= max.y; }
    constexpr bool contains_rect(Rect o) const { return contains(o.min) && contains(o.max); }
    // Touching edges count as meeting, though the shared area is then zero.
    constexpr bool intersects(Rect o) const {
        return min.x <= o.max.x && o.min.x <= max.x && min.y <= o.max.y && o.min.y <= max.y;
    }
    // Without overlap the corners come out reversed, which is_negative reports.
    constexpr Rect intersect(Rect o) const { return {min.max(o.min), max.min(o.max)}; }
    // The bounding box of both, gap included: x 0..1 and 4..5 give 0..5. Accumulate from
    // nothing(), since a default Rect would pull in the origin.
    constexpr Rect union_with(Rect o) const { return {min.min(o.min), max.max(o.max)}; }
    constexpr Rect expand(float amount) const { return expand2(Vec2::splat(amount)); }
    constexpr Rect expand2(Vec2 amount) const { return {min - amount, max + amount}; }
    // Shrinking by more than half an extent reverses it: 0..10 shrunk by 6 becomes 6..4.
    constexpr Rect shrink(float amount) const { return expand(-amount); }
    constexpr Rect translate(Vec2 d) const { return {min + d, max + d}; }
    constexpr Pos2 clamp(Pos2 p) const {
        return {std::max(min.x, std::min(max.x, p.x)), std::max(min.y, std::min(max.y, p.y))};
    }
    friend constexpr bool operator==(Rect, Rect) = default;
};

}  // namespace toolkit
