// The kit's buttons and notices in whole frames: a window draws dozens of
// buttons each frame, so a hundred of them (layout, hover animation, painting
// and description) must cost a small part of the 2 ms frame budget. Each
// iteration runs one frame of the context, pointer over the first widget.
#include <benchmark/benchmark.h>

#include <string>

#include "quorv_kit/buttons.hpp"
#include "quorv_kit/notice.hpp"
#include "quorv_kit/theme.hpp"
#include "toolkit/toolkit.hpp"

using namespace quorv_kit;

namespace {

constexpr int BUTTONS = 100;

template <class F>
void frames(benchmark::State& state, F&& draw) {
    toolkit::Context ctx;
    (void)ctx.set_fonts(toolkit::FontDefinitions::system_default());
    double time = 0.0;
    const auto frame = [&] {
        toolkit::RawInput raw;
        raw.time = time += 1.0 / 60.0;
        raw.screen_rect = toolkit::Rect::from_min_size({0, 0}, {1280, 800});
        raw.events.push_back(toolkit::event::PointerMoved{{14, 14}});
        ctx.run(std::move(raw), [&](const toolkit::Context& c) {
            install_theme(light_theme(), c);
            toolkit::Ui ui = toolkit::Ui::root(c);
            ui.horizontal_wrapped([&](toolkit::Ui& row) { draw(row); });
        });
    };
    frame();  // fonts rasterised, records created
    for (auto _ : state) frame();
    state.counters["widgets"] = BUTTONS;
}

void BM_KitButtonsFrame(benchmark::State& state) {
    frames(state, [](toolkit::Ui& ui) {
        for (int i = 0; i < BUTTONS; ++i) {
            KitButton b;
            b.label = "Save voice";
            b.variant = ButtonVariant(i % 5);
            b.size = ControlSize(i % 4);
            b.leading_icon = i % 3 == 0 ? icons::Plus : NO_ICON;
            kit_button(ui, b);
        }
    });
}
BENCHMARK(BM_KitButtonsFrame)->Unit(benchmark::kMicrosecond);

void BM_HoverButtonsFrame(benchmark::State& state) {
    frames(state, [](toolkit::Ui& ui) {
        for (int i = 0; i < BUTTONS; ++i) {
            HoverButton b;
            b.label = "Settings";
            b.icon = icons::Plus;
            b.variant = ButtonVariant(i % 5);
            b.size = HoverButtonSize(i % 5);
            if (i % 4 == 0) b.dot = Tone::Success;
            hover_button(ui, b);
        }
    });
}
BENCHMARK(BM_HoverButtonsFrame)->Unit(benchmark::kMicrosecond);

// Ten notices with an action and a cross: the heaviest of these layouts.
void BM_NoticesFrame(benchmark::State& state) {
    frames(state, [](toolkit::Ui& ui) {
        for (int i = 0; i < 10; ++i) {
            ui.allocate_ui_with_layout({400, 120}, toolkit::Layout::top_down(), [&](toolkit::Ui& col) {
                NoticeBanner n;
                n.title = "Update ready";
                n.body = "Version 2.4 was downloaded and checked; restart to install it.";
                n.action_label = "Restart";
                n.dismiss_label = "Dismiss";
                n.id_salt = std::uint64_t(i);
                n.tone = Tone(i % 5);
                n.dismissible = true;
                notice_banner(col, n);
            });
        }
    });
}
BENCHMARK(BM_NoticesFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
