// One frame of the voice browser with 1,000 user voices and the factory
// ones, filtered by a text that half of them match, in the side panel's
// column of a 1280 × 800 window: the drawing pass and the tessellation of its
// shapes. The names' lower case comes with the voice index, made once; the
// goal is a frame under 2 ms of CPU.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "brontavale/views/side.hpp"
#include "quorv_kit/fonts.hpp"
#include "quorv_kit/theme.hpp"
#include "ui_frames.hpp"

namespace {

using namespace brontavale;

void BM_VoiceBrowserFrame(benchmark::State& state) {
    toolkit::Context ctx;
    (void)quorv_kit::register_kit_fonts(ctx);
    std::vector<std::string> names;
    for (int i = 0; i < 1000; ++i) names.push_back((i % 2 ? "Deep Sub " : "Round Tone ") + std::to_string(i));
    const std::vector<VoiceListEntry> index = build_voice_index(names);
    bv_engine::RackState rack = bv_engine::RackState::default_rack();
    bv_engine::StoredAudio draft;
    ShellView view;
    view.rack = &rack;
    view.audio_draft = &draft;
    view.bank_listing = index;
    view.voice_name = "Deep Sub 501";
    view.voice_origin = VoiceOrigin::UserVoice;
    ViewState view_state;
    view_state.voice_filter = "sub";
    const quorv_kit::Theme theme = quorv_kit::dark_theme();
    // Warmed up first: fonts rasterised, layouts cached.
    bench_support::run_ui_frames(state, ctx, 5, [&](const toolkit::Context& c) {
        quorv_kit::install_theme(theme, c);
        toolkit::Ui root = toolkit::Ui::root(c);
        toolkit::Ui panel =
            root.new_child(toolkit::UiBuilder{}.with_max_rect(toolkit::Rect::from_min_max({0, 84}, {232, 731})));
        ActionList actions;
        side_panel(panel, view, view_state, actions);
    });
}
BENCHMARK(BM_VoiceBrowserFrame)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
