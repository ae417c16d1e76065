// Cost of the audio thread's block render at 48 kHz over the default rack,
// next to the prepared chain alone on the same input: 256-frame device
// buffers with captured frames waiting and the tuner ring drained as the UI
// would. Items are stereo frames, so ns per frame is 1e9 / items_per_second.
#include <benchmark/benchmark.h>

#include <array>
#include <atomic>
#include <memory>
#include <vector>

#include "bv_engine/chain.hpp"
#include "bv_engine/session/engine_render.hpp"

namespace {

using namespace bv_engine;

constexpr std::size_t BLOCK = 256;

std::vector<CapturedFrame> input_frames() {
    std::vector<CapturedFrame> frames(BLOCK);
    std::uint32_t x = 12345;
    for (CapturedFrame& f : frames) {
        x = x * 1664525u + 1013904223u;
        f.left = static_cast<float>(x >> 8) / 16777216.0f - 0.5f;
        x = x * 1664525u + 1013904223u;
        f.right = static_cast<float>(x >> 8) / 16777216.0f - 0.5f;
    }
    return frames;
}

void BM_ChainProcess(benchmark::State& state) {
    PreparedChain chain(48000, RackState::default_rack());
    const auto input = input_frames();
    std::vector<float> left(BLOCK), right(BLOCK);
    for (auto _ : state) {
        for (std::size_t i = 0; i < BLOCK; ++i) left[i] = right[i] = (input[i].left + input[i].right) * 0.5f;
        chain.process(left, right);
        benchmark::DoNotOptimize(left.data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * BLOCK));
}
BENCHMARK(BM_ChainProcess);

void BM_EngineRender(benchmark::State& state) {
    const bool riff = state.range(0) != 0;
    auto capture = CaptureRing::create(8192);
    auto tuner = TunerRing::create(32768);
    auto riff_on = std::make_shared<std::atomic<bool>>(riff);
    EngineRenderer renderer(48000, RackState::default_rack(), ConfigHandoff::create(), nullptr, capture, tuner,
                            RepaintSignal::create(), nullptr, riff_on, nullptr);
    const auto input = input_frames();
    std::vector<float> left(BLOCK), right(BLOCK);
    std::array<float, BLOCK> drained{};
    for (auto _ : state) {
        capture->push(input);
        renderer.render_block(left, right);
        tuner->pop(drained);
        benchmark::DoNotOptimize(left.data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * BLOCK));
}
BENCHMARK(BM_EngineRender)->ArgName("riff")->Arg(0)->Arg(1);

}  // namespace

BENCHMARK_MAIN();
