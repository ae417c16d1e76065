/*
 * Builds the tables of a power-of-two FFT once and runs transforms from them by two routes. Whole
 * transforms go through prepared_transform, which from 16 points up merges the bit reversal with
 * the first two stages and then takes later stages in pairs, at the vector width stored in the
 * object. Budgeted transforms walk the swap list and then single butterflies, so they can stop
 * after any unit. Both routes read the same twiddle blocks and share one butterfly.
 */
#include "fft_core/prepared_fft.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>

#include <immintrin.h>

#include "numeric_core/audio_check.hpp"
#include "numeric_core/lanes.hpp"

namespace fft_core {
namespace {

using numeric_core::Lanes;
using numeric_core::load_lanes;
using numeric_core::store_lanes;

constexpr float TWIDDLE_TWO_PI = 6.2831855f;
constexpr unsigned MAX_LOG2 = 32;

// Swaps neighbouring groups of 1, 2, 4 and 8 bits, then the two halves, which mirrors all 32 bits.
// Callers shift the result right to keep the bits they need: for 3-bit indices, 1 becomes
// 0x80000000 and >> 29 gives 4.
[[gnu::always_inline]] inline std::uint32_t reverse_bits(std::uint32_t x) noexcept {
    x = ((x >> 1) & 0x55555555u) | ((x & 0x55555555u) << 1);
    x = ((x >> 2) & 0x33333333u) | ((x & 0x33333333u) << 2);
    x = ((x >> 4) & 0x0F0F0F0Fu) | ((x & 0x0F0F0F0Fu) << 4);
    x = ((x >> 8) & 0x00FF00FFu) | ((x & 0x00FF00FFu) << 8);
    return (x >> 16) | (x << 16);
}

// Clamps at the maximum instead of wrapping, since a wrapped sum would fall below the position a
// budgeted transform has already reached.
std::size_t saturating_add(std::size_t a, std::size_t b) noexcept {
    return a > std::numeric_limits<std::size_t>::max() - b ? std::numeric_limits<std::size_t>::max() : a + b;
}

std::expected<unsigned, FftError> checked_log2(std::size_t n) noexcept {
    if (n < 2 || !std::has_single_bit(n)) return std::unexpected(FftError::SizeNotPowerOfTwo);
    const auto log2 = static_cast<unsigned>(std::countr_zero(n));
    if (log2 > MAX_LOG2) return std::unexpected(FftError::SizeTooLarge);
    return log2;
}

// The butterflies below are the single definition of the arithmetic; the
// vector paths apply exactly the same operations lane by lane, so every path
// gives the same bits as the plain stage loop.
template <bool Inverse, class T>
[[gnu::always_inline]] inline void butterfly(T& top_re, T& top_im, T& bottom_re, T& bottom_im, T c, T s) noexcept {
    // t is the bottom input times the twiddle: c + i·s for the inverse, its conjugate c − i·s for
    // the forward transform, so both directions share one table.
    T t_re;
    T t_im;
    if constexpr (Inverse) {
        t_re = c * bottom_re - s * bottom_im;
        t_im = s * bottom_re + c * bottom_im;
    } else {
        t_re = s * bottom_im + c * bottom_re;
        t_im = c * bottom_im - s * bottom_re;
    }
    // The bottom outputs come first because they need the top inputs, which the next two lines
    // overwrite.
    bottom_re = top_re - t_re;
    bottom_im = top_im - t_im;
    top_re = t_re + top_re;
    top_im = t_im + top_im;
}

template <bool Inverse>
void plain_stage(float* re, float* im, std::size_t n, std::size_t h, const float* cosines,
                 const float* sines) noexcept {
    // Blocks lie from the largest half-size to the smallest. For n = 8, h = 4 starts at 0, h = 2
    // at 4 and h = 1 at 6.
    const float* c = cosines + (n - 2 * h);
    const float* s = sines + (n - 2 * h);
    for (std::size_t group = 0; group < n; group += 2 * h) {
        for (std::size_t k = 0; k < h; ++k) {
            const std::size_t top = group + k;
            butterfly<Inverse>(re[top], im[top], re[top + h], im[top + h], c[k], s[k]);
        }
    }
}

// Bit reversal is its own inverse, so no index appears in two pairs. The list can therefore be cut
// at any point and resumed later, which forward_budgeted relies on.
void apply_swaps(float* __restrict re, float* __restrict im, const SwapPair* swaps, std::size_t count) noexcept {
    for (std::size_t p = 0; p < count; ++p) {
        const std::uint32_t i = swaps[p].i;
        const std::uint32_t j = swaps[p].j;
        std::swap(re[i], re[j]);
        std::swap(im[i], im[j]);
    }
}

// Four-lane vectors (SSE on x86-64, NEON on ARM), used through the compiler's
// vector extension so that the arithmetic stays plain IEEE per lane.
using V4 = float __attribute__((vector_size(16)));
using V4i = std::int32_t __attribute__((vector_size(16)));

inline V4 load(const float* p) noexcept {
    V4 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
inline void store(float* p, V4 v) noexcept { std::memcpy(p, &v, sizeof v); }
inline V4 splat(float x) noexcept { return V4{x, x, x, x}; }

#if defined(__clang__)
// Indices 0 to 3 pick from a and 4 to 7 from b.
#define FFT_SHUFFLE(a, b, i0, i1, i2, i3) __builtin_shufflevector(a, b, i0, i1, i2, i3)
#else
#define FFT_SHUFFLE(a, b, i0, i1, i2, i3) __builtin_shuffle(a, b, V4i{i0, i1, i2, i3})
#endif

inline void transpose(V4& a, V4& b, V4& c, V4& d) noexcept {
    const V4 t0 = FFT_SHUFFLE(a, b, 0, 4, 1, 5);
    const V4 t1 = FFT_SHUFFLE(a, b, 2, 6, 3, 7);
    const V4 t2 = FFT_SHUFFLE(c, d, 0, 4, 1, 5);
    const V4 t3 = FFT_SHUFFLE(c, d, 2, 6, 3, 7);
    a = FFT_SHUFFLE(t0, t2, 0, 1, 4, 5);
    b = FFT_SHUFFLE(t0, t2, 2, 3, 6, 7);
    c = FFT_SHUFFLE(t1, t3, 0, 1, 4, 5);
    d = FFT_SHUFFLE(t1, t3, 2, 3, 6, 7);
}

// The bit-reversal permutation fused with half-sizes 1 and 2. Writing an
// index as (a, m, b) with a its top two bits, b its bottom two and m the
// L − 4 bits between, its reversal is (rev b, rev m, rev a): the 4x4 tile m
// (rows a, columns b) lands on tile rev m transposed, rows and columns taken
// in bit-reversed order. Each landed row is a block of four elements, closed
// under the first two stages, so the tile is done in registers with the
// blocks in lanes and stored once. The outcome equals the swap list followed
// by the plain stages; visiting tiles rather than the list's scattered
// partners also keeps the cache lines in use at large sizes.
struct FirstTwiddles {
    // Each twiddle fills all four lanes, because a lane stands for a separate block at the same
    // position. c1 and s1 serve half-size 1; the 20 and 21 pairs serve positions 0 and 1 of
    // half-size 2.
    V4 c1, s1, c20, s20, c21, s21;
};

template <bool Inverse>
[[gnu::always_inline]] inline void land_tile(V4 re[4], V4 im[4], const FirstTwiddles& w) noexcept {
    // Lane r of element c of the landed block r is row rev c, column rev r.
    V4 r0 = FFT_SHUFFLE(re[0], re[0], 0, 2, 1, 3), r1 = FFT_SHUFFLE(re[2], re[2], 0, 2, 1, 3);
    V4 r2 = FFT_SHUFFLE(re[1], re[1], 0, 2, 1, 3), r3 = FFT_SHUFFLE(re[3], re[3], 0, 2, 1, 3);
    V4 i0 = FFT_SHUFFLE(im[0], im[0], 0, 2, 1, 3), i1 = FFT_SHUFFLE(im[2], im[2], 0, 2, 1, 3);
    V4 i2 = FFT_SHUFFLE(im[1], im[1], 0, 2, 1, 3), i3 = FFT_SHUFFLE(im[3], im[3], 0, 2, 1, 3);
    butterfly<Inverse>(r0, i0, r1, i1, w.c1, w.s1);
    butterfly<Inverse>(r2, i2, r3, i3, w.c1, w.s1);
    butterfly<Inverse>(r0, i0, r2, i2, w.c20, w.s20);
    butterfly<Inverse>(r1, i1, r3, i3, w.c21, w.s21);
    // Up to here a register holds one element of four blocks; transposing gives one whole block
    // per register, ready to be stored as a row.
    transpose(r0, r1, r2, r3);
    transpose(i0, i1, i2, i3);
    re[0] = r0, re[1] = r1, re[2] = r2, re[3] = r3;
    im[0] = i0, im[1] = i1, im[2] = i2, im[3] = i3;
}

// p is the tile's first element, 4m into the array; the rows lie n/4 apart because the row number
// is the top two index bits.
[[gnu::always_inline]] inline void load_tile(V4 out[4], const float* p, std::size_t quarter) noexcept {
    out[0] = load(p), out[1] = load(p + quarter), out[2] = load(p + 2 * quarter), out[3] = load(p + 3 * quarter);
}
[[gnu::always_inline]] inline void store_tile(float* p, std::size_t quarter, const V4 in[4]) noexcept {
    store(p, in[0]), store(p + quarter, in[1]), store(p + 2 * quarter, in[2]), store(p + 3 * quarter, in[3]);
}

// Tile m and its partner (m <= partner).
template <bool Inverse>
[[gnu::always_inline]] inline void land_tile_pair(float* __restrict re, float* __restrict im, std::size_t quarter,
                                                  std::size_t m, std::size_t partner,
                                                  const FirstTwiddles& w) noexcept {
    V4 a_re[4], a_im[4];
    load_tile(a_re, re + 4 * m, quarter);
    load_tile(a_im, im + 4 * m, quarter);
    land_tile<Inverse>(a_re, a_im, w);
    // Both tiles must be in registers before either is written, as each lands on the other's
    // place. A tile that is its own partner is written once, back where it came from.
    if (partner != m) {
        V4 b_re[4], b_im[4];
        load_tile(b_re, re + 4 * partner, quarter);
        load_tile(b_im, im + 4 * partner, quarter);
        land_tile<Inverse>(b_re, b_im, w);
        store_tile(re + 4 * m, quarter, b_re);
        store_tile(im + 4 * m, quarter, b_im);
    }
    store_tile(re + 4 * partner, quarter, a_re);
    store_tile(im + 4 * partner, quarter, a_im);
}

template <bool Inverse>
void reverse_and_first_two_stages(float* __restrict re, float* __restrict im, std::size_t n, unsigned log2,
                                  const float* cosines, const float* sines) noexcept {
    const FirstTwiddles w{splat(cosines[n - 2]), splat(sines[n - 2]), splat(cosines[n - 4]),
                          splat(sines[n - 4]),   splat(cosines[n - 3]), splat(sines[n - 3])};
    const unsigned middle_bits = log2 - 4;
    const std::size_t quarter = n / 4;
    const auto visit = [&](std::size_t m) {
        // Zero middle bits (n = 16) would mean a shift by 32, which is undefined, so the sole tile
        // is named directly. For n = 1024, with six middle bits, tile 1 pairs with tile 32.
        const std::size_t partner =
            middle_bits == 0 ? 0 : reverse_bits(static_cast<std::uint32_t>(m)) >> (MAX_LOG2 - middle_bits);
        // Each pair is met from both sides; taking it from the lower tile alone keeps it from
        // being permuted and transformed twice.
        if (m <= partner) land_tile_pair<Inverse>(re, im, quarter, m, partner, w);
    };
    // With fewer than four middle bits the two-bit fields hi and lo would overlap, so sizes below
    // 256 are visited in plain order.
    if (middle_bits < 4) {
        for (std::size_t m = 0; m < (std::size_t{1} << middle_bits); ++m) visit(m);
        return;
    }
    // Sixteen tiles at a time whose own lines and whose partners' lines are
    // each four neighbouring tiles wide.
    const unsigned top_shift = middle_bits - 2;
    // mid counts the bits between hi and lo. For n = 1024, top_shift is 4, and mid = 1 visits
    // tiles 4–7, 20–23, 36–39 and 52–55.
    for (std::size_t mid = 0; mid < (std::size_t{1} << (middle_bits - 4)); ++mid) {
        for (std::size_t hi = 0; hi < 4; ++hi) {
            for (std::size_t lo = 0; lo < 4; ++lo) visit((hi << top_shift) | (mid << 2) | lo);
        }
    }
}

// Half-sizes h and 2h together (h >= W): in each block of 4h elements the
// quarters at k, h + k, 2h + k and 3h + k only meet each other. Written once
// over W lanes; each width's entry point below compiles it for its
// instructions, the same operations lane for lane as butterfly() on floats.
template <std::size_t W, bool Inverse>
[[gnu::always_inline]] inline void stage_pair_lanes(float* __restrict re, float* __restrict im, std::size_t n,
                                                    std::size_t h, const float* cosines, const float* sines) noexcept {
    using V = typename Lanes<W>::F;
    // ca and sa serve half-size h, cb and sb half-size 2h. This needs 4h <= n, or n − 4h would
    // wrap. For n = 64 and h = 4 the two blocks start at 56 and 48.
    const float* ca = cosines + (n - 2 * h);
    const float* sa = sines + (n - 2 * h);
    const float* cb = cosines + (n - 4 * h);
    const float* sb = sines + (n - 4 * h);
    for (std::size_t base = 0; base < n; base += 4 * h) {
        float* r = re + base;
        float* i = im + base;
        // h is a power of two and at least W, so steps of W end exactly at h and no scalar tail is
        // needed.
        for (std::size_t k = 0; k < h; k += W) {
            V r0, r1, r2, r3, i0, i1, i2, i3, c, s, c0, s0, c1, s1;
            load_lanes(r + k, r0), load_lanes(r + h + k, r1), load_lanes(r + 2 * h + k, r2), load_lanes(r + 3 * h + k, r3);
            load_lanes(i + k, i0), load_lanes(i + h + k, i1), load_lanes(i + 2 * h + k, i2), load_lanes(i + 3 * h + k, i3);
            load_lanes(ca + k, c), load_lanes(sa + k, s);
            load_lanes(cb + k, c0), load_lanes(sb + k, s0), load_lanes(cb + h + k, c1), load_lanes(sb + h + k, s1);
            butterfly<Inverse>(r0, i0, r1, i1, c, s);
            butterfly<Inverse>(r2, i2, r3, i3, c, s);
            // These use the results of the two butterflies above, so that pair must come first.
            // Quarter 1 lies h into its group of the larger stage, hence its twiddles from cb + h.
            butterfly<Inverse>(r0, i0, r2, i2, c0, s0);
            butterfly<Inverse>(r1, i1, r3, i3, c1, s1);
            store_lanes(r + k, r0), store_lanes(r + h + k, r1), store_lanes(r + 2 * h + k, r2), store_lanes(r + 3 * h + k, r3);
            store_lanes(i + k, i0), store_lanes(i + h + k, i1), store_lanes(i + 2 * h + k, i2), store_lanes(i + 3 * h + k, i3);
        }
    }
}

// One stage of half-size h >= W.
template <std::size_t W, bool Inverse>
[[gnu::always_inline]] inline void vector_stage_lanes(float* __restrict re, float* __restrict im, std::size_t n,
                                                      std::size_t h, const float* cosines, const float* sines) noexcept {
    using V = typename Lanes<W>::F;
    // The caller comes here for a single leftover stage with h = n/2, so both pointers then start
    // at the beginning of the tables.
    const float* ca = cosines + (n - 2 * h);
    const float* sa = sines + (n - 2 * h);
    for (std::size_t base = 0; base < n; base += 2 * h) {
        float* r = re + base;
        float* i = im + base;
        for (std::size_t k = 0; k < h; k += W) {
            V r0, r1, i0, i1, c, s;
            load_lanes(r + k, r0), load_lanes(r + h + k, r1);
            load_lanes(i + k, i0), load_lanes(i + h + k, i1);
            load_lanes(ca + k, c), load_lanes(sa + k, s);
            butterfly<Inverse>(r0, i0, r1, i1, c, s);
            store_lanes(r + k, r0), store_lanes(r + h + k, r1);
            store_lanes(i + k, i0), store_lanes(i + h + k, i1);
        }
    }
}

// The widths' entry points: four lanes (h >= 4), 256-bit vectors (h >= 8)
// and 512-bit vectors (h >= 16).
template <bool Inverse>
void stage_pair(float* __restrict re, float* __restrict im, std::size_t n, std::size_t h, const float* cosines,
                const float* sines) noexcept {
    stage_pair_lanes<4, Inverse>(re, im, n, h, cosines, sines);
}
template <bool Inverse>
void vector_stage(float* __restrict re, float* __restrict im, std::size_t n, std::size_t h, const float* cosines,
                  const float* sines) noexcept {
    vector_stage_lanes<4, Inverse>(re, im, n, h, cosines, sines);
}
// The target attribute allows AVX instructions in this function, so it must not run on a CPU
// without them; the width accepted by use_vectors guards that. The lane templates are
// force-inlined and so compiled under this attribute.
template <bool Inverse>
[[gnu::target("avx")]] void stage_pair_wide(float* __restrict re, float* __restrict im, std::size_t n, std::size_t h,
                                            const float* cosines, const float* sines) noexcept {
    stage_pair_lanes<8, Inverse>(re, im, n, h, cosines, sines);
}
template <bool Inverse>
[[gnu::target("avx")]] void vector_stage_wide(float* __restrict re, float* __restrict im, std::size_t n,
                                              std::size_t h, const float* cosines, const float* sines) noexcept {
    vector_stage_lanes<8, Inverse>(re, im, n, h, cosines, sines);
}
template <bool Inverse>
[[gnu::target("avx512f")]] void stage_pair_avx512(float* __restrict re, float* __restrict im, std::size_t n,
                                                  std::size_t h, const float* cosines, const float* sines) noexcept {
    stage_pair_lanes<16, Inverse>(re, im, n, h, cosines, sines);
}
template <bool Inverse>
[[gnu::target("avx512f")]] void vector_stage_avx512(float* __restrict re, float* __restrict im, std::size_t n,
                                                    std::size_t h, const float* cosines, const float* sines) noexcept {
    vector_stage_lanes<16, Inverse>(re, im, n, h, cosines, sines);
}

// x[i] *= scale over both arrays; returns how far it got.
[[gnu::target("avx")]] std::size_t scale_wide(float* __restrict re, float* __restrict im, std::size_t n,
                                              float scale) noexcept {
    const __m256 g = _mm256_set1_ps(scale);
    std::size_t i = 0;
    // Stops at the last full vector. n is a power of two here, so this covers either everything (n
    // >= 8) or nothing (n = 2 or 4), and the caller's loop does the rest.
    for (; i + 8 <= n; i += 8) {
        _mm256_storeu_ps(re + i, _mm256_mul_ps(_mm256_loadu_ps(re + i), g));
        _mm256_storeu_ps(im + i, _mm256_mul_ps(_mm256_loadu_ps(im + i), g));
    }
    return i;
}

using Width = PreparedFft::VectorWidth;

template <bool Inverse>
void prepared_transform(float* __restrict re, float* __restrict im, std::size_t n, const float* cosines, const float* sines,
               std::span<const SwapPair> swaps, Width width) noexcept {
    // The tile method needs four index bits, two for rows and two for columns, so sizes 2, 4 and 8
    // use the swap list and single stages.
    if (n < 16) {
        apply_swaps(re, im, swaps.data(), swaps.size());
        for (std::size_t h = 1; h < n; h *= 2) plain_stage<Inverse>(re, im, n, h, cosines, sines);
        return;
    }
    reverse_and_first_two_stages<Inverse>(re, im, n, static_cast<unsigned>(std::countr_zero(n)), cosines, sines);
    std::size_t h = 4;
    const bool wide = width != Width::Sse;
    const bool widest = width == Width::Avx512;
    // Each pass does half-sizes h and 2h. n = 64 takes h = 4 and then 16, which completes it; n =
    // 32 takes h = 4, stops at 16 and leaves one stage for the code below.
    for (; 4 * h <= n; h *= 4) {
        // A vector must not be longer than h, or it would run from the top half of a butterfly
        // group into the bottom. The first pass has h = 4 and so uses four lanes whatever the
        // width.
        if (widest && h >= 16) {
            stage_pair_avx512<Inverse>(re, im, n, h, cosines, sines);
        } else if (wide && h >= 8) {
            stage_pair_wide<Inverse>(re, im, n, h, cosines, sines);
        } else {
            stage_pair<Inverse>(re, im, n, h, cosines, sines);
        }
    }
    if (h < n) {
        if (widest && h >= 16) {
            vector_stage_avx512<Inverse>(re, im, n, h, cosines, sines);
        } else if (wide && h >= 8) {
            vector_stage_wide<Inverse>(re, im, n, h, cosines, sines);
        } else {
            vector_stage<Inverse>(re, im, n, h, cosines, sines);
        }
    }
}

}  // namespace

std::expected<PreparedFftCounts, FftError> prepared_fft_counts(std::size_t n) {
    const auto log2 = checked_log2(n);
    if (!log2) return std::unexpected(log2.error());
    // Indices that read the same reversed stay put, and half their bits, rounded up, determine
    // them. For n = 8 these are 0, 2, 5 and 7: 2^2 fixed points, leaving (8 − 4) / 2 = 2 swaps.
    const std::size_t fixed_points = std::size_t{1} << ((*log2 + 1) / 2);
    return PreparedFftCounts{n - 1, n - 1, (n - fixed_points) / 2};
}

std::expected<PreparedFft, FftError> PreparedFft::create(std::size_t n) {
    const auto counts = prepared_fft_counts(n);
    if (!counts) return std::unexpected(counts.error());
    const unsigned log2 = static_cast<unsigned>(std::countr_zero(n));

    PreparedFft fft;
    // The counts are exact, so the push_backs below never grow a vector and need no handler of
    // their own.
    try {
        fft.cosines_.reserve(counts->cosines);
        fft.sines_.reserve(counts->sines);
        fft.swaps_.reserve(counts->swap_pairs);
    } catch (const std::bad_alloc&) {
        return std::unexpected(FftError::OutOfMemory);
    } catch (const std::length_error&) {
        return std::unexpected(FftError::OutOfMemory);
    }

    const float length = static_cast<float>(n);
    for (std::size_t i = 0; i < n / 2; ++i) {
        const float angle = (static_cast<float>(i) * TWIDDLE_TWO_PI) / length;
        fft.cosines_.push_back(std::cos(angle));
        fft.sines_.push_back(std::sin(angle));
    }
    // Half-size h needs angles 2π·k/(2h), which are evenly spaced entries of the first block, so
    // they are copied. For n = 8, stride 2 appends entries 0 and 2, and stride 4 appends entry 0.
    for (unsigned s = 1; s < log2; ++s) {
        const std::size_t stride = std::size_t{1} << s;
        for (std::size_t i = 0; i < n / 2; i += stride) {
            fft.cosines_.push_back(fft.cosines_[i]);
            fft.sines_.push_back(fft.sines_[i]);
        }
    }
    for (std::size_t i = 0; i < n; ++i) {
        const auto index = static_cast<std::uint32_t>(i);
        const std::uint32_t j = reverse_bits(index) >> (MAX_LOG2 - log2);
        // Keeps each exchange once and drops the fixed points. For n = 8 the list is (1, 4), (3,
        // 6).
        if (index < j) fft.swaps_.push_back(SwapPair{index, j});
    }
    fft.size_ = n;
    // Tries the widest first; when both are refused, the default Sse remains.
    if (!fft.use_vectors(VectorWidth::Avx512)) (void)fft.use_vectors(VectorWidth::Avx);
    return fft;
}

bool PreparedFft::use_vectors(VectorWidth width) noexcept {
    __builtin_cpu_init();
    const bool supported = width == VectorWidth::Sse || (width == VectorWidth::Avx && __builtin_cpu_supports("avx")) ||
                           (width == VectorWidth::Avx512 && __builtin_cpu_supports("avx512f"));
    if (supported) width_ = width;
    return supported;
}

void PreparedFft::forward(std::span<float> real, std::span<float> imag) const noexcept {
    BV_AUDIO_CHECK(real.size() == size_ && imag.size() == size_, "FFT arrays must hold exactly N elements");
    // Repeats the check's condition as a return, so a mismatch leaves the arrays alone even if
    // control continues past it. A default-constructed transform also stops here, as its tables
    // are empty.
    if (real.size() != size_ || imag.size() != size_ || size_ < 2) return;
    prepared_transform<false>(real.data(), imag.data(), size_, cosines_.data(), sines_.data(), swaps_, width_);
}

void PreparedFft::inverse(std::span<float> real, std::span<float> imag) const noexcept {
    BV_AUDIO_CHECK(real.size() == size_ && imag.size() == size_, "FFT arrays must hold exactly N elements");
    if (real.size() != size_ || imag.size() != size_ || size_ < 2) return;
    prepared_transform<true>(real.data(), imag.data(), size_, cosines_.data(), sines_.data(), swaps_, width_);
    // N is a power of two, so both its float value and 1/N are exact.
    const float scale = 1.0f / static_cast<float>(size_);
    float* __restrict re = real.data();
    float* __restrict im = imag.data();
    for (std::size_t i = width_ != VectorWidth::Sse ? scale_wide(re, im, size_, scale) : 0; i < size_; ++i) {
        re[i] *= scale;
        im[i] *= scale;
    }
}

bool PreparedFft::forward_budgeted(std::span<float> real, std::span<float> imag, FftCursor& cursor,
                                   std::size_t budget) const noexcept {
    BV_AUDIO_CHECK(real.size() == size_ && imag.size() == size_, "FFT arrays must hold exactly N elements");
    // False here means refused, not unfinished: the cursor is unchanged, and repeating the call
    // makes no progress.
    if (real.size() != size_ || imag.size() != size_ || size_ < 2) return false;
    float* re = real.data();
    float* im = imag.data();
    const std::size_t n = size_;
    const std::size_t half_n = n / 2;

    // The budget is counted from the swaps already done, and what reaches past the list's end is
    // left for butterflies. For n = 8, with 2 swaps and a budget of 5, target is 5, stop 2 and
    // remaining 3.
    const std::size_t target = saturating_add(cursor.swap_position, budget);
    const std::size_t stop = std::min(target, swaps_.size());
    if (cursor.swap_position < stop) {
        apply_swaps(re, im, swaps_.data() + cursor.swap_position, stop - cursor.swap_position);
    }
    cursor.swap_position = stop;
    std::size_t remaining = target - stop;

    cursor.half_size = std::max<std::size_t>(cursor.half_size, 1);
    // A cursor that has finished gives true again without touching the arrays.
    if (remaining == 0 || cursor.half_size >= n) return cursor.half_size == n;

    while (cursor.half_size < n && remaining > 0) {
        const std::size_t h = cursor.half_size;
        const std::size_t q = cursor.butterfly_position;
        // In the same example the first call does butterflies 0 to 2 of half-size 1. The next,
        // again with 5, has q = 3 and reach 8: it does the last one, moves to half-size 2 with 4
        // units left and finishes that stage.
        const std::size_t reach = saturating_add(q, remaining);
        const std::size_t end = std::min(half_n, reach);
        const float* c = cosines_.data() + (n - 2 * h);
        const float* s = sines_.data() + (n - 2 * h);
        for (std::size_t o = q; o < end; ++o) {
            const std::size_t k = o % h;
            // Butterfly o is number k of its group, and that group starts at 2(o − k); adding k
            // gives 2o − k. For h = 2 and o = 3, k is 1, top 5 and bottom 7.
            const std::size_t top = 2 * o - k;
            butterfly<false>(re[top], im[top], re[top + h], im[top + h], c[k], s[k]);
        }
        cursor.butterfly_position = end;
        // A stage that ends exactly at the budget also advances, so the cursor is not left at
        // half_n, and the last stage leaves half_size at n, the mark of completion.
        if (half_n <= reach) {
            cursor.half_size = 2 * h;
            cursor.butterfly_position = 0;
        }
        remaining = reach - end;
    }
    return cursor.half_size == n;
}

}  // namespace fft_core

#undef FFT_SHUFFLE
