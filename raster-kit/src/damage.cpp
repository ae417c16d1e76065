#include "raster_kit/damage.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "numeric_core/numeric.hpp"

namespace raster_kit {
namespace {


PixelRect clip_pixels(const toolkit::Rect& c, float ppp, std::uint64_t width, std::uint64_t height) {
    const auto at = [](float v, std::uint64_t limit) {
        return std::min(limit, numeric_core::saturating_cast<std::uint64_t>(v));
    };
    return {at(std::floor(c.min.x * ppp), width), at(std::floor(c.min.y * ppp), height),
            at(std::ceil(c.max.x * ppp), width), at(std::ceil(c.max.y * ppp), height)};
}

// Whether a layer drawn again in place of another covers the same pixels
// the same way, so that only the triangles that differ need looking at.
bool in_place(const LayerIdentity& before, const LayerIdentity& after) {
    return std::memcmp(before.rect.data(), after.rect.data(), sizeof before.rect) == 0 &&
           before.mesh.texture_id == after.mesh.texture_id &&
           before.generation == after.generation;
}

// The part of a layer where its triangles differ from its predecessor's in
// place, a pixel wider on every side than their box; the whole layer when no
// box tells, nothing when no drawn triangle differs.
PixelRect changed_part(const LayerIdentity& before, const LayerIdentity& after, const PixelRect& whole) {
    const ChangedTriangles changed = changed_triangles(before.mesh, after.mesh);
    if (changed.kind == ChangedTriangles::Kind::None) return {};
    if (changed.kind == ChangedTriangles::Kind::Unknown) return whole;
    const auto low = [](float v, std::uint64_t lo, std::uint64_t hi) {
        const double p = std::floor(static_cast<double>(v)) - 1.0;
        return std::clamp(numeric_core::saturating_cast<std::uint64_t>(std::fmax(p, 0.0)), lo, hi);
    };
    const auto high = [](float v, std::uint64_t lo, std::uint64_t hi) {
        const double p = std::ceil(static_cast<double>(v)) + 1.0;
        return std::clamp(numeric_core::saturating_cast<std::uint64_t>(std::fmax(p, 0.0)), lo, hi);
    };
    return {low(changed.min_x, whole.x0, whole.x1), low(changed.min_y, whole.y0, whole.y1),
            high(changed.max_x, whole.x0, whole.x1), high(changed.max_y, whole.y0, whole.y1)};
}

}  // namespace

void FrameDamage::mark(const PixelRect& r) {
    if (r.empty()) return;
    const std::uint64_t col_end = std::min(across_, (r.x1 + tile_ - 1) / tile_);
    const std::uint64_t row_end = std::min(down_, (r.y1 + tile_ - 1) / tile_);
    for (std::uint64_t row = r.y0 / tile_; row < row_end; ++row) {
        for (std::uint64_t col = r.x0 / tile_; col < col_end; ++col) tiles_[row * across_ + col] = 1;
    }
}

void FrameDamage::update(std::span<const toolkit::ClippedPrimitive> primitives, float ppp, std::uint64_t width,
                         std::uint64_t height, const GenerationMap& generations, bool whole) {
    if (width != width_ || height != height_) {
        whole = true;
        layers_.clear();
        width_ = width;
        height_ = height;
        across_ = (width + tile_ - 1) / tile_;
        down_ = (height + tile_ - 1) / tile_;
    }
    tiles_.assign(across_ * down_, whole ? 1 : 0);
    // Placing a primitive depends on the scale too.
    const bool same_scale = std::memcmp(&ppp, &pixels_per_point_, sizeof ppp) == 0;
    pixels_per_point_ = ppp;

    by_index_.assign(primitives.size(), {nullptr, nullptr});
    for (auto& [id, layer] : layers_) {
        layer.seen = false;
        layer.superseded = false;
        if (id.index < by_index_.size()) by_index_[id.index] = {&id, &layer};
    }
    placed_.assign(primitives.size(), PixelRect{});
    const auto w = static_cast<float>(width), h = static_cast<float>(height);
    for (std::size_t i = 0; i < primitives.size(); ++i) {
        const toolkit::ClippedPrimitive& primitive = primitives[i];
        if (std::holds_alternative<toolkit::PaintCallback>(primitive.primitive)) {
            placed_[i] = clip_pixels(primitive.clip_rect, ppp, width, height);
            mark(placed_[i]);
            continue;
        }
        // Last frame's layer at this place, if it is still unclaimed.
        const auto [before_id, before] = by_index_[i];
        const auto* mesh = std::get_if<toolkit::Mesh>(&primitive.primitive);
        if (before != nullptr && same_scale && !before->seen && !before->superseded &&
            before_id->generation == generation_of(generations, mesh->texture_id) &&
            same_source(before->clip, before->source, primitive)) {
            before->seen = true;
            placed_[i] = before->rect;
            continue;
        }
        std::optional<LayerPlace> place = place_layer(i, primitive, ppp, false, w, h, generations, &spare_);
        if (!place) continue;
        const PixelRect rect = layer_pixels(place->identity.rect);
        placed_[i] = rect;
        if (const auto found = layers_.find(place->identity); found != layers_.end()) {
            found->second.seen = true;
            spare_ = std::move(place->identity.mesh);
            continue;
        }
        if (before != nullptr && !before->seen && !before->superseded && in_place(*before_id, place->identity)) {
            mark(changed_part(*before_id, place->identity, rect));
            before->superseded = true;
        } else {
            mark(rect);
        }
        layers_.emplace(std::move(place->identity), Layer{rect, true, false, primitive.clip_rect, *mesh});
    }
    for (auto it = layers_.begin(); it != layers_.end();) {
        if (it->second.seen) {
            ++it;
            continue;
        }
        // What it covered shows what lies under it now, unless its successor
        // at the same place already marked where the two differ.
        if (!it->second.superseded) mark(it->second.rect);
        it = layers_.erase(it);
    }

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
            const PixelRect run{first * tile_, y0, std::min(width, col * tile_), y1};
            const auto up = std::find_if(dirty_.begin(), dirty_.end(), [&](const PixelRect& r) {
                return r.y1 == run.y0 && r.x0 == run.x0 && r.x1 == run.x1;
            });
            if (up != dirty_.end()) up->y1 = run.y1;
            else dirty_.push_back(run);
        }
    }
}

}  // namespace raster_kit
