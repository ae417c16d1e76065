// The prepared chain at 48 kHz: the default rack, and every module enabled
// with the true-peak guard, at 64- and 256-frame blocks. Besides the mean,
// each block is timed on its own so the p99 can be set against the real-time
// budget of one block (64 frames = 1.333 ms). Blocks are timed on the
// thread's CPU clock, so time the scheduler gives to other programs does not
// count; the wall-clock p99 is reported beside it.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdint>
#include <vector>

#include "bv_engine/chain.hpp"
#include "bv_engine/riff.hpp"

namespace {

constexpr std::uint32_t RATE = 48000;

double thread_cpu_ns() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e9 + static_cast<double>(ts.tv_nsec);
}

double percentile_99(std::vector<double>& values) {
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, values.size() * 99 / 100)];
}

bv_engine::RackState every_module() {
    bv_engine::RackState rack = bv_engine::RackState::default_rack();
    std::vector<bv_engine::ModuleKind> all;
    for (std::size_t k = 0; k < bv_engine::MODULE_KIND_COUNT; ++k) all.push_back(static_cast<bv_engine::ModuleKind>(k));
    rack.chain = bv_engine::chain_order_from_kinds(all);
    for (auto& slot : rack.modules) slot.enabled = true;
    rack.guard_mode = bv_engine::GUARD_MODE_TRUE_PEAK;
    return rack;
}

void run_chain(benchmark::State& state, const bv_engine::RackState& rack) {
    const auto block = static_cast<std::size_t>(state.range(0));
    bv_engine::PreparedChain chain(RATE, rack);
    const std::vector<float> riff = bv_engine::render_riff(RATE, 0);
    std::vector<float> left(block), right(block);
    std::vector<double> times, walls;
    times.reserve(1 << 20);
    walls.reserve(1 << 20);
    std::size_t position = 0;
    for (auto _ : state) {
        for (std::size_t i = 0; i < block; ++i) {
            left[i] = right[i] = riff[position];
            position = position + 1 == riff.size() ? 0 : position + 1;
        }
        const auto wall_start = std::chrono::steady_clock::now();
        const double start = thread_cpu_ns();
        chain.process(left, right);
        const double stop = thread_cpu_ns();
        const auto wall_stop = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(left.data());
        benchmark::DoNotOptimize(right.data());
        if (times.size() < times.capacity()) {
            times.push_back(stop - start);
            walls.push_back(std::chrono::duration<double, std::nano>(wall_stop - wall_start).count());
        }
    }
    if (times.empty()) return;
    double total = 0.0;
    for (const double t : times) total += t;
    const double mean = total / static_cast<double>(times.size());
    const double p99 = percentile_99(times);
    const double wall_p99 = percentile_99(walls);
    const double budget_ns = static_cast<double>(block) / RATE * 1e9;
    state.counters["ns_per_block"] = mean;
    state.counters["ns_per_frame"] = mean / static_cast<double>(block);
    state.counters["budget_pct"] = 100.0 * mean / budget_ns;
    state.counters["p99_ns"] = p99;
    state.counters["p99_budget_pct"] = 100.0 * p99 / budget_ns;
    state.counters["wall_p99_ns"] = wall_p99;
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(block));
}

void default_rack(benchmark::State& state) { run_chain(state, bv_engine::RackState::default_rack()); }
void every_module_true_peak(benchmark::State& state) { run_chain(state, every_module()); }

BENCHMARK(default_rack)->Arg(64)->Arg(256)->MinTime(2.0);
BENCHMARK(every_module_true_peak)->Arg(64)->Arg(256)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
