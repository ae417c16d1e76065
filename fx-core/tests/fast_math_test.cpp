#include "fx_core/fast_math.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>

namespace fast_math_test {

namespace {

// Every 61st float from 0 to 12 (about 18 million values, both signs), so the
// sweep crosses each branch and each exponent of the reduction.
TEST(FastMath, TanhStaysWithinItsBoundOverTheWholeRange) {
    double worst = 0.0;
    float worst_at = 0.0f;
    const std::uint32_t last = std::bit_cast<std::uint32_t>(12.0f);
    for (std::uint32_t bits = 0; bits <= last; bits += 61) {
        for (const float x : {std::bit_cast<float>(bits), -std::bit_cast<float>(bits)}) {
            const double exact = std::tanh(static_cast<double>(x));
            const float got = fx_core::tanh_approx(x);
            const double err = exact == 0.0 ? std::fabs(got) : std::fabs((got - exact) / exact);
            if (err > worst) {
                worst = err;
                worst_at = x;
            }
        }
    }
    EXPECT_LT(worst, 1.2e-7) << "at " << worst_at;
}

TEST(FastMath, TanhSpecialValues) {
    constexpr float inf = std::numeric_limits<float>::infinity();
    EXPECT_TRUE(std::isnan(fx_core::tanh_approx(std::numeric_limits<float>::quiet_NaN())));
    EXPECT_EQ(fx_core::tanh_approx(inf), 1.0f);
    EXPECT_EQ(fx_core::tanh_approx(-inf), -1.0f);
    EXPECT_EQ(fx_core::tanh_approx(1e30f), 1.0f);
    EXPECT_TRUE(std::signbit(fx_core::tanh_approx(-0.0f)));
    EXPECT_EQ(fx_core::tanh_approx(1e-40f), 1e-40f);  // subnormal
}

TEST(FastMath, ExpReducedAgainstTheLibrary) {
    double worst = 0.0;
    for (double y = 0.0; y <= 40.0; y += 0.000731) worst = std::max(worst, std::fabs(fx_core::exp_reduced(y) / std::exp(y) - 1.0));
    EXPECT_LT(worst, 1e-11);
}

// Every 37th float of every sign (116 million values): the floor, both
// sides of √2 in each octave, the largest floats, infinities and NaNs.
TEST(FastMath, LevelDbStaysWithinItsBoundOverEveryFloat) {
    double worst = 0.0;
    float worst_at = 0.0f;
    for (std::uint64_t bits = 0; bits <= 0xffffffffu; bits += 37) {
        const float x = std::bit_cast<float>(static_cast<std::uint32_t>(bits));
        const float got = fx_core::level_db_approx(x);
        if (!std::isfinite(x)) {
            ASSERT_EQ(got, -120.0f) << x;
            continue;
        }
        const double exact = 20.0 * std::log10(std::max(std::fabs(static_cast<double>(x)), static_cast<double>(1e-6f)));
        // Beyond the bound, one rounding of the float result.
        const double err = std::fabs(got - exact) - 0x1p-24 * std::fabs(exact);
        if (err > worst) {
            worst = err;
            worst_at = x;
        }
    }
    EXPECT_LT(worst, 1e-5) << "at " << worst_at;
    // The floor is flat: everything below 1e-6 reads as 1e-6 does, exactly -120.
    for (const float x : {1e-6f, std::nextafter(1e-6f, 0.0f), -9.9e-7f, 1e-7f, 1e-45f, 0.0f, -0.0f}) {
        EXPECT_EQ(std::bit_cast<std::uint32_t>(fx_core::level_db_approx(x)), std::bit_cast<std::uint32_t>(-120.0f)) << x;
    }
}

// Every 29th float from 0 down to -800 dB (about 40 million values), the
// underflow below -758 dB included.
TEST(FastMath, GainOfReductionStaysWithinItsBound) {
    double worst = 0.0;
    float worst_at = 0.0f;
    const std::uint32_t last = std::bit_cast<std::uint32_t>(800.0f);
    for (std::uint32_t bits = 0; bits <= last; bits += 29) {
        const float db = -std::bit_cast<float>(bits);
        const double exact = std::pow(10.0, static_cast<double>(db) / 20.0);
        const float got = fx_core::gain_of_reduction_approx(db);
        if (exact < 0x1p-126) {
            ASSERT_LT(got, 0x1p-126f) << db;
            continue;
        }
        const double err = std::fabs(got / exact - 1.0);
        if (err > worst) {
            worst = err;
            worst_at = db;
        }
    }
    EXPECT_LT(worst, 1e-6) << "at " << worst_at;
    EXPECT_EQ(fx_core::gain_of_reduction_approx(0.0f), 1.0f);
    EXPECT_EQ(fx_core::gain_of_reduction_approx(-1e30f), 0.0f);
}

// Every 31st positive float up to 100 (about 36 million values; the function
// is even), then the specials. The bound is absolute beyond one rounding of
// |v|; the library form it replaces is held to its own measured figure so
// the comparison in the comment stays true.
TEST(FastMath, LogCoshStaysWithinItsBoundOverTheWholeRange) {
    double worst = 0.0, worst_library = 0.0;
    float worst_at = 0.0f;
    for (std::uint32_t bits = 0; bits < 0x42c80000u; bits += 31) {
        const float v = std::bit_cast<float>(bits);
        const double a = v;
        const double exact = a + std::log1p(std::exp(-2.0 * a)) - static_cast<double>(0.6931472f);
        const double allowance = 0x1p-24 * a;
        const double err = std::fabs(fx_core::log_cosh_approx(v) - exact) - allowance;
        if (err > worst) {
            worst = err;
            worst_at = v;
        }
        const float library = v + std::log(1.0f + std::exp(-2.0f * v)) - 0.6931472f;
        worst_library = std::max(worst_library, std::fabs(library - exact) - allowance);
        ASSERT_EQ(fx_core::log_cosh_approx(-v), fx_core::log_cosh_approx(v));
    }
    EXPECT_LT(worst, 7e-8) << "at " << worst_at;
    EXPECT_LT(worst_library, 1.05e-7);
    EXPECT_EQ(fx_core::log_cosh_approx(std::numeric_limits<float>::infinity()), std::numeric_limits<float>::infinity());
    EXPECT_EQ(fx_core::log_cosh_approx(-std::numeric_limits<float>::infinity()), std::numeric_limits<float>::infinity());
    EXPECT_TRUE(std::isnan(fx_core::log_cosh_approx(std::numeric_limits<float>::quiet_NaN())));
}

// Every 23rd float of |x| ≤ 16 (about 90 million values, both signs, four
// turns and more of the LFO phases), against the double sine.
TEST(FastMath, SinStaysWithinItsBoundOverFourTurns) {
    double worst = 0.0;
    float worst_at = 0.0f;
    const std::uint32_t last = std::bit_cast<std::uint32_t>(16.0f);
    for (std::uint32_t bits = 0; bits <= last; bits += 23) {
        for (const float x : {std::bit_cast<float>(bits), -std::bit_cast<float>(bits)}) {
            const double err = std::fabs(fx_core::sin_approx(x) - std::sin(static_cast<double>(x)));
            if (err > worst) {
                worst = err;
                worst_at = x;
            }
        }
    }
    EXPECT_LT(worst, 3e-7) << "at " << worst_at;
    EXPECT_EQ(fx_core::sin_approx(0.0f), 0.0f);
}

// A dense sweep of [0, 1) (every 2^-24 turn and a step off the grid), the
// quarter and eighth turns where the reduction switches, and the last double
// below 1, against the library pair of 2π·p.
TEST(FastMath, SinCosTurnsStaysWithinItsBoundOverOneTurn) {
    constexpr double TWO_PI = 6.283185307179586;
    double worst = 0.0;
    double worst_at = 0.0;
    auto check = [&](double p) {
        const fx_core::SinCos sc = fx_core::sincos_turns_approx(p);
        const double err = std::max(std::fabs(sc.sin - std::sin(TWO_PI * p)), std::fabs(sc.cos - std::cos(TWO_PI * p)));
        if (err > worst) {
            worst = err;
            worst_at = p;
        }
    };
    constexpr std::uint32_t STEPS = 1u << 24;
    for (std::uint32_t i = 0; i < STEPS; ++i) {
        check(static_cast<double>(i) / STEPS);
        check((static_cast<double>(i) + 0.3183098861837907) / STEPS);
    }
    for (const double edge : {0.125, 0.25, 0.375, 0.5, 0.625, 0.75, 0.875}) {
        check(std::nextafter(edge, 0.0));
        check(edge);
        check(std::nextafter(edge, 1.0));
    }
    check(std::nextafter(1.0, 0.0));
    check(std::numeric_limits<double>::denorm_min());
    EXPECT_LT(worst, 2e-15) << "at " << worst_at;

    // The quarter turns come out exact.
    struct Quarter {
        double p, sin, cos;
    };
    for (const Quarter& q : {Quarter{0.0, 0.0, 1.0}, Quarter{0.25, 1.0, 0.0}, Quarter{0.5, 0.0, -1.0}, Quarter{0.75, -1.0, 0.0}}) {
        const fx_core::SinCos sc = fx_core::sincos_turns_approx(q.p);
        EXPECT_EQ(sc.sin, q.sin) << q.p;
        EXPECT_EQ(sc.cos, q.cos) << q.p;
    }
}

}  // namespace

namespace {

// Relative error of an approximation against the library over a grid.
template <class Approx, class Exact>
double worst_relative(double from, double to, int steps, Approx approx, Exact exact, double& worst_at) {
    double worst = 0.0;
    for (int i = 0; i <= steps; ++i) {
        const double x = from + (to - from) * static_cast<double>(i) / static_cast<double>(steps);
        const double want = exact(x);
        const double err = want == 0.0 ? std::fabs(approx(x)) : std::fabs((approx(x) - want) / want);
        if (err > worst) {
            worst = err;
            worst_at = x;
        }
    }
    return worst;
}

// Over the swept filters' whole range θ = π·fc/fs ≤ 0.45π and beyond, with
// a fine grid around π/4, where the two forms meet, and near 0.
TEST(FastMath, TanF64StaysWithinItsBound) {
    const auto approx = [](double t) { return fx_core::tan_approx_f64(t); };
    const auto exact = [](double t) { return std::tan(t); };
    for (const auto& [from, to] : {std::pair{0.0, 1.5}, std::pair{0.785, 0.786}, std::pair{0.0, 1e-6}}) {
        double at = 0.0;
        EXPECT_LT(worst_relative(from, to, 2'000'000, approx, exact, at), 1e-14) << "at " << at;
    }
    EXPECT_EQ(fx_core::tan_approx_f64(0.0), 0.0);
}

TEST(FastMath, TanhF64StaysWithinItsBound) {
    const auto approx = [](double x) { return fx_core::tanh_approx_f64(x); };
    const auto exact = [](double x) { return std::tanh(x); };
    for (const auto& [from, to] : {std::pair{-30.0, 30.0}, std::pair{-0.07, 0.07}, std::pair{-1e-6, 1e-6}}) {
        double at = 0.0;
        EXPECT_LT(worst_relative(from, to, 2'000'000, approx, exact, at), 1e-10) << "at " << at;
    }
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_TRUE(std::isnan(fx_core::tanh_approx_f64(std::numeric_limits<double>::quiet_NaN())));
    EXPECT_EQ(fx_core::tanh_approx_f64(inf), 1.0);
    EXPECT_EQ(fx_core::tanh_approx_f64(-inf), -1.0);
    EXPECT_EQ(fx_core::tanh_approx_f64(1e300), 1.0);
}

}  // namespace

namespace {

// Every 13th float of the pitch shifter's phases [0, 1], with the quarter
// turns, where the reduction switches form, and their neighbours.
TEST(FastMath, CosTurnsStaysWithinItsBoundOverOneTurn) {
    const auto error_at = [](float g) {
        return std::fabs(static_cast<double>(fx_core::cos_turns_approx(g)) -
                         std::cos(6.283185307179586 * static_cast<double>(g)));
    };
    double worst = 0.0;
    for (std::uint32_t bits = 0; bits <= std::bit_cast<std::uint32_t>(1.0f); bits += 13) {
        worst = std::max(worst, error_at(std::bit_cast<float>(bits)));
    }
    for (const float edge : {0.0f, 0.125f, 0.25f, 0.375f, 0.5f, 0.625f, 0.75f, 0.875f, 1.0f}) {
        for (const float g : {std::nextafter(edge, 0.0f), edge, std::nextafter(edge, 1.0f)}) {
            if (g >= 0.0f && g <= 1.0f) worst = std::max(worst, error_at(g));
        }
    }
    EXPECT_LT(worst, 1.5e-7);
    EXPECT_EQ(fx_core::cos_turns_approx(0.0f), 1.0f);
    EXPECT_EQ(fx_core::cos_turns_approx(0.5f), -1.0f);
}

}  // namespace

namespace {

// 2^22 phases over the turn plus the eighth-turn edges, against the library
// sine of the phase multiple in double.
TEST(FastMath, OctaveSinesStayWithinTheirBound) {
    double worst = 0.0;
    const auto check = [&worst](double p) {
        const fx_core::OctaveSines s = fx_core::octave_sines_approx(p);
        constexpr double TWO_PI = 6.283185307179586;
        worst = std::max({worst, std::fabs(s.one - std::sin(TWO_PI * p)), std::fabs(s.two - std::sin(TWO_PI * 2.0 * p)),
                          std::fabs(s.eight - std::sin(TWO_PI * 8.0 * p))});
    };
    constexpr int STEPS = 1 << 22;
    for (int i = 0; i < STEPS; ++i) check((static_cast<double>(i) + 0.37) / STEPS);
    for (int e = 0; e < 8; ++e) {
        const double edge = e / 8.0;
        for (const double p : {std::nextafter(edge, 0.0), edge, std::nextafter(edge, 1.0)}) {
            if (p >= 0.0 && p < 1.0) check(p);
        }
    }
    EXPECT_LT(worst, 2e-14);
}

}  // namespace

// Every bell gain the filter accepts, on a fine grid and on the edges.
TEST(FastMath, BellAmplitudeStaysWithinItsBoundOverTheGainRange) {
    double worst = 0.0, worst_at = 0.0;
    const auto check = [&](double db) {
        const double exact = std::pow(10.0, db * 0.025);
        const double e = std::fabs(fx_core::bell_amplitude_approx(db) / exact - 1.0);
        if (e > worst) {
            worst = e;
            worst_at = db;
        }
    };
    for (int i = -4'800'000; i <= 4'800'000; ++i) check(static_cast<double>(i) * 1e-5);
    for (const double db : {-48.0, 48.0, std::nextafter(-48.0, 0.0), std::nextafter(48.0, 0.0), -1e-300, 1e-300, -0.0})
        check(db);
    EXPECT_LT(worst, 4e-15) << "at " << worst_at;
    EXPECT_EQ(fx_core::bell_amplitude_approx(0.0), 1.0);
}

}  // namespace fast_math_test
