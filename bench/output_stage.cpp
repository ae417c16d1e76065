// Master output stage cost, in ns per stereo frame at 48 kHz (the
// "ns_per_frame" counter).
#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <span>
#include <vector>

#include "fx_core/limiter.hpp"
#include "fx_core/loudness.hpp"
#include "fx_core/outputdynamics.hpp"

namespace {

constexpr float kRate = 48000.0f;
// Must stay a multiple of 64, because the block meter benchmark steps through it in full 64-frame
// slices.
constexpr std::size_t kBlock = 512;

// A bass-like programme that drives the processors into reduction.
std::vector<float> programme(std::size_t frames, float amp, double phase) {
    std::vector<float> x(frames);
    for (std::size_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / kRate;
        // The phase shifts only the 55 Hz part, which sets the channels apart. The sum can reach
        // 1.3 times `amp`, so 1.4 allows peaks up to 1.82. A 512-frame block holds about 0.59 of a
        // 55 Hz cycle, so the signal jumps each time the block repeats.
        x[i] = static_cast<float>(amp * (std::sin(2.0 * std::numbers::pi * 55.0 * t + phase) +
                                         0.3 * std::sin(2.0 * std::numbers::pi * 3520.0 * t)));
    }
    return x;
}

// Call it after the timed loop, when the iteration count is final. For example, 1000 iterations
// are 512000 frames, or 0.000512 after scaling; if they took 0.01 s, the inverted rate is about
// 19.5 ns.
void per_frame(benchmark::State& state) {
    // Rate-inverted: seconds per (1e-9 × frames) is nanoseconds per frame.
    state.counters["ns_per_frame"] = benchmark::Counter(static_cast<double>(state.iterations() * kBlock) * 1e-9,
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_TruePeakLimiter(benchmark::State& state) {
    // Built once outside the loop, so its state carries over and the timing is mostly of a limiter
    // already at work rather than one starting up.
    fx_core::TruePeakLimiter limiter(kRate, fx_core::TruePeakLimiterSettings{});
    const std::vector<float> l = programme(kBlock, 1.4f, 0.0);
    const std::vector<float> r = programme(kBlock, 1.1f, 0.5);
    for (auto _ : state) {
        for (std::size_t i = 0; i < kBlock; ++i) {
            auto out = limiter.process(l[i], r[i]);
            benchmark::DoNotOptimize(out);
        }
    }
    per_frame(state);
}
BENCHMARK(BM_TruePeakLimiter);

void BM_PeakGuard(benchmark::State& state) {
    fx_core::PeakGuard guard(kRate, fx_core::OutputControls{-1.0f, 60.0f, 5.0f, 50.0f});
    const std::vector<float> l = programme(kBlock, 1.4f, 0.0);
    const std::vector<float> r = programme(kBlock, 1.1f, 0.5);
    for (auto _ : state) {
        for (std::size_t i = 0; i < kBlock; ++i) {
            auto out = guard.process(l[i], r[i]);
            benchmark::DoNotOptimize(out);
        }
    }
    per_frame(state);
}
BENCHMARK(BM_PeakGuard);

void BM_BusDynamics(benchmark::State& state) {
    fx_core::BusDynamicsSettings settings;
    // Argument 0 leaves all flags clear and 1 turns the compressor on. The ceiling below is the
    // same for both, so the gap between the two results is the compressor's cost.
    settings.flags = state.range(0) ? fx_core::BusDynamicsSettings::COMPRESSOR_ON : 0;
    settings.guard_ceiling = 0.9f;
    fx_core::BusDynamics bus(kRate, settings);
    const std::vector<float> l = programme(kBlock, 1.4f, 0.0);
    const std::vector<float> r = programme(kBlock, 1.1f, 0.5);
    for (auto _ : state) {
        for (std::size_t i = 0; i < kBlock; ++i) {
            auto out = bus.process(l[i], r[i]);
            benchmark::DoNotOptimize(out);
        }
    }
    per_frame(state);
}
BENCHMARK(BM_BusDynamics)->Arg(0)->Arg(1)->ArgNames({"compressor"});

void BM_TruePeakMeterStereo(benchmark::State& state) {
    fx_core::TruePeakMeter left;
    fx_core::TruePeakMeter right;
    const std::vector<float> l = programme(kBlock, 0.9f, 0.0);
    const std::vector<float> r = programme(kBlock, 0.8f, 0.5);
    for (auto _ : state) {
        for (std::size_t i = 0; i < kBlock; ++i) {
            // Taking the larger value makes the result depend on both meters, so neither call can
            // be dropped.
            float peak = std::fmax(left.process(l[i]), right.process(r[i]));
            benchmark::DoNotOptimize(peak);
        }
    }
    per_frame(state);
}
BENCHMARK(BM_TruePeakMeterStereo);

// The output rack's way: one call per channel and 64-frame block.
void BM_TruePeakMeterStereoBlock(benchmark::State& state) {
    fx_core::TruePeakMeter left;
    fx_core::TruePeakMeter right;
    const std::vector<float> l = programme(kBlock, 0.9f, 0.0);
    const std::vector<float> r = programme(kBlock, 0.8f, 0.5);
    for (auto _ : state) {
        // The last slice starts at 448 and ends exactly at 512; subspan requires that offset plus
        // count stay inside the span.
        for (std::size_t i = 0; i < kBlock; i += 64) {
            float peak = std::fmax(left.process_block(std::span(l).subspan(i, 64)),
                                   right.process_block(std::span(r).subspan(i, 64)));
            benchmark::DoNotOptimize(peak);
        }
    }
    per_frame(state);
}
BENCHMARK(BM_TruePeakMeterStereoBlock);

void BM_OutputRack(benchmark::State& state) {
    // The first argument is cast straight to the guard mode, so the registered values must be
    // valid enumerators.
    const auto mode = static_cast<fx_core::PeakGuardMode>(state.range(0));
    fx_core::OutputRack rack(kRate);
    rack.update(0.9f, true, fx_core::OutputControls{}, mode);
    const std::vector<float> l0 = programme(kBlock, 1.4f, 0.0);
    // mono:1 feeds the left programme to both channels.
    const std::vector<float> r0 = state.range(1) ? l0 : programme(kBlock, 1.1f, 0.5);
    std::vector<float> l(kBlock);
    std::vector<float> r(kBlock);
    for (auto _ : state) {
        // Restores the programme, since the rack works on these buffers and would otherwise be fed
        // its own output on the next pass. The sizes match, so the assignments reuse the storage
        // without allocating, but the copying is included in the reported time.
        l = l0;
        r = r0;
        rack.apply_master_gain(l, r);
        auto report = rack.process(l, r, false);
        benchmark::DoNotOptimize(report);
        benchmark::DoNotOptimize(l.data());
    }
    per_frame(state);
}
// The last two runs share a mode and differ only in the right channel's input, so comparing them
// shows what identical channels change.
BENCHMARK(BM_OutputRack)->Args({0, 0})->Args({1, 0})->Args({1, 1})->ArgNames({"true_peak", "mono"});

}  // namespace

BENCHMARK_MAIN();
