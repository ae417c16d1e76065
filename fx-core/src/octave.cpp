// The AVX-512 filter pass's vectors pass through inline functions only,
// within that pass: no call takes one by value.
#pragma GCC diagnostic ignored "-Wpsabi"

#include "fx_core/octave.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <type_traits>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "fx_core/cpu_features.hpp"
#include "fx_core/fast_math.hpp"
#include "fx_core/numeric.hpp"
#include "numeric_core/audio_check.hpp"

namespace fx_core {
namespace {

using Values = std::array<double, OCTAVE_VALUE_COUNT>;
using namespace octave_param;

constexpr double PI = 3.141592653589793;
constexpr double TWO_PI = 6.283185307179586;
constexpr double SQRT_2 = 1.4142135623730951;
constexpr double SEMITONE = 1.059463094359;

// The four sections of an eighth-order Butterworth low-pass.
constexpr std::array<double, OctaveDetector::BAND_SECTIONS> BAND_Q = {
    0.5097955791041592, 0.6013448869350453, 0.8999762231364156, 2.5629154477415055};

template <std::size_t N>
std::array<StateVariableFilter, N> make_filters(float sample_rate) {
    return [sample_rate]<std::size_t... I>(std::index_sequence<I...>) {
        return std::array<StateVariableFilter, N>{((void)I, StateVariableFilter(sample_rate))...};
    }(std::make_index_sequence<N>{});
}

Values default_values() { return descriptor_defaults(OCTAVE_DESCRIPTORS); }

// Coefficients are kept at f32 precision in an f64 field.
double rounded_to_f32(double x) { return static_cast<double>(static_cast<float>(x)); }

double time_coefficient(double time_ms, double fs) { return rounded_to_f32(1.0 - std::exp(-1000.0 / (time_ms * fs))); }

double filter_channel(StateVariableFilter& input,
                      std::array<StateVariableFilter, OctaveDetector::BAND_SECTIONS>& band, double x) {
    const StateVariableFilter::Output o = input.tick(x);
    double y = input.high(x, o);
    input.flush_denormals();
    for (StateVariableFilter& f : band) {
        y = f.tick(y).low;
        f.flush_denormals();
    }
    return y;
}

// 2.0 hidden from the compiler, so that a doubling by it stays a
// multiplication instead of becoming an addition: in the lag terms, the band
// sections' lanes and the voices' lanes the adder pipes are the busier ones
// (there the multiplication measures faster; in the input filter it does
// not). The product is exact, as the sum would be: the same bits.
[[gnu::always_inline]] inline double opaque_two() noexcept {
    double two = 2.0;
#if defined(__x86_64__) || defined(__i386__)
    asm("" : "+x"(two));
#endif
    return two;
}

// StateVariableFilter::flush_denormals behind one test, of the smaller state
// magnitude: a NaN, which a flush leaves, may hide the other state or send
// both there, the same values either way.
[[gnu::always_inline]] inline void flush_states(StateVariableFilter& f) noexcept {
    const double a = std::fabs(f.ic1);
    const double b = std::fabs(f.ic2);
    if (!((b < a ? b : a) >= std::numeric_limits<double>::min())) [[unlikely]] {
        f.ic1 = flush_subnormal(f.ic1);
        f.ic2 = flush_subnormal(f.ic2);
    }
}

// The band sections of filter_channel over a run of frames, on copies of the
// filters that stay in registers: the same operations frame by frame, without
// each state's store and load in its recurrence.
[[gnu::always_inline]] inline void band_run(std::array<StateVariableFilter, OctaveDetector::BAND_SECTIONS>& band,
                                            double* y, std::size_t n) noexcept {
    static_assert(OctaveDetector::BAND_SECTIONS == 4);
    StateVariableFilter b0 = band[0];
    StateVariableFilter b1 = band[1];
    StateVariableFilter b2 = band[2];
    StateVariableFilter b3 = band[3];
    const auto low = [](StateVariableFilter& s, double v) {
        const double out = s.tick(v).low;
        s.flush_denormals();
        return out;
    };
    for (std::size_t i = 0; i < n; ++i) y[i] = low(b3, low(b2, low(b1, low(b0, y[i]))));
    band = {b0, b1, b2, b3};
}

#if defined(__x86_64__) || defined(__i386__)
// flush_subnormal in each lane: a subnormal becomes +0, the rest stays.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256d flush_lanes(__m256d v, __m256d magnitude,
                                                                     __m256d smallest) noexcept {
    const __m256d subnormal = _mm256_and_pd(_mm256_cmp_pd(_mm256_and_pd(v, magnitude), smallest, _CMP_LT_OQ),
                                            _mm256_cmp_pd(v, _mm256_setzero_pd(), _CMP_NEQ_UQ));
    return _mm256_andnot_pd(subnormal, v);
}

// band_run with the four sections in the four lanes of one register, each a
// frame behind the one before it: step t runs section k on frame t − k, whose
// input section k − 1 gave at step t − 1. Each lane does its section's tick
// and flush as the scalar code does; steps where a lane has no frame keep its
// state. Three steps more than frames drain the last section. Frame t's
// input is input(t), asked for at step t, and its output goes to
// output(t, y) at step t + 3, so the stages before and after run in the
// same loop; settle() ends each step that asked for an input.
template <class Input, class Output, class Settle>
[[gnu::target("avx2")]] inline void band_run_avx2(std::array<StateVariableFilter, OctaveDetector::BAND_SECTIONS>& band,
                                                   std::size_t n, Input input, Output output, Settle settle) noexcept {
    static_assert(OctaveDetector::BAND_SECTIONS == 4);
    const __m256d c1 = _mm256_set_pd(band[3].a1, band[2].a1, band[1].a1, band[0].a1);
    const __m256d c2 = _mm256_set_pd(band[3].a2, band[2].a2, band[1].a2, band[0].a2);
    const __m256d c3 = _mm256_set_pd(band[3].a3, band[2].a3, band[1].a3, band[0].a3);
    __m256d ic1 = _mm256_set_pd(band[3].ic1, band[2].ic1, band[1].ic1, band[0].ic1);
    __m256d ic2 = _mm256_set_pd(band[3].ic2, band[2].ic2, band[1].ic2, band[0].ic2);
    const __m256d two = _mm256_set1_pd(opaque_two());
    const __m256d magnitude = _mm256_castsi256_pd(_mm256_set1_epi64x(0x7fffffffffffffff));
    const __m256d smallest = _mm256_set1_pd(std::numeric_limits<double>::min());
    const __m256d zero = _mm256_setzero_pd();
    const __m256d lane = _mm256_set_pd(3.0, 2.0, 1.0, 0.0);
    const __m256d frames = _mm256_set1_pd(static_cast<double>(n));
    __m256d low = zero;
    // The steps where a lane has no frame (the first three and the last
    // three) apart, so that the steps between test nothing.
    const auto step = [&]<bool Edge>(std::size_t t) __attribute__((always_inline, target("avx2"))) {
        // Lane 0 takes frame t's input, the others the lane below's last output.
        const __m256d shifted = _mm256_permute4x64_pd(low, _MM_SHUFFLE(2, 1, 0, 0));
        const __m256d x = !Edge || t < n ? _mm256_blend_pd(shifted, _mm256_set1_pd(input(t)), 0b0001) : shifted;
        const __m256d d = _mm256_sub_pd(x, ic2);
        const __m256d bp = _mm256_add_pd(_mm256_mul_pd(d, c2), _mm256_mul_pd(c1, ic1));
        const __m256d lp = _mm256_add_pd(_mm256_mul_pd(d, c3), _mm256_add_pd(_mm256_mul_pd(c2, ic1), ic2));
        __m256d next1 = _mm256_sub_pd(_mm256_mul_pd(two, bp), ic1);
        __m256d next2 = _mm256_sub_pd(_mm256_mul_pd(two, lp), ic2);
        if (Edge && (t < 3 || t >= n)) {
            const __m256d at = _mm256_sub_pd(_mm256_set1_pd(static_cast<double>(t)), lane);
            const __m256d active =
                _mm256_and_pd(_mm256_cmp_pd(at, zero, _CMP_GE_OQ), _mm256_cmp_pd(at, frames, _CMP_LT_OQ));
            next1 = _mm256_blendv_pd(ic1, next1, active);
            next2 = _mm256_blendv_pd(ic2, next2, active);
        }
        ic1 = next1;
        ic2 = next2;
        low = lp;
        if (!Edge || t >= 3) {
            const __m128d upper = _mm256_extractf128_pd(lp, 1);
            output(t - 3, _mm_cvtsd_f64(_mm_unpackhi_pd(upper, upper)));
        }
        // A flush is rare: one branch on the four lanes, off the recurrences,
        // after the frame's output, which does not read the states. The
        // smaller magnitude of each lane's two states decides (a NaN, which
        // a flush leaves, may hide the other state or send both there: the
        // same values either way).
        const __m256d tiny = _mm256_cmp_pd(
            _mm256_min_pd(_mm256_and_pd(ic1, magnitude), _mm256_and_pd(ic2, magnitude)), smallest, _CMP_NGE_UQ);
        if (_mm256_movemask_pd(tiny) != 0) [[unlikely]] {
            ic1 = flush_lanes(ic1, magnitude, smallest);
            ic2 = flush_lanes(ic2, magnitude, smallest);
        }
        if (!Edge || t < n) settle();
    };
    const std::size_t body_end = n > 3 ? n : 3;
    for (std::size_t t = 0; t < 3; ++t) step.template operator()<true>(t);
    for (std::size_t t = 3; t < body_end; ++t) step.template operator()<false>(t);
    for (std::size_t t = body_end; t < n + 3; ++t) step.template operator()<true>(t);
    alignas(32) std::array<double, 4> s1;
    alignas(32) std::array<double, 4> s2;
    _mm256_store_pd(s1.data(), ic1);
    _mm256_store_pd(s2.data(), ic2);
    for (std::size_t k = 0; k < 4; ++k) {
        band[k].ic1 = s1[k];
        band[k].ic2 = s2[k];
    }
}
#endif

#if defined(__x86_64__) || defined(__i386__)
// flush_subnormal in each of eight lanes.
[[gnu::target("avx512f,avx512dq,avx512vl"), gnu::always_inline]] inline __m512d flush_lanes(__m512d v) noexcept {
    const __mmask8 subnormal =
        _mm512_cmp_pd_mask(_mm512_abs_pd(v), _mm512_set1_pd(std::numeric_limits<double>::min()), _CMP_LT_OQ) &
        _mm512_cmp_pd_mask(v, _mm512_setzero_pd(), _CMP_NEQ_UQ);
    return _mm512_mask_blend_pd(subnormal, v, _mm512_setzero_pd());
}

// band_run_avx2 with the input filter ahead of the band sections, five
// lanes of eight: lane 0 runs the input filter and passes on its high-pass
// output, lanes 1 to 4 the band sections, each a frame behind the lane
// below. Frame t's (sanitised) input is input(t), its band-limited output
// goes to output(t, y) at step t + 4.
template <class Input, class Output>
[[gnu::target("avx512f,avx512dq,avx512vl")]] inline void filter_run_avx512(
    StateVariableFilter& first, std::array<StateVariableFilter, OctaveDetector::BAND_SECTIONS>& band, std::size_t n,
    Input input, Output output) noexcept {
    static_assert(OctaveDetector::BAND_SECTIONS == 4);
    constexpr std::size_t LANES = OctaveDetector::BAND_SECTIONS + 1;
    constexpr __mmask8 ACTIVE = (1u << LANES) - 1;
    const StateVariableFilter* f[LANES] = {&first, &band[0], &band[1], &band[2], &band[3]};
    alignas(64) std::array<double, 8> a1{}, a2{}, a3{}, s1{}, s2{}, damping{};
    for (std::size_t k = 0; k < LANES; ++k) {
        a1[k] = f[k]->a1;
        a2[k] = f[k]->a2;
        a3[k] = f[k]->a3;
        s1[k] = f[k]->ic1;
        s2[k] = f[k]->ic2;
    }
    damping[0] = first.k;
    const __m512d c1 = _mm512_load_pd(a1.data());
    const __m512d c2 = _mm512_load_pd(a2.data());
    const __m512d c3 = _mm512_load_pd(a3.data());
    const __m512d k0 = _mm512_load_pd(damping.data());
    __m512d ic1 = _mm512_load_pd(s1.data());
    __m512d ic2 = _mm512_load_pd(s2.data());
    const __m512d two = _mm512_set1_pd(2.0);
    const __m512d zero = _mm512_setzero_pd();
    const __m512i up_one = _mm512_set_epi64(6, 5, 4, 3, 2, 1, 0, 0);
    __m512d out = zero;
    for (std::size_t t = 0; t < n + LANES - 1; ++t) {
        // Lane 0 takes frame t's input, the others the lane below's last output.
        const __m512d x = _mm512_mask_permutexvar_pd(_mm512_set1_pd(t < n ? input(t) : 0.0), 0xfe, up_one, out);
        const __m512d d = _mm512_sub_pd(x, ic2);
        const __m512d bp = _mm512_add_pd(_mm512_mul_pd(d, c2), _mm512_mul_pd(c1, ic1));
        const __m512d lp = _mm512_add_pd(_mm512_mul_pd(d, c3), _mm512_add_pd(_mm512_mul_pd(c2, ic1), ic2));
        __m512d next1 = _mm512_sub_pd(_mm512_mul_pd(two, bp), ic1);
        __m512d next2 = _mm512_sub_pd(_mm512_mul_pd(two, lp), ic2);
        // Lanes without a frame at this step keep their state.
        __mmask8 active = ACTIVE;
        if (t < LANES - 1 || t >= n) {
            const unsigned started = t < LANES - 1 ? (2u << t) - 1 : ACTIVE;  // lanes k ≤ t
            const unsigned ended = t >= n ? (1u << (t - n + 1)) - 1 : 0;     // lanes k ≤ t − n
            active = static_cast<__mmask8>(started & ~ended & ACTIVE);
            next1 = _mm512_mask_blend_pd(active, ic1, next1);
            next2 = _mm512_mask_blend_pd(active, ic2, next2);
        }
        // A flush is rare: one branch on the lanes, off the recurrences. It
        // changes only a subnormal state (the lanes past the fifth hold 0).
        constexpr int SUBNORMAL = 0x20;
        if ((_mm512_fpclass_pd_mask(next1, SUBNORMAL) | _mm512_fpclass_pd_mask(next2, SUBNORMAL)) != 0) [[unlikely]] {
            next1 = flush_lanes(next1);
            next2 = flush_lanes(next2);
        }
        ic1 = next1;
        ic2 = next2;
        // The input filter passes on its high-pass output, x − k·band − low.
        out = _mm512_mask_sub_pd(lp, 0x01, _mm512_sub_pd(x, _mm512_mul_pd(k0, bp)), lp);
        if (t >= LANES - 1) {
            const __m128d top = _mm512_extractf64x2_pd(lp, 2);
            output(t - (LANES - 1), _mm_cvtsd_f64(top));
        }
    }
    _mm512_store_pd(s1.data(), ic1);
    _mm512_store_pd(s2.data(), ic2);
    StateVariableFilter* g[LANES] = {&first, &band[0], &band[1], &band[2], &band[3]};
    for (std::size_t k = 0; k < LANES; ++k) {
        g[k]->ic1 = s1[k];
        g[k]->ic2 = s2[k];
    }
}
#endif

// The fifth harmonic's weight in a voice at `frequency`: it fades out
// before it would alias. std::clamp's compares as masks, so a run of frames
// vectorises.
double fifth_weight(double frequency, double fs) {
    const double fade = (0.46 - 5.0 * frequency / fs) / 0.06;
    return select_double(fade < 0.0, 0.0, select_double(1.0 < fade, 1.0, fade));
}

// The voice at sine s of its phase, with fifth weight k.
double waveform(double s, double k, double colour) {
    const double s2 = s * s;
    const double sin3 = s * (3.0 - 4.0 * s2);
    const double sin5 = s * (5.0 - 20.0 * s2 + 16.0 * (s2 * s2));
    return s + colour * (0.25 * sin3 + 0.1 * k * sin5);
}

// The highest frequency whose fifth weight is exactly 1. Each rounded step
// of the weight is monotone in the frequency, so the weight never rises
// with it: every frequency up to this one has weight 1 and needs no
// division for it. Found by halving the range of bit patterns of positive
// doubles, which order as their values do.
double full_fifth_limit(double fs) {
    std::uint64_t low = std::bit_cast<std::uint64_t>(0.0);
    std::uint64_t high = std::bit_cast<std::uint64_t>(fs);
    if (fifth_weight(fs, fs) == 1.0) return fs;
    while (high - low > 1) {
        const std::uint64_t middle = low + (high - low) / 2;
        (fifth_weight(std::bit_cast<double>(middle), fs) == 1.0 ? low : high) = middle;
    }
    return std::bit_cast<double>(low);
}

}  // namespace

OctaveDetector::OctaveDetector(float sample_rate)
    : band_left(make_filters<BAND_SECTIONS>(sample_rate)),
      band_right(make_filters<BAND_SECTIONS>(sample_rate)),
      input_left(sample_rate),
      input_right(sample_rate),
      wide_passes(cpu_has_avx2()),
      widest_passes(cpu_has_avx512f() && cpu_has_avx512dq_vl()) {
    const double fs = static_cast<double>(sample_rate);
    decimation = std::max<std::uint64_t>(1, saturating_cast<std::uint64_t>(std::floor(fs / 3000.0)));
    rate = fs / static_cast<double>(decimation);
    window = saturating_cast<std::uint64_t>(round_half_away(0.036 * rate));
    hop = std::max<std::uint64_t>(1, saturating_cast<std::uint64_t>(round_half_away(0.0035 * rate)));
    // The graph's rates keep this far below the lag sums' size; the cap only
    // keeps an out-of-range rate from indexing past them.
    maximum_lag = std::min<std::uint64_t>(saturating_cast<std::uint64_t>(std::ceil(rate / 22.0)) + 1, LAG_SUMS - 1);
    // Analysis rates stay below 6 kHz, so the frames a step reads, up to the
    // window plus the longest lag back, stay within the history.
    BV_SETUP_CHECK(window % RING_FRAMES + maximum_lag < RING_FRAMES, "octave window and lags within the history");

    for (StateVariableFilter* f : {&input_left, &input_right}) f->set(12.0, BUTTERWORTH_Q);
    const double band_cutoff = nan_min(0.28 * rate, 920.0);
    for (auto* band : {&band_left, &band_right}) {
        for (std::size_t i = 0; i < BAND_SECTIONS; ++i) (*band)[i].set(band_cutoff, BAND_Q[i]);
    }
    reset_octave(*this);
}

namespace {

// The filters' coefficients are set alike for both channels, so equal
// integrator states mean the channels run in step.
bool channels_twinned(const OctaveDetector& d) {
    const auto same = [](const StateVariableFilter& a, const StateVariableFilter& b) {
        return bits_equal(a.ic1, b.ic1) && bits_equal(a.ic2, b.ic2);
    };
    bool twinned = same(d.input_left, d.input_right);
    for (std::size_t i = 0; i < OctaveDetector::BAND_SECTIONS; ++i) {
        twinned = twinned && same(d.band_left[i], d.band_right[i]);
    }
    return twinned;
}

}  // namespace

namespace {

// The lag sums' terms of one frame (l, r) against the frames before it,
// added (sign 1) or taken out (sign −1; x − y is x + (−1)·y, bit for bit).
// Each lag's sum is its own, so vector width leaves every bit alone; the
// body runs over whole groups of four, which GCC vectorises without a tail.
[[gnu::always_inline]] inline void lag_terms(double* __restrict cross, double* __restrict energy, double sign,
                                             double l, double r, double e, const double* __restrict pl,
                                             const double* __restrict pr, std::size_t n) noexcept {
    const std::size_t body = n & ~std::size_t{3};
    for (std::size_t k = 0; k < body; ++k) {
        cross[k] += sign * (l * pl[k] + r * pr[k]);
        energy[k] += sign * e;
    }
    for (std::size_t k = body; k < n; ++k) {
        cross[k] += sign * (l * pl[k] + r * pr[k]);
        energy[k] += sign * e;
    }
}

// One frame's side of the mono lag terms: its value, the frames before it
// and its own square (2·x², which is x² + x² exactly).
struct LagFrame {
    double x;
    const double* before;
    double square;
};

// lag_terms on equal channels: l·x + l·x is 2·(l·x) exactly, so the sums
// take the same bits from one channel. Here the newest frame l (over n
// lags) and the frame o leaving the window (taken out over the first
// `leaving` ≤ n) go in one pass: each sum takes l's term, then o's, as two
// passes in turn would, with one load and store of it. Whole groups of eight
// vectorise without a tail at every width.
[[gnu::always_inline]] inline void lag_terms_mono(double* __restrict cross, double* __restrict energy,
                                                  const LagFrame& newest, const LagFrame& old, std::size_t n,
                                                  std::size_t leaving) noexcept {
    const double l = newest.x;
    const double o = old.x;
    const double e = newest.square;
    const double eo = old.square;
    const double* __restrict const pl = newest.before;
    const double* __restrict const po = old.before;
    const double two = opaque_two();
    const std::size_t both = leaving & ~std::size_t{7};
    for (std::size_t k = 0; k < both; ++k) {
        cross[k] = (cross[k] + 1.0 * (two * (l * pl[k]))) + -1.0 * (two * (o * po[k]));
        energy[k] = (energy[k] + 1.0 * e) + -1.0 * eo;
    }
    for (std::size_t k = both; k < leaving; ++k) {
        cross[k] = (cross[k] + 1.0 * (two * (l * pl[k]))) + -1.0 * (two * (o * po[k]));
        energy[k] = (energy[k] + 1.0 * e) + -1.0 * eo;
    }
    const std::size_t rest = (n - leaving) & ~std::size_t{7};
    double* const cross_rest = cross + leaving;
    double* const energy_rest = energy + leaving;
    const double* const pl_rest = pl + leaving;
    for (std::size_t k = 0; k < rest; ++k) {
        cross_rest[k] += 1.0 * (two * (l * pl_rest[k]));
        energy_rest[k] += 1.0 * e;
    }
    for (std::size_t k = leaving + rest; k < n; ++k) {
        cross[k] += 1.0 * (two * (l * pl[k]));
        energy[k] += 1.0 * e;
    }
}

[[gnu::noinline]] void lag_terms_sse(double* cross, double* energy, double sign, double l, double r, double e,
                                     const double* pl, const double* pr, std::size_t n) noexcept {
    lag_terms(cross, energy, sign, l, r, e, pl, pr, n);
}
[[gnu::noinline, gnu::target("avx2")]] void lag_terms_avx2(double* cross, double* energy, double sign, double l,
                                                            double r, double e, const double* pl, const double* pr,
                                                            std::size_t n) noexcept {
    lag_terms(cross, energy, sign, l, r, e, pl, pr, n);
}
[[gnu::noinline]] void lag_terms_mono_sse(double* cross, double* energy, const LagFrame& newest, const LagFrame& old,
                                          std::size_t n, std::size_t leaving) noexcept {
    lag_terms_mono(cross, energy, newest, old, n, leaving);
}
[[gnu::noinline, gnu::target("avx2")]] void lag_terms_mono_avx2(double* cross, double* energy, const LagFrame& newest,
                                                                 const LagFrame& old, std::size_t n,
                                                                 std::size_t leaving) noexcept {
    lag_terms_mono(cross, energy, newest, old, n, leaving);
}
[[gnu::noinline, gnu::target("avx512f")]] void lag_terms_mono_avx512(double* cross, double* energy,
                                                                      const LagFrame& newest, const LagFrame& old,
                                                                      std::size_t n, std::size_t leaving) noexcept {
    lag_terms_mono(cross, energy, newest, old, n, leaving);
}

// The normalised correlation of the first n lags: 0 where the energy is
// too small, else held to [−1, 1] as std::clamp holds it, selected by masks
// so that whole groups of eight vectorise at every width.
[[gnu::always_inline]] inline void normalise_lags(const double* __restrict cross, const double* __restrict energy,
                                                  const double* __restrict lagged, double* __restrict out,
                                                  std::size_t n) noexcept {
    const std::size_t body = n & ~std::size_t{7};
    for (std::size_t k = 0; k < body; ++k) {
        const double denominator = energy[k] + lagged[k];
        const double q = 2.0 * cross[k] / denominator;
        const double held = select_double(q < -1.0, -1.0, select_double(1.0 < q, 1.0, q));
        out[k] = select_double(denominator <= 1e-10, 0.0, held);
    }
    for (std::size_t k = body; k < n; ++k) {
        const double denominator = energy[k] + lagged[k];
        const double q = 2.0 * cross[k] / denominator;
        const double held = select_double(q < -1.0, -1.0, select_double(1.0 < q, 1.0, q));
        out[k] = select_double(denominator <= 1e-10, 0.0, held);
    }
}

[[gnu::noinline]] void normalise_lags_sse(const double* cross, const double* energy, const double* lagged, double* out,
                                          std::size_t n) noexcept {
    normalise_lags(cross, energy, lagged, out, n);
}
[[gnu::noinline, gnu::target("avx2")]] void normalise_lags_avx2(const double* cross, const double* energy,
                                                                 const double* lagged, double* out,
                                                                 std::size_t n) noexcept {
    normalise_lags(cross, energy, lagged, out, n);
}
[[gnu::noinline, gnu::target("avx512f")]] void normalise_lags_avx512(const double* cross, const double* energy,
                                                                      const double* lagged, double* out,
                                                                      std::size_t n) noexcept {
    normalise_lags(cross, energy, lagged, out, n);
}

}  // namespace

OctaveDetection OctaveDetector::step(double left, double right, double tracking_high) {
    double l = 0.0;
    double r = 0.0;
    if (bits_equal(left, right) && channels_twinned(*this)) {
        // A mono signal on both channels: one channel's filtering serves both.
        l = filter_channel(input_left, band_left, left);
        r = l;
        input_right.ic1 = input_left.ic1;
        input_right.ic2 = input_left.ic2;
        for (std::size_t i = 0; i < BAND_SECTIONS; ++i) {
            band_right[i].ic1 = band_left[i].ic1;
            band_right[i].ic2 = band_left[i].ic2;
        }
    } else {
        l = filter_channel(input_left, band_left, left);
        r = filter_channel(input_right, band_right, right);
    }
    return take<false>(l, r, tracking_high);
}

OctaveDetection OctaveDetector::step_mono(double x, double tracking_high) {
    return take_mono(filter_channel(input_left, band_left, x), tracking_high);
}

OctaveDetection OctaveDetector::take_decimated_mono(double filtered, double tracking_high) {
    return take<true>(filtered, filtered, tracking_high);
}

// Only the AVX-512 chunk calls this.
OctaveDetection OctaveDetector::take_decimated_widest(double filtered, double tracking_high) {
    return take<true, true>(filtered, filtered, tracking_high);
}

// Inlined into the callers, so a frame between decimated ones costs a count.
template <bool Mono, bool Widest>
[[gnu::always_inline]] inline OctaveDetection OctaveDetector::take(double l, double r, double tracking_high) {
    if (skips_frame()) return {};
    decimation_counter = decimation;

    head = (head + RING_FRAMES - 1) % RING_FRAMES;
    const double e = Mono ? 2.0 * (l * l) : l * l + r * r;
    history_left[head] = history_left[head + RING_FRAMES] = l;
    history_right[head] = history_right[head + RING_FRAMES] = r;
    history_squares[head] = history_squares[head + RING_FRAMES] = e;
    // The window of sums is judged by the frames held before this one: lag τ
    // reads the frame τ back, and the frame leaving the window (window back)
    // takes out its product with the one τ before it. The window and the
    // longest lag together stay below RING_FRAMES at every analysis rate.
    const std::uint64_t lags = std::min(maximum_lag, frames_filled);
    const bool window_full = frames_filled >= window;
    const std::uint64_t leaving_lags = window_full ? std::min(lags, frames_filled - window) : 0;
    const std::size_t back = head + window % RING_FRAMES;
    double* const cross = lag_cross.data();
    double* const energy = lag_energy.data();
    const double* const newest_left = history_left.data() + head + 1;
    const double* const leaving_left = history_left.data() + back + 1;
    // The lagged energy of lag 1, as lag_terms would take its terms from the
    // squares of the frame before and of the one before the leaving frame.
    // Lag τ's sum, Σ x[n−τ]², takes the terms lag τ − 1's took a frame
    // earlier, under the same conditions (lag τ starts a frame later, its
    // leaving terms too), so it is lag 1's sum τ − 1 frames back, bit for bit.
    double lagged = history_lagged[head + 1];
    if constexpr (Mono) {
        if (leaving_lags > 0) {
            lagged = (lagged + 1.0 * history_squares[head + 1]) + -1.0 * history_squares[back + 1];
        } else if (lags > 0) {
            lagged += 1.0 * history_squares[head + 1];
        }
    } else {
        if (lags > 0) lagged += 1.0 * history_squares[head + 1];
        if (leaving_lags > 0) lagged += -1.0 * history_squares[back + 1];
    }
    history_lagged[head] = history_lagged[head + RING_FRAMES] = lagged;
    if constexpr (Mono) {
        const LagFrame newest{l, newest_left, e};
        const LagFrame old{history_left[back], leaving_left, history_squares[back]};
        if constexpr (Widest) {
            // A direct call: this frame's code is built for the default
            // processor wherever it lands, and inline the terms ran at SSE width.
            lag_terms_mono_avx512(cross, energy, newest, old, lags, leaving_lags);
        } else {
            const auto terms =
                wide_passes ? (widest_passes ? lag_terms_mono_avx512 : lag_terms_mono_avx2) : lag_terms_mono_sse;
            terms(cross, energy, newest, old, lags, leaving_lags);
        }
    } else {
        const auto terms = wide_passes ? lag_terms_avx2 : lag_terms_sse;
        terms(cross, energy, 1.0, l, r, e, newest_left, history_right.data() + head + 1, lags);
        terms(cross, energy, -1.0, history_left[back], history_right[back], history_squares[back], leaving_left,
              history_right.data() + back + 1, leaving_lags);
    }
    frames_filled = std::min<std::uint64_t>(frames_filled + 1, RING_FRAMES);

    if (hop_counter > 1) {
        --hop_counter;
        return {};
    }
    hop_counter = hop;
    return analyse_with<Widest>(tracking_high);
}

OctaveDetection OctaveDetector::analyse(double tracking_high) const { return analyse_with<false>(tracking_high); }

namespace {

#if defined(__x86_64__) || defined(__i386__)
// consider(lag) for the lags 2 … limit − 1 whose normalised value is at least
// 0.55, in rising order: only those can peak. Eight are tested at once.
template <class Consider>
[[gnu::target("avx512f")]] inline void peak_lags_avx512(const double* normalised, std::uint64_t limit,
                                                          Consider& consider) noexcept {
    for (std::uint64_t from = 2; from < limit; from += 8) {
        const auto lanes = static_cast<__mmask8>((1u << std::min<std::uint64_t>(8, limit - from)) - 1);
        const __m512d e = _mm512_maskz_loadu_pd(lanes, normalised + from);
        auto high = static_cast<unsigned>(_mm512_mask_cmp_pd_mask(lanes, e, _mm512_set1_pd(0.55), _CMP_GE_OQ));
        for (; high != 0; high &= high - 1) consider(from + static_cast<unsigned>(std::countr_zero(high)));
    }
}

// consider(lag) for the lags 2 … limit − 1 that peak at 0.55 or more (the
// test consider makes first), in rising order; four are tested at once.
template <class Consider>
[[gnu::target("avx2")]] inline void peak_lags_avx2(const double* normalised, std::uint64_t limit,
                                                    Consider& consider) noexcept {
    const __m256d floor = _mm256_set1_pd(0.55);
    std::uint64_t from = 2;
    for (; from + 4 <= limit; from += 4) {
        const __m256d c = _mm256_loadu_pd(normalised + from - 1);
        const __m256d e = _mm256_loadu_pd(normalised + from);
        const __m256d g = _mm256_loadu_pd(normalised + from + 1);
        const __m256d peak = _mm256_and_pd(_mm256_and_pd(_mm256_cmp_pd(e, floor, _CMP_GE_OQ), _mm256_cmp_pd(c, e, _CMP_LT_OQ)),
                                           _mm256_cmp_pd(e, g, _CMP_GT_OQ));
        for (auto high = static_cast<unsigned>(_mm256_movemask_pd(peak)); high != 0; high &= high - 1) {
            consider(from + static_cast<unsigned>(std::countr_zero(high)));
        }
    }
    for (; from + 1 <= limit; ++from) consider(from);
}
#endif

}  // namespace

template <bool Widest>
[[gnu::always_inline]] inline OctaveDetection OctaveDetector::analyse_with(double tracking_high) const {
    const OctaveDetection unpitched{OctaveDetection::Kind::Unpitched, 0.0, 0.0};
    const std::uint64_t guard = saturating_cast<std::uint64_t>(round_half_away(0.012 * rate));
    std::uint64_t limit = frames_filled > guard ? frames_filled - guard : 0;
    limit = std::min({limit, maximum_lag, 2 * frames_filled / 3});
    if (limit < 3) return unpitched;

    // Lags 1 … limit, each written before the search reads it.
    std::array<double, LAG_SUMS> normalised;
    const auto normalise =
        wide_passes ? (widest_passes ? normalise_lags_avx512 : normalise_lags_avx2) : normalise_lags_sse;
    normalise(lag_cross.data(), lag_energy.data(), history_lagged.data() + head, normalised.data() + 1, limit);

    struct Candidate {
        double frequency;
        double clarity;
    };
    std::array<Candidate, LAG_SUMS> candidates;
    std::size_t count = 0;
    double best = 0.0;
    const auto consider = [&](std::uint64_t lag) {
        const double c = normalised[lag - 1];
        const double e = normalised[lag];
        const double g = normalised[lag + 1];
        if (!(e >= 0.55 && c < e && e > g)) return;
        const double delta = std::clamp((c - g) * 0.5 / (c - 2.0 * e + g), -0.5, 0.5);
        const double frequency = rate / (static_cast<double>(lag) + delta);
        const double clarity = nan_min(1.0, e - 0.25 * (c - g) * delta);
        candidates[count++] = {frequency, clarity};
        best = nan_max(best, clarity);
    };
#if defined(__x86_64__) || defined(__i386__)
    if constexpr (Widest) {
        peak_lags_avx512(normalised.data(), limit, consider);
    } else if (wide_passes) {
        peak_lags_avx2(normalised.data(), limit, consider);
    } else {
        for (std::uint64_t lag = 2; lag + 1 <= limit; ++lag) consider(lag);
    }
#else
    for (std::uint64_t lag = 2; lag + 1 <= limit; ++lag) consider(lag);
#endif

    // The longest period whose clarity nearly matches the best one: short
    // periods get a little slack so harmonics do not win over the note.
    const Candidate* chosen = nullptr;
    for (std::size_t i = 0; i < count; ++i) {
        const double x = candidates[i].frequency / rate;
        const double slack = nan_min(0.05, 9.0 * ((x * x) * (x * x)));
        if (candidates[i].clarity >= (0.993 - slack) * best) {
            chosen = &candidates[i];
            break;
        }
    }
    if (chosen == nullptr) return unpitched;

    // A note above the tracking range also correlates at twice its period;
    // prefer the real note there so it is rejected instead of tracked low.
    if (chosen->frequency <= tracking_high) {
        const Candidate found = *chosen;
        for (std::size_t i = 0; i < count && candidates[i].frequency > tracking_high; ++i) {
            const double ratio = candidates[i].frequency / found.frequency;
            if (ratio >= 1.95 && std::fabs(ratio - std::round(ratio)) < 0.05 &&
                candidates[i].clarity >= 0.965 * found.clarity) {
                chosen = &candidates[i];
                break;
            }
        }
    }
    return {OctaveDetection::Kind::Pitch, chosen->frequency, chosen->clarity};
}

void reset_octave(OctaveDetector& d) {
    d.history_left.fill(0.0);
    d.history_right.fill(0.0);
    d.history_squares.fill(0.0);
    d.head = 0;
    d.lag_cross.fill(0.0);
    d.lag_energy.fill(0.0);
    d.history_lagged.fill(0.0);
    for (StateVariableFilter* f : {&d.input_left, &d.input_right}) f->ic1 = f->ic2 = 0.0;
    for (auto* band : {&d.band_left, &d.band_right}) {
        for (StateVariableFilter& f : *band) f.ic1 = f.ic2 = 0.0;
    }
    d.frames_filled = 0;
    d.decimation_counter = d.decimation;
    d.hop_counter = 1;
}

Octave::Octave(float rate) : detector(rate), sample_rate(rate), full_fifth(full_fifth_limit(static_cast<double>(rate))) {
    power_coefficient = rounded_to_f32(1.0 - std::exp(-1000.0 / (22.0 * static_cast<double>(rate))));
}

Octave prepare_octave(float sample_rate, std::span<const double> values) {
    Octave node(sample_rate);
    node.parameters.fill(std::numeric_limits<double>::quiet_NaN());
    BV_SETUP_CHECK(values.size() == OCTAVE_VALUE_COUNT, "octave descriptor shape");
    update_octave(node, values_for_update(values, default_values()));
    return node;
}

void update_octave(Octave& node, std::span<const double> values) {
    const Values v = values_for_update(values, node.parameters);
    const Values& old = node.parameters;
    const auto changed = [&](std::size_t row) { return !(v[row] == old[row]); };
    bool any = false;
    for (std::size_t i = 0; i < v.size(); ++i) any = any || changed(i);
    if (!any) return;

    const double fs = static_cast<double>(node.sample_rate);
    if (changed(SUBSONIC_CUT)) {
        // Each of the two stages sits at 0.644 of the cut, so the cascade is
        // about 3 dB down at the cut itself.
        const double cut = v[SUBSONIC_CUT];
        node.subsonic_coefficient = cut > 0.0 ? static_cast<float>(1.0 - std::exp(-TWO_PI * 0.644 * cut / fs)) : 0.0f;
    }
    if (changed(VOICE_CUTOFF)) {
        const double fc = nan_min(v[VOICE_CUTOFF], 0.45 * fs);
        const double sine = std::sin(PI * fc / fs);
        const double y = 2.0 * (sine * sine);
        node.voice_lowpass_coefficient = static_cast<float>(std::sqrt((y + 2.0) * y) - y);
    }
    if (changed(NOTE_FLOOR)) node.note_floor = std::pow(10.0, v[NOTE_FLOOR] / 20.0);
    if (changed(ATTACK_TIME)) node.attack_coefficient = time_coefficient(v[ATTACK_TIME], fs);
    if (changed(RELEASE_TIME)) node.release_coefficient = time_coefficient(v[RELEASE_TIME], fs);
    if (changed(PITCH_GLIDE)) {
        node.glide_coefficient = v[PITCH_GLIDE] == 0.0 ? 1.0 : time_coefficient(v[PITCH_GLIDE], fs);
    }
    node.parameters = v;
}

void apply_octave_detection(Octave& node, const OctaveDetection& detection, double level) {
    if (detection.kind == OctaveDetection::Kind::NoAnalysis) return;
    if (detection.kind == OctaveDetection::Kind::Pitch) {
        const double f = detection.frequency;
        const double c = detection.clarity;
        const double high = node.parameters[TRACKING_HIGH];
        const double low = nan_min(node.parameters[TRACKING_LOW], high / SEMITONE);
        if (level >= node.note_floor && c >= node.parameters[LOCK_CONFIDENCE] && f <= high && f >= low) {
            // A new note needs two consecutive detections that agree.
            const double tracked = static_cast<double>(node.tracked_pitch);
            const bool near_tracked = std::fabs(tracked - f) < 0.045 * nan_max(tracked, f);
            const bool near_last =
                node.lock && std::fabs(node.last_frequency - f) < 0.045 * nan_max(node.last_frequency, f);
            if (near_tracked || near_last) {
                node.tracked_pitch = static_cast<float>(f);
                node.tracked_clarity = static_cast<float>(c);
            }
            node.lock = true;
            node.last_frequency = f;
            node.last_clarity = c;
            return;
        }
    }
    node.lock = false;
    node.tracked_pitch = 0.0f;
    node.tracked_clarity = 0.0f;
}

namespace {

// The input power of one frame: the smoothed power of the louder channel.
[[gnu::always_inline]] inline void follow_square(double& power, double coefficient, double square) noexcept {
    power += (square - power) * coefficient;
    if (power < 1e-20) power = 0.0;
}
[[gnu::always_inline]] inline void follow_square(Octave& node, double square) noexcept {
    follow_square(node.power, node.power_coefficient, square);
}
[[gnu::always_inline]] inline void follow_power(Octave& node, double l, double r) noexcept {
    follow_square(node, nan_max(l * l, r * r));
}

// The linear peak level of a smoothed power.
// The root by the instruction alone: a power is never negative, so the
// library's errno test would only cost each frame a compare and a branch.
[[gnu::always_inline]] inline double level_of(double power) noexcept {
#if defined(__SSE2__)
    // The root of the low lane into the same register, without a zeroed one
    // to take the upper lane from.
    const __m128d p = _mm_set_sd(power);
    return _mm_cvtsd_f64(_mm_sqrt_sd(p, p)) * SQRT_2;
#else
    return std::sqrt(power) * SQRT_2;
#endif
}

// Where the voices stand in one frame: the master phase before its advance,
// the envelope and the glided pitch after theirs.
struct VoiceMotion {
    double phase;
    double envelope;
    double pitch;
};

// The voices' running state and settings, which the block form holds in
// registers over a chunk.
struct VoiceMover {
    double glided_pitch;
    double voice_envelope;
    double master_phase;
    double glide_coefficient;
    double attack_coefficient;
    double release_coefficient;
    double note_floor;
};

VoiceMover voice_mover_of(const Octave& node) noexcept {
    return {node.glided_pitch,       node.voice_envelope,      node.master_phase, node.glide_coefficient,
            node.attack_coefficient, node.release_coefficient, node.note_floor};
}

void keep_voice_mover(Octave& node, const VoiceMover& m) noexcept {
    node.glided_pitch = m.glided_pitch;
    node.voice_envelope = m.voice_envelope;
    node.master_phase = m.master_phase;
}

// A tracked pitch as the voices' motion reads it, taken once per detection
// rather than once per frame.
struct TrackedPitch {
    bool held;  // a note is tracked
    double hz;
};

TrackedPitch tracked_of(float tracked_pitch) noexcept {
    return {tracked_pitch > 0.0f, static_cast<double>(tracked_pitch)};
}

// The glide, the envelope and the phase of one frame once its detection is
// applied, with `tracked_pitch` the tracked pitch it left.
[[gnu::always_inline]] inline VoiceMotion move_voices(VoiceMover& node, TrackedPitch tracked_pitch, double level,
                                                     double fs) noexcept {
    double target = 0.0;
    if (tracked_pitch.held) {
        const double tracked = tracked_pitch.hz;
        const double start = node.voice_envelope == 0.0 ? tracked : node.glided_pitch;
        node.glided_pitch = start + (tracked - start) * node.glide_coefficient;
        if (level >= node.note_floor) target = level;
    }
    const double envelope = node.voice_envelope;
    node.voice_envelope += (target - envelope) *
                           (target <= envelope ? node.release_coefficient : node.attack_coefficient);
    if (target == 0.0 && node.voice_envelope < 1e-7) node.voice_envelope = 0.0;

    const double phase = node.master_phase;
    node.master_phase += node.glided_pitch * 0.25 / fs;
    if (node.master_phase >= 1.0) node.master_phase -= 1.0;
    return {phase, node.voice_envelope, node.glided_pitch};
}

[[gnu::always_inline]] inline VoiceMotion move_voices(Octave& node, float tracked_pitch, double level,
                                                     double fs) noexcept {
    VoiceMover mover = voice_mover_of(node);
    const VoiceMotion motion = move_voices(mover, tracked_of(tracked_pitch), level, fs);
    keep_voice_mover(node, mover);
    return motion;
}

// The voices of one frame before their filters: the two sub-octaves summed,
// and the upper octave. Branch-free, so a run of frames vectorises.
struct VoiceSum {
    float sub;
    float up;
};

// With Up false the upper voice's level is 0, so it is 0 without its sines.
// With FullFifth every voice's frequency is at most the full-fifth limit.
template <bool Up = true, bool FullFifth = false>
[[gnu::always_inline]] inline VoiceSum sum_voices(const Values& p, double fs, const VoiceMotion& m) noexcept {
    // The three voices run at 2, 1 and 8 times the master phase; their sines
    // come from one bounded sine and cosine of it (within 2e-14 of the exact);
    // the module's output stays within 6e-8 of the library sines', at least
    // 180 dB above the difference (ModuleError test).
    const bool silent = m.envelope == 0.0;
    const auto voice = [&](double level_v, double pitch_factor, double sine, double colour) {
        const double k = FullFifth ? 1.0 : fifth_weight(m.pitch * pitch_factor, fs);
        const double w = waveform(sine, k, colour);
        return select_float((level_v == 0.0) | silent, 0.0f, static_cast<float>(level_v * m.envelope * w));
    };
    if constexpr (Up) {
        const OctaveSines sines = octave_sines_approx(m.phase);
        const float down = voice(p[OCTAVE_DOWN], 0.5, sines.two, p[SUB_COLOR]);
        const float two_down = voice(p[TWO_OCTAVES_DOWN], 0.25, sines.one, p[SUB_COLOR]);
        return {down + two_down, voice(p[OCTAVE_UP], 2.0, sines.eight, p[UPPER_COLOR])};
    } else {
        const SinCos one = sincos_turns_approx(m.phase);
        const double two = 2.0 * one.sin * one.cos;  // octave_sines_approx's sin(2π·2p)
        const float down = voice(p[OCTAVE_DOWN], 0.5, two, p[SUB_COLOR]);
        const float two_down = voice(p[TWO_OCTAVES_DOWN], 0.25, one.sin, p[SUB_COLOR]);
        return {down + two_down, 0.0f};
    }
}

// The voices' filter states and coefficients, which the block form holds in
// registers over a chunk.
struct VoiceFilters {
    float first;
    float second;
    float lowpass;
    float subsonic_coefficient;
    float lowpass_coefficient;
};

VoiceFilters voice_filters_of(const Octave& node) noexcept {
    return {node.subsonic_first, node.subsonic_second, node.voice_lowpass_state, node.subsonic_coefficient,
            node.voice_lowpass_coefficient};
}

void keep_voice_filters(Octave& node, const VoiceFilters& f) noexcept {
    node.subsonic_first = f.first;
    node.subsonic_second = f.second;
    node.voice_lowpass_state = f.lowpass;
}

// The subsonic cut on the sub-octaves and the low-pass over all voices: the
// output both channels take.
[[gnu::always_inline]] inline float filter_voices(VoiceFilters& f, VoiceSum v) noexcept {
    float sub = v.sub;
    const float sc = f.subsonic_coefficient;
    if (sc != 0.0f) {
        f.first = flush_subnormal(f.first + (sub - f.first) * sc);
        const float x1 = sub - f.first;
        f.second = flush_subnormal(f.second + (x1 - f.second) * sc);
        sub = x1 - f.second;
    } else {
        f.first = 0.0f;
        f.second = 0.0f;
    }
    f.lowpass = flush_subnormal(f.lowpass + ((v.up + sub) - f.lowpass) * f.lowpass_coefficient);
    return f.lowpass;
}

// filter_voices over a group of frames whose cut is on (Cut) or off
// throughout, a frame a step, so that a caller can put the steps between
// work of its own. The flushes run apart: without them first, which gives
// the same values unless a state comes below the smallest normal; then
// finish runs the group again with them, unless silent voices met states at
// 0, which stay 0.
template <bool Cut>
struct VoiceFilterGroup {
    const VoiceFilters start;
    const float* sub;
    const float* up;
    float* y;
    float first = start.first;
    float second = start.second;
    float lowpass = start.lowpass;
    float smallest = std::numeric_limits<float>::infinity();

    [[gnu::always_inline]] void operator()(std::size_t k) noexcept {
        float s = sub[k];
        if constexpr (Cut) {
            const float sc = start.subsonic_coefficient;
            first = first + (s - first) * sc;
            const float x1 = s - first;
            second = second + (x1 - second) * sc;
            s = x1 - second;
            smallest = std::min(smallest, std::min(std::fabs(first), std::fabs(second)));
        }
        lowpass = lowpass + ((up[k] + s) - lowpass) * start.lowpass_coefficient;
        smallest = std::min(smallest, std::fabs(lowpass));
        y[k] = lowpass;
    }

    // The filters' states after the first `count` frames' steps.
    [[gnu::always_inline]] void finish(VoiceFilters& f, std::size_t count) const noexcept {
        if (!(smallest >= std::numeric_limits<float>::min())) [[unlikely]] {
            // Silent voices into states at 0 keep every value at 0, which no
            // flush changes.
            bool silent = start.first == 0.0f && start.second == 0.0f && start.lowpass == 0.0f;
            for (std::size_t k = 0; k < count; ++k) silent = silent && sub[k] == 0.0f && up[k] == 0.0f;
            if (!silent) {
                f = start;
                for (std::size_t k = 0; k < count; ++k) y[k] = filter_voices(f, {sub[k], up[k]});
                return;
            }
        }
        f.first = Cut ? first : 0.0f;
        f.second = Cut ? second : 0.0f;
        f.lowpass = lowpass;
    }
};

// The steps of VoiceFilterGroup over `count` frames in a loop of their own.
template <bool Cut>
[[gnu::always_inline]] inline void filter_voice_group(VoiceFilters& f, const float* sub, const float* up, float* y,
                                                      std::size_t count) noexcept {
    VoiceFilterGroup<Cut> group{f, sub, up, y};
    for (std::size_t k = 0; k < count; ++k) group(k);
    group.finish(f, count);
}

#if defined(__x86_64__) || defined(__i386__)
// filter_voices with the subsonic cut on, its three one-poles in three lanes,
// each a frame behind the one before it: step j runs the first stage on
// frame j, the second on frame j − 1 (the first's high-pass output, x1)
// and the low-pass on frame j − 2 (the upper voice plus the second's output).
// Each lane does its one-pole and flush as filter_voices does; lanes
// without a frame keep their state. Steps 0 … n + 1 take the n frames'
// voices from sub and up and leave frame j − 2's output at y[j − 2].
struct VoiceFilterLanes {
    __m128 state;         // first, second, low-pass, 0
    __m128 coefficient;   // cut, cut, low-pass, 0
    __m128 pending;       // next step's inputs of the lanes above the first
};

[[gnu::target("avx512f,avx512dq,avx512vl")]] inline VoiceFilterLanes voice_filter_lanes(
    const VoiceFilters& f) noexcept {
    return {_mm_set_ps(0.0f, f.lowpass, f.second, f.first),
            _mm_set_ps(0.0f, f.lowpass_coefficient, f.subsonic_coefficient, f.subsonic_coefficient),
            _mm_setzero_ps()};
}

[[gnu::target("avx512f,avx512dq,avx512vl")]] inline void keep_voice_filter_lanes(
    VoiceFilters& f, const VoiceFilterLanes& lanes) noexcept {
    alignas(16) std::array<float, 4> s;
    _mm_store_ps(s.data(), lanes.state);
    f.first = s[0];
    f.second = s[1];
    f.lowpass = s[2];
}

// One step of the lanes; Edge for the steps where a lane has no frame
// (j < 2 or j ≥ n), which keep that lane's state.
template <bool Edge>
[[gnu::target("avx512f,avx512dq,avx512vl")]] inline void voice_filter_step(
    VoiceFilterLanes& lanes, const float* sub, const float* up, float* y, std::size_t j, std::size_t n) noexcept {
    const __m128 u = _mm_move_ss(lanes.pending, _mm_set_ss(!Edge || j < n ? sub[j] : 0.0f));
    const __m128 s = lanes.state;
    __m128 next = _mm_add_ps(s, _mm_mul_ps(_mm_sub_ps(u, s), lanes.coefficient));
    if constexpr (Edge) {
        // Lane k holds frame j − k, if there is one.
        const unsigned started = j < 2 ? (2u << j) - 1 : 7u;
        const unsigned ended = j >= n ? (1u << (j - n + 1)) - 1 : 0u;
        next = _mm_mask_blend_ps(static_cast<__mmask8>(started & ~ended & 7u), s, next);
    }
    // Only a subnormal lane changes in a flush (the fourth lane is 0 or NaN).
    constexpr int SUBNORMAL = 0x20;
    const __mmask8 subnormal = _mm_fpclass_ps_mask(next, SUBNORMAL);
    if (subnormal != 0) [[unlikely]] next = _mm_mask_blend_ps(subnormal, next, _mm_setzero_ps());
    lanes.state = next;
    // The first two lanes pass on their high-pass outputs a lane up, the
    // second's to the low-pass after the upper voice: up + (x1 − second).
    const __m128 shifted = _mm_castsi128_ps(_mm_slli_si128(_mm_castps_si128(_mm_sub_ps(u, next)), 4));
    const float up_next = !Edge || (j >= 1 && j <= n) ? up[j - 1] : 0.0f;
    lanes.pending = _mm_blend_ps(shifted, _mm_add_ps(_mm_set1_ps(up_next), shifted), 0b0100);
    if (!Edge || j >= 2) _mm_store_ss(y + (j - 2), _mm_movehl_ps(next, next));
}
#endif

// Frames at a time in the block form: each stage runs over a chunk before the
// next, and the stages without state over whole groups, which vectorise. A
// chunk ends with work nothing overlaps (its last group's voices and
// filters), so longer chunks spread it thinner; this one's arrays take
// about 18 KB of stack.
constexpr std::size_t OCTAVE_CHUNK = 256;
constexpr std::size_t OCTAVE_GROUP = 8;
static_assert(OCTAVE_CHUNK % OCTAVE_GROUP == 0);

// The voices of a chunk's frames, stage by stage.
struct VoiceRun {
    std::array<double, OCTAVE_CHUNK> phase;
    std::array<double, OCTAVE_CHUNK> envelope;
    std::array<double, OCTAVE_CHUNK> pitch;
    std::array<float, OCTAVE_CHUNK> sub;
    std::array<float, OCTAVE_CHUNK> up;
};

// sum_voices over the group of frames from `start`, in vector lanes.
template <bool Up, bool FullFifth, std::size_t Group>
[[gnu::always_inline]] inline void sum_voice_run(const Values& p, double fs, VoiceRun& r, std::size_t start) noexcept {
    for (std::size_t k = 0; k < Group; ++k) {
        const std::size_t j = start + k;
        const VoiceSum v = sum_voices<Up, FullFifth>(p, fs, {r.phase[j], r.envelope[j], r.pitch[j]});
        r.sub[j] = v.sub;
        r.up[j] = v.up;
    }
}

// A group whose highest voice stays within the full-fifth limit skips the
// weights' divisions (the pitch factors are powers of two, so exact).
template <bool Up, std::size_t Group>
[[gnu::always_inline]] inline void sum_voice_group(const Values& p, double fs, double full_fifth, VoiceRun& r,
                                                   std::size_t start) noexcept {
    std::uint64_t over = 0;  // an integer reduction, which vectorises
    for (std::size_t k = 0; k < Group; ++k) over |= !(r.pitch[start + k] * (Up ? 2.0 : 0.5) <= full_fifth);
    if (over == 0) {
        sum_voice_run<Up, true, Group>(p, fs, r, start);
    } else {
        sum_voice_run<Up, false, Group>(p, fs, r, start);
    }
}

#if defined(__x86_64__) || defined(__i386__)
// sum_voices on the frames of a group in the lanes of AVX2 registers, written
// out: GCC's vectoriser turns the selects on bools into integer mask
// shuffles that cost more than the arithmetic. The same operations in the
// same order, lane for lane, so the same bits. Each value is a Quads of two
// registers (eight frames) whose operations alternate between the two, so
// that a core with a small scheduler finds two independent chains side by
// side in the long sine and waveform chains.
namespace voice_lanes {

struct Quads {
    __m256d a;
    __m256d b;
};

struct FloatQuads {
    __m128 a;
    __m128 b;
};

#define BV_LANES [[gnu::target("avx2"), gnu::always_inline]] inline

BV_LANES Quads add(Quads x, Quads y) noexcept { return {_mm256_add_pd(x.a, y.a), _mm256_add_pd(x.b, y.b)}; }
BV_LANES Quads sub(Quads x, Quads y) noexcept { return {_mm256_sub_pd(x.a, y.a), _mm256_sub_pd(x.b, y.b)}; }
BV_LANES Quads mul(Quads x, Quads y) noexcept { return {_mm256_mul_pd(x.a, y.a), _mm256_mul_pd(x.b, y.b)}; }
BV_LANES Quads div(Quads x, Quads y) noexcept { return {_mm256_div_pd(x.a, y.a), _mm256_div_pd(x.b, y.b)}; }
BV_LANES Quads both_or(Quads x, Quads y) noexcept { return {_mm256_or_pd(x.a, y.a), _mm256_or_pd(x.b, y.b)}; }
BV_LANES Quads both_xor(Quads x, Quads y) noexcept { return {_mm256_xor_pd(x.a, y.a), _mm256_xor_pd(x.b, y.b)}; }
template <int Compare>
BV_LANES Quads compare(Quads x, Quads y) noexcept {
    return {_mm256_cmp_pd(x.a, y.a, Compare), _mm256_cmp_pd(x.b, y.b, Compare)};
}
// a where the mask is set, else b.
BV_LANES Quads select(Quads mask, Quads a, Quads b) noexcept {
    return {_mm256_blendv_pd(b.a, a.a, mask.a), _mm256_blendv_pd(b.b, a.b, mask.b)};
}
BV_LANES Quads c(double v) noexcept { return {_mm256_set1_pd(v), _mm256_set1_pd(v)}; }
BV_LANES Quads load(const double* x) noexcept { return {_mm256_loadu_pd(x), _mm256_loadu_pd(x + 4)}; }
// static_cast<std::int32_t> (truncation) and back to double, for x in
// [0, 2^31): the quarter of a phase in [0, 1). Rounding towards zero in
// place gives the same value without the two conversions' latency.
BV_LANES Quads truncated(Quads x) noexcept {
    constexpr int TOWARD_ZERO = _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC;
    return {_mm256_round_pd(x.a, TOWARD_ZERO), _mm256_round_pd(x.b, TOWARD_ZERO)};
}
BV_LANES FloatQuads to_float(Quads x) noexcept { return {_mm256_cvtpd_ps(x.a), _mm256_cvtpd_ps(x.b)}; }
BV_LANES void store(float* y, FloatQuads x) noexcept {
    _mm_storeu_ps(y, x.a);
    _mm_storeu_ps(y + 4, x.b);
}

// a + x²·b, the pairs of Estrin's scheme.
BV_LANES Quads pair(Quads x2, double a, double b) noexcept { return add(c(a), mul(x2, c(b))); }

struct SinCos8 {
    Quads sin;
    Quads cos;
};

// Steps of other work that a caller puts between the operations of its
// chains, step k at the k-th of eight points; none by default.
struct NoSteps {
    void operator()(std::size_t) const noexcept {}
};

// sincos_turns_approx in lanes, with steps 1 to 4 of `between` among its
// operations.
template <class Between = const NoSteps>
BV_LANES SinCos8 sincos_turns(Quads p, Between& between) noexcept {
    constexpr double TWO_PI = 6.283185307179586;
    const Quads qd = truncated(add(mul(p, c(4.0)), c(0.5)));
    const Quads x = mul(sub(p, mul(qd, c(0.25))), c(TWO_PI));
    between(1);
    const Quads x2 = mul(x, x);
    const Quads x4 = mul(x2, x2);
    const Quads x8 = mul(x4, x4);
    between(2);
    const Quads s_tail =
        add(add(pair(x2, -1.0 / 6.0, 1.0 / 120.0), mul(x4, pair(x2, -1.0 / 5040.0, 1.0 / 362880.0))),
            mul(x8, add(pair(x2, -1.0 / 39916800.0, 1.0 / 6227020800.0), mul(x4, c(-1.0 / 1307674368000.0)))));
    const Quads c_tail =
        add(add(pair(x2, -0.5, 1.0 / 24.0), mul(x4, pair(x2, -1.0 / 720.0, 1.0 / 40320.0))),
            mul(x8, add(pair(x2, -1.0 / 3628800.0, 1.0 / 479001600.0),
                        mul(x4, pair(x2, -1.0 / 87178291200.0, 1.0 / 20922789888000.0)))));
    between(3);
    const Quads sn = add(x, mul(mul(x, x2), s_tail));
    const Quads cs = add(c(1.0), mul(x2, c_tail));
    between(4);
    const Quads is3 = compare<_CMP_EQ_OQ>(qd, c(3.0));
    const Quads odd = both_or(compare<_CMP_EQ_OQ>(qd, c(1.0)), is3);
    const Quads negated = both_or(compare<_CMP_EQ_OQ>(qd, c(2.0)), is3);
    const Quads sign = c(-0.0);
    const Quads sine = select(odd, cs, sn);
    const Quads cosine = select(odd, both_xor(sn, sign), cs);
    return {select(negated, both_xor(sine, sign), sine), select(negated, both_xor(cosine, sign), cosine)};
}

// fifth_weight in lanes.
BV_LANES Quads fifth_weight(Quads frequency, Quads fs) noexcept {
    const Quads fade = div(sub(c(0.46), div(mul(c(5.0), frequency), fs)), c(0.06));
    const Quads held = select(compare<_CMP_LT_OQ>(c(1.0), fade), c(1.0), fade);
    return select(compare<_CMP_LT_OQ>(fade, c(0.0)), c(0.0), held);
}

// waveform in lanes; FullFifth for a weight k of 1.
template <bool FullFifth>
BV_LANES Quads waveform(Quads s, Quads k, Quads colour) noexcept {
    const Quads s2 = mul(s, s);
    const Quads sin3 = mul(s, sub(c(3.0), mul(c(4.0), s2)));
    const Quads sin5 = mul(s, add(sub(c(5.0), mul(c(20.0), s2)), mul(c(16.0), mul(s2, s2))));
    const Quads tenth = FullFifth ? c(0.1 * 1.0) : mul(c(0.1), k);
    return add(s, mul(colour, add(mul(c(0.25), sin3), mul(tenth, sin5))));
}

// One voice of level `level` over the frames' envelopes, 0 where silent.
template <bool FullFifth>
BV_LANES FloatQuads voice(double level, Quads pitch, double pitch_factor, Quads sine, double colour,
                          Quads envelope, Quads silent, Quads fs) noexcept {
    // A voice at level 0 is 0 by the same select, without a branch: the
    // steps put among these operations stay in one block with them.
    const Quads off = compare<_CMP_EQ_OQ>(c(level), c(0.0));
    const Quads k = FullFifth ? c(1.0) : fifth_weight(mul(pitch, c(pitch_factor)), fs);
    const Quads w = waveform<FullFifth>(sine, k, c(colour));
    return to_float(select(both_or(silent, off), c(0.0), mul(mul(c(level), envelope), w)));
}

// sum_voice_run<Up, FullFifth> on the eight frames from `start`, with the
// eight steps of `between` among its operations: two chains of latency side
// by side in the scheduler, where one after the other would fill it in turn.
template <bool Up, bool FullFifth, class Between = const NoSteps>
BV_LANES void sum_eight(const Values& p, double fs_value, VoiceRun& r, std::size_t start,
                        Between& between) noexcept {
    const Quads envelope = load(r.envelope.data() + start);
    const Quads pitch = load(r.pitch.data() + start);
    const Quads fs = c(fs_value);
    const Quads silent = compare<_CMP_EQ_OQ>(envelope, c(0.0));
    between(0);
    const SinCos8 one = sincos_turns(load(r.phase.data() + start), between);
    const Quads doubling = c(opaque_two());
    const Quads two = mul(mul(doubling, one.sin), one.cos);
    between(5);
    const FloatQuads down = voice<FullFifth>(p[OCTAVE_DOWN], pitch, 0.5, two, p[SUB_COLOR], envelope, silent, fs);
    between(6);
    const FloatQuads two_down =
        voice<FullFifth>(p[TWO_OCTAVES_DOWN], pitch, 0.25, one.sin, p[SUB_COLOR], envelope, silent, fs);
    between(7);
    store(r.sub.data() + start, {_mm_add_ps(down.a, two_down.a), _mm_add_ps(down.b, two_down.b)});
    if constexpr (Up) {
        // octave_sines_approx's doublings from sin and cos of the phase.
        const Quads c2 = mul(sub(one.cos, one.sin), add(one.cos, one.sin));
        const Quads s4 = mul(mul(doubling, two), c2);
        const Quads c4 = mul(sub(c2, two), add(c2, two));
        const Quads eight = mul(mul(doubling, s4), c4);
        store(r.up.data() + start,
              voice<FullFifth>(p[OCTAVE_UP], pitch, 2.0, eight, p[UPPER_COLOR], envelope, silent, fs));
    } else {
        store(r.up.data() + start, {_mm_setzero_ps(), _mm_setzero_ps()});
    }
}

#undef BV_LANES

// sum_voice_group in lanes, with the steps of `between` among the first
// eight frames' operations.
template <bool Up, std::size_t Group, class Between = const NoSteps>
[[gnu::target("avx2"), gnu::always_inline]] inline void sum_group(const Values& p, double fs, double full_fifth,
                                                                  VoiceRun& r, std::size_t start,
                                                                  Between& between) noexcept {
    static_assert(Group % 8 == 0);
    const NoSteps none;
    const __m256d factor = _mm256_set1_pd(Up ? 2.0 : 0.5);
    const __m256d limit = _mm256_set1_pd(full_fifth);
    __m256d over = _mm256_setzero_pd();
    for (std::size_t k = 0; k < Group; k += 4) {
        const __m256d highest = _mm256_mul_pd(_mm256_loadu_pd(r.pitch.data() + start + k), factor);
        over = _mm256_or_pd(over, _mm256_cmp_pd(highest, limit, _CMP_NLE_UQ));
    }
    if (_mm256_movemask_pd(over) == 0) {
        sum_eight<Up, true>(p, fs, r, start, between);
        for (std::size_t k = 8; k < Group; k += 8) sum_eight<Up, true>(p, fs, r, start + k, none);
    } else {
        sum_eight<Up, false>(p, fs, r, start, between);
        for (std::size_t k = 8; k < Group; k += 8) sum_eight<Up, false>(p, fs, r, start + k, none);
    }
}

// The voices of the whole groups of n frames, and the filters of all but
// the last group, each group's steps among the operations of the next
// group's voices.
template <bool Cut, std::size_t Group>
[[gnu::target("avx2")]] inline void voices_and_filters(const Values& p, double fs, double full_fifth, bool up_voice,
                                                       VoiceRun& r, float* voiced, VoiceFilters& filters,
                                                       std::size_t n) noexcept {
    static_assert(Group == 8);
    const NoSteps none;
    if (n >= Group) {
        if (up_voice) {
            sum_group<true, Group>(p, fs, full_fifth, r, 0, none);
        } else {
            sum_group<false, Group>(p, fs, full_fifth, r, 0, none);
        }
    }
    for (std::size_t g = 1; g < n / Group; ++g) {
        const std::size_t s = (g - 1) * Group;
        VoiceFilterGroup<Cut> steps{filters, r.sub.data() + s, r.up.data() + s, voiced + s};
        if (up_voice) {
            sum_group<true, Group>(p, fs, full_fifth, r, g * Group, steps);
        } else {
            sum_group<false, Group>(p, fs, full_fifth, r, g * Group, steps);
        }
        steps.finish(filters, Group);
    }
}

}  // namespace voice_lanes
#endif

// process_octave_mono_block's frames (n ≤ OCTAVE_CHUNK) in stages, with the
// frame form's operations in its order for each value. The stages with state
// each hold one or two short recurrences, so that frames overlap within them.
// The chunk's builds: scalar, AVX2 (the band sections in lanes) and AVX-512
// (the input filter in their register too, and wider groups of voices).
enum class ChunkWidth { Narrow, Avx2, Avx512 };

// What a chunk does at its ends besides the block form: the held block's
// guards on its inputs and outputs, and the outputs' copy.
struct ChunkEnds {
    bool held = false;
    float* copy = nullptr;
};

// Non-finite to 0, the rest held to ±1e6, by masks so that groups vectorise.
[[gnu::always_inline]] inline float held_in_range(float x) noexcept {
    return select_float(std::fabs(x) <= std::numeric_limits<float>::max(), std::min(std::max(x, -1e6f), 1e6f), 0.0f);
}

// The outputs of frames from `start` to `end` over their filtered voices, in
// lanes; the pointers apart, so that the copy's stores vectorise beside the
// outputs'.
template <bool Held, bool Copied>
[[gnu::always_inline]] inline void mix_frames(float* __restrict x, float* __restrict copy, const float* in,
                                              const float* voiced, float dry, bool dry_one, std::size_t start,
                                              std::size_t end) noexcept {
    for (std::size_t i = start; i < end; ++i) {
        const float y = voiced[i];
        const float out = select_float(dry_one & (y == 0.0f), in[i], in[i] * dry + y);
        const float kept = Held ? held_in_range(out) : out;
        x[i] = kept;
        if constexpr (Copied) copy[i] = kept;
    }
}

template <ChunkWidth Width, std::size_t Group = OCTAVE_GROUP>
[[gnu::always_inline]] inline void octave_mono_chunk(Octave& node, float* x, std::size_t n, ChunkEnds ends) noexcept {
    static_assert(OCTAVE_CHUNK % Group == 0);
    const std::size_t m = (n + Group - 1) / Group * Group;
    std::array<float, OCTAVE_CHUNK> in;
    std::array<double, OCTAVE_CHUNK> power;
    std::array<double, OCTAVE_CHUNK> filtered;
    OctaveDetector& detector = node.detector;
    // The level's power and the detector's input filter (filter_channel's
    // first stage), two recurrences side by side; in the wide form, in the
    // loop of the band sections too.
    // The inputs made finite and their squares first, in lanes: the larger of
    // two equal finite squares is either.
    std::array<double, OCTAVE_CHUNK> wide_in;
    std::array<double, OCTAVE_CHUNK> square;
    // Held, the input is finite and −0 turns +0, as the sum from 0 of a
    // held value would give it.
    const auto prepare_input = [&](std::size_t i, auto held) {
        if constexpr (held) {
            in[i] = held_in_range(x[i]) + 0.0f;
        } else {
            in[i] = select_float(std::fabs(x[i]) <= std::numeric_limits<float>::max(), x[i], 0.0f);
        }
        wide_in[i] = static_cast<double>(in[i]);
        square[i] = wide_in[i] * wide_in[i];
    };
    const auto prepare_inputs = [&](auto held) {
        for (std::size_t g = 0; g < n / Group; ++g) {
            for (std::size_t k = 0; k < Group; ++k) prepare_input(g * Group + k, held);
        }
        for (std::size_t i = n / Group * Group; i < n; ++i) prepare_input(i, held);
    };
    if (ends.held) {
        prepare_inputs(std::true_type{});
    } else {
        prepare_inputs(std::false_type{});
    }
    StateVariableFilter f = detector.input_left;
    // The smoothed power in a local over the chunk, as the voices' motion.
    double smoothed = node.power;
    const double power_coefficient = node.power_coefficient;
    const auto sanitised = [&](std::size_t i) {
        follow_square(smoothed, power_coefficient, square[i]);
        power[i] = smoothed;
        return wide_in[i];
    };
    const auto first_stage_unflushed = [&](std::size_t i) {
        const double l = sanitised(i);
        const StateVariableFilter::Output o = f.tick(l);
        return f.high(l, o);
    };
    const auto first_stage = [&](std::size_t i) {
        const double high = first_stage_unflushed(i);
        flush_states(f);
        return high;
    };

    // Each frame's detection and its voices' motion (in the wide form in the
    // loop of the band sections, three frames behind); at each group's end
    // its voices, and the voices' filters a group behind, whose recurrences
    // run beside the others.
    const double tracking_high = node.parameters[TRACKING_HIGH];
    const Values& p = node.parameters;
    const double fs = static_cast<double>(node.sample_rate);
    const bool up_voice = p[OCTAVE_UP] != 0.0;
    const double dry_level = node.parameters[DRY_LEVEL];
    const float dry = static_cast<float>(dry_level);
    VoiceRun run;
    const auto voices_of = [&](std::size_t start) {
        if (up_voice) {
            sum_voice_group<true, Group>(p, fs, node.full_fifth, run, start);
        } else {
            sum_voice_group<false, Group>(p, fs, node.full_fifth, run, start);
        }
    };
    std::array<float, OCTAVE_CHUNK> voiced;
    VoiceFilters filters = voice_filters_of(node);
#if defined(__x86_64__) || defined(__i386__)
    constexpr bool FILTER_LANES = Width == ChunkWidth::Avx512;
    VoiceFilterLanes lanes{};
    const bool in_lanes = FILTER_LANES && filters.subsonic_coefficient != 0.0f;
    if constexpr (FILTER_LANES) lanes = voice_filter_lanes(filters);
#else
    constexpr bool FILTER_LANES = false;
    const bool in_lanes = false;
#endif
    // The lanes take the frames whose filters run in the frame loop, a group
    // behind; the last group's, after the loop with nothing else to overlap,
    // go one by one, whose recurrences are shorter than the lanes' chain.
    // The AVX2 form leaves the voices and their filters out of the frame
    // loop, whose recurrences already fill a smaller core's window: a pass
    // after it takes each group's voices beside the filters a group behind.
    constexpr bool VOICES_AFTER = Width == ChunkWidth::Avx2;
    const std::size_t lane_frames = n > Group ? (VOICES_AFTER ? (n / Group - 1) * Group : n - Group) : 0;
    const auto filter_one = [&](std::size_t i) { voiced[i] = filter_voices(filters, {run.sub[i], run.up[i]}); };
    const bool cut = filters.subsonic_coefficient != 0.0f;
    const auto filter_group = [&](std::size_t start, std::size_t count) {
        float* y = voiced.data() + start;
        if (cut) {
            filter_voice_group<true>(filters, run.sub.data() + start, run.up.data() + start, y, count);
        } else {
            filter_voice_group<false>(filters, run.sub.data() + start, run.up.data() + start, y, count);
        }
    };
    const auto output_of = [&](std::size_t i) {
#if defined(__x86_64__) || defined(__i386__)
        if constexpr (FILTER_LANES) {
            if (in_lanes) {
                if (i >= 2) {
                    voice_filter_step<false>(lanes, run.sub.data(), run.up.data(), voiced.data(), i, lane_frames);
                } else {
                    voice_filter_step<true>(lanes, run.sub.data(), run.up.data(), voiced.data(), i, lane_frames);
                }
                return;
            }
        }
#endif
        filter_one(i);
    };
    // The output of a frame over its filtered voices y; whole groups in lanes.
    const bool dry_one = dry_level == 1.0;
    const auto mix = [&](std::size_t start, std::size_t end, auto held, auto copied) {
        mix_frames<held, copied>(x, ends.copy, in.data(), voiced.data(), dry, dry_one, start, end);
    };
    // The detector's count of frames to its next decimated one, in a register
    // over the chunk: take_mono counts down only to that frame.
    std::uint64_t countdown = detector.decimation_counter;
    // The voices' motion and the tracked pitch in locals: the node escapes to
    // the detection's calls, so its fields would make a store and a reload a
    // frame on each recurrence.
    VoiceMover mover = voice_mover_of(node);
    TrackedPitch tracked_pitch = tracked_of(node.tracked_pitch);
    const auto motion_of = [&](std::size_t i, double filtered_i) {
        const double level = level_of(power[i]);
        if (countdown > 1) {
            --countdown;
        } else {
            detector.decimation_counter = countdown;
            const OctaveDetection detection = Width == ChunkWidth::Avx512
                                                  ? detector.take_mono_widest(filtered_i, tracking_high)
                                                  : detector.take_mono(filtered_i, tracking_high);
            countdown = detector.decimation_counter;
            if (detection.kind != OctaveDetection::Kind::NoAnalysis) {
                apply_octave_detection(node, detection, level);
                tracked_pitch = tracked_of(node.tracked_pitch);
            }
        }
        const VoiceMotion motion = move_voices(mover, tracked_pitch, level, fs);
        run.phase[i] = motion.phase;
        run.envelope[i] = motion.envelope;
        run.pitch[i] = motion.pitch;
        if constexpr (!VOICES_AFTER) {
            if (i % Group == Group - 1) voices_of(i + 1 - Group);
            if (i >= Group) output_of(i - Group);
        }
    };
    const auto narrow = [&] {
        for (std::size_t i = 0; i < n; ++i) filtered[i] = first_stage(i);
        band_run(detector.band_left, filtered.data(), n);
        for (std::size_t i = 0; i < n; ++i) motion_of(i, filtered[i]);
    };
#if defined(__x86_64__) || defined(__i386__)
    if constexpr (Width == ChunkWidth::Avx512) {
        filter_run_avx512(f, detector.band_left, n, sanitised, motion_of);
    } else if constexpr (Width == ChunkWidth::Avx2) {
        // The input filter's flush at the step's end, after the frame's
        // output, as the band sections' is.
        band_run_avx2(detector.band_left, n, first_stage_unflushed, motion_of, [&] { flush_states(f); });
    } else {
        narrow();
    }
#else
    narrow();
#endif
    detector.input_left = f;
    detector.decimation_counter = countdown;
    keep_voice_mover(node, mover);
    node.power = smoothed;
    if constexpr (VOICES_AFTER) {
#if defined(__x86_64__) || defined(__i386__)
        if (cut) {
            voice_lanes::voices_and_filters<true, Group>(p, fs, node.full_fifth, up_voice, run, voiced.data(),
                                                         filters, n);
        } else {
            voice_lanes::voices_and_filters<false, Group>(p, fs, node.full_fifth, up_voice, run, voiced.data(),
                                                          filters, n);
        }
#else
        for (std::size_t g = 0; g < n / Group; ++g) {
            voices_of(g * Group);
            if (g > 0) filter_group((g - 1) * Group, Group);
        }
#endif
    }
    // The last group's voices if it is short, and the filters' last group.
    if (n % Group != 0) {
        for (std::size_t i = n; i < m; ++i) run.phase[i] = run.envelope[i] = run.pitch[i] = 0.0;
        voices_of(m - Group);
    }
#if defined(__x86_64__) || defined(__i386__)
    if constexpr (FILTER_LANES) {
        if (in_lanes && lane_frames > 0) {
            for (std::size_t j = lane_frames; j < lane_frames + 2; ++j) {
                voice_filter_step<true>(lanes, run.sub.data(), run.up.data(), voiced.data(), j, lane_frames);
            }
            keep_voice_filter_lanes(filters, lanes);
        }
    }
#endif
    // The outputs of the frames from `from` (a group's start) to `to`.
    const auto mix_range = [&](std::size_t from, std::size_t to, auto held, auto copied) {
        std::size_t i = from;
        for (; i + Group <= to; i += Group) mix(i, i + Group, held, copied);
        mix(i, to, held, copied);
    };
    const auto mix_all = [&](std::size_t from, std::size_t to) {
        if (!ends.held) {
            mix_range(from, to, std::false_type{}, std::false_type{});
        } else if (ends.copy == nullptr) {
            mix_range(from, to, std::true_type{}, std::false_type{});
        } else {
            mix_range(from, to, std::true_type{}, std::true_type{});
        }
    };
    if constexpr (VOICES_AFTER) {
        // The frames before the filters' last group first: their outputs
        // run beside that group's recurrences.
        mix_all(0, lane_frames);
        filter_group(lane_frames, n - lane_frames);
        keep_voice_filters(node, filters);
        mix_all(lane_frames, n);
    } else {
        for (std::size_t i = lane_frames; i < n; ++i) filter_one(i);
        keep_voice_filters(node, filters);
        mix_all(0, n);
    }
}

void octave_mono_chunk_baseline(Octave& node, float* x, std::size_t n, ChunkEnds ends) noexcept {
    octave_mono_chunk<ChunkWidth::Narrow>(node, x, n, ends);
}

#if defined(__x86_64__) || defined(__i386__)
// The chunk with everything it calls in this file compiled for AVX2: the
// grouped stages take 256-bit lanes, the same operations lane for lane.
// On a cache line's start, so that its loops keep their place in the fetch
// blocks whatever the code before it: a 32-byte shift costs the band loop
// about a tenth of its time.
[[gnu::target("avx2"), gnu::flatten, gnu::aligned(64)]] void octave_mono_chunk_avx2(Octave& node, float* x,
                                                                                    std::size_t n,
                                                                                    ChunkEnds ends) noexcept {
    octave_mono_chunk<ChunkWidth::Avx2>(node, x, n, ends);
}
// The same for AVX-512: a group of eight frames' voices fills one register.
[[gnu::target("avx512f,avx512dq,avx512vl,prefer-vector-width=512"), gnu::flatten]] void octave_mono_chunk_avx512(
    Octave& node, float* x, std::size_t n, ChunkEnds ends) noexcept {
    octave_mono_chunk<ChunkWidth::Avx512, 16>(node, x, n, ends);
}
#endif

}  // namespace

std::pair<float, float> process_octave(Octave& node, float left, float right) noexcept {
    const float in_left = finite_or(left, 0.0f);
    const float in_right = finite_or(right, 0.0f);
    const double l = static_cast<double>(in_left);
    const double r = static_cast<double>(in_right);
    follow_power(node, l, r);
    const double level = level_of(node.power);
    apply_octave_detection(node, node.detector.step(l, r, node.parameters[TRACKING_HIGH]), level);
    const double fs = static_cast<double>(node.sample_rate);
    const VoiceMotion motion = move_voices(node, node.tracked_pitch, level, fs);
    VoiceFilters filters = voice_filters_of(node);
    const float y = filter_voices(filters, sum_voices(node.parameters, fs, motion));
    keep_voice_filters(node, filters);

    const double dry_level = node.parameters[DRY_LEVEL];
    if (dry_level == 1.0 && y == 0.0f) return {in_left, in_right};
    const float dry = static_cast<float>(dry_level);
    return {in_left * dry + y, in_right * dry + y};
}

namespace {

void octave_mono_chunks(Octave& node, std::span<float> samples, bool held, float* copy) noexcept {
    for (std::size_t done = 0; done < samples.size(); done += OCTAVE_CHUNK) {
        const std::size_t n = std::min(OCTAVE_CHUNK, samples.size() - done);
        const ChunkEnds ends{held, copy != nullptr ? copy + done : nullptr};
#if defined(__x86_64__) || defined(__i386__)
        if (node.detector.widest_passes) {
            octave_mono_chunk_avx512(node, samples.data() + done, n, ends);
        } else if (node.detector.wide_passes) {
            octave_mono_chunk_avx2(node, samples.data() + done, n, ends);
        } else {
            octave_mono_chunk_baseline(node, samples.data() + done, n, ends);
        }
#else
        octave_mono_chunk_baseline(node, samples.data() + done, n, ends);
#endif
    }
    OctaveDetector& d = node.detector;
    d.input_right.ic1 = d.input_left.ic1;
    d.input_right.ic2 = d.input_left.ic2;
    for (std::size_t i = 0; i < OctaveDetector::BAND_SECTIONS; ++i) {
        d.band_right[i].ic1 = d.band_left[i].ic1;
        d.band_right[i].ic2 = d.band_left[i].ic2;
    }
}

}  // namespace

void process_octave_mono_block(Octave& node, std::span<float> samples) noexcept {
    octave_mono_chunks(node, samples, false, nullptr);
}

void process_octave_held_block(Octave& node, std::span<float> samples, float* copy) noexcept {
    octave_mono_chunks(node, samples, true, copy);
}

void reset_octave(Octave& node) {
    reset_octave(node.detector);
    node.lock = false;
    node.tracked_pitch = 0.0f;
    node.tracked_clarity = 0.0f;
    node.power = 0.0;
    node.glided_pitch = 0.0;
    node.voice_envelope = 0.0;
    node.master_phase = 0.0;
    node.subsonic_first = 0.0f;
    node.subsonic_second = 0.0f;
    node.voice_lowpass_state = 0.0f;
}

}  // namespace fx_core
