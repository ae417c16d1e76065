/*
 * Turns FFT error kinds into display text. The phrases are string literals, so the returned views
 * stay valid for the whole run.
 */
#include "fft_core/error.hpp"

#include <charconv>

namespace fft_core {

std::string_view text(FftError error) noexcept {
    switch (error) {
        case FftError::UnequalLengths:
            return "FFT real and imaginary slices must have equal length";
        case FftError::LengthNotPowerOfTwo:
            return "FFT length must be a power of two (or 0/1), got ";
        case FftError::SizeNotPowerOfTwo:
            return "FFT size must be a power of two >= 2";
        case FftError::SizeTooLarge:
            return "FFT size must fit the bit-reversal table";
        case FftError::OutOfMemory:
            return "FFT buffers could not be allocated";
    }
    return "FFT error";
}

std::string FftLengthError::text() const {
    // The qualifier is needed: inside this member the plain name text finds the member itself.
    std::string message(fft_core::text(kind));
    if (kind == FftError::LengthNotPowerOfTwo) {
        // A 64-bit length has at most 20 digits, so 24 bytes suffice.
        char digits[24];
        const auto result = std::to_chars(digits, digits + sizeof digits, length);
        message.append(digits, result.ptr);
    }
    return message;
}

}  // namespace fft_core
