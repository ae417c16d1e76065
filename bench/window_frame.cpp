// One frame of the whole window as draw_shell draws it at 1280 × 800: the
// title bar with its menu bar, the deck, all sixteen modules in the chain
// with every card expanded, the settings window open over them, the two
// audio toasts and the status bar; the drawing pass and the tessellation of
// its shapes (Context::run gives back tessellated meshes), with the heap
// allocations a frame makes counted. The goal is at most 1 ms of CPU for the
// frame, and no allocation in a frame that changes nothing.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "brontavale/views/chrome.hpp"
#include "brontavale/views/palette.hpp"
#include "quorv_kit/cjk_font.hpp"
#include "test_support/alloc_counter.hpp"
#include "ui_frames.hpp"

namespace {

using namespace brontavale;

void BM_WholeWindowWithSettingsAndToasts(benchmark::State& state) {
    toolkit::Context ctx;
    const ThemeChoice theme{true, false, appearance_core::ThemeMode::Dark, appearance_core::Accent::Teal};
    (void)quorv_kit::cjk_font_data();  // a program's fonts once its CJK search has ended
    install_app_theme(ctx, theme);
    bv_engine::RackState rack = bv_engine::RackState::default_rack();
    rack.chain = {};
    for (std::size_t k = 0; k < bv_engine::MODULE_KIND_COUNT; ++k) {
        rack.chain.kinds[rack.chain.len++] = bv_engine::ModuleKind(k);
        rack.modules[k].enabled = k % 3 != 0;
    }
    const std::vector<VoiceListEntry> listing{{"Deep Dub", false}, {"Fretless Growl", false}, {"Mine", true}};
    const std::vector<std::string> inputs{"Scarlett 2i2 USB In", "Onboard In"};
    const std::vector<std::string> outputs{"Scarlett 2i2 USB Out", "Onboard Out"};
    bv_engine::StoredAudio draft{std::nullopt, std::string("Scarlett 2i2 USB Out"), 48000, 256};
    ShellView view;
    view.audio_message = "The output device stopped answering.";  // both toasts stand
    view.voice_name = "Fretless Growl";
    view.bank_listing = listing;
    view.status_text = "Ready";
    view.routing_text = "-60 dB out · 5.3 ms buffer · idle";
    view.voice_folder = "/home/bassist/.local/share/Varnok Software/Brontavale/presets";
    view.rack = &rack;
    view.audio_draft = &draft;
    view.input_devices = inputs;
    view.output_devices = outputs;
    view.theme_choice = theme;
    view.voice_origin = VoiceOrigin::FactoryVoice;
    view.unsaved = true;
    ViewState view_state;
    view_state.module_drawers.fill(DRAWER_EXPANDED);
    view_state.settings_open = state.range(0) != 0;  // 0: the same window without the modal, for comparison
    // Warmed up first: fonts rasterised, the modal's entrance over.
    bench_support::run_ui_frames<test_support::AllocationWindow>(state, ctx, 30, [&](const toolkit::Context& c) {
        apply_app_theme(c, theme);
        ViewState pass = view_state;
        ActionList actions = draw_shell(c, view, pass, ActionList{});
        benchmark::DoNotOptimize(actions.actions.data());
    });
}
BENCHMARK(BM_WholeWindowWithSettingsAndToasts)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
