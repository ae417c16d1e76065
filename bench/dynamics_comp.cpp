// Per-frame cost of the compressors; each iteration runs one 1024-frame block
// at 48 kHz, so the reported time per frame is time / 1024.
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <cstddef>
#include <vector>

#include "fx_core/compressor.hpp"
#include "fx_core/deesser.hpp"
#include "fx_core/multiband.hpp"

namespace {

// The benchmarks pass a per-frame callable to one shared loop, which feeds it a looping two-tone
// stereo signal and reports the rate. Processors are prepared before that loop starts and captured
// by reference, so their state carries on from block to block.
constexpr float kFs = 48000.0f;
constexpr std::size_t kBlock = 1024;

// Holds 16 blocks, 16384 frames or about 0.34 s, computed up front so that no sine is evaluated
// while timing. The channels use different tones and levels, peaking below 0.8 and 0.6, which
// gives a partial stereo link two unequal signals.
struct Signal {
    std::vector<float> left, right;
    Signal() : left(kBlock * 16), right(kBlock * 16) {
        for (std::size_t n = 0; n < left.size(); ++n) {
            const double t = static_cast<double>(n) / kFs;
            left[n] = static_cast<float>(0.6 * std::sin(6.283185307179586 * 55.0 * t) + 0.2 * std::sin(6.283185307179586 * 6500.0 * t));
            right[n] = static_cast<float>(0.5 * std::sin(6.283185307179586 * 82.0 * t) + 0.1 * std::sin(6.283185307179586 * 3100.0 * t));
        }
    }
};

// The static signal is built once per callable type, before the timed loop. The offset moves in
// whole blocks and the length is a multiple of kBlock, so the inner index needs no wrap: the last
// block starts at 15360 and ends at 16383.
template <class Frame>
void run_blocks(benchmark::State& state, Frame&& frame) {
    static const Signal signal;
    std::size_t offset = 0;
    for (auto _ : state) {
        for (std::size_t i = 0; i < kBlock; ++i) {
            const auto out = frame(signal.left[offset + i], signal.right[offset + i]);
            benchmark::DoNotOptimize(out);
        }
        offset = (offset + kBlock) % signal.left.size();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kBlock));
    // The rate flag gives frames per second and the invert flag turns that into seconds per frame.
    // For example, 1024 frames in 20.48 us give 2e-8, which the console shows as 20n.
    state.counters["ns_per_frame"] =
        benchmark::Counter(static_cast<double>(state.iterations() * kBlock), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_StudioCompressor(benchmark::State& state) {
    fx_core::StudioCompressor comp(kFs, {-24.0f, 4.0f, 10.0f, 120.0f, 6.0f, 3.0f});
    fx_core::DetectorSettings d;
    d.low_cut_hz = 60.0f;
    d.high_cut_hz = 8000.0f;
    d.peak_rms_blend = 0.5f;
    // The argument is a percentage because benchmark arguments are integers: 50 becomes 0.5.
    d.stereo_link = static_cast<float>(state.range(0)) / 100.0f;
    comp.set_detector(d);
    // Owner applies the gains as the graph's compressor node does at mix 1.
    run_blocks(state, [&](float l, float r) {
        const fx_core::CompressorOutput o = comp.process(l, r);
        return std::array<float, 2>{l * o.gain_left, r * o.gain_right};
    });
}
BENCHMARK(BM_StudioCompressor)->Arg(100)->Arg(50);

void BM_DeEsser(benchmark::State& state) {
    std::array<double, fx_core::DE_ESSER_VALUE_COUNT> v{};
    // Fill every slot from the table first; the override below is positional and would be lost if
    // it came earlier.
    for (std::size_t i = 0; i < v.size(); ++i) v[i] = fx_core::DE_ESSER_DESCRIPTORS[i].default_value;
    v[9] = 0.5;  // partial stereo link
    fx_core::DeEsser node = fx_core::prepare_de_esser(kFs, v);
    run_blocks(state, [&](float l, float r) { return fx_core::process_de_esser(node, l, r); });
}
BENCHMARK(BM_DeEsser);

void BM_Multiband(benchmark::State& state) {
    std::array<double, fx_core::MULTIBAND_VALUE_COUNT> v{};
    for (std::size_t i = 0; i < v.size(); ++i) v[i] = fx_core::MULTIBAND_DESCRIPTORS[i].default_value;
    v[3] = static_cast<double>(state.range(0)) / 100.0;  // stereo link
    fx_core::Multiband node = fx_core::prepare_multiband(kFs, v);
    run_blocks(state, [&](float l, float r) { return fx_core::process_multiband(node, l, r); });
}
BENCHMARK(BM_Multiband)->Arg(100)->Arg(50);

}  // namespace

BENCHMARK_MAIN();
