// The studio kit's texts as the rack views call them, for every text drawn in
// every frame: the value texts of knobs and read-outs (under 5 µs each) and
// the lookups, a miss being the slowest (under 2 µs).
#include <benchmark/benchmark.h>

#include <string>

#include "quorv_kit/language.hpp"
#include "quorv_studio_kit/texts.hpp"
#include "toolkit/context.hpp"

using namespace quorv_studio_kit;

namespace {

// A unit template near the end of the table; Russian translates it.
void BM_FormatUnitValueTemplate(benchmark::State& state) {
    const Catalog catalog = studio_catalog(Language::Russian);
    for (auto _ : state) benchmark::DoNotOptimize(format_unit_value(catalog, "120 BPM"));
}
BENCHMARK(BM_FormatUnitValueTemplate);

// An unknown unit: every template compared, then the whole text looked up and missed.
void BM_FormatUnitValueUnknownUnit(benchmark::State& state) {
    const Catalog catalog = studio_catalog(Language::German);
    for (auto _ : state) benchmark::DoNotOptimize(format_unit_value(catalog, "-12.5 V"));
}
BENCHMARK(BM_FormatUnitValueUnknownUnit);

// A choice label: no number, found at the end of a translated table.
void BM_FormatUnitValueWord(benchmark::State& state) {
    const Catalog catalog = studio_catalog(Language::Japanese);
    const std::string_view last = catalog.english.back().key;
    for (auto _ : state) benchmark::DoNotOptimize(format_unit_value(catalog, last));
}
BENCHMARK(BM_FormatUnitValueWord);

// A miss: the translated table and the English one scanned in full.
void BM_StudioTextMiss(benchmark::State& state) {
    toolkit::Context ctx;
    quorv_kit::set_language(ctx, Language::French);
    for (auto _ : state) benchmark::DoNotOptimize(studio_text(ctx, "Not a studio text"));
}
BENCHMARK(BM_StudioTextMiss);

void BM_StudioTextOwnedMiss(benchmark::State& state) {
    const Catalog catalog = studio_catalog(Language::French);
    const std::string key = "Not a studio text";
    for (auto _ : state) benchmark::DoNotOptimize(studio_text_owned(catalog, key));
}
BENCHMARK(BM_StudioTextOwnedMiss);

}  // namespace

BENCHMARK_MAIN();
