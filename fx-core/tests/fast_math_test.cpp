#include "fx_core/fast_math.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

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

}  // namespace
