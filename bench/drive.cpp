// Per-frame cost of the drive processors at 48 kHz. Items are stereo frames
// (the mono drive stage and oversampler run one instance per channel), so ns
// per stereo frame is 1e9 / items_per_second.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "fx_core/distortion.hpp"
#include "fx_core/harmonic_drive.hpp"
#include "fx_core/oversample.hpp"

namespace {

using namespace fx_core;

// Each benchmark here builds its processors and noise input before the timing loop, so only
// processing and the buffer copies next to it are measured. The block cases refill their working
// buffers on every iteration, while the per-sample cases read one interleaved array with left at
// even and right at odd indices. Every case reports BLOCK items per iteration, one item being a
// left and a right sample together, which keeps the rates comparable.
constexpr std::size_t BLOCK = 256;

// Steps a 64-bit congruential generator whose unsigned overflow wraps by definition, so a seed
// gives the same samples on every run. The top 53 bits, scaled by 2^-53, fill a double exactly;
// subtracting 0.5 centres the noise, giving values from -0.5 to 0.5.
std::vector<float> make_input(std::size_t n, std::uint64_t seed) {
    std::vector<float> in(n);
    std::uint64_t s = seed;
    for (float& v : in) {
        s = s * 6364136223846793005ull + 1442695040888963407ull;
        v = static_cast<float>(static_cast<double>(s >> 11) * (1.0 / 9007199254740992.0) - 0.5);
    }
    return in;
}

// Two mono stages over blocks of 256; arg 0 = oversampling choice, arg 1 = curve.
void BM_DriveStageStereo(benchmark::State& state) {
    DriveStageSettings s;
    s.oversampling = static_cast<std::uint8_t>(state.range(0));
    s.curve = static_cast<DriveCurve>(state.range(1));
    s.tone = 0.7f;
    // Each channel has its own stage, so whatever state one builds up never mixes with the
    // other's. Both stay alive across iterations, so the timing covers continuous running rather
    // than a fresh start.
    DriveStage left(48000.0f, s), right(48000.0f, s);
    const std::vector<float> in_l = make_input(BLOCK, 1), in_r = make_input(BLOCK, 2);
    std::vector<float> l(BLOCK), r(BLOCK);
    for (auto _ : state) {
        // The stages overwrite their buffer, so the input is copied in again each time; otherwise
        // every pass would process the previous output. The sizes already match, so the assignment
        // does not allocate, but the copy is part of the measured time.
        l = in_l;
        r = in_r;
        left.process(l);
        right.process(r);
        benchmark::DoNotOptimize(l.data());
        benchmark::DoNotOptimize(r.data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * BLOCK));
}
// The first three pairs vary the oversampling choice with curve 1 fixed. The rest hold choice 2
// and go through the other curves, so the two costs can be read separately.
BENCHMARK(BM_DriveStageStereo)
    ->ArgNames({"choice", "curve"})
    ->Args({0, 1})
    ->Args({1, 1})
    ->Args({2, 1})
    ->Args({2, 0})
    ->Args({2, 2})
    ->Args({2, 3})
    ->Args({2, 4})
    ->Args({2, 5})
    ->Args({2, 6});

// The oversampler alone around an identity shaper; arg = choice.
void BM_OversamplerBlockStereo(benchmark::State& state) {
    const auto choice = static_cast<std::uint8_t>(state.range(0));
    Oversampler left(choice), right(choice);
    const std::vector<float> in_l = make_input(BLOCK, 3), in_r = make_input(BLOCK, 4);
    std::vector<float> l(BLOCK), r(BLOCK);
    // Leaves the samples as they are, so the time belongs to the oversampler. Passing the pointer
    // to DoNotOptimize makes the compiler assume the buffer is used here.
    auto identity = [](std::span<float> b) { benchmark::DoNotOptimize(b.data()); };
    for (auto _ : state) {
        l = in_l;
        r = in_r;
        left.process_block(l, identity);
        right.process_block(r, identity);
        benchmark::DoNotOptimize(l.data());
        benchmark::DoNotOptimize(r.data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * BLOCK));
}
BENCHMARK(BM_OversamplerBlockStereo)->Arg(1)->Arg(2);

void BM_OversamplerSample4xStereo(benchmark::State& state) {
    // Both instances are built for per-sample use, so this loop calls only process_sample_4x on
    // them.
    Oversampler left(2, Oversampler::PER_SAMPLE_ONLY), right(2, Oversampler::PER_SAMPLE_ONLY);
    const std::vector<float> in = make_input(2 * BLOCK, 5);
    for (auto _ : state) {
        for (std::size_t i = 0; i < BLOCK; ++i) {
            benchmark::DoNotOptimize(left.process_sample_4x(in[2 * i], [](float q) { return q; }));
            benchmark::DoNotOptimize(right.process_sample_4x(in[2 * i + 1], [](float q) { return q; }));
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * BLOCK));
}
BENCHMARK(BM_OversamplerSample4xStereo);

void BM_SoftClipStereo(benchmark::State& state) {
    // The shaper is constant and shared by both channels; only its last field changes, taking the
    // benchmark argument 0 to 3.
    const DriveShaper shaper{4.0f, 0.5f, static_cast<std::uint32_t>(state.range(0))};
    const std::vector<float> in = make_input(2 * BLOCK, 6);
    for (auto _ : state) {
        for (std::size_t i = 0; i < BLOCK; ++i) {
            benchmark::DoNotOptimize(soft_clip(shaper, in[2 * i]));
            benchmark::DoNotOptimize(soft_clip(shaper, in[2 * i + 1]));
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * BLOCK));
}
BENCHMARK(BM_SoftClipStereo)->DenseRange(0, 3);

void BM_SaturationProcess(benchmark::State& state) {
    std::array<double, SATURATION_VALUE_COUNT> values{};
    for (std::size_t i = 0; i < values.size(); ++i) values[i] = SATURATION_DESCRIPTORS[i].default_value;
    // Overrides one default by position, so it must come after the loop above and the index must
    // follow any reordering of SATURATION_DESCRIPTORS.
    values[7] = 0.7;
    SaturationNode node = prepare_saturation(48000.0f, values);
    const std::vector<float> in = make_input(2 * BLOCK, 7);
    for (auto _ : state) {
        for (std::size_t i = 0; i < BLOCK; ++i) benchmark::DoNotOptimize(process_saturation(node, in[2 * i], in[2 * i + 1]));
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * BLOCK));
}
BENCHMARK(BM_SaturationProcess);

void BM_HarmonicDriveProcess(benchmark::State& state) {
    std::array<double, HARMONIC_DRIVE_VALUE_COUNT> values{};
    for (std::size_t i = 0; i < values.size(); ++i) values[i] = HARMONIC_DRIVE_DESCRIPTORS[i].default_value;
    HarmonicDrive node = prepare_harmonic_drive(48000.0f, values);
    const std::vector<float> in = make_input(2 * BLOCK, 8);
    for (auto _ : state) {
        // One node takes both channels in a single call, so a call is one item. DoNotOptimize
        // keeps the result alive, as nothing else reads it.
        for (std::size_t i = 0; i < BLOCK; ++i) benchmark::DoNotOptimize(process_harmonic_drive(node, in[2 * i], in[2 * i + 1]));
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * BLOCK));
}
BENCHMARK(BM_HarmonicDriveProcess);

}  // namespace

BENCHMARK_MAIN();
