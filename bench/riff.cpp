// Cost of synthesising one demo-riff loop at 48 kHz, as the riff player does
// for each variant when a stream starts. Items are output samples (the loop is
// mono and both channels read it), so ns per frame is 1e9 / items_per_second.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "bv_engine/riff.hpp"

namespace {

void BM_RenderRiff(benchmark::State& state) {
    const auto variant = static_cast<std::uint64_t>(state.range(0));
    std::size_t samples = 0;
    for (auto _ : state) {
        const auto loop = bv_engine::render_riff(48000, variant);
        samples = loop.size();
        benchmark::DoNotOptimize(loop.data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * samples));
}
BENCHMARK(BM_RenderRiff)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
