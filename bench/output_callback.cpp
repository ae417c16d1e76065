// The output callback's own cost, without the engine: chunking and the
// conversion into the device format. Items are stereo frames.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "audio_device/buffer.hpp"
#include "audio_device/capture.hpp"

namespace {

// A deliberately cheap source, one addition and a compare per frame, so that the callback's own
// work dominates the timing.
class ToneRenderer final : public audio_device::BlockRenderer {
public:
    void render_block(std::span<float> left, std::span<float> right) noexcept override {
        // The loop is bounded by the left span alone, so the right one must be at least as long.
        for (std::size_t i = 0; i < left.size(); ++i) {
            phase_ += 0.0123f;
            // Keeps the ramp between -1 and 1: after 81 steps from zero it is near 0.996, the 82nd
            // gives 1.009 and wraps to -0.991.
            if (phase_ > 1.0f) phase_ -= 2.0f;
            left[i] = phase_;
            right[i] = -phase_;
        }
    }

private:
    // Kept between calls, so the ramp carries on across block borders.
    float phase_ = 0.0f;
};

bool no_promotion(std::uint32_t, std::uint32_t) noexcept { return false; }

template <class T>
void BM_DeviceCallback(benchmark::State& state) {
    const auto frames = static_cast<std::size_t>(state.range(0));
    audio_device::RenderSlot slot;
    // The two sample vectors hold 256 entries each, so the 1024-frame runs cover four times their
    // length and bring in the chunking.
    slot.state = audio_device::RenderState{std::make_unique<ToneRenderer>(), std::vector<float>(256),
                                           std::vector<float>(256), 2, 256, false, 256, 48000, &no_promotion};
    // Starts empty and outlives the loop, so whatever the callback keeps in it is still there in
    // the next iteration.
    std::optional<audio_device::RenderState> held;
    std::vector<T> buffer(2 * frames);
    for (auto _ : state) {
        audio_device::device_callback<T>(held, slot, buffer);
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * frames));
}
BENCHMARK(BM_DeviceCallback<float>)->Arg(256)->Arg(1024);
BENCHMARK(BM_DeviceCallback<std::int16_t>)->Arg(256)->Arg(1024);
BENCHMARK(BM_DeviceCallback<std::int32_t>)->Arg(256)->Arg(1024);

void BM_CaptureCallbackI16(benchmark::State& state) {
    const auto frames = static_cast<std::size_t>(state.range(0));
    audio_device::CaptureRing ring(8192);
    std::vector<std::int16_t> input(2 * frames, 1234);
    std::vector<audio_device::CapturedFrame> out(frames);
    for (auto _ : state) {
        audio_device::capture_callback<std::int16_t>(std::span<const std::int16_t>(input), 2, ring);
        // Popping up to as many frames as were just pushed keeps the ring from filling up over the
        // iterations; the pop is part of the measured time.
        benchmark::DoNotOptimize(ring.pop(out));
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * frames));
}
BENCHMARK(BM_CaptureCallbackI16)->Arg(256);

}  // namespace

BENCHMARK_MAIN();
