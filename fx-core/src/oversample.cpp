#include "fx_core/oversample.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <immintrin.h>
#include <numbers>

#include "fx_core/cpu_features.hpp"
#include "numeric_core/lanes.hpp"

namespace fx_core {

double bessel_i0(double x) {
    const double half = x / 2.0;
    double sum = 1.0;
    double power = 1.0;  // (x/2)^k / k!
    for (int k = 1; k <= 23; ++k) {
        power *= half / static_cast<double>(k);
        const double term = power * power;
        sum += term;
        if (term < 1e-12 * sum) break;
    }
    return sum;
}

namespace {

// History kept ahead of a block in the line layouts: enough for the 79-tap
// decimator, split into even and odd halves.
constexpr std::size_t LINE_HISTORY = 80;
// Room after a line for the widest vector's lanes past the block, whose
// sums are computed and dropped.
constexpr std::size_t LINE_PADDING = 16;

// Kaiser window value at offset r (−1..1) of the half length.
float kaiser(double r, double beta) {
    return static_cast<float>(bessel_i0(beta * std::sqrt(1.0 - r * r)) / bessel_i0(beta));
}

}  // namespace

std::array<float, HALF_BAND_TAPS> half_band_taps() {
    std::array<float, HALF_BAND_TAPS> h{};
    constexpr float pi = std::numbers::pi_v<float>;
    for (std::size_t j = 0; j < HALF_BAND_TAPS; ++j) {
        const int e = 2 * static_cast<int>(j) - 23;
        const float ef = static_cast<float>(e);
        const float sinc = std::sin(ef * pi / 2.0f) / (ef * pi);
        h[j] = sinc * kaiser(static_cast<double>(e) / 23.0, 8.0);
    }
    return h;
}

std::array<float, DECIMATOR_TAPS> decimator_taps() {
    std::array<float, DECIMATOR_TAPS> d{};
    constexpr float pi = std::numbers::pi_v<float>;
    for (std::size_t i = 0; i < DECIMATOR_TAPS; ++i) {
        const int c = static_cast<int>(i) - 39;
        const float cf = static_cast<float>(c);
        const float sinc = c == 0 ? 0.435f : std::sin(1.3665929f * cf) / (pi * cf);
        d[i] = sinc * kaiser(static_cast<double>(c) / 39.0, 7.0);
    }
    return d;
}

Oversampler::Oversampler(std::uint8_t choice_, std::size_t max_block)
    : decimator(decimator_taps()),
      scratch_2x(2 * max_block, 0.0f),
      scratch_4x(4 * max_block, 0.0f),
      line(LINE_HISTORY + 4 * std::max<std::size_t>(max_block, 1) + LINE_PADDING, 0.0f),
      line_even(LINE_HISTORY / 2 + 2 * std::max<std::size_t>(max_block, 1) + LINE_PADDING, 0.0f),
      line_odd(LINE_HISTORY / 2 + 2 * std::max<std::size_t>(max_block, 1) + LINE_PADDING, 0.0f),
      half_band(half_band_taps()),
      choice(choice_) {
    for (const SumWidth w : {SumWidth::Avx512, SumWidth::Avx2})
        if (use_sums(w)) break;
}

namespace {

using numeric_core::Lanes;

// The source line of tap m: x − m for one line; for a filter split over two
// interleaved lines, the even taps read a − m/2 and the odd ones b − (m−1)/2.
template <bool Split>
[[gnu::always_inline]] inline const float* tap_source(const float* a, const float* b, std::size_t m) noexcept {
    if constexpr (Split) {
        return m % 2 == 0 ? a - m / 2 : b - (m - 1) / 2;
    } else {
        (void)b;
        return a - m;
    }
}

// R·W outputs from k: out[k + i] = Σ_{m<T} h[m]·source(m)[k + i], each sum
// from +0 in order of m; R independent vectors hide the adds' latency.
// `count` below R·W stores only that many (the lanes past it read the
// padding after the line and are dropped).
template <std::size_t W, std::size_t R, std::size_t T, bool Split>
[[gnu::always_inline]] inline void sum_group(const float* h, const float* a, const float* b, std::size_t k, float* out,
                                             std::size_t count) noexcept {
    using V = typename Lanes<W>::F;
    V acc[R];
#pragma GCC unroll 16
    for (std::size_t r = 0; r < R; ++r) acc[r] = V{};
#pragma GCC unroll 2
    for (std::size_t m = 0; m < T; ++m) {
        const float* p = tap_source<Split>(a, b, m) + k;
        const float c = h[m];
#pragma GCC unroll 16
        for (std::size_t r = 0; r < R; ++r) {
            V v;
            std::memcpy(&v, p + r * W, sizeof v);
            acc[r] += v * c;
        }
    }
    if (count == R * W) {
        std::memcpy(out + k, acc, sizeof acc);
    } else {
        std::memcpy(out + k, acc, count * sizeof(float));
    }
}

template <std::size_t W, std::size_t T, bool Split>
[[gnu::always_inline]] inline void sums(const float* h, const float* a, const float* b, std::size_t n, float* out) noexcept {
    std::size_t k = 0;
    for (; k + 8 * W <= n; k += 8 * W) sum_group<W, 8, T, Split>(h, a, b, k, out, 8 * W);
    for (; k + 2 * W <= n; k += 2 * W) sum_group<W, 2, T, Split>(h, a, b, k, out, 2 * W);
    for (; k < n; k += W) sum_group<W, 1, T, Split>(h, a, b, k, out, std::min(W, n - k));
}

void half_band_sse(const float* h, const float* x, std::size_t n, float* out) noexcept {
    sums<4, HALF_BAND_TAPS, false>(h, x, nullptr, n, out);
}
void decimator_sse(const float* h, const float* a, const float* b, std::size_t n, float* out) noexcept {
    sums<4, DECIMATOR_TAPS, true>(h, a, b, n, out);
}
[[gnu::target("avx")]] void half_band_avx(const float* h, const float* x, std::size_t n, float* out) noexcept {
    sums<8, HALF_BAND_TAPS, false>(h, x, nullptr, n, out);
}
[[gnu::target("avx")]] void decimator_avx(const float* h, const float* a, const float* b, std::size_t n,
                                          float* out) noexcept {
    sums<8, DECIMATOR_TAPS, true>(h, a, b, n, out);
}
[[gnu::target("avx512f")]] void half_band_avx512(const float* h, const float* x, std::size_t n, float* out) noexcept {
    sums<16, HALF_BAND_TAPS, false>(h, x, nullptr, n, out);
}
[[gnu::target("avx512f")]] void decimator_avx512(const float* h, const float* a, const float* b, std::size_t n,
                                                 float* out) noexcept {
    sums<16, DECIMATOR_TAPS, true>(h, a, b, n, out);
}

bool cpu_runs(Oversampler::SumWidth width) noexcept {
    switch (width) {
        case Oversampler::SumWidth::Sse: return true;
        case Oversampler::SumWidth::Avx2: return cpu_has_avx2();
        case Oversampler::SumWidth::Avx512: return cpu_has_avx512f();
    }
    return false;
}

// The newest samples of a block pushed into a ring of `size` (a power of
// two): only the last `size` can survive, so the older ones only move the
// position.
void push_ring(float* ring, std::size_t size, std::size_t& position, const float* x, std::size_t n) noexcept {
    const std::size_t skip = n > size ? n - size : 0;
    std::size_t p = (position + skip) & (size - 1);
    for (std::size_t k = skip; k < n; ++k) {
        p = (p + 1) & (size - 1);
        ring[p] = x[k];
    }
    position = p;
}

// The element loops around the sums, as functions of their own so the
// buffers are known apart, in fixed groups of eight (the form GCC vectorises
// at -O2) and then a tail.
constexpr std::size_t GROUP = 8;

void deinterleave(const float* __restrict x, std::size_t n, float* __restrict even, float* __restrict odd) noexcept {
    std::size_t k = 0;
    for (; k + 4 <= n; k += 4) {
        const __m128 a = _mm_loadu_ps(x + 2 * k);
        const __m128 b = _mm_loadu_ps(x + 2 * k + 4);
        _mm_storeu_ps(even + k, _mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0)));
        _mm_storeu_ps(odd + k, _mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1)));
    }
    for (; k < n; ++k) {
        even[k] = x[2 * k];
        odd[k] = x[2 * k + 1];
    }
}

void interleave_doubled(const float* __restrict sums, const float* __restrict centre, std::size_t n,
                        float* __restrict out) noexcept {
    std::size_t k = 0;
    for (; k + GROUP <= n; k += GROUP) {
        for (std::size_t j = 0; j < GROUP; ++j) {
            out[2 * (k + j)] = 2.0f * sums[k + j];
            out[2 * (k + j) + 1] = centre[k + j];
        }
    }
    for (; k < n; ++k) {
        out[2 * k] = 2.0f * sums[k];
        out[2 * k + 1] = centre[k];
    }
}

void add_half(const float* __restrict centre, std::size_t n, float* __restrict out) noexcept {
    std::size_t k = 0;
    for (; k + GROUP <= n; k += GROUP)
        for (std::size_t j = 0; j < GROUP; ++j) out[k + j] = 0.5f * centre[k + j] + out[k + j];
    for (; k < n; ++k) out[k] = 0.5f * centre[k] + out[k];
}

}  // namespace

bool Oversampler::use_sums(SumWidth width) noexcept {
    if (!cpu_runs(width)) return false;
    sum_width = width;
    return true;
}

void Oversampler::half_band_sums(const float* x, std::size_t n, float* out) const noexcept {
    switch (sum_width) {
        case SumWidth::Avx512: half_band_avx512(half_band.data(), x, n, out); return;
        case SumWidth::Avx2: half_band_avx(half_band.data(), x, n, out); return;
        case SumWidth::Sse: break;
    }
    half_band_sse(half_band.data(), x, n, out);
}

void Oversampler::decimator_sums(const float* even_taps, const float* odd_taps, std::size_t n, float* out) const noexcept {
    switch (sum_width) {
        case SumWidth::Avx512: decimator_avx512(decimator.data(), even_taps, odd_taps, n, out); return;
        case SumWidth::Avx2: decimator_avx(decimator.data(), even_taps, odd_taps, n, out); return;
        case SumWidth::Sse: break;
    }
    decimator_sse(decimator.data(), even_taps, odd_taps, n, out);
}

void Oversampler::interpolate_block(HalfBandStage& stage, const float* x, std::size_t n, float* out) noexcept {
    // line: the ring's 23 newest samples, oldest first, then the block.
    constexpr std::size_t H = HALF_BAND_TAPS - 1;
    float* u = line.data();
    for (std::size_t i = 0; i < H; ++i) u[i] = stage.up[(stage.up_position - (H - 1) + i) & 31];
    std::copy_n(x, n, u + H);
    float* sums = line_even.data();
    half_band_sums(u + H, n, sums);
    interleave_doubled(sums, u + H - 11, n, out);
    push_ring(stage.up.data(), stage.up.size(), stage.up_position, x, n);
}

void Oversampler::decimate_block(HalfBandStage& stage, const float* x, std::size_t n, float* out) noexcept {
    // Output k has pushed 2k + 2 samples; its taps run over the odd positions
    // of the line (history then block) and its centre over the even ones.
    constexpr std::size_t H = 2 * (HALF_BAND_TAPS - 1);
    float* even = line_even.data();
    float* odd = line_odd.data();
    for (std::size_t i = 0; i < H; i += 2) {
        even[i / 2] = stage.down[(stage.down_position - (H - 1) + i) & 63];
        odd[i / 2] = stage.down[(stage.down_position - (H - 2) + i) & 63];
    }
    deinterleave(x, n, even + H / 2, odd + H / 2);
    half_band_sums(odd + H / 2, n, out);
    add_half(even + 12, n, out);
    push_ring(stage.down.data(), stage.down.size(), stage.down_position, x, 2 * n);
}

void Oversampler::decimate_final_block(const float* x, std::size_t n, float* out) noexcept {
    // As above with the 79 taps alternating between the odd positions (even
    // taps) and the even positions (odd taps).
    constexpr std::size_t H = DECIMATOR_TAPS - 1;
    float* even = line_even.data();
    float* odd = line_odd.data();
    for (std::size_t i = 0; i < H; i += 2) {
        even[i / 2] = decimator_ring[(decimator_position - (H - 1) + i) & 127];
        odd[i / 2] = decimator_ring[(decimator_position - (H - 2) + i) & 127];
    }
    deinterleave(x, n, even + H / 2, odd + H / 2);
    // Tap i even reads the odd line at k − i/2, tap i odd the even line at
    // k − (i−1)/2.
    decimator_sums(odd + H / 2, even + H / 2, n, out);
    push_ring(decimator_ring.data(), decimator_ring.size(), decimator_position, x, 2 * n);
}

void Oversampler::reset() noexcept {
    decimator_ring.fill(0.0f);
    decimator_position = 0;
    stage1.reset();
    stage2.reset();
}

}  // namespace fx_core
