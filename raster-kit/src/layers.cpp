#include "raster_kit/layers.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#include "numeric_core/numeric.hpp"

namespace raster_kit {
namespace {

static_assert(sizeof(toolkit::Vertex) == 20 && std::is_trivially_copyable_v<toolkit::Vertex>,
              "vertices are compared and hashed as their raw words");

constexpr std::uint32_t mix(std::uint32_t w) noexcept {
    w ^= w >> 16;
    w *= 0x7feb352du;
    w ^= w >> 15;
    w *= 0x846ca68bu;
    w ^= w >> 16;
    return w;
}

struct Fnv {
    std::uint32_t h = 0x811c9dc5u;
    void add(std::uint32_t w) noexcept { h = (h ^ mix(w)) * 16777619u; }
    void add64(std::uint64_t w) noexcept {
        add(static_cast<std::uint32_t>(w));
        add(static_cast<std::uint32_t>(w >> 32));
    }
    void add(float f) noexcept { add(std::bit_cast<std::uint32_t>(f)); }
};

// A byte run hashed eight bytes a step in four independent lanes (rounds of
// xxHash64's kind), so a large mesh costs a fraction of a cycle a byte.
std::uint64_t hash_bytes(const void* data, std::size_t n) noexcept {
    constexpr std::uint64_t P1 = 0x9e3779b185ebca87ull, P2 = 0xc2b2ae3d27d4eb4full, P3 = 0x165667b19e3779f9ull,
                            P4 = 0x85ebca77c2b2ae63ull;
    const auto* p = static_cast<const unsigned char*>(data);
    const auto load = [&](std::size_t at) {
        std::uint64_t w;
        std::memcpy(&w, p + at, sizeof w);
        return w;
    };
    const auto round = [](std::uint64_t acc, std::uint64_t w) { return std::rotl(acc + w * P2, 31) * P1; };
    std::uint64_t a = P1 + P2, b = P2, c = 0, d = 0 - P1;
    std::size_t i = 0;
    for (; i + 32 <= n; i += 32) {
        a = round(a, load(i));
        b = round(b, load(i + 8));
        c = round(c, load(i + 16));
        d = round(d, load(i + 24));
    }
    std::uint64_t h = std::rotl(a, 1) + std::rotl(b, 7) + std::rotl(c, 12) + std::rotl(d, 18) + n;
    for (; i + 8 <= n; i += 8) h = std::rotl(h ^ round(0, load(i)), 27) * P1 + P4;
    for (; i < n; ++i) h = std::rotl(h ^ (p[i] * P3), 11) * P1;
    h ^= h >> 33;
    h *= P2;
    h ^= h >> 29;
    h *= P3;
    h ^= h >> 32;
    return h;
}

bool same_bits(const std::array<float, 4>& a, const std::array<float, 4>& b) {
    return std::memcmp(a.data(), b.data(), sizeof a) == 0;
}

}  // namespace

toolkit::PixelBuffer BitmapPool::take(std::size_t pixels) {
    toolkit::PixelBuffer out;
    {
        std::lock_guard lock(mutex_);
        // The smallest kept bitmap that fits and wastes at most half of itself.
        std::size_t best = kept_.size();
        for (std::size_t i = 0; i < kept_.size(); ++i) {
            const std::size_t c = kept_[i].capacity();
            if (c >= pixels && c / 2 <= pixels && (best == kept_.size() || c < kept_[best].capacity())) best = i;
        }
        if (best != kept_.size()) {
            out = std::move(kept_[best]);
            kept_[best] = std::move(kept_.back());
            kept_.pop_back();
            bytes_ -= out.capacity() * sizeof(std::uint32_t);
        }
    }
    out.assign(pixels, 0);
    return out;
}

void BitmapPool::give(toolkit::PixelBuffer bitmap) {
    const std::size_t b = bitmap.capacity() * sizeof(std::uint32_t);
    std::lock_guard lock(mutex_);
    if (b == 0 || bytes_ + b > limit_) return;
    bytes_ += b;
    kept_.push_back(std::move(bitmap));
}

void BitmapPool::set_limit(std::size_t bytes) {
    std::lock_guard lock(mutex_);
    limit_ = bytes;
    while (bytes_ > limit_ && !kept_.empty()) {
        bytes_ -= kept_.back().capacity() * sizeof(std::uint32_t);
        kept_.pop_back();
    }
}

std::size_t BitmapPool::bytes() const {
    std::lock_guard lock(mutex_);
    return bytes_;
}

bool operator==(const LayerIdentity& a, const LayerIdentity& b) noexcept {
    const PixelMesh& m = a.mesh;
    const PixelMesh& n = b.mesh;
    return a.index == b.index && a.generation == b.generation && same_bits(a.rect, b.rect) &&
           m.texture_id == n.texture_id && m.indices == n.indices && m.vertices.size() == n.vertices.size() &&
           std::memcmp(m.vertices.data(), n.vertices.data(), m.vertices.size() * sizeof(toolkit::Vertex)) == 0;
}

std::size_t LayerIdentityHash::operator()(const LayerIdentity& id) const noexcept {
    // The identity's own hash, spread over the map's width.
    return static_cast<std::size_t>(id.hash) * 0x9e3779b97f4a7c15ull;
}

PixelMesh primitive_pixel_bounds(const toolkit::Mesh& mesh, bool swap, float ppp, std::array<float, 2>& lo,
                                 std::array<float, 2>& hi) {
    PixelMesh out{mesh.texture_id, mesh.indices, mesh.vertices};
    for (toolkit::Vertex& v : out.vertices) {
        v.pos.x *= ppp;
        v.pos.y *= ppp;
        if (swap) std::swap(v.color.rgba[0], v.color.rgba[2]);
        lo[0] = numeric_core::nan_min(lo[0], v.pos.x);
        lo[1] = numeric_core::nan_min(lo[1], v.pos.y);
        hi[0] = numeric_core::nan_max(hi[0], v.pos.x);
        hi[1] = numeric_core::nan_max(hi[1], v.pos.y);
    }
    const std::size_t count = out.vertices.size();
    for (std::size_t i = 0; i + 3 <= out.indices.size(); i += 3) {
        std::uint32_t* t = out.indices.data() + i;
        // Indices past the vertex list are never drawn; leave them be.
        if (t[0] >= count || t[1] >= count || t[2] >= count) continue;
        const toolkit::Pos2 p0 = out.vertices[t[0]].pos, p1 = out.vertices[t[1]].pos, p2 = out.vertices[t[2]].pos;
        const float ax = p1.x - p0.x, ay = p1.y - p0.y, bx = p2.x - p0.x, by = p2.y - p0.y;
        if (bx * ay > by * ax) std::swap(t[1], t[2]);
    }
    return out;
}

LayerIdentity layer_identity(std::uint64_t index, const std::array<float, 4>& rect, PixelMesh mesh,
                             const TextureStore& textures) {
    LayerIdentity id;
    id.rect = rect;
    id.index = index;
    id.generation = textures.generation(mesh.texture_id);
    Fnv h;
    for (const float f : rect) h.add(f);
    h.add64(index);
    h.add(static_cast<std::uint32_t>(mesh.texture_id.kind));
    h.add64(mesh.texture_id.value);
    h.add64(id.generation);
    // The lists' raw words, which the identity compares.
    h.add64(hash_bytes(mesh.vertices.data(), mesh.vertices.size() * sizeof(toolkit::Vertex)));
    h.add64(hash_bytes(mesh.indices.data(), mesh.indices.size() * sizeof(std::uint32_t)));
    id.hash = h.h;
    id.mesh = std::move(mesh);
    return id;
}

void layer_tile_list(LayerRecord& r, std::uint64_t tiles_across, std::uint64_t tiles_down) {
    r.tiles.clear();
    const std::uint64_t row_end = std::min(tiles_down, (r.y + r.height + TILE_SIZE - 1) / TILE_SIZE);
    const std::uint64_t col_end = std::min(tiles_across, (r.x + r.width + TILE_SIZE - 1) / TILE_SIZE);
    for (std::uint64_t row = r.y / TILE_SIZE; row < row_end; ++row) {
        const std::uint64_t y0 = std::max(row * TILE_SIZE, r.y), y1 = std::min(row * TILE_SIZE + TILE_SIZE, r.y + r.height);
        for (std::uint64_t col = r.x / TILE_SIZE; col < col_end; ++col) {
            const std::uint64_t x0 = std::max(col * TILE_SIZE, r.x), x1 = std::min(col * TILE_SIZE + TILE_SIZE, r.x + r.width);
            bool any = false;
            for (std::uint64_t y = y0; y < y1 && !any; ++y) {
                const std::uint32_t* p = r.bitmap.data() + (y - r.y) * r.width + (x0 - r.x);
                any = std::any_of(p, p + (x1 - x0), [](std::uint32_t v) { return v != 0; });
            }
            if (any) r.tiles.push_back(tile_id(static_cast<std::uint32_t>(col), static_cast<std::uint32_t>(row)));
        }
    }
}

LayerJobResult render_layer_job(const LayerJobContext& ctx, std::uint64_t index,
                                const toolkit::ClippedPrimitive& primitive) {
    LayerJobResult result;
    const toolkit::Mesh* mesh = std::get_if<toolkit::Mesh>(&primitive.primitive);
    if (mesh == nullptr || mesh->vertices.empty() || mesh->indices.empty()) return result;
    const float ppp = ctx.pixels_per_point;
    const toolkit::Rect& c = primitive.clip_rect;
    const float clip[4] = {c.min.x * ppp, c.min.y * ppp, c.max.x * ppp, c.max.y * ppp};
    if (!(clip[0] < clip[2]) || !(clip[1] < clip[3])) return result;

    constexpr float BIG = std::numeric_limits<float>::max();
    std::array<float, 2> lo{BIG, BIG}, hi{-BIG, -BIG};
    PixelMesh pixels = primitive_pixel_bounds(*mesh, ctx.swap_red_blue, ppp, lo, hi);

    using numeric_core::nan_max;
    using numeric_core::nan_min;
    const std::array<float, 4> rect{
        nan_max(0.0f, nan_max(std::floor(clip[0]), lo[0])), nan_max(0.0f, nan_max(std::floor(clip[1]), lo[1])),
        nan_min(ctx.width, nan_min(std::ceil(clip[2]), hi[0])), nan_min(ctx.height, nan_min(std::ceil(clip[3]), hi[1]))};
    for (const float v : rect) {
        if (!std::isfinite(v)) return result;
    }
    if (rect[0] >= rect[2] || rect[1] >= rect[3]) return result;

    LayerIdentity identity = layer_identity(index, rect, std::move(pixels), *ctx.textures);
    if (const auto found = ctx.cache->find(identity); found != ctx.cache->end()) {
        result.kind = LayerJobResult::Kind::Hit;
        result.hit = const_cast<LayerRecord*>(&found->second);
        result.index = index;
        result.x = numeric_core::saturating_cast<std::uint64_t>(rect[0]);
        result.y = numeric_core::saturating_cast<std::uint64_t>(rect[1]);
        return result;
    }

    const auto x0 = numeric_core::saturating_cast<std::uint64_t>(rect[0]);
    const auto y0 = numeric_core::saturating_cast<std::uint64_t>(rect[1]);
    const auto x1 = numeric_core::saturating_cast<std::uint64_t>(std::ceil(rect[2]));
    const auto y1 = numeric_core::saturating_cast<std::uint64_t>(std::ceil(rect[3]));
    const std::uint64_t width = x1 - x0, height = y1 - y0;  // the rectangle's max is above its min
    if (width == 0 || height == 0 || width > MAX_LAYER_SIZE || height > MAX_LAYER_SIZE) return result;
    const float span_x = hi[0] - lo[0], span_y = hi[1] - lo[1];
    const bool large = width > LARGE_LAYER_SIZE || height > LARGE_LAYER_SIZE ||
                       !(span_x <= float(LARGE_LAYER_SIZE)) || !(span_y <= float(LARGE_LAYER_SIZE));

    LayerRecord record;
    if (ctx.bitmaps != nullptr) record.bitmap = ctx.bitmaps->take(width * height);
    else record.bitmap.assign(width * height, 0);
    record.x = x0;
    record.y = y0;
    record.width = width;
    record.height = height;
    record.index = index;
    const SurfaceView view{record.bitmap.data(), record.bitmap.size(), width, height, width - 1, height - 1};
    const float ox = std::floor(rect[0]), oy = std::floor(rect[1]);
    const ClipRect local{rect[0] - ox, rect[1] - oy, rect[2] - ox, rect[3] - oy};
    raster_layer_mesh(large, ctx.level, ctx.textures->textures, view, local, identity.mesh, -ox, -oy);
    layer_tile_list(record, ctx.tiles_across, ctx.tiles_down);

    result.kind = LayerJobResult::Kind::Rasterised;
    result.identity = std::move(identity);
    result.record = std::move(record);
    return result;
}

}  // namespace raster_kit
