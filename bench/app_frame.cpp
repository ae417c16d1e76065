// The program's frame loop without a window: the first frame (the
// application made, its settings read, then one frame) and a steady frame
// (logic, drawing, the action pass and tessellation). No audio system, so
// the first frame measures no device start.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "quorv_kit/cjk_font.hpp"
#include "scratch.hpp"
#include "brontavale/shell/app.hpp"
#include "test_support/alloc_counter.hpp"

namespace {

using namespace brontavale;

toolkit::RawInput input_at(double time) {
    toolkit::RawInput raw;
    raw.time = time;
    raw.screen_rect = toolkit::Rect::from_min_size({0, 0}, {1180, 760});
    return raw;
}

AppEnvironment environment(const std::filesystem::path& dir) {
    AppEnvironment env;
    env.data_dir = dir;
    return env;
}

void run_frame(toolkit::Context& ctx, Application& app, double time) {
    toolkit::FullOutput out = ctx.run(input_at(time), [&](const toolkit::Context& c) {
        if (c.current_pass_index() == 0) app.frame_logic(c);
        app.draw_frame(c);
    });
    benchmark::DoNotOptimize(out.primitives.data());
    ctx.recycle_primitives(std::move(out.primitives));
}

void BM_FirstFrame(benchmark::State& state) {
    bv_test::ScratchDir dir(bv_test::memory_folder());
    bv_test::write_text(dir / "settings.json",
                        R"({"schemaVersion": 1, "audio": {"sampleRate": 48000, "bufferFrames": 256}})");
    for (auto _ : state) {
        toolkit::Context ctx;
        auto app = Application::create(ctx, environment(dir.path()));
        run_frame(ctx, *app, 0.0);
        state.PauseTiming();
        app.reset();  // the exit's joins are not the start's cost
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FirstFrame)->Unit(benchmark::kMillisecond)->Iterations(20);

// The steady frames of a program whose CJK search has ended: with the face.
struct SteadyApp {
    bv_test::ScratchDir dir{bv_test::memory_folder()};
    toolkit::Context ctx;
    std::unique_ptr<Application> app;
    double time = 0.0;

    SteadyApp() {
        (void)quorv_kit::cjk_font_data();
        app = Application::create(ctx, environment(dir.path()));
        for (int i = 0; i < 10; ++i) next_frame();
    }
    void next_frame() { run_frame(ctx, *app, time += 1.0 / 60.0); }
};

void BM_Frame(benchmark::State& state) {
    SteadyApp steady;
    test_support::AllocationWindow window;
    for (auto _ : state) steady.next_frame();
    state.counters["allocs_per_frame"] = benchmark::Counter(double(window.count()), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_Frame)->Unit(benchmark::kMicrosecond);

// The same frame as the idle program pays for it: between its frames the
// renderer, the X server and the audio server run on the core and push the
// frame's memory out of the caches. A 32 MiB walk (past the last-level
// cache) stands in for them; only the frame is timed.
// Apart, so that a cache simulator can be told to count it.
[[gnu::noinline]] std::uint64_t evict_caches(std::vector<std::uint64_t>& other) {
    std::uint64_t sum = 0;
    for (std::size_t i = 0; i < other.size(); i += 8) sum += other[i]++;
    return sum;
}

// Apart too, so that only the cold frames are counted, not the warm-up.
[[gnu::noinline]] void cold_frame(toolkit::Context& ctx, Application& app, double time) { run_frame(ctx, app, time); }

void BM_FrameCold(benchmark::State& state) {
    SteadyApp steady;
    std::vector<std::uint64_t> other(std::size_t{32} << 20 >> 3, 1);
    std::uint64_t sum = 0;
    test_support::AllocationWindow window;
    for (auto _ : state) {
        state.PauseTiming();
        sum += evict_caches(other);
        benchmark::DoNotOptimize(sum);
        state.ResumeTiming();
        cold_frame(steady.ctx, *steady.app, steady.time += 1.0 / 60.0);
    }
    state.counters["allocs_per_frame"] = benchmark::Counter(double(window.count()), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_FrameCold)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
