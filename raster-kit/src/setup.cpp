/*
 * Turns a triangle into edge functions and a gradient, and divides the edge values by their x
 * steps for a walk over its rows. The set-up functions forward to the inline versions; the
 * divisors, gradient and SpanWalk are to be built only from a set-up that succeeded.
 */
#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <tuple>
#include <utility>

#include "raster_kit/raster.hpp"
#include "setup_impl.hpp"

namespace raster_kit {
namespace {

using Wide = FastDivisor::Wide;

}  // namespace

FastDivisor::FastDivisor(std::uint64_t divisor) noexcept : divisor_(divisor == 0 ? 1 : divisor) {
    // Powers of two need only a shift, 8 giving 3. They must not reach the other branch: for
    // divisor 1 the multiplier would wrap to 0.
    if (std::has_single_bit(divisor_)) {
        shift_ = std::countr_zero(divisor_);
        multiplier_ = 0;
    } else {
        // floor((2^128 - 1) / d) + 1
        multiplier_ = ~Wide{0} / divisor_ + 1;
    }
}

bool setup_edges(const std::array<FixedPoint, 3>& p, std::int64_t first_x, std::int64_t first_y, std::int64_t spacing,
                 std::int64_t width, std::int64_t height, std::array<EdgeFunction, 3>& out) noexcept {
    return detail::setup_edges_inline(p, first_x, first_y, spacing, width, height, out);
}

// On false, s may already be partly written and must not be used.
bool setup_triangle(const TriangleJob& job, std::int64_t scale, TriangleSetup& s) noexcept {
    return detail::setup_triangle_inline(job, scale, s);
}

std::optional<TriangleSetup> setup_triangle(const TriangleJob& job, std::int64_t scale) noexcept {
    TriangleSetup s;
    if (!setup_triangle(job, scale, s)) return std::nullopt;
    return s;
}

std::array<FastDivisor, 3> edge_divisors(const std::array<EdgeFunction, 3>& edges) noexcept {
    std::array<FastDivisor, 3> d;
    for (int i = 0; i < 3; ++i) {
        const std::int64_t s = edges[i].x_step;
        // Negating as unsigned keeps the smallest int64 defined, giving 2^63. A zero step becomes
        // divisor 1 in the constructor.
        d[i] = FastDivisor(s < 0 ? 0 - static_cast<std::uint64_t>(s) : static_cast<std::uint64_t>(s));
    }
    return d;
}

GradientState setup_gradient(const std::array<EdgeFunction, 3>& e, const Float4& a0, const Float4& a1,
                             const Float4& a2, float inverse_area) noexcept {
    return detail::setup_gradient_inline(e, a0, a1, a2, inverse_area);
}

namespace {

// floor(v / d) and v − floor(v / d) · d, for d >= 1.
std::pair<std::int64_t, std::uint64_t> floor_div_mod(std::int64_t v, std::uint64_t d) noexcept {
    if (d <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        const auto sd = static_cast<std::int64_t>(d);
        std::int64_t q = v / sd, r = v % sd;
        // C++ division truncates towards zero: -7 / 3 gives -2 remainder -1, corrected here to -3
        // remainder 2.
        if (r < 0) {
            r += sd;
            --q;
        }
        return {q, static_cast<std::uint64_t>(r)};
    }
    // d = 2^63: only the sign matters.
    return v < 0 ? std::pair{std::int64_t{-1}, static_cast<std::uint64_t>(v) - d}
                 : std::pair{std::int64_t{0}, static_cast<std::uint64_t>(v)};
}

}  // namespace

SpanWalk::SpanWalk(const TriangleSetup& setup) noexcept {
    const std::int64_t w = setup.x_end - setup.x_start;
    width_ = w > 0 ? static_cast<std::uint64_t>(w) : 0;
    for (int i = 0; i < 3; ++i) {
        const EdgeFunction& f = setup.edges[i];
        Edge& e = edges_[i];
        // A value rising with x bounds the span on the left, a falling one on the right; a
        // horizontal edge sets neither mask.
        e.left = f.x_step > 0 ? ~std::uint64_t{0} : 0;
        e.right = f.x_step < 0 ? ~std::uint64_t{0} : 0;
        const auto magnitude = f.x_step < 0 ? 0 - static_cast<std::uint64_t>(f.x_step) : static_cast<std::uint64_t>(f.x_step);
        e.divisor = magnitude == 0 ? 1 : magnitude;
        // The bias of -1 makes a sample exactly on an unowned edge negative. Since y_step is split
        // by the same divisor, adding the pairs gives the next row: with divisor 4, value 7 and
        // step 5, (1, 3) + (1, 1) carries to (3, 0), which is 12.
        std::tie(e.quotient, e.remainder) = floor_div_mod(f.value + f.bias, e.divisor);
        std::tie(e.row_quotient, e.row_remainder) = floor_div_mod(f.y_step, e.divisor);
    }
}

}  // namespace raster_kit
