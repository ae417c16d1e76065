// PreparedFft::forward against FFTW's single-precision complex transform on
// the same sizes and data. Every iteration copies the same input into the work
// arrays first (both transforms are in place), so each side times copy plus
// transform; the copy alone is timed too. The ratios ours/FFTW are printed at
// the end (medians when run with --benchmark_repetitions).
#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "fft_core/prepared_fft.hpp"

namespace {

// These sizes drive both the benchmark registration and the ratio lines printed at the end. Each
// benchmark uses the same seeded data, the reporter stores its time under a name such as
// BM_Ours/256, and main rebuilds those names to look the times up. Changing a benchmark's name
// therefore means changing the strings in main too.
constexpr int SIZES[] = {256, 2048, 16384};

// Owns an array from fftwf_malloc, which aligns it for FFTW's SIMD code and must be paired with
// fftwf_free. Copying is deleted because two owners would free the same pointer. The contents
// start uninitialized.
struct FftwBuffer {
    explicit FftwBuffer(std::size_t n) : data(static_cast<float*>(fftwf_malloc(n * sizeof(float)))) {}
    ~FftwBuffer() { fftwf_free(data); }
    FftwBuffer(const FftwBuffer&) = delete;
    FftwBuffer& operator=(const FftwBuffer&) = delete;
    float* data;
};

std::vector<float> random_values(std::size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    std::vector<float> v(n);
    for (float& x : v) x = dist(rng);
    return v;
}

// Baseline with the same two copies as the split transforms, so their share of the other times can
// be judged.
void BM_Copy(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    const auto src_re = random_values(n, 1), src_im = random_values(n, 2);
    FftwBuffer re(n), im(n);
    for (auto _ : state) {
        std::memcpy(re.data, src_re.data(), n * sizeof(float));
        std::memcpy(im.data, src_im.data(), n * sizeof(float));
        benchmark::DoNotOptimize(re.data);
        benchmark::DoNotOptimize(im.data);
        // Makes the compiler treat the written memory as read, so the copies cannot be dropped as
        // unused.
        benchmark::ClobberMemory();
    }
}

void BM_Ours(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    const auto fft = fft_core::PreparedFft::create(n);
    // A skipped run is ignored by the reporter, so main finds no time for this size and leaves out
    // its line.
    if (!fft) {
        state.SkipWithError("PreparedFft::create failed");
        return;
    }
    const auto src_re = random_values(n, 1), src_im = random_values(n, 2);
    FftwBuffer re(n), im(n);
    for (auto _ : state) {
        std::memcpy(re.data, src_re.data(), n * sizeof(float));
        std::memcpy(im.data, src_im.data(), n * sizeof(float));
        fft->forward({re.data, n}, {im.data, n});
        benchmark::DoNotOptimize(re.data);
        benchmark::DoNotOptimize(im.data);
        benchmark::ClobberMemory();
    }
}

void BM_FftwSplit(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    FftwBuffer re(n), im(n);
    // One dimension of n points with input and output stride 1.
    fftwf_iodim dim{static_cast<int>(n), 1, 1};
    // Measuring overwrites the arrays, so the data goes in afterwards.
    fftwf_plan plan = fftwf_plan_guru_split_dft(1, &dim, 0, nullptr, re.data, im.data, re.data, im.data, FFTW_MEASURE);
    const auto src_re = random_values(n, 1), src_im = random_values(n, 2);
    for (auto _ : state) {
        std::memcpy(re.data, src_re.data(), n * sizeof(float));
        std::memcpy(im.data, src_im.data(), n * sizeof(float));
        fftwf_execute(plan);
        benchmark::DoNotOptimize(re.data);
        benchmark::DoNotOptimize(im.data);
        benchmark::ClobberMemory();
    }
    fftwf_destroy_plan(plan);
}

void BM_FftwInterleaved(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    auto* data = static_cast<fftwf_complex*>(fftwf_malloc(n * sizeof(fftwf_complex)));
    fftwf_plan plan = fftwf_plan_dft_1d(static_cast<int>(n), data, data, FFTW_FORWARD, FFTW_MEASURE);
    const auto src_re = random_values(n, 1), src_im = random_values(n, 2);
    // Real and imaginary parts are interleaved before timing, so the loop makes one plain copy of
    // 2n floats, the same number of bytes as the two split copies.
    std::vector<float> src(2 * n);
    for (std::size_t i = 0; i < n; ++i) {
        src[2 * i] = src_re[i];
        src[2 * i + 1] = src_im[i];
    }
    for (auto _ : state) {
        std::memcpy(data, src.data(), 2 * n * sizeof(float));
        fftwf_execute(plan);
        benchmark::DoNotOptimize(data);
        benchmark::ClobberMemory();
    }
    // The plan refers to this buffer, so the buffer is released only after the last execution.
    fftwf_destroy_plan(plan);
    fftwf_free(data);
}

// Passed to Apply, which calls it at registration; each Arg adds a run and appends /n to its name.
void sizes(benchmark::internal::Benchmark* b) {
    for (const int n : SIZES) b->Arg(n);
}

BENCHMARK(BM_Copy)->Apply(sizes);
BENCHMARK(BM_Ours)->Apply(sizes);
BENCHMARK(BM_FftwSplit)->Apply(sizes);
BENCHMARK(BM_FftwInterleaved)->Apply(sizes);

// Console output as usual, plus the nanoseconds per iteration of each
// benchmark kept for the ratio lines: the median when run with repetitions,
// else the single run.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.error_occurred) continue;
            // The run name carries no aggregate suffix, so a median is stored under the same key
            // as the plain runs.
            const std::string name = run.run_name.str();
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
                median[name] = run.GetAdjustedRealTime();
            } else if (run.run_type == Run::RT_Iteration && run.iterations > 0) {
                // With repetitions each run overwrites the one before, which does no harm because
                // ns prefers the median. The time is in the benchmark's unit, nanoseconds unless
                // changed.
                single[name] = run.GetAdjustedRealTime();
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    // Returns 0 for a benchmark with no stored time, for instance one excluded by a filter; main
    // treats that as no result.
    double ns(const std::string& name) const {
        if (const auto it = median.find(name); it != median.end()) return it->second;
        if (const auto it = single.find(name); it != single.end()) return it->second;
        return 0.0;
    }

private:
    std::map<std::string, double> median;
    std::map<std::string, double> single;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // Initialize has removed the flags it knows, so anything left over is an error and ends the
    // program before any run.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    std::printf("\nours/FFTW time ratio (each time includes the input copy)\n");
    for (const int n : SIZES) {
        const std::string arg = "/" + std::to_string(n);
        const double ours = reporter.ns("BM_Ours" + arg);
        if (ours <= 0.0) continue;
        std::printf("N=%5d  ours %.0f ns  copy %.0f ns", n, ours, reporter.ns("BM_Copy" + arg));
        for (const char* peer : {"BM_FftwSplit", "BM_FftwInterleaved"}) {
            const double fftw = reporter.ns(peer + arg);
            // Adding 3 skips the BM_ prefix. The ratio is ours over FFTW, so 1500 ns against 1000
            // ns prints 1.50x and values below 1 mean ours is faster.
            if (fftw > 0.0) std::printf("  | %s %.0f ns: %.2fx", peer + 3, fftw, ours / fftw);
        }
        std::printf("\n");
    }
    return 0;
}
