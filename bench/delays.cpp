// Per-frame cost of the stereo delay and pattern delay nodes at 48 kHz.
// Items are stereo frames, so ns per frame is 1e9 / items_per_second.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>

#include "fx_core/pattern_delay.hpp"
#include "fx_core/stereo_delay.hpp"

namespace {

using namespace fx_core;

constexpr std::size_t BLOCK = 256;
constexpr double RATE = 48000.0;
constexpr double TEMPO = 120.0;

std::array<float, BLOCK> make_input(std::uint64_t seed) {
    std::array<float, BLOCK> in{};
    std::uint64_t s = seed;
    for (float& v : in) {
        s = s * 6364136223846793005ull + 1442695040888963407ull;
        v = static_cast<float>(static_cast<double>(s >> 11) * (1.0 / 9007199254740992.0) - 0.5);
    }
    return in;
}

// Defaults, with ducking on so every stage runs.
void BM_StereoDelayProcess(benchmark::State& state) {
    std::array<double, STEREO_DELAY_VALUE_COUNT> values{};
    for (std::size_t i = 0; i < values.size(); ++i) values[i] = STEREO_DELAY_DESCRIPTORS[i].default_value;
    values[9] = 12.0;   // ducking depth
    values[11] = 1.4;   // wet width
    StereoDelayState delay = prepare_stereo_delay(*stereo_delay_storage(RATE), values);
    const auto in_l = make_input(1), in_r = make_input(2);
    for (auto _ : state) {
        for (std::size_t i = 0; i < BLOCK; ++i) {
            benchmark::DoNotOptimize(process_stereo_delay(delay, in_l[i], in_r[i], TEMPO));
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * BLOCK));
}
BENCHMARK(BM_StereoDelayProcess);

// Argument: number of taps with a level (the defaults use four).
void BM_PatternDelayProcess(benchmark::State& state) {
    std::array<double, PATTERN_DELAY_VALUE_COUNT> values{};
    for (std::size_t i = 0; i < values.size(); ++i) values[i] = PATTERN_DELAY_DESCRIPTORS[i].default_value;
    for (std::size_t k = 0; k < PATTERN_TAPS; ++k) values[15 + 3 * k] = k < static_cast<std::size_t>(state.range(0)) ? 0.4 : 0.0;
    values[9] = 9000.0;  // wet high cut on
    PatternDelayState delay = prepare_pattern_delay(*pattern_delay_storage(RATE), values);
    const auto in_l = make_input(3), in_r = make_input(4);
    for (auto _ : state) {
        for (std::size_t i = 0; i < BLOCK; ++i) {
            benchmark::DoNotOptimize(process_pattern_delay(delay, in_l[i], in_r[i], TEMPO));
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * BLOCK));
}
BENCHMARK(BM_PatternDelayProcess)->Arg(4)->Arg(8);

}  // namespace

BENCHMARK_MAIN();
