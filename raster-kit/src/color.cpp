/*
 * Picks the widest instruction level the running CPU offers, AVX2 before SSE4.1 before scalar, and
 * blends pixel rows one pixel at a time.
 */
#include "raster_kit/color.hpp"

#include "swar.hpp"

namespace raster_kit {

SimdLevel detect_simd_level() noexcept {
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2")) return SimdLevel::Avx2;
    if (__builtin_cpu_supports("sse4.1")) return SimdLevel::Sse41;
    return SimdLevel::Scalar;
}

void blend_row_scalar(const std::uint32_t* src, std::uint32_t* dst, std::size_t count) noexcept {
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t s = src[i];
        const std::uint32_t a = pixel_alpha(s);
        if (a == 255) {
            dst[i] = s;
        } else if (a == 0) {
            // Zero alpha with colour adds light, clamped; an all-zero source changes nothing, so
            // the write is skipped.
            if (s != 0) dst[i] = swar::add_saturating(s, dst[i]);
        } else {
            dst[i] = swar::over(swar::spread(s), 255 - a, dst[i]);
        }
    }
}

}  // namespace raster_kit
