#pragma once
// The managed texture 0: a white texel for untextured shapes plus glyph
// bitmaps, packed with stb_rect_pack into a fixed width and a height that grows.
// Changes leave as partial updates; growth re-uploads the whole image.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

#include "toolkit/mesh.hpp"

namespace toolkit {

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
    void mark_dirty(std::size_t x0, std::size_t y0, std::size_t x1, std::size_t y1);

    std::unique_ptr<Packer> packer_;
    ColorImage image_;
    std::size_t max_height_;
    bool full_dirty_ = true;
    std::array<std::size_t, 4> dirty_{0, 0, 0, 0};  // x0, y0, x1, y1 (exclusive); empty when x0 == x1
};

}  // namespace toolkit
