// Per-frame cost of the modulation studio nodes at 48 kHz, default values.
// Items are stereo frames, so ns per stereo frame is 1e9 / items_per_second.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <span>
#include <vector>

#include "fx_core/detune.hpp"
#include "fx_core/flanger.hpp"
#include "fx_core/rotary.hpp"
#include "fx_core/stereo_motion.hpp"
#include "fx_core/stereo_phaser.hpp"
#include "fx_core/tremolo.hpp"

namespace {

using namespace fx_core;

// Every iteration of the timed loop covers this many frames, and the item counts multiply by the
// same constant, so both change together.
constexpr std::size_t BLOCK = 256;
constexpr float RATE = 48000.0f;

// Fills n samples from a 64-bit linear congruential generator, so the same seed gives the same
// signal in every run.
std::vector<float> make_input(std::size_t n, std::uint64_t seed) {
    std::vector<float> in(n);
    std::uint64_t s = seed;
    for (float& v : in) {
        // Unsigned overflow wraps, which serves as the generator's modulus of 2^64.
        s = s * 6364136223846793005ull + 1442695040888963407ull;
        // The shift keeps the top 53 bits, as many as a double holds exactly; the factor is 2^-53,
        // which scales them to 0..1, and the subtraction centres the noise on zero at a peak of
        // 0.5.
        v = static_cast<float>(static_cast<double>(s >> 11) * (1.0 / 9007199254740992.0) - 0.5);
    }
    return in;
}

// N is deduced from the descriptor table, so the array has the table's length and order, and an
// index into it picks the same parameter as in the table.
template <std::size_t N>
std::array<double, N> defaults_of(const ParameterDescriptor (&table)[N]) {
    std::array<double, N> v{};
    for (std::size_t i = 0; i < N; ++i) v[i] = table[i].default_value;
    return v;
}

// Times `step` over one block per iteration. The step must return a pair-like value, left then
// right. The callers' lambdas hold their node by reference, so its state runs on from block to
// block while the same input repeats.
template <class Step>
void run_frames(benchmark::State& state, Step&& step) {
    const auto left = make_input(BLOCK, 1);
    const auto right = make_input(BLOCK, 2);
    for (auto _ : state) {
        float acc = 0.0f;
        for (std::size_t i = 0; i < BLOCK; ++i) {
            const auto [l, r] = step(left[i], right[i]);
            // Summing both outputs keeps each channel's work alive, with a single DoNotOptimize
            // per block instead of one per frame.
            acc += l + r;
        }
        benchmark::DoNotOptimize(acc);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * BLOCK));
}

void BM_StereoMotionTremolo(benchmark::State& state) {
    auto node = StereoMotionState::create(defaults_of(TREMOLO_DESCRIPTORS), RATE, 0);
    run_frames(state, [&](float l, float r) { return process_stereo_motion(node, l, r, 120.0); });
}
BENCHMARK(BM_StereoMotionTremolo);

void BM_StereoMotionAutoPan(benchmark::State& state) {
    // Goes through the same process function as the tremolo; the descriptor table and this last
    // argument, 0 there, make the difference.
    auto node = StereoMotionState::create(defaults_of(AUTO_PAN_DESCRIPTORS), RATE, STEREO_MOTION_PAN);
    run_frames(state, [&](float l, float r) { return process_stereo_motion(node, l, r, 120.0); });
}
BENCHMARK(BM_StereoMotionAutoPan);

void BM_Flanger(benchmark::State& state) {
    auto node = prepare_flanger(*flanger_storage(RATE), defaults_of(FLANGER_DESCRIPTORS));
    run_frames(state, [&](float l, float r) { return process_flanger(node, l, r); });
}
BENCHMARK(BM_Flanger);

void BM_HarmonicTremolo(benchmark::State& state) {
    auto node = prepare_harmonic_tremolo(RATE, defaults_of(HARMONIC_TREMOLO_DESCRIPTORS));
    run_frames(state, [&](float l, float r) { return process_harmonic_tremolo(node, l, r, 120.0); });
}
BENCHMARK(BM_HarmonicTremolo);

void BM_StereoPhaser(benchmark::State& state) {
    auto node = prepare_stereo_phaser(RATE, defaults_of(STEREO_PHASER_DESCRIPTORS));
    run_frames(state, [&](float l, float r) { return process_stereo_phaser(node, l, r, 120.0); });
}
BENCHMARK(BM_StereoPhaser);

void BM_Rotary(benchmark::State& state) {
    RotaryValues v = defaults_of(ROTARY_DESCRIPTORS);
    // Has to be set before the node is prepared, because the values are handed over there.
    v[0] = 1.0;  // fast
    auto node = prepare_rotary(*rotary_storage(RATE), v);
    run_frames(state, [&](float l, float r) { return process_rotary(node, l, r); });
}
BENCHMARK(BM_Rotary);

void BM_StereoDetune(benchmark::State& state) {
    auto node = prepare_stereo_detune(*stereo_detune_storage(RATE), defaults_of(STEREO_DETUNE_DESCRIPTORS));
    run_frames(state, [&](float l, float r) { return process_stereo_detune(node, l, r); });
}
BENCHMARK(BM_StereoDetune);

}  // namespace

BENCHMARK_MAIN();
