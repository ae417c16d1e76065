/*
 * Turns a render error into its message; only a length mismatch puts the error's own values, left
 * and right, into the text.
 */
#include "raster_kit/error.hpp"

namespace raster_kit {

std::string RenderError::text() const {
    switch (kind) {
        case RenderErrorKind::ZeroWidth: return "assertion failed: width > 0";
        case RenderErrorKind::ZeroHeight: return "assertion failed: height > 0";
        case RenderErrorKind::NonPositiveScale: return "assertion failed: pixels_per_point > 0.0";
        case RenderErrorKind::LengthMismatch:
            return "assertion `left == right` failed\n  left: " + std::to_string(left) +
                   "\n right: " + std::to_string(right);
        case RenderErrorKind::EmptyImage: return "index out of bounds: the len is 0 but the index is 0";
        case RenderErrorKind::GenerationsExhausted: return "texture generations exhausted";
    }
    // Reached only if kind matches no case; leaving out a default lets compilers warn about an
    // unhandled enumerator.
    return {};
}

}  // namespace raster_kit
