// A settings save request as the UI thread makes it. The request only fills
// the worker's slot: with the real disk writer busy in the background it
// must stay far below a frame (target 20 µs), and a hundred requests while
// the disk is stuck must not wait for it (target 5 ms in all).
#include <benchmark/benchmark.h>

#include <chrono>
#include <latch>
#include <memory>
#include <string>

#include "brontavale/storage/settings.hpp"
#include "brontavale/storage/settings_worker.hpp"
#include "scratch.hpp"

namespace {

bv_engine::StoredSettings numbered(std::int64_t n) {
    bv_engine::StoredSettings settings;
    settings.audio.input = "Interface In";
    settings.audio.output = "Speakers";
    settings.last_preset = bv_engine::StoredVoice{"voice " + std::to_string(n), "user"};
    settings.appearance = {"dark", "teal"};
    return settings;
}

void BM_SaveRequestWithTheDiskWriterBusy(benchmark::State& state) {
    bv_test::ScratchDir dir;
    const auto start = brontavale::storage::open_settings(dir.path());
    brontavale::storage::SettingsWorker worker = brontavale::storage::SettingsWorker::for_data_dir(dir.path(), start);
    std::int64_t n = 0;
    // The records are made outside the timing, as the dispatcher already holds one.
    std::vector<bv_engine::StoredSettings> records;
    for (int i = 0; i < 64; ++i) records.push_back(numbered(i));
    for (auto _ : state) {
        benchmark::DoNotOptimize(worker.send(records[static_cast<std::size_t>(n++ & 63)]));
    }
    worker.close();  // outside the timing: the loop has ended
}
BENCHMARK(BM_SaveRequestWithTheDiskWriterBusy)->Unit(benchmark::kMicrosecond);

void BM_HundredRequestsDuringAStuckWrite(benchmark::State& state) {
    std::vector<bv_engine::StoredSettings> records;
    for (int i = 0; i <= 100; ++i) records.push_back(numbered(i));
    for (auto _ : state) {
        std::latch entered(1);
        std::latch open(1);
        bool first = true;
        brontavale::storage::SettingsWorker worker(
            [&](const bv_engine::StoredSettings&, brontavale::storage::SettingsFields) -> std::expected<void, bv_engine::StorageError> {
                if (first) {
                    first = false;
                    entered.count_down();
                    open.wait();
                }
                return {};
            },
            bv_engine::StoredSettings{});
        worker.send(records[0]);
        entered.wait();
        const auto begin = std::chrono::steady_clock::now();
        for (int i = 1; i <= 100; ++i) benchmark::DoNotOptimize(worker.send(records[static_cast<std::size_t>(i)]));
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - begin).count());
        open.count_down();
        worker.close();
    }
}
BENCHMARK(BM_HundredRequestsDuringAStuckWrite)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
