// The shell's OpenGL frame of the default window (1180 × 760) while the
// audio runs and nothing is touched: the switches breathe, the chain's dots
// run and the live screens move. Each iteration is the views' pass with its
// tessellation, then llvmpipe drawing it: whole (as every frame did once),
// into the renderer's own kept picture only where it changed and the copy of
// that picture out (where the window system cannot copy part of a back
// buffer), or in place into a target that keeps the last frame (the shell's
// never-swapped back buffer), over the opaque background or the window's
// own, which is not. Process CPU time, llvmpipe's threads included:
// run it pinned to one processor to read what a frame costs a machine
// without a GPU.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "brontavale/views/chrome.hpp"
#include "brontavale/views/palette.hpp"
#include "quorv_kit/cjk_font.hpp"
#include "gl_peer.hpp"

namespace {

using namespace brontavale;

constexpr float WIDTH = 1180.0f, HEIGHT = 760.0f;

enum class Path { Whole, Kept, InPlace };

// The window's own background is not opaque: it is cleared unblended.
constexpr std::uint32_t OPAQUE = 0xff1b1b1bu, TRANSLUCENT = 0xb4080808u;

void shell_frames(benchmark::State& state, Path path, std::uint32_t background = OPAQUE) {
    auto peer = raster_peer::GlPeer::create();
    if (!peer) {
        state.SkipWithError(peer.error().c_str());
        return;
    }
    toolkit::Context ctx;
    const ThemeChoice theme{true, false, appearance_core::ThemeMode::Dark, appearance_core::Accent::Teal};
    (void)quorv_kit::cjk_font_data();  // a program's fonts once its CJK search has ended
    install_app_theme(ctx, theme);
    const bv_engine::RackState rack = bv_engine::RackState::default_rack();
    const std::vector<VoiceListEntry> listing{{"Studio DI", false}, {"Finger Warmth", false}};
    ShellView view;
    view.voice_name = "Studio DI";
    view.bank_listing = listing;
    view.status_text = "Ready";
    view.routing_text = "-60 dB out · 5.3 ms buffer · live";
    view.rack = &rack;
    view.theme_choice = theme;
    view.voice_origin = VoiceOrigin::FactoryVoice;
    view.audio_running = true;
    view.input_available = true;
    ViewState view_state;
    const auto ui = [&](const toolkit::Context& c) {
        apply_app_theme(c, theme);
        ViewState pass = view_state;
        ActionList actions = draw_shell(c, view, pass, ActionList{});
        benchmark::DoNotOptimize(actions.actions.data());
    };
    double time = 0.0;
    std::uint64_t presented = 0;
    const auto frame = [&] {
        toolkit::RawInput raw;
        raw.time = time += 1.0 / 60.0;
        raw.screen_rect = toolkit::Rect::from_min_size({0, 0}, {WIDTH, HEIGHT});
        toolkit::FullOutput out = ctx.run(std::move(raw), ui);
        (*peer)->set_textures(out.textures_delta);
        const auto w = std::size_t(WIDTH), h = std::size_t(HEIGHT);
        switch (path) {
            case Path::Whole:
                (*peer)->draw(w, h, 1.0f, background, out.primitives);
                ++presented;
                break;
            case Path::Kept: presented += (*peer)->draw_kept(w, h, 1.0f, background, out.primitives, true); break;
            case Path::InPlace: presented += (*peer)->draw_in_place(w, h, 1.0f, background, out.primitives); break;
        }
        (*peer)->free_textures(out.textures_delta);
        ctx.recycle_primitives(std::move(out.primitives));
    };
    for (int i = 0; i < 30; ++i) frame();  // fonts rasterised, the layout settled
    presented = 0;
    for (auto _ : state) frame();
    state.counters["presented"] = benchmark::Counter(double(presented), benchmark::Counter::kAvgIterations);
}

void BM_ShellFrameWhole(benchmark::State& state) { shell_frames(state, Path::Whole); }
void BM_ShellFrameKept(benchmark::State& state) { shell_frames(state, Path::Kept); }
void BM_ShellFrameInPlace(benchmark::State& state) { shell_frames(state, Path::InPlace); }
void BM_ShellFrameInPlaceTranslucent(benchmark::State& state) { shell_frames(state, Path::InPlace, TRANSLUCENT); }
BENCHMARK(BM_ShellFrameWhole)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(BM_ShellFrameKept)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(BM_ShellFrameInPlace)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(BM_ShellFrameInPlaceTranslucent)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

}  // namespace

BENCHMARK_MAIN();
