// One frame of the whole window as draw_shell draws it at 1280 × 800: the
// title bar with its menu bar, the deck, all sixteen modules in the chain
// with every card expanded, the settings window open over them, the two
// audio toasts and the status bar; the drawing pass and the tessellation of
// its shapes (Context::run gives back tessellated meshes), with the heap
// allocations a frame makes counted. The goal is at most 1 ms of CPU for the
// frame, and no allocation in a frame that changes nothing (a chrome test
// holds this window to the latter).
#include <benchmark/benchmark.h>

#include "fullest_window.hpp"
#include "quorv_kit/cjk_font.hpp"
#include "test_support/alloc_counter.hpp"
#include "ui_frames.hpp"

namespace {

using namespace brontavale;

void BM_WholeWindowWithSettingsAndToasts(benchmark::State& state) {
    toolkit::Context ctx;
    (void)quorv_kit::cjk_font_data();  // a program's fonts once its CJK search has ended
    // 0: the same window without the modal, for comparison.
    const test::FullestWindow window(state.range(0) != 0);
    install_app_theme(ctx, window.theme);
    // Warmed up first: fonts rasterised, the modal's entrance over.
    bench_support::run_ui_frames<test_support::AllocationWindow>(state, ctx, 30, [&](const toolkit::Context& c) {
        ActionList actions = window.draw(c);
        benchmark::DoNotOptimize(actions.actions.data());
    });
}
BENCHMARK(BM_WholeWindowWithSettingsAndToasts)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
