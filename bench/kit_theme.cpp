// The theme lookups: nearly every widget asks for its theme each frame, from
// deep inside the ui stack, so a lookup at depth 10 must stay under 300 ns and
// must not allocate. The install runs once a frame and is skipped when
// nothing changed. Allocations are counted and reported per call.
#include <benchmark/benchmark.h>

#include "quorv_kit/state.hpp"
#include "quorv_kit/theme.hpp"
#include "test_support/alloc_counter.hpp"

using namespace quorv_kit;

namespace {

constexpr int DEPTH = 10;  // ui-stack frames, the root included

// A context holding a few hundred other records, as a full window keeps.
void fill_store(const toolkit::Context& ctx) {
    for (int i = 0; i < 400; ++i) store_flag(ctx, Id::from_text("flag").with_index(std::uint64_t(i)), true);
}

// Runs `f(innermost ui)` `DEPTH` frames deep; with `tagged`, the frame under
// the root carries a scoped theme (the walk goes almost all the way up).
template <class F>
void nest(toolkit::Ui& ui, int depth, F&& f) {
    if (depth <= 1) {
        f(ui);
        return;
    }
    ui.scope([&](toolkit::Ui& child) { nest(child, depth - 1, f); });
}

template <class F>
void in_frame(toolkit::Context& ctx, bool tagged, F&& f) {
    toolkit::RawInput raw;
    ctx.run(std::move(raw), [&](const toolkit::Context& c) {
        toolkit::Ui root = toolkit::Ui::root(c);
        if (tagged) {
            with_scoped_theme(root, dark_theme(), root.style(), [&](toolkit::Ui& ui) { nest(ui, DEPTH - 1, f); });
        } else {
            nest(root, DEPTH, f);
        }
    });
}

void report_allocations(benchmark::State& state, std::size_t allocations) {
    state.counters["allocs_per_call"] = benchmark::Counter(double(allocations), benchmark::Counter::kAvgIterations);
}

void lookup(benchmark::State& state, bool tagged, bool edited_style) {
    toolkit::Context ctx;
    fill_store(ctx);
    install_theme(light_theme(), ctx);
    in_frame(ctx, tagged, [&](toolkit::Ui& ui) {
        // An edited style is another object: every followed setting is compared.
        if (edited_style) ui.style_mut().spacing.indent = 20.0f;
        test_support::AllocationWindow window;
        for (auto _ : state) benchmark::DoNotOptimize(scoped_theme(ui));
        report_allocations(state, window.count());
    });
}

// The innermost tag is near the root: the walk passes nine frames.
void BM_ScopedThemeTagged(benchmark::State& state) { lookup(state, true, false); }
BENCHMARK(BM_ScopedThemeTagged);

// No tag anywhere: the whole stack, then the installed record.
void BM_ScopedThemeInstalled(benchmark::State& state) { lookup(state, false, false); }
BENCHMARK(BM_ScopedThemeInstalled);

// The installed theme followed to a style changed after the install.
void BM_ScopedThemeFollowingAnEditedStyle(benchmark::State& state) { lookup(state, false, true); }
BENCHMARK(BM_ScopedThemeFollowingAnEditedStyle);

void BM_ContextTheme(benchmark::State& state) {
    toolkit::Context ctx;
    fill_store(ctx);
    install_theme(dark_theme(), ctx);
    test_support::AllocationWindow window;
    for (auto _ : state) benchmark::DoNotOptimize(context_theme(ctx));
    report_allocations(state, window.count());
}
BENCHMARK(BM_ContextTheme);

// The once-a-frame install of an unchanged theme: the skip test alone.
void BM_InstallThemeUnchanged(benchmark::State& state) {
    toolkit::Context ctx;
    fill_store(ctx);
    const Theme theme = dark_theme();
    install_theme(theme, ctx);
    test_support::AllocationWindow window;
    for (auto _ : state) install_theme(theme, ctx);
    report_allocations(state, window.count());
}
BENCHMARK(BM_InstallThemeUnchanged);

}  // namespace
BENCHMARK_MAIN();
