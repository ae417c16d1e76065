#pragma once
// The number rules every layer shares, from the DSP to the UI kits: one page,
// header only and below every other component, so a widget's clamp does not
// pull in the DSP library. Each rule says why it is written as it is.
#include <bit>
#include <cmath>
#include <concepts>
#include <cstdint>
#include <limits>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace numeric_core {

// Float to integer with saturation: NaN gives 0, values beyond the integer's
// range give the nearest limit, everything else truncates toward zero.
// (A plain cast of an out-of-range float is undefined behaviour.)
template <std::integral Int, std::floating_point Float>
constexpr Int saturating_cast(Float x) noexcept {
    if (std::isnan(x)) return 0;
    constexpr auto lo = std::numeric_limits<Int>::min();
    constexpr auto hi = std::numeric_limits<Int>::max();
    // Both limits are compared in long double so that hi's rounding to Float
    // cannot let a value slip past it.
    const long double v = static_cast<long double>(x);
    if (v <= static_cast<long double>(lo)) return lo;
    if (v >= static_cast<long double>(hi)) return hi;
    return static_cast<Int>(x);
}

// Round half away from zero (2.5 → 3, −2.5 → −3), as std::round, without
// the library call: below 2^mantissa the truncation through an integer and
// the distance to it are exact; larger values, infinities and NaN are already
// whole (or pass through) and go to std::round.
template <std::floating_point Float>
inline Float round_half_away(Float x) noexcept {
    using Int = std::conditional_t<sizeof(Float) <= 4, std::int32_t, std::int64_t>;
    constexpr Float WHOLE = Float(std::uint64_t{1} << (std::numeric_limits<Float>::digits - 1));
    if (!(std::fabs(x) < WHOLE)) return std::round(x);
    Float t = static_cast<Float>(static_cast<Int>(x));
    if (std::fabs(x - t) >= Float(0.5)) t += std::copysign(Float(1), x);
    return std::copysign(t, x);
}

// Minimum and maximum where a NaN side yields the other side, as std::fmin
// and std::fmax, without the library call for two numbers: minss/maxss give
// the library's answer, and of two equal zeros the second side (C leaves
// that choice open, and a compiler may swap the sides of an fmin call; the
// instructions are named outright so that this one is fixed).
template <std::floating_point Float>
inline Float nan_min(Float a, Float b) noexcept {
#if defined(__SSE2__)
    if (a == a && b == b) [[likely]] {
        if constexpr (std::is_same_v<Float, float>) return _mm_cvtss_f32(_mm_min_ss(_mm_set_ss(a), _mm_set_ss(b)));
        if constexpr (std::is_same_v<Float, double>) return _mm_cvtsd_f64(_mm_min_sd(_mm_set_sd(a), _mm_set_sd(b)));
    }
#endif
    return std::fmin(a, b);
}
template <std::floating_point Float>
inline Float nan_max(Float a, Float b) noexcept {
#if defined(__SSE2__)
    if (a == a && b == b) [[likely]] {
        if constexpr (std::is_same_v<Float, float>) return _mm_cvtss_f32(_mm_max_ss(_mm_set_ss(a), _mm_set_ss(b)));
        if constexpr (std::is_same_v<Float, double>) return _mm_cvtsd_f64(_mm_max_sd(_mm_set_sd(a), _mm_set_sd(b)));
    }
#endif
    return std::fmax(a, b);
}

// A non-finite value replaced by a fallback.
template <std::floating_point Float>
constexpr Float finite_or(Float x, Float fallback) noexcept {
    return std::isfinite(x) ? x : fallback;
}

// The three clamps, by what a NaN becomes; each caller names the one it means.
// Plain comparisons: a NaN passes through (as with std::clamp), where a NaN
// is dealt with later or cannot arrive.
template <std::floating_point Float>
constexpr Float clamp_keeping_nan(Float x, Float lo, Float hi) noexcept {
    return x < lo ? lo : (x > hi ? hi : x);
}
// Through fmax then fmin: a NaN gives lo.
template <std::floating_point Float>
inline Float clamp_nan_to_low(Float x, Float lo, Float hi) noexcept {
    return std::fmin(std::fmax(x, lo), hi);
}
// A non-finite value (NaN or ±inf) replaced by a fallback first.
template <std::floating_point Float>
constexpr Float clamp_finite(Float x, Float lo, Float hi, Float fallback) noexcept {
    return clamp_keeping_nan(finite_or(x, fallback), lo, hi);
}

// Equality of bit patterns: 0.0 and −0.0 differ, a NaN equals the same NaN.
inline bool bits_equal(float a, float b) noexcept {
    return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b);
}
inline bool bits_equal(double a, double b) noexcept {
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

// Floor division and modulo: the remainder takes the divisor's sign, so
// floor_mod(−1, 12) is 11 and floor_div(−1, 12) is −1.
template <std::integral Int>
constexpr Int floor_div(Int a, Int b) noexcept {
    Int q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}
template <std::integral Int>
constexpr Int floor_mod(Int a, Int b) noexcept {
    Int r = a % b;
    if (r != 0 && ((r < 0) != (b < 0))) r += b;
    return r;
}

// Floating floor modulo (result in [0, b) for b > 0).
template <std::floating_point Float>
inline Float floor_mod(Float a, Float b) noexcept {
    return a - b * std::floor(a / b);
}

// A value on the 0..255 scale to a byte: rounded half away from zero and
// clamped; a non-finite value gives 0 (a plain cast of NaN, an infinity or
// anything beyond 255 is undefined behaviour).
template <std::floating_point Float>
inline std::uint8_t saturating_byte(Float v) noexcept {
    if (!std::isfinite(v)) return 0;
    return saturating_cast<std::uint8_t>(round_half_away(v));
}

}  // namespace numeric_core
