#include "fx_core/oversample.hpp"

#include <cmath>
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
      half_band(half_band_taps()),
      choice(choice_) {}

void Oversampler::reset() noexcept {
    decimator_ring.fill(0.0f);
    decimator_position = 0;
    stage1.reset();
    stage2.reset();
}

}  // namespace fx_core
