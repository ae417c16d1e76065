// Per-frame cost of the rack's module adapters at 48 kHz in 256-frame blocks.
// Items are stereo frames: mono kinds process both channels, as the chain
// would run them on a stereo pair, so ns per frame is 1e9 / items_per_second.
#include <benchmark/benchmark.h>

#include <array>
#include <random>
#include <vector>

#include "bv_engine/modules.hpp"

namespace {

constexpr float RATE = 48000.0f;
constexpr std::size_t BLOCK = 256;

void run_kind(benchmark::State& state, bv_engine::ModuleKind kind) {
    const auto spec = bv_engine::module_spec(kind);
    std::array<float, bv_engine::MAX_CONTROLS> values{};
    for (std::size_t i = 0; i < spec.controls.size(); ++i) values[i] = spec.controls[i].default_value;
    const auto left_module = bv_engine::make_bass_module(kind, RATE, 1024);
    const auto right_module = bv_engine::make_bass_module(kind, RATE, 1024);
    left_module->apply(values, spec);
    right_module->apply(values, spec);
    std::mt19937 rng(1);
    std::uniform_real_distribution<float> dist(-0.5f, 0.5f);
    std::vector<float> source(BLOCK), left(BLOCK), right(BLOCK);
    for (float& s : source) s = dist(rng);
    for (auto _ : state) {
        left = source;
        right = source;
        if (left_module->channel_mode() == bv_engine::ChannelMode::Mono) {
            left_module->process_mono(left);
            right_module->process_mono(right);
        } else {
            left_module->process_stereo(left, right);
        }
        benchmark::DoNotOptimize(left.data());
        benchmark::DoNotOptimize(right.data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * BLOCK));
}

using K = bv_engine::ModuleKind;
BENCHMARK_CAPTURE(run_kind, gate, K::Gate);
BENCHMARK_CAPTURE(run_kind, comp, K::Comp);
BENCHMARK_CAPTURE(run_kind, drive, K::Drive);
BENCHMARK_CAPTURE(run_kind, eq, K::Eq);
BENCHMARK_CAPTURE(run_kind, cab, K::Cab);
BENCHMARK_CAPTURE(run_kind, preamp, K::Preamp);
BENCHMARK_CAPTURE(run_kind, limiter, K::Limiter);
BENCHMARK_CAPTURE(run_kind, chorus, K::Chorus);
BENCHMARK_CAPTURE(run_kind, delay, K::Delay);
BENCHMARK_CAPTURE(run_kind, reverb, K::Reverb);

}  // namespace

BENCHMARK_MAIN();
