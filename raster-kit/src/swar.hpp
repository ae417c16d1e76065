#pragma once
// One pixel as four 16-bit lanes of a 64-bit word: the scalar level's way of
// doing the blend arithmetic on all four bytes at once.
#include <cstdint>

namespace raster_kit::swar {

inline constexpr std::uint64_t LANES = 0x00ff00ff00ff00ffull;
inline constexpr std::uint64_t ROUND = 0x0080008000800080ull;
inline constexpr std::uint64_t LOW_BITS = 0x0001000100010001ull;

constexpr std::uint64_t spread(std::uint32_t pixel) noexcept {
    std::uint64_t x = pixel;
    x = (x | x << 16) & 0x0000ffff0000ffffull;
    return (x | x << 8) & LANES;
}

constexpr std::uint32_t pack(std::uint64_t lanes) noexcept {
    std::uint64_t x = lanes;
    x = (x | x >> 8) & 0x0000ffff0000ffffull;
    return static_cast<std::uint32_t>(x | x >> 16);
}

// Lanes of at most 510 limited to 255.
constexpr std::uint64_t saturate(std::uint64_t lanes) noexcept {
    return (lanes | ((lanes >> 8) & LOW_BITS) * 0xff) & LANES;
}

// mul_div_255 of every lane by one factor of at most 255: each lane stays
// below 2^16 at every step, so no carry crosses into the next.
constexpr std::uint64_t mul_div_255(std::uint64_t lanes, std::uint32_t factor) noexcept {
    const std::uint64_t t = lanes * factor + ROUND;
    return ((t + ((t >> 8) & LANES)) >> 8) & LANES;
}

// over() with the source already spread and its 255 − alpha given.
constexpr std::uint32_t over(std::uint64_t src, std::uint32_t inverse_alpha, std::uint32_t dst) noexcept {
    return pack(saturate(src + mul_div_255(spread(dst), inverse_alpha)));
}

// Byte-wise saturating add (the alpha-0 blend).
constexpr std::uint32_t add_saturating(std::uint32_t a, std::uint32_t b) noexcept {
    return pack(saturate(spread(a) + spread(b)));
}

}  // namespace raster_kit::swar
