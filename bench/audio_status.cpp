// The per-frame audio refresh on the user interface thread, on the device
// layer's fake platform: with a session running, and with an apply whose
// worker is held inside the device open.
#include <benchmark/benchmark.h>

#include "../brontavale/audio/tests/fakes.hpp"

namespace {

using brontavale::testing::Rig;

void BM_RefreshAudioStatusRunning(benchmark::State& state) {
    Rig rig;
    rig.add_output("Desk Audio", true);
    rig.started();
    rig.notice.set_info("Loaded Fat Finger");
    for (auto _ : state) {
        rig.refresh();
        benchmark::DoNotOptimize(rig.status_text.data());
    }
}
BENCHMARK(BM_RefreshAudioStatusRunning);

void BM_RefreshAudioStatusApplyPending(benchmark::State& state) {
    Rig rig;
    rig.add_output("Desk Audio", true);
    rig.started();
    rig.audio->audio_draft().buffer_frames = 512;
    if (!rig.apply_held()) state.SkipWithError("the worker never reached the device open");
    for (auto _ : state) {
        rig.refresh();
        benchmark::DoNotOptimize(rig.status_text.data());
    }
    rig.gate->open();
    rig.settle();
}
BENCHMARK(BM_RefreshAudioStatusApplyPending);

}  // namespace

BENCHMARK_MAIN();
