// The prepared chain at 48 kHz: the default rack, and every module enabled
// with the true-peak guard, at 64- and 256-frame blocks. Besides the mean,
// each block is timed on its own so the p99 can be set against the real-time
// budget of one block (64 frames = 1.333 ms). The silence_after_burst rows
// set silent blocks after a burst against those of a fresh chain.
//
// Three views of the same blocks:
// - budget_pct, p99_budget_pct: the thread's CPU clock, so time the scheduler
//   gives to other programs does not count. Reading that clock is a system
//   call (on a virtual machine over a microsecond, as much as a tenth of a
//   default-rack block), so the cost of an empty timed span, measured first
//   (median of many), is taken off every block; clock_ns reports it. The
//   call's own jitter would still land in the span, so a block counts at
//   most the steady-clock span nested inside it: a thread cannot run longer
//   than the time that passed. cpu_clock_p99_budget_pct is the p99 without
//   that bound.
// - wall_p99_ns: the steady clock, cheap to read, less its own empty span.
// - work_budget_pct, work_p99_budget_pct: the input riff repeats, and at a
//   given point of it the chain does the same work on every pass, so the
//   fastest pass at each point is that block's own cost without the
//   machine's interruptions (interrupts, other programs on shared cores),
//   which on a loaded machine land on a few per cent of blocks and set the
//   plain p99. Work that recurs at some period of the chain's own (a
//   partition's transform, a planning step) stays in: a pass is a whole
//   number of riffs and blocks, 256000 frames, a multiple of every
//   power-of-two period up to 2048 frames. The first pass is warm-up.
// - host_*: what the machine takes from this thread with no chain running.
//   A loop that only reads the steady clock, for a while before and after the
//   blocks, counts the gaps between two reads longer than HOST_GAP_NS. On a
//   virtual machine whose host does not report stolen time, the vCPU is
//   descheduled for some 10-40 µs at a time, and the thread's CPU clock counts
//   it as the thread's own. host_hit_pct is the share of blocks of the mean
//   length such gaps land on: above 1 %, the plain p99 is a gap's length plus
//   a block, whatever the chain does, and only the work figures show the
//   chain. The probe spins on the clock and nothing else, so a gap in it is
//   never this program's; host_gap_cpu_pct is the share of the gaps' time
//   that the thread's CPU clock counted.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <limits>
#include <numeric>
#include <string>
#include <vector>

#include "bv_engine/chain.hpp"
#include "bv_engine/riff.hpp"
#include "test_support/signals.hpp"

namespace {

constexpr std::uint32_t RATE = 48000;
constexpr std::size_t DEFAULT_RACK_PASSES = 16;
constexpr std::size_t EVERY_MODULE_PASSES = 8;
// Far above two back-to-back steady-clock reads (tens of ns), far below a
// scheduler's slice.
constexpr double HOST_GAP_NS = 5000.0;
constexpr double HOST_PROBE_NS = 150e6;

double thread_cpu_ns() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e9 + static_cast<double>(ts.tv_nsec);
}

double wall_ns() {
    return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double percentile(std::vector<double> values, std::size_t per_cent) {
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, values.size() * per_cent / 100)];
}

double mean_of(const std::vector<double>& values) {
    return std::accumulate(values.begin(), values.end(), 0.0) / static_cast<double>(values.size());
}

const std::vector<float>& riff() {
    static const std::vector<float> samples = bv_engine::render_riff(RATE, 0);
    return samples;
}

// Blocks until the riff and the block boundaries line up again.
std::size_t blocks_per_pass(std::size_t block) { return std::lcm(riff().size(), block) / block; }

bv_engine::RackState every_module() {
    bv_engine::RackState rack = bv_engine::RackState::default_rack();
    std::vector<bv_engine::ModuleKind> all;
    for (std::size_t k = 0; k < bv_engine::MODULE_KIND_COUNT; ++k) all.push_back(static_cast<bv_engine::ModuleKind>(k));
    rack.chain = bv_engine::chain_order_from_kinds(all);
    for (auto& slot : rack.modules) slot.enabled = true;
    rack.guard_mode = bv_engine::GUARD_MODE_TRUE_PEAK;
    return rack;
}

struct ClockCost {
    double cpu_ns;
    double wall_ns;
};

// The timed span of run_chain with nothing inside.
ClockCost empty_span_cost() {
    std::vector<double> cpu, wall;
    for (int i = 0; i < 2001; ++i) {
        const double cpu_start = thread_cpu_ns();
        const double wall_start = wall_ns();
        const double wall_stop = wall_ns();
        const double cpu_stop = thread_cpu_ns();
        cpu.push_back(cpu_stop - cpu_start);
        wall.push_back(wall_stop - wall_start);
    }
    return {percentile(cpu, 50), percentile(wall, 50)};
}

struct HostGaps {
    double span_ns = 0.0;  // the probe's length, gaps included
    double cpu_ns = 0.0;   // what the thread's CPU clock counted of it
    double gap_ns = 0.0;   // the gaps' sum
    std::size_t count = 0;
};

void probe_host_gaps(HostGaps& gaps) {
    const double cpu_start = thread_cpu_ns();
    const double start = wall_ns();
    double previous = start;
    for (;;) {
        const double now = wall_ns();
        if (now - previous > HOST_GAP_NS) {
            ++gaps.count;
            gaps.gap_ns += now - previous;
        }
        previous = now;
        if (now - start >= HOST_PROBE_NS) break;
    }
    gaps.span_ns += previous - start;
    gaps.cpu_ns += thread_cpu_ns() - cpu_start;
}

void run_chain(benchmark::State& state, const bv_engine::RackState& rack) {
    const auto block = static_cast<std::size_t>(state.range(0));
    bv_engine::PreparedChain chain(RATE, rack);
    const std::vector<float>& input = riff();
    const std::size_t pass = blocks_per_pass(block);
    std::vector<float> left(block), right(block);
    std::vector<double> times, clock_times, walls;
    times.reserve(static_cast<std::size_t>(state.max_iterations));
    clock_times.reserve(static_cast<std::size_t>(state.max_iterations));
    walls.reserve(static_cast<std::size_t>(state.max_iterations));
    const ClockCost cost = empty_span_cost();
    HostGaps host;
    probe_host_gaps(host);
    std::size_t position = 0;
    for (auto _ : state) {
        for (std::size_t i = 0; i < block; ++i) {
            left[i] = right[i] = input[position];
            position = position + 1 == input.size() ? 0 : position + 1;
        }
        const double cpu_start = thread_cpu_ns();
        const double wall_start = wall_ns();
        chain.process(left, right);
        const double wall_stop = wall_ns();
        const double cpu_stop = thread_cpu_ns();
        benchmark::DoNotOptimize(left.data());
        benchmark::DoNotOptimize(right.data());
        const double cpu = std::max(cpu_stop - cpu_start - cost.cpu_ns, 0.0);
        const double wall = std::max(wall_stop - wall_start - cost.wall_ns, 0.0);
        clock_times.push_back(cpu);
        times.push_back(std::min(cpu, wall));
        walls.push_back(wall);
    }
    probe_host_gaps(host);
    if (times.empty()) return;
    const double budget_ns = static_cast<double>(block) / RATE * 1e9;
    const double mean = mean_of(times);
    const double p99 = percentile(times, 99);
    state.counters["ns_per_block"] = mean;
    state.counters["ns_per_frame"] = mean / static_cast<double>(block);
    state.counters["budget_pct"] = 100.0 * mean / budget_ns;
    state.counters["p99_ns"] = p99;
    state.counters["p99_budget_pct"] = 100.0 * p99 / budget_ns;
    state.counters["cpu_clock_p99_budget_pct"] = 100.0 * percentile(clock_times, 99) / budget_ns;
    state.counters["wall_p99_ns"] = percentile(walls, 99);
    state.counters["clock_ns"] = cost.cpu_ns;
    state.counters["host_gaps_per_s"] = static_cast<double>(host.count) / host.span_ns * 1e9;
    if (host.count > 0) state.counters["host_gap_us"] = host.gap_ns / static_cast<double>(host.count) / 1e3;
    // A block is hit when a gap starts within it or ends within it, so the
    // window it can start in is the block plus the gap.
    const double window_ns = mean_of(walls) * static_cast<double>(host.count) + host.gap_ns;
    state.counters["host_hit_pct"] = std::min(100.0, 100.0 * window_ns / host.span_ns);
    // The rest of the gaps' time went to other programs of this machine.
    if (host.gap_ns > 0.0) {
        const double counted = host.gap_ns - (host.span_ns - host.cpu_ns);
        state.counters["host_gap_cpu_pct"] = std::clamp(100.0 * counted / host.gap_ns, 0.0, 100.0);
    }

    if (walls.size() >= 2 * pass) {
        std::vector<double> fastest(pass, std::numeric_limits<double>::infinity());
        for (std::size_t i = pass; i < walls.size(); ++i) fastest[i % pass] = std::min(fastest[i % pass], walls[i]);
        state.counters["work_budget_pct"] = 100.0 * mean_of(fastest) / budget_ns;
        state.counters["work_p99_ns"] = percentile(fastest, 99);
        state.counters["work_p99_budget_pct"] = 100.0 * percentile(fastest, 99) / budget_ns;
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(block));
}

void default_rack(benchmark::State& state) { run_chain(state, bv_engine::RackState::default_rack()); }
void every_module_true_peak(benchmark::State& state) { run_chain(state, every_module()); }

// Silent blocks a while after a burst, against silent blocks of a fresh
// chain: tails that came to rest on subnormal numbers instead of 0 cost
// more on every block until the chain is reset. The two chains take blocks
// in turn, so the machine's changes of speed land on both alike.
// after_burst_pct is the burst chain's mean as a share of the fresh one's.
void run_silence_after_burst(benchmark::State& state, const bv_engine::RackState& rack) {
    const auto block = static_cast<std::size_t>(state.range(0));
    bv_engine::PreparedChain burst(RATE, rack), fresh(RATE, rack);
    std::vector<float> left(block), right(block);
    const auto silence = [&](bv_engine::PreparedChain& chain) {
        std::fill(left.begin(), left.end(), 0.0f);
        std::fill(right.begin(), right.end(), 0.0f);
        chain.process(left, right);
    };
    const std::vector<float> noise = test_support::noise(RATE, 17, 0.4f);
    for (std::size_t start = 0; start + block <= noise.size(); start += block) {
        std::copy_n(noise.begin() + static_cast<std::ptrdiff_t>(start), block, left.begin());
        std::copy_n(noise.begin() + static_cast<std::ptrdiff_t>(start), block, right.begin());
        burst.process(left, right);
    }
    // Long enough for every tail to have decayed below any audible level.
    for (std::size_t frames = 0; frames < 30 * RATE; frames += block) {
        silence(burst);
        silence(fresh);
    }
    std::vector<double> after, clean;
    after.reserve(static_cast<std::size_t>(state.max_iterations));
    clean.reserve(static_cast<std::size_t>(state.max_iterations));
    for (auto _ : state) {
        double start = wall_ns();
        silence(burst);
        after.push_back(wall_ns() - start);
        benchmark::DoNotOptimize(left.data());
        start = wall_ns();
        silence(fresh);
        clean.push_back(wall_ns() - start);
        benchmark::DoNotOptimize(left.data());
    }
    if (after.empty()) return;
    state.counters["after_burst_ns"] = mean_of(after);
    state.counters["fresh_ns"] = mean_of(clean);
    state.counters["after_burst_pct"] = 100.0 * mean_of(after) / mean_of(clean);
    state.counters["after_burst_p50_pct"] = 100.0 * percentile(after, 50) / percentile(clean, 50);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(block));
}

void default_rack_silence_after_burst(benchmark::State& state) {
    run_silence_after_burst(state, bv_engine::RackState::default_rack());
}
void every_module_silence_after_burst(benchmark::State& state) { run_silence_after_burst(state, every_module()); }

// Whole passes, so every point of the riff is seen the same number of times.
[[maybe_unused]] const bool registered = [] {
    for (const std::size_t block : {64, 256}) {
        benchmark::RegisterBenchmark("default_rack", default_rack)
            ->Arg(static_cast<std::int64_t>(block))
            ->Iterations(static_cast<benchmark::IterationCount>(DEFAULT_RACK_PASSES * blocks_per_pass(block)));
    }
    for (const std::size_t block : {64, 256}) {
        benchmark::RegisterBenchmark("every_module_true_peak", every_module_true_peak)
            ->Arg(static_cast<std::int64_t>(block))
            ->Iterations(static_cast<benchmark::IterationCount>(EVERY_MODULE_PASSES * blocks_per_pass(block)));
    }
    benchmark::RegisterBenchmark("default_rack_silence_after_burst", default_rack_silence_after_burst)
        ->Arg(256)
        ->Iterations(20000);
    benchmark::RegisterBenchmark("every_module_silence_after_burst", every_module_silence_after_burst)
        ->Arg(256)
        ->Iterations(5000);
    return true;
}();

}  // namespace

BENCHMARK_MAIN();
