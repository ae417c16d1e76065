#pragma once
// The per-triangle loop of a mesh draw, once, over the kernels of a level;
// each level's source file instantiates it for both scales.
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <optional>
#include <vector>

#include "kernels.hpp"
#include "raster_kit/mesh.hpp"

namespace raster_kit::detail {

extern thread_local std::vector<KernelKind>* kernel_trace;

RASTER_INLINE void trace(KernelKind kind) {
    if (kernel_trace != nullptr) [[unlikely]] kernel_trace->push_back(kind);
}

// byte / 255 for every byte, divided once at compile time (the same
// correctly rounded quotients as at run time).
inline constexpr auto BYTE_FRACTIONS = [] {
    std::array<float, 256> t{};
    for (std::size_t i = 0; i < t.size(); ++i) t[i] = static_cast<float>(i) / 255.0f;
    return t;
}();

RASTER_INLINE Float4 fractions(std::uint32_t pixel) {
    Float4 f{};
    for (int k = 0; k < 4; ++k) f[k] = BYTE_FRACTIONS[pixel_byte(pixel, k)];
    return f;
}

RASTER_INLINE std::uint32_t packed(toolkit::Color32 c) { return c.to_u32(); }

// As one word: the array's own comparison calls memcmp, twice a triangle.
RASTER_INLINE bool same_color(toolkit::Color32 a, toolkit::Color32 b) {
    return std::bit_cast<std::uint32_t>(a.rgba) == std::bit_cast<std::uint32_t>(b.rgba);
}

// The clip rectangle as a pixel box inside the target, or nothing when empty.
RASTER_INLINE bool clip_box(const ClipRect& clip, const SurfaceView& t, TriangleJob& job) {
    const auto limit = [](float v, std::size_t size) {
        return std::clamp<std::int64_t>(numeric_core::saturating_cast<std::int64_t>(v), 0, static_cast<std::int64_t>(size));
    };
    job.x_min = limit(clip.min_x, t.width);
    job.y_min = limit(clip.min_y, t.height);
    job.x_max = limit(std::ceil(clip.max_x), t.width);
    job.y_max = limit(std::ceil(clip.max_y), t.height);
    return job.x_max > job.x_min && job.y_max > job.y_min;
}

struct RectPair {
    float u_min, u_max, v_min, v_max;
};

// Whether the six vertices make one axis-aligned rectangle over the first
// triangle's bounds, in one colour, with the texture coordinate following
// the corners; the rectangle's coordinate extremes when they do.
RASTER_INLINE std::optional<RectPair> rect_pair(const TriangleJob& j, const toolkit::Vertex* const (&v)[6],
                                                float ox, float oy) {
    const float min_x = j.bounds_min.x, max_x = j.bounds_max.x, min_y = j.bounds_min.y, max_y = j.bounds_max.y;
    RectPair r{std::min({j.uv0.x, j.uv1.x, j.uv2.x}), std::max({j.uv0.x, j.uv1.x, j.uv2.x}),
               std::min({j.uv0.y, j.uv1.y, j.uv2.y}), std::max({j.uv0.y, j.uv1.y, j.uv2.y})};
    const toolkit::Color32 color = v[0]->color;
    unsigned corners[2] = {0, 0};  // bit per corner touched, per triangle
    for (int k = 0; k < 6; ++k) {
        const float x = v[k]->pos.x + ox, y = v[k]->pos.y + oy;
        const bool right = x == max_x, bottom = y == max_y;
        if (!(right || x == min_x) || !(bottom || y == min_y)) return std::nullopt;
        if (!same_color(v[k]->color, color)) return std::nullopt;
        if (v[k]->uv.x != (right ? r.u_max : r.u_min) || v[k]->uv.y != (bottom ? r.v_max : r.v_min)) {
            return std::nullopt;
        }
        corners[k / 3] |= 1u << ((right ? 1 : 0) | (bottom ? 2 : 0));
    }
    // Three distinct corners each, all four together, sharing a diagonal.
    if (std::popcount(corners[0]) != 3 || std::popcount(corners[1]) != 3) return std::nullopt;
    if ((corners[0] | corners[1]) != 0xfu) return std::nullopt;
    const unsigned shared = corners[0] & corners[1];
    if (shared != 0b1001u && shared != 0b0110u) return std::nullopt;
    return r;
}

// A rectangle of one colour whose texture coordinate varies: texels copied
// one to one where the mapping allows it, sampled per pixel otherwise. It
// gives the two triangles' pixels, so it works on their corners as the
// triangle set-up sees them (snapped to the scale's grid) and samples at each
// pixel's centre.
template <class Ops, std::int64_t S>
void fill_rect_fast(const SurfaceView& t, const StoredTexture& tex, const TriangleJob& j, const RectPair& r) {
    const float bounds[4] = {j.bounds_min.x, j.bounds_min.y, j.bounds_max.x, j.bounds_max.y};
    float snapped[4];
    for (int k = 0; k < 4; ++k) {
        const std::optional<std::int64_t> fixed = std::isfinite(bounds[k]) ? to_fixed(bounds[k], S) : std::nullopt;
        if (!fixed) return;
        snapped[k] = static_cast<float>(static_cast<double>(*fixed) / static_cast<double>(S));
    }
    const float min_x = snapped[0], min_y = snapped[1], max_x = snapped[2], max_y = snapped[3];
    if (!(max_x > min_x) || !(max_y > min_y)) return;
    const std::int64_t x0 = std::max(j.x_min, round_bound(min_x)), x1 = std::min(j.x_max, round_bound(max_x));
    const std::int64_t y0 = std::max(j.y_min, round_bound(min_y)), y1 = std::min(j.y_max, round_bound(max_y));
    if (x1 <= x0 || y1 <= y0) return;
    const auto cols = static_cast<std::uint64_t>(x1 - x0), rows = static_cast<std::uint64_t>(y1 - y0);

    const float step_u = (r.u_max - r.u_min) / (max_x - min_x);
    const float step_v = (r.v_max - r.v_min) / (max_y - min_y);
    // The first pixel's centre, x0 + 0.5, from the rectangle's edge.
    const float u0 = r.u_min + ((static_cast<float>(x0) + 0.5f) - min_x) * step_u;
    const float v0 = r.v_min + ((static_cast<float>(y0) + 0.5f) - min_y) * step_v;
    const std::uint32_t color = j.color;

    // One-to-one: texels per pixel within 1 % of one on both axes, the drift
    // over the rectangle and the offset from the texel centre together below
    // 1 %, and the whole block inside the texture.
    const float cu = u0 * tex.width_f, cv = v0 * tex.height_f;
    const float du = step_u * tex.width_f, dv = step_v * tex.height_f;
    const auto aligned = [](float c, float d, std::uint64_t n) {
        return std::isfinite(c) && std::isfinite(d) && c >= 0.0f && std::fabs(d - 1.0f) < 0.01f &&
               static_cast<float>(n - 1) * std::fabs(d - 1.0f) + std::fabs(c - std::floor(c) - 0.5f) < 0.01f;
    };
    if (aligned(cu, du, cols) && aligned(cv, dv, rows)) {
        const auto tx = numeric_core::saturating_cast<std::uint64_t>(std::floor(cu));
        const auto ty = numeric_core::saturating_cast<std::uint64_t>(std::floor(cv));
        if (tx <= tex.width && cols <= tex.width - tx && ty <= tex.height && rows <= tex.height - ty) {
            trace(KernelKind::RectTexelCopy);
            std::uint32_t src[256];
            for (std::uint64_t y = 0; y < rows; ++y) {
                std::uint32_t* out = checked_run(t, x0, y0 + static_cast<std::int64_t>(y), cols);
                const std::uint32_t* in = tex.texels.data() + (ty + y) * tex.width + tx;
                if (color == 0xffffffffu) {
                    Ops::blend_row(in, out, cols);
                    continue;
                }
                for (std::uint64_t x = 0; x < cols; x += 256) {
                    const std::uint64_t n = std::min<std::uint64_t>(256, cols - x);
                    if constexpr (requires { Ops::modulate_row(in, color, src, n); }) {
                        Ops::modulate_row(in + x, color, src, n);
                    } else {
                        for (std::uint64_t k = 0; k < n; ++k) src[k] = modulated(in[x + k], color);
                    }
                    Ops::blend_row(src, out + x, n);
                }
            }
            return;
        }
    }

    trace(KernelKind::RectTexelSampled);
    std::uint32_t src[256];
    float v = v0;
    for (std::uint64_t y = 0; y < rows; ++y, v += step_v) {
        std::uint32_t* out = checked_run(t, x0, y0 + static_cast<std::int64_t>(y), cols);
        float u = u0;
        for (std::uint64_t x = 0; x < cols; x += 256) {
            const std::uint64_t n = std::min<std::uint64_t>(256, cols - x);
            for (std::uint64_t k = 0; k < n; ++k, u += step_u) src[k] = modulated(sample_texture(tex, u, v), color);
            Ops::blend_row(src, out + x, n);
        }
    }
}

// Zeros every pixel of the target outside the box (all of them when it is empty).
RASTER_INLINE void clear_outside(const SurfaceView& t, const OpaqueArea& box) {
    const std::uint64_t y0 = box.empty() ? t.height : box.y0, y1 = box.empty() ? t.height : box.y1;
    std::fill(t.pixels, t.pixels + y0 * t.width, 0u);
    for (std::uint64_t y = y0; y < y1; ++y) {
        std::uint32_t* row = t.pixels + y * t.width;
        std::fill(row, row + box.x0, 0u);
        std::fill(row + box.x1, row + t.width, 0u);
    }
    std::fill(t.pixels + y1 * t.width, t.pixels + t.height * t.width, 0u);
}

// With `clear`, the target's pixels are undefined and read as transparent
// black. When the first drawing is an opaque rectangle (a panel under the
// rest), only the pixels outside it are cleared, and its box is returned:
// every later drawing keeps an opaque pixel opaque (fills store opaque
// colours; over() and the saturating add give alpha 255 over 255), so the
// box ends opaque.
template <class Ops, std::int64_t S>
OpaqueArea fill_mesh_triangles(const TextureMap& textures, const SurfaceView& t, const ClipRect& clip,
                               const PixelMesh& mesh, float ox, float oy, bool clear) {
    using K = Kernels<Ops, S>;
    struct ClearAtExit {
        const SurfaceView& t;
        bool pending;
        ~ClearAtExit() { now(); }
        void now(const OpaqueArea& stored = {}) {
            if (pending) clear_outside(t, stored);
            pending = false;
        }
    } clearing{t, clear};
    OpaqueArea opaque_base;
    const std::vector<toolkit::Vertex>& vs = mesh.vertices;
    const std::vector<std::uint32_t>& is = mesh.indices;
    if (vs.empty() || is.empty()) return {};
    const auto found = textures.find(mesh.texture_id);
    if (found == textures.end()) return {};
    const StoredTexture& tex = found->second;
    TriangleJob box;
    if (!clip_box(clip, t, box)) return {};

    const std::size_t count = vs.size();
    const auto valid = [&](std::size_t at) { return is[at] < count && is[at + 1] < count && is[at + 2] < count; };
    // One job for the whole mesh, its clip box written once: copying the
    // box into a fresh job per triangle made the compiler reload words it
    // had just stored in halves, a stalled store forward on every triangle.
    // What a triangle sets only on some paths is reset for each.
    TriangleJob j = box;
    const ClipRect reach{static_cast<float>(box.x_min) - 1.0f, static_cast<float>(box.y_min) - 1.0f,
                         static_cast<float>(box.x_max) + 1.0f, static_cast<float>(box.y_max) + 1.0f};
    TriangleSetup setup;
    SmallCover cover;
    bool sampled = false;
    std::uint64_t sampled_uv = 0;
    std::uint32_t sampled_texel = 0;
    Float4 sampled_fractions{};
    std::size_t i = 0;
    while (i + 3 <= is.size()) {
        if (!valid(i)) {
            i += 3;
            continue;
        }
        const toolkit::Vertex& a = vs[is[i]];
        const toolkit::Vertex& b = vs[is[i + 1]];
        const toolkit::Vertex& c = vs[is[i + 2]];
        j.texel_fractions = box.texel_fractions;
        j.tint_fractions = box.tint_fractions;
        j.texel = box.texel;
        j.color = box.color;
        j.solid_color = box.solid_color;
        j.p0 = {a.pos.x + ox, a.pos.y + oy};
        j.p1 = {b.pos.x + ox, b.pos.y + oy};
        j.p2 = {c.pos.x + ox, c.pos.y + oy};
        const float xs[3] = {j.p0.x, j.p1.x, j.p2.x}, ys[3] = {j.p0.y, j.p1.y, j.p2.y};
        bool finite = true;
        for (int k = 0; k < 3; ++k) finite = finite && std::isfinite(xs[k]) && std::isfinite(ys[k]);
        if (!finite) {
            i += 3;
            continue;
        }
        j.bounds_min = {std::min({xs[0], xs[1], xs[2]}), std::min({ys[0], ys[1], ys[2]})};
        j.bounds_max = {std::max({xs[0], xs[1], xs[2]}), std::max({ys[0], ys[1], ys[2]})};
        if (j.bounds_max.x <= j.bounds_min.x || j.bounds_max.y <= j.bounds_min.y) {
            i += 3;
            continue;
        }
        // A pixel or more past the clip box its pixel box is empty, at either
        // scale and as a rectangle too: nothing to set up (a partial
        // repaint's clip leaves most of a run out). What it would have done
        // first is clear the layer.
        if (j.bounds_max.x < reach.min_x || j.bounds_min.x > reach.max_x || j.bounds_max.y < reach.min_y ||
            j.bounds_min.y > reach.max_y) {
            clearing.now();
            i += 3;
            continue;
        }
        j.uv0 = {a.uv.x, a.uv.y};
        j.uv1 = {b.uv.x, b.uv.y};
        j.uv2 = {c.uv.x, c.uv.y};
        const bool one_color = same_color(a.color, b.color) && same_color(a.color, c.color);
        const bool same_uv = a.uv.x == b.uv.x && a.uv.x == c.uv.x && a.uv.y == b.uv.y && a.uv.y == c.uv.y;

        // The pair this triangle may form a rectangle with.
        std::optional<RectPair> pair;
        if (one_color && i + 6 <= is.size() && valid(i + 3)) {
            const toolkit::Vertex* const six[6] = {&a, &b, &c, &vs[is[i + 3]], &vs[is[i + 4]], &vs[is[i + 5]]};
            pair = rect_pair(j, six, ox, oy);
        }
        if (!(same_uv && pair)) clearing.now();
        // Most of a shape's triangles are slivers of its edge that cover no
        // pixel: known from the set-up alone, before any colour is looked at.
        if (!pair && !K::prepare(j, setup, cover)) {
            i += 3;
            continue;
        }
        j.c0 = fractions(packed(a.color));
        if (one_color) {
            j.c1 = j.c0;
            j.c2 = j.c0;
            j.color = packed(a.color);
        } else {
            j.c1 = fractions(packed(b.color));
            j.c2 = fractions(packed(c.color));
        }

        if (same_uv) {
            // A mesh's untextured triangles all sample one texel.
            const std::uint64_t uv = std::bit_cast<std::uint64_t>(std::array{a.uv.x, a.uv.y});
            if (!sampled || uv != sampled_uv) {
                sampled_uv = uv;
                sampled = true;
                sampled_texel = sample_texture(tex, a.uv.x, a.uv.y);
                sampled_fractions = fractions(sampled_texel);
            }
            const std::uint32_t texel = sampled_texel;
            j.texel = texel;
            j.texel_fractions = sampled_fractions;
            if (one_color) {
                j.tint_fractions = j.c0;
                std::uint32_t solid = 0;
                for (int k = 0; k < 4; ++k) solid |= std::uint32_t{unit_to_byte(j.tint_fractions[k] * j.texel_fractions[k])} << (8 * k);
                j.solid_color = solid;
                const bool opaque = pixel_alpha(solid) == 255;
                if (pair) {
                    if (clearing.pending && opaque) {
                        // Inside the clip box, so inside the target.
                        const typename K::PixelBox b = K::rect_box(j);
                        if (!b.empty()) {
                            opaque_base = {static_cast<std::uint64_t>(b.x0), static_cast<std::uint64_t>(b.y0),
                                           static_cast<std::uint64_t>(b.x1), static_cast<std::uint64_t>(b.y1)};
                        }
                    }
                    clearing.now(opaque_base);
                    trace(opaque ? KernelKind::FillRectSolid : KernelKind::BlendRectSolid);
                    opaque ? K::fill_rect_solid(t, j) : K::blend_rect_solid(t, j);
                    i += 6;
                    continue;
                }
                trace(opaque ? KernelKind::FillTriangleSolid : KernelKind::BlendTriangleSolid);
                opaque ? K::fill_triangle_solid(t, j, setup, cover) : K::blend_triangle_solid(t, j, setup, cover);
            } else {
                const bool opaque = pixel_alpha(texel) == 255 && a.color.a() == 255 && b.color.a() == 255 &&
                                    c.color.a() == 255;
                trace(opaque ? KernelKind::FillTriangleGradient : KernelKind::BlendTriangleGradient);
                opaque ? K::fill_triangle_gradient(t, j, setup, cover) : K::blend_triangle_gradient(t, j, setup, cover);
            }
        } else if (one_color) {
            if (pair) {
                fill_rect_fast<Ops, S>(t, tex, j, *pair);
                i += 6;
                continue;
            }
            trace(KernelKind::BlendTriangleTextured);
            K::blend_triangle_textured(t, tex, j, setup, cover);
        } else {
            trace(KernelKind::BlendTriangleTexturedGradient);
            K::blend_triangle_textured_gradient(t, tex, j, setup, cover);
        }
        i += 3;
    }
    return opaque_base;
}

}  // namespace raster_kit::detail
