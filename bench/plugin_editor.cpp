// The plug-in editor's tick at its default size, 1180 × 760: the change
// test, and when something changed the frame, its CPU rendering and the copy
// the window keeps of it. The host's 16 ms timer runs it, so a tick where
// one knob moves should stay within 4 ms of CPU, and one where nothing
// changed within 1 ms. The renderer spreads a frame over worker threads, so
// the time is the whole process's CPU, not the calling thread's.
#include "brontavale/plugin/editor_state.hpp"
#include "brontavale/plugin/embedded_editor.hpp"
#include "brontavale/plugin/parameters.hpp"

#include <benchmark/benchmark.h>

#include <filesystem>

namespace {

using namespace brontavale::plugin;

constexpr std::uint32_t W = 1180, H = 760;

struct Editor {
    std::shared_ptr<ParamStore> store = std::make_shared<ParamStore>(48000);
    std::shared_ptr<EditQueue> queue = std::make_shared<EditQueue>(store, std::make_shared<HandlerSlot>());
    std::unique_ptr<EditorCore> core;
    std::vector<std::uint32_t> posted = std::vector<std::uint32_t>(std::size_t(W) * H);

    Editor() {
        const auto data = std::filesystem::temp_directory_path() / "bench-plugin-editor";
        core = new_editor_core(std::make_unique<EditorState>(queue, BankEnvironment{data}), W, H, 1.0f, true);
        // Settled: fonts uploaded, first frames drawn.
        for (int i = 0; i < 5; ++i) run_editor_tick(*core, {}, true);
    }
    bool tick() {
        const EditorFrame frame = run_editor_tick(*core, {});
        if (frame.drawn) std::copy(core->pixels.begin(), core->pixels.end(), posted.begin());
        return frame.drawn;
    }
};

void BM_EditorTickOneKnobMoves(benchmark::State& state) {
    Editor editor;
    const std::uint32_t id = *param_index_of({ParamKind::ModuleControl, 3, 0});  // an EQ band
    float value = 0.2f;
    std::int64_t drawn = 0;
    for (auto _ : state) {
        value = value > 0.8f ? 0.2f : value + 0.01f;
        editor.store->store_param_from_host(id, value);
        drawn += editor.tick() ? 1 : 0;
    }
    state.counters["frames"] = benchmark::Counter(double(drawn), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_EditorTickOneKnobMoves)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

void BM_EditorTickNothingChanged(benchmark::State& state) {
    Editor editor;
    editor.tick();
    // Past every animation's end, so that no repaint is due.
    editor.core->repaint_deadline.reset();
    std::int64_t drawn = 0;
    for (auto _ : state) drawn += editor.tick() ? 1 : 0;
    state.counters["frames"] = benchmark::Counter(double(drawn), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_EditorTickNothingChanged)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();

}  // namespace

BENCHMARK_MAIN();
