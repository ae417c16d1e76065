// The kit's fonts at start: the CJK search as the first call of a process runs
// it (the file search from the program's folders, then unpacking the packed
// face, about 13 MB of Brotli packed with a 256 KiB window), which must stay
// under 250 ms; installing the whole font set with that face; and eliding a
// label, which widgets do every frame.
#include <benchmark/benchmark.h>

#include "platform/modules.hpp"
#include "quorv_kit/cjk_font.hpp"
#include "quorv_kit/fonts.hpp"
#include "quorv_kit/line_layout.hpp"

using namespace quorv_kit;

namespace {

// Cold: what cjk_font_data does on its first call, without the run-once cell.
void BM_CjkFontDataCold(benchmark::State& state) {
    std::size_t bytes = 0;
    for (auto _ : state) {
        const auto exe = platform::executable_file();
        const auto bases = cjk_base_folders(module_dir(), exe ? std::optional(exe->parent_path()) : std::nullopt);
        const CjkFont font = search_cjk_font(bases);
        bytes = font.bytes ? font.bytes->size() : 0;
        benchmark::DoNotOptimize(font.bytes);
    }
    state.counters["face_bytes"] = double(bytes);
}
BENCHMARK(BM_CjkFontDataCold)->Unit(benchmark::kMillisecond)->Iterations(5);

// The font set a window installs once, with the CJK face already found.
void BM_RegisterKitFonts(benchmark::State& state) {
    const CjkFont& cjk = cjk_font_data();
    for (auto _ : state) {
        const toolkit::Context ctx;
        benchmark::DoNotOptimize(register_kit_fonts(ctx, cjk));
    }
}
BENCHMARK(BM_RegisterKitFonts)->Unit(benchmark::kMillisecond)->Iterations(5);

// A label cut to a chip's width, from one frame to the next (the layouts come
// from the toolkit's cache).
void BM_ElideTextSteady(benchmark::State& state) {
    const toolkit::Context ctx;
    register_kit_fonts(ctx);
    const toolkit::FontId font{12.5f, toolkit::FontFamily::proportional()};
    for (auto _ : state) {
        benchmark::DoNotOptimize(elide_text(ctx, "Split-band bass effects rack · 分频贝斯效果器机架", font, 120.0f));
    }
}
BENCHMARK(BM_ElideTextSteady);

}  // namespace

BENCHMARK_MAIN();
