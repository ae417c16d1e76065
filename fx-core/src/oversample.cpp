#include "fx_core/oversample.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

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
      line(LINE_HISTORY + 4 * std::max<std::size_t>(max_block, 1), 0.0f),
      line_even(LINE_HISTORY / 2 + 2 * std::max<std::size_t>(max_block, 1), 0.0f),
      line_odd(LINE_HISTORY / 2 + 2 * std::max<std::size_t>(max_block, 1), 0.0f),
      half_band(half_band_taps()),
      choice(choice_) {}

namespace {

using f32x4 = float __attribute__((vector_size(16)));

inline f32x4 load4(const float* p) noexcept {
    f32x4 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline void store4(float* p, f32x4 v) noexcept { std::memcpy(p, &v, sizeof v); }

// out[k] = Σ_{m<T} h[m]·x[k − m] for k < n (x[k] the newest input of output
// k, x[−m] reaching into the history before it), each sum from +0 in order of
// m. Sixteen outputs at a time, one per lane, hide the adds' latency.
template <std::size_t T>
void fir(const float* h, const float* x, std::size_t n, float* out) noexcept {
    std::size_t k = 0;
    for (; k + 16 <= n; k += 16) {
        f32x4 a0{}, a1{}, a2{}, a3{};
        for (std::size_t m = 0; m < T; ++m) {
            const float* xm = x + k - m;
            const float c = h[m];
            a0 += f32x4{c, c, c, c} * load4(xm);
            a1 += f32x4{c, c, c, c} * load4(xm + 4);
            a2 += f32x4{c, c, c, c} * load4(xm + 8);
            a3 += f32x4{c, c, c, c} * load4(xm + 12);
        }
        store4(out + k, a0);
        store4(out + k + 4, a1);
        store4(out + k + 8, a2);
        store4(out + k + 12, a3);
    }
    for (; k + 4 <= n; k += 4) {
        f32x4 a{};
        for (std::size_t m = 0; m < T; ++m) {
            const float c = h[m];
            a += f32x4{c, c, c, c} * load4(x + k - m);
        }
        store4(out + k, a);
    }
    for (; k < n; ++k) {
        float a = 0.0f;
        for (std::size_t m = 0; m < T; ++m) a += h[m] * x[k - m];
        out[k] = a;
    }
}

}  // namespace

void Oversampler::interpolate_block(HalfBandStage& stage, const float* x, std::size_t n, float* out) noexcept {
    // line: the ring's 23 newest samples, oldest first, then the block.
    constexpr std::size_t H = HALF_BAND_TAPS - 1;
    float* u = line.data();
    for (std::size_t i = 0; i < H; ++i) u[i] = stage.up[(stage.up_position - (H - 1) + i) & 31];
    std::copy_n(x, n, u + H);
    float* sums = line_even.data();
    fir<HALF_BAND_TAPS>(half_band.data(), u + H, n, sums);
    for (std::size_t k = 0; k < n; ++k) {
        out[2 * k] = 2.0f * sums[k];
        out[2 * k + 1] = u[H + k - 11];
    }
    for (std::size_t k = 0; k < n; ++k) {
        stage.up_position = (stage.up_position + 1) & 31;
        stage.up[stage.up_position] = x[k];
    }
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
    for (std::size_t k = 0; k < n; ++k) {
        even[H / 2 + k] = x[2 * k];
        odd[H / 2 + k] = x[2 * k + 1];
    }
    fir<HALF_BAND_TAPS>(half_band.data(), odd + H / 2, n, out);
    for (std::size_t k = 0; k < n; ++k) out[k] = 0.5f * even[12 + k] + out[k];
    for (std::size_t k = 0; k < 2 * n; ++k) stage.push_down(x[k]);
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
    for (std::size_t k = 0; k < n; ++k) {
        even[H / 2 + k] = x[2 * k];
        odd[H / 2 + k] = x[2 * k + 1];
    }
    const float* d = decimator.data();
    const float* o = odd + H / 2;   // tap i even: o[k − i/2]
    const float* e = even + H / 2;  // tap i odd: e[k − (i−1)/2]
    std::size_t k = 0;
    for (; k + 8 <= n; k += 8) {
        f32x4 a0{}, a1{};
        for (std::size_t i = 0; i < DECIMATOR_TAPS; ++i) {
            const float* src = (i % 2 == 0 ? o - i / 2 : e - (i - 1) / 2) + k;
            const float c = d[i];
            a0 += f32x4{c, c, c, c} * load4(src);
            a1 += f32x4{c, c, c, c} * load4(src + 4);
        }
        store4(out + k, a0);
        store4(out + k + 4, a1);
    }
    for (; k < n; ++k) {
        float a = 0.0f;
        for (std::size_t i = 0; i < DECIMATOR_TAPS; ++i) {
            const float v = i % 2 == 0 ? o[k - i / 2] : e[k - (i - 1) / 2];
            a += d[i] * v;
        }
        out[k] = a;
    }
    for (std::size_t j = 0; j < 2 * n; ++j) {
        decimator_position = (decimator_position + 1) & 127;
        decimator_ring[decimator_position] = x[j];
    }
}

void Oversampler::reset() noexcept {
    decimator_ring.fill(0.0f);
    decimator_position = 0;
    stage1.reset();
    stage2.reset();
}

}  // namespace fx_core
