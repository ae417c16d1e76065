// The AVX2 level: four pixels a step in 16-bit lanes of 256-bit vectors
// (eight for the saturating add, 32 for stores). Every result equals the
// scalar level's; nothing here is fused.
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

struct Avx2Ops {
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
        }
        ScalarOps::blend_solid_span(p + i, n - i, color);
    }

    // out[i] = modulated(in[i], color): a tinted glyph row, four pixels a step.
    AVX2 static void modulate_row(const std::uint32_t* in, std::uint32_t color, std::uint32_t* out, std::uint64_t n) {
        const __m256i color16 = _mm256_cvtepu8_epi16(_mm_set1_epi32(static_cast<int>(color)));
        std::uint64_t i = 0;
        for (; i + 4 <= n; i += 4) {
            const __m256i product = div255_avx2(_mm256_mullo_epi16(_mm256_cvtepu8_epi16(load4(in + i)), color16));
            const __m256i packed = _mm256_packus_epi16(product, _mm256_setzero_si256());
            store4(out + i, _mm256_castsi256_si128(_mm256_permute4x64_epi64(packed, 0x08)));
        }
        for (; i < n; ++i) out[i] = modulated(in[i], color);
    }

    // The gradient steps one pixel at a time, by addition, as the scalar
    // level does; four of its values are then converted together. `write`
    // takes the pointer and the four tinted pixels in 16-bit lanes.
    template <class Write>
    AVX2 static std::uint64_t gradient_quads(std::uint32_t texel, GradientState& g, std::uint32_t* p,
                                             std::uint64_t n, Write&& write) {
        const __m128 inc = _mm_loadu_ps(g.x_increment.data());
        const __m256i texel16 = _mm256_cvtepu8_epi16(_mm_set1_epi32(static_cast<int>(texel)));
        __m128 v = _mm_loadu_ps(g.value.data());
        std::uint64_t i = 0;
        for (; i + 4 <= n; i += 4) {
            const __m128 v0 = v;
            const __m128 v1 = _mm_add_ps(v0, inc);
            const __m128 v2 = _mm_add_ps(v1, inc);
            const __m128 v3 = _mm_add_ps(v2, inc);
            v = _mm_add_ps(v3, inc);
            // Packing works within 128-bit halves: pixels 0, 2 | 1, 3, put back in order.
            const __m256i packed = _mm256_packus_epi32(unit_bytes_avx2(_mm256_set_m128(v1, v0)), unit_bytes_avx2(_mm256_set_m128(v3, v2)));
            const __m256i bytes16 = _mm256_permute4x64_epi64(packed, 0xd8);
            write(p + i, div255_avx2(_mm256_mullo_epi16(bytes16, texel16)));
        }
        _mm_storeu_ps(g.value.data(), v);
        return i;
    }

    AVX2 static void fill_gradient_row(std::uint32_t texel, GradientState& g, std::uint32_t* p, std::uint64_t n) {
        const std::uint64_t i = gradient_quads(texel, g, p, n, [](std::uint32_t* at, __m256i src16) AVX2 {
            const __m256i packed = _mm256_packus_epi16(src16, _mm256_setzero_si256());
            store4(at, _mm256_castsi256_si128(_mm256_permute4x64_epi64(packed, 0x08)));
        });
        ScalarOps::fill_gradient_row(texel, g, p + i, n - i);
    }

    // The last one to three pixels (all of a thin triangle's row) also go
    // as a quad, through a copy so that nothing past the row is touched.
    AVX2 static void blend_gradient_row(std::uint32_t texel, GradientState& g, std::uint32_t* p, std::uint64_t n) {
        const auto blend = [](std::uint32_t* at, __m256i src16) AVX2 { store4(at, over4(src16, load4(at))); };
        const std::uint64_t i = gradient_quads(texel, g, p, n, blend);
        if (i == n) return;
        std::uint32_t quad[4] = {0, 0, 0, 0};
        const std::uint64_t rest = n - i;
        for (std::uint64_t k = 0; k < rest; ++k) quad[k] = p[i + k];
        GradientState tail = g;
        gradient_quads(texel, tail, quad, 4, blend);
        for (std::uint64_t k = 0; k < rest; ++k) {
            p[i + k] = quad[k];
            step(g.value, g.x_increment);
        }
    }
};

}  // namespace

RASTER_DEFINE_LEVEL(avx2_level, Avx2Ops, AVX2_ENTRY, blend_row_avx2)

}  // namespace detail

AVX2 void blend_row_avx2(const std::uint32_t* src, std::uint32_t* dst, std::size_t count) noexcept {
    detail::Avx2Ops::blend_row(src, dst, count);
}

}  // namespace raster_kit

#undef AVX2
#undef AVX2_ENTRY
