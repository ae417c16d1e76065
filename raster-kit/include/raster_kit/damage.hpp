#pragma once
// What changed between two frames drawn by another renderer (the shell's
// OpenGL one, which keeps its last frame): the primitives are placed and
// compared as the layer cache compares them, and each changed one marks the
// tiles of its rectangle, or of the part of it where its triangles
// differ from its predecessor's at the same place. With no bitmap to say
// which of a layer's pixels are set, a layer covers its whole rectangle.
#include <cstdint>
#include <span>
#include <unordered_map>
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
    // every tile (the kept picture was lost); a new size does so too.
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
    struct Layer {
        PixelRect rect;
        bool seen = true;
        bool superseded = false;  // its successor at the same index marked where they differ
        // What it was made from, so that the same primitive at the same place
        // is known again without placing it.
        toolkit::Rect clip;
        toolkit::Mesh source;
    };
    void mark(const PixelRect& rect);

    std::unordered_map<LayerIdentity, Layer, LayerIdentityHash> layers_;
    std::vector<std::pair<const LayerIdentity*, Layer*>> by_index_;
    std::vector<PixelRect> placed_;
    PixelMesh spare_;  // the lists of the last identity that was found again, for the next
    std::vector<std::uint8_t> tiles_;  // 1: dirty
    std::vector<PixelRect> dirty_;
    std::uint64_t tile_;
    float pixels_per_point_ = 0.0f;
    std::uint64_t width_ = 0, height_ = 0, across_ = 0, down_ = 0, dirty_tiles_ = 0;
};

}  // namespace raster_kit
