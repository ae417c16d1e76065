#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numbers>

#include "bv_engine/modules.hpp"
#include "fx_core/cabinet.hpp"
#include "fx_core/cpu_features.hpp"
#include "fx_core/fast_math.hpp"
#include "fx_core/numeric.hpp"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace bv_engine {
namespace {

#if defined(__SSE2__)

// Stage k's coefficients and histories in column k of the rows b0, b1, b2,
// a1, a2, x1, x2, y1, y2; the columns past S stay as they are (zero).
template <std::size_t S, std::size_t W>
void gather_stages(const std::array<ToneStage*, S>& stages, float (&c)[9][W]) noexcept {
    static_assert(S <= W);
    for (std::size_t k = 0; k < S; ++k) {
        const fx_core::BiquadCoefficientsF32& q = stages[k]->coefficients;
        c[0][k] = q.b0;
        c[1][k] = q.b1;
        c[2][k] = q.b2;
        c[3][k] = q.a1;
        c[4][k] = q.a2;
        c[5][k] = stages[k]->x1;
        c[6][k] = stages[k]->x2;
        c[7][k] = stages[k]->y1;
        c[8][k] = stages[k]->y2;
    }
}

// The histories back from the rows x1, x2, y1, y2.
template <std::size_t S, std::size_t W>
void scatter_histories(const float (&h)[4][W], const std::array<ToneStage*, S>& stages) noexcept {
    for (std::size_t k = 0; k < S; ++k) {
        stages[k]->x1 = h[0][k];
        stages[k]->x2 = h[1][k];
        stages[k]->y1 = h[2][k];
        stages[k]->y2 = h[3][k];
    }
}

// A cascade of S tone stages with stage k in SIMD lane k: at step s stage k
// takes sample s − 2k, which stage k − 1 gave two steps before. Each lane's
// own recurrence then sets the pace rather than every sample waiting for the
// whole cascade (one step apart would put a stage's full latency on the
// path). Every lane does ToneStage::tick's arithmetic in the same order, so
// the bits are tick's.
template <std::size_t S>
class ToneCascade {
    static constexpr std::size_t V = (S + 3) / 4;  // vectors of four lanes
    static constexpr std::size_t LAG = 2 * (S - 1);  // steps from the first stage to the last
    static_assert(S >= 2 && V <= 2);

    __m128 b0[V], b1[V], b2[V], a1[V], a2[V];
    __m128 x1[V], x2[V], y1[V], y2[V];
    // Each lane's outputs of the last two steps, which the next lane takes.
    __m128 out1[V], out2[V];

public:
    explicit ToneCascade(const std::array<ToneStage*, S>& stages) noexcept {
        alignas(16) float c[9][4 * V] = {};
        gather_stages(stages, c);
        for (std::size_t v = 0; v < V; ++v) {
            b0[v] = _mm_load_ps(c[0] + 4 * v);
            b1[v] = _mm_load_ps(c[1] + 4 * v);
            b2[v] = _mm_load_ps(c[2] + 4 * v);
            a1[v] = _mm_load_ps(c[3] + 4 * v);
            a2[v] = _mm_load_ps(c[4] + 4 * v);
            x1[v] = _mm_load_ps(c[5] + 4 * v);
            x2[v] = _mm_load_ps(c[6] + 4 * v);
            y1[v] = _mm_load_ps(c[7] + 4 * v);
            y2[v] = _mm_load_ps(c[8] + 4 * v);
            out1[v] = out2[v] = _mm_setzero_ps();
        }
    }

    void store(const std::array<ToneStage*, S>& stages) const noexcept {
        alignas(16) float h[4][4 * V];
        for (std::size_t v = 0; v < V; ++v) {
            _mm_store_ps(h[0] + 4 * v, x1[v]);
            _mm_store_ps(h[1] + 4 * v, x2[v]);
            _mm_store_ps(h[2] + 4 * v, y1[v]);
            _mm_store_ps(h[3] + 4 * v, y2[v]);
        }
        scatter_histories(h, stages);
    }

    // In place over n samples. side(s) runs at every step s (n + 2(S − 1)
    // of them): a caller's independent recurrence placed there overlaps
    // with the cascade's.
    template <typename Side>
    void run(float* samples, std::size_t n, Side&& side) noexcept {
        // A local copy whose address never escapes can live in registers; the
        // members could alias the samples written every step.
        ToneCascade local = *this;
        const std::size_t edge = std::min(LAG, n);
        std::size_t s = 0;
        for (; s < edge; ++s) {
            local.step<true>(samples, s, n);
            side(s);
        }
        for (; s < n; ++s) {
            local.step<false>(samples, s, n);
            side(s);
        }
        for (; s < n + LAG; ++s) {
            local.step<true>(samples, s, n);
            side(s);
        }
        *this = local;
    }

private:
    // EDGE steps have lanes with no sample to take (before the first has
    // reached them or after the last has left them); those keep their state.
    template <bool EDGE>
    [[gnu::always_inline]] void step(float* samples, std::size_t s, std::size_t n) noexcept {
        __m128 in[V], y[V];
        // Only the first stage can see a non-finite input: each stage's
        // output is finite or replaced by 0.
        const float x = s < n ? samples[s] : 0.0f;
        const __m128 first = _mm_set_ss(std::isfinite(x) ? x : 0.0f);
        in[0] = _mm_move_ss(_mm_castsi128_ps(_mm_slli_si128(_mm_castps_si128(out2[0]), 4)), first);
        if constexpr (V == 2) {
            in[1] = _mm_move_ss(_mm_castsi128_ps(_mm_slli_si128(_mm_castps_si128(out2[1]), 4)),
                                _mm_shuffle_ps(out2[0], out2[0], _MM_SHUFFLE(3, 3, 3, 3)));
        }
        int finite = 0;
#pragma GCC unroll 2
        for (std::size_t v = 0; v < V; ++v) {
            y[v] = _mm_sub_ps(_mm_sub_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(b0[v], in[v]), _mm_mul_ps(b1[v], x1[v])),
                                                    _mm_mul_ps(b2[v], x2[v])),
                                         _mm_mul_ps(a1[v], y1[v])),
                              _mm_mul_ps(a2[v], y2[v]));
            const __m128 ok = _mm_cmpeq_ps(_mm_sub_ps(y[v], y[v]), _mm_setzero_ps());
            finite |= (_mm_movemask_ps(ok) ^ 0xF) << (4 * v);
        }
        if (EDGE || finite != 0) [[unlikely]] {
            slow_step<EDGE>(in, y, s, n);
        } else {
    #pragma GCC unroll 2
        for (std::size_t v = 0; v < V; ++v) {
                x2[v] = x1[v];
                x1[v] = in[v];
                y2[v] = y1[v];
                y1[v] = y[v];
            }
        }
#pragma GCC unroll 2
        for (std::size_t v = 0; v < V; ++v) {
            out2[v] = out1[v];
            out1[v] = y[v];
        }
        if (s >= LAG) samples[s - LAG] = last_output(y);
    }

    // A stage whose output is not finite clears its history and gives 0, as
    // tick does; on an edge step only the lanes with a sample move.
    template <bool EDGE>
    [[gnu::always_inline]] void slow_step(const __m128* in, __m128* y, std::size_t s, std::size_t n) noexcept {
#pragma GCC unroll 2
        for (std::size_t v = 0; v < V; ++v) {
            const __m128 ok = _mm_cmpeq_ps(_mm_sub_ps(y[v], y[v]), _mm_setzero_ps());
            __m128 moves = _mm_castsi128_ps(_mm_set1_epi32(-1));
            if constexpr (EDGE) {
                // Lane k holds sample s − 2k, which exists for 0 ≤ s − 2k < n.
                const __m128 twice = _mm_add_ps(_mm_set_ps(6.0f, 4.0f, 2.0f, 0.0f),
                                                _mm_set1_ps(8.0f * static_cast<float>(v)));
                const __m128 back = _mm_sub_ps(_mm_set1_ps(static_cast<float>(s)), twice);
                moves = _mm_and_ps(_mm_cmpge_ps(back, _mm_setzero_ps()),
                                   _mm_cmplt_ps(back, _mm_set1_ps(static_cast<float>(n))));
            }
            const auto keep = [&](__m128 now, __m128 next) {
                return _mm_or_ps(_mm_and_ps(moves, _mm_and_ps(ok, next)), _mm_andnot_ps(moves, now));
            };
            y[v] = _mm_and_ps(ok, y[v]);
            const __m128 new_x2 = keep(x2[v], x1[v]);
            const __m128 new_x1 = keep(x1[v], in[v]);
            const __m128 new_y2 = keep(y2[v], y1[v]);
            const __m128 new_y1 = keep(y1[v], y[v]);
            x2[v] = new_x2;
            x1[v] = new_x1;
            y2[v] = new_y2;
            y1[v] = new_y1;
        }
    }

    static float last_output(const __m128* y) noexcept {
        constexpr int k = (S - 1) % 4;
        const __m128 v = y[(S - 1) / 4];
        return _mm_cvtss_f32(_mm_shuffle_ps(v, v, _MM_SHUFFLE(k, k, k, k)));
    }
};

#endif

#if defined(__x86_64__) || defined(__i386__)

// ToneCascade on one 256-bit vector, for up to eight stages: lane k is stage
// k, taking sample s − 2k at step s, and every lane does ToneStage::tick's
// arithmetic in the same order, so the bits are tick's. Every member runs
// with AVX2; callers check the processor first.
//
// The two cascades stay hand-written per width: written once over
// numeric_core's lanes (the same bits), the cascade's every-step test for a
// non-finite lane has no movemask but a fold of shuffles, and the
// equaliser's row of bench_engine_modules took a tenth to a fifth longer.
template <std::size_t S>
class WideToneCascade {
    static constexpr std::size_t LAG = 2 * (S - 1);
    static_assert(S >= 2 && S <= 8);

    __m256 b0, b1, b2, a1, a2;
    __m256 x1, x2, y1, y2;
    __m256 out1, out2;

public:
    [[gnu::target("avx2")]] explicit WideToneCascade(const std::array<ToneStage*, S>& stages) noexcept {
        alignas(32) float c[9][8] = {};
        gather_stages(stages, c);
        b0 = _mm256_load_ps(c[0]);
        b1 = _mm256_load_ps(c[1]);
        b2 = _mm256_load_ps(c[2]);
        a1 = _mm256_load_ps(c[3]);
        a2 = _mm256_load_ps(c[4]);
        x1 = _mm256_load_ps(c[5]);
        x2 = _mm256_load_ps(c[6]);
        y1 = _mm256_load_ps(c[7]);
        y2 = _mm256_load_ps(c[8]);
        out1 = out2 = _mm256_setzero_ps();
    }

    [[gnu::target("avx2")]] void store(const std::array<ToneStage*, S>& stages) const noexcept {
        alignas(32) float h[4][8];
        _mm256_store_ps(h[0], x1);
        _mm256_store_ps(h[1], x2);
        _mm256_store_ps(h[2], y1);
        _mm256_store_ps(h[3], y2);
        scatter_histories(h, stages);
    }

    // In place over n samples, n + 2(S − 1) steps.
    [[gnu::target("avx2")]] void run(float* samples, std::size_t n) noexcept {
        // A local copy whose address never escapes can live in registers.
        WideToneCascade local = *this;
        const std::size_t edge = std::min(LAG, n);
        std::size_t s = 0;
        for (; s < edge; ++s) local.step<true>(samples, s, n);
        for (; s < n; ++s) local.step<false>(samples, s, n);
        for (; s < n + LAG; ++s) local.step<true>(samples, s, n);
        *this = local;
    }

private:
    // As ToneCascade::step: EDGE steps have lanes with no sample to take,
    // which keep their state.
    template <bool EDGE>
    [[gnu::target("avx2"), gnu::always_inline]] inline void step(float* samples, std::size_t s, std::size_t n) noexcept {
        const float x = s < n ? samples[s] : 0.0f;
        const __m256 first = _mm256_castps128_ps256(_mm_set_ss(std::isfinite(x) ? x : 0.0f));
        // Lane k takes what lane k − 1 gave two steps before.
        const __m256 shifted = _mm256_permutevar8x32_ps(out2, _mm256_setr_epi32(0, 0, 1, 2, 3, 4, 5, 6));
        const __m256 in = _mm256_blend_ps(shifted, first, 1);
        __m256 y = _mm256_sub_ps(
            _mm256_sub_ps(_mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(b0, in), _mm256_mul_ps(b1, x1)), _mm256_mul_ps(b2, x2)),
                          _mm256_mul_ps(a1, y1)),
            _mm256_mul_ps(a2, y2));
        const __m256 ok = _mm256_cmp_ps(_mm256_sub_ps(y, y), _mm256_setzero_ps(), _CMP_EQ_OQ);
        const int finite = _mm256_movemask_ps(ok) ^ 0xFF;
        if (EDGE || finite != 0) [[unlikely]] {
            slow_step<EDGE>(in, y, ok, s, n);
        } else {
            x2 = x1;
            x1 = in;
            y2 = y1;
            y1 = y;
        }
        out2 = out1;
        out1 = y;
        if (s >= LAG) samples[s - LAG] = last_output(y);
    }

    template <bool EDGE>
    [[gnu::target("avx2"), gnu::always_inline]] inline void slow_step(__m256 in, __m256& y, __m256 ok, std::size_t s,
                                                                     std::size_t n) noexcept {
        __m256 moves = _mm256_castsi256_ps(_mm256_set1_epi32(-1));
        if constexpr (EDGE) {
            // Lane k holds sample s − 2k, which exists for 0 ≤ s − 2k < n.
            const __m256 twice = _mm256_setr_ps(0.0f, 2.0f, 4.0f, 6.0f, 8.0f, 10.0f, 12.0f, 14.0f);
            const __m256 back = _mm256_sub_ps(_mm256_set1_ps(static_cast<float>(s)), twice);
            moves = _mm256_and_ps(_mm256_cmp_ps(back, _mm256_setzero_ps(), _CMP_GE_OQ),
                                  _mm256_cmp_ps(back, _mm256_set1_ps(static_cast<float>(n)), _CMP_LT_OQ));
        }
        y = _mm256_and_ps(ok, y);
        const __m256 new_x2 = keep(moves, ok, x2, x1);
        const __m256 new_x1 = keep(moves, ok, x1, in);
        const __m256 new_y2 = keep(moves, ok, y2, y1);
        const __m256 new_y1 = keep(moves, ok, y1, y);
        x2 = new_x2;
        x1 = new_x1;
        y2 = new_y2;
        y1 = new_y1;
    }

    // The lanes that move take `next` (0 where the output was not finite);
    // the others keep `now`.
    [[gnu::target("avx2"), gnu::always_inline]] static inline __m256 keep(__m256 moves, __m256 ok, __m256 now,
                                                                          __m256 next) noexcept {
        return _mm256_or_ps(_mm256_and_ps(moves, _mm256_and_ps(ok, next)), _mm256_andnot_ps(moves, now));
    }

    [[gnu::target("avx2")]] static float last_output(__m256 y) noexcept {
        constexpr int k = (S - 1) % 4;
        __m128 half;
        if constexpr (S - 1 < 4) {
            half = _mm256_castps256_ps128(y);
        } else {
            half = _mm256_extractf128_ps(y, 1);
        }
        return _mm_cvtss_f32(_mm_shuffle_ps(half, half, _MM_SHUFFLE(k, k, k, k)));
    }
};

// run_tone_stages on WideToneCascade, for a processor with AVX2.
template <std::size_t S>
[[gnu::target("avx2")]] void run_wide_tone_stages(const std::array<ToneStage*, S>& stages, float* samples,
                                                  std::size_t n) noexcept {
    WideToneCascade<S> cascade(stages);
    cascade.run(samples, n);
    cascade.store(stages);
}

#endif

// The stages in order over the samples, in place.
// side(s) runs for s in [0, n + 2(S − 1)), between the cascade's steps: after
// the cascade has taken sample s in and before it takes sample s + 1, so it
// may still set the samples from s + 1 on.
template <std::size_t S, typename Side>
void run_tone_stages(const std::array<ToneStage*, S>& stages, float* samples, std::size_t n, Side&& side) noexcept {
#if defined(__SSE2__)
    ToneCascade<S> cascade(stages);
    cascade.run(samples, n, side);
    cascade.store(stages);
#else
    std::array<ToneStage, S> local;
    for (std::size_t k = 0; k < S; ++k) local[k] = *stages[k];
    for (std::size_t s = 0; s < n + 2 * (S - 1); ++s) {
        if (s < n) {
            float y = samples[s];
            for (ToneStage& stage : local) y = stage.tick(y);
            samples[s] = y;
        }
        side(s);
    }
    for (std::size_t k = 0; k < S; ++k) *stages[k] = local[k];
#endif
}

template <std::size_t S>
void run_tone_stages(const std::array<ToneStage*, S>& stages, float* samples, std::size_t n) noexcept {
    run_tone_stages(stages, samples, n, [](std::size_t) {});
}

fx_core::BiquadCoefficientsF32 narrow(const fx_core::BiquadCoefficients& c) noexcept {
    return {static_cast<float>(c.b0), static_cast<float>(c.b1), static_cast<float>(c.b2), static_cast<float>(c.a1),
            static_cast<float>(c.a2)};
}

float gain_of_db(float db) noexcept { return std::isfinite(db) ? std::pow(10.0f, db / 20.0f) : 0.0f; }

// round(v) limited to 0..last; NaN gives 0.
int choice_index(float value, int last) noexcept {
    const float r = fx_core::round_half_away(value);
    if (!(r >= 0.0f)) return 0;
    return r >= static_cast<float>(last) ? last : static_cast<int>(r);
}

}  // namespace

// ---------------------------------------------------------------------------
// Drive

namespace {

constexpr fx_core::DriveStageSettings DRIVE_INITIAL{12.0f, 0.0f, 0.5f, 2400.0f, 12.0f, 1.0f,
                                                    0.0f,  750.0f, fx_core::DriveCurve{1}, 2};
constexpr fx_core::DriveCurve DRIVE_CURVES[] = {fx_core::DriveCurve{1}, fx_core::DriveCurve{2}, fx_core::DriveCurve{5},
                                                fx_core::DriveCurve{3}};

}  // namespace

DriveModule::DriveModule(float sample_rate, std::size_t max_block)
    : stage(sample_rate, DRIVE_INITIAL), work_length(std::max<std::size_t>(max_block, 64)) {
    // One pass over silence settles the stage's designs; then its histories
    // are cleared and its glides snapped so the first real block starts clean.
    dry.assign(work_length, 0.0f);
    stage.process(dry);
    stage.reset();
    delay = stage.latency();
    dry_line.assign(delay + 1, 0.0f);
}

void DriveModule::apply(ControlValues values, const ModuleSpec& spec) noexcept {
    const ControlReader<ModuleKind::Drive> controls{values, spec};
    const int mode = choice_index(controls.read<"mode">(), 3);
    blend = std::clamp(controls.read<"blend">(), 0.0f, 1.0f);
    const bool warm = mode == 0;
    const bool fuzz = mode == 3;
    fx_core::DriveStageSettings s;
    s.drive_db = controls.read<"drive">();
    s.bias = warm ? 0.06f : 0.0f;
    s.tone = std::clamp(controls.read<"tone">(), 0.0f, 1.0f);
    s.tone_hz = fuzz ? 1100.0f : 820.0f;
    s.tone_range_db = 14.0f;
    s.level = 1.0f;
    s.emphasis_db = fuzz ? 5.0f : 0.0f;
    s.emphasis_hz = 520.0f;
    s.curve = DRIVE_CURVES[mode];
    s.oversampling = 2;
    stage.configure(s);
}

void DriveModule::process_mono(std::span<float> samples) noexcept {
    const std::size_t length = dry_line.size();
    for (std::size_t start = 0; start < samples.size(); start += work_length) {
        const std::span<float> chunk = samples.subspan(start, std::min(work_length, samples.size() - start));
        // The line holds delay + 1 samples, so the one read back is the one
        // after the write. Between wraps every read comes before the write
        // to its slot, so a run of reads copies out before the run of
        // writes copies in; the last slot steps alone.
        std::size_t w = write_position;
        for (std::size_t i = 0; i < chunk.size();) {
            if (w + 1 == length) {
                dry_line[w] = chunk[i];
                w = 0;
                dry[i++] = dry_line[0];
                continue;
            }
            const std::size_t run = std::min(chunk.size() - i, length - 1 - w);
            std::copy_n(dry_line.begin() + static_cast<std::ptrdiff_t>(w + 1), run,
                        dry.begin() + static_cast<std::ptrdiff_t>(i));
            std::copy_n(chunk.begin() + static_cast<std::ptrdiff_t>(i), run,
                        dry_line.begin() + static_cast<std::ptrdiff_t>(w));
            w += run;
            i += run;
        }
        write_position = w;
        stage.process(chunk);
        if (blend <= 0.0f) {
            std::copy_n(dry.begin(), chunk.size(), chunk.begin());
        } else if (blend < 1.0f) {
            for (std::size_t i = 0; i < chunk.size(); ++i) chunk[i] = dry[i] + (chunk[i] - dry[i]) * blend;
        }
    }
}

void DriveModule::reset() noexcept {
    stage.reset();
    std::fill(dry_line.begin(), dry_line.end(), 0.0f);
    write_position = 0;
}

// ---------------------------------------------------------------------------
// Eq

EqModule::EqModule(float rate) : sample_rate(rate), wide_cascade(fx_core::cpu_has_avx2()) {}

void EqModule::apply(ControlValues values, const ModuleSpec& spec) noexcept {
    const ControlReader<ModuleKind::Eq> controls{values, spec};
    const std::array<float, 5> v{controls.read<"low">(), controls.read<"low_mid">(),
                                 controls.read<"high_mid">(), controls.read<"high">(),
                                 controls.read<"hpf">()};
    if (v == applied) return;
    applied = v;
    const double rate = sample_rate;
    stages[0].coefficients = narrow(fx_core::design_low_shelf(60.0, v[0], rate, 0.7));
    stages[1].coefficients = narrow(fx_core::design_peaking(250.0, v[1], rate, 0.9));
    stages[2].coefficients = narrow(fx_core::design_peaking(900.0, v[2], rate, 1.0));
    stages[3].coefficients = narrow(fx_core::design_high_shelf(4000.0, v[3], rate, 0.7));
    stages[4].coefficients = narrow(fx_core::design_high_pass(v[4], rate, 0.707));
}

void EqModule::process_mono(std::span<float> samples) noexcept {
    const std::array<ToneStage*, 5> all{&stages[0], &stages[1], &stages[2], &stages[3], &stages[4]};
#if defined(__x86_64__) || defined(__i386__)
    if (wide_cascade) {
        run_wide_tone_stages<5>(all, samples.data(), samples.size());
    } else {
        run_tone_stages<5>(all, samples.data(), samples.size());
    }
#else
    run_tone_stages<5>(all, samples.data(), samples.size());
#endif
    for (ToneStage& stage : stages) stage.flush_denormals();
}

bool EqModule::use_wide_cascade(bool wide) noexcept {
    wide_cascade = wide && fx_core::cpu_has_avx2();
    return wide_cascade == wide;
}

void EqModule::reset() noexcept {
    for (ToneStage& stage : stages) stage.clear();
}

// ---------------------------------------------------------------------------
// Preamp

namespace {

struct PreampVoicing {
    float drive_scale, drive_offset, asymmetry, bass_offset, mid_hz, mid_offset, treble_offset;
};

constexpr PreampVoicing PREAMP_VOICINGS[4] = {
    {1.1f, 1.0f, 0.03f, 0.0f, 500.0f, 0.0f, 0.0f},     // Clean DI
    {3.8f, 1.2f, 0.14f, 0.8f, 500.0f, 0.6f, 0.0f},     // Warm Tube
    {5.2f, 1.4f, 0.18f, 1.5f, 420.0f, 2.2f, -0.8f},    // Vintage SVT
    {4.4f, 1.2f, 0.08f, 0.0f, 560.0f, -1.8f, 2.5f},    // Modern
};

// The shaper's constants for one call.
struct PreampShape {
    float asymmetry, drive, mix, makeup;
};

// The shaper over groups of eight samples of v against their low band, in
// place: stateless, so a fixed-width loop the vectoriser takes at any width.
// With tanh_approx the module's output stays within 4e-4 of the library
// tanh's at the defaults and 3e-3 at full gain and grit (SNR 76 and 71 dB):
// the float low shelf rounds differently once an input bit moves (ModuleError test).
[[gnu::always_inline]] inline void shape_groups(float* __restrict v, const float* __restrict lows,
                                                std::size_t groups, PreampShape s) noexcept {
    constexpr std::size_t LANES = 8;
    for (std::size_t g = 0; g < groups; ++g) {
        for (std::size_t j = 0; j < LANES; ++j) {
            const std::size_t i = g * LANES + j;
            const float high = v[i] - lows[i];
            const float d = s.drive * high;
            const float e = fx_core::tanh_approx(d + s.asymmetry * d * std::fabs(d));
            v[i] = s.mix * (e / s.makeup - high) + high + fx_core::tanh_approx(0.96f * lows[i]);
        }
    }
}

void shape_baseline(float* __restrict v, const float* __restrict lows, std::size_t groups, PreampShape s) noexcept {
    shape_groups(v, lows, groups, s);
}

#if defined(__x86_64__) || defined(__i386__)
// The same operations in wider lanes: no fused multiply-add, so the bits
// are the baseline's.
[[gnu::target("avx2")]] void shape_avx2(float* __restrict v, const float* __restrict lows, std::size_t groups,
                                        PreampShape s) noexcept {
    shape_groups(v, lows, groups, s);
}
#endif

// Written so a NaN on either side counts as a change.
bool moved(float value, float last) noexcept { return !(std::fabs(value - last) <= 0.01f); }

}  // namespace

PreampModule::PreampModule(float rate)
    : sample_rate(std::max(rate, 8000.0f)),
      low_coefficient(1.0f - std::exp(-659.7345f / sample_rate)),
      applied_bass(std::numeric_limits<float>::quiet_NaN()),
      applied_mid(std::numeric_limits<float>::quiet_NaN()),
      applied_treble(std::numeric_limits<float>::quiet_NaN()),
      wide_shaper(fx_core::cpu_has_avx2()) {
    bass.coefficients = fx_core::biquad_f32_low_shelf(80.0f, 2.0f, sample_rate, 0.707f);
    mid.coefficients = fx_core::biquad_f32_peaking(500.0f, 1.0f, sample_rate, 0.9f);
    treble.coefficients = fx_core::biquad_f32_high_shelf(3200.0f, 1.5f, sample_rate, 0.707f);
}

void PreampModule::apply(ControlValues values, const ModuleSpec& spec) noexcept {
    const ControlReader<ModuleKind::Preamp> controls{values, spec};
    input_gain = gain_of_db(controls.read<"gain">());
    output_gain = gain_of_db(controls.read<"level">());
    grit = std::clamp(controls.read<"grit">(), 0.0f, 1.0f);
    voicing = choice_index(controls.read<"voicing">(), 3);
    const PreampVoicing& p = PREAMP_VOICINGS[voicing];
    const bool new_voicing = voicing != applied_voicing;
    const float b = controls.read<"bass">();
    const float m = controls.read<"mid">();
    const float t = controls.read<"treble">();
    const auto band_gain = [](float db) { return std::clamp(db, -14.0f, 14.0f); };
    if (new_voicing || moved(b, applied_bass))
        bass.coefficients = fx_core::biquad_f32_low_shelf(82.0f, band_gain(b + p.bass_offset), sample_rate, 0.7f);
    if (new_voicing || moved(m, applied_mid))
        mid.coefficients = fx_core::biquad_f32_peaking(p.mid_hz, band_gain(p.mid_offset + m), sample_rate, 0.9f);
    if (new_voicing || moved(t, applied_treble))
        treble.coefficients =
            fx_core::biquad_f32_high_shelf(3200.0f, band_gain(t + p.treble_offset), sample_rate, 0.7071f);
    applied_bass = b;
    applied_mid = m;
    applied_treble = t;
    applied_voicing = voicing;
}

void PreampModule::process_mono(std::span<float> samples) noexcept {
    const PreampVoicing& p = PREAMP_VOICINGS[voicing];
    const float a = p.asymmetry;
    const float b = grit * p.drive_scale + p.drive_offset;
    const float mix = 0.35f + 0.65f * grit;
    const float makeup = 1.0f + 0.22f * b;
    const float in_gain = input_gain, out_gain = output_gain, coefficient = low_coefficient;
    const PreampShape shape{a, b, mix, makeup};
    // The recurrences run over a piece as tight loops, and the shaper
    // between them over local arrays in groups of a fixed count, the form
    // GCC vectorises at this optimisation level (lanes past the piece hold
    // zeros and are dropped).
    constexpr std::size_t PIECE = 64;
    constexpr std::size_t LANES = 8;
    // The low band runs one segment ahead of the tone cascade, inside its
    // steps, so the two recurrences overlap; each segment is shaped once its
    // low band is in and before the cascade reaches it. The arrays hold a
    // piece and then the next piece's first segment.
    constexpr std::size_t SEGMENT = 16;
    static_assert(PIECE % SEGMENT == 0 && SEGMENT % LANES == 0);
    std::array<float, PIECE + SEGMENT> v;
    std::array<float, PIECE + SEGMENT> lows;
    // A non-finite input would latch the low band at NaN and mute the
    // preamp for good; it counts as silence instead.
    float low_band = low;
    const auto low_step = [&](float x, std::size_t i) {
        const float scaled = x * in_gain;
        v[i] = std::isfinite(scaled) ? scaled : 0.0f;
        low_band = low_band + (v[i] - low_band) * coefficient;
        lows[i] = low_band;
    };
    // The shaper over [from, from + count) of a piece, count ≤ SEGMENT.
    const auto shape_segment = [&](std::size_t from, std::size_t count) {
        const std::size_t groups = (count + LANES - 1) / LANES;
        std::fill(v.begin() + static_cast<std::ptrdiff_t>(from + count),
                  v.begin() + static_cast<std::ptrdiff_t>(from + groups * LANES), 0.0f);
        std::fill(lows.begin() + static_cast<std::ptrdiff_t>(from + count),
                  lows.begin() + static_cast<std::ptrdiff_t>(from + groups * LANES), 0.0f);
#if defined(__x86_64__) || defined(__i386__)
        if (wide_shaper) {
            shape_avx2(v.data() + from, lows.data() + from, groups, shape);
        } else {
            shape_baseline(v.data() + from, lows.data() + from, groups, shape);
        }
#else
        shape_baseline(v.data() + from, lows.data() + from, groups, shape);
#endif
    };
    const std::size_t first = std::min(SEGMENT, samples.size());
    for (std::size_t i = 0; i < first; ++i) low_step(samples[i], i);
    for (std::size_t start = 0; start < samples.size(); start += PIECE) {
        float* x = samples.data() + start;
        const std::size_t n = std::min(PIECE, samples.size() - start);
        const std::size_t groups = (n + LANES - 1) / LANES;
        // The low band reaches to the end of this piece and, for a full one,
        // into the next piece's first segment.
        const std::size_t reach = n == PIECE ? std::min(PIECE + SEGMENT, samples.size() - start) : n;
        shape_segment(0, std::min(SEGMENT, n));
        // The three bands as one cascade, so their recurrences overlap (a
        // cascade over n samples takes n + 4 steps).
        run_tone_stages<3>({&bass, &mid, &treble}, v.data(), n, [&](std::size_t s) {
            if (s + SEGMENT < reach) low_step(x[s + SEGMENT], s + SEGMENT);
            if ((s + 1) % SEGMENT == 0 && s + 1 < n) shape_segment(s + 1, std::min(SEGMENT, n - (s + 1)));
        });
        // NaN (from a NaN input) leaves as 0 rather than through the limit.
        for (std::size_t g = 0; g < groups; ++g) {
            for (std::size_t j = 0; j < LANES; ++j) {
                const std::size_t i = g * LANES + j;
                v[i] = fx_core::clamp_finite(v[i] * out_gain, -1.8f, 1.8f, 0.0f);
            }
        }
        std::copy_n(v.begin(), n, x);
        if (reach > PIECE) {
            std::copy(v.begin() + PIECE, v.begin() + static_cast<std::ptrdiff_t>(reach), v.begin());
            std::copy(lows.begin() + PIECE, lows.begin() + static_cast<std::ptrdiff_t>(reach), lows.begin());
        }
    }
    low = fx_core::flush_subnormal(low_band);
    for (ToneStage* stage : {&bass, &mid, &treble}) stage->flush_denormals();
}

bool PreampModule::use_wide_shaper(bool wide) noexcept {
    wide_shaper = wide && fx_core::cpu_has_avx2();
    return wide_shaper == wide;
}

void PreampModule::reset() noexcept {
    bass.clear();
    mid.clear();
    treble.clear();
    low = 0.0f;
}

// ---------------------------------------------------------------------------
// Cab

namespace {

constexpr std::uint8_t CAB_DESIGNS[CAB_VOICING_COUNT] = {5, 7, 4, 1, 3};

}  // namespace

CabModule::CabModule(float sample_rate, std::size_t max_block)
    : level_coefficient(static_cast<float>(fx_core::one_pole_rate(0.012 * std::max(double{sample_rate}, 1.0)))) {
    const auto rate = static_cast<std::uint32_t>(std::round(std::max(sample_rate, 8000.0f)));
    convolvers.reserve(CAB_VOICING_COUNT);
    for (const std::uint8_t design : CAB_DESIGNS) {
        convolvers.emplace_back(*fx_core::shared_cabinet_response(fx_core::CabinetVoicing{design}, rate), 128);
    }
    work.assign(std::max<std::size_t>(max_block, 1), 0.0f);
}

void CabModule::apply(ControlValues values, const ModuleSpec& spec) noexcept {
    const ControlReader<ModuleKind::Cab> controls{values, spec};
    const auto v = static_cast<std::size_t>(
        fx_core::round_half_away(fx_core::clamp_finite(controls.read<"voicing">(), 0.0f, 4.0f, 0.0f)));
    if (v != current) {
        // A change mid-switch fades out from the voicing that was current.
        previous = current;
        current = v;
        remaining = CAB_SWITCH_SAMPLES;
        switching = true;
    }
    level_target = std::clamp(controls.read<"level">(), 0.0f, 1.0f);
}

void CabModule::process_chunk(std::span<float> samples) noexcept {
    const std::size_t n = samples.size();
    if (switching && previous != current && remaining > 0) {
        const std::span<float> incoming(work.data(), n);
        std::copy(samples.begin(), samples.end(), incoming.begin());
        convolvers[previous].process(samples);
        convolvers[current].process(incoming);
        const float done = static_cast<float>(CAB_SWITCH_SAMPLES - remaining);
        for (std::size_t i = 0; i < n; ++i) {
            const float t = std::min((static_cast<float>(i) + done) / 256.0f, 1.0f) * (std::numbers::pi_v<float> / 2.0f);
            samples[i] = std::cos(t) * samples[i] + std::sin(t) * incoming[i];
        }
        if (n >= remaining) {
            remaining = 0;
            switching = false;
        } else {
            remaining -= static_cast<std::uint32_t>(n);
        }
    } else {
        convolvers[current].process(samples);
        switching = false;
    }
    if (level == level_target && !std::signbit(level)) {
        // Settled: each step would add +0 and leave the level as it is.
        const float gain = level;
        for (float& s : samples) s *= gain;
        return;
    }
    for (float& s : samples) {
        level = level + (level_target - level) * level_coefficient;
        s *= level;
    }
}

void CabModule::process_mono(std::span<float> samples) noexcept {
    // Callers stay within max_block; longer blocks are taken in pieces rather
    // than left half-processed.
    for (std::size_t start = 0; start < samples.size(); start += work.size())
        process_chunk(samples.subspan(start, std::min(work.size(), samples.size() - start)));
}

void CabModule::reset() noexcept {
    for (fx_core::Convolver& c : convolvers) c.reset();
    switching = false;
    remaining = 0;
    level = level_target;
}

}  // namespace bv_engine
