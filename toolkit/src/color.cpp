#include "toolkit/color.hpp"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cmath>

#include "numeric_core/numeric.hpp"

namespace toolkit {
namespace {

float decode(float s) {
    return s <= 0.04045f ? s / 12.92f : std::pow((s + 0.055f) / 1.055f, 2.4f);
}

float encode(float l) {
    return l <= 0.0031308f ? l * 12.92f : 1.055f * std::pow(l, 1.0f / 2.4f) - 0.055f;
}

// Function-local statics: built once on first use, thread-safe by the language.
const std::array<float, 256>& decode_table() {
    static const std::array<float, 256> table = [] {
        std::array<float, 256> t{};
        for (int i = 0; i < 256; ++i) t[i] = decode(float(i) / 255.0f);
        return t;
    }();
    return table;
}

// [alpha][channel] -> premultiplied byte.
const std::array<std::array<std::uint8_t, 256>, 256>& premultiply_table() {
    static const auto* table = [] {
        auto* t = new std::array<std::array<std::uint8_t, 256>, 256>{};
        const auto& lin = decode_table();
        for (int a = 0; a < 256; ++a) {
            const float fa = float(a) / 255.0f;
            for (int c = 0; c < 256; ++c) (*t)[a][c] = srgb_byte_from_linear(lin[c] * fa);
        }
        return t;
    }();
    return *table;
}

std::uint8_t encode_byte(float linear) { return numeric_core::saturating_byte(encode(linear) * 255.0f); }

// The encoded byte is a step function of the positive float's bits: the pow
// is needed only to find the 255 steps, and a lookup then gives the same byte.
// Buckets of 2^16 float bit patterns are 1/128 of an octave wide, narrower
// than the closest two steps (0.9 % apart, next to 1.0), so a bucket holds at
// most one step.
struct EncodeTable {
    static constexpr std::uint32_t FIRST_BITS = 0x39000000u;  // 2^-13: every smaller value encodes to 0
    static constexpr std::uint32_t END_BITS = 0x3f800000u;    // 1.0
    static constexpr int BUCKET_SHIFT = 16;
    static constexpr std::size_t BUCKETS = (END_BITS - FIRST_BITS) >> BUCKET_SHIFT;
    std::array<std::uint8_t, BUCKETS> base{};   // the byte at the bucket's first value
    std::array<std::uint32_t, BUCKETS> step{};  // the first bits of the next byte, past the bucket if none
};

const EncodeTable& encode_table() {
    static const auto* table = [] {
        auto* t = new EncodeTable;
        const auto byte_at = [](std::uint32_t bits) { return encode_byte(std::bit_cast<float>(bits)); };
        // steps[k]: the smallest bits in range that encode to k or more.
        std::array<std::uint32_t, 257> steps{};
        steps[256] = EncodeTable::END_BITS;
        for (int k = 1; k < 256; ++k) {
            std::uint32_t lo = EncodeTable::FIRST_BITS, hi = EncodeTable::END_BITS;
            while (lo < hi) {
                const std::uint32_t mid = lo + (hi - lo) / 2;
                if (byte_at(mid) >= k) hi = mid; else lo = mid + 1;
            }
            steps[std::size_t(k)] = lo;
        }
        int k = byte_at(EncodeTable::FIRST_BITS);
        for (std::size_t i = 0; i < EncodeTable::BUCKETS; ++i) {
            const std::uint32_t first = EncodeTable::FIRST_BITS + (std::uint32_t(i) << EncodeTable::BUCKET_SHIFT);
            const std::uint32_t end = first + (1u << EncodeTable::BUCKET_SHIFT);
            while (k < 255 && steps[std::size_t(k) + 1] <= first) ++k;
            t->base[i] = std::uint8_t(k);
            t->step[i] = steps[std::size_t(k) + 1] < end ? steps[std::size_t(k) + 1] : end;
            assert((k >= 254 || steps[std::size_t(k) + 2] >= end) && "two steps in one bucket");
        }
        return t;
    }();
    return *table;
}

inline std::uint8_t encode_with(const EncodeTable& t, float linear) {
    if (!(linear > 0.0f)) return 0;  // also NaN
    if (linear >= 1.0f) return 255;
    const auto bits = std::bit_cast<std::uint32_t>(linear);
    if (bits < EncodeTable::FIRST_BITS) return 0;
    const std::uint32_t i = (bits - EncodeTable::FIRST_BITS) >> EncodeTable::BUCKET_SHIFT;
    return std::uint8_t(t.base[i] + (bits >= t.step[i]));
}

}  // namespace

float linear_from_srgb_byte(std::uint8_t srgb) { return decode_table()[srgb]; }

std::uint8_t srgb_byte_from_linear(float linear) { return encode_with(encode_table(), linear); }

Color32 Color32::from_srgba_unmultiplied(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
    if (a == 255) return from_rgb(r, g, b);
    if (a == 0) return TRANSPARENT;
    const auto& row = premultiply_table()[a];
    return from_rgba_premultiplied(row[r], row[g], row[b], a);
}

std::array<std::uint8_t, 4> Color32::to_srgba_unmultiplied() const {
    const std::uint8_t alpha = a();
    if (alpha == 255) return rgba;
    if (alpha == 0) return {0, 0, 0, 0};
    const float fa = float(alpha) / 255.0f;
    auto un = [&](std::uint8_t c) { return srgb_byte_from_linear(linear_from_srgb_byte(c) / fa); };
    return {un(r()), un(g()), un(b()), alpha};
}

Color32 Color32::linear_multiply(float factor) const {
    const auto& lin = decode_table();
    const EncodeTable& enc = encode_table();
    auto ch = [&](std::uint8_t c) { return encode_with(enc, lin[c] * factor); };
    return from_rgba_premultiplied(ch(r()), ch(g()), ch(b()), numeric_core::saturating_byte(float(a()) * factor));
}

Color32 Color32::gamma_multiply(float factor) const {
    auto ch = [&](std::uint8_t c) { return numeric_core::saturating_byte(float(c) * factor); };
    return from_rgba_premultiplied(ch(r()), ch(g()), ch(b()), ch(a()));
}

}  // namespace toolkit
