// The engine's data model off the audio thread: voice documents through the
// codec and the rack conversions, and the knob conversions every visible
// control runs each frame.
#include "bv_engine/codec.hpp"
#include "bv_engine/presets.hpp"

#include <benchmark/benchmark.h>

#include <string>

namespace {

// Supplies the shared input of the document and rack benchmarks: a factory voice with two more
// modules and another guard mode, so there is more to convert than in the plain voice. The factory
// result is dereferenced directly, so the name must be that of an existing voice. The knob
// benchmarks below do not use it and walk the module catalog instead.
bv_engine::RackState busy_rack() {
    bv_engine::RackState rack = *bv_engine::factory_voice_rack("Modern Metal");
    rack.insert_module(bv_engine::ModuleKind::Expander);
    rack.insert_module(bv_engine::ModuleKind::StereoImage);
    rack.guard_mode = bv_engine::GUARD_MODE_TRUE_PEAK;
    return rack;
}

void BM_WritePresetDocument(benchmark::State& state) {
    // The document is made once outside the loop, so only writing it is timed.
    const auto doc = bv_engine::PresetDocument::from_rack("Modern Metal", busy_rack());
    for (auto _ : state) benchmark::DoNotOptimize(bv_engine::write_preset_document(doc));
}
BENCHMARK(BM_WritePresetDocument);

void BM_ParsePresetDocument(benchmark::State& state) {
    const std::string text =
        bv_engine::write_preset_document(bv_engine::PresetDocument::from_rack("Modern Metal", busy_rack()));
    for (auto _ : state) benchmark::DoNotOptimize(bv_engine::parse_preset_document(text));
    // Counting the text's bytes adds a throughput figure, which stays comparable when the document
    // grows.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ParsePresetDocument);

void BM_RackToDocumentAndBack(benchmark::State& state) {
    const bv_engine::RackState rack = busy_rack();
    for (auto _ : state) {
        // Both directions are timed together, starting from the same unchanged rack on every pass.
        const auto doc = bv_engine::PresetDocument::from_rack("Modern Metal", rack);
        benchmark::DoNotOptimize(doc.to_rack());
    }
}
BENCHMARK(BM_RackToDocumentAndBack);

void BM_SanitizeRack(benchmark::State& state) {
    bv_engine::RackState rack = busy_rack();
    for (auto _ : state) {
        // Works in place on one rack, so from the second iteration on it receives its own earlier
        // result; the time is that of a rack already sanitized.
        rack.sanitize();
        benchmark::DoNotOptimize(rack);
    }
}
BENCHMARK(BM_SanitizeRack);

// All 174 controls: clamp, to position and back.
void BM_KnobConversionsAllControls(benchmark::State& state) {
    float position = 0.37f;
    for (auto _ : state) {
        for (const auto& spec : bv_engine::MODULE_CATALOG) {
            for (const auto& control : spec.controls) {
                const float v = control.from_position(position);
                // Each position feeds the next control, so no conversion can be dropped and one
                // DoNotOptimize per pass suffices. The scaling maps 0..1 to 0.25..0.75, away from
                // the ends of the range: 0.37 becomes 0.435.
                position = control.to_position(control.clamp(v)) * 0.5f + 0.25f;
            }
        }
        benchmark::DoNotOptimize(position);
    }
}
BENCHMARK(BM_KnobConversionsAllControls);

void BM_ValueTextAllControls(benchmark::State& state) {
    for (auto _ : state) {
        for (const auto& spec : bv_engine::MODULE_CATALOG) {
            // Formats the default value of each control; every text is consumed separately because
            // none depends on another.
            for (const auto& control : spec.controls) benchmark::DoNotOptimize(control.value_text(control.default_value));
        }
    }
}
BENCHMARK(BM_ValueTextAllControls);

}  // namespace

BENCHMARK_MAIN();
