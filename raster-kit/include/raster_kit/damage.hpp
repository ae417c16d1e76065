#pragma once
// What changed between two frames drawn by another renderer (the shell's
// OpenGL one, which keeps its last frame): each primitive is compared with
// the last frame's at the same place (a mesh that still carries the stamp
// its kept copy was taken under is that copy, uncompared), and each changed
// one marks the tiles of where it and its predecessor drew, or, drawn again
// under the same clip and texture, those of the part where their triangles
// differ. With no bitmap to say which of a primitive's pixels are set, it
// covers the whole rectangle of its positions inside its clip.
#include <cstdint>
#include <span>
#include <vector>

#include "raster_kit/layers.hpp"
#include "raster_kit/texture.hpp"
#include "toolkit/output.hpp"

namespace raster_kit {

class FrameDamage {
public:
    // Square tiles of `tile_size` pixels: smaller ones redraw fewer pixels
    // around a small change in more rectangles.
    explicit FrameDamage(std::uint64_t tile_size = TILE_SIZE) : tile_(tile_size < 1 ? 1 : tile_size) {}

    // Compares this frame's primitives with the last frame's. `whole` marks
    // every tile (the kept picture was lost); a new size or scale does so too.
    void update(std::span<const toolkit::ClippedPrimitive> primitives, float pixels_per_point, std::uint64_t width,
                std::uint64_t height, const GenerationMap& generations, bool whole);

    // Disjoint rectangles of whole tiles (cut at the frame's edge) that hold
    // every pixel that may differ from the last frame's, rows top first.
    const std::vector<PixelRect>& dirty() const noexcept { return dirty_; }
    // Where each primitive of this frame can draw, by its index (empty: it
    // draws nothing). A paint callback's is its clip, and it is dirty every
    // frame: nothing tells what it draws.
    const std::vector<PixelRect>& placed() const noexcept { return placed_; }
    std::uint64_t dirty_tile_count() const noexcept { return dirty_tiles_; }

private:
    // Last frame's primitive at one index, as much of it as tells whether
    // this frame's is the same.
    struct Layer {
        PixelRect rect;  // where it could draw
        bool mesh = false;  // else a callback or nothing
        std::uint64_t generation = 0;  // of the mesh's texture
        std::uint64_t stamp = 0;       // the mesh's, naming what `source` holds (0: none)
        toolkit::Rect clip;
        toolkit::Mesh source;
    };
    void mark(const PixelRect& rect);

    // Never shrinks: those past `count_` keep their lists' room for later frames.
    std::vector<Layer> layers_;
    std::size_t count_ = 0;
    std::vector<PixelRect> placed_;
    std::vector<std::uint8_t> tiles_;  // 1: dirty
    std::vector<PixelRect> dirty_;
    std::uint64_t tile_;
    float pixels_per_point_ = 0.0f;
    std::uint64_t width_ = 0, height_ = 0, across_ = 0, down_ = 0, dirty_tiles_ = 0;
};

}  // namespace raster_kit
