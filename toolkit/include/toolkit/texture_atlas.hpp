#pragma once
// The managed texture 0: a white texel for untextured shapes, a ladder of
// small anti-aliased discs, then glyph bitmaps, packed with stb_rect_pack
// into a fixed width and a height that grows. Changes leave as partial
// updates; growth re-uploads the whole image.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

#include "toolkit/mesh.hpp"

namespace toolkit {

// A disc of radius `r` texels, centred on the middle texel of a w x w
// square whose top-left texel is `pos`. Coverage is a linear ramp over one
// texel centred on the radius (as a feathered edge), and the square's
// outer ring is empty, so a quad over the inner (w - 1) x (w - 1) texels,
// filtered linearly, draws the whole disc and nothing outside it.
struct PreparedDisc {
    float r;
    std::array<std::size_t, 2> pos;
    std::size_t w;
};

// Radii in steps of sqrt 2 from half a texel to 8, at fixed places: every
// atlas at least DISC_BLOCK wide (plus its texel of margin) holds them,
// made before any glyph, with the white texel at (0, 0) in their block.
inline constexpr std::size_t DISC_COUNT = 9;
inline constexpr std::array<std::size_t, 2> DISC_BLOCK{53, 31};
inline constexpr std::array<PreparedDisc, DISC_COUNT> PREPARED_DISCS = [] {
    constexpr std::array<float, DISC_COUNT> radii{0.5f, 0.70710678f, 1.0f, 1.41421356f, 2.0f,
                                                  2.82842712f, 4.0f, 5.65685425f, 8.0f};
    std::array<PreparedDisc, DISC_COUNT> discs{};
    // One shelf right of the white texel, the two largest on a second one:
    // both fit an atlas 64 texels wide.
    std::size_t x = 2, y = 0, shelf = 0;
    for (std::size_t i = 0; i < DISC_COUNT; ++i) {
        const float r = radii[i];
        // Half a side: ceil(r + 1/2) texels (no constexpr ceil), where the ramp has ended.
        const auto whole = std::size_t(r + 0.5f);
        const std::size_t w = 2 * (whole + (float(whole) < r + 0.5f ? 1 : 0)) + 1;
        if (x + w > DISC_BLOCK[0]) {
            x = 0;
            y += shelf + 1;
            shelf = 0;
        }
        discs[i] = {r, {x, y}, w};
        x += w + 1;
        shelf = w > shelf ? w : shelf;
    }
    return discs;
}();
static_assert([] {
    for (const PreparedDisc& d : PREPARED_DISCS) {
        if (d.pos[0] + d.w > DISC_BLOCK[0] || d.pos[1] + d.w > DISC_BLOCK[1] || (d.pos[1] == 0 && d.pos[0] < 2)) return false;
    }
    return true;
}());

class TextureAtlas {
public:
    explicit TextureAtlas(std::size_t width = 1024, std::size_t max_height = 8192);
    ~TextureAtlas();
    TextureAtlas(TextureAtlas&&) noexcept;
    TextureAtlas& operator=(TextureAtlas&&) noexcept;

    // Top-left texel of a free w x h region (kept one texel apart from its
    // neighbours so linear filtering does not bleed), or none when full.
    std::optional<std::array<std::size_t, 2>> allocate(std::size_t w, std::size_t h);
    // Writes 8-bit coverage as premultiplied white.
    void write_coverage(std::array<std::size_t, 2> pos, std::size_t w, std::size_t h, const std::uint8_t* rows,
                        std::ptrdiff_t pitch);

    std::array<std::size_t, 2> size() const { return image_.size; }
    const ColorImage& image() const { return image_; }
    // What changed since the last call: none, the dirty region, or everything after growth.
    std::optional<ImageDelta> take_delta();

private:
    struct Packer;
    void ensure_height(std::size_t needed);
    void write_discs();
    void mark_dirty(std::size_t x0, std::size_t y0, std::size_t x1, std::size_t y1);

    std::unique_ptr<Packer> packer_;
    ColorImage image_;
    std::size_t max_height_;
    bool full_dirty_ = true;
    std::array<std::size_t, 4> dirty_{0, 0, 0, 0};  // x0, y0, x1, y1 (exclusive); empty when x0 == x1
};

}  // namespace toolkit
