// A frame of a select popup over 500 options with a query typed: filtering,
// the keys, the visible rows of the scroll area, layout and tessellation.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "quorv_kit/select.hpp"
#include "quorv_kit/theme.hpp"
#include "test_support/ui_frames.hpp"
#include "toolkit/popup.hpp"
#include "toolkit/toolkit.hpp"

namespace {

namespace qk = quorv_kit;

// Measures redrawing an open, filtered select popup. Options owns the label and description
// strings along with the 500 options made from them, and it outlives every frame drawn. The
// benchmark draws once with the popup closed, opens it, sets the query, and draws three more
// untimed frames before the timed ones.
struct Options {
    std::vector<std::string> labels;
    std::vector<std::string> descriptions;
    std::vector<qk::SelectOption> options;
    Options() {
        labels.reserve(500);
        descriptions.reserve(500);
        for (int i = 0; i < 500; ++i) {
            labels.push_back("Output device " + std::to_string(i) + (i % 3 == 0 ? " (USB Interface)" : " (Built-in)"));
            descriptions.push_back(std::to_string(2 + i % 6) + " channels · 48 kHz");
        }
        // Both string lists are complete before this loop, so no string moves once an option has
        // been made from it.
        for (int i = 0; i < 500; ++i) {
            qk::SelectOption o;
            o.label = labels[std::size_t(i)];
            if (i % 4 == 0) o.description = descriptions[std::size_t(i)];
            o.icon = i % 2 == 0 ? qk::icons::Speaker : qk::NO_ICON;
            o.enabled = i % 7 != 3;
            options.push_back(o);
        }
    }
};

void BM_SelectPopupFiveHundredOptionsWithQuery(benchmark::State& state) {
    const Options data;
    toolkit::test::Frames f;
    (void)f.ctx.set_fonts(toolkit::FontDefinitions::system_default());
    std::string query;
    // Option 42 is enabled (42 % 7 is 0) and its label contains "USB" (42 % 3 is 0).
    std::optional<std::size_t> selection = 42;
    qk::Select select;
    // The select holds a pointer, so the later assignment to query reaches the next frame without
    // rebuilding it.
    select.query = &query;
    select.search_placeholder = "Search…";
    const qk::Theme theme = [] {
        qk::Theme t = qk::dark_theme();
        t.reduced_motion = true;
        return t;
    }();
    const auto draw = [&](const toolkit::Context& ctx) {
        qk::install_theme(theme, ctx);
        toolkit::Ui root = toolkit::Ui::root(ctx);
        qk::select_widget(root, select, selection, data.options);
    };
    f.frame(draw);
    // This id must equal the one the widget derives for its popup; otherwise the popup stays
    // closed and the check below reports it.
    toolkit::open_popup(f.ctx, toolkit::Ui::root(f.ctx).id().with_index(select.id_salt).with("popup"));
    query = "usb";
    for (int i = 0; i < 3; ++i) f.frame(draw);
    // No return is needed: after SkipWithError the timed loop runs no iterations.
    if (!toolkit::any_popup_open(f.ctx)) state.SkipWithError("the popup did not open");
    for (auto _ : state) {
        const toolkit::FullOutput& out = f.frame(draw);
        benchmark::DoNotOptimize(out.primitives.size());
    }
}
BENCHMARK(BM_SelectPopupFiveHundredOptionsWithQuery)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
