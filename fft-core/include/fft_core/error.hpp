#pragma once
// Error kinds of the FFT library. Every refusal is a programming error of the
// caller (sizes are chosen at prepare time), reported as a value.
#include <cstddef>
#include <string>
#include <string_view>

namespace fft_core {

enum class FftError {
    UnequalLengths,       // real and imaginary arrays differ in length
    LengthNotPowerOfTwo,  // recursive transform of a length other than 0, 1 or 2^k
    SizeNotPowerOfTwo,    // prepared transform smaller than 2 or not 2^k
    SizeTooLarge,         // prepared transform beyond the 32-bit bit-reversal table
    OutOfMemory,          // the transform's buffers could not be allocated
};

// The display text. LengthNotPowerOfTwo gives the text up to the length, which
// only FftLengthError knows.
std::string_view text(FftError error) noexcept;

// What fft_in_place reports: the kind and the length it was given.
struct FftLengthError {
    FftError kind;
    std::size_t length;

    std::string text() const;
};

}  // namespace fft_core
