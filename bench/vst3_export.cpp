// The plug-in bundle export as the user starts it: a fresh copy of a 10 MB
// bundle, synced to disk, must finish within a second (target 1 s); an
// export that finds the same build already installed copies nothing and
// must stay within a couple of frames (target 20 ms).
#include <benchmark/benchmark.h>

#include <string>

#include "brontavale/storage/vst3_export.hpp"
#include "scratch.hpp"

namespace {

namespace fs = std::filesystem;

// A packaged bundle with a 10 MB binary and its build record.
fs::path make_package(const bv_test::ScratchDir& dir) {
    const fs::path package = dir / "app" / "plugins" / "Brontavale.vst3";
    fs::create_directories(package / "Contents" / "x86_64-linux");
    fs::create_directories(package / "Contents" / "Resources");
    std::string binary(10 * 1024 * 1024, '\0');
    for (std::size_t i = 0; i < binary.size(); i += 4096) binary[i] = static_cast<char>(i >> 12);
    bv_test::write_text(package / "Contents" / "x86_64-linux" / "Brontavale.so", binary);
    bv_test::write_text(package / "Contents" / "Resources" / "build.json",
                        "{\n  \"schema\": \"varnok.vst3-bundle.v1\",\n  \"product\": \"varnok-software.brontavale\",\n"
                        "  \"platform\": \"linux\",\n  \"sha256\": \"0\"\n}\n");
    return package;
}

void BM_ExportTenMegabyteBundle(benchmark::State& state) {
    bv_test::ScratchDir dir;
    const fs::path package = make_package(dir);
    int round = 0;
    for (auto _ : state) {
        // A new folder each time, so every export copies.
        const fs::path chosen = dir / ("VST3-" + std::to_string(round++));
        const auto exported = brontavale::storage::export_vst3_bundle_from(package, "brontavale", "Brontavale", chosen);
        if (!exported) state.SkipWithError(exported.error().text().c_str());
        state.PauseTiming();
        fs::remove_all(chosen);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ExportTenMegabyteBundle)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_ExportAlreadyUpToDate(benchmark::State& state) {
    bv_test::ScratchDir dir;
    const fs::path package = make_package(dir);
    const fs::path chosen = dir / "VST3";
    if (!brontavale::storage::export_vst3_bundle_from(package, "brontavale", "Brontavale", chosen)) {
        state.SkipWithError("first export failed");
    }
    for (auto _ : state) {
        const auto exported = brontavale::storage::export_vst3_bundle_from(package, "brontavale", "Brontavale", chosen);
        if (!exported) state.SkipWithError(exported.error().text().c_str());
    }
}
BENCHMARK(BM_ExportAlreadyUpToDate)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
