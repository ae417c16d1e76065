// What the fast approximations change at each module's output: the shipping
// build against the one whose approximations are the library calls, over a
// sweep, noise and the demo riff. The bounds are the ones stated beside each
// approximation's use; a pinned digest moves only once this holds.
#include "module_renders.hpp"

#include "bv_engine/riff.hpp"
#include "test_support/signals.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

namespace bv_engine_exact::error_cases {
// The same renders from the library-call build (module_renders.cpp).
std::size_t case_count() noexcept;
std::vector<float> render_case(std::size_t index, std::span<const float> input, float rate);
}  // namespace bv_engine_exact::error_cases

namespace bv_engine::module_error_test {
namespace {

constexpr float RATE = 48000.0f;

// A logarithmic sine sweep from 30 Hz to 12 kHz at -6 dBFS.
std::vector<float> sweep(std::size_t count) {
    std::vector<float> out(count);
    const double k = std::log(12000.0 / 30.0);
    const double duration = static_cast<double>(count) / RATE;
    for (std::size_t n = 0; n < count; ++n) {
        const double t = static_cast<double>(n) / RATE;
        const double phase = 2.0 * std::numbers::pi * 30.0 * duration / k * (std::exp(t / duration * k) - 1.0);
        out[n] = static_cast<float>(0.5 * std::sin(phase));
    }
    return out;
}

struct Signal {
    std::string name;
    std::vector<float> samples;
};

std::vector<Signal> signals() {
    constexpr std::size_t COUNT = 96000;
    std::vector<float> riff = render_riff(static_cast<std::uint32_t>(RATE), 0);
    riff.resize(std::min(riff.size(), std::size_t{4 * 48000}));
    return {{"sweep", sweep(COUNT)}, {"noise", test_support::noise(COUNT, 78, 0.5f)}, {"riff", riff}};
}

struct Error {
    double largest = 0.0;
    double snr_db = std::numeric_limits<double>::infinity();
};

Error error_of(const std::vector<float>& fast, const std::vector<float>& exact) {
    Error e;
    double signal = 0.0;
    double noise = 0.0;
    for (std::size_t i = 0; i < fast.size(); ++i) {
        const double d = static_cast<double>(fast[i]) - exact[i];
        e.largest = std::max(e.largest, std::fabs(d));
        signal += static_cast<double>(exact[i]) * exact[i];
        noise += d * d;
    }
    if (noise > 0.0) e.snr_db = 10.0 * std::log10(signal / noise);
    return e;
}

// Prints the table it checks, for whoever re-pins a digest.
TEST(ModuleError, ApproximationsStayWithinTheirOutputBounds) {
    ASSERT_EQ(error_cases::case_count(), bv_engine_exact::error_cases::case_count());
    const std::vector<Signal> inputs = signals();
    for (std::size_t c = 0; c < error_cases::case_count(); ++c) {
        const std::string name(error_cases::case_name(c));
        const error_cases::Bound bound = error_cases::case_bound(c);
        Error worst;
        for (const Signal& s : inputs) {
            const std::vector<float> fast = error_cases::render_case(c, s.samples, RATE);
            const std::vector<float> exact = bv_engine_exact::error_cases::render_case(c, s.samples, RATE);
            ASSERT_FALSE(fast.empty()) << name;
            ASSERT_EQ(fast.size(), exact.size()) << name;
            const Error e = error_of(fast, exact);
            if (bound.largest == 0.0) {
                EXPECT_EQ(e.largest, 0.0) << name << " over the " << s.name;
            } else {
                EXPECT_LE(e.largest, bound.largest) << name << " over the " << s.name;
                EXPECT_GE(e.snr_db, bound.snr_db) << name << " over the " << s.name;
            }
            worst.largest = std::max(worst.largest, e.largest);
            worst.snr_db = std::min(worst.snr_db, e.snr_db);
        }
        std::printf("| %s | %s | %.2g, %.0f dB | %.3g | %.1f dB |\n", name.c_str(),
                    std::string(error_cases::case_approximations(c)).c_str(), bound.largest, bound.snr_db,
                    worst.largest, worst.snr_db);
    }
}

}  // namespace
}  // namespace bv_engine::module_error_test
