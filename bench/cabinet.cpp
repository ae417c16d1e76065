// Cabinet convolution and pitch shifting at 48 kHz.
//
// The convolver runs the longest voicing (2880 taps) with the engine's
// partition size of 128, fed blocks of 64 and 256 frames. A direct-form FIR of
// the same impulse is the yardstick; it uses the same side-by-side summing as
// the convolver's head so the ratio printed at the end measures the
// partitioning alone.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "fx_core/cabinet.hpp"
#include "fx_core/convolver.hpp"
#include "fx_core/stretch.hpp"

namespace {

constexpr std::uint32_t RATE = 48000;
constexpr std::size_t ENGINE_BLOCK = 128;

// Designs every voicing and keeps the response with the most taps; on a tie the lower index stays,
// because the comparison is strict.
std::vector<float> longest_voicing() {
    std::vector<float> best;
    for (std::uint8_t v = 0; v < fx_core::CABINET_VOICING_COUNT; ++v) {
        std::vector<float> h = fx_core::cabinet_response(fx_core::design_cabinet(fx_core::CabinetVoicing{v}, RATE));
        if (h.size() > best.size()) best = std::move(h);
    }
    return best;
}

// The fixed seed gives the same samples on every run, so the convolver and the FIR filter
// identical input.
std::vector<float> noise(std::size_t count) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> dist(-0.5f, 0.5f);
    std::vector<float> out(count);
    for (float& x : out) x = dist(rng);
    return out;
}

// The rate flag multiplies the value by the iterations and divides by the elapsed seconds, which
// gives frames per nanosecond; kInvert turns that into nanoseconds per frame. With 64 frames in
// 640 ns, 64e-9 / 640e-9 is 0.1, inverted 10. RatioReporter looks the counter up by this name.
void set_frame_counters(benchmark::State& state, std::size_t frames_per_iteration) {
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * frames_per_iteration));
    state.counters["ns_per_frame"] = benchmark::Counter(static_cast<double>(frames_per_iteration) * 1e-9,
                                                        benchmark::Counter::kIsIterationInvariantRate |
                                                            benchmark::Counter::kInvert);
}

void BM_Convolver(benchmark::State& state) {
    const std::size_t block = static_cast<std::size_t>(state.range(0));
    const std::vector<float> h = longest_voicing();
    fx_core::Convolver conv(h, ENGINE_BLOCK);
    const std::vector<float> source = noise(block);
    std::vector<float> buffer(block);
    for (auto _ : state) {
        // process works in place, so the input is restored each time; otherwise the filter would
        // be fed its own output. BM_DirectFir makes the same copy, so both timings carry it.
        std::memcpy(buffer.data(), source.data(), block * sizeof(float));
        conv.process(buffer);
        benchmark::DoNotOptimize(buffer.data());
        benchmark::ClobberMemory();
    }
    state.counters["taps"] = static_cast<double>(h.size());
    set_frame_counters(state, block);
}
BENCHMARK(BM_Convolver)->Arg(64)->Arg(256);

// Direct-form FIR over a linear history (the newest len − 1 inputs kept in
// front of each block).
struct DirectFir {
    // h must be declared before history, whose size is taken from it after the move. At least one
    // tap is needed, or h.size() - 1 wraps around. 2880 taps and blocks of 256 give 2879 + 256 =
    // 3135 floats.
    explicit DirectFir(std::vector<float> taps, std::size_t max_block)
        : h(std::move(taps)), history(h.size() - 1 + max_block, 0.0f) {}

    // Filters the block in place; it must not be longer than the max_block given to the
    // constructor, or the copy runs past history.
    void process(std::span<float> block) {
        using f32x4 = float __attribute__((vector_size(16)));
        const std::size_t keep = h.size() - 1;
        std::memcpy(history.data() + keep, block.data(), block.size() * sizeof(float));
        const float* newest = history.data() + keep;
        // The address moves by one float per tap and is mostly unaligned for a vector, hence the
        // load through memcpy.
        const auto load4 = [](const float* p) {
            f32x4 v;
            std::memcpy(&v, p, sizeof v);
            return v;
        };
        std::size_t j = 0;
        // One walk over the taps yields 16 outputs, four in each accumulator. The furthest read
        // back is newest - keep, the start of history.
        for (; j + 16 <= block.size(); j += 16) {
            f32x4 a0{}, a1{}, a2{}, a3{};
            for (std::size_t i = 0; i < h.size(); ++i) {
                const float* x = newest + j - i;
                a0 += load4(x) * h[i];
                a1 += load4(x + 4) * h[i];
                a2 += load4(x + 8) * h[i];
                a3 += load4(x + 12) * h[i];
            }
            // Overwriting the block is fine here, since the inputs are read from their copy in
            // history.
            std::memcpy(block.data() + j, &a0, sizeof a0);
            std::memcpy(block.data() + j + 4, &a1, sizeof a1);
            std::memcpy(block.data() + j + 8, &a2, sizeof a2);
            std::memcpy(block.data() + j + 12, &a3, sizeof a3);
        }
        // Takes the last block.size() % 16 samples one by one; blocks of 64 and 256 leave none.
        for (; j < block.size(); ++j) {
            float a = 0.0f;
            for (std::size_t i = 0; i < h.size(); ++i) a += newest[j - i] * h[i];
            block[j] = a;
        }
        // Moves the newest keep inputs to the front for the next call. Source and destination
        // overlap when the block is shorter than keep, so this has to be memmove.
        std::memmove(history.data(), history.data() + block.size(), keep * sizeof(float));
    }

    std::vector<float> h;
    std::vector<float> history;
};

void BM_DirectFir(benchmark::State& state) {
    const std::size_t block = static_cast<std::size_t>(state.range(0));
    DirectFir fir(longest_voicing(), block);
    const std::vector<float> source = noise(block);
    std::vector<float> buffer(block);
    for (auto _ : state) {
        std::memcpy(buffer.data(), source.data(), block * sizeof(float));
        fir.process(buffer);
        benchmark::DoNotOptimize(buffer.data());
        benchmark::ClobberMemory();
    }
    set_frame_counters(state, block);
}
BENCHMARK(BM_DirectFir)->Arg(64)->Arg(256);

void BM_PitchShifterOctaveDown(benchmark::State& state) {
    constexpr std::size_t block = 256;
    fx_core::PitchShifter shifter(static_cast<float>(RATE));
    shifter.set_shift(-12.0f);
    const std::vector<float> source = noise(block);
    std::vector<float> buffer(block);
    for (auto _ : state) {
        for (std::size_t n = 0; n < block; ++n) buffer[n] = shifter.process(source[n]);
        benchmark::DoNotOptimize(buffer.data());
        benchmark::ClobberMemory();
    }
    set_frame_counters(state, block);
}
BENCHMARK(BM_PitchShifterOctaveDown);

void BM_DesignCabinet(benchmark::State& state) {
    for (auto _ : state) {
        fx_core::CabinetResponse r = fx_core::design_cabinet(fx_core::CabinetVoicing{5}, RATE);
        benchmark::DoNotOptimize(r.channels.data());
    }
}
BENCHMARK(BM_DesignCabinet)->Unit(benchmark::kMicrosecond);

// Keeps each run's time per frame so the FIR/convolver ratio can be printed.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    // Only plain iteration runs are kept, since the aggregates of a repeated benchmark include
    // figures such as the standard deviation. Repetitions under one name overwrite each other, so
    // the last one counts.
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            const auto it = run.counters.find("ns_per_frame");
            if (it != run.counters.end() && run.run_type == Run::RT_Iteration) per_frame[run.benchmark_name()] = it->second;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> per_frame;
};

}  // namespace

// Written out instead of BENCHMARK_MAIN because the ratios can be printed only after all runs have
// gone through the reporter.
int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    for (const char* block : {"64", "256"}) {
        // The key is the function name plus its Arg, so renaming a benchmark or changing its sizes
        // must be matched here.
        const auto conv = reporter.per_frame.find(std::string("BM_Convolver/") + block);
        const auto fir = reporter.per_frame.find(std::string("BM_DirectFir/") + block);
        // A command-line filter can leave out either benchmark; that block size then gets no ratio
        // line.
        if (conv == reporter.per_frame.end() || fir == reporter.per_frame.end() || conv->second <= 0.0) continue;
        std::printf("block %s: direct FIR %.1f ns/frame, convolver %.1f ns/frame, FIR/convolver %.1fx\n", block,
                    fir->second, conv->second, fir->second / conv->second);
    }
    return 0;
}
