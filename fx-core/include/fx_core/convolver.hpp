#pragma once
// Zero-latency mono convolver: the first P taps run directly in the time
// domain, the rest by uniformly partitioned overlap-save FFT convolution whose
// result, computed at one block boundary, plays during the following block.
// Everything is sized at construction; process, reset and set_impulse never
// allocate.
//
// Only the newest partition's product needs the block that just ended; when
// the caller's pieces are shorter than P, the older partitions' products are
// taken while the block fills, so the boundary does less. The spectral sums
// keep their order, so the output is the same however the pieces fall.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "fft_core/prepared_fft.hpp"

namespace fx_core {

class Convolver {
public:
    // The partition size P is the requested block size clamped to 16..4096
    // and rounded up to a power of two. The impulse given here fixes the
    // capacity: later impulses are cut to P·(1 + its tail partition count).
    Convolver(std::span<const float> impulse, std::size_t requested_block_size);

    // Replaces the impulse response (within the capacity) and clears the signal.
    void set_impulse(std::span<const float> impulse);

    // In place, any length including 0.
    void process(std::span<float> block) noexcept;

    // Clears all signal state; the impulse response stays.
    void reset();

    // The vector paths: every width gives the same bits. A width the CPU
    // lacks is refused (false) and the current one kept, so tests reach each
    // path the machine has.
    enum class VectorWidth : std::uint8_t { Sse = 4, Avx = 8, Avx512 = 16 };
    bool use_vectors(VectorWidth width) noexcept;
    // The 128-bit paths, as use_vectors(Sse).
    void use_narrow_vectors() noexcept { (void)use_vectors(VectorWidth::Sse); }

    std::size_t partition_size() const { return p_; }
    std::size_t impulse_length() const { return length_; }
    std::size_t tail_partitions() const { return partitions_; }
    // Longest impulse set_impulse takes without cutting it.
    std::size_t capacity() const { return p_ * (1 + capacity_partitions_); }

private:
    void finish_block();
    // Products of the older partitions with their input spectra, up to `count`.
    void prepare_products(std::size_t count) noexcept;
    float* ring_slot(std::size_t index) { return ring_.data() + index * spectrum_size_; }

    // Where the boundary's spectral sum takes one partition's term from: a
    // product taken earlier, or the spectra to multiply now.
    struct SumTerm {
        const float* product;
        const float* x;
        const float* h;
    };

    fft_core::PreparedFft fft_;
    std::size_t p_;
    std::size_t spectrum_size_;  // 2·(P + 1): real parts of bins 0..P, then imaginary parts
    std::size_t capacity_partitions_;

    std::vector<float> head_;        // first P taps
    std::vector<float> input_;       // previous block then current block, 2P
    std::vector<float> partitions_spectra_;
    std::vector<float> ring_;        // input spectra, newest at ring_index_
    std::vector<float> products_;    // partition k ≥ 1 at k − 1, for the coming boundary
    std::vector<float> work_re_, work_im_;
    std::vector<float> tail_;        // overlap-save output for the current block
    std::vector<SumTerm> terms_;     // one per partition, filled at each boundary

    std::size_t length_ = 0;
    std::size_t partitions_ = 0;
    std::size_t ring_length_ = 1;
    std::size_t ring_index_ = 0;
    std::size_t pos_ = 0;
    std::size_t products_ready_ = 0;  // older partitions whose products are in products_
    VectorWidth width_ = VectorWidth::Sse;
};

}  // namespace fx_core
