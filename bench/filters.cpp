// Per-frame cost of the filter toolbox at 48 kHz. Each benchmark runs blocks
// of 256 stereo frames; items are stereo frames, so ns per frame is
// 1e9 / items_per_second.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>

#include "fx_core/filters.hpp"

namespace {

using namespace fx_core;

constexpr std::size_t BLOCK = 256;

// The samples come from a 64-bit congruential generator with a fixed seed, so each run and each
// benchmark filters the same noise. Its top 53 bits, 0 to 2^53 - 1, fit a double exactly; scaling
// by 2 / 2^53 and subtracting 1 puts them in [-1, 1).
std::array<double, 2 * BLOCK> make_input() {
    std::array<double, 2 * BLOCK> in{};
    std::uint64_t s = 0x2545F4914F6CDD1Dull;
    for (double& v : in) {
        s = s * 6364136223846793005ull + 1442695040888963407ull;
        v = static_cast<double>(s >> 11) * (2.0 / 9007199254740992.0) - 1.0;
    }
    return in;
}

// The filter under test lives in the caller and is captured by reference, so its state carries
// over from one block to the next while the same input block is replayed. The input is made before
// the loop and stays out of the timing.
template <class F>
void run_blocks(benchmark::State& state, F&& frame) {
    const auto in = make_input();
    for (auto _ : state) {
        for (std::size_t i = 0; i < BLOCK; ++i) frame(in[2 * i], in[2 * i + 1]);
    }
    // One iteration is one block: 1000 iterations report 256000 stereo frames.
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * BLOCK));
}

void BM_EqBandProcess(benchmark::State& state) {
    EqBand band(48000.0f, {1000, 6, 1, FilterShape::Peaking});
    run_blocks(state, [&](double l, double r) { benchmark::DoNotOptimize(band.process(l, r)); });
}
BENCHMARK(BM_EqBandProcess);

void BM_CutFilterPairProcess(benchmark::State& state) {
    CutFilterPair cut(48000.0);
    cut.set(40, 9000, false);
    run_blocks(state, [&](double l, double r) { benchmark::DoNotOptimize(cut.process({l, r})); });
}
BENCHMARK(BM_CutFilterPairProcess);

void BM_CrossoverSplitStereo(benchmark::State& state) {
    Crossover xl(48000.0f), xr(48000.0f);
    xl.set(500);
    xr.set(500);
    run_blocks(state, [&](double l, double r) {
        benchmark::DoNotOptimize(xl.split(l));
        benchmark::DoNotOptimize(xr.split(r));
    });
}
BENCHMARK(BM_CrossoverSplitStereo);

void BM_ThreeBandSplitStereo(benchmark::State& state) {
    ThreeBandSplit sl(48000.0f, 180, 2800), sr(48000.0f, 180, 2800);
    run_blocks(state, [&](double l, double r) {
        benchmark::DoNotOptimize(sl.split(l));
        benchmark::DoNotOptimize(sr.split(r));
    });
}
BENCHMARK(BM_ThreeBandSplitStereo);

void BM_SvfBellStereo(benchmark::State& state) {
    StateVariableFilter fl(48000.0f), fr(48000.0f);
    // Both channels get identical settings, so the mix returned for the left filter serves the
    // right one too.
    const double mix = fl.set_bell(800, 2, 6);
    fr.set_bell(800, 2, 6);
    run_blocks(state, [&](double l, double r) {
        // The result of tick feeds bell, so the cost shown covers both steps for each channel.
        benchmark::DoNotOptimize(fl.bell(l, fl.tick(l), mix));
        benchmark::DoNotOptimize(fr.bell(r, fr.tick(r), mix));
    });
}
BENCHMARK(BM_SvfBellStereo);

void BM_SmoothedValueAdvance(benchmark::State& state) {
    SmoothedValue v(0.0, 20.0, 48000.0);
    v.target = 1.0;
    // The input samples are ignored: this counts one advance per stereo frame.
    run_blocks(state, [&](double, double) { benchmark::DoNotOptimize(v.advance()); });
}
BENCHMARK(BM_SmoothedValueAdvance);

// Control-rate costs: one redesign per call.
void BM_EqBandUpdate(benchmark::State& state) {
    EqBand band(48000.0f, {1000, 6, 1, FilterShape::Peaking});
    double f = 1000;
    for (auto _ : state) {
        // A new frequency on each call keeps the redesign from seeing the same settings twice
        // running: 1001, 1002 and so on up to 5001, then back to 1000.
        f = f > 5000 ? 1000 : f + 1;
        band.update({f, 6, 1, FilterShape::Peaking});
        benchmark::DoNotOptimize(band.coefficients);
    }
}
BENCHMARK(BM_EqBandUpdate);

void BM_StateVariableFilterSet(benchmark::State& state) {
    StateVariableFilter svf(48000.0f);
    double f = 1000;
    for (auto _ : state) {
        f = f > 5000 ? 1000 : f + 1;
        svf.set(f, 0.7);
        benchmark::DoNotOptimize(svf.a1);
    }
}
BENCHMARK(BM_StateVariableFilterSet);

}  // namespace

BENCHMARK_MAIN();
