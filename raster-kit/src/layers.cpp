#include "raster_kit/layers.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>
#include <variant>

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

// Whether any of n pixels is not zero. Most of a layer's tiles are scanned
// to their end, so the row is ORed whole, eight pixels a step, rather than
// stopping at the first set pixel.
bool any_set(const std::uint32_t* p, std::uint64_t n) noexcept {
    std::uint64_t a = 0, b = 0, c = 0, d = 0;
    std::uint64_t i = 0;
    for (; i + 8 <= n; i += 8) {
        std::uint64_t w[4];
        std::memcpy(w, p + i, sizeof w);
        a |= w[0];
        b |= w[1];
        c |= w[2];
        d |= w[3];
    }
    for (; i < n; ++i) a |= p[i];
    return (a | b | c | d) != 0;
}

bool same_bits(const std::array<float, 4>& a, const std::array<float, 4>& b) {
    return std::memcmp(a.data(), b.data(), sizeof a) == 0;
}

}  // namespace

toolkit::PixelBuffer BitmapPool::take(std::size_t pixels, bool cleared) {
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
    if (cleared) out.assign(pixels, 0);
    else out.resize(pixels);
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

bool same_source(const toolkit::Rect& clip, const toolkit::Mesh& source, const toolkit::ClippedPrimitive& primitive) {
    static_assert(std::is_trivially_copyable_v<toolkit::Rect>, "clip rectangles are compared as their raw words");
    const auto* mesh = std::get_if<toolkit::Mesh>(&primitive.primitive);
    return mesh != nullptr && std::memcmp(&clip, &primitive.clip_rect, sizeof clip) == 0 &&
           source.texture_id == mesh->texture_id && source.indices == mesh->indices &&
           source.vertices.size() == mesh->vertices.size() &&
           std::memcmp(source.vertices.data(), mesh->vertices.data(), mesh->vertices.size() * sizeof(toolkit::Vertex)) == 0;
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
    PixelMesh out;
    primitive_pixel_bounds(mesh, swap, ppp, lo, hi, out);
    return out;
}

void primitive_pixel_bounds(const toolkit::Mesh& mesh, bool swap, float ppp, std::array<float, 2>& lo,
                            std::array<float, 2>& hi, PixelMesh& out) {
    out.texture_id = mesh.texture_id;
    out.indices.assign(mesh.indices.begin(), mesh.indices.end());
    out.vertices.assign(mesh.vertices.begin(), mesh.vertices.end());
    const auto ordered = [](float v) { return v == v; };
    if (ordered(lo[0]) && ordered(lo[1]) && ordered(hi[0]) && ordered(hi[1])) {
        // Bounds that start as numbers stay numbers, so nan_min and nan_max
        // come down to a select that passes a NaN vertex over, with no branch.
        float lo_x = lo[0], lo_y = lo[1], hi_x = hi[0], hi_y = hi[1];
        for (toolkit::Vertex& v : out.vertices) {
            const float x = v.pos.x * ppp, y = v.pos.y * ppp;
            v.pos = {x, y};
            if (swap) std::swap(v.color.rgba[0], v.color.rgba[2]);
            lo_x = ordered(x) ? (lo_x < x ? lo_x : x) : lo_x;
            lo_y = ordered(y) ? (lo_y < y ? lo_y : y) : lo_y;
            hi_x = ordered(x) ? (hi_x > x ? hi_x : x) : hi_x;
            hi_y = ordered(y) ? (hi_y > y ? hi_y : y) : hi_y;
        }
        lo = {lo_x, lo_y};
        hi = {hi_x, hi_y};
    } else {
        for (toolkit::Vertex& v : out.vertices) {
            v.pos.x *= ppp;
            v.pos.y *= ppp;
            if (swap) std::swap(v.color.rgba[0], v.color.rgba[2]);
            lo[0] = numeric_core::nan_min(lo[0], v.pos.x);
            lo[1] = numeric_core::nan_min(lo[1], v.pos.y);
            hi[0] = numeric_core::nan_max(hi[0], v.pos.x);
            hi[1] = numeric_core::nan_max(hi[1], v.pos.y);
        }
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
}

LayerIdentity layer_identity(std::uint64_t index, const std::array<float, 4>& rect, PixelMesh mesh,
                             std::uint64_t generation) {
    LayerIdentity id;
    id.rect = rect;
    id.index = index;
    id.generation = generation;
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

void layer_tile_list(LayerRecord& r, std::uint64_t tiles_across, std::uint64_t tiles_down,
                     const RepaintedRegion* repainted) {
    r.tiles.clear();
    const std::uint64_t row_end = std::min(tiles_down, (r.y + r.height + TILE_SIZE - 1) / TILE_SIZE);
    const std::uint64_t col_end = std::min(tiles_across, (r.x + r.width + TILE_SIZE - 1) / TILE_SIZE);
    for (std::uint64_t row = r.y / TILE_SIZE; row < row_end; ++row) {
        const std::uint64_t y0 = std::max(row * TILE_SIZE, r.y), y1 = std::min(row * TILE_SIZE + TILE_SIZE, r.y + r.height);
        for (std::uint64_t col = r.x / TILE_SIZE; col < col_end; ++col) {
            const std::uint64_t x0 = std::max(col * TILE_SIZE, r.x), x1 = std::min(col * TILE_SIZE + TILE_SIZE, r.x + r.width);
            const std::uint32_t id = tile_id(static_cast<std::uint32_t>(col), static_cast<std::uint32_t>(row));
            bool any = false;
            if (repainted != nullptr && (x1 - r.x <= repainted->x0 || x0 - r.x >= repainted->x1 ||
                                         y1 - r.y <= repainted->y0 || y0 - r.y >= repainted->y1)) {
                // Listed row by row, columns ascending: ascending ids.
                any = std::binary_search(repainted->tiles_outside->begin(), repainted->tiles_outside->end(), id);
            } else {
                for (std::uint64_t y = y0; y < y1 && !any; ++y) {
                    any = any_set(r.bitmap.data() + (y - r.y) * r.width + (x0 - r.x), x1 - x0);
                }
            }
            if (any) r.tiles.push_back(id);
        }
    }
}

namespace {

bool same_vertex(const toolkit::Vertex& a, const toolkit::Vertex& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Triangle `t` of `a` and triangle `u` of `b` draw the same pixels: the same
// vertices by content (their places in the vertex lists may differ), or the
// same out-of-range indices, which are never drawn.
template <class AnyMesh>
bool same_triangle(const AnyMesh& a, std::size_t t, const AnyMesh& b, std::size_t u) {
    for (int k = 0; k < 3; ++k) {
        const std::uint32_t i = a.indices[3 * t + k], j = b.indices[3 * u + k];
        const bool vi = i < a.vertices.size(), vj = j < b.vertices.size();
        if (vi != vj || (!vi && i != j) || (vi && !same_vertex(a.vertices[i], b.vertices[j]))) return false;
    }
    return true;
}

struct Box {
    float min_x = std::numeric_limits<float>::max(), min_y = std::numeric_limits<float>::max();
    float max_x = -std::numeric_limits<float>::max(), max_y = -std::numeric_limits<float>::max();
    bool finite = true;

    template <class AnyMesh>
    void add(const AnyMesh& m, std::size_t t) {
        for (int k = 0; k < 3; ++k) {
            const std::uint32_t i = m.indices[3 * t + k];
            if (i >= m.vertices.size()) return;  // a triangle that is never drawn
        }
        for (int k = 0; k < 3; ++k) {
            const toolkit::Pos2 p = m.vertices[m.indices[3 * t + k]].pos;
            finite = finite & std::isfinite(p.x) & std::isfinite(p.y);  // without branches
            min_x = std::min(min_x, p.x);
            min_y = std::min(min_y, p.y);
            max_x = std::max(max_x, p.x);
            max_y = std::max(max_y, p.y);
        }
    }
    bool meets(const Box& o) const {
        return !(max_x < o.min_x || o.max_x < min_x || max_y < o.min_y || o.max_y < min_y);
    }
};

// For pixel meshes and meshes in points alike.
template <class AnyMesh>
ChangedTriangles changed_triangles_of(const AnyMesh& old_mesh, const AnyMesh& mesh) {
    ChangedTriangles out;
    const std::size_t old_count = old_mesh.indices.size() / 3, count = mesh.indices.size() / 3;
    if (old_mesh.indices.size() % 3 != 0 || mesh.indices.size() % 3 != 0) return out;
    // A shape that moves in a mesh of the same length keeps its vertices'
    // places: a triangle with the same indices over vertices that stayed
    // is the same triangle, found without comparing its vertices again.
    // Kept between calls: the meshes that move change every frame.
    thread_local std::vector<std::uint8_t> moved;
    moved.clear();
    if (old_mesh.vertices.size() == mesh.vertices.size()) {
        moved.resize(mesh.vertices.size());
        // Block by block: most of a changed mesh stayed, and one library
        // compare of a block costs less than its vertices one by one.
        constexpr std::size_t BLOCK = 64;
        for (std::size_t v = 0; v < moved.size(); v += BLOCK) {
            const std::size_t n = std::min(BLOCK, moved.size() - v);
            if (std::memcmp(old_mesh.vertices.data() + v, mesh.vertices.data() + v, n * sizeof(toolkit::Vertex)) == 0) {
                continue;
            }
            for (std::size_t k = v; k < v + n; ++k) moved[k] = same_vertex(old_mesh.vertices[k], mesh.vertices[k]) ? 0 : 1;
        }
    }
    // Inlined at its three loops: a call per triangle cost more than its fast path.
    // With the same indices, all in range, the vertices compared are the
    // ones `moved` already compared, so it answers either way.
    const auto same_at = [&](std::size_t t, std::size_t u) __attribute__((always_inline)) {
        if (!moved.empty() && t == u) {
            const std::uint32_t* i = old_mesh.indices.data() + 3 * t;
            const std::uint32_t* j = mesh.indices.data() + 3 * t;
            if (i[0] == j[0] && i[1] == j[1] && i[2] == j[2] && i[0] < moved.size() && i[1] < moved.size() &&
                i[2] < moved.size()) {
                return (moved[i[0]] | moved[i[1]] | moved[i[2]]) == 0;
            }
        }
        return same_triangle(old_mesh, t, mesh, u);
    };
    std::size_t prefix = 0;
    while (prefix < old_count && prefix < count && same_at(prefix, prefix)) ++prefix;
    std::size_t suffix = 0;
    while (suffix < old_count - prefix && suffix < count - prefix &&
           same_at(old_count - 1 - suffix, count - 1 - suffix)) {
        ++suffix;
    }
    // Where the run between them keeps its length, only the triangles that
    // differ in place matter: every pixel outside them meets the same
    // triangles in the same order as before.
    Box changed;
    const bool same_length = old_count == count;
    bool any = false;
    for (std::size_t t = prefix; t < old_count - suffix; ++t) {
        if (same_length && same_at(t, t)) continue;
        any = true;
        changed.add(old_mesh, t);
        if (same_length) changed.add(mesh, t);
    }
    if (!same_length) {
        for (std::size_t t = prefix; t < count - suffix; ++t) {
            any = true;
            changed.add(mesh, t);
        }
    }
    if (!any) {
        out.kind = ChangedTriangles::Kind::None;
        return out;
    }
    // Only triangles that are never drawn differ: nothing to repaint, but no box says so.
    if (!changed.finite || changed.max_x < changed.min_x) return out;
    out.kind = ChangedTriangles::Kind::Box;
    out.min_x = changed.min_x;
    out.min_y = changed.min_y;
    out.max_x = changed.max_x;
    out.max_y = changed.max_y;
    return out;
}

}  // namespace

ChangedTriangles changed_triangles(const PixelMesh& before, const PixelMesh& after) {
    return changed_triangles_of(before, after);
}

ChangedTriangles changed_triangles(const toolkit::Mesh& before, const toolkit::Mesh& after) {
    return changed_triangles_of(before, after);
}

namespace {

// Repaints only where a changed primitive's triangles differ from its
// predecessor's: the triangles before and after the changed run are the
// same, so outside the boxes of the changed ones (old and new) every pixel
// is what it was. Inside, the pixels are drawn again from nothing by every
// triangle that meets the region, each with the same clip and offset as a
// whole drawing would give it, so they come out exactly as a whole drawing
// would. Worth it only when the region is a small part of the layer.
//
// The layer's rectangle may differ from its predecessor's inside its pixels
// (a moving shape sets its unrounded edge): a drawing depends on it only
// through the whole pixels it spans (the clip box truncates its minimum,
// which lies within a pixel of the offset, and rounds its maximum up), so
// the same pixel rectangle and set-up draw the same.
bool repaint_changed_part(const LayerJobContext& ctx, const Predecessor& before, LayerIdentity& identity,
                          LayerRecord& record, bool large, const ClipRect& local, float ox, float oy) {
    const PixelMesh& old_mesh = before.identity->mesh;
    PixelMesh& mesh = identity.mesh;
    const LayerRecord& old_record = *before.record;
    if (old_record.x != record.x || old_record.y != record.y || old_record.width != record.width ||
        old_record.height != record.height || old_record.bitmap.size() != record.width * record.height ||
        old_record.large != large || old_mesh.texture_id != mesh.texture_id ||
        before.identity->generation != identity.generation) {
        return false;
    }
    const std::size_t count = mesh.indices.size() / 3;
    const ChangedTriangles changed = changed_triangles(old_mesh, mesh);
    if (changed.kind != ChangedTriangles::Kind::Box) return false;

    // In the layer's own pixels, a pixel wider on every side than the boxes.
    const auto low = [](float v, float origin) {
        return numeric_core::saturating_cast<std::int64_t>(std::floor(static_cast<double>(v) - origin)) - 1;
    };
    const auto high = [](float v, float origin) {
        return numeric_core::saturating_cast<std::int64_t>(std::ceil(static_cast<double>(v) - origin)) + 1;
    };
    const auto w = static_cast<std::int64_t>(record.width), h = static_cast<std::int64_t>(record.height);
    const RepaintedRegion region{
        static_cast<std::uint64_t>(std::clamp<std::int64_t>(low(changed.min_x, -ox), 0, w)),
        static_cast<std::uint64_t>(std::clamp<std::int64_t>(low(changed.min_y, -oy), 0, h)),
        static_cast<std::uint64_t>(std::clamp<std::int64_t>(high(changed.max_x, -ox), 0, w)),
        static_cast<std::uint64_t>(std::clamp<std::int64_t>(high(changed.max_y, -oy), 0, h)), &old_record.tiles};
    if (region.x1 <= region.x0 || region.y1 <= region.y0) return false;
    if (2 * (region.x1 - region.x0) * (region.y1 - region.y0) > record.width * record.height) return false;

    // The triangles that meet the region, in their order. Coverage comes
    // from exact integer edge functions, so a triangle of one colour and one
    // texel draws the same pixels under any clip, and so does any triangle
    // whose box the region holds with a pixel to spare: those are clipped to
    // the region. The rest have colour or texture stepped from the first
    // pixel of their box inside the clip, pixel by pixel along a row and row
    // by row, so the region's left and top sides would move where the
    // stepping starts: an untextured one is clipped only at the region's
    // right and bottom, which cuts its rows and spans short but leaves every
    // value before the cut as it was; a textured one (a pair of them may be
    // drawn as one rectangle, whose set-up depends on its whole size) is
    // drawn whole. The region keeps only its own part of them.
    const Box area{static_cast<float>(region.x0) - ox, static_cast<float>(region.y0) - oy,
                   static_cast<float>(region.x1) - ox, static_cast<float>(region.y1) - oy};
    const ClipRect inside{std::max(local.min_x, static_cast<float>(region.x0)),
                          std::max(local.min_y, static_cast<float>(region.y0)),
                          std::min(local.max_x, static_cast<float>(region.x1)),
                          std::min(local.max_y, static_cast<float>(region.y1))};
    // Only the region is read back, so only it starts from nothing.
    toolkit::PixelBuffer scratch = ctx.bitmaps != nullptr ? ctx.bitmaps->take(record.width * record.height, false)
                                                          : toolkit::PixelBuffer(record.width * record.height, 0);
    for (std::uint64_t y = region.y0; y < region.y1; ++y) {
        const auto row = scratch.begin() + static_cast<std::ptrdiff_t>(y * record.width);
        std::fill(row + static_cast<std::ptrdiff_t>(region.x0), row + static_cast<std::ptrdiff_t>(region.x1), 0u);
    }
    const SurfaceView view{scratch.data(), scratch.size(), record.width, record.height, record.width - 1,
                           record.height - 1};
    const ClipRect cut{local.min_x, local.min_y, inside.max_x, inside.max_y};
    enum class Clip : std::uint8_t { Inside, Cut, Whole };
    std::vector<std::uint32_t> run;
    Clip run_clip = Clip::Inside;
    const auto draw_run = [&] {
        if (run.empty()) return;
        std::swap(mesh.indices, run);
        const ClipRect& clip = run_clip == Clip::Inside ? inside : run_clip == Clip::Cut ? cut : local;
        raster_layer_mesh(large, ctx.level, ctx.textures->textures, view, clip, mesh, ox, oy);
        std::swap(mesh.indices, run);
        run.clear();
    };
    // Which sides of the region each vertex lies beyond: a triangle whose
    // three vertices share one lies wholly outside, without building its box.
    // A NaN coordinate lies beyond no side, so its triangle takes the box test.
    std::vector<std::uint8_t> beyond(mesh.vertices.size());
    for (std::size_t i = 0; i < beyond.size(); ++i) {
        const toolkit::Pos2 p = mesh.vertices[i].pos;
        beyond[i] = static_cast<std::uint8_t>((p.x < area.min_x ? 1 : 0) | (p.x > area.max_x ? 2 : 0) |
                                              (p.y < area.min_y ? 4 : 0) | (p.y > area.max_y ? 8 : 0));
    }
    for (std::size_t t = 0; t < count; ++t) {
        const std::uint32_t* v = mesh.indices.data() + 3 * t;
        if (v[0] < beyond.size() && v[1] < beyond.size() && v[2] < beyond.size() &&
            (beyond[v[0]] & beyond[v[1]] & beyond[v[2]]) != 0) {
            continue;
        }
        Box b;
        b.add(mesh, t);
        if (b.max_x < b.min_x || !b.meets(area)) continue;
        const toolkit::Vertex &a = mesh.vertices[v[0]], &p = mesh.vertices[v[1]], &q = mesh.vertices[v[2]];
        const bool one_texel = a.uv.x == p.uv.x && a.uv.x == q.uv.x && a.uv.y == p.uv.y && a.uv.y == q.uv.y;
        const bool flat = one_texel && a.color == p.color && a.color == q.color;
        const bool held = b.min_x - 1.0f >= area.min_x && b.max_x + 1.0f <= area.max_x && b.min_y - 1.0f >= area.min_y &&
                          b.max_y + 1.0f <= area.max_y;
        const Clip clip = flat || held ? Clip::Inside : one_texel ? Clip::Cut : Clip::Whole;
        if (clip != run_clip) {
            draw_run();
            run_clip = clip;
        }
        run.insert(run.end(), v, v + 3);
    }
    draw_run();

    // This job is the only one at its index, so the predecessor's bitmap is its own to take.
    record.bitmap = std::move(before.record->bitmap);
    for (std::uint64_t y = region.y0; y < region.y1; ++y) {
        const std::uint64_t at = y * record.width;
        std::copy(scratch.begin() + static_cast<std::ptrdiff_t>(at + region.x0),
                  scratch.begin() + static_cast<std::ptrdiff_t>(at + region.x1),
                  record.bitmap.begin() + static_cast<std::ptrdiff_t>(at + region.x0));
    }
    if (ctx.bitmaps != nullptr) ctx.bitmaps->give(std::move(scratch));
    layer_tile_list(record, ctx.tiles_across, ctx.tiles_down, &region);
    before.record->superseded = true;

    record.partial = true;
    record.repainted = {record.x + region.x0, record.y + region.y0, record.x + region.x1, record.y + region.y1};
    return true;
}

}  // namespace

std::optional<LayerPlace> place_layer(std::uint64_t index, const toolkit::ClippedPrimitive& primitive, float ppp,
                                      bool swap_red_blue, float width, float height, const GenerationMap& generations,
                                      PixelMesh* storage) {
    const toolkit::Mesh* mesh = std::get_if<toolkit::Mesh>(&primitive.primitive);
    if (mesh == nullptr || mesh->vertices.empty() || mesh->indices.empty()) return std::nullopt;
    const toolkit::Rect& c = primitive.clip_rect;
    const float clip[4] = {c.min.x * ppp, c.min.y * ppp, c.max.x * ppp, c.max.y * ppp};
    if (!(clip[0] < clip[2]) || !(clip[1] < clip[3])) return std::nullopt;

    constexpr float BIG = std::numeric_limits<float>::max();
    std::array<float, 2> lo{BIG, BIG}, hi{-BIG, -BIG};
    PixelMesh pixels = storage != nullptr ? std::move(*storage) : PixelMesh{};
    primitive_pixel_bounds(*mesh, swap_red_blue, ppp, lo, hi, pixels);

    using numeric_core::nan_max;
    using numeric_core::nan_min;
    const std::array<float, 4> rect{
        nan_max(0.0f, nan_max(std::floor(clip[0]), lo[0])), nan_max(0.0f, nan_max(std::floor(clip[1]), lo[1])),
        nan_min(width, nan_min(std::ceil(clip[2]), hi[0])), nan_min(height, nan_min(std::ceil(clip[3]), hi[1]))};
    for (const float v : rect) {
        if (!std::isfinite(v)) return std::nullopt;
    }
    if (rect[0] >= rect[2] || rect[1] >= rect[3]) return std::nullopt;
    const std::uint64_t generation = generation_of(generations, pixels.texture_id);
    return LayerPlace{layer_identity(index, rect, std::move(pixels), generation), lo, hi};
}

PixelRect layer_pixels(const std::array<float, 4>& rect) {
    return {numeric_core::saturating_cast<std::uint64_t>(rect[0]),
            numeric_core::saturating_cast<std::uint64_t>(rect[1]),
            numeric_core::saturating_cast<std::uint64_t>(std::ceil(rect[2])),
            numeric_core::saturating_cast<std::uint64_t>(std::ceil(rect[3]))};
}

namespace {

// Keeps what a record was made from, in the lists of `storage` (a
// predecessor's that is leaving), so a steady layer costs no allocation.
void keep_source(LayerRecord& record, const toolkit::ClippedPrimitive& primitive, toolkit::Mesh storage) {
    const auto& mesh = std::get<toolkit::Mesh>(primitive.primitive);
    record.clip = primitive.clip_rect;
    record.stamp = mesh.stamp.of(mesh);
    record.source = std::move(storage);
    record.source.texture_id = mesh.texture_id;
    record.source.indices.assign(mesh.indices.begin(), mesh.indices.end());
    record.source.vertices.assign(mesh.vertices.begin(), mesh.vertices.end());
}

// A record's source lists, for another to reuse: what the record was made
// from is unknown from then on.
toolkit::Mesh take_source(LayerRecord& record) {
    record.stamp = 0;
    return std::move(record.source);
}

// The mesh's stamp names what the record was made from: the same
// primitive without comparing the lists.
bool same_stamp(const LayerRecord& record, const toolkit::Rect& clip, const toolkit::Mesh& mesh) {
    const std::uint64_t stamp = mesh.stamp.of(mesh);
    return stamp != 0 && stamp == record.stamp && record.source.texture_id == mesh.texture_id &&
           std::memcmp(&record.clip, &clip, sizeof clip) == 0;
}

}  // namespace

LayerJobResult render_layer_job(const LayerJobContext& ctx, std::uint64_t index,
                                const toolkit::ClippedPrimitive& primitive) {
    LayerJobResult result;
    const Predecessor* before = index < ctx.predecessors.size() && ctx.predecessors[index].record != nullptr
                                    ? &ctx.predecessors[index]
                                    : nullptr;
    // The same primitive as last frame's at this place, at the same scale,
    // places where it did and draws what it did: its layer is known again
    // without copying, scaling and hashing its mesh.
    if (const auto* mesh = std::get_if<toolkit::Mesh>(&primitive.primitive);
        before != nullptr && ctx.same_scale && mesh != nullptr &&
        before->identity->generation == generation_of(ctx.textures->generations, mesh->texture_id) &&
        (same_stamp(*before->record, primitive.clip_rect, *mesh) ||
         same_source(before->record->clip, before->record->source, primitive))) {
        result.kind = LayerJobResult::Kind::Hit;
        result.hit = before->record;
        result.index = index;
        result.x = before->record->x;
        result.y = before->record->y;
        return result;
    }
    std::optional<LayerPlace> place = place_layer(index, primitive, ctx.pixels_per_point, ctx.swap_red_blue, ctx.width,
                                                  ctx.height, ctx.textures->generations);
    if (!place) return result;
    const std::array<float, 4> rect = place->identity.rect;
    const std::array<float, 2> lo = place->lo, hi = place->hi;
    const PixelRect pixels = layer_pixels(rect);

    LayerIdentity identity = std::move(place->identity);
    if (const auto found = ctx.cache->find(identity); found != ctx.cache->end()) {
        result.kind = LayerJobResult::Kind::Hit;
        result.hit = const_cast<LayerRecord*>(&found->second);
        // Placed the same from another source (a clip beyond its shapes
        // moved): kept for next frame's look. The identity holds the index,
        // so this is the record at this job's own place.
        keep_source(*result.hit, primitive, take_source(*result.hit));
        result.index = index;
        result.x = pixels.x0;
        result.y = pixels.y0;
        return result;
    }

    const std::uint64_t x0 = pixels.x0, y0 = pixels.y0;
    const std::uint64_t width = pixels.x1 - x0, height = pixels.y1 - y0;  // the rectangle's max is above its min
    if (width == 0 || height == 0 || width > MAX_LAYER_SIZE || height > MAX_LAYER_SIZE) return result;
    const float span_x = hi[0] - lo[0], span_y = hi[1] - lo[1];
    const bool large = width > LARGE_LAYER_SIZE || height > LARGE_LAYER_SIZE ||
                       !(span_x <= float(LARGE_LAYER_SIZE)) || !(span_y <= float(LARGE_LAYER_SIZE));

    LayerRecord record;
    record.large = large;
    record.x = x0;
    record.y = y0;
    record.width = width;
    record.height = height;
    record.index = index;
    const float ox = std::floor(rect[0]), oy = std::floor(rect[1]);
    const ClipRect local{rect[0] - ox, rect[1] - oy, rect[2] - ox, rect[3] - oy};
    const bool repainted = before != nullptr && repaint_changed_part(ctx, *before, identity, record, large, local, -ox, -oy);
    if (!repainted) {
        if (ctx.bitmaps != nullptr) record.bitmap = ctx.bitmaps->take(width * height, false);
        else record.bitmap.resize(width * height);
        const SurfaceView view{record.bitmap.data(), record.bitmap.size(), width, height, width - 1, height - 1};
        record.opaque = raster_new_layer_mesh(large, ctx.level, ctx.textures->textures, view, local, identity.mesh, -ox, -oy);
        layer_tile_list(record, ctx.tiles_across, ctx.tiles_down);
    }
    // The predecessor at this place leaves now (or lives on in this record),
    // so its lists are this job's to reuse.
    keep_source(record, primitive, before != nullptr ? take_source(*before->record) : toolkit::Mesh{});

    result.kind = LayerJobResult::Kind::Rasterised;
    result.identity = std::move(identity);
    result.record = std::move(record);
    return result;
}

}  // namespace raster_kit
