// Cost of the audio path's rings per stereo frame at 48 kHz: one block of 256
// frames pushed and popped through the capture ring, the block's mono sum
// through the tuner ring, and the capture ring with a consumer on another
// thread. Items are stereo frames, so ns per frame is 1e9 / items_per_second.
#include <benchmark/benchmark.h>

#include <array>
#include <atomic>
#include <thread>

// The bench target links the DSP libraries only; the ring is header-only.
#include "sync_core/spsc_ring.hpp"

namespace {

using sync_core::SpscRing;

constexpr std::size_t BLOCK = 256;

struct Frame {
    float left;
    float right;
};

void BM_CaptureRingPushPop(benchmark::State& state) {
    SpscRing<Frame> ring(8192);
    std::array<Frame, BLOCK> in{};
    std::array<Frame, BLOCK> out{};
    for (auto _ : state) {
        benchmark::DoNotOptimize(ring.push(in));
        benchmark::DoNotOptimize(ring.pop(out));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * BLOCK));
}
BENCHMARK(BM_CaptureRingPushPop);

void BM_TunerRingPushPop(benchmark::State& state) {
    SpscRing<float> ring(32768);
    std::array<float, BLOCK> in{};
    std::array<float, 512> out{};
    for (auto _ : state) {
        benchmark::DoNotOptimize(ring.push(in));
        benchmark::DoNotOptimize(ring.pop(out));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * BLOCK));
}
BENCHMARK(BM_TunerRingPushPop);

// Producer here, consumer draining on its own thread: the counters cross
// cores on every call.
void BM_CaptureRingAcrossThreads(benchmark::State& state) {
    SpscRing<Frame> ring(8192);
    std::atomic<bool> stop{false};
    std::thread consumer([&] {
        std::array<Frame, BLOCK> out{};
        while (!stop.load(std::memory_order_relaxed)) {
            if (ring.pop(out) == 0) std::this_thread::yield();
        }
    });
    std::array<Frame, BLOCK> in{};
    std::int64_t moved = 0;
    for (auto _ : state) moved += static_cast<std::int64_t>(ring.push(in));
    stop.store(true);
    consumer.join();
    state.SetItemsProcessed(moved);
}
BENCHMARK(BM_CaptureRingAcrossThreads);

}  // namespace

BENCHMARK_MAIN();
