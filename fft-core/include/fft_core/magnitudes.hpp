#pragma once
// Hann-windowed magnitude spectrum for analysis off the audio thread.
#include <cstddef>
#include <span>
#include <vector>

namespace fft_core {

// N/2 + 1 unnormalised magnitudes, N being fft_size rounded up to a power of
// two and at least 2. The first min(N, samples) samples are used: their mean
// is removed and a symmetric Hann window spans exactly them; the rest is zero
// padding. Empty only when the buffers cannot be allocated.
std::vector<float> hann_magnitudes(std::span<const float> samples, std::size_t fft_size);

}  // namespace fft_core
