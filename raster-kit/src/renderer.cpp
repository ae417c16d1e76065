#include "raster_kit/renderer.hpp"

#include <algorithm>
#include <bit>
#include <optional>

#include "sync_core/parallel_pool.hpp"

namespace raster_kit {
namespace {

constexpr std::uint64_t BAND_ROWS = TILE_SIZE;  // a band never crosses a tile row

std::uint64_t tiles_for(std::uint64_t pixels) { return (pixels + TILE_SIZE - 1) / TILE_SIZE; }

bool has_tile(const LayerRecord& layer, std::uint32_t id) {
    // Listed row by row, columns ascending: ascending ids.
    return std::binary_search(layer.tiles.begin(), layer.tiles.end(), id);
}

// Rebuilds the dirty part of one tile from transparent black and every
// layer listing the tile, in primitive order. The first such layer is copied
// in rather than blended: over transparent black, blending gives the source
// exactly. Every pixel is its own sum, so the part comes out as a whole
// tile's composite would have it.
void composite_tile(const RasterRenderer& r, std::uint32_t* frame, std::span<const LayerRecord* const> layers,
                    std::uint64_t column, std::uint64_t row) {
    const PixelRect& box = r.tile_boxes[row * r.tiles_across + column];
    const std::uint64_t x0 = box.x0, x1 = box.x1, y0 = box.y0, y1 = box.y1;
    const std::uint32_t id = tile_id(static_cast<std::uint32_t>(column), static_cast<std::uint32_t>(row));
    struct Part {
        std::uint64_t x0, x1, y0, y1;
    };
    // The layer's part of the box, or nothing.
    const auto part_of = [&](const LayerRecord& layer) -> std::optional<Part> {
        if (!has_tile(layer, id)) return std::nullopt;
        const Part p{std::max(x0, layer.x), std::min(x1, layer.x + layer.width), std::max(y0, layer.y),
                     std::min(y1, layer.y + layer.height)};
        if (p.x0 >= p.x1 || p.y0 >= p.y1) return std::nullopt;
        return p;
    };
    // The last layer that is opaque over the whole box hides every one before it.
    std::size_t next = 0;
    for (std::size_t i = layers.size(); i-- > 0;) {
        const LayerRecord& layer = *layers[i];
        const OpaqueArea& o = layer.opaque;
        if (!o.empty() && layer.x + o.x0 <= x0 && layer.x + o.x1 >= x1 && layer.y + o.y0 <= y0 &&
            layer.y + o.y1 >= y1 && has_tile(layer, id)) {
            next = i;
            break;
        }
    }
    std::optional<Part> first;
    for (; next < layers.size() && !first; ++next) first = part_of(*layers[next]);
    for (std::uint64_t y = y0; y < y1; ++y) {
        std::uint32_t* out = frame + y * r.width;
        if (!first || y < first->y0 || y >= first->y1) {
            std::fill(out + x0, out + x1, 0u);
            continue;
        }
        const LayerRecord& layer = *layers[next - 1];
        const std::uint32_t* src = layer.bitmap.data() + (y - layer.y) * layer.width + (first->x0 - layer.x);
        std::fill(out + x0, out + first->x0, 0u);
        std::copy(src, src + (first->x1 - first->x0), out + first->x0);
        std::fill(out + first->x1, out + x1, 0u);
    }
    for (; next < layers.size(); ++next) {
        const LayerRecord& layer = *layers[next];
        const std::optional<Part> p = part_of(layer);
        if (!p) continue;
        const std::uint32_t* src = layer.bitmap.data() + (p->y0 - layer.y) * layer.width + (p->x0 - layer.x);
        blend_rows(r.level, src, layer.width, frame + p->y0 * r.width + p->x0, r.width, p->x1 - p->x0, p->y1 - p->y0);
    }
}

// Blends one tile of the frame buffer over the target where a layer covers
// it; with a background, only a dirty tile's dirty part, painted with it
// first.
void convert_tile(const RasterRenderer& r, const SurfaceView& target, std::uint64_t t,
                  std::optional<std::uint32_t> background = std::nullopt) {
    const std::uint64_t band = t / r.tiles_across;
    std::uint64_t y0 = band * BAND_ROWS, y1 = std::min(r.height, y0 + BAND_ROWS);
    std::uint64_t x0 = (t % r.tiles_across) * TILE_SIZE, x1 = std::min(r.width, x0 + TILE_SIZE);
    if (background) {
        if (!(r.tile_flags[t] & TILE_DIRTY)) return;
        const PixelRect& box = r.tile_boxes[t];
        x0 = box.x0;
        x1 = box.x1;
        y0 = box.y0;
        y1 = box.y1;
        for (std::uint64_t y = y0; y < y1; ++y) {
            std::fill(target.pixels + y * target.width + x0, target.pixels + y * target.width + x1, *background);
        }
    }
    if (!(r.tile_flags[t] & TILE_COVERED)) return;
    blend_rows(r.level, r.frame_buffer.data() + y0 * r.width + x0, r.width, target.pixels + y0 * target.width + x0,
               target.width, x1 - x0, y1 - y0);
}

// Composites the dirty tiles of one band and hands every tile of it to
// finish_tile(tile), a dirty one right after, while it is still in the cache.
template <class FinishTile>
void composite_tile_band(const RasterRenderer& r, std::uint32_t* frame, std::span<const LayerRecord* const> layers,
                         std::uint64_t band, FinishTile&& finish_tile) {
    const std::uint64_t first = band * r.tiles_across;
    const std::uint64_t last = std::min<std::uint64_t>(first + r.tiles_across, r.tile_flags.size());
    for (std::uint64_t t = first; t < last; ++t) {
        if (r.tile_flags[t] & TILE_DIRTY) composite_tile(r, frame, layers, t % r.tiles_across, band);
        finish_tile(t);
    }
}

// Kept spare bitmaps between frames: at most two frames' worth.
std::size_t spare_limit(std::uint64_t width, std::uint64_t height) {
    return 2 * width * height * sizeof(std::uint32_t);
}

void resize_frame(RasterRenderer& r, std::uint64_t width, std::uint64_t height) {
    if (width == r.width && height == r.height) {
        r.resized = false;
        return;
    }
    // Transparent black where no layer lies: a frame composites only where
    // its layers changed, so every other pixel must already be right.
    r.frame_buffer.assign(width * height, 0);
    r.width = width;
    r.height = height;
    r.width_m1 = width - 1;
    r.height_m1 = height - 1;
    r.resized = true;
    // The layers come back in the new size, mostly as large as before: all
    // their bitmaps are kept for them, and the pool goes back to its limit
    // once the frame's layers are drawn.
    std::size_t bytes = 0;
    for (const auto& [id, layer] : r.layers) bytes += layer.bitmap.capacity() * sizeof(std::uint32_t);
    r.spare_bitmaps->set_limit(spare_limit(width, height) + bytes);
    for (auto& [id, layer] : r.layers) r.spare_bitmaps->give(std::move(layer.bitmap));
    r.layers.clear();
}

void merge_results(RasterRenderer& r, std::vector<LayerJobResult>& results) {
    for (LayerJobResult& res : results) {
        switch (res.kind) {
            case LayerJobResult::Kind::Hit:
                res.hit->seen = true;
                res.hit->dirty = false;
                res.hit->index = res.index;
                res.hit->x = res.x;
                res.hit->y = res.y;
                break;
            case LayerJobResult::Kind::Rasterised: {
                ++r.new_layer_count;
                const auto [at, inserted] = r.layers.try_emplace(std::move(res.identity));
                if (!inserted) r.spare_bitmaps->give(std::move(at->second.bitmap));
                at->second = std::move(res.record);
                break;
            }
            case LayerJobResult::Kind::Skipped: break;
        }
    }
}

// Marks every cached layer's tiles, and where in them its pixels changed;
// then drops the layers this frame did not use: what they covered is
// composited away.
bool mark_tiles(RasterRenderer& r) {
    r.tile_flags.assign(r.tiles_across * r.tiles_down, 0);
    r.tile_boxes.assign(r.tiles_across * r.tiles_down, PixelRect{});
    bool any_dirty = false;
    const auto mark = [&](std::uint64_t column, std::uint64_t row, const PixelRect& area) {
        const PixelRect part{std::max(area.x0, column * TILE_SIZE), std::max(area.y0, row * TILE_SIZE),
                             std::min({area.x1, column * TILE_SIZE + TILE_SIZE, r.width}),
                             std::min({area.y1, row * TILE_SIZE + TILE_SIZE, r.height})};
        if (part.empty()) return;
        const std::uint64_t t = row * r.tiles_across + column;
        PixelRect& box = r.tile_boxes[t];
        box = (r.tile_flags[t] & TILE_DIRTY)
                  ? PixelRect{std::min(box.x0, part.x0), std::min(box.y0, part.y0), std::max(box.x1, part.x1),
                              std::max(box.y1, part.y1)}
                  : part;
        r.tile_flags[t] |= TILE_DIRTY;
    };
    for (const auto& [id, layer] : r.layers) {
        // A superseded layer's pixels live on in its partial successor,
        // which marks where they changed.
        if (layer.superseded) continue;
        const bool changed = !layer.seen || (layer.dirty && !layer.partial);
        any_dirty |= changed || layer.dirty;
        const PixelRect whole{layer.x, layer.y, layer.x + layer.width, layer.y + layer.height};
        for (const std::uint32_t t : layer.tiles) {
            const std::uint64_t column = t & 0xffffu, row = t >> 16;
            r.tile_flags[row * r.tiles_across + column] |= TILE_COVERED;
            if (changed) mark(column, row, whole);
        }
        if (layer.seen && layer.dirty && layer.partial) {
            // Every tile the region meets: a pixel it cleared may leave a tile the layer no longer lists.
            const PixelRect& a = layer.repainted;
            const std::uint64_t col_end = std::min(r.tiles_across, (a.x1 + TILE_SIZE - 1) / TILE_SIZE);
            const std::uint64_t row_end = std::min(r.tiles_down, (a.y1 + TILE_SIZE - 1) / TILE_SIZE);
            for (std::uint64_t row = a.y0 / TILE_SIZE; row < row_end; ++row) {
                for (std::uint64_t column = a.x0 / TILE_SIZE; column < col_end; ++column) mark(column, row, a);
            }
        }
    }
    for (auto it = r.layers.begin(); it != r.layers.end();) {
        if (it->second.seen) {
            ++it;
            continue;
        }
        r.spare_bitmaps->give(std::move(it->second.bitmap));
        it = r.layers.erase(it);
    }
    return any_dirty;
}

// Draws the frame into the frame buffer; then finish_tile(tile) for every
// tile, each right after it is composited, while it is still in the cache.
template <class FinishTile>
void render_tiled(RasterRenderer& r, std::uint64_t width, std::uint64_t height,
                  std::span<const toolkit::ClippedPrimitive> primitives, const toolkit::TexturesDelta& delta,
                  float pixels_per_point, FinishTile&& finish_tile) {
    sync_core::ParallelPool& pool = sync_core::default_pool();
    r.new_layer_count = 0;
    r.composited_tile_count = 0;
    resize_frame(r, width, height);
    const bool same_scale = std::bit_cast<std::uint32_t>(pixels_per_point) == std::bit_cast<std::uint32_t>(r.pixels_per_point);
    r.pixels_per_point = pixels_per_point;
    for (auto& [id, layer] : r.layers) layer.seen = false;
    r.width_f = static_cast<float>(width);
    r.height_f = static_cast<float>(height);
    r.tiles_across = tiles_for(width);
    r.tiles_down = tiles_for(height);
    (void)apply_texture_delta(r.textures, delta.set);  // checked before the frame started

    // Last frame's layers by their place, for a primitive that changed to repaint in part.
    std::vector<Predecessor> predecessors(primitives.size());
    for (auto& [id, layer] : r.layers) {
        if (layer.index < predecessors.size()) predecessors[layer.index] = {&id, &layer};
    }
    const LayerJobContext context{r.tiles_across, r.tiles_down,          r.width_f, r.height_f,
                                  &r.textures,    &r.layers,             r.spare_bitmaps.get(),
                                  r.level,        r.swap_red_blue,       pixels_per_point,
                                  predecessors,   same_scale};
    std::vector<LayerJobResult> results(primitives.size());
    pool.for_each_index(primitives.size(),
                        [&](std::size_t i) { results[i] = render_layer_job(context, i, primitives[i]); });
    merge_results(r, results);
    if (r.resized) r.spare_bitmaps->set_limit(spare_limit(width, height));
    const bool any_dirty = mark_tiles(r);

    if (r.resized || r.new_layer_count > 0 || any_dirty) {
        std::vector<const LayerRecord*> sorted;
        sorted.reserve(r.layers.size());
        for (const auto& [id, layer] : r.layers) sorted.push_back(&layer);
        std::sort(sorted.begin(), sorted.end(), [](const LayerRecord* a, const LayerRecord* b) { return a->index < b->index; });
        std::uint32_t* frame = r.frame_buffer.data();
        pool.for_each_index(r.tiles_down,
                            [&](std::size_t band) { composite_tile_band(r, frame, sorted, band, finish_tile); });
        r.composited_tile_count = static_cast<std::uint64_t>(
            std::count_if(r.tile_flags.begin(), r.tile_flags.end(), [](std::uint8_t f) { return f & TILE_DIRTY; }));
    } else {
        pool.for_each_index(r.tiles_down, [&](std::size_t band) {
            const std::uint64_t first = band * r.tiles_across;
            const std::uint64_t last = std::min<std::uint64_t>(first + r.tiles_across, r.tile_flags.size());
            for (std::uint64_t t = first; t < last; ++t) finish_tile(t);
        });
    }
    free_textures(r.textures, delta.free);
}

}  // namespace

std::size_t renderer_memory(const RasterRenderer& r) {
    std::size_t bytes = r.frame_buffer.capacity() * sizeof(std::uint32_t) + r.tile_flags.capacity() +
                        r.tile_boxes.capacity() * sizeof(PixelRect) + r.spare_bitmaps->bytes();
    const auto mesh_bytes = [](const auto& mesh) {
        return mesh.vertices.capacity() * sizeof(toolkit::Vertex) + mesh.indices.capacity() * sizeof(std::uint32_t);
    };
    for (const auto& [id, layer] : r.layers) {
        bytes += layer.bitmap.capacity() * sizeof(std::uint32_t) + layer.tiles.capacity() * sizeof(std::uint32_t) +
                 mesh_bytes(id.mesh) + mesh_bytes(layer.source);
    }
    for (const auto& [id, t] : r.textures.textures) bytes += t.texels.capacity() * sizeof(std::uint32_t);
    return bytes;
}

RasterRenderer new_raster_renderer(bool swap_red_blue) {
    RasterRenderer r;
    r.swap_red_blue = swap_red_blue;
    r.textures.swap_red_blue = swap_red_blue;
    r.level = detect_simd_level();
    return r;
}

namespace {

std::expected<void, RenderError> check_frame(const RasterRenderer& r, const SurfaceView& target,
                                             const toolkit::TexturesDelta& delta, float pixels_per_point) {
    if (target.width == 0) return std::unexpected(RenderError{RenderErrorKind::ZeroWidth});
    if (target.height == 0) return std::unexpected(RenderError{RenderErrorKind::ZeroHeight});
    if (!(pixels_per_point > 0.0f)) return std::unexpected(RenderError{RenderErrorKind::NonPositiveScale});
    const std::uint64_t pixels = std::uint64_t(target.width) * std::uint64_t(target.height);
    if (pixels / target.width != target.height || pixels != target.length) {
        return std::unexpected(RenderError::length_mismatch(pixels, target.length));
    }
    return check_texture_delta(r.textures, delta.set);
}

}  // namespace

std::expected<void, RenderError> render_primitives(RasterRenderer& r, const SurfaceView& target,
                                                   std::span<const toolkit::ClippedPrimitive> primitives,
                                                   const toolkit::TexturesDelta& delta, float pixels_per_point) {
    if (auto ok = check_frame(r, target, delta, pixels_per_point); !ok) return ok;
    render_tiled(r, target.width, target.height, primitives, delta, pixels_per_point,
                 [&](std::uint64_t t) { convert_tile(r, target, t); });
    r.kept_pixels = nullptr;  // the caller paints this target
    return {};
}

std::expected<void, RenderError> render_primitives_kept(RasterRenderer& r, const SurfaceView& target,
                                                        std::uint32_t background,
                                                        std::span<const toolkit::ClippedPrimitive> primitives,
                                                        const toolkit::TexturesDelta& delta, float pixels_per_point) {
    if (auto ok = check_frame(r, target, delta, pixels_per_point); !ok) return ok;
    const bool same_target = r.kept_pixels == target.pixels && r.kept_background == background &&
                             r.width == target.width && r.height == target.height;
    render_tiled(r, target.width, target.height, primitives, delta, pixels_per_point, [&](std::uint64_t t) {
        if (!same_target) {
            // The whole band painted at its first tile, whatever the flags.
            if (t % r.tiles_across == 0) {
                const std::uint64_t y0 = (t / r.tiles_across) * BAND_ROWS;
                const std::uint64_t y1 = std::min<std::uint64_t>(target.height, y0 + BAND_ROWS);
                std::fill(target.pixels + y0 * target.width, target.pixels + y1 * target.width, background);
            }
            convert_tile(r, target, t);
        } else {
            convert_tile(r, target, t, background);
        }
    });
    r.kept_pixels = target.pixels;
    r.kept_background = background;
    return {};
}

}  // namespace raster_kit
