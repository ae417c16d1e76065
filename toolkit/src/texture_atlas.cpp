/*
 * Keeps one growing image in which many small coverage bitmaps share space, and reports which part
 * changed since it was last asked. A caller reserves a region with allocate, fills it with
 * write_coverage and collects the change with take_delta. The packer works on the full maximum
 * height from the start, while the pixel buffer grows behind it as regions land lower down. Growth
 * makes the next delta the whole image; plain writes just widen a dirty box.
 */
#include "toolkit/texture_atlas.hpp"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <vector>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wunused-function"
#define STB_RECT_PACK_IMPLEMENTATION
#define STBRP_STATIC
#include <stb_rect_pack.h>
#pragma GCC diagnostic pop

namespace toolkit {

// The stb context holds pointers into nodes and into itself, so neither may move once the target
// is initialised. Living behind a unique_ptr, both stay put when the atlas is moved.
struct TextureAtlas::Packer {
    stbrp_context context{};
    std::vector<stbrp_node> nodes;
};

TextureAtlas::TextureAtlas(std::size_t width, std::size_t max_height)
    : packer_(std::make_unique<Packer>()), max_height_(max_height) {
    packer_->nodes.resize(width);
    // One node per texel column lets the packer place rects at exact widths.
    stbrp_init_target(&packer_->context, int(width), int(max_height), packer_->nodes.data(), int(width));
    image_.size = {width, 0};
    // Creates the first 16 rows, which also sets full_dirty_, so the first delta carries the whole
    // image.
    ensure_height(16);
    // Texel (0, 0) is white: WHITE_UV samples it (clamped at the corner).
    // The first region packed is placed there, so the discs' block (or the
    // white texel alone, in an atlas too narrow for it) starts at (0, 0).
    const bool discs = width > DISC_BLOCK[0];
    auto white = discs ? allocate(DISC_BLOCK[0], DISC_BLOCK[1]) : allocate(1, 1);
    if (!white) return;
    assert((*white)[0] == 0 && (*white)[1] == 0);
    // Written without mark_dirty: full_dirty_ is still set from the growth above and covers it.
    image_.pixels[0] = Color32::WHITE;
    if (discs) write_discs();
}

// Coverage falls from 1 to 0 over the one texel around the radius. With w = 5 and r = 2 the middle
// is at 2, so the texel at x = 0, y = 2 lies at distance 2 and gets 0.5, stored as 128; a corner
// at 2.83 gets 0.
void TextureAtlas::write_discs() {
    std::vector<std::uint8_t> coverage;
    for (const PreparedDisc& d : PREPARED_DISCS) {
        coverage.assign(d.w * d.w, 0);
        const float c = 0.5f * float(d.w - 1);  // the middle texel's offset
        for (std::size_t y = 0; y < d.w; ++y) {
            for (std::size_t x = 0; x < d.w; ++x) {
                const float dx = float(x) - c, dy = float(y) - c;
                const float a = std::clamp(d.r + 0.5f - std::sqrt(dx * dx + dy * dy), 0.0f, 1.0f);
                coverage[y * d.w + x] = std::uint8_t(std::round(255.0f * a));
            }
        }
        write_coverage(d.pos, d.w, d.w, coverage.data(), std::ptrdiff_t(d.w));
    }
}

// Defaulted here because unique_ptr needs the complete Packer to destroy it.
TextureAtlas::~TextureAtlas() = default;
TextureAtlas::TextureAtlas(TextureAtlas&&) noexcept = default;
TextureAtlas& TextureAtlas::operator=(TextureAtlas&&) noexcept = default;

// Doubles from 16 up, so a need of 40 gives 64. The width never changes, so rows added at the end
// leave the existing texels at their offsets.
void TextureAtlas::ensure_height(std::size_t needed) {
    std::size_t h = std::max<std::size_t>(image_.size[1], 16);
    while (h < needed) h *= 2;
    if (h == image_.size[1]) return;
    image_.pixels.resize(image_.size[0] * h, Color32::TRANSPARENT);
    image_.size[1] = h;
    full_dirty_ = true;
}

// Each region is packed one texel wider and taller than asked, which keeps linear sampling at its
// right and bottom edges off the neighbours. Returns nothing when the region does not fit.
std::optional<std::array<std::size_t, 2>> TextureAtlas::allocate(std::size_t w, std::size_t h) {
    stbrp_rect r{};
    r.w = int(w + 1);
    r.h = int(h + 1);
    if (w + 1 > image_.size[0] || !stbrp_pack_rects(&packer_->context, &r, 1) || !r.was_packed) return std::nullopt;
    const auto x = std::size_t(r.x);
    const auto y = std::size_t(r.y);
    if (y + h > max_height_) return std::nullopt;
    ensure_height(y + h + 1);
    return std::array<std::size_t, 2>{x, y};
}

// Texels outside the image are never touched: a region that sticks out is dropped whole. The pitch
// is the signed byte step from one source row to the next.
void TextureAtlas::write_coverage(std::array<std::size_t, 2> pos, std::size_t w, std::size_t h,
                                  const std::uint8_t* rows, std::ptrdiff_t pitch) {
    if (w == 0 || h == 0 || pos[0] + w > image_.size[0] || pos[1] + h > image_.size[1]) return;
    for (std::size_t y = 0; y < h; ++y) {
        const std::uint8_t* src = rows + std::ptrdiff_t(y) * pitch;
        Color32* dst = &image_.pixels[(pos[1] + y) * image_.size[0] + pos[0]];
        for (std::size_t x = 0; x < w; ++x) dst[x] = Color32::from_white_alpha(src[x]);
    }
    mark_dirty(pos[0], pos[1], pos[0] + w, pos[1] + h);
}

// The box is half open and empty when its x edges meet. Otherwise it grows to the bounding box:
// {0, 0, 4, 4} and {10, 2, 12, 6} give {0, 0, 12, 6}.
void TextureAtlas::mark_dirty(std::size_t x0, std::size_t y0, std::size_t x1, std::size_t y1) {
    if (dirty_[0] == dirty_[2]) {
        dirty_ = {x0, y0, x1, y1};
        return;
    }
    dirty_ = {std::min(dirty_[0], x0), std::min(dirty_[1], y0), std::max(dirty_[2], x1), std::max(dirty_[3], y1)};
}

// Taking a delta clears the dirty state, so the caller must apply each one. A delta without a
// position replaces the whole texture, and it swallows any pending box.
std::optional<ImageDelta> TextureAtlas::take_delta() {
    TextureOptions options;  // linear, clamped
    if (full_dirty_) {
        full_dirty_ = false;
        dirty_ = {0, 0, 0, 0};
        return ImageDelta{image_, options, std::nullopt};
    }
    if (dirty_[0] == dirty_[2]) return std::nullopt;
    // Copied out before the reset on the next line.
    const auto [x0, y0, x1, y1] = dirty_;
    dirty_ = {0, 0, 0, 0};
    ImageDelta d;
    d.options = options;
    d.pos = std::array<std::size_t, 2>{x0, y0};
    d.image.size = {x1 - x0, y1 - y0};
    d.image.pixels.reserve(d.image.size[0] * d.image.size[1]);
    for (std::size_t y = y0; y < y1; ++y) {
        const Color32* row = &image_.pixels[y * image_.size[0]];
        d.image.pixels.insert(d.image.pixels.end(), row + x0, row + x1);
    }
    return d;
}

}  // namespace toolkit
