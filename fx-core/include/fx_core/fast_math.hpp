#pragma once
// Inline forms of the transcendental calls the audio loops make per sample.
// A library call forces every live SSE register to the stack around it; these
// stay in registers and vectorise. Each states its error against the exact
// function, and the tests hold it to that bound.
#include <bit>
#include <cmath>
#include <cstdint>

namespace fx_core {

// e^y for 0 ≤ y ≤ 40, in double: Cody-Waite reduction to |r| ≤ ln2/2 and a
// degree-9 Taylor polynomial; relative error below 1e-11.
inline double exp_reduced(double y) noexcept {
    constexpr double INV_LN2 = 1.4426950408889634;
    constexpr double LN2_HI = 0.6931471803691238;   // 31 bits: k·LN2_HI is exact
    constexpr double LN2_LO = 1.9082149292705877e-10;
    const auto k = static_cast<std::int64_t>(y * INV_LN2 + 0.5);
    const double kd = static_cast<double>(k);
    const double r = (y - kd * LN2_HI) - kd * LN2_LO;
    double p = 1.0 / 362880.0;
    p = p * r + 1.0 / 40320.0;
    p = p * r + 1.0 / 5040.0;
    p = p * r + 1.0 / 720.0;
    p = p * r + 1.0 / 120.0;
    p = p * r + 1.0 / 24.0;
    p = p * r + 1.0 / 6.0;
    p = p * r + 0.5;
    p = p * r + 1.0;
    p = p * r + 1.0;
    return p * std::bit_cast<double>(static_cast<std::uint64_t>(k + 1023) << 52);
}

// tanh(x) in float with a relative error below 1.2e-7 against the exact value
// (the float rounding alone is 6e-8): 1 − 2/(e^(2|x|) + 1) in double, which
// has no cancellation worth the name there, and x itself below 1e-4, where
// tanh(x) = x − x³/3 differs from x by less than 4e-9. NaN stays NaN, ±∞
// gives ±1.
inline float tanh_approx(float x) noexcept {
    const float a = std::fabs(x);
    if (!(a <= 10.0f)) return std::isnan(x) ? x : std::copysign(1.0f, x);  // tanh(10) is 1 in float
    if (a < 1e-4f) return x;
    const double e = exp_reduced(2.0 * static_cast<double>(a));
    const auto t = static_cast<float>(1.0 - 2.0 / (e + 1.0));
    return std::copysign(t, x);
}

}  // namespace fx_core
