#pragma once
// Zero-latency mono convolver: the first P taps run directly in the time
// domain, the rest by uniformly partitioned overlap-save FFT convolution whose
// result, computed at one block boundary, plays during the following block.
// Everything is sized at construction; process, reset and set_impulse never
// allocate.
#include <cstddef>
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

    std::size_t partition_size() const { return p_; }
    std::size_t impulse_length() const { return length_; }
    std::size_t tail_partitions() const { return partitions_; }
    // Longest impulse set_impulse takes without cutting it.
    std::size_t capacity() const { return p_ * (1 + capacity_partitions_); }

private:
    void finish_block();
    float* ring_slot(std::size_t index) { return ring_.data() + index * spectrum_size_; }

    fft_core::PreparedFft fft_;
    std::size_t p_;
    std::size_t spectrum_size_;  // 2·(P + 1): real parts of bins 0..P, then imaginary parts
    std::size_t capacity_partitions_;

    std::vector<float> head_;        // first P taps
    std::vector<float> input_;       // previous block then current block, 2P
    std::vector<float> partitions_spectra_;
    std::vector<float> ring_;        // input spectra, newest at ring_index_
    std::vector<float> acc_re_, acc_im_;
    std::vector<float> work_re_, work_im_;
    std::vector<float> tail_;        // overlap-save output for the current block

    std::size_t length_ = 0;
    std::size_t partitions_ = 0;
    std::size_t ring_length_ = 1;
    std::size_t ring_index_ = 0;
    std::size_t pos_ = 0;
};

}  // namespace fx_core
