// Per-frame cost of the time effects at 48 kHz, with their wet stages active.
// Items are stereo frames, so ns per frame is 1e9 / items_per_second.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>

#include "fx_core/delay.hpp"
#include "fx_core/history.hpp"
#include "fx_core/reverb.hpp"

namespace {

using namespace fx_core;

// Times an echo engine, a reverb and a bare pair of history lines on 256-frame blocks of
// repeatable noise. Each benchmark builds and sets up its object once, outside the timed loop, so
// tails and phase carry over from one iteration to the next. Each one then reports iterations ×
// BLOCK as its item count, which makes the three figures comparable per stereo frame.
constexpr std::size_t BLOCK = 256;

// A linear congruential generator fills the block: the same seed repeats the same noise, and
// callers pass different seeds for left and right so the channels differ.
std::array<float, BLOCK> make_input(std::uint64_t seed) {
    std::array<float, BLOCK> in{};
    std::uint64_t s = seed;
    for (float& v : in) {
        s = s * 6364136223846793005ull + 1442695040888963407ull;
        // The shift keeps the top 53 bits, which a double holds exactly; the factor is 2^-53, so
        // the product lies in 0 to 1 before centring. A shifted value of 2^52 gives 0.5 − 0.5 = 0.
        v = static_cast<float>(static_cast<double>(s >> 11) * (1.0 / 9007199254740992.0) - 0.5);
    }
    return in;
}

void BM_EchoEngineRender(benchmark::State& state) {
    EchoEngine echo = EchoEngine::create(1400.0f, 48000.0f);
    EchoSettingsF32 settings;
    settings.feedback = 0.6f;
    settings.mix = 0.4f;
    // Argument 0 measures with cross-feed off, 1 with it on.
    settings.cross_feed = state.range(0) != 0;
    echo.set_immediate(settings);
    echo.set_offset(8.0);
    echo.wet.set(80.0, 9000.0, 1.3);
    const auto in_l = make_input(1), in_r = make_input(2);
    std::array<float, BLOCK> l{}, r{};
    for (auto _ : state) {
        // Reloaded each time so a block's input never depends on what the last render left in
        // these arrays; the two copies are part of the measured time.
        l = in_l;
        r = in_r;
        echo.render(l, r);
        benchmark::DoNotOptimize(l.data());
        benchmark::DoNotOptimize(r.data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * BLOCK));
}
BENCHMARK(BM_EchoEngineRender)->Arg(0)->Arg(1);

void BM_DattorroReverbProcess(benchmark::State& state) {
    DattorroReverb reverb = DattorroReverb::create(48000.0f);
    reverb.set_levels(0.85f, 0.4f, 0.35f, 25.0f);
    reverb.wet.set(100.0, 8000.0, 1.2);
    const auto in_l = make_input(3), in_r = make_input(4);
    for (auto _ : state) {
        for (std::size_t i = 0; i < BLOCK; ++i) benchmark::DoNotOptimize(reverb.process(in_l[i], in_r[i]));
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * BLOCK));
}
BENCHMARK(BM_DattorroReverbProcess);

// Two lines (a stereo pair) with one modulated read and one push each.
void BM_HistoryLinePairModulatedRead(benchmark::State& state) {
    auto layout = HistoryLayout<2>::create({20.0, 20.0}, 48000.0);
    HistoryLine left(layout->lines[0].frames), right(layout->lines[1].frames);
    const auto in_l = make_input(5), in_r = make_input(6);
    double phase = 0.0;
    for (auto _ : state) {
        for (std::size_t i = 0; i < BLOCK; ++i) {
            phase = phase >= 1.0 ? phase - 1.0 : phase + 1.0 / 4800.0;
            // A ramp of about 4,800 frames, a tenth of a second at 48 kHz, sweeps the offset from
            // about −100 to 100. Phase 0.75 gives 50 on the left and −50 on the right.
            const double offset = 200.0 * (phase - 0.5);
            benchmark::DoNotOptimize(left.read_modulated(offset, 400.0));
            benchmark::DoNotOptimize(right.read_modulated(-offset, 400.0));
            left.push(in_l[i]);
            right.push(in_r[i]);
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * BLOCK));
}
BENCHMARK(BM_HistoryLinePairModulatedRead);

}  // namespace

BENCHMARK_MAIN();
