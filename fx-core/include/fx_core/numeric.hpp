#pragma once
// Numeric helpers shared by every component. The DSP code is bit-exact against
// its reference values, so the rules here are applied everywhere instead of
// being re-derived locally.
#include <bit>
#include <cmath>
#include <concepts>
#include <cstdint>
#include <limits>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace fx_core {

// f64 machine epsilon: the "no time at all" threshold of the one-pole rules.
inline constexpr double EPSILON = 2.220446049250313e-16;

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

// The processors' common sample-rate guard: non-finite → 48000, else clamped
// to 8000..384000.
template <std::floating_point Float>
constexpr Float clamp_sample_rate(Float rate) noexcept {
    return clamp_finite<Float>(rate, Float(8000), Float(384000), Float(48000));
}

template <std::floating_point Float>
inline bool is_subnormal(Float x) noexcept {
    return std::fpclassify(x) == FP_SUBNORMAL;
}

// A subnormal state value set to exactly +0; ±0, normals, ±inf and NaN pass
// with their bits. Feedback paths call this on every sample: one compare of
// the magnitude against the smallest normal and a branch that is almost
// never taken keeps the flush off the recurrence's latency (a select on the
// bits would sit on it), where fpclassify paid a chain of branches.
template <std::floating_point Float>
inline Float flush_subnormal(Float x) noexcept {
    if (std::fabs(x) < std::numeric_limits<Float>::min()) [[unlikely]] {
        return x == Float(0) ? x : Float(0);
    }
    return x;
}

// A value of magnitude below the threshold set to 0 (one-pole states use 1e-24).
template <std::floating_point Float>
inline Float flush_below(Float x, Float threshold) noexcept {
    return std::fabs(x) < threshold ? Float(0) : x;
}

// One-pole coefficient for a time of n samples: 1 − exp(−1/n), or 1 (jump)
// when n is not finite or no longer than EPSILON.
inline double one_pole_rate(double n) noexcept {
    if (!std::isfinite(n) || n <= EPSILON) return 1.0;
    return 1.0 - std::exp(-1.0 / n);
}

// One-pole coefficient for a time in milliseconds at a sample rate, with the
// rate raised to at least 1 Hz and a negative time read as 0.
inline double one_pole_rate_ms(double time_ms, double sample_rate) noexcept {
    if (!std::isfinite(time_ms) || !std::isfinite(sample_rate)) return 1.0;
    return one_pole_rate(std::fmax(sample_rate, 1.0) * (std::fmax(time_ms, 0.0) * 0.001));
}

// One step of a one-pole glide. A rate of 1 jumps; an infinite difference
// (e.g. from ±inf targets) takes the weighted form so no inf − inf appears.
template <std::floating_point Float>
inline Float one_pole_step(Float current, Float target, Float rate) noexcept {
    if (rate == Float(1)) return target;
    const Float diff = target - current;
    if (std::isfinite(diff)) return current + rate * diff;
    return current * (Float(1) - rate) + target * rate;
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

// Decibels and linear gain.
inline double db_to_gain(double db) noexcept { return std::pow(10.0, db / 20.0); }
inline double gain_to_db(double gain) noexcept { return 20.0 * std::log10(gain); }

}  // namespace fx_core
