// Per-frame cost of the graph's latency-compensation ring at 48 kHz (a
// 384-frame line, the limiter's lookahead). Items are stereo frames.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "fx_core/graph/graph_latency.hpp"

namespace {

using namespace fx_core;

constexpr std::size_t BLOCK = 256;

void BM_CompensationLineStep(benchmark::State& state) {
    NodeDescription node;
    node.inputs.push_back(Connection{1.0, 0});
    const std::uint64_t sizes[] = {384};
    auto lines = build_compensation_lines(sizes, node);
    float x = 0.25f;
    for (auto _ : state) {
        for (std::size_t i = 0; i < BLOCK; ++i) {
            const CompensationFrame out = lines[0].step({x, -x});
            x = out.left * 0.5f + 0.25f;
        }
        benchmark::DoNotOptimize(x);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * BLOCK));
}
BENCHMARK(BM_CompensationLineStep);

}  // namespace

BENCHMARK_MAIN();
