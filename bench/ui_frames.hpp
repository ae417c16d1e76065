#pragma once
// The UI benchmarks' frame loop: passes of a 1280 × 800 window at 60 Hz, each
// one drawing pass and the tessellation of its shapes, the primitives handed
// back for reuse as the shells do.
#include <benchmark/benchmark.h>

#include <type_traits>
#include <utility>

#include "toolkit/context.hpp"

namespace bench_support {

// `warm_up` passes first (fonts rasterised, animations under way), then one
// pass of `ui_fn` per iteration. A program that links the allocation counter
// names its window type as `Counter` and reports allocations per frame.
template <class Counter = void, class UiFn>
void run_ui_frames(benchmark::State& state, toolkit::Context& ctx, int warm_up, UiFn&& ui_fn) {
    double time = 0.0;
    const auto frame = [&] {
        toolkit::RawInput raw;
        raw.time = time += 1.0 / 60.0;
        raw.screen_rect = toolkit::Rect::from_min_size({0, 0}, {1280, 800});
        toolkit::FullOutput out = ctx.run(std::move(raw), ui_fn);
        benchmark::DoNotOptimize(out.primitives.data());
        ctx.recycle_primitives(std::move(out.primitives));
    };
    for (int i = 0; i < warm_up; ++i) frame();
    if constexpr (std::is_void_v<Counter>) {
        for (auto _ : state) frame();
    } else {
        Counter window;
        for (auto _ : state) frame();
        state.counters["allocs_per_frame"] = benchmark::Counter(double(window.count()), benchmark::Counter::kAvgIterations);
    }
}

}  // namespace bench_support
