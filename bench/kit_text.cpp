// The kit's text services as drawing code calls them: catalog lookups run
// for every label every frame and must not allocate; the formatter and the
// search match run for the few texts and list items on screen.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "quorv_kit/catalog.hpp"
#include "quorv_kit/language.hpp"
#include "quorv_kit/numeric.hpp"
#include "quorv_kit/text.hpp"
#include "test_support/alloc_counter.hpp"

using namespace quorv_kit;

namespace {

void report_allocations(benchmark::State& state, std::size_t allocations) {
    state.counters["allocs_per_call"] = benchmark::Counter(double(allocations), benchmark::Counter::kAvgIterations);
}

// The worst lookup: the last key of a translated table (a full scan of it).
void BM_KitCatalogLookupLastKey(benchmark::State& state) {
    const std::string_view key = kit_catalog(Language::Russian).english.back().key;
    test_support::AllocationWindow window;
    for (auto _ : state) benchmark::DoNotOptimize(kit_catalog_lookup(Language::Russian, key));
    report_allocations(state, window.count());
}
BENCHMARK(BM_KitCatalogLookupLastKey);

// A key missing everywhere: two full scans and the key itself.
void BM_KitCatalogLookupMissing(benchmark::State& state) {
    test_support::AllocationWindow window;
    for (auto _ : state) benchmark::DoNotOptimize(kit_catalog_lookup(Language::German, "settings.unknown_row"));
    report_allocations(state, window.count());
}
BENCHMARK(BM_KitCatalogLookupMissing);

void BM_FormatCatalogText(benchmark::State& state) {
    const std::string_view templ = kit_catalog_lookup(Language::English, "sparkline.summary");
    const NamedValue values[] = {{"latest", "-12.5 dB"}, {"min", "-30.0 dB"}, {"max", "-3.2 dB"}};
    for (auto _ : state) benchmark::DoNotOptimize(format_catalog_text(templ, values));
}
BENCHMARK(BM_FormatCatalogText);

void BM_FormatNumber(benchmark::State& state) {
    const NumberFormat gain{1, "dB", true, {}};
    double v = -3.26;
    for (auto _ : state) {
        benchmark::DoNotOptimize(format_number(v, gain));
        v += 0.01;
    }
}
BENCHMARK(BM_FormatNumber);

// One frame of a searchable list of 200 options with descriptions, ASCII
// (device and voice names) or not.
void BM_MatchSearch200Items(benchmark::State& state) {
    const bool ascii = state.range(0) != 0;
    std::vector<std::string> labels, descriptions;
    for (int i = 0; i < 200; ++i) {
        labels.push_back("Option " + std::to_string(i) + (ascii ? " Size" : " Größe"));
        descriptions.push_back((ascii ? "Description of option number " : "Beschreibung der Option Nummer ") +
                               std::to_string(i));
    }
    const std::string needle = search_needle(ascii ? "  NUMBER 19 " : "  NUMMER 19 ");
    for (auto _ : state) {
        int hits = 0;
        for (std::size_t i = 0; i < labels.size(); ++i) {
            hits += matches_search(needle, SearchItem{descriptions[i], labels[i]}) ? 1 : 0;
        }
        benchmark::DoNotOptimize(hits);
    }
}
BENCHMARK(BM_MatchSearch200Items)->ArgName("ascii")->Arg(1)->Arg(0);

void BM_ParseLanguageTag(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(parse_language_tag("zh-cmn-Hant-TW.UTF-8"));
}
BENCHMARK(BM_ParseLanguageTag);

}  // namespace
BENCHMARK_MAIN();
