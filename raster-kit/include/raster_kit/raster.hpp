#pragma once
// Triangle set-up and span walk: which pixels a triangle covers, exactly, and
// the barycentric set-up of its vertex attributes.
//
// Coverage is point-sampled at pixel centres on signed 64-bit fixed point
// (1/256 pixel, or 1/4 for meshes beyond 4096 pixels), with 128-bit
// intermediates in the set-up. A centre exactly on an edge belongs to the
// triangle on the edge's right-hand side: top and left edges are out, bottom
// and right edges in, so triangles sharing an edge paint it once.
// Attributes are 32-bit floats, evaluated in the order written, never fused.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <optional>

namespace raster_kit {

inline constexpr std::int64_t SCALE_FINE = 256;  // 8 fractional bits
inline constexpr std::int64_t SCALE_LARGE = 4;   // 2 fractional bits

struct Point2 {
    float x = 0.0f;
    float y = 0.0f;
    friend bool operator==(const Point2&, const Point2&) = default;
};

using Float4 = std::array<float, 4>;

// What a triangle fill hands to a span kernel.
struct TriangleJob {
    // Pixel box the kernel may write, maxima exclusive; inside the target.
    std::int64_t x_min = 0, y_min = 0, x_max = 0, y_max = 0;
    Float4 c0{}, c1{}, c2{};  // vertex colour bytes / 255, in index order
    Float4 texel_fractions{1.0f, 1.0f, 1.0f, 1.0f};
    Float4 tint_fractions{1.0f, 1.0f, 1.0f, 1.0f};
    Point2 p0, p1, p2;     // target pixels, offset applied
    Point2 uv0, uv1, uv2;  // texture coordinates
    Point2 bounds_min, bounds_max;  // of the three positions; the rectangle kernels read them
    std::uint32_t texel = 0xffffffffu;        // the one texel of a constant-coordinate triangle
    std::uint32_t color = 0xffffffffu;        // the shared vertex colour
    std::uint32_t solid_color = 0xffffffffu;  // what solid and rectangle fills paint
};

struct EdgeFunction {
    std::int64_t x_step = 0;  // change to the next column
    std::int64_t y_step = 0;  // change to the next row
    std::int64_t value = 0;   // at the first sample
    std::int8_t bias = 0;     // 0 or -1: the tie rule of this edge
    friend bool operator==(const EdgeFunction&, const EdgeFunction&) = default;
};

struct TriangleSetup {
    std::int64_t x_start = 0, y_start = 0, x_end = 0, y_end = 0;  // ends exclusive
    float inverse_area = 0.0f;
    std::array<EdgeFunction, 3> edges{};  // edge i is opposite vertex i
    friend bool operator==(const TriangleSetup&, const TriangleSetup&) = default;
};

struct FixedPoint {
    std::int64_t x = 0;
    std::int64_t y = 0;
};

// Exact unsigned division by a divisor fixed for a triangle: a multiply by a
// 128-bit reciprocal, or a shift for powers of two.
class FastDivisor {
public:
    __extension__ using Wide = unsigned __int128;

    explicit FastDivisor(std::uint64_t divisor = 1) noexcept;  // divisor > 0
    std::uint64_t divisor() const noexcept { return divisor_; }
    std::uint64_t quotient(std::uint64_t n) const noexcept {
        if (multiplier_ == 0) return n >> shift_;
        const Wide lo = static_cast<Wide>(n) * static_cast<std::uint64_t>(multiplier_);
        const Wide hi = static_cast<Wide>(n) * static_cast<std::uint64_t>(multiplier_ >> 64);
        return static_cast<std::uint64_t>((hi + (lo >> 64)) >> 64);
    }
    std::uint64_t remainder(std::uint64_t n) const noexcept {
        if (multiplier_ == 0) return n & (divisor_ - 1);
        return n - quotient(n) * divisor_;
    }

private:
    Wide multiplier_ = 0;  // 0 for powers of two
    std::uint64_t divisor_ = 1;
    int shift_ = 0;
};

// Covered columns [start, end) of one row, counted from the box's start.
struct SpanRange {
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    friend bool operator==(const SpanRange&, const SpanRange&) = default;
};

// One linearly interpolated four-float attribute.
struct GradientState {
    Float4 x_increment{};
    Float4 y_increment{};
    Float4 row_value{};  // at the box's first column of the current row
    Float4 value{};      // at the current pixel
};

// A coordinate in fixed point: scaled in double, truncated toward zero;
// nothing when it is not finite or its scaled magnitude exceeds 2^52.
// Inline: every triangle converts six.
inline std::optional<std::int64_t> to_fixed(float coordinate, std::int64_t scale) noexcept {
    const double scaled = static_cast<double>(coordinate) * static_cast<double>(scale);
    // The negated test also refuses NaN; infinities exceed the limit.
    if (!(std::fabs(scaled) <= 4503599627370496.0)) return std::nullopt;  // 2^52
    return static_cast<std::int64_t>(scaled);  // in range: |scaled| <= 2^52
}

// Reads only the job's clip box and positions; nothing when the triangle
// draws nothing (non-finite or huge coordinates, area below one unit or the
// other winding, an empty box, or edge values beyond 64 bits).
std::optional<TriangleSetup> setup_triangle(const TriangleJob& job, std::int64_t scale) noexcept;
// The same into `out`, for the kernels: false where the above gives nothing,
// and `out` then holds no meaning. Returned through an optional, the set-up
// was zeroed and copied once more, which cost a small triangle a good part
// of its set-up.
bool setup_triangle(const TriangleJob& job, std::int64_t scale, TriangleSetup& out) noexcept;

// Edge functions at the first sample, stepping `spacing` per column and row,
// into `out`; false (and `out` undefined) when they would not stay within
// 64 bits over a box of width × height samples.
bool setup_edges(const std::array<FixedPoint, 3>& p, std::int64_t first_x, std::int64_t first_y, std::int64_t spacing,
                 std::int64_t width, std::int64_t height, std::array<EdgeFunction, 3>& out) noexcept;

// The covered part of a row from the edges' column steps and their biased
// values at the row's first sample; nothing when the row is empty. Equal to
// testing value + bias >= 0 at every centre of the row.
inline std::optional<SpanRange> span_range(const std::array<std::int64_t, 3>& x_steps,
                                           const std::array<std::int64_t, 3>& biased_values, std::int64_t width,
                                           const std::array<FastDivisor, 3>& divisors) noexcept {
    std::uint64_t start = 0;
    std::uint64_t end = ~std::uint64_t{0};
    for (int i = 0; i < 3; ++i) {
        const std::int64_t r = biased_values[i];
        const std::int64_t s = x_steps[i];
        if (r < 0) {
            if (s <= 0) return std::nullopt;
            // ceil(-r / s); -r as unsigned also holds -(-2^63).
            const std::uint64_t n = 0 - static_cast<std::uint64_t>(r);
            const std::uint64_t q = divisors[i].quotient(n);
            const std::uint64_t first = q + (divisors[i].remainder(n) != 0 ? 1 : 0);
            if (first > start) start = first;
        } else if (s < 0) {
            const std::uint64_t last = divisors[i].quotient(static_cast<std::uint64_t>(r)) + 1;
            if (last < end) end = last;
        }
    }
    const std::uint64_t w = width > 0 ? static_cast<std::uint64_t>(width) : 0;
    if (w < end) end = w;
    if (start >= end) return std::nullopt;
    return SpanRange{start, end};
}

// The divisors span_range needs: the magnitudes of the column steps (0 as 1).
std::array<FastDivisor, 3> edge_divisors(const std::array<EdgeFunction, 3>& edges) noexcept;

// Barycentric set-up of one attribute from the unstepped edge values.
GradientState setup_gradient(const std::array<EdgeFunction, 3>& edges, const Float4& a0, const Float4& a1,
                             const Float4& a2, float inverse_area) noexcept;

// Row by row over a set-up: each call gives the current row's span (or
// nothing) and moves every edge to the next row, covered or not. The spans
// are span_range's of the biased edge values, found without dividing: each
// edge keeps its value as floor(value / |column step|) and the remainder,
// and a row adds the row step's quotient and remainder to them.
class SpanWalk {
public:
    explicit SpanWalk(const TriangleSetup& setup) noexcept;
    std::optional<SpanRange> next_row() noexcept {
        // Without branches: an edge's kind is fixed for the triangle, but
        // the sign of its value and the carry of its remainder are not, and
        // thin triangles walk few rows each.
        std::uint64_t start = 0, end = width_;
        // Unrolled, so that the edges' values can stay in registers from row to row.
#pragma GCC unroll 3
        for (int i = 0; i < 3; ++i) {
            Edge& e = edges_[i];
            // All ones where the value is negative, which is exactly where its floor quotient is.
            const auto negative = static_cast<std::uint64_t>(e.quotient >> 63);
            const auto q = static_cast<std::uint64_t>(e.quotient);
            // A left edge (step > 0) starts the span at ceil(-value / step) =
            // -floor(value / step) where it is negative; any other edge
            // empties the row there, and a right one (step < 0) ends the span
            // after floor(value / -step).
            start = std::max(start, (0 - q) & negative & e.left);
            end = std::min(end, ((((q + 1) & e.right) | ~e.right) & ~negative) | e.left);
            e.remainder += e.row_remainder;
            const std::uint64_t carry = e.remainder >= e.divisor ? 1 : 0;
            e.remainder -= e.divisor & (0 - carry);
            e.quotient += e.row_quotient + static_cast<std::int64_t>(carry);
        }
        if (start >= end) return std::nullopt;
        return SpanRange{start, end};
    }

private:
    // Every field set by the constructor: no zeroing first, which would
    // cost a small triangle a good part of its set-up.
    struct Edge {
        std::uint64_t left, right;  // all ones for a step above (below) zero
        std::uint64_t divisor;      // |x_step|, 1 for 0
        std::int64_t quotient;      // floor(biased value / divisor)
        std::uint64_t remainder;
        std::int64_t row_quotient;  // floor(y_step / divisor)
        std::uint64_t row_remainder;
    };
    std::array<Edge, 3> edges_;
    std::uint64_t width_ = 0;
};

}  // namespace raster_kit
