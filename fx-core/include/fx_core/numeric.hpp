#pragma once
// The DSP's numeric helpers: the shared number rules of numeric_core, named
// here too so the effects keep writing fx_core::, and the rules only the
// processors use (one-pole rates, subnormal flushes, the sample-rate guard,
// decibels).
#include <cmath>
#include <concepts>
#include <limits>

#include "numeric_core/numeric.hpp"

namespace fx_core {

using numeric_core::bits_equal;
using numeric_core::clamp_finite;
using numeric_core::clamp_keeping_nan;
using numeric_core::clamp_nan_to_low;
using numeric_core::finite_or;
using numeric_core::floor_div;
using numeric_core::floor_mod;
using numeric_core::nan_max;
using numeric_core::nan_min;
using numeric_core::round_half_away;
using numeric_core::saturating_byte;
using numeric_core::saturating_cast;

// f64 machine epsilon: the "no time at all" threshold of the one-pole rules.
inline constexpr double EPSILON = 2.220446049250313e-16;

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

// Decibels and linear gain.
inline double db_to_gain(double db) noexcept { return std::pow(10.0, db / 20.0); }
inline double gain_to_db(double gain) noexcept { return 20.0 * std::log10(gain); }

}  // namespace fx_core
