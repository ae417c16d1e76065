// Per-frame cost of running compiled graphs at 48 kHz. Items are stereo
// frames: ns per item is ns per stereo frame.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "fx_core/graph/graph_runtime.hpp"
#include "test_support/graph_builders.hpp"

namespace {

using test_support::node;
using test_support::graph_of;

using namespace fx_core;

constexpr std::size_t BLOCK = 256;

void run(benchmark::State& state, const GraphDescription& description) {
    auto runtime = compile_runtime(description, 48000.0f);
    if (!runtime) {
        state.SkipWithError("graph did not compile");
        return;
    }
    float x = 0.25f;
    for (auto _ : state) {
        for (std::size_t i = 0; i < BLOCK; ++i) {
            const auto [l, r] = process_graph_block(*runtime, x, -x);
            x = 0.25f - 0.5f * l + 1e-3f * r;
        }
        benchmark::DoNotOptimize(x);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * BLOCK));
}

// Input, gain: the fixed cost of the frame pass.
void BM_GraphInputGain(benchmark::State& state) {
    run(state, graph_of({node(NodeKind::of(NodeKindTag::Gain), 1).with_input(0, 1.0)}));
}
BENCHMARK(BM_GraphInputGain);

// Input, two EQ bands, balance with a dry connection: a small tone graph.
void BM_GraphEqBalance(benchmark::State& state) {
    run(state, graph_of({node(NodeKind::eq_band(FilterShape::LowShelf), 1).with_input(0, 1.0),
                         node(NodeKind::eq_band(FilterShape::Peaking), 2).with_input(1, 1.0),
                         node(NodeKind::of(NodeKindTag::Balance), 3).with_input(2, 0.8).with_input(0, 0.2)}));
}
BENCHMARK(BM_GraphEqBalance);

// Input, EQ band, echo, reverb, gain.
void BM_GraphEqEchoReverb(benchmark::State& state) {
    run(state, graph_of({node(NodeKind::eq_band(FilterShape::HighPass), 1).with_input(0, 1.0),
                         node(NodeKind::echo(1000.0f), 2).with_input(1, 1.0),
                         node(NodeKind::of(NodeKindTag::Reverb), 3).with_input(2, 1.0),
                         node(NodeKind::of(NodeKindTag::Gain), 4).with_input(3, 1.0)}));
}
BENCHMARK(BM_GraphEqEchoReverb);

}  // namespace

BENCHMARK_MAIN();
