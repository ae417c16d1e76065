/*
 * Finds the parts of a frame that need drawing again by comparing each primitive with the one at
 * the same index in the previous call. Differences mark tiles in a grid laid over the frame, and
 * the marked tiles are then gathered into the rectangles of dirty_. The layers and their count
 * carry over from call to call, so the result of one update depends on the lists given before it.
 */
#include "raster_kit/damage.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "numeric_core/numeric.hpp"

namespace raster_kit {
namespace {

// Rounds outwards so a partly covered pixel counts: at scale 1.5, a clip from x 10.3 to 20.1 spans
// 15.45 to 30.15 and gives pixels 15 to 31, the end exclusive.
PixelRect clip_pixels(const toolkit::Rect& c, float ppp, std::uint64_t width, std::uint64_t height) {
    const auto at = [](float v, std::uint64_t limit) {
        return std::min(limit, numeric_core::saturating_cast<std::uint64_t>(v));
    };
    return {at(std::floor(c.min.x * ppp), width), at(std::floor(c.min.y * ppp), height),
            at(std::ceil(c.max.x * ppp), width), at(std::ceil(c.max.y * ppp), height)};
}

// Whole pixels around a box of frame-buffer pixels (floats), a pixel wider on
// every side (coverage is decided at pixel centres), inside `within`.
PixelRect box_pixels(float x0, float y0, float x1, float y1, const PixelRect& within) {
    const auto low = [](float v, std::uint64_t lo, std::uint64_t hi) {
        // Doubles keep the extra pixel exact above 2^24, where floats no longer hold every
        // integer. With v = 10.4 this gives 9, and the upper bound below gives 12. The fmax turns
        // negative values and NaN into 0.
        const double p = std::floor(static_cast<double>(v)) - 1.0;
        return std::clamp(numeric_core::saturating_cast<std::uint64_t>(std::fmax(p, 0.0)), lo, hi);
    };
    const auto high = [](float v, std::uint64_t lo, std::uint64_t hi) {
        const double p = std::ceil(static_cast<double>(v)) + 1.0;
        return std::clamp(numeric_core::saturating_cast<std::uint64_t>(std::fmax(p, 0.0)), lo, hi);
    };
    return {low(x0, within.x0, within.x1), low(y0, within.y0, within.y1), high(x1, within.x0, within.x1),
            high(y1, within.y0, within.y1)};
}

// Where a mesh can draw: its positions' box inside its clip and the frame;
// nothing for an empty mesh or a box no finite number bounds.
PixelRect mesh_pixels(const toolkit::Mesh& mesh, const PixelRect& clip, float ppp) {
    if (mesh.vertices.empty() || mesh.indices.empty() || clip.empty()) return {};
    constexpr float BIG = std::numeric_limits<float>::max();
    // The box starts inside out, so when every position is NaN, hi stays below lo and the check
    // after the loop returns an empty rectangle.
    float lo_x = BIG, lo_y = BIG, hi_x = -BIG, hi_y = -BIG;
    for (const toolkit::Vertex& v : mesh.vertices) {
        // A NaN leaves the box as it is.
        lo_x = numeric_core::nan_min(lo_x, v.pos.x * ppp);
        lo_y = numeric_core::nan_min(lo_y, v.pos.y * ppp);
        hi_x = numeric_core::nan_max(hi_x, v.pos.x * ppp);
        hi_y = numeric_core::nan_max(hi_y, v.pos.y * ppp);
    }
    if (!std::isfinite(lo_x) || !std::isfinite(lo_y) || !std::isfinite(hi_x) || !std::isfinite(hi_y) ||
        hi_x < lo_x || hi_y < lo_y) {
        return {};
    }
    const auto at = [](float v, std::uint64_t lo, std::uint64_t hi) {
        return std::clamp(numeric_core::saturating_cast<std::uint64_t>(std::fmax(v, 0.0f)), lo, hi);
    };
    const PixelRect r{at(std::floor(lo_x), clip.x0, clip.x1), at(std::floor(lo_y), clip.y0, clip.y1),
                      at(std::ceil(hi_x), clip.x0, clip.x1), at(std::ceil(hi_y), clip.y0, clip.y1)};
    return r.empty() ? PixelRect{} : r;
}

}  // namespace

void FrameDamage::mark(const PixelRect& r) {
    // Without this an empty rectangle could still mark a tile: with 64-pixel tiles, x0 = x1 = 70
    // gives columns 1 up to 2.
    if (r.empty()) return;
    // The end rounds up to take in a partly covered tile: x from 70 to 129 with 64-pixel tiles
    // marks columns 1 and 2. The cap matters after the frame shrinks, when an old layer's
    // rectangle can reach past the new grid.
    const std::uint64_t col_end = std::min(across_, (r.x1 + tile_ - 1) / tile_);
    const std::uint64_t row_end = std::min(down_, (r.y1 + tile_ - 1) / tile_);
    for (std::uint64_t row = r.y0 / tile_; row < row_end; ++row) {
        for (std::uint64_t col = r.x0 / tile_; col < col_end; ++col) tiles_[row * across_ + col] = 1;
    }
}

void FrameDamage::update(std::span<const toolkit::ClippedPrimitive> primitives, float ppp, std::uint64_t width,
                         std::uint64_t height, const GenerationMap& generations, bool whole) {
    // Placing a primitive depends on the scale too.
    if (width != width_ || height != height_ || std::memcmp(&ppp, &pixels_per_point_, sizeof ppp) != 0) {
        whole = true;
        width_ = width;
        height_ = height;
        across_ = (width + tile_ - 1) / tile_;
        down_ = (height + tile_ - 1) / tile_;
        pixels_per_point_ = ppp;
    }
    // Even when every tile is already marked, the loop below still runs, because it records the
    // layers that the next call compares against.
    tiles_.assign(across_ * down_, whole ? 1 : 0);
    if (layers_.size() < primitives.size()) layers_.resize(primitives.size());
    placed_.assign(primitives.size(), PixelRect{});
    for (std::size_t i = 0; i < primitives.size(); ++i) {
        const toolkit::ClippedPrimitive& primitive = primitives[i];
        Layer& before = layers_[i];
        // layers_ never shrinks here, so a slot at or past count_ may hold a layer from an older
        // frame and must not be compared.
        const bool known = i < count_;
        const PixelRect clip = clip_pixels(primitive.clip_rect, ppp, width, height);
        const auto* mesh = std::get_if<toolkit::Mesh>(&primitive.primitive);
        // Anything but a mesh is marked on every call, with its former place. Clearing the mesh
        // flag stops a later mesh at this index from being compared with stale lists.
        if (mesh == nullptr) {
            placed_[i] = clip;
            mark(clip);
            if (known) mark(before.rect);
            before.rect = clip;
            before.mesh = false;
            continue;
        }
        const std::uint64_t generation = generation_of(generations, mesh->texture_id);
        const bool comparable = known && before.mesh && before.generation == generation;
        const std::uint64_t stamp = mesh->stamp.of(*mesh);
        // A stamp names the lists kept when it was taken: no need to compare them.
        const bool untouched = comparable && stamp != 0 && stamp == before.stamp &&
                               before.source.texture_id == mesh->texture_id &&
                               std::memcmp(&before.clip, &primitive.clip_rect, sizeof before.clip) == 0;
        if (untouched || (comparable && same_source(before.clip, before.source, primitive))) {
            placed_[i] = before.rect;
            // The lists can be equal under a different stamp; keeping the new one lets the next
            // call take the cheaper stamp test.
            before.stamp = stamp;
            continue;
        }
        const PixelRect rect = mesh_pixels(*mesh, clip, ppp);
        placed_[i] = rect;
        // Drawn again under the same clip and texture, only the triangles
        // that differ can change a pixel.
        const ChangedTriangles changed =
            comparable && before.source.texture_id == mesh->texture_id &&
                    std::memcmp(&before.clip, &primitive.clip_rect, sizeof before.clip) == 0
                ? changed_triangles(before.source, *mesh)
                : ChangedTriangles{};
        if (changed.kind == ChangedTriangles::Kind::Box) {
            mark(box_pixels(changed.min_x * ppp, changed.min_y * ppp, changed.max_x * ppp, changed.max_y * ppp, clip));
        } else if (changed.kind == ChangedTriangles::Kind::Unknown) {
            // Both places are needed: the old one uncovers what lay beneath, the new one gets the
            // drawing. A kind that is neither Box nor Unknown marks nothing, yet the layer is
            // still stored.
            if (known) mark(before.rect);
            mark(rect);
        }
        before.rect = rect;
        before.mesh = true;
        before.generation = generation;
        before.stamp = stamp;
        before.clip = primitive.clip_rect;
        before.source.texture_id = mesh->texture_id;
        // The lists are copied, so the next comparison does not depend on the caller keeping this
        // mesh; assign reuses the storage the layer already has.
        before.source.indices.assign(mesh->indices.begin(), mesh->indices.end());
        before.source.vertices.assign(mesh->vertices.begin(), mesh->vertices.end());
    }
    // What the ones that are gone covered shows what lies under it now.
    for (std::size_t i = primitives.size(); i < count_; ++i) mark(layers_[i].rect);
    // Updated only now, since the loop above needs the previous count to find the layers that are
    // gone.
    count_ = primitives.size();

    // Runs of dirty tiles along each tile row, a run joined to the rectangle
    // above it when both span the same columns.
    dirty_.clear();
    dirty_tiles_ = 0;
    for (std::uint64_t row = 0; row < down_; ++row) {
        const std::uint64_t y0 = row * tile_, y1 = std::min(height, y0 + tile_);
        for (std::uint64_t col = 0; col < across_;) {
            if (tiles_[row * across_ + col] == 0) {
                ++col;
                continue;
            }
            const std::uint64_t first = col;
            while (col < across_ && tiles_[row * across_ + col] != 0) ++col;
            dirty_tiles_ += col - first;
            // The last column and row are cut at the frame's edge: tiles 1 and 2 of 64 pixels in a
            // frame 150 wide give x from 64 to 150, not 192.
            const PixelRect run{first * tile_, y0, std::min(width, col * tile_), y1};
            // Only a rectangle ending exactly where this row begins can grow, so a gap or a change
            // of columns starts a new one and no two rectangles overlap.
            const auto up = std::find_if(dirty_.begin(), dirty_.end(), [&](const PixelRect& r) {
                return r.y1 == run.y0 && r.x0 == run.x0 && r.x1 == run.x1;
            });
            if (up != dirty_.end()) up->y1 = run.y1;
            else dirty_.push_back(run);
        }
    }
}

}  // namespace raster_kit
