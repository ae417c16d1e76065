#pragma once
// Inline forms of the transcendental calls the audio loops make per sample.
// A library call forces every live SSE register to the stack around it; these
// stay in registers and vectorise. Each states its error against the exact
// function, and the tests hold it to that bound.
//
// FX_CORE_EXACT_MATH builds each form as the library call it stands for. The
// tests compile the effects and modules a second time that way, under their
// own namespace, and measure the error each form leaves at a module's output
// (module_error_test.cpp); the shipping build never sees it.
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace fx_core {

// e^y for 0 ≤ y ≤ 40, in double: Cody-Waite reduction to |r| ≤ ln2/2 and a
// degree-9 Taylor polynomial; relative error below 1e-11. The integer part
// and the power of two go through 32-bit integers and a float, which SSE2
// has in vector form, so that a loop of it vectorises.
namespace exp_reduced_detail {
inline constexpr double INV_LN2 = 1.4426950408889634;
inline constexpr double LN2_HI = 0.6931471803691238;  // 31 bits: k·LN2_HI is exact
inline constexpr double LN2_LO = 1.9082149292705877e-10;
// The series of the argument y reduced by kd·ln2, for a double or a vector
// of them (through references: a wide vector by value would change the
// calling convention of a function not compiled for its width).
template <class T>
[[gnu::always_inline]] inline void series(const T& y, const T& kd, T& p) noexcept {
    const T r = (y - kd * LN2_HI) - kd * LN2_LO;
    p = (1.0 / 362880.0) * r + 1.0 / 40320.0;
    p = p * r + 1.0 / 5040.0;
    p = p * r + 1.0 / 720.0;
    p = p * r + 1.0 / 120.0;
    p = p * r + 1.0 / 24.0;
    p = p * r + 1.0 / 6.0;
    p = p * r + 0.5;
    p = p * r + 1.0;
    p = p * r + 1.0;
}
}  // namespace exp_reduced_detail

[[gnu::always_inline]] inline double exp_reduced(double y) noexcept {
#if defined(FX_CORE_EXACT_MATH)
    return std::exp(y);
#else
    using namespace exp_reduced_detail;
    const auto k = static_cast<std::int32_t>(y * INV_LN2 + 0.5);
    double p;
    series(y, static_cast<double>(k), p);
    // 2^k (k ≤ 58) is exact as a float.
    return p * static_cast<double>(std::bit_cast<float>(static_cast<std::uint32_t>(k + 127) << 23));
#endif
}

// a when keep holds, else b, as a bit mask: GCC's vectoriser takes this
// where a ?: between floats stops it.
[[gnu::always_inline]] inline float select_float(bool keep, float a, float b) noexcept {
    const std::uint32_t mask = 0u - static_cast<std::uint32_t>(keep);
    return std::bit_cast<float>((std::bit_cast<std::uint32_t>(a) & mask) | (std::bit_cast<std::uint32_t>(b) & ~mask));
}

// tanh(x) in float with a relative error below 1.2e-7 against the exact value
// (the float rounding alone is 6e-8): 1 − 2/(e^(2|x|) + 1) in double, which
// has no cancellation worth the name there, and x itself below 1e-4, where
// tanh(x) = x − x³/3 differs from x by less than 4e-9. NaN stays NaN, ±∞
// gives ±1. Branch-free, so a loop of it vectorises: every lane evaluates the
// middle form on |x| held to 10 (tanh(10) is 1 in float), then selects.
[[gnu::always_inline]] inline float tanh_approx(float x) noexcept {
#if defined(FX_CORE_EXACT_MATH)
    return std::tanh(x);
#else
    const float a = std::fabs(x);
    const bool in_range = a <= 10.0f;  // false for NaN
    const double e = exp_reduced(2.0 * static_cast<double>(select_float(in_range, a, 10.0f)));
    const auto t = static_cast<float>(1.0 - 2.0 / (e + 1.0));
    const float middle = select_float(a < 1e-4f, x, std::copysign(t, x));
    const float outside = select_float(std::isnan(x), x, std::copysign(1.0f, x));
    return select_float(in_range, middle, outside);
#endif
}


// 20·log10(max(|x|, 1e-6)) in float, -120 for a non-finite x: the level in dB
// of the dynamics detectors. Within 1e-5 dB of the exact value, beyond the
// float rounding of the result (3.8e-6 near 120), over every finite float.
// Branch-free, so a loop of it vectorises with SSE2 alone: no integer max
// (SSE2 has none), and the floor is the last select (this form gives exactly
// -120 at 1e-6), not a max before the series, which GCC would split into a
// branch around the division. The exponent counts 6.0206 dB an octave, split
// in two so that its product is exact, and ln of the mantissa in [√½, √2) is
// 2·atanh(s) with s = (m − 1)/(m + 1), |s| ≤ 0.1716, to s⁹.
[[gnu::always_inline]] inline float level_db_approx(float x) noexcept {
#if defined(FX_CORE_EXACT_MATH)
    return std::isfinite(x) ? static_cast<float>(20.0 * std::log10(std::max(static_cast<double>(std::fabs(x)), 1e-6))) : -120.0f;
#else
    constexpr float DB_PER_OCTAVE_HI = 6.0205078125f;  // 13 bits: e·HI is exact
    constexpr float DB_PER_OCTAVE_LO = 9.21007796241824e-05f;
    constexpr float DB_PER_NEPER = 8.6858896380650366f;
    const float magnitude = std::fabs(x);
    const std::int32_t a = std::bit_cast<std::int32_t>(magnitude);
    const std::int32_t mantissa = a & 0x007fffff;
    const std::int32_t upper = mantissa > 0x003504f3 ? 1 : 0;  // above √2: halved
    const float m = std::bit_cast<float>(mantissa | (0x3f800000 - (upper << 23)));
    const float e = static_cast<float>((a >> 23) + upper - 127);
    const float s = (m - 1.0f) / (m + 1.0f);
    const float s2 = s * s;
    const float series = 1.0f + s2 * (1.0f / 3.0f + s2 * (1.0f / 5.0f + s2 * (1.0f / 7.0f + s2 * (1.0f / 9.0f))));
    const float db = e * DB_PER_OCTAVE_HI + (e * DB_PER_OCTAVE_LO + DB_PER_NEPER * 2.0f * s * series);
    // One unsigned range compare on the bits: 1e-6f up to, not including, ∞
    // (NaN lies above it). Two float compares would let GCC branch.
    const bool finite_above_floor = static_cast<std::uint32_t>(a - 0x358637bd) < 0x7f800000u - 0x358637bdu;
    return select_float(finite_above_floor, db, -120.0f);
#endif
}

// 10^(db/20) in float for db ≤ 0, the gain of a reduction in dB; relative
// error below 1e-6 against the exact value of the float db while the result
// is a normal float, 0 below -758.5956 dB (2^-126). Branch-free: 2^y with
// y = db·log2(10)/20 in double (so that a deep reduction keeps its precision),
// split into an integer k and f in (−½, ½], 2^f by its Taylor polynomial.
[[gnu::always_inline]] inline float gain_of_reduction_approx(float db) noexcept {
#if defined(FX_CORE_EXACT_MATH)
    return static_cast<float>(std::pow(10.0, static_cast<double>(db) / 20.0));
#else
    const bool underflows = db < -758.5955f;
    const double y = static_cast<double>(select_float(underflows, 0.0f, db)) * 0.1660964047443681;
    const auto k = static_cast<std::int32_t>(y - 0.5);  // y ≤ 0: truncation rounds half down
    const auto t = static_cast<float>((y - static_cast<double>(k)) * 0.6931471805599453);
    const float p =
        1.0f +
        t * (1.0f +
             t * (0.5f + t * (1.0f / 6.0f + t * (1.0f / 24.0f + t * (1.0f / 120.0f + t * (1.0f / 720.0f + t * (1.0f / 5040.0f)))))));
    const float scale = std::bit_cast<float>(static_cast<std::uint32_t>(k + 127) << 23);
    return select_float(underflows, 0.0f, p * scale);
#endif
}

// ---------------------------------------------------------------------------
// Drive shaper

// The two halves of log_cosh_approx over a = |v|, for loops that run each
// over a whole group before the other, keeping the chains short.
[[gnu::always_inline]] inline float log_cosh_exp_term(float a) noexcept {
#if defined(FX_CORE_EXACT_MATH)
    return static_cast<float>(std::exp(-2.0 * static_cast<double>(std::min(a, 40.0f))));
#else
    constexpr float MINUS_TWO_LOG2E = -2.8853900817779268f;
    const float y = select_float(a <= 40.0f, a, 40.0f) * MINUS_TWO_LOG2E;  // −115.5 ≤ y ≤ 0
    const auto k = static_cast<std::int32_t>(y - 0.5f);  // y ≤ 0: truncation rounds half down
    const float t = (y - static_cast<float>(k)) * 0.6931471805599453f;
    const float p =
        1.0f +
        t * (1.0f +
             t * (0.5f + t * (1.0f / 6.0f + t * (1.0f / 24.0f + t * (1.0f / 120.0f + t * (1.0f / 720.0f + t * (1.0f / 5040.0f)))))));
    return p * std::bit_cast<float>(static_cast<std::uint32_t>(k + 127) << 23);
#endif
}

[[gnu::always_inline]] inline float log_cosh_from_exp_term(float a, float e) noexcept {
#if defined(FX_CORE_EXACT_MATH)
    (void)e;
    const double d = a;
    return static_cast<float>(d + std::log1p(std::exp(-2.0 * d)) - static_cast<double>(0.6931472f));
#else
    constexpr float LN2_F = 0.6931472f;
    // ln 2 − LN2_F, the small offset the shaper's rounded ln 2 leaves.
    constexpr auto LN2_OFFSET = static_cast<float>(0.6931471805599453 - static_cast<double>(LN2_F));
    const bool upper = e > 0.41421356f;
    const float s = select_float(upper, e - 1.0f, e) / (e + select_float(upper, 3.0f, 2.0f));
    const float s2 = s * s;
    const float log_part = 2.0f * s * (1.0f + s2 * (1.0f / 3.0f + s2 * (1.0f / 5.0f + s2 * (1.0f / 7.0f + s2 * (1.0f / 9.0f)))));
    return select_float(upper, a + (log_part + LN2_OFFSET), (a - LN2_F) + log_part);
#endif
}

// |v| + ln(1 + e^(−2|v|)) − 0.6931472 in float: ln cosh v with the shaper's
// float ln 2, the antiderivative whose differences the drive's anti-aliased
// tanh divides. Absolute error below 7e-8 + 2^-24·|v| against the exact
// value (the library form |v| + logf(1 + expf(−2|v|)) − 0.6931472f is off
// by up to 1.05e-7 + 2^-24·|v|). Branch-free, so a loop of it vectorises: e^(−2|v|)
// as 2^k·2^f (|f| ≤ ½, Taylor to f⁷) for |v| held to 40, then ln(1 + e) as
// 2·atanh(s) to s⁹ with |s| ≤ 0.1716: s = e/(e + 2), or above e = √2 − 1,
// s = (e − 1)/(e + 3) and ln 2 added, which there cancels the shaper's own.
// ±∞ gives +∞, NaN stays NaN.
[[gnu::always_inline]] inline float log_cosh_approx(float v) noexcept {
    const float a = std::fabs(v);
    return log_cosh_from_exp_term(a, log_cosh_exp_term(a));
}

}  // namespace fx_core

namespace fx_core {

// flush_subnormal's bits (a subnormal becomes +0, anything else, −0 and NaN
// included, stays) without its branches, so a loop of it vectorises.
[[gnu::always_inline]] inline float flush_subnormal_select(float x) noexcept {
    const bool subnormal = (std::fabs(x) < 1.17549435e-38f) & (x != 0.0f);
    return select_float(subnormal, 0.0f, x);
}

// sin(x) in float for |x| ≤ 16 (four turns and more), within 4e-7 of the
// exact value. Branch-free, so a loop of it vectorises: x is reduced by the
// nearest multiple kπ in three Cody-Waite parts (k·PI_A and k·PI_B are exact
// for |k| < 2^8), sin(r) on |r| ≤ π/2 is its Taylor polynomial to r¹¹
// (truncation below 6e-8) and the sign is k's parity.
[[gnu::always_inline]] inline float sin_approx(float x) noexcept {
#if defined(FX_CORE_EXACT_MATH)
    return static_cast<float>(std::sin(static_cast<double>(x)));
#else
    constexpr float INV_PI = 0.318309886183790672f;
    constexpr float PI_A = 3.140625f;
    constexpr float PI_B = 9.67502593994140625e-4f;
    constexpr float PI_C = 1.509957990978376432e-7f;
    constexpr float ROUNDER = 12582912.0f;  // 1.5·2^23: adding it rounds to a whole number
    const float k = (x * INV_PI + ROUNDER) - ROUNDER;
    const float r = ((x - k * PI_A) - k * PI_B) - k * PI_C;
    const float r2 = r * r;
    const float p =
        r + r * r2 *
                (-1.0f / 6.0f +
                 r2 * (1.0f / 120.0f + r2 * (-1.0f / 5040.0f + r2 * (1.0f / 362880.0f + r2 * (-1.0f / 39916800.0f)))));
    const auto parity = static_cast<std::uint32_t>(static_cast<std::int32_t>(k)) << 31;
    return std::bit_cast<float>(std::bit_cast<std::uint32_t>(p) ^ parity);
#endif
}

}  // namespace fx_core

namespace fx_core {

// a when keep holds, else b, as a bit mask: as with select_float, GCC's
// vectoriser takes this where a ?: between doubles stops it. The 64-bit
// masks vectorise from SSE4.2 on; with SSE2 alone the lanes go one by one.
[[gnu::always_inline]] inline double select_double(bool keep, double a, double b) noexcept {
    const std::uint64_t mask = 0u - static_cast<std::uint64_t>(keep);
    return std::bit_cast<double>((std::bit_cast<std::uint64_t>(a) & mask) | (std::bit_cast<std::uint64_t>(b) & ~mask));
}


// x in every lane of a T: a double, or four lanes of them.
template <class T>
[[gnu::always_inline]] inline T splat(double x) noexcept {
    if constexpr (std::is_same_v<T, double>) {
        return x;
    } else {
        return T{x, x, x, x};
    }
}

// |x|, under the name the four-lane form shares.
[[gnu::always_inline]] inline double magnitude(double x) noexcept { return std::fabs(x); }

// ---------------------------------------------------------------------------
// Sine and cosine of a phase in turns

struct SinCos {
    double sin;
    double cos;
};

// sin and cos of 2π·p for a phase p in [0, 1), in double, each within 1e-15
// of the exact value (measured 1.8e-16; the library pair of 2π·p, whose
// product 2π·p rounds first, is itself off by up to 7e-16). The phase is in turns,
// so the reduction to the nearest quarter turn, r = p − q/4 with |r| ≤ 1/8, is
// exact (Sterbenz); sin and cos of x = 2π·r, |x| ≤ π/4, are their Taylor
// polynomials to x¹⁵ and x¹⁶ (truncation below 5e-17), and the quarter q
// swaps and negates them.
[[gnu::always_inline]] inline SinCos sincos_turns_approx(double p) noexcept {
#if defined(FX_CORE_EXACT_MATH)
    return {std::sin(6.283185307179586 * p), std::cos(6.283185307179586 * p)};
#else
    constexpr double TWO_PI = 6.283185307179586;
    const auto q = static_cast<std::int32_t>(p * 4.0 + 0.5);  // 0..4, p ≥ 0: truncation rounds
    const double x = (p - static_cast<double>(q) * 0.25) * TWO_PI;
    // Estrin's scheme in x²: the terms pair up in independent products, so the
    // latency is three levels of multiplies rather than eight in a chain.
    const double x2 = x * x;
    const double x4 = x2 * x2;
    const double x8 = x4 * x4;
    const double s_tail = ((-1.0 / 6.0 + x2 * (1.0 / 120.0)) + x4 * (-1.0 / 5040.0 + x2 * (1.0 / 362880.0))) +
                          x8 * ((-1.0 / 39916800.0 + x2 * (1.0 / 6227020800.0)) + x4 * (-1.0 / 1307674368000.0));
    const double c_tail = ((-0.5 + x2 * (1.0 / 24.0)) + x4 * (-1.0 / 720.0 + x2 * (1.0 / 40320.0))) +
                          x8 * ((-1.0 / 3628800.0 + x2 * (1.0 / 479001600.0)) +
                                x4 * (-1.0 / 87178291200.0 + x2 * (1.0 / 20922789888000.0)));
    const double s = x + (x * x2) * s_tail;
    const double c = 1.0 + x2 * c_tail;
    // sin(x + q·π/2), cos(x + q·π/2): an odd q swaps the pair, q = 2, 3
    // negate it. Selected by masks from double compares of q (0..4 for a
    // phase in [0, 1)), so a loop of it vectorises: masks from the integer
    // stop GCC's vectoriser.
    const auto qd = static_cast<double>(q);
    const bool odd = (qd == 1.0) | (qd == 3.0);
    const bool negated = (qd == 2.0) | (qd == 3.0);
    const double sine = select_double(odd, c, s);
    const double cosine = select_double(odd, -s, c);
    return {select_double(negated, -sine, sine), select_double(negated, -cosine, cosine)};
#endif
}

}  // namespace fx_core

namespace fx_core {

// ---------------------------------------------------------------------------
// Swept filters (the envelope filter)


// tan(θ) in double for 0 ≤ θ ≤ 1.5, the prewarped integrator gain of a
// swept state-variable filter (θ = π·fc/fs, fc ≤ 0.45·fs); relative error
// below 1e-14 against the exact value. Branch-free, so a loop of it
// vectorises: above π/4 the complement π/2 − θ (in two parts, so it stays
// exact to the last bits) is taken and the quotient turned over; sin and
// cos on |r| ≤ π/4 are their Taylor polynomials to r¹⁵ and r¹⁶ (truncation
// below 5e-17).
namespace tan_approx_detail {
inline constexpr double PI_4 = 0.78539816339744831;
inline constexpr double PI_2_HI = 1.5707963267948966;
inline constexpr double PI_2_LO = 6.123233995736766e-17;
// sin and cos of a reduced angle r with r2 = r², for a double or a vector of
// them (through references, as exp_reduced's series).
template <class T>
[[gnu::always_inline]] inline void series(const T& r, const T& r2, T& s, T& c) noexcept {
    s = r + r * r2 *
                (-1.0 / 6.0 +
                 r2 * (1.0 / 120.0 +
                       r2 * (-1.0 / 5040.0 +
                             r2 * (1.0 / 362880.0 +
                                   r2 * (-1.0 / 39916800.0 + r2 * (1.0 / 6227020800.0 + r2 * (-1.0 / 1307674368000.0)))))));
    c = 1.0 + r2 * (-0.5 +
                    r2 * (1.0 / 24.0 +
                          r2 * (-1.0 / 720.0 +
                                r2 * (1.0 / 40320.0 +
                                      r2 * (-1.0 / 3628800.0 +
                                            r2 * (1.0 / 479001600.0 +
                                                  r2 * (-1.0 / 87178291200.0 + r2 * (1.0 / 20922789888000.0))))))));
}
}  // namespace tan_approx_detail

[[gnu::always_inline]] inline double tan_approx_f64(double theta) noexcept {
#if defined(FX_CORE_EXACT_MATH)
    return std::tan(theta);
#else
    using namespace tan_approx_detail;
    const bool upper = theta > PI_4;
    const double r = select_double(upper, (PI_2_HI - theta) + PI_2_LO, theta);
    double s, c;
    series(r, r * r, s, c);
    return select_double(upper, c, s) / select_double(upper, s, c);
#endif
}

// tanh(x) in double with a relative error below 1e-10 against the exact
// value (the float the envelope filter's output becomes rounds at 6e-8).
// Below 1/16 its odd Taylor polynomial to x⁹ (truncation below 1e-14), above
// it 1 − 2/(e^(2|x|) + 1) with e^(2|x|) by exp_reduced (1e-11), for |x| held
// to 20, where tanh is 1 in double. NaN stays NaN, ±∞ gives ±1.
// Branch-free, so a loop of it vectorises.
[[gnu::always_inline]] inline double tanh_approx_f64(double x) noexcept {
#if defined(FX_CORE_EXACT_MATH)
    return std::tanh(x);
#else
    const double a = std::fabs(x);
    const double held = select_double(a < 20.0, a, 20.0);  // NaN: 20
    const double e = exp_reduced(2.0 * held);
    const double outer = 1.0 - 2.0 / (e + 1.0);
    const double x2 = x * x;
    const double inner =
        x + x * x2 * (-1.0 / 3.0 + x2 * (2.0 / 15.0 + x2 * (-17.0 / 315.0 + x2 * (62.0 / 2835.0))));
    const double t = select_double(a < 0.0625, inner, std::copysign(outer, x));
    return select_double(std::isnan(x), x, t);
#endif
}

}  // namespace fx_core

namespace fx_core {

// ---------------------------------------------------------------------------
// Bell amplitude

// 10^(db/40) in double for |db| ≤ 48, the amplitude of a bell of gain db,
// within 4e-15 relative of std::pow(10.0, db * 0.025) (measured 2.2e-15). e^y for
// y = db·ln10/40, |y| ≤ 2.77, is (e^(y/8))⁸: the Taylor polynomial to the
// 13th power on |y/8| ≤ 0.346 (truncation below 4e-18), squared three times.
// Plain arithmetic with no integer step or select, so a loop of it vectorises
// with SSE2 alone.
[[gnu::always_inline]] inline double bell_amplitude_approx(double db) noexcept {
#if defined(FX_CORE_EXACT_MATH)
    return std::pow(10.0, db * 0.025);
#else
    constexpr double LN10_OVER_320 = 0.007195578415606393;  // ln 10 / 40 / 8
    const double y = db * LN10_OVER_320;
    double p = 1.0 / 6227020800.0;
    p = p * y + 1.0 / 479001600.0;
    p = p * y + 1.0 / 39916800.0;
    p = p * y + 1.0 / 3628800.0;
    p = p * y + 1.0 / 362880.0;
    p = p * y + 1.0 / 40320.0;
    p = p * y + 1.0 / 5040.0;
    p = p * y + 1.0 / 720.0;
    p = p * y + 1.0 / 120.0;
    p = p * y + 1.0 / 24.0;
    p = p * y + 1.0 / 6.0;
    p = p * y + 0.5;
    p = p * y + 1.0;
    p = p * y + 1.0;
    p *= p;
    p *= p;
    return p * p;
#endif
}

}  // namespace fx_core

namespace fx_core {

// ---------------------------------------------------------------------------
// Cosine of a phase in turns, in float (the pitch shifter's crossfade)

// cos(2π·g) in float for a phase g in [0, 1], within 1.5e-7 of the exact
// value (measured 9.3e-8 over every float there; the library cosf of the
// rounded float product 2π·g is off by up to 3.8e-7). Branch-free, so a loop of it vectorises: the reduction to the
// nearest quarter turn, r = g − q/4 with |r| ≤ 1/8, is exact (Sterbenz), cos
// and sin of x = 2π·r, |x| ≤ π/4, are their Taylor polynomials to x⁸ and x⁹
// (truncation below 3e-8), and the quarter q swaps and negates them.
[[gnu::always_inline]] inline float cos_turns_approx(float g) noexcept {
#if defined(FX_CORE_EXACT_MATH)
    return static_cast<float>(std::cos(6.283185307179586 * static_cast<double>(g)));
#else
    constexpr float TWO_PI = 6.28318531f;
    const auto q = static_cast<std::int32_t>(g * 4.0f + 0.5f);  // 0..4, g ≥ 0: truncation rounds
    const float x = (g - static_cast<float>(q) * 0.25f) * TWO_PI;
    const float x2 = x * x;
    const float c = 1.0f + x2 * (-0.5f + x2 * (1.0f / 24.0f + x2 * (-1.0f / 720.0f + x2 * (1.0f / 40320.0f))));
    const float s = x + x * x2 * (-1.0f / 6.0f + x2 * (1.0f / 120.0f + x2 * (-1.0f / 5040.0f + x2 * (1.0f / 362880.0f))));
    // cos(x + q·π/2): an odd q takes the sine, q = 1, 2 negate.
    const float magnitude = select_float((q & 1) != 0, s, c);
    const auto negate = static_cast<std::uint32_t>(((q + 1) & 2) != 0) << 31;
    return std::bit_cast<float>(std::bit_cast<std::uint32_t>(magnitude) ^ negate);
#endif
}

}  // namespace fx_core

namespace fx_core {

// ---------------------------------------------------------------------------
// Octave voices

struct OctaveSines {
    double one;    // sin(2π·p)
    double two;    // sin(2π·2p)
    double eight;  // sin(2π·8p)
};

// The sines of a phase p in [0, 1) in turns and of its double and eightfold,
// each within 2e-14 of the exact value: sincos_turns_approx of p (1e-15), then
// three angle doublings, each at most doubling the error; the cosine's
// c² − s² is taken as (c − s)(c + s), which keeps it relative.
[[gnu::always_inline]] inline OctaveSines octave_sines_approx(double p) noexcept {
#if defined(FX_CORE_EXACT_MATH)
    constexpr double TWO_PI = 6.283185307179586;
    return {std::sin(TWO_PI * p), std::sin(2.0 * TWO_PI * p), std::sin(8.0 * TWO_PI * p)};
#else
    const SinCos a = sincos_turns_approx(p);
    const double s2 = 2.0 * a.sin * a.cos;
    const double c2 = (a.cos - a.sin) * (a.cos + a.sin);
    const double s4 = 2.0 * s2 * c2;
    const double c4 = (c2 - s2) * (c2 + s2);
    return {a.sin, s2, 2.0 * s4 * c4};
#endif
}

}  // namespace fx_core

namespace fx_core {

// ---------------------------------------------------------------------------
// std::sqrt over an array in place by sqrtps/sqrtpd: the same bits, without
// the library call's errno path, which keeps a loop of it scalar.
template <class Float, std::size_t N>
inline void square_roots(std::array<Float, N>& x) noexcept {
#if defined(__SSE2__)
    if constexpr (std::is_same_v<Float, float>) {
        static_assert(N % 4 == 0);
        for (std::size_t i = 0; i < N; i += 4) _mm_storeu_ps(x.data() + i, _mm_sqrt_ps(_mm_loadu_ps(x.data() + i)));
    } else {
        static_assert(std::is_same_v<Float, double> && N % 2 == 0);
        for (std::size_t i = 0; i < N; i += 2) _mm_storeu_pd(x.data() + i, _mm_sqrt_pd(_mm_loadu_pd(x.data() + i)));
    }
#else
    for (Float& v : x) v = std::sqrt(v);
#endif
}

}  // namespace fx_core

#if (defined(__x86_64__) || defined(__i386__)) && !defined(FX_CORE_EXACT_MATH)
namespace fx_core {

// ---------------------------------------------------------------------------
// Four-lane double forms, for loops compiled for AVX2 where GCC's vectoriser
// would take half-width vectors: the scalar forms' operations lane by lane,
// so each lane gives the scalar form's bits. They are always inlined into an
// AVX2 loop, so no call passes a vector by value; GCC still warns (-Wpsabi)
// of the calling convention such a call would have, and it checks inline
// functions at the end of the file, where a push and pop of the warning no
// longer hold: a file that uses these forms ignores the warning before its
// first include.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

using Double4 = double __attribute__((vector_size(32)));
using Mask4 = std::int64_t __attribute__((vector_size(32)));

[[gnu::always_inline]] inline Double4 select_double(Mask4 keep, Double4 a, Double4 b) noexcept {
    return (Double4)(((Mask4)a & keep) | ((Mask4)b & ~keep));
}

[[gnu::always_inline]] inline Double4 magnitude(Double4 x) noexcept {
    return (Double4)((Mask4)x & 0x7fffffffffffffff);
}

[[gnu::always_inline]] inline Double4 exp_reduced(Double4 y) noexcept {
    using namespace exp_reduced_detail;
    using Int4 = std::int32_t __attribute__((vector_size(16)));
    using Float4 = float __attribute__((vector_size(16)));
    const Int4 k = __builtin_convertvector(y * INV_LN2 + 0.5, Int4);
    Double4 p;
    series(y, __builtin_convertvector(k, Double4), p);
    return p * __builtin_convertvector((Float4)((k + 127) << 23), Double4);
}

[[gnu::always_inline]] inline Double4 tan_approx_f64(Double4 theta) noexcept {
    using namespace tan_approx_detail;
    const Mask4 upper = theta > PI_4;
    const Double4 r = select_double(upper, (PI_2_HI - theta) + PI_2_LO, theta);
    Double4 s, c;
    series(r, r * r, s, c);
    return select_double(upper, c, s) / select_double(upper, s, c);
}

#pragma GCC diagnostic pop
}  // namespace fx_core
#endif
