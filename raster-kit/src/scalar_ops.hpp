/*
 * Fills and blends runs of n packed 32-bit pixels in place, from a source row, one colour or a
 * tinted gradient. The functions keep no state of their own; the gradient ones advance the
 * caller's GradientState pixel by pixel, so its value must stand at the span's first pixel
 * beforehand.
 */
#pragma once
// Span operations of the scalar level.
#include <algorithm>
#include <cstdint>

#include "kernels.hpp"
#include "swar.hpp"

namespace raster_kit::detail {

struct ScalarOps {
    RASTER_INLINE static void blend_row(const std::uint32_t* src, std::uint32_t* dst, std::uint64_t n) {
        blend_row_scalar(src, dst, n);
    }
    RASTER_INLINE static void fill_span(std::uint32_t* p, std::uint64_t n, std::uint32_t color) {
        std::fill_n(p, n, color);
    }
    RASTER_INLINE static void fill_rect_span(std::uint32_t* p, std::uint64_t n, std::uint32_t color) {
        std::fill_n(p, n, color);
    }

    // over(color, p[i]) with one source: a store, a saturating add, or the
    // general rule, four pixels a step.
    RASTER_INLINE static void blend_solid_span(std::uint32_t* p, std::uint64_t n, std::uint32_t color) {
        const std::uint32_t a = pixel_alpha(color);
        if (a == 255) {
            std::fill_n(p, n, color);
            return;
        }
        const std::uint64_t src = swar::spread(color);
        // Alpha 0 does not mean invisible: the colour's channels are still added to a destination
        // kept in full. Only the all-zero colour changes nothing.
        if (a == 0) {
            if (color == 0) return;
            for (std::uint64_t i = 0; i < n; ++i) p[i] = swar::pack(swar::saturate(src + swar::spread(p[i])));
            return;
        }
        const std::uint32_t inverse = 255 - a;
        std::uint64_t i = 0;
        // With n = 10 this loop takes pixels 0 to 7 and the one after it 8 and 9.
        for (; i + 4 <= n; i += 4) {
            p[i] = swar::over(src, inverse, p[i]);
            p[i + 1] = swar::over(src, inverse, p[i + 1]);
            p[i + 2] = swar::over(src, inverse, p[i + 2]);
            p[i + 3] = swar::over(src, inverse, p[i + 3]);
        }
        for (; i < n; ++i) p[i] = swar::over(src, inverse, p[i]);
    }

    RASTER_INLINE static void fill_gradient_row(std::uint32_t texel, GradientState& g, std::uint32_t* p,
                                                std::uint64_t n) {
        for (std::uint64_t i = 0; i < n; ++i) {
            // Stores without reading the old pixel, so the tinted alpha lands in the target as it
            // is.
            p[i] = tinted(g.value, texel);
            step(g.value, g.x_increment);
        }
    }

    RASTER_INLINE static void blend_gradient_row(std::uint32_t texel, GradientState& g, std::uint32_t* p,
                                                 std::uint64_t n) {
        for (std::uint64_t i = 0; i < n; ++i) {
            const std::uint32_t src = tinted(g.value, texel);
            const std::uint32_t a = pixel_alpha(src);
            // Alpha can vary along a gradient, so the opaque shortcut is decided per pixel.
            p[i] = a == 255 ? src : swar::over(swar::spread(src), 255 - a, p[i]);
            step(g.value, g.x_increment);
        }
    }
};

}  // namespace raster_kit::detail
