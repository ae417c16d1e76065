// The menu bar with one open menu in whole frames: four titles and a menu of
// twenty rows (layout, row registration and width alignment, keyboard
// navigation, highlight animation, painting and tessellation) must stay under
// 0.3 ms a frame. Each iteration runs one frame; the pointer rests on a row.
#include <benchmark/benchmark.h>

#include <array>
#include <string>

#include "quorv_kit/menus.hpp"
#include "quorv_kit/theme.hpp"
#include "toolkit/toolkit.hpp"

using namespace quorv_kit;

namespace {

constexpr int ROWS = 20;

void BM_MenuBarWithOpenMenuFrame(benchmark::State& state) {
    toolkit::Context ctx;
    (void)ctx.set_fonts(toolkit::FontDefinitions::system_default());
    const Theme theme = light_theme();
    std::array<std::string, ROWS> labels;
    for (int i = 0; i < ROWS; ++i) labels[std::size_t(i)] = "Menu entry " + std::to_string(i + 1);
    bool opened = false;
    double time = 0.0;
    const auto frame = [&] {
        toolkit::RawInput raw;
        raw.time = time += 1.0 / 60.0;
        raw.screen_rect = toolkit::Rect::from_min_size({0, 0}, {1280, 800});
        raw.events.push_back(toolkit::event::PointerMoved{{120, 150}});
        toolkit::FullOutput out = ctx.run(std::move(raw), [&](const toolkit::Context& c) {
            install_theme(theme, c);
            toolkit::Ui ui = toolkit::Ui::root(c);
            menu_bar(ui, toolkit::MenuConfig{menu_popup_style(theme)}, [&](toolkit::Ui& bar) {
                for (const char* title : {"Voice", "Edit", "View", "Help"}) {
                    if (!opened) {
                        toolkit::open_popup(c, bar.next_auto_id().with("popup"));
                        opened = true;
                    }
                    menu_button(bar, title, [&](toolkit::Ui& menu, const MenuContext& m) {
                        menu_keyboard_scope(menu, m, [&](toolkit::Ui& rows) {
                            for (int i = 0; i < ROWS; ++i) {
                                MenuRow row = menu_label_text(labels[std::size_t(i)]);
                                row.icon = icons::Plus;
                                row.shortcut = i % 4 == 0 ? std::optional(toolkit::KeyboardShortcut{toolkit::Modifiers{.ctrl = true}, toolkit::Key::S})
                                                          : std::nullopt;
                                row.enabled = i % 7 != 3;
                                menu_row(rows, row);
                            }
                        });
                    });
                }
            });
        });
        ctx.recycle_primitives(std::move(out.primitives));
    };
    for (int i = 0; i < 4; ++i) frame();  // fonts rasterised, the menu measured and shown
    if (!toolkit::any_popup_open(ctx)) state.SkipWithError("the menu did not open");
    for (auto _ : state) frame();
    state.counters["rows"] = ROWS;
}
BENCHMARK(BM_MenuBarWithOpenMenuFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
