#include "fx_core/convolver.hpp"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstddef>
#include <cstring>
#include <utility>

namespace fx_core {
namespace {

using f32x4 = float __attribute__((vector_size(16)));

f32x4 load4(const float* p) {
    f32x4 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

void store4(float* p, f32x4 v) { std::memcpy(p, &v, sizeof v); }

std::size_t partition_size_for(std::size_t requested) {
    return std::bit_ceil(std::clamp<std::size_t>(requested, 16, 4096));
}

std::size_t tail_partitions_for(std::size_t length, std::size_t p) {
    return length > p ? (length - p + p - 1) / p : 0;
}

fft_core::PreparedFft make_fft(std::size_t n) {
    auto fft = fft_core::PreparedFft::create(n);
    // n is always a power of two between 32 and 8192, so this cannot fail.
    assert(fft.has_value());
    return fft ? std::move(*fft) : fft_core::PreparedFft{};
}

// out[j] = tail[j] + Σ_{i<P} newest[j − i]·head[i], each sum taken in order
// of i. Several outputs are summed side by side (one per vector lane), which
// keeps every sum's order while hiding the latency of the adds.
void head_convolve(const float* newest, const float* head, std::size_t p, const float* tail, float* out,
                   std::size_t count) {
    std::size_t j = 0;
    for (; j + 16 <= count; j += 16) {
        f32x4 a0{}, a1{}, a2{}, a3{};
        const float* x = newest + j;
        for (std::size_t i = 0; i < p; ++i) {
            const float h = head[i];
            const float* xi = x - i;
            a0 += load4(xi) * h;
            a1 += load4(xi + 4) * h;
            a2 += load4(xi + 8) * h;
            a3 += load4(xi + 12) * h;
        }
        store4(out + j, load4(tail + j) + a0);
        store4(out + j + 4, load4(tail + j + 4) + a1);
        store4(out + j + 8, load4(tail + j + 8) + a2);
        store4(out + j + 12, load4(tail + j + 12) + a3);
    }
    for (; j + 4 <= count; j += 4) {
        f32x4 a{};
        const float* x = newest + j;
        for (std::size_t i = 0; i < p; ++i) a += load4(x - i) * head[i];
        store4(out + j, load4(tail + j) + a);
    }
    for (; j < count; ++j) {
        float a = 0.0f;
        const float* x = newest + j;
        for (std::size_t i = 0; i < p; ++i) a += x[-static_cast<std::ptrdiff_t>(i)] * head[i];
        out[j] = tail[j] + a;
    }
}

// acc += X·H over bins 0..P, spectra stored as P + 1 real parts then P + 1
// imaginary parts.
void multiply_accumulate(const float* x, const float* h, float* acc_re, float* acc_im, std::size_t bins) {
    const float* xr = x;
    const float* xi = x + bins;
    const float* hr = h;
    const float* hi = h + bins;
    std::size_t b = 0;
    for (; b + 4 <= bins; b += 4) {
        const f32x4 vxr = load4(xr + b), vxi = load4(xi + b), vhr = load4(hr + b), vhi = load4(hi + b);
        store4(acc_re + b, load4(acc_re + b) + (vxr * vhr - vxi * vhi));
        store4(acc_im + b, load4(acc_im + b) + (vhr * vxi + vxr * vhi));
    }
    for (; b < bins; ++b) {
        acc_re[b] += xr[b] * hr[b] - xi[b] * hi[b];
        acc_im[b] += hr[b] * xi[b] + xr[b] * hi[b];
    }
}

}  // namespace

Convolver::Convolver(std::span<const float> impulse, std::size_t requested_block_size)
    : fft_(make_fft(2 * partition_size_for(requested_block_size))),
      p_(partition_size_for(requested_block_size)),
      spectrum_size_(2 * (p_ + 1)),
      capacity_partitions_(tail_partitions_for(impulse.size(), p_)),
      head_(p_, 0.0f),
      input_(2 * p_, 0.0f),
      partitions_spectra_(capacity_partitions_ * spectrum_size_, 0.0f),
      ring_(std::max<std::size_t>(capacity_partitions_, 1) * spectrum_size_, 0.0f),
      acc_re_(p_ + 1, 0.0f),
      acc_im_(p_ + 1, 0.0f),
      work_re_(2 * p_, 0.0f),
      work_im_(2 * p_, 0.0f),
      tail_(p_, 0.0f) {
    set_impulse(impulse);
}

void Convolver::set_impulse(std::span<const float> impulse) {
    // Storage was sized for the first impulse; a longer one is cut rather
    // than reallocating, since this may run on the audio thread.
    impulse = impulse.first(std::min(impulse.size(), capacity()));
    length_ = impulse.size();
    partitions_ = tail_partitions_for(length_, p_);

    std::fill(head_.begin(), head_.end(), 0.0f);
    std::copy_n(impulse.begin(), std::min(p_, length_), head_.begin());

    const std::size_t bins = p_ + 1;
    for (std::size_t i = 0; i < partitions_; ++i) {
        const std::size_t begin = p_ + i * p_;
        const std::size_t end = std::min(begin + p_, length_);
        std::fill(work_re_.begin(), work_re_.end(), 0.0f);
        std::fill(work_im_.begin(), work_im_.end(), 0.0f);
        std::copy(impulse.begin() + static_cast<std::ptrdiff_t>(begin), impulse.begin() + static_cast<std::ptrdiff_t>(end),
                  work_re_.begin());
        fft_.forward(work_re_, work_im_);
        float* spectrum = partitions_spectra_.data() + i * spectrum_size_;
        std::copy_n(work_re_.begin(), bins, spectrum);
        std::copy_n(work_im_.begin(), bins, spectrum + bins);
    }
    ring_length_ = std::max<std::size_t>(partitions_, 1);
    reset();
}

void Convolver::reset() {
    std::fill(input_.begin(), input_.end(), 0.0f);
    std::fill(ring_.begin(), ring_.end(), 0.0f);
    std::fill(tail_.begin(), tail_.end(), 0.0f);
    ring_index_ = 0;
    pos_ = 0;
}

void Convolver::process(std::span<float> block) noexcept {
    // The newest P inputs are always the last P samples of previous + current
    // block, so that pair doubles as the head's history and is read linearly.
    float* current = input_.data() + p_;
    std::size_t done = 0;
    while (done < block.size()) {
        const std::size_t run = std::min(block.size() - done, p_ - pos_);
        float* samples = block.data() + done;
        std::copy_n(samples, run, current + pos_);
        head_convolve(current + pos_, head_.data(), p_, tail_.data() + pos_, samples, run);
        pos_ += run;
        done += run;
        if (pos_ == p_) finish_block();
    }
}

void Convolver::finish_block() {
    const std::size_t bins = p_ + 1;
    pos_ = 0;
    if (partitions_ == 0) {
        // No tail: the input spectrum would never be read, so skip the transform.
        std::copy(input_.begin() + static_cast<std::ptrdiff_t>(p_), input_.end(), input_.begin());
        std::fill(tail_.begin(), tail_.end(), 0.0f);
        return;
    }

    std::copy(input_.begin(), input_.end(), work_re_.begin());
    std::fill(work_im_.begin(), work_im_.end(), 0.0f);
    std::copy(input_.begin() + static_cast<std::ptrdiff_t>(p_), input_.end(), input_.begin());
    fft_.forward(work_re_, work_im_);
    float* newest = ring_slot(ring_index_);
    std::copy_n(work_re_.begin(), bins, newest);
    std::copy_n(work_im_.begin(), bins, newest + bins);

    std::fill(acc_re_.begin(), acc_re_.end(), 0.0f);
    std::fill(acc_im_.begin(), acc_im_.end(), 0.0f);
    std::size_t slot = ring_index_;
    for (std::size_t k = 0; k < partitions_; ++k) {
        multiply_accumulate(ring_slot(slot), partitions_spectra_.data() + k * spectrum_size_, acc_re_.data(),
                            acc_im_.data(), bins);
        slot = slot == 0 ? ring_length_ - 1 : slot - 1;
    }
    ring_index_ = ring_index_ + 1 == ring_length_ ? 0 : ring_index_ + 1;

    // Hermitian spectrum so the inverse is real.
    const std::size_t n = 2 * p_;
    std::copy_n(acc_re_.begin(), bins, work_re_.begin());
    std::copy_n(acc_im_.begin(), bins, work_im_.begin());
    for (std::size_t j = 1; j < p_; ++j) {
        work_re_[n - j] = acc_re_[j];
        work_im_[n - j] = -acc_im_[j];
    }
    fft_.inverse(work_re_, work_im_);
    // Overlap-save: only the second half is free of wrap-around.
    std::copy(work_re_.begin() + static_cast<std::ptrdiff_t>(p_), work_re_.end(), tail_.begin());
}

}  // namespace fx_core
