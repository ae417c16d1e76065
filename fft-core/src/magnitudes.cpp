/*
 * Prepares a block of samples and takes its spectrum: the public function fixes the transform size
 * and turns allocation failures into an empty result, while the inner one does the windowing and
 * runs the recursive forward transform.
 */
#include "fft_core/magnitudes.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <new>
#include <stdexcept>

#include "fft_core/radix.hpp"

namespace fft_core {
namespace {

constexpr float TWO_PI = 6.2831855f;

std::vector<float> magnitudes(std::span<const float> samples, std::size_t n) {
    const std::size_t m = std::min(n, samples.size());
    if (m == 0) return std::vector<float>(n / 2 + 1, 0.0f);

    float sum = -0.0f;
    for (std::size_t j = 0; j < m; ++j) sum += samples[j];
    const float mean = sum / static_cast<float>(m);

    std::vector<float> re(n, 0.0f);
    std::vector<float> im(n, 0.0f);
    // One sample would give a divisor of 0, hence the 1. With m = 5, d is 4 and the weights run 0,
    // 0.5, 1, 0.5, 0.
    const float d = static_cast<float>(m == 1 ? 1 : m - 1);
    for (std::size_t j = 0; j < m; ++j) {
        const float w = 0.5f - 0.5f * std::cos((static_cast<float>(j) * TWO_PI) / d);
        re[j] = (samples[j] - mean) * w;
    }
    if (!fft_in_place(re, im, false)) return {};

    std::vector<float> out(n / 2 + 1);
    for (std::size_t k = 0; k < out.size(); ++k) out[k] = std::sqrt(re[k] * re[k] + im[k] * im[k]);
    return out;
}

}  // namespace

std::vector<float> hann_magnitudes(std::span<const float> samples, std::size_t fft_size) {
    // Beyond the largest power of two a size_t holds, no buffer could exist.
    constexpr std::size_t largest = std::size_t{1} << (std::numeric_limits<std::size_t>::digits - 1);
    if (fft_size > largest) return {};
    // bit_ceil(0) is 1, which max raises to 2; 1000 becomes 1024.
    const std::size_t n = std::max<std::size_t>(std::bit_ceil(fft_size), 2);
    try {
        return magnitudes(samples, n);
    } catch (const std::bad_alloc&) {
        return {};
    } catch (const std::length_error&) {
        return {};
    }
}

}  // namespace fft_core
