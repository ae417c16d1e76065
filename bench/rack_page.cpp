// One frame of the rack page with all sixteen modules in the chain, every
// card expanded with its body (screen, knobs, choice selectors, section
// headers), in a 1280 × 800 window: the drawing pass and the tessellation of
// its shapes (Context::run gives back tessellated meshes). The goal for the
// whole window's frame is under 2 ms of CPU.
#include <benchmark/benchmark.h>

#include "brontavale/views/rack.hpp"
#include "quorv_kit/fonts.hpp"
#include "quorv_kit/theme.hpp"
#include "ui_frames.hpp"

namespace {

using namespace brontavale;

void BM_RackPageFrame(benchmark::State& state) {
    toolkit::Context ctx;
    (void)quorv_kit::register_kit_fonts(ctx);
    bv_engine::RackState rack = bv_engine::RackState::default_rack();
    rack.chain = {};
    for (std::size_t k = 0; k < bv_engine::MODULE_KIND_COUNT; ++k) {
        rack.chain.kinds[rack.chain.len++] = bv_engine::ModuleKind(k);
        rack.modules[k].enabled = k % 3 != 0;
    }
    bv_engine::StoredAudio draft;
    ShellView view;
    view.rack = &rack;
    view.audio_draft = &draft;
    view.audio_running = true;  // the lit switches breathe: an animated frame
    ViewState view_state;
    view_state.module_drawers.fill(DRAWER_EXPANDED);
    const quorv_kit::Theme theme = quorv_kit::dark_theme();
    // Warmed up first: fonts rasterised, animations running.
    bench_support::run_ui_frames(state, ctx, 5, [&](const toolkit::Context& c) {
        quorv_kit::install_theme(theme, c);
        toolkit::Ui root = toolkit::Ui::root(c);
        toolkit::Ui page = root.new_child(toolkit::UiBuilder{}.with_max_rect(toolkit::Rect::from_min_max({300, 20}, {980, 780})));
        ActionList actions;
        rack_drag_area(page, view, view_state, false, actions);
    });
}
BENCHMARK(BM_RackPageFrame)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
