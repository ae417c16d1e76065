/*
 * Radix-2 FFT over separate real and imaginary arrays. fft_in_place checks the lengths, allocates
 * one scratch buffer and calls radix_transform, which splits the samples into even and odd halves,
 * transforms each recursively and merges them back into the caller's arrays. Neither direction
 * scales, so forward followed by inverse multiplies the input by n. Refused lengths and a failed
 * allocation are reported before any sample is written.
 */
#include "fft_core/radix.hpp"

#include <bit>
#include <cmath>
#include <cstddef>
#include <new>
#include <stdexcept>
#include <vector>

namespace fft_core {
namespace {

constexpr float PI = 3.14159265358979323846f;

// Decimation in time of one level. `scratch` holds the four half-length
// buffers of this level followed by the space the deeper levels reuse, so a
// whole transform needs one allocation of fewer than 4n floats.
void radix_transform(float* re, float* im, std::size_t n, float two_sign_pi, float* scratch) {
    const std::size_t half = n / 2;
    float* even_re = scratch;
    float* even_im = scratch + half;
    float* odd_re = scratch + 2 * half;
    float* odd_im = scratch + 3 * half;
    for (std::size_t i = 0; i < half; ++i) {
        even_re[i] = re[2 * i];
        even_im[i] = im[2 * i];
        odd_re[i] = re[2 * i + 1];
        odd_im[i] = im[2 * i + 1];
    }
    if (half >= 2) {
        float* deeper = scratch + 2 * n;
        // Both calls can share the deeper space because each leaves its result in its own even or
        // odd buffers, and nothing in deeper is needed once a call has returned.
        radix_transform(even_re, even_im, half, two_sign_pi, deeper);
        radix_transform(odd_re, odd_im, half, two_sign_pi, deeper);
    }
    const float length = static_cast<float>(n);
    for (std::size_t j = 0; j < half; ++j) {
        const float angle = (static_cast<float>(j) * two_sign_pi) / length;
        const float c = std::cos(angle);
        const float s = std::sin(angle);
        const float t_re = odd_re[j] * c - odd_im[j] * s;
        const float t_im = odd_re[j] * s + odd_im[j] * c;
        re[j] = even_re[j] + t_re;
        im[j] = even_im[j] + t_im;
        re[j + half] = even_re[j] - t_re;
        im[j + half] = even_im[j] - t_im;
    }
}

}  // namespace

std::expected<void, FftLengthError> fft_in_place(std::span<float> real, std::span<float> imag, bool inverse) {
    const std::size_t n = real.size();
    if (imag.size() != n) return std::unexpected(FftLengthError{FftError::UnequalLengths, n});
    // Has to come before the power-of-two test: has_single_bit(0) is false, so an empty transform
    // would otherwise be refused.
    if (n < 2) return {};
    if (!std::has_single_bit(n)) return std::unexpected(FftLengthError{FftError::LengthNotPowerOfTwo, n});

    std::vector<float> scratch;
    try {
        scratch.resize(4 * n);
    } catch (const std::bad_alloc&) {
        return std::unexpected(FftLengthError{FftError::OutOfMemory, n});
    } catch (const std::length_error&) {
        return std::unexpected(FftLengthError{FftError::OutOfMemory, n});
    }
    const float sign = inverse ? 1.0f : -1.0f;
    radix_transform(real.data(), imag.data(), n, 2.0f * sign * PI, scratch.data());
    return {};
}

}  // namespace fft_core
