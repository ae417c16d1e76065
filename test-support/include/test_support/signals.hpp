#pragma once
// Synthetic test signals shared by the component tests.
#include <cmath>
#include <cstddef>
#include <numbers>
#include <random>
#include <vector>

namespace test_support {

// Uniform white noise in [−amplitude, amplitude], reproducible from its seed.
inline std::vector<float> noise(std::size_t count, unsigned seed, float amplitude = 1.0f) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> dist(-amplitude, amplitude);
    std::vector<float> out(count);
    for (float& x : out) x = dist(rng);
    return out;
}

// amplitude·sin(2π·hz·n/rate), computed in f64 and stored as f32.
inline std::vector<float> sine(double hz, double rate, std::size_t count, double amplitude = 0.5) {
    std::vector<float> out(count);
    for (std::size_t n = 0; n < count; ++n) {
        out[n] = static_cast<float>(amplitude * std::sin(2.0 * std::numbers::pi * hz * static_cast<double>(n) / rate));
    }
    return out;
}

// The same with the frequency in cycles per sample.
inline std::vector<float> sine_cycles(std::size_t count, double cycles_per_sample, double amplitude = 0.5) {
    std::vector<float> out(count);
    for (std::size_t n = 0; n < count; ++n) {
        out[n] = static_cast<float>(amplitude * std::sin(2.0 * std::numbers::pi * cycles_per_sample * static_cast<double>(n)));
    }
    return out;
}

// Root mean square of count samples starting at from.
inline double rms(const std::vector<float>& x, std::size_t from, std::size_t count) {
    double sum = 0.0;
    for (std::size_t i = from; i < from + count; ++i) sum += static_cast<double>(x[i]) * x[i];
    return std::sqrt(sum / static_cast<double>(count));
}

}  // namespace test_support
