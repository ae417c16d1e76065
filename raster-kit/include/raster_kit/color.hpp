#pragma once
// Pixels and the one blend rule every step of the renderer uses.
//
// A pixel is 4 bytes packed into a 32-bit word, first colour byte lowest,
// alpha highest, colour already multiplied by alpha. Whether the first byte
// is red or blue is fixed per renderer; nothing here looks at the order.
#include <cstddef>
#include <cstdint>

namespace raster_kit {

// The instruction sets the SIMD paths use. Every level gives the same bytes;
// the level only decides how fast. A level above what the processor has
// must not be used.
enum class SimdLevel : std::uint8_t { Scalar = 0, Sse41 = 1, Avx2 = 2 };

// Asks the processor once; callers keep the answer.
SimdLevel detect_simd_level() noexcept;

constexpr std::uint32_t pixel_byte(std::uint32_t pixel, int k) noexcept { return (pixel >> (8 * k)) & 0xffu; }
constexpr std::uint32_t pixel_alpha(std::uint32_t pixel) noexcept { return pixel >> 24; }
constexpr std::uint32_t pack_pixel(std::uint32_t b0, std::uint32_t b1, std::uint32_t b2, std::uint32_t b3) noexcept {
    return b0 | b1 << 8 | b2 << 16 | b3 << 24;
}
// Bytes 0 and 2 exchanged (red/blue order of the target).
constexpr std::uint32_t swap_red_blue(std::uint32_t pixel) noexcept {
    return (pixel & 0xff00ff00u) | (pixel & 0xffu) << 16 | (pixel >> 16 & 0xffu);
}

// a·b/255 rounded to nearest, for bytes a and b (the quotient never ends in
// exactly one half, so no tie rule is needed).
constexpr std::uint32_t mul_div_255(std::uint32_t a, std::uint32_t b) noexcept {
    const std::uint32_t x = a * b;
    return (x + ((x + 128) >> 8) + 128) >> 8;
}

// 255·c rounded half up after clamping c to [0, 1]; NaN gives 0. The
// comparisons below are std::fmax(c, 0) and std::fmin(·, 1) for these
// constant sides (a NaN c takes the constant), written out so the per-pixel
// loops do not call the library.
constexpr std::uint8_t unit_to_byte(float c) noexcept {
    const float lo = c > 0.0f ? c : 0.0f;
    const float unit = lo < 1.0f ? lo : 1.0f;
    const float scaled = 255.0f * unit + 0.5f;  // in [0.5, 255.5]: the cast below is in range
    return static_cast<std::uint8_t>(static_cast<std::int32_t>(scaled < 255.0f ? scaled : 255.0f));
}

// Premultiplied source-over: out = min(255, s + d·(255 − a)/255) for each of
// the four bytes, alpha included. Alpha 255 gives the source; alpha 0 adds
// it to the destination, saturating.
constexpr std::uint32_t over(std::uint32_t src, std::uint32_t dst) noexcept {
    const std::uint32_t a = pixel_alpha(src);
    if (a == 255) return src;
    std::uint32_t out = 0;
    for (int k = 0; k < 4; ++k) {
        const std::uint32_t v = pixel_byte(src, k) + mul_div_255(pixel_byte(dst, k), 255 - a);
        out |= (v < 255 ? v : 255) << (8 * k);
    }
    return out;
}

// dst[i] = over(src[i], dst[i]) for i < count: one pixel at a time; two (SSE4.1)
// or four (AVX2) at a time in 16-bit lanes, the rest singly. The SIMD forms
// must only be called where the processor has their instruction set.
void blend_row_scalar(const std::uint32_t* src, std::uint32_t* dst, std::size_t count) noexcept;
void blend_row_sse41(const std::uint32_t* src, std::uint32_t* dst, std::size_t count) noexcept;
void blend_row_avx2(const std::uint32_t* src, std::uint32_t* dst, std::size_t count) noexcept;
// The row blend of a level (the caller keeps to what the processor has).
void blend_row(SimdLevel level, const std::uint32_t* src, std::uint32_t* dst, std::size_t count) noexcept;
// The same over `rows` rows, each `stride` pixels past the one before, in
// one call: a tile's rows pay for the dispatch once.
void blend_rows_avx2(const std::uint32_t* src, std::size_t src_stride, std::uint32_t* dst, std::size_t dst_stride,
                     std::size_t count, std::size_t rows) noexcept;
void blend_rows(SimdLevel level, const std::uint32_t* src, std::size_t src_stride, std::uint32_t* dst,
                std::size_t dst_stride, std::size_t count, std::size_t rows) noexcept;

}  // namespace raster_kit
