// Rebuilding the voice index after a save, delete or import, as the UI
// thread does it: a fresh listing of the bank folder (names checked,
// lowercased and sorted, each file's type and size looked at) and the
// index of the factory voices followed by the bank's. With 1,000 user voices
// it must stay far below what a user notices (target 20 ms).
#include <benchmark/benchmark.h>

#include <string>

#include "brontavale/state/bank_store.hpp"
#include "brontavale/state/voice_session.hpp"
#include "bv_engine/codec.hpp"
#include "brontavale/storage/voice_bank.hpp"
#include "scratch.hpp"

namespace {

void BM_RebuildVoiceIndex(benchmark::State& state) {
    bv_test::ScratchDir data;
    const auto voices = static_cast<int>(state.range(0));
    const std::string document =
        bv_engine::write_preset_document(bv_engine::PresetDocument::from_rack("x", bv_engine::RackState::default_rack()));
    std::filesystem::create_directories(brontavale::storage::bank_dir(data.path()));
    for (int i = 0; i < voices; ++i) {
        // Mixed case and a few scripts, as a real bank has them.
        const std::string name = (i % 3 == 0 ? "Bass " : i % 3 == 1 ? "deep Тон " : "低音 ") + std::to_string(i);
        bv_test::write_text(brontavale::storage::bank_dir(data.path()) / (name + ".bvpreset.json"), document);
    }
    brontavale::BankVoiceStore store(data.path(), std::string(brontavale::PROGRAM_EXPORT_NAME));
    for (auto _ : state) {
        auto index = brontavale::build_voice_index(store.list_bank());
        benchmark::DoNotOptimize(index.data());
    }
    state.counters["entries"] = static_cast<double>(brontavale::build_voice_index(store.list_bank()).size());
}
BENCHMARK(BM_RebuildVoiceIndex)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
