// The SSE4.1 level: two pixels a step in 16-bit lanes of 128-bit vectors.
// Every result equals the scalar level's.
//
// Hand-written per width beside the AVX2 level, not over numeric_core's
// generic lanes: GCC's code for the generic form has no ptest for a block's
// alpha, no pmovzxbw for a whole register and no pmulhuw for the division
// by 255, and a generic blend_row (the same bits) took 1.2 to 3 times as long
// as this one and the AVX2 one, even with word tests and byte interleaves.
#include <immintrin.h>

#include "level_table.hpp"
#include "scalar_ops.hpp"

#define SSE41 __attribute__((target("sse4.1")))
#define SSE41_ENTRY __attribute__((target("sse4.1"), flatten))

namespace raster_kit {
namespace detail {
namespace {

// mul_div_255 of lanes holding byte products: (x + 128) · 257 >> 16.
SSE41 inline __m128i div255_sse41(__m128i x) {
    return _mm_mulhi_epu16(_mm_add_epi16(x, _mm_set1_epi16(128)), _mm_set1_epi16(257));
}

// 255 − alpha of each pixel, over its four lanes.
SSE41 inline __m128i inverse_alpha_sse41(__m128i pixels16) {
    return _mm_sub_epi16(_mm_set1_epi16(255), _mm_shufflehi_epi16(_mm_shufflelo_epi16(pixels16, 0xff), 0xff));
}

// over() of two pixels: sources in 16-bit lanes, destination bytes in the low
// 64 bits; the result's low 64 bits (the pack saturates the sum at 255).
SSE41 inline __m128i over2(__m128i src16, __m128i dst8) {
    const __m128i q = div255_sse41(_mm_mullo_epi16(_mm_cvtepu8_epi16(dst8), inverse_alpha_sse41(src16)));
    return _mm_packus_epi16(_mm_add_epi16(src16, q), _mm_setzero_si128());
}

// unit_to_byte of four floats; max(x, 0) gives 0 for NaN as the scalar form does.
SSE41 inline __m128i unit_bytes_sse41(__m128 c) {
    const __m128 unit = _mm_min_ps(_mm_max_ps(c, _mm_setzero_ps()), _mm_set1_ps(1.0f));
    const __m128 scaled = _mm_add_ps(_mm_mul_ps(unit, _mm_set1_ps(255.0f)), _mm_set1_ps(0.5f));
    return _mm_cvttps_epi32(_mm_min_ps(scaled, _mm_set1_ps(255.0f)));
}

SSE41 inline __m128i load2(const std::uint32_t* p) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)); }
SSE41 inline void store2(std::uint32_t* p, __m128i v) { _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v); }

struct Sse41Ops {
    static constexpr bool INLINE_SETUP = true;

    // Solid fills are the scalar level's.
    RASTER_INLINE static void fill_span(std::uint32_t* p, std::uint64_t n, std::uint32_t color) {
        ScalarOps::fill_span(p, n, color);
    }
    RASTER_INLINE static void fill_rect_span(std::uint32_t* p, std::uint64_t n, std::uint32_t color) {
        ScalarOps::fill_rect_span(p, n, color);
    }

    // Four pixels at a time where all are opaque (a copy) or all are zero
    // (nothing to do); the shortcuts give what the rule gives.
    SSE41 static void blend_row(const std::uint32_t* src, std::uint32_t* dst, std::uint64_t n) {
        const __m128i alpha = _mm_set1_epi32(static_cast<int>(0xff000000u));
        std::uint64_t i = 0;
        for (; i + 4 <= n; i += 4) {
            const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
            if (_mm_testc_si128(s, alpha)) {
                _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), s);
            } else if (!_mm_testz_si128(s, s)) {
                store2(dst + i, over2(_mm_cvtepu8_epi16(s), load2(dst + i)));
                store2(dst + i + 2, over2(_mm_cvtepu8_epi16(_mm_srli_si128(s, 8)), load2(dst + i + 2)));
            }
        }
        for (; i + 2 <= n; i += 2) store2(dst + i, over2(_mm_cvtepu8_epi16(load2(src + i)), load2(dst + i)));
        blend_row_scalar(src + i, dst + i, n - i);
    }

    SSE41 static void blend_solid_span(std::uint32_t* p, std::uint64_t n, std::uint32_t color) {
        const std::uint32_t a = pixel_alpha(color);
        std::uint64_t i = 0;
        if (a == 255) {
            fill_span(p, n, color);
            return;
        }
        if (a == 0) {
            if (color == 0) return;
            const __m128i c = _mm_set1_epi32(static_cast<int>(color));
            for (; i + 4 <= n; i += 4) {
                __m128i* at = reinterpret_cast<__m128i*>(p + i);
                _mm_storeu_si128(at, _mm_adds_epu8(_mm_loadu_si128(at), c));
            }
        } else {
            const __m128i src16 = _mm_cvtepu8_epi16(_mm_set1_epi32(static_cast<int>(color)));
            for (; i + 2 <= n; i += 2) store2(p + i, over2(src16, load2(p + i)));
        }
        ScalarOps::blend_solid_span(p + i, n - i, color);
    }

    // The gradient steps one pixel at a time, by addition, as the scalar
    // level does; two of its values are then converted together. `write`
    // takes the pointer and the two tinted pixels in 16-bit lanes.
    template <class Write>
    SSE41 static std::uint64_t gradient_pairs(std::uint32_t texel, GradientState& g, std::uint32_t* p,
                                              std::uint64_t n, Write&& write) {
        const __m128 inc = _mm_loadu_ps(g.x_increment.data());
        const __m128i texel16 = _mm_cvtepu8_epi16(_mm_set1_epi32(static_cast<int>(texel)));
        __m128 v = _mm_loadu_ps(g.value.data());
        std::uint64_t i = 0;
        for (; i + 2 <= n; i += 2) {
            const __m128 v0 = v;
            const __m128 v1 = _mm_add_ps(v0, inc);
            v = _mm_add_ps(v1, inc);
            const __m128i bytes16 = _mm_packus_epi32(unit_bytes_sse41(v0), unit_bytes_sse41(v1));
            write(p + i, div255_sse41(_mm_mullo_epi16(bytes16, texel16)));
        }
        _mm_storeu_ps(g.value.data(), v);
        return i;
    }

    SSE41 static void fill_gradient_row(std::uint32_t texel, GradientState& g, std::uint32_t* p, std::uint64_t n) {
        const std::uint64_t i = gradient_pairs(texel, g, p, n, [](std::uint32_t* at, __m128i src16) SSE41 {
            store2(at, _mm_packus_epi16(src16, _mm_setzero_si128()));
        });
        ScalarOps::fill_gradient_row(texel, g, p + i, n - i);
    }

    SSE41 static void blend_gradient_row(std::uint32_t texel, GradientState& g, std::uint32_t* p, std::uint64_t n) {
        const std::uint64_t i = gradient_pairs(texel, g, p, n, [](std::uint32_t* at, __m128i src16) SSE41 {
            store2(at, over2(src16, load2(at)));
        });
        ScalarOps::blend_gradient_row(texel, g, p + i, n - i);
    }
};

}  // namespace

RASTER_DEFINE_LEVEL(sse41_level, Sse41Ops, SSE41_ENTRY, blend_row_sse41)

}  // namespace detail

SSE41 void blend_row_sse41(const std::uint32_t* src, std::uint32_t* dst, std::size_t count) noexcept {
    detail::Sse41Ops::blend_row(src, dst, count);
}

}  // namespace raster_kit

#undef SSE41
#undef SSE41_ENTRY
