// The dispatcher's cost per frame: a knob drag queues many values of one
// control in a frame, and a long edit session must keep the history bounded.
#include "brontavale/state/dispatcher.hpp"

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

using namespace std::chrono_literals;
using bv_engine::ModuleKind;
using namespace brontavale;

// Time stands still until a benchmark moves t, so the dispatcher gets the same timestamps on every
// run, however long a pass really takes.
class StepClock final : public MonotonicClock {
public:
    Instant t{};
    Instant now() override { return t; }
};

// Services that do nothing: the pass itself is what is measured.
class NullStore final : public VoiceStore {
public:
    std::vector<std::string> list_bank() override { return {}; }
    std::expected<std::string, bv_engine::StorageError> bank_save(std::string_view name,
                                                                  const bv_engine::RackState&) override {
        return std::string(name);
    }
    std::optional<std::string> find_existing_voice(std::string_view) override { return std::nullopt; }
    std::expected<ResolvedVoice, std::string> resolve_voice(std::string_view, bv_engine::BankKind) override {
        return std::unexpected(std::string());
    }
    std::expected<bool, bv_engine::StorageError> delete_voice(std::string_view) override { return false; }
    std::expected<ImportedVoice, bv_engine::StorageError> import_voice_file(const std::filesystem::path&) override {
        return std::unexpected(bv_engine::StorageError::factory_name_taken());
    }
    std::expected<void, bv_engine::StorageError> export_voice_file(const std::filesystem::path&, std::string_view,
                                                                   const bv_engine::RackState&) override {
        return {};
    }
    std::expected<void, bv_engine::StorageError> open_voice_folder() override { return {}; }
};

class NullSettings final : public SettingsSink {
public:
    std::optional<std::string> request_settings_save(const bv_engine::StoredSettings&) override {
        return std::nullopt;
    }
};

class CountingAudio final : public AudioSink {
public:
    std::size_t published = 0;
    void publish_rack(const bv_engine::RackState& rack) override {
        // Passing the address on makes the rack count as used, so the optimiser cannot drop the
        // work of filling it.
        benchmark::DoNotOptimize(&rack);
        ++published;
    }
    void set_bypass(bool) override {}
    bool audio_active() override { return true; }
    void toggle_demo_riff() override {}
    void select_demo_riff(std::uint8_t) override {}
    // Hands out the member itself, so a change made through the reference is still there at the
    // next call.
    bv_engine::StoredAudio& audio_draft() override { return draft; }
    void start_audio_apply(AppState&) override {}
    bv_engine::StoredAudio draft;
    void start_device_query() override {}
};

class NullDialogs final : public FileDialogs {
public:
    std::expected<void, std::string> open_file_dialog(const FileDialogRequest&) override { return {}; }
};

class NullBundle final : public BundleExporter {
public:
    std::expected<std::string, brontavale::storage::Vst3ExportError> export_vst3_bundle(std::string_view, std::string_view,
                                                                               const std::filesystem::path&) override {
        return std::string();
    }
};

// Members are initialised in the order they are declared, so the clock, the sinks and files must
// stay above services, which is built from them.
struct Bench {
    StepClock clock;
    NullStore store;
    NullSettings settings;
    CountingAudio audio;
    NullDialogs dialogs;
    NullBundle bundle;
    AppFileJobs files{FileJobMode::Inline};
    AppServices services{clock, store, settings, audio, dialogs, bundle, files};
    AppState app;
};

// One frame of a fast drag: 100 values of one control, queued and applied.
void BM_PassOf100SetControl(benchmark::State& state) {
    // One Bench serves the whole run, so the undo history carries over from frame to frame and its
    // final size is what the counter reports.
    Bench b;
    const auto& spec = bv_engine::module_spec(ModuleKind::Comp).controls[0];
    int frame = 0;
    for (auto _ : state) {
        ActionList list;
        // The start value steps from minimum + 0 to minimum + 6 and then wraps, so each frame's
        // sweep differs from the one before: frame 0 runs from minimum to minimum + 0.99, frame 1
        // from minimum + 1 to minimum + 1.99, and frame 7 is back at minimum.
        const float base = spec.minimum + static_cast<float>(frame++ % 7);
        for (int i = 0; i < 100; ++i) {
            push_action(list, UiAction::set_control(0, base + 0.01f * static_cast<float>(i), ModuleKind::Comp));
        }
        apply_action(b.app, b.services, list);
        b.clock.t += 16ms;
    }
    state.counters["history"] = static_cast<double>(b.app.voice_session.history.undo.size());
}
BENCHMARK(BM_PassOf100SetControl)->Unit(benchmark::kMicrosecond);

// 10,000 frames of edits, each frame a pass. Alternating between controls
// defeats coalescing, so every frame pushes and the oldest entries fall off.
void BM_DragFrames(benchmark::State& state) {
    const auto controls = bv_engine::module_spec(ModuleKind::Comp).controls;
    std::size_t most = 0;
    for (auto _ : state) {
        // A fresh Bench per iteration starts each session with an empty history; building it is
        // part of the measured time.
        Bench b;
        for (int frame = 0; frame < 10000; ++frame) {
            ActionList list;
            const std::size_t control = static_cast<std::size_t>(frame % 2);
            // 50 is even, so each control keeps its own 25 positions: control 0 gets 0.00, 0.04 up
            // to 0.96 and control 1 gets 0.02, 0.06 up to 0.98. A control's position therefore
            // changes each time its turn comes.
            const float position = static_cast<float>(frame % 50) / 50.0f;
            push_action(list, UiAction::set_control(control, controls[control].from_position(position), ModuleKind::Comp));
            apply_action(b.app, b.services, list);
            b.clock.t += 16ms;
            // Sampled after every pass, because the size at the end would not show a history that
            // had grown and shrunk again.
            most = std::max(most, b.app.voice_session.history.undo.size());
        }
    }
    // Exactly HISTORY_LIMIT entries is allowed; one more marks the benchmark as failed.
    if (most > HISTORY_LIMIT) state.SkipWithError("history grew past its limit");
    state.counters["most_entries"] = static_cast<double>(most);
}
BENCHMARK(BM_DragFrames)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
