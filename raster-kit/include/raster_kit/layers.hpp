#pragma once
// Layers: every clipped primitive rasterised on its own into a bitmap just
// large enough for it, kept from frame to frame under an identity made of
// everything that decides its pixels, and the 64 × 64 tiles each one marks.
#include <array>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

#include "raster_kit/color.hpp"
#include "raster_kit/mesh.hpp"
#include "raster_kit/texture.hpp"
#include "toolkit/mesh.hpp"
#include "toolkit/pixel_buffer.hpp"

namespace raster_kit {

inline constexpr std::uint64_t TILE_SIZE = 64;
inline constexpr std::uint64_t MAX_LAYER_SIZE = 8192;    // wider or taller layers are not drawn
inline constexpr std::uint64_t LARGE_LAYER_SIZE = 4096;  // beyond this, 1/4-pixel set-up

// One byte per tile, row-major.
inline constexpr std::uint8_t TILE_DIRTY = 1;    // composited again this frame
inline constexpr std::uint8_t TILE_COVERED = 2;  // some layer has a pixel in it

// A tile id: row in the high 16 bits, column in the low.
constexpr std::uint32_t tile_id(std::uint32_t column, std::uint32_t row) noexcept { return row << 16 | column; }

struct LayerIdentity {
    PixelMesh mesh;
    std::array<float, 4> rect{};  // min x, min y, max x, max y before rounding
    std::uint64_t index = 0;       // the primitive's place in the frame
    std::uint64_t generation = 0;  // of the mesh's texture, 0 when it has none
    std::uint32_t hash = 0;        // not compared

    // Every word compared as raw bits (so 0.0 and -0.0 differ).
    friend bool operator==(const LayerIdentity& a, const LayerIdentity& b) noexcept;
};

struct LayerIdentityHash {
    std::size_t operator()(const LayerIdentity& id) const noexcept;
};

// A layer rectangle in whole frame-buffer pixels (max exclusive): every
// pixel whose centre it can cover.
struct PixelRect {
    std::uint64_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool empty() const noexcept { return x1 <= x0 || y1 <= y0; }
    friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

struct LayerRecord {
    toolkit::PixelBuffer bitmap;        // width × height, row-major
    std::vector<std::uint32_t> tiles;   // tile ids with a non-zero pixel, row by row
    std::uint64_t x = 0, y = 0, width = 0, height = 0;  // in frame-buffer pixels
    std::uint64_t index = 0;                              // composition order
    bool large = false;  // drawn with 1/4-pixel set-up
    bool seen = true;   // used in the current frame
    bool dirty = true;  // its pixels are new in the current frame
    // Repainted only inside a region: the pixels outside it are its
    // predecessor's, so only the pixels in `repainted` changed.
    bool partial = false;
    PixelRect repainted;      // in frame-buffer pixels
    bool superseded = false;  // a partial successor took its bitmap and its tiles' state
    OpaqueArea opaque;        // in the bitmap's pixels, all opaque: what lies under it never shows
    // What it was made from, so that the same primitive at the same place
    // next frame is known again without placing it.
    toolkit::Rect clip{};
    toolkit::Mesh source;
    std::uint64_t stamp = 0;  // the primitive's mesh's, naming what `source` holds (0: none)
};

using LayerCache = std::unordered_map<LayerIdentity, LayerRecord, LayerIdentityHash>;

// Bitmaps of layers that left the cache, handed to the next new layers: a
// changed layer then costs clearing warm memory instead of faulting in fresh
// pages. Layer jobs take from it concurrently.
class BitmapPool {
public:
    // A bitmap of `pixels` zeros, reusing a kept one of at least that size
    // (and not much larger) when there is one. Not `cleared`, a reused one
    // keeps whatever it held, for a caller that clears only what it reads.
    toolkit::PixelBuffer take(std::size_t pixels, bool cleared = true);
    // Keeps the bitmap while the kept ones stay within the limit.
    void give(toolkit::PixelBuffer bitmap);
    void set_limit(std::size_t bytes);
    std::size_t bytes() const;

private:
    mutable std::mutex mutex_;
    std::vector<toolkit::PixelBuffer> kept_;
    std::size_t bytes_ = 0;
    std::size_t limit_ = 0;
};

// What a layer job found for one primitive.
struct LayerJobResult {
    enum class Kind : std::uint8_t { Skipped, Hit, Rasterised };
    Kind kind = Kind::Skipped;
    LayerIdentity identity;            // Rasterised
    LayerRecord record;                // Rasterised
    LayerRecord* hit = nullptr;        // Hit: the cached record (stays put until the merge)
    std::uint64_t index = 0, x = 0, y = 0;  // Hit
};

// Last frame's layer at a primitive's place, which a changed primitive may
// repaint in part. A job writes only the record at its own index.
struct Predecessor {
    const LayerIdentity* identity = nullptr;
    LayerRecord* record = nullptr;
};

// Everything a layer job reads; nothing of it is written while jobs run but
// the predecessor at the job's own index.
struct LayerJobContext {
    std::uint64_t tiles_across = 0, tiles_down = 0;
    float width = 0.0f, height = 0.0f;  // of the frame buffer
    const TextureStore* textures = nullptr;
    const LayerCache* cache = nullptr;
    BitmapPool* bitmaps = nullptr;  // new layers' bitmaps; none: fresh ones
    SimdLevel level = SimdLevel::Scalar;
    bool swap_red_blue = false;
    float pixels_per_point = 1.0f;
    std::span<const Predecessor> predecessors;  // by primitive index; empty: every layer drawn whole
    // The frame's scale is the last frame's, so a predecessor made from the
    // same primitive is this primitive's layer.
    bool same_scale = false;
};

// Whether a primitive is, word for word (0.0 and -0.0 differ), a mesh made
// from `clip` and `source`.
bool same_source(const toolkit::Rect& clip, const toolkit::Mesh& source, const toolkit::ClippedPrimitive& primitive);

// A copy of the mesh in pixels (colours swapped when asked, triangles wound
// clockwise on screen); widens the running bounds by every position,
// ignoring NaN.
PixelMesh primitive_pixel_bounds(const toolkit::Mesh& mesh, bool swap_red_blue, float pixels_per_point,
                                 std::array<float, 2>& running_min, std::array<float, 2>& running_max);
// The same into `out`, whose lists keep their room.
void primitive_pixel_bounds(const toolkit::Mesh& mesh, bool swap_red_blue, float pixels_per_point,
                            std::array<float, 2>& running_min, std::array<float, 2>& running_max, PixelMesh& out);

LayerIdentity layer_identity(std::uint64_t index, const std::array<float, 4>& rect, PixelMesh mesh,
                             std::uint64_t generation);

// Where a clipped primitive's layer lies in a width × height frame and what
// decides its pixels: its identity (whose rect is the layer's rectangle
// before rounding) and the bounds of its positions.
struct LayerPlace {
    LayerIdentity identity;
    std::array<float, 2> lo{}, hi{};
};
// Nothing for a primitive that draws nothing: a callback, an empty mesh, an
// empty or non-finite clip, or bounds that miss the frame. The identity's
// mesh is built in `storage`'s lists when given (taken from it), so a caller
// that drops most identities again allocates nothing for them.
std::optional<LayerPlace> place_layer(std::uint64_t index, const toolkit::ClippedPrimitive& primitive,
                                      float pixels_per_point, bool swap_red_blue, float width, float height,
                                      const GenerationMap& generations, PixelMesh* storage = nullptr);

PixelRect layer_pixels(const std::array<float, 4>& rect);

// Where the pixels of a mesh drawn again in place of `before`, under the
// same clip and texture, can differ from before's: the box (frame-buffer
// pixels, floats) of the triangles that differ, old and new. The triangles
// before and after the changed run are the same, so every pixel outside the
// box meets the same triangles in the same order.
struct ChangedTriangles {
    enum class Kind : std::uint8_t { None, Box, Unknown };  // Unknown: no finite box says it
    Kind kind = Kind::Unknown;
    float min_x = 0.0f, min_y = 0.0f, max_x = 0.0f, max_y = 0.0f;
};
ChangedTriangles changed_triangles(const PixelMesh& before, const PixelMesh& after);
// The same for meshes in points, drawn under the same clip and texture at the
// same scale: the box is in points.
ChangedTriangles changed_triangles(const toolkit::Mesh& before, const toolkit::Mesh& after);

// A region of a layer's bitmap (in its own pixels, max exclusive) whose
// pixels were drawn again, and the tile list that holds outside it.
struct RepaintedRegion {
    std::uint64_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    const std::vector<std::uint32_t>* tiles_outside = nullptr;
};

// Fills the record's tile list from its bitmap; with a region, only the
// tiles that meet it are looked at again.
void layer_tile_list(LayerRecord& record, std::uint64_t tiles_across, std::uint64_t tiles_down,
                     const RepaintedRegion* repainted = nullptr);

LayerJobResult render_layer_job(const LayerJobContext& context, std::uint64_t index,
                                const toolkit::ClippedPrimitive& primitive);

}  // namespace raster_kit
