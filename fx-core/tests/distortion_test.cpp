#include "fx_core/distortion.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

#include "test_support/alloc_counter.hpp"
#include "test_support/digest.hpp"
#include "test_support/not_run.hpp"
#include "test_support/signals.hpp"

namespace fx_core::distortion_test {
namespace {

using test_support::noise;
using test_support::sine_cycles;

constexpr float kNanF = std::numeric_limits<float>::quiet_NaN();
constexpr double kPi = std::numbers::pi;

struct SineFit {
    double gain;
    double delay;
};

// Gain and delay of a sine of known frequency against the input sine, over
// y[from..] (choose whole periods).
SineFit fit(const std::vector<float>& y, std::size_t from, double f, double amplitude) {
    double s = 0.0, c = 0.0;
    const double w = 2.0 * kPi * f;
    for (std::size_t i = from; i < y.size(); ++i) {
        s += y[i] * std::sin(w * double(i));
        c += y[i] * std::cos(w * double(i));
    }
    const double n = double(y.size() - from);
    const double a = 2.0 * s / n, b = 2.0 * c / n;
    double phase = std::atan2(-b, a);
    if (phase < -0.5) phase += 2.0 * kPi;
    return {std::hypot(a, b) / amplitude, phase / w};
}

DriveStageSettings with_curve(DriveCurve curve, float bias = 0.0f) {
    DriveStageSettings s;
    s.curve = curve;
    s.bias = bias;
    return s;
}

// ---------------------------------------------------------------------------
// Drive stage

TEST(DriveStage, ConfigureReplacesNonFiniteFieldsByDefaults) {
    DriveStageSettings s;
    s.drive_db = s.bias = s.tone = s.tone_hz = s.tone_range_db = s.level = s.emphasis_db = s.emphasis_hz = kNanF;
    DriveStage stage(48000.0f, s);
    const DriveStageSettings& a = stage.settings;
    const float got[] = {a.drive_db, a.bias, a.tone, a.tone_hz, a.tone_range_db, a.level, a.emphasis_db, a.emphasis_hz};
    const float want[] = {12, 0, 0.5f, 2400, 12, 1, 0, 750};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(got[i], want[i]) << i;
    EXPECT_FLOAT_EQ(stage.drive_gain.current, std::pow(10.0f, 12.0f / 20.0f));
}

TEST(DriveStage, ClampsFollowRateAndFactor) {
    struct Case {
        float rate;
        std::uint8_t oversampling;
        float tone_hz, emphasis_hz;
        float want_tone_hz, want_emphasis_hz, want_rate;
    };
    const Case cases[] = {
        {8000.0f, 2, 5000.0f, 750.0f, 3600.0f, 750.0f, 8000.0f},
        {48000.0f, 2, 2400.0f, 10000.0f, 2400.0f, 8000.0f, 48000.0f},
        {8000.0f, 0, 100.0f, 10000.0f, 200.0f, 3600.0f, 8000.0f},
        {8000.0f, 1, 2400.0f, 10000.0f, 2400.0f, 7200.0f, 8000.0f},
        {8000.0f, 2, 2400.0f, 50.0f, 2400.0f, 100.0f, 8000.0f},
        {100.0f, 2, 5000.0f, 750.0f, 3600.0f, 750.0f, 8000.0f},  // low rates raised to 8000
        {kNanF, 2, 30000.0f, 750.0f, 21600.0f, 750.0f, 48000.0f},
    };
    for (const Case& c : cases) {
        DriveStageSettings s;
        s.oversampling = c.oversampling;
        s.tone_hz = c.tone_hz;
        s.emphasis_hz = c.emphasis_hz;
        DriveStage stage(c.rate, s);
        EXPECT_EQ(stage.sample_rate, c.want_rate);
        EXPECT_FLOAT_EQ(stage.settings.tone_hz, c.want_tone_hz) << c.rate;
        EXPECT_FLOAT_EQ(stage.settings.emphasis_hz, c.want_emphasis_hz) << c.rate << " " << int(c.oversampling);
    }
    DriveStageSettings wild;
    wild.drive_db = 100.0f;
    wild.level = -1.0f;
    wild.curve = static_cast<DriveCurve>(9);
    wild.oversampling = 7;
    DriveStage stage(48000.0f, wild);
    EXPECT_EQ(stage.settings.drive_db, 60.0f);
    EXPECT_EQ(stage.settings.level, 0.0f);
    EXPECT_EQ(stage.settings.curve, DriveCurve::HardCubic);
    EXPECT_EQ(stage.settings.oversampling, 2);
    EXPECT_EQ(stage.latency(), 42u);
}

// Memoryless curves at chosen points (first sample from a fresh stage).
TEST(DriveStage, CurveValues) {
    struct Case {
        DriveCurve curve;
        float bias, x, want;
    };
    const Case cases[] = {
        {DriveCurve::SoftCubic, 0.0f, 3.0f, 1.8489583f},
        {DriveCurve::SoftCubic, 0.0f, 0.5f, 0.5f - 0.125f / 24.0f},
        {DriveCurve::SoftCubic, 0.0f, -9.0f, -1.8489583f},
        {DriveCurve::HardCubic, 0.0f, 2.0f, 1.0f},
        {DriveCurve::HardCubic, 0.0f, 0.5f, 1.5f * (0.5f - 0.125f / 3.0f)},
        {DriveCurve::AsymmetricExp, 0.3f, 0.0f, 0.0f},
        {DriveCurve::AsymmetricExp, -0.4f, 0.0f, 0.0f},
        {DriveCurve::AsymmetricExp, 0.0f, 1.0f, 1.0f - std::exp(-2.0f)},
        {DriveCurve::AsymmetricExp, 0.0f, -1.0f, std::exp(-1.4f) - 1.0f},
        {DriveCurve::TanhAntialiased, 0.0f, 0.0f, 0.0f},
        // The junction at |h| = 2 stays as it is: 1.6 from the polynomial at
        // h = 2, about 1.632 just above.
        {DriveCurve::AsymmetricSoft, 0.0f, 2.5f, 1.6f},
        {DriveCurve::AsymmetricSoft, 0.0f, 2.5001f, 2.0f - std::exp(2.0f - 2.5001f * 0.8f) / 2.7182817f},
        {DriveCurve::AsymmetricSoft, 0.0f, -2.0f, std::exp(-2.4f + 2.0f) / 2.7182817f - 2.0f},
    };
    for (const Case& c : cases) {
        DriveStage stage(48000.0f, with_curve(c.curve, c.bias));
        float x[] = {c.x};
        stage.shape(x);
        EXPECT_NEAR(x[0], c.want, 2e-7f) << int(c.curve) << " x " << c.x;
    }
}

// The anti-aliased tanh against its exact value, (F(u) − F(p))/(u − p) with
// F = ln cosh in double, over loud noise and a slow ramp (steps near the
// 1e-4 switch to the midpoint tanh): within the antiderivative's bound,
// twice over and divided by the step, plus the float roundings.
TEST(DriveStage, AntialiasedTanhStaysWithinTheAntiderivativeBound) {
    const auto exact_f = [](double v) {
        const double a = std::fabs(v);
        return a + std::log1p(std::exp(-2.0 * a)) - static_cast<double>(0.6931472f);
    };
    std::vector<float> in = noise(3000, 5, 6.0f);
    for (int i = 0; i < 3000; ++i) in.push_back(-1.5f + 1e-3f * static_cast<float>(i) * (i % 3 == 0 ? 0.05f : 1.0f));
    DriveStage stage(48000.0f, with_curve(DriveCurve::TanhAntialiased, 0.1f));
    std::vector<float> x = in;
    stage.shape(x);
    const double offset = std::tanh(0.1f);
    double worst = 0.0;
    float previous = 0.0f;
    for (std::size_t i = 0; i < in.size(); ++i) {
        const float u = in[i] + 0.1f;
        const float p = previous;
        previous = u;
        const double du = static_cast<double>(u) - p;
        if (!(std::fabs(u - p) > 1e-4f)) continue;
        const double want = (exact_f(u) - exact_f(p)) / du - offset;
        const double bound = (2.0 * 7e-8 + 0x1p-24 * (std::fabs(u) + std::fabs(p))) / std::fabs(du) + 3e-7;
        worst = std::max(worst, std::fabs(x[i] - want) / bound);
    }
    EXPECT_LE(worst, 1.0);
}

TEST(DriveStage, StatefulCurves) {
    // Curve 1 with bias 0 is odd-symmetric over any sequence and settles on
    // tanh for a held input.
    {
        DriveStage a(48000.0f, with_curve(DriveCurve::TanhAntialiased));
        DriveStage b(48000.0f, with_curve(DriveCurve::TanhAntialiased));
        std::vector<float> x = noise(256, 3, 3.0f);
        std::vector<float> neg(x.size());
        for (std::size_t i = 0; i < x.size(); ++i) neg[i] = -x[i];
        a.shape(x);
        b.shape(neg);
        for (std::size_t i = 0; i < x.size(); ++i) ASSERT_EQ(x[i], -neg[i]) << i;
        float held[] = {0.7f, 0.7f};
        a.shape(held);
        EXPECT_FLOAT_EQ(held[1], std::tanh(0.7f));
    }
    // Curve 2 feeds back a tenth of the previous shaped value.
    {
        DriveStage s(48000.0f, with_curve(DriveCurve::AsymmetricSoft));
        float x[] = {1.0f, 1.0f};
        s.shape(x);
        EXPECT_FLOAT_EQ(x[1], 1.1f * x[0]);
    }
    // Curve 4: rising steps move three times as far as falling ones.
    {
        DriveStage s(48000.0f, with_curve(DriveCurve::SlewTanh));
        float x[] = {1.0f};
        s.shape(x);
        EXPECT_FLOAT_EQ(s.slew_follower, 0.5f);
        DriveStage t(48000.0f, with_curve(DriveCurve::SlewTanh));
        float y[] = {-1.0f};
        t.shape(y);
        EXPECT_FLOAT_EQ(t.slew_follower, -1.0f / 6.0f);
        EXPECT_FLOAT_EQ(x[0], 0.8f * (0.9f * std::tanh(0.5f) + 0.1f));
    }
    // Curve 3 with a 0 dB emphasis is 0.85·tanh(3.2·tanh(x)); a NaN input
    // does not poison it.
    {
        DriveStage s(48000.0f, with_curve(DriveCurve::TanhEmphasis));
        float x[] = {0.3f, -0.2f, kNanF, 0.1f};
        s.shape(x);
        EXPECT_NEAR(x[0], 0.85f * std::tanh(3.2f * std::tanh(0.3f)), 1e-6f);
        EXPECT_NEAR(x[1], 0.85f * std::tanh(3.2f * std::tanh(-0.2f)), 1e-6f);
        EXPECT_TRUE(std::isfinite(x[2]));
        EXPECT_NEAR(x[3], 0.85f * std::tanh(3.2f * std::tanh(0.1f)), 1e-6f);
    }
}

TEST(DriveStage, CurveChangeClearsCurveState) {
    DriveStage s(48000.0f, with_curve(DriveCurve::AsymmetricSoft));
    float first[] = {1.0f};
    s.shape(first);
    DriveStageSettings other = with_curve(DriveCurve::SoftCubic);
    s.configure(other);
    s.configure(with_curve(DriveCurve::AsymmetricSoft));
    float again[] = {1.0f};
    s.shape(again);
    EXPECT_EQ(again[0], first[0]);  // no feedback from before the change

    // Reconfiguring the same curve keeps it.
    s.configure(with_curve(DriveCurve::AsymmetricSoft));
    float kept[] = {1.0f};
    s.shape(kept);
    EXPECT_FLOAT_EQ(kept[0], 1.1f * first[0]);
}

TEST(DriveStage, OversamplingChangeSetsLatencyAndClearsRings) {
    DriveStageSettings s;
    s.oversampling = 2;
    DriveStage stage(48000.0f, s);
    std::vector<float> x = noise(512, 5);
    stage.process(x);
    const std::size_t want[] = {0, 31, 42};
    for (std::uint8_t choice : {std::uint8_t{1}, std::uint8_t{0}, std::uint8_t{2}}) {
        s.oversampling = choice;
        stage.configure(s);
        EXPECT_EQ(stage.latency(), want[choice]);
        for (float v : stage.oversampler.decimator_ring) ASSERT_EQ(v, 0.0f);
    }
}

// Tone 0.5 is a flat shelf whatever the range; tone 1 lifts the highs, tone 0
// cuts them.
TEST(DriveStage, ToneShelf) {
    auto run = [](float tone, float range) {
        DriveStageSettings s = with_curve(DriveCurve::SoftCubic);
        s.drive_db = 0.0f;
        s.tone = tone;
        s.tone_range_db = range;
        DriveStage stage(48000.0f, s);
        std::vector<float> x = sine_cycles(4800, 0.25, 0.05);  // 12 kHz
        stage.process(x);
        return std::pair{stage.shelf, fit(x, 480, 0.25, 0.05).gain};
    };
    const auto [flat24, g24] = run(0.5f, 24.0f);
    const auto [flat0, g0] = run(0.5f, 0.0f);
    EXPECT_EQ(flat24, flat0);
    EXPECT_EQ(flat24.b0, 1.0f);
    EXPECT_EQ(flat24.b1, flat24.a1);
    EXPECT_EQ(flat24.b2, flat24.a2);
    EXPECT_EQ(g24, g0);
    EXPECT_GT(run(1.0f, 12.0f).second, 3.0 * g24);
    EXPECT_LT(run(0.0f, 12.0f).second, g24 / 3.0);
}

// A quiet low sine through the whole stage comes out at unit gain, delayed by
// about the reported latency.
TEST(DriveStage, QuietSineIsDelayedByTheLatency) {
    for (std::uint8_t choice : {std::uint8_t{0}, std::uint8_t{1}, std::uint8_t{2}}) {
        DriveStageSettings s = with_curve(DriveCurve::SoftCubic);
        s.drive_db = 0.0f;
        s.oversampling = choice;
        DriveStage stage(48000.0f, s);
        const double f = 1000.0 / 48000.0;
        std::vector<float> x = sine_cycles(9600, f, 0.01);
        for (std::size_t start = 0; start < x.size(); start += 256)
            stage.process(std::span<float>(x).subspan(start, std::min<std::size_t>(256, x.size() - start)));
        const SineFit r = fit(x, 4800, f, 0.01);
        EXPECT_NEAR(r.gain, 1.0, 5e-3) << int(choice);
        EXPECT_NEAR(r.delay, double(stage.latency()), 0.6) << int(choice);
    }
}

TEST(DriveStage, ResetThenSilenceIsSilent) {
    for (int curve = 0; curve <= 6; ++curve) {
        DriveStageSettings s = with_curve(static_cast<DriveCurve>(curve));
        s.emphasis_db = 6.0f;
        s.tone = 0.8f;
        DriveStage stage(48000.0f, s);
        std::vector<float> x = noise(2000, 11);
        stage.process(x);
        s.level = 2.0f;
        stage.configure(s);
        stage.reset();
        EXPECT_EQ(stage.level.current, 2.0f);
        std::vector<float> z(1000, 0.0f);
        stage.process(z);
        for (float v : z) ASSERT_EQ(v, 0.0f) << curve;
    }
}

// Output bits of every curve at each oversampling choice over loud noise in
// uneven blocks, with a drive change halfway so the glide and the shelf
// redesign run too, at every vector width of the oversampler's sums that the
// CPU runs. The digests come from the straightforward per-tap oversampler
// and pin any restructuring of it.
TEST(DriveStage, OutputBitsArePinned) {
    using W = Oversampler::SumWidth;
    for (const W width : {W::Sse, W::Avx2, W::Avx512}) {
        if (!Oversampler(2).use_sums(width)) {
            test_support::note_not_run("oversampler sums of width " + std::to_string(static_cast<int>(width)));
            continue;
        }
        SCOPED_TRACE(static_cast<int>(width));
        const std::vector<float> in = noise(4000, 17, 0.8f);
        std::uint64_t digests[3][7] = {};
        for (std::uint8_t os = 0; os < 3; ++os) {
            for (std::uint8_t curve = 0; curve < 7; ++curve) {
                DriveStageSettings s = with_curve(static_cast<DriveCurve>(curve), 0.1f);
                s.oversampling = os;
                s.tone = 0.7f;
                s.emphasis_db = 4.0f;
                DriveStage stage(48000.0f, s);
                ASSERT_TRUE(stage.oversampler.use_sums(width));
                std::vector<float> x = in;
                std::size_t start = 0;
                for (std::size_t k = 0; start < x.size(); ++k) {
                    const std::size_t n = std::min<std::size_t>(x.size() - start, 1 + (k * 97) % 260);
                    if (start >= 2000 && start - n < 2000) {
                        s.drive_db = 30.0f;
                        stage.configure(s);
                    }
                    stage.process(std::span(x).subspan(start, n));
                    start += n;
                }
                digests[os][curve] = test_support::bits_digest(x);
            }
        }
        const std::uint64_t expected[3][7] = {
            {0xe4508103fb82625cull, 0x8b977b5f718b441aull, 0xbee72f0886b8f88eull, 0x32d52687933b8910ull, 0x70c4eae4c527cf6full, 0xfa3de3941e1d3aedull, 0x523d69d7d87a9a3full},
            {0xe09e4977e7c95dc3ull, 0xfd710f84addc5924ull, 0x239163978f6c7711ull, 0x91a7aeda92746c15ull, 0x90cd8958d50086caull, 0x3a95b1afb690e8a7ull, 0x4d0dd8d8471c0cf5ull},
            {0x9e9d9f63d6a9cee4ull, 0x1752b488df5de8e7ull, 0x57ce858db37c7572ull, 0x138c3487c23d88f8ull, 0x1c77a79818b79a19ull, 0x28f23f616b12fdb7ull, 0x29f1736af0400e70ull},
        };
        for (std::size_t os = 0; os < 3; ++os) {
            for (std::size_t curve = 0; curve < 7; ++curve) {
                EXPECT_EQ(digests[os][curve], expected[os][curve]) << "oversampling " << os << " curve " << curve;
            }
        }
    }
}

// A glide in float rounding usually comes to rest a few ulps off its target,
// where a step no longer moves it; the output bits over that tail are pinned
// (for the drive and the level glides, in uneven blocks).
TEST(DriveStage, GlidesRestingOffTheirTargetKeepTheirBits) {
    const std::vector<float> in = noise(24000, 29, 0.5f);
    DriveStageSettings s = with_curve(DriveCurve::TanhAntialiased, 0.06f);
    DriveStage stage(48000.0f, s);
    std::vector<float> x = in;
    std::size_t start = 0;
    for (std::size_t k = 0; start < x.size(); ++k) {
        const std::size_t n = std::min<std::size_t>(x.size() - start, 1 + (k * 61) % 300);
        if (k == 3) {
            s.drive_db = 27.0f;
            s.level = 0.37f;
            stage.configure(s);
        }
        stage.process(std::span(x).subspan(start, n));
        start += n;
    }
    // The fixture only shows the rest if the glides end off their targets,
    // where one more step leaves them.
    for (const GlideF32& g : {stage.drive_gain, stage.level}) {
        EXPECT_NE(g.current, g.target);
        EXPECT_EQ(g.current + (g.target - g.current) * g.coefficient, g.current);
    }
    EXPECT_EQ(test_support::bits_digest(x), 0xa99e63ca53801517ull);
}

TEST(DriveStage, ProcessDoesNotAllocate) {
    std::vector<float> buffer = noise(4096, 13, 0.5f);
    for (std::uint8_t choice : {std::uint8_t{0}, std::uint8_t{1}, std::uint8_t{2}}) {
        for (int curve = 0; curve <= 6; ++curve) {
            DriveStageSettings s = with_curve(static_cast<DriveCurve>(curve), 0.1f);
            s.oversampling = choice;
            DriveStage stage(48000.0f, s);
            const std::size_t count = test_support::allocations_in([&] {
                for (int round = 0; round < 2; ++round)
                    for (std::size_t n : test_support::kBlockSizes) stage.process(std::span<float>(buffer).first(n));
                stage.process(buffer);  // longer than any engine block
                s.oversampling = static_cast<std::uint8_t>((choice + 1) % 3);
                stage.configure(s);
                stage.process(std::span<float>(buffer).first(1024));
                stage.reset();
            });
            EXPECT_EQ(count, 0u) << int(choice) << " " << curve;
        }
    }
}

// ---------------------------------------------------------------------------
// Drive node shaper

TEST(SoftClip, Modes) {
    struct Case {
        std::uint32_t mode;
        float drive, gain, x, want;
    };
    const Case cases[] = {
        {2, 4.0f, 1.0f, 0.5f, 1.0f},
        {2, 4.0f, 0.5f, 0.5f, 0.5f},
        {0, 1.0f, 1.0f, 0.5f, 0.5f - 0.125f / 3.0f},
        {0, 1.0f, 1.0f, 5.0f, 2.0f / 3.0f},
        {7, 1.0f, 1.0f, 0.5f, 0.5f - 0.125f / 3.0f},  // unknown modes act as 0
        {1, 1.0f, 1.0f, 10.0f, std::tanh(3.0f)},      // limited to ±3 before the curve
        {1, 2.0f, 2.0f, 0.25f, 2.0f * std::tanh(0.5f)},
        {3, 1.0f, 1.0f, 0.5f, 1.0f - std::exp(-1.0f)},
        {3, 1.0f, 1.0f, -0.2f, std::exp(-0.4f) - 1.0f},
        {3, 1.0f, 1.0f, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        const DriveShaper shaper{c.drive, c.gain, c.mode};
        EXPECT_FLOAT_EQ(soft_clip(shaper, c.x), c.want) << c.mode << " " << c.x;
    }
}

// ---------------------------------------------------------------------------
// Saturation node

using Values = std::array<double, SATURATION_VALUE_COUNT>;

Values defaults() {
    Values v{};
    for (std::size_t i = 0; i < v.size(); ++i) v[i] = SATURATION_DESCRIPTORS[i].default_value;
    return v;
}

TEST(Saturation, DryWetZeroIsTheInputFortyTwoSamplesLate) {
    Values v = defaults();
    v[7] = 0.0;
    SaturationNode node = prepare_saturation(48000.0f, v);
    const std::vector<float> l = noise(500, 1), r = noise(500, 2);
    for (std::size_t n = 0; n < l.size(); ++n) {
        const auto [ol, or_] = process_saturation(node, l[n], r[n]);
        const float wl = n >= 42 ? l[n - 42] : 0.0f, wr = n >= 42 ? r[n - 42] : 0.0f;
        ASSERT_EQ(ol, wl) << n;
        ASSERT_EQ(or_, wr) << n;
    }
}

TEST(Saturation, NeutralSettingsPassAQuietSine) {
    const Values v = {0.0, 0.0, 0.0, 0.0, 1e9, 0.0, 0.0, 1.0};
    SaturationNode node = prepare_saturation(48000.0f, v);
    const double f = 500.0 / 48000.0;
    const std::vector<float> x = sine_cycles(9600, f, 0.01);
    std::vector<float> l(x.size()), r(x.size());
    for (std::size_t n = 0; n < x.size(); ++n) std::tie(l[n], r[n]) = process_saturation(node, x[n], -x[n]);
    const SineFit fl = fit(l, 4800, f, 0.01);
    EXPECT_NEAR(fl.gain, 1.0, 2e-3);  // σ(x) ≈ x
    EXPECT_NEAR(fl.delay, 42.0, 0.3);  // plus the wet high cut's fraction of a sample
    for (std::size_t n = 0; n < x.size(); ++n) ASSERT_EQ(r[n], -l[n]);
}

// A high cut beyond the band is held at 0.45·fs rather than folding back
// into a low cutoff.
TEST(Saturation, HighCutIsHeldBelowNyquist) {
    Values v = defaults();
    v[4] = 0.45 * 48000.0;
    const SaturationNode capped = prepare_saturation(48000.0f, v);
    EXPECT_GT(capped.high_cut_coefficient, 0.8f);
    for (double hc : {172800.0, 48000.0, 24000.0}) {  // 48000 would close the filter entirely
        v[4] = hc;
        const SaturationNode node = prepare_saturation(48000.0f, v);
        EXPECT_EQ(node.high_cut_coefficient, capped.high_cut_coefficient) << hc;
    }
}

TEST(Saturation, UpdateComputesGains) {
    Values v = defaults();
    v[0] = 12.0;
    v[5] = 0.5;
    v[6] = 0.0;
    SaturationNode node = prepare_saturation(48000.0f, v);
    EXPECT_FLOAT_EQ(node.drive_gain, std::pow(10.0f, 0.6f));
    EXPECT_FLOAT_EQ(node.output_gain, std::pow(10.0f, -6.0f / 20.0f));
    v[0] = -6.0;  // a negative drive is not compensated
    update_saturation(node, v);
    EXPECT_FLOAT_EQ(node.output_gain, 1.0f);
    EXPECT_FLOAT_EQ(node.low_cut_coefficient, float(1.0 - std::exp(-2.0 * kPi * 15.0 / 48000.0)));
    v[3] = 0.0;
    update_saturation(node, v);
    EXPECT_EQ(node.low_cut_coefficient, 0.0f);
}

// The DC offset removes the bias exactly, so silence stays silent; after a
// reset, so does everything else.
TEST(Saturation, SilenceAndReset) {
    for (double bias : {0.0, 0.5, -0.65}) {
        Values v = defaults();
        v[1] = bias;
        v[7] = 0.6;
        SaturationNode node = prepare_saturation(48000.0f, v);
        for (int n = 0; n < 200; ++n) {
            const auto [l, r] = process_saturation(node, 0.0f, 0.0f);
            ASSERT_EQ(l, 0.0f);
            ASSERT_EQ(r, 0.0f);
        }
        const std::vector<float> x = noise(1000, 4);
        for (float s : x) process_saturation(node, s, 0.5f * s);
        reset_saturation(node);
        EXPECT_EQ(node.position, 0u);
        for (int n = 0; n < 200; ++n) {
            const auto [l, r] = process_saturation(node, 0.0f, 0.0f);
            ASSERT_EQ(l, 0.0f) << bias;
            ASSERT_EQ(r, 0.0f) << bias;
        }
    }
}

// Output bits over loud noise (per-sample 4x path), pinned as above.
TEST(Saturation, OutputBitsArePinned) {
    Values v = defaults();
    v[0] = 24.0;
    v[1] = 0.2;
    SaturationNode node = prepare_saturation(48000.0f, v);
    const std::vector<float> l = noise(4000, 3, 0.9f), r = noise(4000, 4, 0.5f);
    test_support::BitsDigest d;
    for (std::size_t n = 0; n < l.size(); ++n) {
        const auto [ol, or_] = process_saturation(node, l[n], r[n]);
        d.add(ol);
        d.add(or_);
    }
    EXPECT_EQ(d.value(), 0xcc14b41e4c4ddbd7ull);
}

TEST(Saturation, ProcessAndUpdateDoNotAllocate) {
    Values v = defaults();
    SaturationNode node = prepare_saturation(48000.0f, v);
    const std::vector<float> x = noise(1024, 9);
    const std::size_t count = test_support::allocations_in([&] {
        for (std::size_t n : test_support::kBlockSizes) {
            v[0] = double(n % 30);
            v[4] = 1000.0 + double(n);
            update_saturation(node, v);
            for (std::size_t i = 0; i < n; ++i) process_saturation(node, x[i], -x[i]);
        }
        reset_saturation(node);
    });
    EXPECT_EQ(count, 0u);
}

// Driven, the node's output is the curve of the input 42 samples earlier:
// shape(x·drive + bias) − shape(bias), the blend of v/√(v² + 1) and the
// clipped cubic written out here, then the wet high cut's one pole at its
// held 0.45·fs. A slow sine keeps its harmonics inside the oversampler's
// passband, so its filters leave the curve alone.
TEST(Saturation, DrivenCurveMatchesItsFormula) {
    struct Case {
        double drive_db, bias, curve;
    };
    constexpr Case cases[] = {{18.0, 0.0, 0.0}, {12.0, 0.3, 0.5}, {24.0, -0.4, 1.0}, {6.0, 0.1, 0.25}};
    const auto shape = [](double v, double k) {
        const double sigma = v / std::sqrt(v * v + 1.0);
        const double c = std::clamp(v, -1.0, 1.0);
        return sigma + k * ((c - c * c * c / 3.0) - sigma);
    };
    const double u = 2.0 * std::pow(std::sin(kPi * 0.45), 2.0);
    const double pole = std::sqrt((u + 2.0) * u) - u;
    for (const Case& c : cases) {
        const Values v = {c.drive_db, c.bias, c.curve, 0.0, 1e9, 0.0, 0.0, 1.0};
        SaturationNode node = prepare_saturation(48000.0f, v);
        const std::vector<float> x = sine_cycles(9600, 60.0 / 48000.0, 0.5);
        const double g = std::pow(10.0, c.drive_db / 20.0);
        double state = 0.0, worst = 0.0, swing = 0.0;
        for (std::size_t n = 0; n < x.size(); ++n) {
            const double in = n >= 42 ? x[n - 42] : 0.0;
            state += pole * (shape(in * g + c.bias, c.curve) - shape(c.bias, c.curve) - state);
            const auto [l, r] = process_saturation(node, x[n], x[n]);
            if (n < 2400) continue;  // the pole's and the oversampler's start
            worst = std::max(worst, std::fabs(l - state));
            swing = std::max(swing, std::fabs(state));
            ASSERT_EQ(l, r);
        }
        EXPECT_GT(swing, 0.5) << c.drive_db;
        EXPECT_LT(worst, 1e-3) << c.drive_db << " dB, bias " << c.bias << ", curve " << c.curve;
    }
}

}  // namespace
}  // namespace fx_core::distortion_test
