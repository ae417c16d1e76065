// Cost of the octave node and the resonance suppressor at 48 kHz, per stereo
// frame (items are frames). The inputs keep both busy: a bass note that the
// tracker locks on, and a tone with a ringing resonance the analyser notches.
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "fx_core/octave.hpp"
#include "fx_core/resonance.hpp"

namespace {

constexpr float kRate = 48000.0f;
constexpr std::size_t kBlock = 1024;
constexpr double kTwoPi = 6.283185307179586;

// Plucked notes on a few bass pitches, each held for half a second.
std::vector<float> bass_line(std::size_t frames) {
    constexpr std::array<double, 4> notes{41.2, 55.0, 73.4, 49.0};
    std::vector<float> v(frames);
    double phase = 0.0;
    double env = 0.0;
    for (std::size_t n = 0; n < frames; ++n) {
        if (n % 24000 == 0) env = 0.5;
        env *= 0.99996;
        phase += notes[(n / 24000) % notes.size()] / kRate;
        v[n] = static_cast<float>(env * (std::sin(kTwoPi * phase) + 0.3 * std::sin(2.0 * kTwoPi * phase)));
    }
    return v;
}

// Noise with a strong 3 kHz ring and a weaker 4.4 kHz one.
std::vector<float> ringing(std::size_t frames) {
    std::vector<float> v(frames);
    std::uint32_t s = 1;
    for (std::size_t n = 0; n < frames; ++n) {
        s = s * 1664525u + 1013904223u;
        const double noise = static_cast<double>(s >> 8) / 8388608.0 - 1.0;
        const double t = static_cast<double>(n) / kRate;
        v[n] = static_cast<float>(0.05 * noise + 0.25 * std::sin(kTwoPi * 3000.0 * t) +
                                  0.08 * std::sin(kTwoPi * 4400.0 * t));
    }
    return v;
}

template <std::size_t N>
std::array<double, N> defaults(const fx_core::ParameterDescriptor (&table)[N]) {
    std::array<double, N> v{};
    for (std::size_t i = 0; i < N; ++i) v[i] = table[i].default_value;
    return v;
}

void BM_Octave(benchmark::State& state) {
    auto values = defaults(fx_core::OCTAVE_DESCRIPTORS);
    values[fx_core::octave_param::OCTAVE_UP] = 0.4;
    auto node = fx_core::prepare_octave(kRate, values);
    const auto signal = bass_line(4 * 24000);
    std::size_t pos = 0;
    for (auto _ : state) {
        float acc = 0.0f;
        for (std::size_t i = 0; i < kBlock; ++i) {
            const float x = signal[(pos + i) % signal.size()];
            const auto [l, r] = fx_core::process_octave(node, x, 0.9f * x);
            acc += l + r;
        }
        pos = (pos + kBlock) % signal.size();
        benchmark::DoNotOptimize(acc);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kBlock));
}
BENCHMARK(BM_Octave);

void BM_Resonance(benchmark::State& state) {
    auto node = fx_core::prepare_resonance(fx_core::resonance_analysis_plan(kRate),
                                           defaults(fx_core::RESONANCE_DESCRIPTORS));
    const auto signal = ringing(48000);
    std::size_t pos = 0;
    for (auto _ : state) {
        float acc = 0.0f;
        for (std::size_t i = 0; i < kBlock; ++i) {
            const float x = signal[(pos + i) % signal.size()];
            const auto [l, r] = fx_core::process_resonance(node, x, -0.8f * x);
            acc += l + r;
        }
        pos = (pos + kBlock) % signal.size();
        benchmark::DoNotOptimize(acc);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kBlock));
}
BENCHMARK(BM_Resonance);

}  // namespace

BENCHMARK_MAIN();
