#include "fx_core/oversample.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <span>
#include <vector>

#include "test_support/alloc_counter.hpp"
#include "test_support/signals.hpp"

namespace fx_core::oversample_test {
namespace {

using test_support::sine_cycles;

constexpr double kPi = std::numbers::pi;

auto identity_block() {
    return [](std::span<float>) {};
}

struct SineFit {
    double gain;
    double delay;  // samples
};

// Least-squares amplitude and phase of a sine of known frequency over
// y[from..], read as gain and delay against an input of the given amplitude.
SineFit fit(const std::vector<float>& y, std::size_t from, double f, double amplitude = 0.5) {
    double s = 0.0, c = 0.0;
    const double w = 2.0 * kPi * f;
    std::size_t count = 0;
    for (std::size_t i = from; i < y.size(); ++i, ++count) {
        s += y[i] * std::sin(w * double(i));
        c += y[i] * std::cos(w * double(i));
    }
    const double a = 2.0 * s / double(count), b = 2.0 * c / double(count);
    // y ≈ g·sin(w(i − d)) = g·cos(wd)·sin(wi) − g·sin(wd)·cos(wi)
    double phase = std::atan2(-b, a);
    if (phase < 0) phase += 2.0 * kPi;
    return {std::hypot(a, b) / amplitude, phase / w};
}

TEST(Oversample, TapTables) {
    const auto d = decimator_taps();
    EXPECT_EQ(d[39], 0.435f);
    const auto h = half_band_taps();
    for (std::size_t i = 0; i < d.size(); ++i) EXPECT_EQ(d[i], d[d.size() - 1 - i]) << i;
    for (std::size_t j = 0; j < h.size(); ++j) EXPECT_EQ(h[j], h[h.size() - 1 - j]) << j;
    // Neither table is normalised, but both are close to unit DC gain.
    double hs = 0.0, ds = 0.0;
    for (float v : h) hs += v;
    for (float v : d) ds += v;
    EXPECT_NEAR(2.0 * hs, 1.0, 1e-3);
    EXPECT_NEAR(ds, 1.0, 1e-2);
    EXPECT_NEAR(bessel_i0(0.0), 1.0, 0.0);
    EXPECT_NEAR(bessel_i0(8.0), 427.56411572180479, 1e-9);
}

TEST(Oversample, Latencies) {
    const std::uint8_t choices[] = {0, 1, 2};
    const std::size_t expected[] = {0, 31, 42};
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Oversampler(choices[i]).latency(), expected[i]);
}

TEST(Oversample, OneTimesHandsTheBlockToTheShaperUnchanged) {
    Oversampler os(0);
    std::vector<float> x = sine_cycles(300, 0.01);
    const std::vector<float> before = x;
    float* seen = nullptr;
    std::size_t seen_size = 0;
    os.process_block(x, [&](std::span<float> b) {
        seen = b.data();
        seen_size = b.size();
    });
    EXPECT_EQ(seen, x.data());
    EXPECT_EQ(seen_size, x.size());
    EXPECT_EQ(x, before);
}

// An identity shaper leaves a low sine at unit gain, delayed by the filters'
// group delay less the phase of the pairs each 2:1 step reads from: the block
// path decimates after the second sample of a pair, which lands half a
// raised-rate sample early (30.5 at 2×, 41.75 at 4×); the per-sample path
// decimates its 4× pairs after the first sample (42). The reported latencies
// 31 and 42 are these rounded to the nearest whole sample at or above.
TEST(Oversample, IdentityShaperDelaysALowSine) {
    struct Case {
        std::uint8_t choice;
        bool per_sample;
        double delay;
    };
    const Case cases[] = {{1, false, 30.5}, {2, false, 41.75}, {2, true, 42.0}};
    const double f = 1000.0 / 48000.0;
    for (const Case& c : cases) {
        Oversampler os(c.choice);
        std::vector<float> x = sine_cycles(4800, f);
        if (c.per_sample) {
            for (float& v : x) v = os.process_sample_4x(v, [](float q) { return q; });
        } else {
            os.process_block(x, identity_block());
        }
        const SineFit r = fit(x, 240, f);  // whole periods
        EXPECT_LE(std::fabs(r.delay - double(os.latency())), 0.5);
        EXPECT_NEAR(r.gain, 1.0, 2e-3) << int(c.choice) << c.per_sample;
        EXPECT_NEAR(r.delay, c.delay, 1e-3) << int(c.choice) << c.per_sample;
    }
}

TEST(Oversample, IdentityShaperLowPassesNearTheTopOfTheBand) {
    for (std::uint8_t choice : {std::uint8_t{1}, std::uint8_t{2}}) {
        const struct {
            double f;
            double lo, hi;
        } bands[] = {{0.30, 0.99, 1.01}, {0.435, 0.45, 0.51}, {0.49, 0.0, 0.01}};  // −6 dB at 0.435·fs
        for (const auto& b : bands) {
            Oversampler os(choice);
            std::vector<float> x = sine_cycles(20000, b.f);
            os.process_block(x, identity_block());
            const double g = fit(x, 1000, b.f).gain;
            EXPECT_GE(g, b.lo) << int(choice) << " " << b.f;
            EXPECT_LE(g, b.hi) << int(choice) << " " << b.f;
        }
    }
}

TEST(Oversample, ShaperSeesTheRaisedRateBlock) {
    for (std::uint8_t choice : {std::uint8_t{1}, std::uint8_t{2}}) {
        Oversampler os(choice);
        std::vector<float> x(100, 0.25f);
        std::size_t total = 0;
        os.process_block(x, [&](std::span<float> b) { total += b.size(); });
        EXPECT_EQ(total, 100 * oversampling_factor(choice));
    }
}

// Blocks longer than the scratch are split; the result is the same to the
// bit as one long pass, and as an oversampler without any block scratch.
TEST(Oversample, LongBlocksAreSplitWithoutChangingTheResult) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    std::vector<float> input(5000);
    for (float& v : input) v = dist(rng);
    auto shaper = [](std::span<float> b) {
        for (float& v : b) v = std::tanh(2.0f * v);
    };
    for (std::uint8_t choice : {std::uint8_t{1}, std::uint8_t{2}}) {
        Oversampler reference(choice);
        std::vector<float> a = input;
        for (std::size_t s = 0; s < a.size(); s += 500)
            reference.process_block(std::span<float>(a).subspan(s, 500), shaper);

        Oversampler big(choice);
        std::vector<float> b = input;
        big.process_block(b, shaper);
        EXPECT_EQ(a, b) << int(choice);

        Oversampler bare(choice, Oversampler::PER_SAMPLE_ONLY);
        std::vector<float> c = input;
        bare.process_block(c, shaper);
        EXPECT_EQ(a, c) << int(choice);
    }
}

TEST(Oversample, ResetThenSilenceGivesExactZeros) {
    for (std::uint8_t choice : {std::uint8_t{0}, std::uint8_t{1}, std::uint8_t{2}}) {
        Oversampler os(choice);
        std::vector<float> x = sine_cycles(1000, 0.05, 0.9);
        os.process_block(x, identity_block());
        for (int i = 0; i < 100; ++i) os.process_sample_4x(0.7f, [](float q) { return q; });
        os.reset();
        std::vector<float> z(1000, 0.0f);
        os.process_block(z, identity_block());
        for (float v : z) ASSERT_EQ(v, 0.0f);
        for (int i = 0; i < 100; ++i) ASSERT_EQ(os.process_sample_4x(0.0f, [](float q) { return q; }), 0.0f);
    }
}

TEST(Oversample, RealTimePathsDoNotAllocate) {
    std::vector<float> buffer(4096, 0.1f);
    auto shaper = [](std::span<float> b) {
        for (float& v : b) v = std::tanh(v);
    };
    for (std::uint8_t choice : {std::uint8_t{0}, std::uint8_t{1}, std::uint8_t{2}}) {
        Oversampler os(choice);
        const std::size_t count = test_support::allocations_in([&] {
            for (int round = 0; round < 3; ++round)
                for (std::size_t n : test_support::kBlockSizes) os.process_block(std::span<float>(buffer).first(n), shaper);
            os.process_block(buffer, shaper);  // longer than the engine's blocks
            for (int i = 0; i < 2048; ++i) buffer[i & 1023] = os.process_sample_4x(buffer[i & 1023], [](float q) { return q; });
        });
        EXPECT_EQ(count, 0u) << int(choice);
    }
}

}  // namespace
}  // namespace fx_core::oversample_test
