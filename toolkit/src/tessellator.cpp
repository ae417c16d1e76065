#include "toolkit/tessellator.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>

#include "numeric_core/numeric.hpp"

namespace toolkit {
namespace {

constexpr float HALF_PI = std::numbers::pi_v<float> / 2.0f;
// A circle takes the smallest prepared disc of at least this share of its
// radius: scaled to it, the disc's one-texel ramp is within a factor of
// 2^(1/4) of one pixel either way, between blurring and aliasing.
constexpr float DISC_CUTOFF = 0.84089642f;

// Signed area, positive for paths clockwise on screen (y down).
float signed_area(const std::vector<Pos2>& p) {
    float sum = 0.0f;
    for (std::size_t i = 0, n = p.size(); i < n; ++i) {
        const Pos2 a = p[i];
        const Pos2 b = p[(i + 1) % n];
        sum += a.x * b.y - b.x * a.y;
    }
    return 0.5f * sum;
}

// Drops points that repeat their predecessor, or lie within `merge` of it (detail
// under a fraction of a pixel only costs vertices), and a closed path's last
// point when it comes back onto the first: a zero-length edge has no direction
// and would spike the miters. An open path keeps its exact end.
void dedupe(const std::vector<Pos2>& in, bool closed, float merge, std::vector<Pos2>& out) {
    constexpr float EPS_SQ = 1e-8f;
    const float merge_sq = std::max(merge * merge, EPS_SQ);
    out.resize(in.size());
    Pos2* kept = out.data();
    Pos2* const first = kept;
    const Pos2* last = nullptr;
    for (const Pos2& p : in) {
        // v - v is 0 for finite v and NaN for infinities and NaN: one test per axis.
        if (!(p.x - p.x == 0.0f && p.y - p.y == 0.0f)) continue;
        last = &p;
        if (kept == first || kept[-1].distance_sq(p) > merge_sq) *kept++ = p;
    }
    out.resize(std::size_t(kept - first));
    if (!closed && last != nullptr && out.size() > 1 && !(out.back() == *last)) {
        if (out[out.size() - 2].distance_sq(*last) > EPS_SQ) out.back() = *last;
        else out.pop_back();
    }
    while (closed && out.size() > 1 && out.back().distance_sq(out.front()) <= merge_sq) out.pop_back();
}

// Room for `count` more elements, written through the returned pointer:
// capacity grows geometrically, and the hot loops store without a
// capacity check per element.
template <class T>
T* append(std::vector<T>& v, std::size_t count) {
    const std::size_t old = v.size();
    if (v.capacity() < old + count) v.reserve(std::max(old + count, 2 * v.capacity()));
    v.resize(old + count);
    return v.data() + old;
}

// Writes a white-textured vertex field by field and steps past it. A whole
// Vertex made in registers reaches memory through a stack copy written in
// pieces and read back whole, which defeats store forwarding in the hot loops.
inline void put(Vertex*& v, float x, float y, Color32 color) {
    v->pos.x = x;
    v->pos.y = y;
    v->uv.x = WHITE_UV.x;
    v->uv.y = WHITE_UV.y;
    v->color = color;
    ++v;
}

// Unit circle points for n = 4 * segments steps (segments 1..64), made once,
// with sin(pi / n) and the miter factor 1 / cos(pi / n).
struct UnitCircle {
    const Vec2* points;
    float step_sin;
    float miter;
};
UnitCircle unit_circle(int segments) {
    struct Table {
        std::vector<Vec2> points;
        std::array<std::size_t, 65> start{};
        std::array<float, 65> step_sin{};
        std::array<float, 65> miter{};
        Table() {
            for (int s = 1; s <= 64; ++s) {
                start[std::size_t(s)] = points.size();
                const int n = 4 * s;
                for (int i = 0; i < n; ++i) {
                    const float a = 4.0f * HALF_PI * float(i) / float(n);
                    points.push_back({std::cos(a), std::sin(a)});
                }
                step_sin[std::size_t(s)] = std::sin(2.0f * HALF_PI / float(n));
                miter[std::size_t(s)] = 1.0f / std::cos(2.0f * HALF_PI / float(n));
            }
        }
    };
    static const Table table;
    const auto s = std::size_t(std::clamp(segments, 1, 64));
    return {table.points.data() + table.start[s], table.step_sin[s], table.miter[s]};
}

}  // namespace

Tessellator::Tessellator(float pixels_per_point, TessellationOptions options)
    : pixels_per_point_(pixels_per_point > 0.0f ? pixels_per_point : 1.0f),
      options_(options),
      feather_(options.feathering ? options.feathering_size_in_pixels / pixels_per_point_ : 0.0f),
      merge_distance_(0.35f / pixels_per_point_) {}

int Tessellator::arc_segments(float radius) const {
    const float r_px = radius * pixels_per_point_;
    const float tol = options_.arc_tolerance_in_pixels;
    if (!(r_px > tol)) return 1;
    // Round caps and dots come in runs of one radius: the last answer is kept.
    thread_local float last_r_px = -1.0f, last_tol = -1.0f;
    thread_local int last_segments = 1;
    if (r_px == last_r_px && tol == last_tol) return last_segments;
    const float step = 2.0f * std::acos(1.0f - tol / r_px);
    // Past about 1.7 M pixels the step rounds to 0 and the count to infinity;
    // the table's finest circle is the bound.
    last_segments = std::clamp(numeric_core::saturating_cast<int>(std::ceil(HALF_PI / step)), 1, 64);
    last_r_px = r_px;
    last_tol = tol;
    return last_segments;
}

void Tessellator::rounded_rect_path(Rect rect, std::array<float, 4> radii, std::vector<Pos2>& out) const {
    const float max_r = 0.5f * std::min(rect.width(), rect.height());
    for (float& r : radii) r = std::clamp(r, 0.0f, std::max(max_r, 0.0f));
    // radii: nw, ne, sw, se; walked nw, ne, se, sw with angles growing clockwise.
    struct Corner {
        float r;
        Pos2 center;
        float start;
    };
    const Corner corners[4] = {
        {radii[0], {rect.min.x + radii[0], rect.min.y + radii[0]}, 2.0f * HALF_PI},
        {radii[1], {rect.max.x - radii[1], rect.min.y + radii[1]}, 3.0f * HALF_PI},
        {radii[3], {rect.max.x - radii[3], rect.max.y - radii[3]}, 0.0f},
        {radii[2], {rect.min.x + radii[2], rect.max.y - radii[2]}, HALF_PI},
    };
    for (const Corner& c : corners) {
        if (c.r <= 0.0f) {
            out.push_back(c.center);
            continue;
        }
        const int n = arc_segments(c.r);
        for (int i = 0; i <= n; ++i) {
            const float a = c.start + HALF_PI * float(i) / float(n);
            out.push_back({c.center.x + c.r * std::cos(a), c.center.y + c.r * std::sin(a)});
        }
    }
}

void Tessellator::compute_normals(const std::vector<Pos2>& path, bool closed) {
    const std::size_t n = path.size();
    // Edge i runs from point i to i+1; its normal points outward for clockwise paths.
    edge_normals_.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        const Vec2 d = (path[i + 1 == n ? 0 : i + 1] - path[i]).normalized();
        edge_normals_[i] = Vec2{d.y, -d.x};
    }
    normals_.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        const bool has_prev = closed || i > 0;
        const bool has_next = closed || i + 1 < n;
        if (!has_prev || !has_next) {
            normals_[i] = has_prev ? edge_normals_[i - 1] : edge_normals_[i];
            continue;
        }
        // Miter: the averaged normal lengthened so both offset edges stay parallel.
        const Vec2 avg = (edge_normals_[i == 0 ? n - 1 : i - 1] + edge_normals_[i]) * 0.5f;
        const float len_sq = avg.length_sq();
        normals_[i] = len_sq > 0.25f ? avg / len_sq : avg.normalized() * 2.0f;  // cap sharp spikes
    }
}

void Tessellator::fill_convex_path(const std::vector<Pos2>& path, Color32 fill, float feather, Mesh& out) {
    fill_path(path, fill, feather, true, out);
}

void Tessellator::fill_concave_path(const std::vector<Pos2>& path, Color32 fill, float feather, Mesh& out) {
    fill_path(path, fill, feather, false, out);
}

void Tessellator::ear_clip(const std::vector<Pos2>& p, bool clockwise) {
    triangles_.clear();
    ring_.resize(p.size());
    for (std::uint32_t i = 0; i < ring_.size(); ++i) ring_[i] = i;
    const double sign = clockwise ? 1.0 : -1.0;
    // Positive where a -> b -> c turns the polygon's way (b is convex).
    auto turn = [&](std::uint32_t a, std::uint32_t b, std::uint32_t c) {
        const double abx = double(p[b].x) - p[a].x, aby = double(p[b].y) - p[a].y;
        const double bcx = double(p[c].x) - p[b].x, bcy = double(p[c].y) - p[b].y;
        return sign * (abx * bcy - aby * bcx);
    };
    auto inside = [&](std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t q) {
        if (p[q] == p[a] || p[q] == p[b] || p[q] == p[c]) return false;  // a touching vertex is no obstacle
        return turn(a, b, q) >= 0.0 && turn(b, c, q) >= 0.0 && turn(c, a, q) >= 0.0;
    };
    std::size_t start = 0;
    while (ring_.size() > 3) {
        const std::size_t m = ring_.size();
        std::size_t chosen = m;
        double chosen_turn = -std::numeric_limits<double>::infinity();
        std::size_t best = 0;  // the most convex corner, should no ear be clean
        for (std::size_t k = 0; k < m; ++k) {
            const std::size_t at = (start + k) % m;
            const std::uint32_t a = ring_[(at + m - 1) % m], b = ring_[at], c = ring_[(at + 1) % m];
            const double t = turn(a, b, c);
            if (t > chosen_turn) {
                chosen_turn = t;
                best = at;
            }
            if (t < 0.0) continue;
            bool clean = true;
            for (std::size_t j = 0; j < m && clean; ++j) {
                const std::uint32_t q = ring_[j];
                if (q != a && q != b && q != c && inside(a, b, c, q)) clean = false;
            }
            if (clean) {
                chosen = at;
                break;
            }
        }
        // Without a clean ear the edges cross (or rounding bit): clip the most
        // convex corner anyway, so the loop always ends.
        if (chosen == m) chosen = best;
        const std::uint32_t a = ring_[(chosen + m - 1) % m], b = ring_[chosen], c = ring_[(chosen + 1) % m];
        if (turn(a, b, c) > 0.0) triangles_.insert(triangles_.end(), {a, b, c});  // in-line corners add no area
        ring_.erase(ring_.begin() + std::ptrdiff_t(chosen));
        start = chosen % ring_.size();
    }
    if (ring_.size() == 3 && turn(ring_[0], ring_[1], ring_[2]) > 0.0) triangles_.insert(triangles_.end(), ring_.begin(), ring_.end());
}

void Tessellator::fill_path(const std::vector<Pos2>& raw_path, Color32 fill, float feather, bool convex, Mesh& out) {
    if (raw_path.size() < 3 || fill.is_transparent()) return;
    dedupe(raw_path, true, merge_distance_, clean_);
    const std::vector<Pos2>& path = clean_;
    const std::size_t n = path.size();
    if (n < 3 || fill.is_transparent()) return;
    const bool clockwise = signed_area(path) >= 0.0f;
    if (!convex) ear_clip(path, clockwise);
    if (feather > 0.0f) compute_normals(path, true);
    emit_fill(clockwise, convex, fill, feather, out);
}

void Tessellator::emit_fill(bool clockwise, bool convex, Color32 fill, float feather, Mesh& out) {
    const std::vector<Pos2>& path = clean_;
    const std::size_t n = path.size();
    const std::size_t interior_triangles = convex ? n - 2 : triangles_.size() / 3;
    const auto base = std::uint32_t(out.vertices.size());
    const std::uint32_t stride = feather <= 0.0f ? 1 : 2;
    std::uint32_t* idx = append(out.indices, 3 * (interior_triangles + (stride == 2 ? 2 * n : 0)));
    auto triangle = [&](std::uint32_t a, std::uint32_t b, std::uint32_t c) {
        idx[0] = a;
        idx[1] = b;
        idx[2] = c;
        idx += 3;
    };
    // The interior as triangles over the ring's vertices, each index scaled by
    // the stride (the feathered ring interleaves inner and outer vertices).
    if (convex) {
        for (std::uint32_t i = 2; i < n; ++i) triangle(base, base + stride * (i - 1), base + stride * i);
    } else {
        for (std::size_t t = 0; t + 2 < triangles_.size(); t += 3) {
            triangle(base + stride * triangles_[t], base + stride * triangles_[t + 1], base + stride * triangles_[t + 2]);
        }
    }
    if (stride == 1) {
        Vertex* v = append(out.vertices, n);
        for (const Pos2 p : path) put(v, p.x, p.y, fill);
        return;
    }
    const float h = 0.5f * feather * (clockwise ? 1.0f : -1.0f);
    Vertex* v = append(out.vertices, 2 * n);
    for (std::size_t i = 0; i < n; ++i) {
        const Pos2 p = path[i];
        const float dx = normals_[i].x * h, dy = normals_[i].y * h;
        put(v, p.x - dx, p.y - dy, fill);                  // 2i: inside
        put(v, p.x + dx, p.y + dy, Color32::TRANSPARENT);  // 2i+1: outside
    }
    for (std::uint32_t i = 0; i < n; ++i) {
        const std::uint32_t j = i + 1 == n ? 0 : i + 1;
        triangle(base + 2 * i, base + 2 * j, base + 2 * i + 1);
        triangle(base + 2 * i + 1, base + 2 * j, base + 2 * j + 1);
    }
}

void Tessellator::stroke_path(const std::vector<Pos2>& raw_path, bool closed, Stroke stroke, Mesh& out) {
    if (raw_path.size() < 2 || stroke.is_empty()) return;
    dedupe(raw_path, closed, merge_distance_, clean_);
    const std::vector<Pos2>& path = clean_;
    const std::size_t n = path.size();
    if (n < 2 || stroke.is_empty()) return;
    compute_normals(path, closed);
    emit_stroke(closed, stroke, out);
}

void Tessellator::emit_stroke(bool closed, Stroke stroke, Mesh& out) {
    const std::vector<Pos2>& path = clean_;
    const std::size_t n = path.size();
    const auto base = std::uint32_t(out.vertices.size());
    const float w = stroke.width;
    const float f = feather_;

    // Rings of k vertices across the line, joined segment by segment.
    const std::uint32_t k = f <= 0.0f ? 2 : w <= f ? 3 : 4;
    Vertex* v = append(out.vertices, n * k);
    // Thinner than a pixel: fade instead of narrowing below the feather.
    const Color32 faded = k == 3 ? stroke.color.gamma_multiply(w / f) : stroke.color;
    const float inner = 0.5f * (w - f);
    const float outer = 0.5f * (w + f);
    const float half = 0.5f * w;
    for (std::size_t i = 0; i < n; ++i) {
        const Pos2 p = path[i];
        const Vec2 nv = normals_[i];
        if (k == 2) {
            put(v, p.x + nv.x * half, p.y + nv.y * half, stroke.color);
            put(v, p.x - nv.x * half, p.y - nv.y * half, stroke.color);
        } else if (k == 3) {
            put(v, p.x + nv.x * f, p.y + nv.y * f, Color32::TRANSPARENT);
            put(v, p.x, p.y, faded);
            put(v, p.x - nv.x * f, p.y - nv.y * f, Color32::TRANSPARENT);
        } else {
            const float ox = nv.x * outer, oy = nv.y * outer, ix = nv.x * inner, iy = nv.y * inner;
            put(v, p.x + ox, p.y + oy, Color32::TRANSPARENT);
            put(v, p.x + ix, p.y + iy, stroke.color);
            put(v, p.x - ix, p.y - iy, stroke.color);
            put(v, p.x - ox, p.y - oy, Color32::TRANSPARENT);
        }
    }
    const std::size_t segments = closed ? n : n - 1;
    std::uint32_t* idx = append(out.indices, segments * 6 * (k - 1));
    for (std::size_t s = 0; s < segments; ++s) {
        const std::uint32_t a = base + std::uint32_t(s) * k;
        const std::uint32_t b = base + std::uint32_t(s + 1 == n ? 0 : s + 1) * k;
        for (std::uint32_t r = 0; r + 1 < k; ++r) {
            idx[0] = a + r, idx[1] = b + r, idx[2] = a + r + 1;
            idx[3] = a + r + 1, idx[4] = b + r, idx[5] = b + r + 1;
            idx += 6;
        }
    }
}

void Tessellator::tessellate_rect(const shape::RectShape& s, Mesh& out) {
    Rect rect = s.rect;
    if (!rect.is_finite() || rect.is_negative()) return;
    const std::array<float, 4> radii{float(s.corner_radius.nw), float(s.corner_radius.ne), float(s.corner_radius.sw),
                                     float(s.corner_radius.se)};
    if (!s.fill.is_transparent()) {
        path_.clear();
        const float feather = std::max(feather_, s.blur_width);
        std::array<float, 4> fill_radii = radii;
        if (s.blur_width > 0.0f) {
            // The blur ramp straddles the edge; round the corners by as much so they fade evenly.
            for (float& r : fill_radii) r += 0.5f * s.blur_width;
        }
        rounded_rect_path(rect, fill_radii, path_);
        fill_convex_path(path_, s.fill, feather, out);
    }
    if (!s.stroke.is_empty()) {
        const float half = 0.5f * s.stroke.width;
        const float offset = s.stroke_kind == StrokeKind::Inside ? -half : s.stroke_kind == StrokeKind::Outside ? half : 0.0f;
        Rect outline = rect.expand(offset);
        if (outline.is_negative()) outline = Rect::from_center_size(rect.center(), {0.0f, 0.0f});
        std::array<float, 4> r = radii;
        for (float& v : r) v = std::max(v + offset, 0.0f);
        path_.clear();
        rounded_rect_path(outline, r, path_);
        stroke_path(path_, true, s.stroke, out);
    }
}

bool Tessellator::fill_disc(Pos2 center, float radius, Color32 fill, Mesh& out) {
    if (!options_.prerasterized_discs || !options_.feathering || font_texture_size_[0] <= DISC_BLOCK[0] ||
        font_texture_size_[1] < DISC_BLOCK[1]) {
        return false;
    }
    const float r_px = radius * pixels_per_point_;
    if (!(r_px >= PREPARED_DISCS.front().r) || !std::isfinite(center.x) || !std::isfinite(center.y)) return false;
    const float wanted = r_px * DISC_CUTOFF;
    for (const PreparedDisc& d : PREPARED_DISCS) {
        if (d.r < wanted) continue;
        // The inner texels, a ring short of the square: the middle texel's
        // centre lies half of them from each side.
        const float half = float(d.w / 2) * radius / d.r;
        const float tw = float(font_texture_size_[0]), th = float(font_texture_size_[1]);
        const float u0 = (float(d.pos[0]) + 0.5f) / tw, v0 = (float(d.pos[1]) + 0.5f) / th;
        const float u1 = (float(d.pos[0] + d.w) - 0.5f) / tw, v1 = (float(d.pos[1] + d.w) - 0.5f) / th;
        const auto base = std::uint32_t(out.vertices.size());
        Vertex* v = append(out.vertices, 4);
        v[0] = {{center.x - half, center.y - half}, {u0, v0}, fill};
        v[1] = {{center.x + half, center.y - half}, {u1, v0}, fill};
        v[2] = {{center.x - half, center.y + half}, {u0, v1}, fill};
        v[3] = {{center.x + half, center.y + half}, {u1, v1}, fill};
        std::uint32_t* idx = append(out.indices, 6);
        idx[0] = base, idx[1] = base + 1, idx[2] = base + 2;
        idx[3] = base + 2, idx[4] = base + 1, idx[5] = base + 3;
        return true;
    }
    return false;
}

void Tessellator::tessellate_text(const shape::TextShape& s, Mesh& out) {
    if (!s.galley || !(s.opacity > 0.0f)) return;
    const Color32 color = s.override_text_color.value_or(s.galley->color).gamma_multiply(std::min(s.opacity, 1.0f));
    if (color.is_transparent()) return;
    const float tw = float(std::max<std::size_t>(font_texture_size_[0], 1));
    const float th = float(std::max<std::size_t>(font_texture_size_[1], 1));
    // Glyph bitmaps land on whole physical pixels so they are sampled 1:1.
    auto snap = [&](float v) { return std::round(v * pixels_per_point_) / pixels_per_point_; };
    for (const Row& row : s.galley->rows) {
        for (const PlacedGlyph& g : row.glyphs) {
            if (g.atlas_size[0] == 0 || g.atlas_size[1] == 0) continue;
            const Pos2 p0{snap(s.pos.x + g.pos.x), snap(s.pos.y + g.pos.y)};
            const Pos2 p1 = p0 + g.size;
            const Pos2 uv0{float(g.atlas_pos[0]) / tw, float(g.atlas_pos[1]) / th};
            const Pos2 uv1{float(g.atlas_pos[0] + g.atlas_size[0]) / tw, float(g.atlas_pos[1] + g.atlas_size[1]) / th};
            const auto base = std::uint32_t(out.vertices.size());
            out.vertices.push_back({p0, uv0, color});
            out.vertices.push_back({{p1.x, p0.y}, {uv1.x, uv0.y}, color});
            out.vertices.push_back({{p0.x, p1.y}, {uv0.x, uv1.y}, color});
            out.vertices.push_back({p1, uv1, color});
            out.add_triangle(base, base + 1, base + 2);
            out.add_triangle(base + 2, base + 1, base + 3);
        }
    }
}

void Tessellator::tessellate_shape(const Shape& shape, Mesh& out) {
    struct Visitor {
        Tessellator& t;
        Mesh& out;
        void operator()(const shape::Noop&) const {}
        void operator()(const shape::RectShape& s) const { t.tessellate_rect(s, out); }
        void operator()(const shape::CircleShape& s) const {
            if (!(s.radius > 0.0f) || !std::isfinite(s.radius)) return;
            Color32 fill = s.fill;
            if (!fill.is_transparent() && t.fill_disc(s.center, s.radius, fill, out)) fill = Color32::TRANSPARENT;
            if (fill.is_transparent() && s.stroke.is_empty()) return;
            const int segments = t.arc_segments(s.radius);
            const int n = 4 * segments;
            const UnitCircle circle = unit_circle(segments);
            const Vec2* unit = circle.points;
            t.path_.resize(std::size_t(n));
            for (int i = 0; i < n; ++i) t.path_[std::size_t(i)] = s.center + unit[i] * s.radius;
            // Points far enough apart and a finite centre: a regular polygon
            // needs no cleaning, and its miters are the radial directions
            // lengthened by 1 / cos(pi / n).
            const float spacing = 2.0f * s.radius * circle.step_sin;
            if (n < 4 || !(spacing > t.merge_distance_) || !std::isfinite(s.center.x) || !std::isfinite(s.center.y)) {
                t.fill_convex_path(t.path_, fill, t.feather_, out);
                t.stroke_path(t.path_, true, s.stroke, out);
                return;
            }
            t.clean_.assign(t.path_.begin(), t.path_.end());
            t.normals_.resize(std::size_t(n));
            const float miter = circle.miter;
            for (int i = 0; i < n; ++i) t.normals_[std::size_t(i)] = unit[i] * miter;
            if (!fill.is_transparent()) t.emit_fill(true, true, fill, t.feather_, out);
            if (!s.stroke.is_empty()) t.emit_stroke(true, s.stroke, out);
        }
        void operator()(const shape::LineSegment& s) const {
            t.path_.assign(s.points.begin(), s.points.end());
            t.stroke_path(t.path_, false, s.stroke, out);
        }
        void operator()(const shape::PathShape& s) const {
            if (s.closed) t.fill_path(s.points, s.fill, t.feather_, s.convex, out);
            t.stroke_path(s.points, s.closed, s.stroke, out);
        }
        void operator()(const shape::MeshShape& s) const {
            if (s.mesh && s.mesh->is_valid()) out.append(*s.mesh);
        }
        void operator()(const shape::TextShape& s) const { t.tessellate_text(s, out); }
    };
    std::visit(Visitor{*this, out}, shape);
}

namespace {

// Fills primitives in order, reusing the meshes (and their buffers) already
// in `out` slot by slot. With a cache, a slot that holds last frame's mesh
// untouched is first only checked against it: while its shapes come as they
// came then, nothing is written; at the first difference the mesh is cut
// there and filled on as usual.
class PrimitiveBuilder {
public:
    PrimitiveBuilder(float pixels_per_point, const TessellationOptions& options, std::array<std::size_t, 2> font_texture_size,
                     std::vector<ClippedPrimitive>& out, TessellationCache* cache)
        : tess_(pixels_per_point, options), options_(options), out_(out), cache_(cache) {
        tess_.set_font_texture_size(font_texture_size);
        if (cache_ != nullptr) {
            cache_->begin_frame(pixels_per_point, options, font_texture_size);
            cache_->realign(out_);
        }
    }

    void add(const ClippedShape& cs) {
        if (std::holds_alternative<shape::Noop>(cs.shape)) return;
        if (!cs.clip_rect.is_positive()) return;
        // A kept shape's bounds are kept with it: a path's need not be walked again.
        std::uint32_t entry = TessellationCache::NONE;
        if (cache_ != nullptr) {
            entry = cache_->peek(cs.shape);
            if (options_.cull_outside_clip &&
                !cs.clip_rect.intersects(entry != TessellationCache::NONE ? cache_->bounds(entry) : visual_bounding_rect(cs.shape))) {
                return;
            }
            if (entry != TessellationCache::NONE) cache_->take(entry);
        } else if (options_.cull_outside_clip && !cs.clip_rect.intersects(visual_bounding_rect(cs.shape))) {
            return;
        }
        const auto* mesh_shape = std::get_if<shape::MeshShape>(&cs.shape);
        const TextureId tex = mesh_shape != nullptr && mesh_shape->mesh ? mesh_shape->mesh->texture_id : TextureId{};
        Mesh* mesh = nullptr;
        if (used_ > 0 && out_[used_ - 1].clip_rect == cs.clip_rect) {
            mesh = std::get_if<Mesh>(&out_[used_ - 1].primitive);
            if (mesh != nullptr && !(mesh->texture_id == tex)) mesh = nullptr;
        }
        if (mesh == nullptr) mesh = next_mesh(cs.clip_rect, tex);
        if (cache_ == nullptr) {
            tess_.tessellate_shape(cs.shape, *mesh);
            return;
        }
        if (matching_) {
            const TessellationCache::Piece* old = match_pos_ < match_len_ ? &cache_->last_piece(match_at_ + match_pos_) : nullptr;
            if (entry != TessellationCache::NONE && old != nullptr && old->entry == entry) {
                ++match_pos_;
                kept_vertices_ += old->vertex_count;
                kept_indices_ += old->index_count;
                cache_->next_sequence().push_back(*old);
                return;
            }
            if (entry == TessellationCache::NONE && old != nullptr && old->entry == TessellationCache::NONE &&
                same_mesh_piece(cs.shape, *old, *mesh)) {
                ++match_pos_;
                kept_vertices_ += old->vertex_count;
                kept_indices_ += old->index_count;
                cache_->next_sequence().push_back(*old);
                return;
            }
            written_ = true;
            replace_in_place(cs.shape, entry, old, *mesh);
            return;
        }
        written_ = true;
        const std::size_t first_vertex = mesh->vertices.size(), first_index = mesh->indices.size();
        if (entry != TessellationCache::NONE) {
            cache_->append(entry, *mesh);
        } else {
            tess_.tessellate_shape(cs.shape, *mesh);
            entry = cache_->record(cs.shape, *mesh, first_vertex, first_index);
        }
        cache_->next_sequence().push_back({entry, std::uint32_t(mesh->vertices.size() - first_vertex),
                                           std::uint32_t(mesh->indices.size() - first_index)});
    }

    void finish() {
        close_slot();
        out_.resize(used_);  // meshes left over from a larger frame go
        if (cache_ != nullptr) {
            for (std::size_t i = 0; i < out_.size(); ++i) {
                TessellationCache::MeshRecord& r = cache_->next_meshes()[i];
                const auto* m = std::get_if<Mesh>(&out_[i].primitive);
                r.handed_out = m == nullptr || !m->indices.empty();
                if (m != nullptr && r.handed_out) r.stamp = m->stamp.of(*m);
            }
        }
        std::erase_if(out_, [](const ClippedPrimitive& p) {
            const auto* m = std::get_if<Mesh>(&p.primitive);
            return m != nullptr && m->indices.empty();
        });
        if (cache_ != nullptr) cache_->end_frame();
    }

private:
    Mesh* next_mesh(Rect clip_rect, TextureId tex) {
        close_slot();
        if (used_ < out_.size()) {
            ClippedPrimitive& slot = out_[used_];
            if (!std::holds_alternative<Mesh>(slot.primitive)) slot.primitive = Mesh{};
            slot.clip_rect = clip_rect;
        } else {
            out_.push_back({clip_rect, Mesh{}});
        }
        const std::size_t slot = used_++;
        Mesh* mesh = std::get_if<Mesh>(&out_[slot].primitive);
        written_ = !(mesh->texture_id == tex);
        if (cache_ != nullptr && !written_ && cache_->holds(slot, *mesh)) {
            const TessellationCache::MeshRecord& last = cache_->last_mesh(slot);
            matching_ = true;
            match_at_ = last.sequence_at;
            match_len_ = last.sequence_len;
            match_pos_ = 0;
            kept_vertices_ = kept_indices_ = 0;
        } else {
            mesh->clear();
            written_ = true;
        }
        mesh->texture_id = tex;
        if (cache_ != nullptr) {
            TessellationCache::MeshRecord r;
            r.sequence_at = std::uint32_t(cache_->next_sequence().size());
            cache_->next_meshes().push_back(r);
        }
        return mesh;
    }

    // Whether a mesh shape (which is never kept: its owner may build it
    // anew each frame) is, bit for bit, the piece in its place last frame.
    bool same_mesh_piece(const Shape& shape, const TessellationCache::Piece& old, const Mesh& mesh) const {
        const auto* s = std::get_if<shape::MeshShape>(&shape);
        if (s == nullptr || !s->mesh) return false;
        const Mesh& m = *s->mesh;
        if (m.vertices.size() != old.vertex_count || m.indices.size() != old.index_count ||
            kept_vertices_ + m.vertices.size() > mesh.vertices.size() || kept_indices_ + m.indices.size() > mesh.indices.size()) {
            return false;
        }
        if (!m.vertices.empty() &&
            std::memcmp(mesh.vertices.data() + kept_vertices_, m.vertices.data(), m.vertices.size() * sizeof(Vertex)) != 0) {
            return false;
        }
        // In range, as the mesh's own check asks before it is copied.
        const auto base = std::uint32_t(kept_vertices_);
        const std::uint32_t* at = mesh.indices.data() + kept_indices_;
        bool same = true;
        for (std::size_t i = 0; i < m.indices.size(); ++i) same &= m.indices[i] < m.vertices.size() && at[i] == m.indices[i] + base;
        return same;
    }

    // A shape unlike the one in its place last frame: written past the
    // mesh's end, then moved to the place. When it is as large as the old
    // piece, what follows stays valid and matching goes on; otherwise the
    // mesh ends after it and fills on as usual.
    void replace_in_place(const Shape& shape, std::uint32_t entry, const TessellationCache::Piece* old, Mesh& mesh) {
        const std::size_t end_vertex = mesh.vertices.size(), end_index = mesh.indices.size();
        if (entry != TessellationCache::NONE) {
            cache_->append(entry, mesh);
        } else {
            tess_.tessellate_shape(shape, mesh);
            entry = cache_->record(shape, mesh, end_vertex, end_index);
        }
        const std::size_t vertex_count = mesh.vertices.size() - end_vertex, index_count = mesh.indices.size() - end_index;
        if (vertex_count > 0) {
            std::memmove(static_cast<void*>(mesh.vertices.data() + kept_vertices_), mesh.vertices.data() + end_vertex,
                         vertex_count * sizeof(Vertex));
        }
        const auto shift = std::uint32_t(end_vertex - kept_vertices_);
        for (std::size_t i = 0; i < index_count; ++i) mesh.indices[kept_indices_ + i] = mesh.indices[end_index + i] - shift;
        cache_->next_sequence().push_back({entry, std::uint32_t(vertex_count), std::uint32_t(index_count)});
        kept_vertices_ += vertex_count;
        kept_indices_ += index_count;
        if (old != nullptr && old->vertex_count == vertex_count && old->index_count == index_count) {
            ++match_pos_;
            mesh.vertices.resize(end_vertex);
            mesh.indices.resize(end_index);
            return;
        }
        stop_matching(mesh);
    }

    // The mesh keeps what matched so far; the rest is written afresh.
    void stop_matching(Mesh& mesh) {
        if (mesh.vertices.size() != kept_vertices_ || mesh.indices.size() != kept_indices_) written_ = true;
        mesh.vertices.resize(kept_vertices_);
        mesh.indices.resize(kept_indices_);
        matching_ = false;
    }

    void close_slot() {
        if (used_ == 0) return;
        auto* mesh = std::get_if<Mesh>(&out_[used_ - 1].primitive);
        if (matching_ && mesh != nullptr) stop_matching(*mesh);
        if (cache_ != nullptr) {
            // The next frame knows this mesh again by its stamp: a mesh
            // left exactly as the last frame gave it keeps the one it had.
            if (mesh != nullptr && written_) mesh->stamp = MeshStamp::fresh(*mesh);
            TessellationCache::MeshRecord& r = cache_->next_meshes().back();
            r.sequence_len = std::uint32_t(cache_->next_sequence().size()) - r.sequence_at;
        }
    }

    Tessellator tess_;
    TessellationOptions options_;
    std::vector<ClippedPrimitive>& out_;
    TessellationCache* cache_;
    std::size_t used_ = 0;  // slots of out_ filled this frame
    bool matching_ = false;  // the current slot still equals its last frame's
    bool written_ = false;   // the current slot's mesh is not as the last frame left it
    std::uint32_t match_at_ = 0, match_len_ = 0, match_pos_ = 0;
    std::size_t kept_vertices_ = 0, kept_indices_ = 0;
};

}  // namespace

std::vector<ClippedPrimitive> tessellate_shapes(float pixels_per_point, const TessellationOptions& options,
                                                std::vector<ClippedShape> shapes,
                                                std::array<std::size_t, 2> font_texture_size,
                                                std::vector<Mesh> recycled, TessellationCache* cache) {
    std::vector<ClippedPrimitive> out;
    out.reserve(recycled.size());
    // take_meshes reversed them: the back one is the first mesh of the frame before.
    for (auto it = recycled.rbegin(); it != recycled.rend(); ++it) out.push_back({Rect{}, std::move(*it)});
    PrimitiveBuilder builder(pixels_per_point, options, font_texture_size, out, cache);
    for (const ClippedShape& cs : shapes) builder.add(cs);
    builder.finish();
    return out;
}

void tessellate_layers(float pixels_per_point, const TessellationOptions& options, const GraphicsState& graphics,
                       std::array<std::size_t, 2> font_texture_size, std::vector<ClippedPrimitive>& out,
                       TessellationCache* cache) {
    PrimitiveBuilder builder(pixels_per_point, options, font_texture_size, out, cache);
    for (const GraphicsState::Layer& layer : graphics.layers) {
        for (const ClippedShape& cs : layer.list.shapes) builder.add(cs);
    }
    builder.finish();
}

std::vector<Mesh> take_meshes(std::vector<ClippedPrimitive> primitives) {
    std::vector<Mesh> meshes;
    meshes.reserve(primitives.size());
    // Reversed: tessellate_shapes takes from the back, so the first mesh is filled first again.
    for (auto it = primitives.rbegin(); it != primitives.rend(); ++it) {
        if (auto* m = std::get_if<Mesh>(&it->primitive)) meshes.push_back(std::move(*m));
    }
    return meshes;
}

}  // namespace toolkit
