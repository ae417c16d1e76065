#pragma once
// Colours: premultiplied sRGB bytes end to end, red in the low byte.

#include <array>
#include <cstdint>

namespace toolkit {

// sRGB byte -> linear-light value in 0..1 (table lookup).
float linear_from_srgb_byte(std::uint8_t srgb);
// Linear-light value -> sRGB byte, rounded; values outside 0..1 are clamped.
std::uint8_t srgb_byte_from_linear(float linear);

struct Color32 {
    // r, g, b, a in memory order; r, g, b already multiplied by alpha.
    std::array<std::uint8_t, 4> rgba{0, 0, 0, 0};

    static constexpr Color32 from_rgba_premultiplied(std::uint8_t r, std::uint8_t g, std::uint8_t b,
                                                     std::uint8_t a) {
        return Color32{{r, g, b, a}};
    }
    static constexpr Color32 from_rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
        return Color32{{r, g, b, 255}};
    }
    static constexpr Color32 from_gray(std::uint8_t l) { return Color32{{l, l, l, 255}}; }
    // Premultiplied white of the given alpha: all four bytes equal.
    static constexpr Color32 from_white_alpha(std::uint8_t a) { return Color32{{a, a, a, a}}; }
    static constexpr Color32 from_black_alpha(std::uint8_t a) { return Color32{{0, 0, 0, a}}; }
    // Straight-alpha sRGB colour -> premultiplied: each channel is decoded to linear
    // light, multiplied by alpha and encoded again (one 256 x 256 table).
    static Color32 from_srgba_unmultiplied(std::uint8_t r, std::uint8_t g, std::uint8_t b,
                                           std::uint8_t a);

    constexpr std::uint8_t r() const { return rgba[0]; }
    constexpr std::uint8_t g() const { return rgba[1]; }
    constexpr std::uint8_t b() const { return rgba[2]; }
    constexpr std::uint8_t a() const { return rgba[3]; }
    constexpr bool is_opaque() const { return rgba[3] == 255; }
    constexpr bool is_additive() const { return rgba[3] == 0; }
    constexpr bool is_transparent() const {
        return rgba[0] == 0 && rgba[1] == 0 && rgba[2] == 0 && rgba[3] == 0;
    }
    // Packed with red in the low byte.
    constexpr std::uint32_t to_u32() const {
        return std::uint32_t(rgba[0]) | std::uint32_t(rgba[1]) << 8 | std::uint32_t(rgba[2]) << 16 |
               std::uint32_t(rgba[3]) << 24;
    }
    static constexpr Color32 from_u32(std::uint32_t v) {
        return Color32{{std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16), std::uint8_t(v >> 24)}};
    }

    // Back to straight alpha (the inverse of from_srgba_unmultiplied up to rounding).
    std::array<std::uint8_t, 4> to_srgba_unmultiplied() const;
    // All four premultiplied channels scaled by `factor` in linear light.
    Color32 linear_multiply(float factor) const;
    // All four stored bytes scaled by `factor` (the cheap, perceptual fade).
    Color32 gamma_multiply(float factor) const;

    friend constexpr bool operator==(const Color32&, const Color32&) = default;

    static const Color32 TRANSPARENT;
    static const Color32 BLACK;
    static const Color32 WHITE;
};

inline constexpr Color32 Color32::TRANSPARENT{{0, 0, 0, 0}};
inline constexpr Color32 Color32::BLACK{{0, 0, 0, 255}};
inline constexpr Color32 Color32::WHITE{{255, 255, 255, 255}};

}  // namespace toolkit
