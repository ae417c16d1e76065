// Per-frame cost of the envelope filter and the dynamic EQ at 48 kHz. Each
// iteration runs one 1024-frame stereo block; ns_per_frame is the time per
// stereo frame.
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fx_core/dynamic_eq.hpp"
#include "fx_core/envelope_filter.hpp"

namespace {

// Both processors run through the same block loop, starting from their table defaults with only
// the stereo link changed by the argument. The loop replays decaying notes computed beforehand, so
// the timing contains no signal generation.
constexpr float kFs = 48000.0f;
constexpr std::size_t kBlock = 1024;
constexpr double kTwoPi = 6.283185307179586;

// Decaying bass notes with some upper content, so envelopes and gains move.
struct Signal {
    std::vector<float> left, right;
    Signal() : left(kBlock * 16), right(kBlock * 16) {
        for (std::size_t n = 0; n < left.size(); ++n) {
            const double t = static_cast<double>(n) / kFs;
            // The level restarts every 6000 samples, or 0.125 s, and falls with a time constant of
            // 1500 samples, reaching about exp(-4) = 0.018 before the next note. The sines use the
            // running time, so their phase does not restart with the note.
            const double decay = std::exp(-static_cast<double>(n % 6000) / 1500.0);
            left[n] = static_cast<float>(decay * (0.6 * std::sin(kTwoPi * 55.0 * t) + 0.2 * std::sin(kTwoPi * 2800.0 * t)));
            right[n] = static_cast<float>(decay * (0.5 * std::sin(kTwoPi * 82.0 * t) + 0.1 * std::sin(kTwoPi * 3100.0 * t)));
        }
    }
};

// Takes the processor as a callable so that both benchmarks share one loop. The buffer is 16
// blocks long and the offset advances by whole blocks, so offset + i stays inside it.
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
    // Frames per second, inverted to the time of one frame in seconds; the console scales it with
    // a suffix such as n.
    state.counters["ns_per_frame"] = benchmark::Counter(static_cast<double>(state.iterations() * kBlock),
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Deduces N from the descriptor table itself, so the value array has the table's length without a
// separate count constant.
template <std::size_t N>
std::array<double, N> defaults(const fx_core::ParameterDescriptor (&table)[N]) {
    std::array<double, N> v{};
    for (std::size_t i = 0; i < N; ++i) v[i] = table[i].default_value;
    return v;
}

void BM_EnvelopeFilter(benchmark::State& state) {
    auto v = defaults(fx_core::ENVELOPE_FILTER_DESCRIPTORS);
    // The index is a position in the descriptor table and must move with it. Arguments are whole
    // percentages, so 50 sets 0.5.
    v[12] = static_cast<double>(state.range(0)) / 100.0;  // stereo link
    fx_core::EnvelopeFilter node = fx_core::prepare_envelope_filter(kFs, v);
    run_blocks(state, [&](float l, float r) { return fx_core::process_envelope_filter(node, l, r); });
}
BENCHMARK(BM_EnvelopeFilter)->Arg(100)->Arg(50);

void BM_DynamicEq(benchmark::State& state) {
    auto v = defaults(fx_core::DYNAMIC_EQ_DESCRIPTORS);
    // The link has a different index here than in the envelope filter, because each table has its
    // own order.
    v[11] = static_cast<double>(state.range(0)) / 100.0;  // stereo link
    fx_core::DynamicEq node = fx_core::prepare_dynamic_eq(kFs, v);
    run_blocks(state, [&](float l, float r) { return fx_core::process_dynamic_eq(node, l, r); });
}
BENCHMARK(BM_DynamicEq)->Arg(100)->Arg(50);

}  // namespace

BENCHMARK_MAIN();
