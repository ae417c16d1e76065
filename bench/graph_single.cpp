// Per-frame cost of each single-effect graph at 48 kHz with its default
// controls. Items are stereo frames: ns per item is ns per stereo frame.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "fx_core/graph/graph_single.hpp"

namespace {

using namespace fx_core;

// Times single-effect graphs along two routes. The run helper pushes one frame at a time through
// the graph's runtime, whereas run_blocks and the stereo image benchmark hand over whole buffers
// that are processed in place and therefore refilled from saved noise before each pass. Graphs are
// built once, ahead of the timed loop, and carry their state across iterations. Seeds 1 and 2 give
// fixed but different left and right channels.
constexpr std::size_t BLOCK = 256;
constexpr float RATE = 48000.0f;

std::vector<float> noise(std::uint32_t seed) {
    std::vector<float> out(BLOCK);
    for (float& x : out) {
        // 32-bit unsigned wraparound is intended; it makes the sequence repeatable for a seed.
        seed = seed * 1664525u + 1013904223u;
        // The shift keeps 24 bits, which a float holds exactly, so the result stays in [-0.5,
        // 0.5). Seed 1 steps to 1015568748, shifts to 3967065, and gives about -0.264.
        x = (static_cast<float>(seed >> 8) / 16777216.0f - 0.5f);
    }
    return out;
}

// The graph is taken by value, so the loop works on its own instance and N is deduced from the
// builder's result.
template <std::size_t N>
void run(benchmark::State& state, SingleEffectGraph<N> graph) {
    const std::vector<float> l = noise(1);
    const std::vector<float> r = noise(2);
    float sink = 0.0f;
    for (auto _ : state) {
        for (std::size_t i = 0; i < BLOCK; ++i) {
            const auto [a, b] = process_graph_block(graph.runtime, l[i], r[i]);
            // Subtracting still uses both channels, so neither can be optimised away. The total
            // runs on across iterations instead of restarting with each block.
            sink += a - b;
        }
        benchmark::DoNotOptimize(sink);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * BLOCK));
}

void BM_SingleExpander(benchmark::State& state) {
    run(state, build_expander_graph(RATE, NodeKind::expander(0), EXPANDER_DESCRIPTORS));
}
void BM_SingleDynamicEq(benchmark::State& state) {
    run(state, build_dynamic_eq_graph(RATE, NodeKind::of(NodeKindTag::DynamicEq), DYNAMIC_EQ_DESCRIPTORS));
}
void BM_SingleOctave(benchmark::State& state) {
    run(state, build_octave_graph(RATE, NodeKind::of(NodeKindTag::Octave), OCTAVE_DESCRIPTORS));
}
void BM_SingleEnvelope(benchmark::State& state) {
    run(state, build_envelope_graph(RATE, NodeKind::of(NodeKindTag::EnvelopeFilter), ENVELOPE_FILTER_DESCRIPTORS));
}
void BM_SingleAcousticRoom(benchmark::State& state) {
    run(state, build_envelope_graph(RATE, NodeKind::of(NodeKindTag::AcousticRoom), ACOUSTIC_ROOM_DESCRIPTORS));
}

// Arg 0: default controls (the pass-through); arg 1: width, bass mono and shelf engaged.
void BM_SingleStereoImage(benchmark::State& state) {
    StereoImageGraph graph = build_stereo_image_graph(RATE);
    // The controls are pushed once before timing, so the loop measures processing without the cost
    // of the push.
    if (state.range(0) != 0) {
        const std::array<float, 8> v{1.4f, 120.0f, 1.0f, -1.0f, 3500.0f, 3.0f, 0.0f, -0.5f};
        push_controls_8(graph, v);
    }
    const std::vector<float> l0 = noise(1);
    const std::vector<float> r0 = noise(2);
    std::vector<float> l = l0, r = r0;
    for (auto _ : state) {
        // The copy keeps every pass on the same input; it costs far less than the block.
        std::copy(l0.begin(), l0.end(), l.begin());
        std::copy(r0.begin(), r0.end(), r.begin());
        process_stereo_image(graph, l, r);
        benchmark::DoNotOptimize(l.data());
        benchmark::DoNotOptimize(r.data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * BLOCK));
}

// The block runs the modules make: arg 0 mono (one channel while mirrored),
// 1 stereo. Items are frames of the run's own width.
template <std::size_t N>
void run_blocks(benchmark::State& state, SingleEffectGraph<N> graph) {
    const std::vector<float> l0 = noise(1);
    const std::vector<float> r0 = noise(2);
    std::vector<float> l = l0, r = r0;
    // Chosen once per run, so an iteration only tests a flag.
    const bool mono = state.range(0) == 0;
    for (auto _ : state) {
        std::copy(l0.begin(), l0.end(), l.begin());
        // The right buffer is refilled even for mono, which leaves it unused, so both rows carry
        // the same copying cost.
        std::copy(r0.begin(), r0.end(), r.begin());
        if (mono) {
            process_single_effect_mono(graph, l);
        } else {
            process_single_effect_stereo(graph, l, r);
        }
        benchmark::DoNotOptimize(l.data());
        benchmark::DoNotOptimize(r.data());
    }
    // A stereo frame counts as one item, not two, so the mono and stereo rates compare directly
    // per frame.
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * BLOCK));
}

void BM_BlocksExpander(benchmark::State& state) {
    run_blocks(state, build_expander_graph(RATE, NodeKind::expander(0), EXPANDER_DESCRIPTORS));
}
void BM_BlocksDynamicEq(benchmark::State& state) {
    run_blocks(state, build_dynamic_eq_graph(RATE, NodeKind::of(NodeKindTag::DynamicEq), DYNAMIC_EQ_DESCRIPTORS));
}

// run_blocks reads state.range(0), so each benchmark built on it has to be registered with an Arg.
// Those that go through run read no argument and need none.
BENCHMARK(BM_BlocksExpander)->Arg(0)->Arg(1);
BENCHMARK(BM_BlocksDynamicEq)->Arg(0)->Arg(1);
BENCHMARK(BM_SingleExpander);
BENCHMARK(BM_SingleDynamicEq);
BENCHMARK(BM_SingleOctave);
BENCHMARK(BM_SingleEnvelope);
BENCHMARK(BM_SingleAcousticRoom);
BENCHMARK(BM_SingleStereoImage)->Arg(0)->Arg(1);

}  // namespace

BENCHMARK_MAIN();
