#pragma once
// Self-contained recursive radix-2 complex FFT over split arrays. It allocates
// its work buffers on every call, so it belongs off the audio thread (the
// tuner's analysis); the audio thread uses PreparedFft.
#include <expected>
#include <span>

#include "fft_core/error.hpp"

namespace fft_core {

// Transforms real/imag in place: forward with kernel e^(-2πi·jk/N), inverse
// with e^(+2πi·jk/N), neither scaled. Lengths 0 and 1 are left as they are.
std::expected<void, FftLengthError> fft_in_place(std::span<float> real, std::span<float> imag, bool inverse);

}  // namespace fft_core
