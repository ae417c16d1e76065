#pragma once
// What the renderer refuses to draw. Each of these is a caller's or the
// toolkit's broken promise; the frame is dropped instead of ending the host.
#include <cstdint>
#include <string>

namespace raster_kit {

enum class RenderErrorKind : std::uint8_t {
    ZeroWidth,             // a target or frame of width 0
    ZeroHeight,            // ... of height 0
    NonPositiveScale,      // pixels per point not above 0 (or NaN)
    LengthMismatch,        // a pixel count differs from width × height
    EmptyImage,            // a whole texture upload without pixels
    GenerationsExhausted,  // the texture generation counter would wrap
};

struct RenderError {
    RenderErrorKind kind = RenderErrorKind::ZeroWidth;
    std::uint64_t left = 0;   // LengthMismatch: the expected count
    std::uint64_t right = 0;  // LengthMismatch: the count given

    static RenderError length_mismatch(std::uint64_t left, std::uint64_t right) {
        return {RenderErrorKind::LengthMismatch, left, right};
    }
    std::string text() const;
    friend bool operator==(const RenderError&, const RenderError&) = default;
};

}  // namespace raster_kit
