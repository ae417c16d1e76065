// Per-frame cost of the rack's module adapters at 48 kHz in 256-frame blocks.
// Items are stereo frames: mono kinds process both channels, as the chain
// would run them on a stereo pair, so ns per frame is 1e9 / items_per_second.
#include <benchmark/benchmark.h>

#include <array>
#include <random>
#include <string_view>
#include <vector>

#include "bv_engine/modules.hpp"

namespace {

// A single runner measures every module kind: it fills the control values from the kind's spec,
// applies them to two module instances and then processes the same noise block repeatedly. The
// module's channel mode decides whether both instances run, one per channel, or the left one takes
// the pair. The registrations at the end supply the kind and, for variants, one control to change.
constexpr float RATE = 48000.0f;
constexpr std::size_t BLOCK = 256;

// Defaults, with one control set to `value` when `key` is not empty.
void run_kind_with(benchmark::State& state, bv_engine::ModuleKind kind, std::string_view key, float value) {
    const auto spec = bv_engine::module_spec(kind);
    std::array<float, bv_engine::MAX_CONTROLS> values{};
    // The array has room for MAX_CONTROLS values, and a spec fills only its own first slots; the
    // rest stay zero.
    for (std::size_t i = 0; i < spec.controls.size(); ++i) values[i] = spec.controls[i].default_value;
    // The control is found by name, so reordering a spec does not break the variants. When the
    // lookup finds nothing, the defaults stand.
    if (const auto index = spec.control_index(key)) values[*index] = value;
    const auto left_module = bv_engine::make_bass_module(kind, RATE, 1024);
    const auto right_module = bv_engine::make_bass_module(kind, RATE, 1024);
    // Settings are applied once before timing, so the loop measures steady processing and not
    // parameter changes.
    left_module->apply(values, spec);
    right_module->apply(values, spec);
    // The fixed seed repeats the same noise in each run, so all kinds get identical input.
    std::mt19937 rng(1);
    std::uniform_real_distribution<float> dist(-0.5f, 0.5f);
    std::vector<float> source(BLOCK), left(BLOCK), right(BLOCK);
    for (float& s : source) s = dist(rng);
    for (auto _ : state) {
        // Processing is in place, so both channels are restored from the source each time;
        // otherwise the output would be fed back in. The two copies are included in the time.
        left = source;
        right = source;
        if (left_module->channel_mode() == bv_engine::ChannelMode::Mono) {
            left_module->process_mono(left);
            right_module->process_mono(right);
        } else {
            left_module->process_stereo(left, right);
        }
        benchmark::DoNotOptimize(left.data());
        benchmark::DoNotOptimize(right.data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * BLOCK));
}

void run_kind(benchmark::State& state, bv_engine::ModuleKind kind) { run_kind_with(state, kind, "", 0.0f); }

using K = bv_engine::ModuleKind;
// The second argument becomes the name suffix, as in run_kind/gate, and the remaining ones are
// passed to the runner.
BENCHMARK_CAPTURE(run_kind, gate, K::Gate);
BENCHMARK_CAPTURE(run_kind, comp, K::Comp);
BENCHMARK_CAPTURE(run_kind, drive, K::Drive);
BENCHMARK_CAPTURE(run_kind, eq, K::Eq);
BENCHMARK_CAPTURE(run_kind, cab, K::Cab);
BENCHMARK_CAPTURE(run_kind, preamp, K::Preamp);
BENCHMARK_CAPTURE(run_kind, limiter, K::Limiter);
BENCHMARK_CAPTURE(run_kind, chorus, K::Chorus);
BENCHMARK_CAPTURE(run_kind, delay, K::Delay);
BENCHMARK_CAPTURE(run_kind, reverb, K::Reverb);
BENCHMARK_CAPTURE(run_kind, octave_classic, K::Octave);
// Same kind as the line above with its engine control set to 1, so the pair compares the two
// settings.
BENCHMARK_CAPTURE(run_kind_with, octave_studio, K::Octave, "engine", 1.0f);
BENCHMARK_CAPTURE(run_kind, envelope_classic, K::Envelope);
BENCHMARK_CAPTURE(run_kind_with, envelope_studio, K::Envelope, "engine", 1.0f);
BENCHMARK_CAPTURE(run_kind, dynamic_eq, K::DynamicEq);
BENCHMARK_CAPTURE(run_kind, expander, K::Expander);
BENCHMARK_CAPTURE(run_kind, acoustic_room, K::AcousticRoom);
BENCHMARK_CAPTURE(run_kind, stereo_image, K::StereoImage);
BENCHMARK_CAPTURE(run_kind_with, stereo_image_wide, K::StereoImage, "width", 1.5f);

}  // namespace

BENCHMARK_MAIN();
