// The AVX2 level: four pixels a step in 16-bit lanes of 256-bit vectors
// (eight for the saturating add, 32 for stores). Every result equals the
// scalar level's; nothing here is fused.
//
// Hand-written per width beside the SSE4.1 level, for the reason given there
// (a generic blend_row took 1.2 to 3 times as long).
#include <immintrin.h>

#include "level_table.hpp"
#include "scalar_ops.hpp"

#define AVX2 __attribute__((target("avx2")))
#define AVX2_ENTRY __attribute__((target("avx2"), flatten))

namespace raster_kit {
namespace detail {
namespace {

// mul_div_255 of lanes holding byte products: (x + 128) · 257 >> 16.
AVX2 inline __m256i div255_avx2(__m256i x) {
    return _mm256_mulhi_epu16(_mm256_add_epi16(x, _mm256_set1_epi16(128)), _mm256_set1_epi16(257));
}

// 255 − alpha of each pixel, over its four lanes.
AVX2 inline __m256i inverse_alpha_avx2(__m256i pixels16) {
    return _mm256_sub_epi16(_mm256_set1_epi16(255),
                            _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(pixels16, 0xff), 0xff));
}

// over() of four pixels: sources in 16-bit lanes, destination bytes (the
// pack saturates the sum at 255; the permute puts the four pixels together).
AVX2 inline __m128i over4(__m256i src16, __m128i dst8) {
    const __m256i q = div255_avx2(_mm256_mullo_epi16(_mm256_cvtepu8_epi16(dst8), inverse_alpha_avx2(src16)));
    const __m256i packed = _mm256_packus_epi16(_mm256_add_epi16(src16, q), _mm256_setzero_si256());
    return _mm256_castsi256_si128(_mm256_permute4x64_epi64(packed, 0x08));
}

// unit_to_byte of eight floats (two pixels); max(x, 0) gives 0 for NaN.
AVX2 inline __m256i unit_bytes_avx2(__m256 c) {
    const __m256 unit = _mm256_min_ps(_mm256_max_ps(c, _mm256_setzero_ps()), _mm256_set1_ps(1.0f));
    const __m256 scaled = _mm256_add_ps(_mm256_mul_ps(unit, _mm256_set1_ps(255.0f)), _mm256_set1_ps(0.5f));
    return _mm256_cvttps_epi32(_mm256_min_ps(scaled, _mm256_set1_ps(255.0f)));
}

AVX2 inline __m128i load4(const std::uint32_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
AVX2 inline void store4(std::uint32_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

// The first n (1 to 3) pixels of a quad, touching nothing past them: a
// thin triangle's row is mostly such a remainder.
AVX2 inline __m128i load_partial(const std::uint32_t* p, std::uint64_t n) {
    if (n == 1) return _mm_cvtsi32_si128(static_cast<int>(p[0]));
    const __m128i two = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
    return n == 2 ? two : _mm_insert_epi32(two, static_cast<int>(p[2]), 2);
}
AVX2 inline void store_partial(std::uint32_t* p, __m128i v, std::uint64_t n) {
    if (n == 1) {
        p[0] = static_cast<std::uint32_t>(_mm_cvtsi128_si32(v));
        return;
    }
    _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v);
    if (n == 3) p[2] = static_cast<std::uint32_t>(_mm_extract_epi32(v, 2));
}

// Four pixels' bytes from their 16-bit lanes.
AVX2 inline __m128i pack4(__m256i pixels16) {
    const __m256i packed = _mm256_packus_epi16(pixels16, _mm256_setzero_si256());
    return _mm256_castsi256_si128(_mm256_permute4x64_epi64(packed, 0x08));
}

struct Avx2Ops {
    static constexpr bool INLINE_SETUP = true;

    // The columns of four where all three edge values are at least zero.
    AVX2 static unsigned covered(const __m256i (&v)[3]) {
        const __m256i minus_one = _mm256_set1_epi64x(-1);
        const __m256i all = _mm256_and_si256(
            _mm256_and_si256(_mm256_cmpgt_epi64(v[0], minus_one), _mm256_cmpgt_epi64(v[1], minus_one)),
            _mm256_cmpgt_epi64(v[2], minus_one));
        return static_cast<unsigned>(_mm256_movemask_pd(_mm256_castsi256_pd(all)));
    }

    // cover_small() four columns a vector: each edge's values along a row
    // at columns 0-3 (and 4-7), tested together. Lanes past the box's width
    // may wrap; their bits are masked off.
    AVX2 static bool cover_small(const TriangleSetup& s, SmallCover& c) {
        const auto w = static_cast<int>(s.x_end - s.x_start);
        const auto h = static_cast<int>(s.y_end - s.y_start);
        __m256i lo[3], hi[3], down[3];
        for (int i = 0; i < 3; ++i) {
            const EdgeFunction& e = s.edges[i];
            const auto step = static_cast<std::uint64_t>(e.x_step);
            const __m256i ramp = _mm256_set_epi64x(static_cast<long long>(3 * step), static_cast<long long>(2 * step),
                                                   static_cast<long long>(step), 0);
            lo[i] = _mm256_add_epi64(_mm256_set1_epi64x(e.value + std::int64_t{e.bias}), ramp);
            hi[i] = _mm256_add_epi64(lo[i], _mm256_set1_epi64x(static_cast<long long>(4 * step)));
            down[i] = _mm256_set1_epi64x(e.y_step);
        }
        const unsigned columns = (1u << w) - 1;
        c.rows = h;
        unsigned any = 0;
        if (w <= 4) {
            for (int r = 0; r < h; ++r) {
                const unsigned m = covered(lo) & columns;
                c.masks[r] = static_cast<std::uint8_t>(m);
                any |= m;
                for (int i = 0; i < 3; ++i) lo[i] = _mm256_add_epi64(lo[i], down[i]);
            }
        } else {
            for (int r = 0; r < h; ++r) {
                const unsigned m = (covered(lo) | covered(hi) << 4) & columns;
                c.masks[r] = static_cast<std::uint8_t>(m);
                any |= m;
                for (int i = 0; i < 3; ++i) {
                    lo[i] = _mm256_add_epi64(lo[i], down[i]);
                    hi[i] = _mm256_add_epi64(hi[i], down[i]);
                }
            }
        }
        return any != 0;
    }

    AVX2 static void fill_span(std::uint32_t* p, std::uint64_t n, std::uint32_t color) {
        const __m256i c = _mm256_set1_epi32(static_cast<int>(color));
        std::uint64_t i = 0;
        for (; i + 32 <= n; i += 32) {
            __m256i* at = reinterpret_cast<__m256i*>(p + i);
            _mm256_storeu_si256(at, c);
            _mm256_storeu_si256(at + 1, c);
            _mm256_storeu_si256(at + 2, c);
            _mm256_storeu_si256(at + 3, c);
        }
        // The rest as eight- or four-pixel stores, the last one reaching back
        // over pixels already stored (with the same colour).
        if (n >= 8) {
            for (; i + 8 <= n; i += 8) _mm256_storeu_si256(reinterpret_cast<__m256i*>(p + i), c);
            if (i < n) _mm256_storeu_si256(reinterpret_cast<__m256i*>(p + n - 8), c);
            return;
        }
        if (n >= 4) {
            store4(p, _mm256_castsi256_si128(c));
            store4(p + n - 4, _mm256_castsi256_si128(c));
            return;
        }
        for (; i < n; ++i) p[i] = color;
    }

    // Rows under 32 pixels go four pixels a step.
    AVX2 static void fill_rect_span(std::uint32_t* p, std::uint64_t n, std::uint32_t color) {
        if (n >= 32) {
            fill_span(p, n, color);
            return;
        }
        const __m128i c = _mm_set1_epi32(static_cast<int>(color));
        std::uint64_t i = 0;
        for (; i + 4 <= n; i += 4) store4(p + i, c);
        for (; i < n; ++i) p[i] = color;
    }

    // Eight pixels at a time where all are opaque (a copy) or all are zero
    // (nothing to do), which is most of a composited frame; the shortcuts
    // give what the rule gives.
    AVX2 static void blend_row(const std::uint32_t* src, std::uint32_t* dst, std::uint64_t n) {
        const __m256i alpha = _mm256_set1_epi32(static_cast<int>(0xff000000u));
        std::uint64_t i = 0;
        for (; i + 8 <= n; i += 8) {
            const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
            if (_mm256_testc_si256(s, alpha)) {
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), s);
            } else if (!_mm256_testz_si256(s, s)) {
                store4(dst + i, over4(_mm256_cvtepu8_epi16(_mm256_castsi256_si128(s)), load4(dst + i)));
                store4(dst + i + 4, over4(_mm256_cvtepu8_epi16(_mm256_extracti128_si256(s, 1)), load4(dst + i + 4)));
            }
        }
        for (; i + 4 <= n; i += 4) store4(dst + i, over4(_mm256_cvtepu8_epi16(load4(src + i)), load4(dst + i)));
        blend_row_scalar(src + i, dst + i, n - i);
    }

    AVX2 static void blend_solid_span(std::uint32_t* p, std::uint64_t n, std::uint32_t color) {
        const std::uint32_t a = pixel_alpha(color);
        std::uint64_t i = 0;
        if (a == 255) {
            fill_span(p, n, color);
            return;
        }
        if (a == 0) {
            if (color == 0) return;
            const __m256i c = _mm256_set1_epi32(static_cast<int>(color));
            for (; i + 8 <= n; i += 8) {
                __m256i* at = reinterpret_cast<__m256i*>(p + i);
                _mm256_storeu_si256(at, _mm256_adds_epu8(_mm256_loadu_si256(at), c));
            }
        } else {
            // Over transparent black the rule gives the source: a new layer's
            // first translucent drawing stores it, eight pixels a step.
            const __m256i c = _mm256_set1_epi32(static_cast<int>(color));
            const __m256i src16 = _mm256_cvtepu8_epi16(_mm256_castsi256_si128(c));
            for (; i + 8 <= n; i += 8) {
                __m256i* at = reinterpret_cast<__m256i*>(p + i);
                const __m256i d = _mm256_loadu_si256(at);
                if (_mm256_testz_si256(d, d)) {
                    _mm256_storeu_si256(at, c);
                    continue;
                }
                store4(p + i, over4(src16, _mm256_castsi256_si128(d)));
                store4(p + i + 4, over4(src16, _mm256_extracti128_si256(d, 1)));
            }
            for (; i + 4 <= n; i += 4) store4(p + i, over4(src16, load4(p + i)));
            if (i < n) store_partial(p + i, over4(src16, load_partial(p + i, n - i)), n - i);
            return;
        }
        ScalarOps::blend_solid_span(p + i, n - i, color);
    }

    // out[i] = modulated(in[i], color): a tinted glyph row, four pixels a step.
    AVX2 static void modulate_row(const std::uint32_t* in, std::uint32_t color, std::uint32_t* out, std::uint64_t n) {
        const __m256i color16 = _mm256_cvtepu8_epi16(_mm_set1_epi32(static_cast<int>(color)));
        std::uint64_t i = 0;
        for (; i + 4 <= n; i += 4) {
            store4(out + i, pack4(div255_avx2(_mm256_mullo_epi16(_mm256_cvtepu8_epi16(load4(in + i)), color16))));
        }
        if (i < n) {
            const __m256i product = div255_avx2(_mm256_mullo_epi16(_mm256_cvtepu8_epi16(load_partial(in + i, n - i)), color16));
            store_partial(out + i, pack4(product), n - i);
        }
    }

    // The gradient steps one pixel at a time, by addition, as the scalar
    // level does; four of its values are then converted together. Four
    // tinted pixels from v, stepping v past them.
    AVX2 static __m256i gradient_quad(__m128& v, __m128 inc, __m256i texel16) {
        const __m128 v0 = v;
        const __m128 v1 = _mm_add_ps(v0, inc);
        const __m128 v2 = _mm_add_ps(v1, inc);
        const __m128 v3 = _mm_add_ps(v2, inc);
        v = _mm_add_ps(v3, inc);
        // Packing works within 128-bit halves: pixels 0, 2 | 1, 3, put back in order.
        const __m256i packed = _mm256_packus_epi32(unit_bytes_avx2(_mm256_set_m128(v1, v0)), unit_bytes_avx2(_mm256_set_m128(v3, v2)));
        const __m256i bytes16 = _mm256_permute4x64_epi64(packed, 0xd8);
        return div255_avx2(_mm256_mullo_epi16(bytes16, texel16));
    }

    // The whole row, the last one to three pixels (all of a thin
    // triangle's row) as a partial quad; g.value ends past the row, as the
    // scalar level leaves it. `write` takes the pointer, the pixel count
    // (4 but in the last quad) and the tinted pixels in 16-bit lanes.
    template <class Write>
    AVX2 static void gradient_quads(std::uint32_t texel, GradientState& g, std::uint32_t* p, std::uint64_t n,
                                    Write&& write) {
        const __m128 inc = _mm_loadu_ps(g.x_increment.data());
        const __m256i texel16 = _mm256_cvtepu8_epi16(_mm_set1_epi32(static_cast<int>(texel)));
        __m128 v = _mm_loadu_ps(g.value.data());
        std::uint64_t i = 0;
        for (; i + 4 <= n; i += 4) write(p + i, 4, gradient_quad(v, inc, texel16));
        if (i < n) {
            __m128 past = v;
            write(p + i, n - i, gradient_quad(past, inc, texel16));
            for (; i < n; ++i) v = _mm_add_ps(v, inc);
        }
        _mm_storeu_ps(g.value.data(), v);
    }

    AVX2 static void fill_gradient_row(std::uint32_t texel, GradientState& g, std::uint32_t* p, std::uint64_t n) {
        gradient_quads(texel, g, p, n, [](std::uint32_t* at, std::uint64_t count, __m256i src16) AVX2 {
            if (count == 4) store4(at, pack4(src16));
            else store_partial(at, pack4(src16), count);
        });
    }

    AVX2 static void blend_gradient_row(std::uint32_t texel, GradientState& g, std::uint32_t* p, std::uint64_t n) {
        gradient_quads(texel, g, p, n, [](std::uint32_t* at, std::uint64_t count, __m256i src16) AVX2 {
            if (count == 4) store4(at, over4(src16, load4(at)));
            else store_partial(at, over4(src16, load_partial(at, count)), count);
        });
    }
};

}  // namespace

RASTER_DEFINE_LEVEL(avx2_level, Avx2Ops, AVX2_ENTRY, blend_row_avx2)

}  // namespace detail

AVX2 void blend_row_avx2(const std::uint32_t* src, std::uint32_t* dst, std::size_t count) noexcept {
    detail::Avx2Ops::blend_row(src, dst, count);
}

AVX2_ENTRY void blend_rows_avx2(const std::uint32_t* src, std::size_t src_stride, std::uint32_t* dst,
                                std::size_t dst_stride, std::size_t count, std::size_t rows) noexcept {
    for (std::size_t y = 0; y < rows; ++y) detail::Avx2Ops::blend_row(src + y * src_stride, dst + y * dst_stride, count);
}

}  // namespace raster_kit

#undef AVX2
#undef AVX2_ENTRY
