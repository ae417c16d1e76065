// Per-frame cost of the modulation effects at 48 kHz. Items are stereo
// frames, so ns per frame is 1e9 / items_per_second.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>

#include "fx_core/chorus.hpp"
#include "fx_core/modulation.hpp"

namespace {

using namespace fx_core;

constexpr std::size_t BLOCK = 256;
constexpr float RATE = 48000.0f;

std::array<float, BLOCK> make_input(std::uint64_t seed) {
    std::array<float, BLOCK> in{};
    std::uint64_t s = seed;
    for (float& v : in) {
        s = s * 6364136223846793005ull + 1442695040888963407ull;
        v = static_cast<float>(static_cast<double>(s >> 11) * (1.0 / 9007199254740992.0) - 0.5);
    }
    return in;
}

// The rack's plain chorus voice: one engine on the mono sum, per block.
void BM_ModulationEngineMonoSum(benchmark::State& state) {
    ModulationSettings settings;
    settings.voices = static_cast<std::uint64_t>(state.range(0));
    ModulationEngine engine(RATE, settings);
    const auto in_l = make_input(1), in_r = make_input(2);
    std::array<float, BLOCK> mono{};
    for (auto _ : state) {
        for (std::size_t i = 0; i < BLOCK; ++i) mono[i] = (in_l[i] + in_r[i]) * 0.5f;
        engine.process(mono);
        benchmark::DoNotOptimize(mono.data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * BLOCK));
}
BENCHMARK(BM_ModulationEngineMonoSum)->Arg(3)->Arg(4);

// The graph's form: one engine per channel, fed one-sample blocks.
void BM_ModulationEnginePairPerFrame(benchmark::State& state) {
    ModulationEngine left = ModulationEngine::new_for_graph(2888, RATE, ModulationSettings{});
    ModulationEngine right = ModulationEngine::new_for_graph(2888, RATE, ModulationSettings{});
    const auto in_l = make_input(3), in_r = make_input(4);
    for (auto _ : state) {
        for (std::size_t i = 0; i < BLOCK; ++i) {
            float l[1] = {in_l[i]}, r[1] = {in_r[i]};
            left.process(l);
            right.process(r);
            benchmark::DoNotOptimize(l[0]);
            benchmark::DoNotOptimize(r[0]);
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * BLOCK));
}
BENCHMARK(BM_ModulationEnginePairPerFrame);

// Two banks, one per channel, by stage count.
void BM_PhaserBankPair(benchmark::State& state) {
    const auto stages = static_cast<std::size_t>(state.range(0));
    PhaserBank left(stages, RATE), right(stages, RATE);
    const auto in_l = make_input(5), in_r = make_input(6);
    for (auto _ : state) {
        for (std::size_t i = 0; i < BLOCK; ++i) {
            benchmark::DoNotOptimize(left.process(in_l[i]));
            benchmark::DoNotOptimize(right.process(in_r[i]));
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * BLOCK));
}
BENCHMARK(BM_PhaserBankPair)->Arg(4)->Arg(12);

// The graph's stereo chorus node: tempo sync and one frame. Arg: voices;
// the second arg 1 adds the triangle blend.
void BM_StereoChorus(benchmark::State& state) {
    StereoChorusSettings settings;
    settings.voices = static_cast<std::uint8_t>(state.range(0));
    settings.blend = state.range(1) != 0 ? 0.5 : 0.0;
    auto storage = stereo_chorus_storage(RATE);
    StereoChorusState chorus = prepare_stereo_chorus(*storage, settings);
    const auto in_l = make_input(7), in_r = make_input(8);
    for (auto _ : state) {
        for (std::size_t i = 0; i < BLOCK; ++i) {
            sync_stereo_chorus_tempo(chorus, 120.0);
            benchmark::DoNotOptimize(process_stereo_chorus(chorus, in_l[i], in_r[i], true));
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * BLOCK));
}
BENCHMARK(BM_StereoChorus)->Args({3, 0})->Args({4, 1});

// The rack's whole chorus module: the engine on the mono sum, then the
// standalone chorus crossfaded against it (here fully on the stereo chorus).
void BM_ChorusModule(benchmark::State& state) {
    ModulationEngine engine(RATE, ModulationSettings{});
    StandaloneChorus chorus = standalone_chorus_new(RATE);
    standalone_chorus_set_crossfade(chorus, 1.0);
    const auto in_l = make_input(9), in_r = make_input(10);
    std::array<float, BLOCK> mono{};
    for (auto _ : state) {
        for (std::size_t i = 0; i < BLOCK; ++i) mono[i] = (in_l[i] + in_r[i]) * 0.5f;
        engine.process(mono);
        for (std::size_t i = 0; i < BLOCK; ++i) {
            benchmark::DoNotOptimize(standalone_chorus_process(chorus, in_l[i], in_r[i], mono[i], mono[i]));
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * BLOCK));
}
BENCHMARK(BM_ChorusModule);

}  // namespace

BENCHMARK_MAIN();
