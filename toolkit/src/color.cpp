#include "toolkit/color.hpp"

#include <algorithm>
#include <bit>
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

}  // namespace

float linear_from_srgb_byte(std::uint8_t srgb) { return decode_table()[srgb]; }

std::uint8_t srgb_byte_from_linear(float linear) {
    if (!(linear > 0.0f)) return 0;  // also NaN
    if (linear >= 1.0f) return 255;
    return numeric_core::saturating_byte(encode(linear) * 255.0f);
}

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
    // Themes fade the same few colours by the same few factors every frame,
    // and each channel costs a pow: the last results are kept per thread.
    struct Faded {
        std::uint32_t colour = 0, factor = 0;
        Color32 result;
        bool set = false;
    };
    thread_local std::array<Faded, 256> faded{};
    const auto colour_bits = std::bit_cast<std::uint32_t>(rgba), factor_bits = std::bit_cast<std::uint32_t>(factor);
    const std::uint32_t h = (colour_bits * 0x9e3779b1u) ^ (factor_bits * 0x85ebca6bu);
    Faded& slot = faded[(h ^ (h >> 16)) & (faded.size() - 1)];
    if (slot.set && slot.colour == colour_bits && slot.factor == factor_bits) return slot.result;
    auto ch = [&](std::uint8_t c) { return srgb_byte_from_linear(linear_from_srgb_byte(c) * factor); };
    const Color32 result =
        from_rgba_premultiplied(ch(r()), ch(g()), ch(b()), numeric_core::saturating_byte(float(a()) * factor));
    slot = {colour_bits, factor_bits, result, true};
    return result;
}

Color32 Color32::gamma_multiply(float factor) const {
    auto ch = [&](std::uint8_t c) { return numeric_core::saturating_byte(float(c) * factor); };
    return from_rgba_premultiplied(ch(r()), ch(g()), ch(b()), ch(a()));
}

}  // namespace toolkit
