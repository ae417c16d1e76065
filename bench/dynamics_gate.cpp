// Cost of the gate, expander and transient shaper at 48 kHz. Items are
// frames: stereo frames for the graph nodes, mono samples for the rack gate
// (which runs on the mono bass signal).
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <vector>

#include "fx_core/gate.hpp"
#include "fx_core/transient.hpp"

namespace {

// The graph nodes are called once per frame and the rack gate once per block, all reading a
// one-second burst signal in a loop. The signal length is not a multiple of the block size, so
// reads wrap per sample: after 47 blocks the position is 48128 - 48000 = 128.
constexpr float kRate = 48000.0f;
constexpr std::size_t kBlock = 1024;

// Plucked-note-like test signal: decaying noise bursts with quiet gaps, so
// the detectors open, hold and close.
std::vector<float> test_signal(std::size_t frames) {
    // The envelope restarts at 0.8 every 12000 samples, or 0.25 s, and shrinks by 0.9997 per
    // sample to about 0.022 before the next burst.
    std::vector<float> v(frames);
    std::uint32_t s = 1;
    float env = 0.0f;
    for (std::size_t n = 0; n < frames; ++n) {
        if (n % 12000 == 0) env = 0.8f;
        env *= 0.9997f;
        s = s * 1664525u + 1013904223u;
        // The upper 24 bits convert to float exactly; dividing by 2^23 and subtracting 1 gives
        // noise from -1 up to just below 1.
        const float noise = static_cast<float>(s >> 8) / 8388608.0f - 1.0f;
        // The second term adds a small constant level of the same noise below the decaying part.
        v[n] = env * noise + 1e-4f * noise;
    }
    return v;
}

void BM_TransientShaper(benchmark::State& state) {
    std::array<double, fx_core::TRANSIENT_SHAPER_PARAMETER_COUNT> values{};
    for (std::size_t i = 0; i < values.size(); ++i) values[i] = fx_core::TRANSIENT_SHAPER_DESCRIPTORS[i].default_value;
    // Named indices replace two defaults, so these lines must follow the loop and come before
    // prepare_transient_shaper reads the array.
    values[fx_core::transient_param::LOW_CUT] = 120.0;
    values[fx_core::transient_param::DRY_WET] = 0.8;
    auto node = fx_core::prepare_transient_shaper(kRate, values);
    const auto signal = test_signal(48000);
    std::size_t pos = 0;
    for (auto _ : state) {
        float acc = 0.0f;
        for (std::size_t i = 0; i < kBlock; ++i) {
            const float x = signal[(pos + i) % signal.size()];
            // The right input is an inverted, quieter copy, so the channels differ without a
            // second signal.
            const auto [l, r] = fx_core::process_transient_shaper(node, x, -0.7f * x);
            acc += l + r;
        }
        pos = (pos + kBlock) % signal.size();
        // Summing both outputs makes every frame's result count, so one DoNotOptimize per block is
        // enough to keep the work from being removed.
        benchmark::DoNotOptimize(acc);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kBlock));
}
BENCHMARK(BM_TransientShaper);

void BM_Expander(benchmark::State& state) {
    std::array<double, fx_core::EXPANDER_PARAMETER_COUNT> values{};
    for (std::size_t i = 0; i < values.size(); ++i) values[i] = fx_core::EXPANDER_DESCRIPTORS[i].default_value;
    values[fx_core::expander_param::HIGH_CUT] = 6000.0;
    // The lookahead choice is given when the node is prepared, so each argument gets its own node
    // and no preparation is timed.
    auto node = fx_core::prepare_expander(kRate, static_cast<std::uint8_t>(state.range(0)), values);
    const auto signal = test_signal(48000);
    std::size_t pos = 0;
    for (auto _ : state) {
        float acc = 0.0f;
        for (std::size_t i = 0; i < kBlock; ++i) {
            const float x = signal[(pos + i) % signal.size()];
            const auto [l, r] = fx_core::process_expander(node, x, -0.7f * x);
            acc += l + r;
        }
        pos = (pos + kBlock) % signal.size();
        benchmark::DoNotOptimize(acc);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kBlock));
}
BENCHMARK(BM_Expander)->ArgName("lookahead")->Arg(0)->Arg(2);

void BM_SimpleExpander(benchmark::State& state) {
    fx_core::SimpleExpander gate(kRate);
    const auto signal = test_signal(48000);
    std::vector<float> block(kBlock);
    std::size_t pos = 0;
    for (auto _ : state) {
        // The gate works in place, so the block is refilled from the signal every time. This
        // wrapped copy is inside the timed loop and counts towards the per-sample figure.
        for (std::size_t i = 0; i < kBlock; ++i) block[i] = signal[(pos + i) % signal.size()];
        gate.process(block);
        pos = (pos + kBlock) % signal.size();
        benchmark::DoNotOptimize(block.data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kBlock));
}
BENCHMARK(BM_SimpleExpander);

}  // namespace

BENCHMARK_MAIN();
