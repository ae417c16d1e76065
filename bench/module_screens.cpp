// One frame of sixteen live module screens, one per kind, at a card's width
// with running meters and the animation on: the painters, the frame and the
// tessellation of their shapes (Context::run gives back tessellated meshes).
#include <benchmark/benchmark.h>

#include "brontavale/views/palette.hpp"
#include "brontavale/views/screens.hpp"
#include "quorv_kit/fonts.hpp"
#include "quorv_kit/theme.hpp"
#include "ui_frames.hpp"

namespace {

using namespace brontavale;

void BM_SixteenLiveScreens(benchmark::State& state) {
    toolkit::Context ctx;
    (void)quorv_kit::register_kit_fonts(ctx);
    bv_engine::RackState rack = bv_engine::RackState::default_rack();
    for (auto& slot : rack.modules) slot.enabled = true;
    // The Studio engines draw their read-outs and texts.
    rack.set_control(bv_engine::ModuleKind::Octave, "engine", 1.0f);
    rack.set_control(bv_engine::ModuleKind::Envelope, "engine", 1.0f);
    MeterSnapshot meters;
    meters.input_db = -14.0f;
    meters.gain_reduction_db = 6.0f;
    meters.octave_readout = {41.2f, 0.9f};
    meters.envelope_readout = {820.0f, 1250.0f};
    const quorv_kit::Theme theme = quorv_kit::dark_theme();
    // Warmed up first: fonts rasterised, animations running.
    bench_support::run_ui_frames(state, ctx, 5, [&](const toolkit::Context& c) {
        quorv_kit::install_theme(theme, c);
        toolkit::Ui root = toolkit::Ui::root(c);
        for (std::size_t k = 0; k < bv_engine::MODULE_KIND_COUNT; ++k) {
            const auto kind = bv_engine::ModuleKind(k);
            const float x = 8.0f + float(k % 4) * 316.0f, y = 8.0f + float(k / 4) * 100.0f;
            toolkit::Ui cell = root.child_ui(toolkit::Rect::from_min_size({x, y}, {296.0f, 84.0f}), toolkit::Layout::top_down());
            module_screen(cell, std::uint8_t(kind), rack.modules[k], parse_hex_color(bv_engine::module_spec(kind).accent), meters, true,
                          false, 84.0f, 48000);
        }
    });
}
BENCHMARK(BM_SixteenLiveScreens)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
