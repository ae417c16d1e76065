// The kit's per-frame state updates: every animated widget calls one each
// frame, so a steady-state call must stay far below a microsecond and must not
// allocate (the record already lives in the store). Allocations are counted
// with the test-support counter and reported per call.
#include <benchmark/benchmark.h>

#include "quorv_kit/animation.hpp"
#include "quorv_kit/state.hpp"
#include "test_support/alloc_counter.hpp"

using namespace quorv_kit;

namespace {

// A context with a few hundred other records, as a full window keeps, and one
// frame run so the input clock is set.
toolkit::Context busy_context(double time) {
    toolkit::Context ctx;
    for (int i = 0; i < 400; ++i) {
        store_flag(ctx, Id::from_text("flag").with_index(std::uint64_t(i)), true);
        update_transition_state(ctx, Id::from_text("other").with_index(std::uint64_t(i)), 1.0f, 0.0, 0.1f,
                                Easing::EaseOutCubic, false, true);
    }
    toolkit::RawInput raw;
    raw.time = time;
    ctx.run(std::move(raw), [](const toolkit::Context&) {});
    return ctx;
}

void report_allocations(benchmark::State& state, std::size_t allocations) {
    state.counters["allocs_per_call"] =
        benchmark::Counter(double(allocations), benchmark::Counter::kAvgIterations);
}

// The value is still moving: sampled, and a repaint is asked every call.
void BM_TransitionValueMoving(benchmark::State& state) {
    toolkit::Context ctx = busy_context(10.05);
    const Id id = Id::from_text("toggle");
    {
        // Start a 0.16 s move at t = 10; the context's clock stays at 10.05.
        update_transition_state(ctx, id.with("quorv-transition"), 0.0f, 9.0, 0.16f, Easing::EaseOutCubic, false, true);
        update_transition_state(ctx, id.with("quorv-transition"), 1.0f, 10.0, 0.16f, Easing::EaseOutCubic, false, true);
    }
    test_support::AllocationWindow window;
    for (auto _ : state) {
        benchmark::DoNotOptimize(transition_value(0.16f, Easing::EaseOutCubic, ctx, id, 1.0f, false, true));
    }
    report_allocations(state, window.count());
}
BENCHMARK(BM_TransitionValueMoving);

// Settled at its target: the common case of a widget at rest.
void BM_TransitionValueSettled(benchmark::State& state) {
    toolkit::Context ctx = busy_context(10.0);
    const Id id = Id::from_text("hover");
    transition_value(0.1f, Easing::EaseOutCubic, ctx, id, 1.0f, false, true);
    test_support::AllocationWindow window;
    for (auto _ : state) {
        benchmark::DoNotOptimize(transition_value(0.1f, Easing::EaseOutCubic, ctx, id, 1.0f, false, true));
    }
    report_allocations(state, window.count());
}
BENCHMARK(BM_TransitionValueSettled);

// The store update alone, on an already salted id.
void BM_UpdateTransitionState(benchmark::State& state) {
    toolkit::Context ctx = busy_context(0.0);
    const Id id = Id::from_text("segment").with("quorv-transition");
    update_transition_state(ctx, id, 0.0f, 0.0, 0.16f, Easing::EaseOutCubic, false, true);
    update_transition_state(ctx, id, 1.0f, 1.0, 0.16f, Easing::EaseOutCubic, false, true);
    test_support::AllocationWindow window;
    for (auto _ : state) {
        benchmark::DoNotOptimize(update_transition_state(ctx, id, 1.0f, 1.05, 0.16f, Easing::EaseOutCubic, false, true));
    }
    report_allocations(state, window.count());
}
BENCHMARK(BM_UpdateTransitionState);

}  // namespace
BENCHMARK_MAIN();
