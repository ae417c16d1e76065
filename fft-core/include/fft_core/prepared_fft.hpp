#pragma once
// Power-of-two complex FFT over split f32 arrays with its twiddles and
// bit-reversal swaps computed once at create time. The transforms allocate
// nothing and run on the audio thread.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <vector>

#include "fft_core/error.hpp"

namespace fft_core {

// One exchange of the bit-reversal permutation; i < j.
struct SwapPair {
    std::uint32_t i;
    std::uint32_t j;
};

// Progress of a budgeted forward transform; {0, 0, 0} starts a new one.
struct FftCursor {
    std::size_t swap_position = 0;
    std::size_t half_size = 0;  // 0 is read as 1
    std::size_t butterfly_position = 0;
};

// Element counts of a PreparedFft of some size, for storage plans.
struct PreparedFftCounts {
    std::size_t cosines;
    std::size_t sines;
    std::size_t swap_pairs;
};

std::expected<PreparedFftCounts, FftError> prepared_fft_counts(std::size_t n);

class PreparedFft {
public:
    // An empty transform of size 0, to be replaced by one from create().
    PreparedFft() = default;

    static std::expected<PreparedFft, FftError> create(std::size_t n);

    std::size_t size() const noexcept { return size_; }

    // Twiddles: entries 0 … N/2 − 1 hold angle 2π·i/N; the block serving
    // butterfly half-size h starts at N − 2h.
    std::span<const float> cosines() const noexcept { return cosines_; }
    std::span<const float> sines() const noexcept { return sines_; }
    std::span<const SwapPair> swaps() const noexcept { return swaps_; }

    // Both arrays must hold exactly size() elements; anything else is a caller
    // error that asserts and otherwise leaves the arrays untouched.
    void forward(std::span<float> real, std::span<float> imag) const noexcept;
    // Scaled by 1/N.
    void inverse(std::span<float> real, std::span<float> imag) const noexcept;

    // At most `budget` units of a forward transform (one unit is one swap or
    // one butterfly), resumed from and recorded in `cursor`. True once the
    // whole transform is done; its result equals forward() bit for bit.
    bool forward_budgeted(std::span<float> real, std::span<float> imag, FftCursor& cursor,
                          std::size_t budget) const noexcept;

    // The stages' vector width: every width gives the same bits. A width the
    // CPU lacks is refused (false) and the current one kept, so tests reach
    // each path the machine has.
    enum class VectorWidth : std::uint8_t { Sse = 4, Avx = 8, Avx512 = 16 };
    bool use_vectors(VectorWidth width) noexcept;
    // The 128-bit stages, as use_vectors(Sse).
    void use_narrow_vectors() noexcept { (void)use_vectors(VectorWidth::Sse); }

private:
    std::vector<float> cosines_;
    std::vector<float> sines_;
    std::vector<SwapPair> swaps_;
    std::size_t size_ = 0;
    VectorWidth width_ = VectorWidth::Sse;  // wider stages where a stage's half-size allows
};

}  // namespace fft_core
