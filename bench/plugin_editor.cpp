// The plug-in editor's tick at its default size, 1180 × 760: the change
// test, and when something changed the frame, its CPU rendering and the copy
// the window keeps of it. The host's 16 ms timer runs it, so a tick where
// one knob moves should stay within 2 ms of CPU, and one where nothing
// changed within 1 ms. An idle visible editor of a processing plug-in draws
// only its looping animations, at most 30 frames a second; in a host each
// such frame starts with cold caches, which the Cold variant imitates. The
// renderer spreads a frame over worker threads, so the time is the whole
// process's CPU, not the calling thread's.
#include "brontavale/plugin/editor/editor_state.hpp"
#include "brontavale/plugin/editor/embedded_editor.hpp"
#include "brontavale/plugin/parameters.hpp"
#include "silent_engine.hpp"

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
    std::uint64_t copied = 0;  // pixels

    Editor() {
        const auto data = std::filesystem::temp_directory_path() / "bench-plugin-editor";
        core = new_editor_core(std::make_unique<EditorState>(queue, BankEnvironment{data}), W, H, 1.0f, true);
        // Settled: fonts uploaded, first frames drawn.
        for (int i = 0; i < 5; ++i) run_editor_tick(*core, {}, true);
    }
    bool tick(std::optional<EditorClock::time_point> at = std::nullopt) {
        const EditorFrame frame = run_editor_tick(*core, {}, false, at);
        // As the window keeps it: only the rectangles the frame changed.
        for (const PixelRect& r : frame.changed) {
            copied += std::uint64_t(r.width) * r.height;
            for (std::uint32_t row = r.y; row < r.y + r.height; ++row) {
                const std::size_t at_row = std::size_t(row) * W + r.x;
                std::copy_n(core->pixels.begin() + std::ptrdiff_t(at_row), r.width, posted.begin() + std::ptrdiff_t(at_row));
            }
        }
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

// The plug-in processes, so the rack's signal and the switches' lights loop;
// nothing else changes. Each step is one animation frame, 1/30 s on.
struct Animating {
    Editor editor;
    test::SilentEngine engine;
    EditorClock::time_point at = EditorClock::now();

    Animating() {
        for (int i = 0; i < 10; ++i) step();  // running, its first frames drawn
        editor.copied = 0;
    }
    bool step() {
        editor.store->publish_engine_status(engine);
        at += std::chrono::microseconds(33333);
        editor.core->repaint_deadline = at;
        return editor.tick(at);
    }
};

void BM_EditorTickAnimationFrame(benchmark::State& state) {
    Animating a;
    std::int64_t drawn = 0;
    for (auto _ : state) drawn += a.step() ? 1 : 0;
    state.counters["frames"] = benchmark::Counter(double(drawn), benchmark::Counter::kAvgIterations);
    state.counters["copied_px"] = benchmark::Counter(double(a.editor.copied), benchmark::Counter::kAvgIterations);
    state.counters["layers"] = double(a.editor.core->renderer.new_layer_count);
    state.counters["tiles"] = double(a.editor.core->renderer.composited_tile_count);
}
BENCHMARK(BM_EditorTickAnimationFrame)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

// The same frames as a host draws them: a host's UI thread sleeps between
// two animation frames while its audio thread and other programs run, so a
// frame finds little of the editor's memory in the processor's caches. Each
// frame here comes after the caches were filled with other data.
void BM_EditorTickAnimationFrameCold(benchmark::State& state) {
    Animating a;
    std::vector<std::uint64_t> other(std::size_t(64) << 17);  // 64 MiB, past any cache
    std::uint64_t sum = 0;
    std::int64_t drawn = 0;
    for (auto _ : state) {
        state.PauseTiming();
        for (std::size_t i = 0; i < other.size(); i += 8) other[i] += sum;  // a word in every line
        sum += other[sum % other.size()];
        state.ResumeTiming();
        drawn += a.step() ? 1 : 0;
    }
    benchmark::DoNotOptimize(sum);
    state.counters["frames"] = benchmark::Counter(double(drawn), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_EditorTickAnimationFrameCold)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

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
