#include "fx_core/convolver.hpp"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstddef>
#include <cstring>
#include <utility>

#include <immintrin.h>

#include "fx_core/cpu_features.hpp"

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
// of i, for j from `j` on. Several outputs are summed side by side (one per
// vector lane), which keeps every sum's order while hiding the latency of the
// adds.
void head_convolve(const float* newest, const float* head, std::size_t p, const float* tail, float* out,
                   std::size_t j, std::size_t count) {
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

// The same sums on 256-bit vectors, 64 and then 32 outputs at a time; returns
// how far it got. The sums are named one by one: held in an array, the
// compiler kept them in memory across the tap loop.
[[gnu::target("avx")]] std::size_t head_convolve_wide(const float* newest, const float* head, std::size_t p,
                                                      const float* tail, float* out, std::size_t count) {
    std::size_t j = 0;
    for (; j + 64 <= count; j += 64) {
        __m256 a0 = _mm256_setzero_ps(), a1 = a0, a2 = a0, a3 = a0, a4 = a0, a5 = a0, a6 = a0, a7 = a0;
        const float* x = newest + j;
        for (std::size_t i = 0; i < p; ++i) {
            const __m256 h = _mm256_broadcast_ss(head + i);
            const float* xi = x - i;
            a0 = _mm256_add_ps(a0, _mm256_mul_ps(_mm256_loadu_ps(xi), h));
            a1 = _mm256_add_ps(a1, _mm256_mul_ps(_mm256_loadu_ps(xi + 8), h));
            a2 = _mm256_add_ps(a2, _mm256_mul_ps(_mm256_loadu_ps(xi + 16), h));
            a3 = _mm256_add_ps(a3, _mm256_mul_ps(_mm256_loadu_ps(xi + 24), h));
            a4 = _mm256_add_ps(a4, _mm256_mul_ps(_mm256_loadu_ps(xi + 32), h));
            a5 = _mm256_add_ps(a5, _mm256_mul_ps(_mm256_loadu_ps(xi + 40), h));
            a6 = _mm256_add_ps(a6, _mm256_mul_ps(_mm256_loadu_ps(xi + 48), h));
            a7 = _mm256_add_ps(a7, _mm256_mul_ps(_mm256_loadu_ps(xi + 56), h));
        }
        const float* t = tail + j;
        float* o = out + j;
        _mm256_storeu_ps(o, _mm256_add_ps(_mm256_loadu_ps(t), a0));
        _mm256_storeu_ps(o + 8, _mm256_add_ps(_mm256_loadu_ps(t + 8), a1));
        _mm256_storeu_ps(o + 16, _mm256_add_ps(_mm256_loadu_ps(t + 16), a2));
        _mm256_storeu_ps(o + 24, _mm256_add_ps(_mm256_loadu_ps(t + 24), a3));
        _mm256_storeu_ps(o + 32, _mm256_add_ps(_mm256_loadu_ps(t + 32), a4));
        _mm256_storeu_ps(o + 40, _mm256_add_ps(_mm256_loadu_ps(t + 40), a5));
        _mm256_storeu_ps(o + 48, _mm256_add_ps(_mm256_loadu_ps(t + 48), a6));
        _mm256_storeu_ps(o + 56, _mm256_add_ps(_mm256_loadu_ps(t + 56), a7));
    }
    for (; j + 32 <= count; j += 32) {
        __m256 a0 = _mm256_setzero_ps(), a1 = a0, a2 = a0, a3 = a0;
        const float* x = newest + j;
        for (std::size_t i = 0; i < p; ++i) {
            const __m256 h = _mm256_broadcast_ss(head + i);
            const float* xi = x - i;
            a0 = _mm256_add_ps(a0, _mm256_mul_ps(_mm256_loadu_ps(xi), h));
            a1 = _mm256_add_ps(a1, _mm256_mul_ps(_mm256_loadu_ps(xi + 8), h));
            a2 = _mm256_add_ps(a2, _mm256_mul_ps(_mm256_loadu_ps(xi + 16), h));
            a3 = _mm256_add_ps(a3, _mm256_mul_ps(_mm256_loadu_ps(xi + 24), h));
        }
        const float* t = tail + j;
        float* o = out + j;
        _mm256_storeu_ps(o, _mm256_add_ps(_mm256_loadu_ps(t), a0));
        _mm256_storeu_ps(o + 8, _mm256_add_ps(_mm256_loadu_ps(t + 8), a1));
        _mm256_storeu_ps(o + 16, _mm256_add_ps(_mm256_loadu_ps(t + 16), a2));
        _mm256_storeu_ps(o + 24, _mm256_add_ps(_mm256_loadu_ps(t + 24), a3));
    }
    return j;
}

// Spectra are stored as P + 1 real parts then P + 1 imaginary parts. Every
// path below computes, bin for bin,
//   re = xr·hr − xi·hi,  im = hr·xi + xr·hi
// and either adds it to the sum (sum + product) or stores it for adding later;
// the 256-bit paths return how many bins they did.
template <bool Accumulate>
void spectral_product(const float* x, const float* h, float* out, std::size_t bins, std::size_t b) {
    const float* xr = x;
    const float* xi = x + bins;
    const float* hr = h;
    const float* hi = h + bins;
    float* out_re = out;
    float* out_im = out + bins;
    for (; b + 4 <= bins; b += 4) {
        const f32x4 vxr = load4(xr + b), vxi = load4(xi + b), vhr = load4(hr + b), vhi = load4(hi + b);
        const f32x4 re = vxr * vhr - vxi * vhi;
        const f32x4 im = vhr * vxi + vxr * vhi;
        if constexpr (Accumulate) {
            store4(out_re + b, load4(out_re + b) + re);
            store4(out_im + b, load4(out_im + b) + im);
        } else {
            store4(out_re + b, re);
            store4(out_im + b, im);
        }
    }
    for (; b < bins; ++b) {
        const float re = xr[b] * hr[b] - xi[b] * hi[b];
        const float im = hr[b] * xi[b] + xr[b] * hi[b];
        if constexpr (Accumulate) {
            out_re[b] = out_re[b] + re;
            out_im[b] = out_im[b] + im;
        } else {
            out_re[b] = re;
            out_im[b] = im;
        }
    }
}

template <bool Accumulate>
[[gnu::target("avx")]] std::size_t spectral_product_wide(const float* x, const float* h, float* out,
                                                         std::size_t bins) {
    const float* xr = x;
    const float* xi = x + bins;
    const float* hr = h;
    const float* hi = h + bins;
    float* out_re = out;
    float* out_im = out + bins;
    std::size_t b = 0;
    for (; b + 8 <= bins; b += 8) {
        const __m256 vxr = _mm256_loadu_ps(xr + b), vxi = _mm256_loadu_ps(xi + b);
        const __m256 vhr = _mm256_loadu_ps(hr + b), vhi = _mm256_loadu_ps(hi + b);
        __m256 re = _mm256_sub_ps(_mm256_mul_ps(vxr, vhr), _mm256_mul_ps(vxi, vhi));
        __m256 im = _mm256_add_ps(_mm256_mul_ps(vhr, vxi), _mm256_mul_ps(vxr, vhi));
        if constexpr (Accumulate) {
            re = _mm256_add_ps(_mm256_loadu_ps(out_re + b), re);
            im = _mm256_add_ps(_mm256_loadu_ps(out_im + b), im);
        }
        _mm256_storeu_ps(out_re + b, re);
        _mm256_storeu_ps(out_im + b, im);
    }
    return b;
}

// sum[i] = sum[i] + term[i].
void add_into(float* sum, const float* term, std::size_t count, std::size_t i) {
    for (; i + 4 <= count; i += 4) store4(sum + i, load4(sum + i) + load4(term + i));
    for (; i < count; ++i) sum[i] = sum[i] + term[i];
}

[[gnu::target("avx")]] std::size_t add_into_wide(float* sum, const float* term, std::size_t count) {
    std::size_t i = 0;
    for (; i + 8 <= count; i += 8)
        _mm256_storeu_ps(sum + i, _mm256_add_ps(_mm256_loadu_ps(sum + i), _mm256_loadu_ps(term + i)));
    return i;
}

template <bool Accumulate>
void spectral_product(const float* x, const float* h, float* out, std::size_t bins, bool wide) {
    spectral_product<Accumulate>(x, h, out, bins, wide ? spectral_product_wide<Accumulate>(x, h, out, bins) : 0);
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
      acc_(spectrum_size_, 0.0f),
      products_(std::max<std::size_t>(capacity_partitions_, 1) * spectrum_size_ - spectrum_size_, 0.0f),
      work_re_(2 * p_, 0.0f),
      work_im_(2 * p_, 0.0f),
      tail_(p_, 0.0f) {
    wide_ = cpu_has_avx();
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
    products_ready_ = 0;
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
        const float* newest = current + pos_;
        const float* tail = tail_.data() + pos_;
        const std::size_t wide_done = wide_ ? head_convolve_wide(newest, head_.data(), p_, tail, samples, run) : 0;
        head_convolve(newest, head_.data(), p_, tail, samples, wide_done, run);
        pos_ += run;
        done += run;
        if (pos_ == p_) {
            finish_block();
        } else if (partitions_ > 1) {
            // All older products by the middle of the block, leaving the
            // second half's boundary its transforms alone.
            const std::size_t older = partitions_ - 1;
            prepare_products(std::min(older, (2 * older * pos_ + p_ - 1) / p_));
        }
    }
}

void Convolver::prepare_products(std::size_t count) noexcept {
    const std::size_t bins = p_ + 1;
    for (std::size_t k = products_ready_ + 1; k <= count; ++k) {
        // The boundary's newest slot is ring_index_, so partition k meets the
        // spectrum k slots before it.
        const std::size_t slot = (ring_index_ + ring_length_ - k) % ring_length_;
        spectral_product<false>(ring_slot(slot), partitions_spectra_.data() + k * spectrum_size_,
                                products_.data() + (k - 1) * spectrum_size_, bins, wide_);
    }
    products_ready_ = std::max(products_ready_, count);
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

    // Summed newest partition first, the products taken earlier in their turn.
    float* acc = acc_.data();
    std::fill(acc_.begin(), acc_.end(), 0.0f);
    std::size_t slot = ring_index_;
    for (std::size_t k = 0; k < partitions_; ++k) {
        if (k >= 1 && k <= products_ready_) {
            const float* term = products_.data() + (k - 1) * spectrum_size_;
            add_into(acc, term, spectrum_size_, wide_ ? add_into_wide(acc, term, spectrum_size_) : 0);
        } else {
            spectral_product<true>(ring_slot(slot), partitions_spectra_.data() + k * spectrum_size_, acc, bins, wide_);
        }
        slot = slot == 0 ? ring_length_ - 1 : slot - 1;
    }
    ring_index_ = ring_index_ + 1 == ring_length_ ? 0 : ring_index_ + 1;
    products_ready_ = 0;

    // Hermitian spectrum so the inverse is real.
    const std::size_t n = 2 * p_;
    const float* acc_im = acc + bins;
    std::copy_n(acc, bins, work_re_.begin());
    std::copy_n(acc_im, bins, work_im_.begin());
    for (std::size_t j = 1; j < p_; ++j) {
        work_re_[n - j] = acc[j];
        work_im_[n - j] = -acc_im[j];
    }
    fft_.inverse(work_re_, work_im_);
    // Overlap-save: only the second half is free of wrap-around.
    std::copy(work_re_.begin() + static_cast<std::ptrdiff_t>(p_), work_re_.end(), tail_.begin());
}

}  // namespace fx_core
