#include "fx_core/convolver.hpp"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>
#include <utility>

#include <immintrin.h>

#include "fx_core/cpu_features.hpp"
#include "numeric_core/audio_check.hpp"
#include "numeric_core/lanes.hpp"

namespace fx_core {
namespace {

using numeric_core::Lanes;
using numeric_core::load_lanes;
using numeric_core::store_lanes;

using f32x4 = Lanes<4>::F;

f32x4 load4(const float* p) { return numeric_core::load_lanes<f32x4>(p); }
void store4(float* p, f32x4 v) { store_lanes(p, v); }

std::size_t partition_size_for(std::size_t requested) {
    return std::bit_ceil(std::clamp<std::size_t>(requested, 16, 4096));
}

std::size_t tail_partitions_for(std::size_t length, std::size_t p) {
    return length > p ? (length - p + p - 1) / p : 0;
}

fft_core::PreparedFft make_fft(std::size_t n) {
    auto fft = fft_core::PreparedFft::create(n);
    // n is always a power of two between 32 and 8192, so this cannot fail.
    BV_SETUP_CHECK(fft.has_value(), "fft.has_value()");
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

// The same sums K·W outputs at a time on W lanes, from output j on while
// they fit; returns how far it got. The K sums are named one by one: held in
// an array, the compiler kept them in memory across the tap loop.
template <std::size_t W, std::size_t K>
[[gnu::always_inline]] inline std::size_t head_sums(const float* newest, const float* head, std::size_t p,
                                                    const float* tail, float* out, std::size_t j, std::size_t count) {
    static_assert(K == 4 || K == 8);
    using V = typename Lanes<W>::F;
    for (; j + K * W <= count; j += K * W) {
        V a0{}, a1{}, a2{}, a3{}, a4{}, a5{}, a6{}, a7{};
        const float* x = newest + j;
        for (std::size_t i = 0; i < p; ++i) {
            const float h = head[i];
            const float* xi = x - i;
            V v0, v1, v2, v3;
            load_lanes(xi, v0), load_lanes(xi + W, v1), load_lanes(xi + 2 * W, v2), load_lanes(xi + 3 * W, v3);
            a0 += v0 * h;
            a1 += v1 * h;
            a2 += v2 * h;
            a3 += v3 * h;
            if constexpr (K == 8) {
                V v4, v5, v6, v7;
                load_lanes(xi + 4 * W, v4), load_lanes(xi + 5 * W, v5), load_lanes(xi + 6 * W, v6);
                load_lanes(xi + 7 * W, v7);
                a4 += v4 * h;
                a5 += v5 * h;
                a6 += v6 * h;
                a7 += v7 * h;
            }
        }
        const float* t = tail + j;
        float* o = out + j;
        const auto add_out = [&](std::size_t k, const V& a) {
            V tk;
            load_lanes(t + k * W, tk);
            store_lanes(o + k * W, tk + a);
        };
        add_out(0, a0), add_out(1, a1), add_out(2, a2), add_out(3, a3);
        if constexpr (K == 8) add_out(4, a4), add_out(5, a5), add_out(6, a6), add_out(7, a7);
    }
    return j;
}

// 256-bit vectors, 64 and then 32 outputs at a time.
[[gnu::target("avx")]] std::size_t head_convolve_wide(const float* newest, const float* head, std::size_t p,
                                                      const float* tail, float* out, std::size_t j,
                                                      std::size_t count) {
    j = head_sums<8, 8>(newest, head, p, tail, out, j, count);
    return head_sums<8, 4>(newest, head, p, tail, out, j, count);
}

// 512-bit vectors, 128 and then 64 outputs at a time.
[[gnu::target("avx512f")]] std::size_t head_convolve_avx512(const float* newest, const float* head, std::size_t p,
                                                            const float* tail, float* out, std::size_t count) {
    const std::size_t j = head_sums<16, 8>(newest, head, p, tail, out, 0, count);
    return head_sums<16, 4>(newest, head, p, tail, out, j, count);
}

// Spectra are stored as P + 1 real parts then P + 1 imaginary parts. Every
// path below computes, bin for bin,
//   re = xr·hr − xi·hi,  im = hr·xi + xr·hi
// and stores it; the wide paths return how many bins they did.
void spectral_product(const float* x, const float* h, float* out, std::size_t bins, std::size_t b) {
    const float* xr = x;
    const float* xi = x + bins;
    const float* hr = h;
    const float* hi = h + bins;
    float* out_re = out;
    float* out_im = out + bins;
    for (; b + 4 <= bins; b += 4) {
        const f32x4 vxr = load4(xr + b), vxi = load4(xi + b), vhr = load4(hr + b), vhi = load4(hi + b);
        store4(out_re + b, vxr * vhr - vxi * vhi);
        store4(out_im + b, vhr * vxi + vxr * vhi);
    }
    for (; b < bins; ++b) {
        out_re[b] = xr[b] * hr[b] - xi[b] * hi[b];
        out_im[b] = hr[b] * xi[b] + xr[b] * hi[b];
    }
}

[[gnu::target("avx")]] std::size_t spectral_product_wide(const float* x, const float* h, float* out,
                                                         std::size_t bins) {
    std::size_t b = 0;
    for (; b + 8 <= bins; b += 8) {
        const __m256 vxr = _mm256_loadu_ps(x + b), vxi = _mm256_loadu_ps(x + bins + b);
        const __m256 vhr = _mm256_loadu_ps(h + b), vhi = _mm256_loadu_ps(h + bins + b);
        _mm256_storeu_ps(out + b, _mm256_sub_ps(_mm256_mul_ps(vxr, vhr), _mm256_mul_ps(vxi, vhi)));
        _mm256_storeu_ps(out + bins + b, _mm256_add_ps(_mm256_mul_ps(vhr, vxi), _mm256_mul_ps(vxr, vhi)));
    }
    return b;
}

[[gnu::target("avx512f")]] std::size_t spectral_product_avx512(const float* x, const float* h, float* out,
                                                               std::size_t bins) {
    std::size_t b = 0;
    for (; b + 16 <= bins; b += 16) {
        const __m512 vxr = _mm512_loadu_ps(x + b), vxi = _mm512_loadu_ps(x + bins + b);
        const __m512 vhr = _mm512_loadu_ps(h + b), vhi = _mm512_loadu_ps(h + bins + b);
        _mm512_storeu_ps(out + b, _mm512_sub_ps(_mm512_mul_ps(vxr, vhr), _mm512_mul_ps(vxi, vhi)));
        _mm512_storeu_ps(out + bins + b, _mm512_add_ps(_mm512_mul_ps(vhr, vxi), _mm512_mul_ps(vxr, vhi)));
    }
    return b;
}

// The Hermitian half, re[n − j] = re[j] and im[n − j] = −im[j], for j from 1
// on in runs of sixteen while the run's mirror stays above p; returns where
// it stopped. The sign flip is the one negation makes, on the bits alone.
[[gnu::target("avx512f")]] std::size_t mirror_avx512(float* re, float* im, std::size_t p) {
    const std::size_t n = 2 * p;
    const __m512i reverse = _mm512_setr_epi32(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
    const __m512i sign = _mm512_set1_epi32(static_cast<int>(0x80000000u));
    std::size_t j = 1;
    for (; j + 16 <= p; j += 16) {
        const __m512 r = _mm512_maskz_permutexvar_ps(0xFFFF, reverse, _mm512_loadu_ps(re + j));
        const __m512 i = _mm512_maskz_permutexvar_ps(0xFFFF, reverse, _mm512_loadu_ps(im + j));
        _mm512_storeu_ps(re + n - j - 15, r);
        _mm512_storeu_ps(im + n - j - 15, _mm512_castsi512_ps(_mm512_xor_si512(_mm512_castps_si512(i), sign)));
    }
    return j;
}

// re[b], im[b] = Σ_k term_k[b], summed from 0 in order of k, for the bins
// from b on. The wide paths keep several bins' sums in flight and return how
// far they got; each bin's sum is still taken in order of k.
template <class Term>
void sum_terms(const Term* terms, std::size_t count, std::size_t bins, float* re, float* im, std::size_t b) {
    for (; b + 4 <= bins; b += 4) {
        f32x4 sr{}, si{};
        for (std::size_t k = 0; k < count; ++k) {
            const Term& t = terms[k];
            if (t.product != nullptr) {
                sr = sr + load4(t.product + b);
                si = si + load4(t.product + bins + b);
            } else {
                const f32x4 xr = load4(t.x + b), xi = load4(t.x + bins + b);
                const f32x4 hr = load4(t.h + b), hi = load4(t.h + bins + b);
                sr = sr + (xr * hr - xi * hi);
                si = si + (hr * xi + xr * hi);
            }
        }
        store4(re + b, sr);
        store4(im + b, si);
    }
    for (; b < bins; ++b) {
        float sr = 0.0f, si = 0.0f;
        for (std::size_t k = 0; k < count; ++k) {
            const Term& t = terms[k];
            if (t.product != nullptr) {
                sr = sr + t.product[b];
                si = si + t.product[bins + b];
            } else {
                const float xr = t.x[b], xi = t.x[bins + b], hr = t.h[b], hi = t.h[bins + b];
                sr = sr + (xr * hr - xi * hi);
                si = si + (hr * xi + xr * hi);
            }
        }
        re[b] = sr;
        im[b] = si;
    }
}

// sum_terms over groups of 2·W bins, two vectors of W lanes each of the
// real and the imaginary sums: the same additions and products, in the same
// order per bin, as the scalar loop. Returns how far it got.
template <std::size_t W, class Term>
[[gnu::always_inline]] inline std::size_t sum_terms_lanes(const Term* terms, std::size_t count, std::size_t bins,
                                                          float* re, float* im) {
    using V = typename Lanes<W>::F;
    std::size_t b = 0;
    for (; b + 2 * W <= bins; b += 2 * W) {
        V r0{}, r1{}, i0{}, i1{};
        for (std::size_t k = 0; k < count; ++k) {
            const Term& t = terms[k];
            if (t.product != nullptr) {
                const float* q = t.product + b;
                V a, c, d, e;
                load_lanes(q, a), load_lanes(q + W, c), load_lanes(q + bins, d), load_lanes(q + bins + W, e);
                r0 = r0 + a;
                r1 = r1 + c;
                i0 = i0 + d;
                i1 = i1 + e;
            } else {
                for (std::size_t half = 0; half < 2; ++half) {
                    const std::size_t at = b + W * half;
                    V xr, xi, hr, hi;
                    load_lanes(t.x + at, xr), load_lanes(t.x + bins + at, xi);
                    load_lanes(t.h + at, hr), load_lanes(t.h + bins + at, hi);
                    const V pr = xr * hr - xi * hi;
                    const V pi = hr * xi + xr * hi;
                    if (half == 0) {
                        r0 = r0 + pr;
                        i0 = i0 + pi;
                    } else {
                        r1 = r1 + pr;
                        i1 = i1 + pi;
                    }
                }
            }
        }
        store_lanes(re + b, r0), store_lanes(re + b + W, r1);
        store_lanes(im + b, i0), store_lanes(im + b + W, i1);
    }
    return b;
}

template <class Term>
[[gnu::target("avx")]] std::size_t sum_terms_wide(const Term* terms, std::size_t count, std::size_t bins, float* re,
                                                  float* im) {
    return sum_terms_lanes<8>(terms, count, bins, re, im);
}

template <class Term>
[[gnu::target("avx512f")]] std::size_t sum_terms_avx512(const Term* terms, std::size_t count, std::size_t bins,
                                                        float* re, float* im) {
    return sum_terms_lanes<16>(terms, count, bins, re, im);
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
      products_(std::max<std::size_t>(capacity_partitions_, 1) * spectrum_size_ - spectrum_size_, 0.0f),
      work_re_(2 * p_, 0.0f),
      work_im_(2 * p_, 0.0f),
      tail_(p_, 0.0f),
      terms_(std::max<std::size_t>(capacity_partitions_, 1), SumTerm{}) {
    if (!use_vectors(VectorWidth::Avx512)) (void)use_vectors(VectorWidth::Avx);
    set_impulse(impulse);
}

bool Convolver::use_vectors(VectorWidth width) noexcept {
    const bool supported = width == VectorWidth::Sse || (width == VectorWidth::Avx && cpu_has_avx()) ||
                           (width == VectorWidth::Avx512 && cpu_has_avx512f());
    if (!supported) return false;
    width_ = width;
    using Fft = fft_core::PreparedFft;
    fft_.use_vectors(width == VectorWidth::Sse   ? Fft::VectorWidth::Sse
                     : width == VectorWidth::Avx ? Fft::VectorWidth::Avx
                                                 : Fft::VectorWidth::Avx512);
    return true;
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
        std::size_t wide_done = 0;
        if (width_ == VectorWidth::Avx512) wide_done = head_convolve_avx512(newest, head_.data(), p_, tail, samples, run);
        if (width_ != VectorWidth::Sse) wide_done = head_convolve_wide(newest, head_.data(), p_, tail, samples, wide_done, run);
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
        const float* x = ring_slot(slot);
        const float* h = partitions_spectra_.data() + k * spectrum_size_;
        float* out = products_.data() + (k - 1) * spectrum_size_;
        std::size_t b = 0;
        if (width_ == VectorWidth::Avx512) {
            b = spectral_product_avx512(x, h, out, bins);
        } else if (width_ == VectorWidth::Avx) {
            b = spectral_product_wide(x, h, out, bins);
        }
        spectral_product(x, h, out, bins, b);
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

    // Summed newest partition first, the products taken earlier in their
    // turn, bin by bin straight into the inverse's input.
    std::size_t slot = ring_index_;
    for (std::size_t k = 0; k < partitions_; ++k) {
        if (k >= 1 && k <= products_ready_) {
            terms_[k] = {products_.data() + (k - 1) * spectrum_size_, nullptr, nullptr};
        } else {
            terms_[k] = {nullptr, ring_slot(slot), partitions_spectra_.data() + k * spectrum_size_};
        }
        slot = slot == 0 ? ring_length_ - 1 : slot - 1;
    }
    ring_index_ = ring_index_ + 1 == ring_length_ ? 0 : ring_index_ + 1;
    products_ready_ = 0;
    float* re = work_re_.data();
    float* im = work_im_.data();
    std::size_t b = 0;
    if (width_ == VectorWidth::Avx512) {
        b = sum_terms_avx512(terms_.data(), partitions_, bins, re, im);
    } else if (width_ == VectorWidth::Avx) {
        b = sum_terms_wide(terms_.data(), partitions_, bins, re, im);
    }
    sum_terms(terms_.data(), partitions_, bins, re, im, b);

    // Hermitian spectrum so the inverse is real.
    const std::size_t n = 2 * p_;
    for (std::size_t j = width_ == VectorWidth::Avx512 ? mirror_avx512(re, im, p_) : 1; j < p_; ++j) {
        re[n - j] = re[j];
        im[n - j] = -im[j];
    }
    fft_.inverse(work_re_, work_im_);
    // Overlap-save: only the second half is free of wrap-around.
    std::copy(work_re_.begin() + static_cast<std::ptrdiff_t>(p_), work_re_.end(), tail_.begin());
}

}  // namespace fx_core
