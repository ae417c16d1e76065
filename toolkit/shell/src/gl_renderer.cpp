#include "toolkit/shell/gl_renderer.hpp"

#include <GL/glcorearb.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string_view>
#include <vector>

#include "gl_shaders.hpp"
#include "raster_kit/damage.hpp"

namespace toolkit::shell {

// Entry points loaded through the window system: libGL's own exports are not
// guaranteed to reach a core-profile context.
#define TOOLKIT_GL_FUNCTIONS(X)                                                                                  \
    X(PFNGLGETSTRINGPROC, GetString) X(PFNGLGETERRORPROC, GetError) X(PFNGLVIEWPORTPROC, Viewport)              \
    X(PFNGLCLEARCOLORPROC, ClearColor) X(PFNGLCLEARPROC, Clear) X(PFNGLENABLEPROC, Enable)                     \
    X(PFNGLDISABLEPROC, Disable) X(PFNGLBLENDFUNCSEPARATEPROC, BlendFuncSeparate)                              \
    X(PFNGLBLENDEQUATIONPROC, BlendEquation) X(PFNGLSCISSORPROC, Scissor) X(PFNGLDRAWELEMENTSPROC, DrawElements) \
    X(PFNGLREADPIXELSPROC, ReadPixels) X(PFNGLREADBUFFERPROC, ReadBuffer) X(PFNGLPIXELSTOREIPROC, PixelStorei)  \
    X(PFNGLGETINTEGERVPROC, GetIntegerv)                                                                        \
    X(PFNGLGENVERTEXARRAYSPROC, GenVertexArrays) X(PFNGLBINDVERTEXARRAYPROC, BindVertexArray)                   \
    X(PFNGLDELETEVERTEXARRAYSPROC, DeleteVertexArrays) X(PFNGLGENBUFFERSPROC, GenBuffers)                       \
    X(PFNGLBINDBUFFERPROC, BindBuffer) X(PFNGLBUFFERDATAPROC, BufferData) X(PFNGLDELETEBUFFERSPROC, DeleteBuffers) \
    X(PFNGLCREATESHADERPROC, CreateShader) X(PFNGLSHADERSOURCEPROC, ShaderSource)                              \
    X(PFNGLCOMPILESHADERPROC, CompileShader) X(PFNGLGETSHADERIVPROC, GetShaderiv)                              \
    X(PFNGLGETSHADERINFOLOGPROC, GetShaderInfoLog) X(PFNGLDELETESHADERPROC, DeleteShader)                      \
    X(PFNGLCREATEPROGRAMPROC, CreateProgram) X(PFNGLATTACHSHADERPROC, AttachShader)                            \
    X(PFNGLBINDATTRIBLOCATIONPROC, BindAttribLocation) X(PFNGLLINKPROGRAMPROC, LinkProgram)                    \
    X(PFNGLGETPROGRAMIVPROC, GetProgramiv) X(PFNGLGETPROGRAMINFOLOGPROC, GetProgramInfoLog)                    \
    X(PFNGLDELETEPROGRAMPROC, DeleteProgram) X(PFNGLUSEPROGRAMPROC, UseProgram)                                \
    X(PFNGLGETUNIFORMLOCATIONPROC, GetUniformLocation) X(PFNGLUNIFORM2FPROC, Uniform2f)                        \
    X(PFNGLUNIFORM1IPROC, Uniform1i) X(PFNGLENABLEVERTEXATTRIBARRAYPROC, EnableVertexAttribArray)              \
    X(PFNGLVERTEXATTRIBPOINTERPROC, VertexAttribPointer) X(PFNGLGENTEXTURESPROC, GenTextures)                  \
    X(PFNGLBINDTEXTUREPROC, BindTexture) X(PFNGLTEXIMAGE2DPROC, TexImage2D)                                    \
    X(PFNGLTEXSUBIMAGE2DPROC, TexSubImage2D) X(PFNGLTEXPARAMETERIPROC, TexParameteri)                          \
    X(PFNGLDELETETEXTURESPROC, DeleteTextures) X(PFNGLACTIVETEXTUREPROC, ActiveTexture)                        \
    X(PFNGLGENFRAMEBUFFERSPROC, GenFramebuffers) X(PFNGLDELETEFRAMEBUFFERSPROC, DeleteFramebuffers)            \
    X(PFNGLBINDFRAMEBUFFERPROC, BindFramebuffer) X(PFNGLFRAMEBUFFERTEXTURE2DPROC, FramebufferTexture2D)

struct GlFunctions {
#define TOOLKIT_GL_FIELD(type, name) type name = nullptr;
    TOOLKIT_GL_FUNCTIONS(TOOLKIT_GL_FIELD)
#undef TOOLKIT_GL_FIELD
};

namespace {

using gl_shaders::FLAT_FRAGMENT_SHADER;
using gl_shaders::FRAGMENT_SHADER;
using gl_shaders::VERTEX_SHADER;

static_assert(sizeof(Vertex) == 20, "the vertex layout below assumes packed pos, uv and colour");

GLint gl_filter(TextureFilter f) { return f == TextureFilter::Nearest ? GL_NEAREST : GL_LINEAR; }
GLint gl_wrap(TextureWrapMode w) {
    switch (w) {
        case TextureWrapMode::ClampToEdge: return GL_CLAMP_TO_EDGE;
        case TextureWrapMode::Repeat: return GL_REPEAT;
        case TextureWrapMode::MirroredRepeat: return GL_MIRRORED_REPEAT;
    }
    return GL_CLAMP_TO_EDGE;
}

std::pair<int, std::uint64_t> texture_key(TextureId id) { return {int(id.kind), id.value}; }

using Area = std::array<int, 4>;  // pixels, top-left origin: x0, y0, x1, y1 (max exclusive)

bool area_empty(const Area& a) { return a[2] <= a[0] || a[3] <= a[1]; }
Area intersect(const Area& a, const Area& b) {
    return {std::max(a[0], b[0]), std::max(a[1], b[1]), std::min(a[2], b[2]), std::min(a[3], b[3])};
}
// Whether a vertex samples the white texel (drawn flat where all three of a triangle's do).
bool samples_white(const Vertex& v) { return v.uv.x == WHITE_UV.x && v.uv.y == WHITE_UV.y; }

Area area_of(const raster_kit::PixelRect& r) {
    const auto i = [](std::uint64_t v) { return int(std::min<std::uint64_t>(v, std::uint64_t(1) << 30)); };
    return {i(r.x0), i(r.y0), i(r.x1), i(r.y1)};
}

// A clip rectangle in points as whole pixels of the frame.
Area clip_area(const Rect& c, float pixels_per_point, std::array<int, 2> size_px) {
    const float x0 = std::clamp(std::round(c.min.x * pixels_per_point), 0.0f, float(size_px[0]));
    const float y0 = std::clamp(std::round(c.min.y * pixels_per_point), 0.0f, float(size_px[1]));
    const float x1 = std::clamp(std::round(c.max.x * pixels_per_point), x0, float(size_px[0]));
    const float y1 = std::clamp(std::round(c.max.y * pixels_per_point), y0, float(size_px[1]));
    if (!(x1 > x0) || !(y1 > y0)) return {};
    return {int(x0), int(y0), int(x1), int(y1)};
}

// Whether a triangle (corners in pixels) may cover the centre of a pixel of
// `a`. False only where no centre comes within a margin of it, wide enough
// that the rasteriser's snapping of the corners and its tie rule on edges
// never decide; a triangle that cannot be measured (NaN, infinite) is kept.
bool may_cover_centre(Pos2 p, Pos2 q, Pos2 r, const Area& a) {
    constexpr float MARGIN = 1.0f / 64.0f;
    const float area2 = (q.x - p.x) * (r.y - p.y) - (q.y - p.y) * (r.x - p.x);
    if (!std::isfinite(area2)) return true;
    // The pixels whose centres (i + 0.5) the bounding box can reach.
    const float fx0 = std::max(float(a[0]), std::ceil(std::min({p.x, q.x, r.x}) - 0.5f - MARGIN));
    const float fx1 = std::min(float(a[2] - 1), std::floor(std::max({p.x, q.x, r.x}) - 0.5f + MARGIN));
    const float fy0 = std::max(float(a[1]), std::ceil(std::min({p.y, q.y, r.y}) - 0.5f - MARGIN));
    const float fy1 = std::min(float(a[3] - 1), std::floor(std::max({p.y, q.y, r.y}) - 0.5f + MARGIN));
    if (fx1 < fx0 || fy1 < fy0) return false;
    if (area2 == 0.0f) return true;
    // Each edge as nx x + ny y >= limit on the triangle's side; the margin
    // is scaled by |nx| + |ny|, which is never less than the normal's length.
    const float sign = area2 > 0.0f ? 1.0f : -1.0f;
    float nx[3], ny[3], limit[3];
    const Pos2 corner[3] = {p, q, r};
    for (int e = 0; e < 3; ++e) {
        const Pos2 from = corner[e], to = corner[e == 2 ? 0 : e + 1];
        nx[e] = (from.y - to.y) * sign;
        ny[e] = (to.x - from.x) * sign;
        limit[e] = nx[e] * from.x + ny[e] * from.y - MARGIN * (std::abs(nx[e]) + std::abs(ny[e]));
    }
    // The rectangle of candidate centres wholly outside one edge: nothing
    // in it is covered.
    const float cx0 = fx0 + 0.5f, cx1 = fx1 + 0.5f, cy0 = fy0 + 0.5f, cy1 = fy1 + 0.5f;
    for (int e = 0; e < 3; ++e) {
        if (std::max(nx[e] * cx0, nx[e] * cx1) + std::max(ny[e] * cy0, ny[e] * cy1) < limit[e]) return false;
    }
    // Few enough centres to try each; more, and the triangle is kept.
    if ((fx1 - fx0 + 1.0f) * (fy1 - fy0 + 1.0f) > 64.0f) return true;
    for (float y = cy0; y <= cy1; y += 1.0f) {
        for (float x = cx0; x <= cx1; x += 1.0f) {
            if (nx[0] * x + ny[0] * y >= limit[0] && nx[1] * x + ny[1] * y >= limit[1] &&
                nx[2] * x + ny[2] * y >= limit[2]) {
                return true;
            }
        }
    }
    return false;
}

// Whether a triangle (corners in pixels) covers every pixel centre of `a`
// with room to spare: then nothing drawn there before it shows, where it is
// opaque.
bool covers_all(Pos2 p, Pos2 q, Pos2 r, const Area& a) {
    constexpr float MARGIN = 1.0f / 64.0f;
    const float x0 = float(a[0]) + 0.5f, y0 = float(a[1]) + 0.5f, x1 = float(a[2]) - 0.5f, y1 = float(a[3]) - 0.5f;
    if (!(std::min({p.x, q.x, r.x}) < x0 && std::max({p.x, q.x, r.x}) > x1 && std::min({p.y, q.y, r.y}) < y0 &&
          std::max({p.y, q.y, r.y}) > y1)) {
        return false;
    }
    const float area2 = (q.x - p.x) * (r.y - p.y) - (q.y - p.y) * (r.x - p.x);
    if (!std::isfinite(area2) || area2 == 0.0f) return false;
    const float sign = area2 > 0.0f ? 1.0f : -1.0f;
    const Pos2 corner[3] = {p, q, r};
    for (int e = 0; e < 3; ++e) {
        const Pos2 from = corner[e], to = corner[e == 2 ? 0 : e + 1];
        const float nx = (from.y - to.y) * sign, ny = (to.x - from.x) * sign;
        const float limit = nx * from.x + ny * from.y + MARGIN * (std::abs(nx) + std::abs(ny));
        // The rectangle's corner centre least inside this edge.
        if (!(std::min(nx * x0, nx * x1) + std::min(ny * y0, ny * y1) >= limit)) return false;
    }
    return true;
}

// Damage is found in tiles this small: what changes while nothing is touched
// (a lamp, a meter, a dot) is a few pixels wide, and every pixel redrawn
// costs a software rasteriser all the layers under it. Eight pixels hug a
// travelling dot closely enough that fewer of the shapes under it reach a
// rectangle at all (an idle frame cost llvmpipe about a tenth less than at
// sixteen); smaller still gained little more, for many more rectangles
// where a larger change is scattered.
constexpr std::uint64_t DAMAGE_TILE = 8;

}  // namespace

// The last frame's picture in a framebuffer object of its own, and what is
// needed to tell where the next frame differs from it.
struct GlRenderer::Kept {
    raster_kit::FrameDamage damage{DAMAGE_TILE};
    raster_kit::GenerationMap generations;  // grows on every upload, as the CPU renderer's
    std::uint64_t generation_counter = 0;
    unsigned framebuffer = 0, colour = 0;
    std::array<int, 2> size{0, 0};      // the kept picture's
    std::array<int, 2> own_size{0, 0};  // the framebuffer object's
    std::optional<Color32> clear;  // the picture's background
    KeptIn where = KeptIn::Own;
    std::vector<Area> areas;       // this frame's dirty rectangles
    // The batch: every queued mesh's vertices and the indices of its
    // triangles that reach an area, and the draws over them.
    struct Draw {
        unsigned texture = 0;  // 0: the flat program, no texture
        Area scissor{};
        std::size_t first = 0, count = 0;  // in picked
        bool replace = false;  // unblended: a background that is not opaque
        std::uint32_t area = 0;  // the dirty rectangle it draws into (ALL_AREAS: every one)
    };
    static constexpr std::uint32_t ALL_AREAS = ~std::uint32_t{0};
    std::uint32_t area_at = 0;  // the rectangle being queued
    std::vector<Vertex> vertices;
    std::vector<std::uint32_t> picked;
    std::vector<Draw> draws;
    std::vector<std::uint32_t> remap;      // a mesh's vertex → its place in vertices
    std::vector<std::uint32_t> remap_mark; // remap holds for this area when it equals mark
    std::uint32_t mark = 0;
    // Each primitive's triangles in runs of CHUNK, with the box (points) of
    // each run: most of a large mesh lies far from a small rectangle, and a
    // box rejects a run at once. Kept while the mesh's stamp holds, else
    // made again once a frame.
    static constexpr std::size_t CHUNK = 32;
    struct Boxes {
        std::uint64_t stamp = 0, frame = 0;
        std::vector<std::array<float, 4>> box;  // min x, min y, max x, max y
    };
    std::vector<Boxes> boxes;
    std::uint64_t frame = 0;

    // The boxes of a kept frame's primitive at `slot`, made again unless they
    // were made this frame or the mesh's stamp says its lists are the ones they
    // were made from. A run holding a NaN corner is never rejected by its box,
    // as a triangle holding one never is; a run of no triangle it would draw
    // always is.
    const Boxes& boxes_of(std::size_t slot, const Mesh& mesh) {
        Boxes& b = boxes[slot];
        const std::uint64_t stamp = mesh.stamp.of(mesh);
        if (b.frame == frame || (stamp != 0 && stamp == b.stamp)) {
            b.frame = frame;
            return b;
        }
        b.stamp = stamp;
        b.frame = frame;
        const std::size_t triangles = mesh.indices.size() / 3, count = mesh.vertices.size();
        b.box.assign((triangles + CHUNK - 1) / CHUNK, {});
        constexpr float INF = std::numeric_limits<float>::infinity();
        for (std::size_t c = 0; c < b.box.size(); ++c) {
            float lo_x = INF, lo_y = INF, hi_x = -INF, hi_y = -INF;
            bool nan = false;
            const std::size_t end = std::min(triangles, (c + 1) * CHUNK);
            for (std::size_t t = c * CHUNK; t < end; ++t) {
                const std::uint32_t* v = mesh.indices.data() + 3 * t;
                if (v[0] >= count || v[1] >= count || v[2] >= count) continue;
                for (int i = 0; i < 3; ++i) {
                    const Pos2 p = mesh.vertices[v[i]].pos;
                    nan |= std::isnan(p.x) || std::isnan(p.y);
                    lo_x = std::min(lo_x, p.x);
                    lo_y = std::min(lo_y, p.y);
                    hi_x = std::max(hi_x, p.x);
                    hi_y = std::max(hi_y, p.y);
                }
            }
            b.box[c] = nan ? std::array{-INF, -INF, INF, INF} : std::array{lo_x, lo_y, hi_x, hi_y};
        }
        return b;
    }
    std::size_t area_picked = 0, area_vertices = 0;  // where the rectangle being drawn began

    // What a kept frame's primitive handed over for one rectangle: which of
    // the mesh's vertices it copied, the picked indices into those copies,
    // its runs, and whether an opaque triangle of it hid what the rectangle
    // had before. The same triangles picked into the same rectangle under
    // the same clip, scale and texture are picked the same again, so the
    // still shapes under a moving one are tested once and then only copied:
    // a mesh under the same stamp is the same, and one whose stamp changed
    // last frame (a colour that breathes, a shape tessellated again) keeps
    // its shape here to be compared, while it is small.
    struct Run {
        unsigned texture = 0;
        std::uint32_t count = 0;
    };
    // What a vertex tells the pick: where it is (bits), and whether it is
    // opaque and samples the white texel.
    struct Corner {
        std::uint32_t x = 0, y = 0, flags = 0;
        friend bool operator==(const Corner&, const Corner&) = default;
        static Corner of(const Vertex& v) {
            const bool white = samples_white(v);
            return {std::bit_cast<std::uint32_t>(v.pos.x), std::bit_cast<std::uint32_t>(v.pos.y),
                    std::uint32_t(v.color.a() == 255) | std::uint32_t(white) << 1};
        }
    };
    static constexpr std::uint32_t NONE = ~std::uint32_t{0};
    struct Pick {
        std::uint64_t stamp = 0;
        Area area{}, clip{};
        float pixels_per_point = 0.0f;
        unsigned texture = 0;
        bool corner = false;
        bool drops = false;
        std::uint32_t source_at = 0, source_count = 0, index_at = 0, index_count = 0, run_at = 0, run_count = 0;
        // The kept shape: the mesh's indices and a corner for each vertex.
        std::uint32_t shape_at = 0, shape_count = 0, corners_at = 0, corner_count = 0;
        bool shaped = false;
        std::uint32_t next = NONE;  // the slot's next pick
        bool same_place(const Pick& o) const {
            return area == o.area && clip == o.clip && pixels_per_point == o.pixels_per_point &&
                   texture == o.texture && corner == o.corner;
        }
    };
    // One frame's picks. Past this many picks, or indices in them, a
    // frame's are not kept: a frame redrawn almost whole is rare, and the
    // lists stay small. A shape is kept up to SHAPE_KEPT indices and as many
    // vertices.
    static constexpr std::size_t PICKS_KEPT = 4096, INDICES_KEPT = std::size_t{1} << 16, SHAPE_KEPT = 4096;
    struct Picks {
        std::vector<std::uint32_t> first;  // by slot
        std::vector<Pick> picks;
        std::vector<std::uint32_t> sources;  // the mesh's vertex of each copy
        std::vector<std::uint32_t> indices;  // into the copies
        std::vector<Run> runs;
        std::vector<std::uint32_t> shapes;
        std::vector<Corner> corners;
        void clear() {
            std::fill(first.begin(), first.end(), NONE);
            picks.clear();
            sources.clear();
            indices.clear();
            runs.clear();
            shapes.clear();
            corners.clear();
        }
        // The slot's pick into the same place, whatever mesh it was of.
        const Pick* find(std::size_t slot, const Pick& key) const {
            if (slot >= first.size()) return nullptr;
            for (std::uint32_t i = first[slot]; i != NONE; i = picks[i].next) {
                if (picks[i].same_place(key)) return &picks[i];
            }
            return nullptr;
        }
        bool same_shape(const Pick& p, const Mesh& mesh) const {
            return p.shaped && mesh.indices.size() == p.shape_count && mesh.vertices.size() == p.corner_count &&
                   std::equal(mesh.indices.begin(), mesh.indices.end(), shapes.begin() + p.shape_at) &&
                   std::equal(mesh.vertices.begin(), mesh.vertices.end(), corners.begin() + p.corners_at,
                              [](const Vertex& v, const Corner& c) { return Corner::of(v) == c; });
        }
    };
    Picks last_picks, picks;  // the last kept frame's, this one's
    std::uint64_t picks_frame = 0;
    // The pick being made, since its last drop.
    std::vector<std::uint32_t> sources;
    std::vector<Run> runs;

    // A new frame's first pick: the last frame's become the ones to match.
    void begin_picks() {
        if (picks_frame == frame) return;
        picks_frame = frame;
        std::swap(last_picks, picks);
        picks.clear();
    }
    // Keeps the pick just made of `mesh` (its copies the batch's last
    // vertices, its indices from `index_at` on) as `slot`'s, with the shape
    // when `shaped`.
    void keep_pick(std::size_t slot, const Pick& key, const Mesh& mesh, bool shaped, std::size_t index_at) {
        const std::size_t n = picked.size() - index_at;
        if (picks.indices.size() + n > INDICES_KEPT || picks.picks.size() == PICKS_KEPT) return;
        shaped = shaped && mesh.indices.size() <= SHAPE_KEPT && mesh.vertices.size() <= SHAPE_KEPT &&
                 picks.shapes.size() + mesh.indices.size() <= INDICES_KEPT &&
                 picks.corners.size() + mesh.vertices.size() <= INDICES_KEPT;
        if (slot >= picks.first.size()) picks.first.resize(slot + 1, NONE);
        Pick p = key;
        p.source_at = std::uint32_t(picks.sources.size());
        p.source_count = std::uint32_t(sources.size());
        p.index_at = std::uint32_t(picks.indices.size());
        p.index_count = std::uint32_t(n);
        p.run_at = std::uint32_t(picks.runs.size());
        p.run_count = std::uint32_t(runs.size());
        p.shaped = shaped;
        p.next = picks.first[slot];
        picks.sources.insert(picks.sources.end(), sources.begin(), sources.end());
        const auto base = std::uint32_t(vertices.size() - sources.size());
        const std::size_t at = picks.indices.size();
        picks.indices.resize(at + n);
        for (std::size_t i = 0; i < n; ++i) picks.indices[at + i] = picked[index_at + i] - base;
        picks.runs.insert(picks.runs.end(), runs.begin(), runs.end());
        if (shaped) {
            p.shape_at = std::uint32_t(picks.shapes.size());
            p.shape_count = std::uint32_t(mesh.indices.size());
            p.corners_at = std::uint32_t(picks.corners.size());
            p.corner_count = std::uint32_t(mesh.vertices.size());
            picks.shapes.insert(picks.shapes.end(), mesh.indices.begin(), mesh.indices.end());
            for (const Vertex& v : mesh.vertices) picks.corners.push_back(Corner::of(v));
        }
        picks.first[slot] = std::uint32_t(picks.picks.size());
        picks.picks.push_back(p);
    }
    // Hands over the last frame's pick `p` of a mesh with the same triangles
    // into `scissor` as it was made, with this mesh's vertices.
    void repeat_pick(const Pick& p, const Mesh& mesh, const Area& scissor) {
        if (p.drops) drop_area();
        const Picks& from = last_picks;
        const auto base = std::uint32_t(vertices.size());
        sources.assign(from.sources.begin() + p.source_at, from.sources.begin() + p.source_at + p.source_count);
        for (const std::uint32_t i : sources) vertices.push_back(mesh.vertices[i]);
        const std::uint32_t* index = from.indices.data() + p.index_at;
        runs.assign(from.runs.begin() + p.run_at, from.runs.begin() + p.run_at + p.run_count);
        for (const Run& run : runs) {
            const std::size_t at = picked.size();
            picked.resize(at + run.count);
            for (std::uint32_t i = 0; i < run.count; ++i) picked[at + i] = base + index[i];
            index += run.count;
            add_run(run.texture, scissor, at);
        }
    }

    // The indices picked from `first` on drawn with `texture` (0: flat),
    // joined to the last draw where it can go on.
    void add_run(unsigned texture, const Area& scissor, std::size_t first) {
        const std::size_t n = picked.size() - first;
        if (n == 0) return;
        if (!draws.empty()) {
            Draw& last = draws.back();
            if (!last.replace && last.scissor == scissor && last.texture == texture && last.first + last.count == first) {
                last.count += n;
                return;
            }
        }
        draws.push_back({texture, scissor, first, n, false, area_at});
    }
    float pixels_per_point = 1.0f;  // of the batch's vertices
    std::vector<Draw> joined;
    std::vector<std::uint32_t> reordered;
    std::vector<std::size_t> next_of_area;  // per rectangle, its next draw not yet taken

    // The dirty rectangles do not overlap, so only the order of the draws
    // into one rectangle matters: taken in that order, but from whichever
    // rectangle goes on the way of drawing of the draw taken last, so that
    // joined draws change the program and texture less often. A draw into
    // every rectangle stays where it is, with all before it and all after.
    void order_by_way_of_drawing() {
        if (draws.size() < 3) return;
        // A whole frame's draws all go to one rectangle: nothing to reorder.
        if (std::none_of(draws.begin(), draws.end(), [](const Draw& d) { return d.area != ALL_AREAS && d.area > 0; })) {
            return;
        }
        joined.clear();
        reordered.clear();
        const auto take = [&](const Draw& from) {
            Draw d = from;
            const std::size_t at = reordered.size();
            reordered.insert(reordered.end(), picked.begin() + std::ptrdiff_t(d.first),
                             picked.begin() + std::ptrdiff_t(d.first + d.count));
            d.first = at;
            joined.push_back(d);
        };
        for (std::size_t begin = 0; begin < draws.size();) {
            if (draws[begin].area == ALL_AREAS) {
                take(draws[begin++]);
                continue;
            }
            std::size_t end = begin;
            std::uint32_t areas_seen = 0;
            for (; end < draws.size() && draws[end].area != ALL_AREAS; ++end) {
                areas_seen = std::max(areas_seen, draws[end].area + 1);
            }
            // Each rectangle's draws are consecutive, in the order queued.
            next_of_area.assign(areas_seen, end);
            for (std::size_t i = end; i-- > begin;) next_of_area[draws[i].area] = i;
            for (std::size_t left = end - begin; left > 0; --left) {
                std::uint32_t pick = 0;
                std::size_t earliest = end;
                for (std::uint32_t a = 0; a < areas_seen; ++a) {
                    const std::size_t i = next_of_area[a];
                    if (i == end) continue;
                    if (!joined.empty() && draws[i].texture == joined.back().texture &&
                        draws[i].replace == joined.back().replace) {
                        pick = a;
                        break;
                    }
                    if (i < earliest) {
                        earliest = i;
                        pick = a;
                    }
                }
                std::size_t& i = next_of_area[pick];
                take(draws[i]);
                ++i;
                if (i == end || draws[i].area != pick) i = end;
            }
            begin = end;
        }
        draws.swap(joined);
        picked.swap(reordered);
    }
    std::vector<std::optional<Area>> reach;  // per draw, found when needed

    // The pixels whose centres (i + 0.5) a draw's triangles may cover: their
    // box, a margin wider as for culling; a corner that is not finite
    // reaches everywhere.
    Area reach_of(const Draw& d) const {
        constexpr float MARGIN = 1.0f / 64.0f;
        constexpr float INF = std::numeric_limits<float>::infinity();
        float lo_x = INF, lo_y = INF, hi_x = -INF, hi_y = -INF;
        bool nan = false;  // which the box would pass over
        // Over the vertices from the least index to the greatest: fewer than
        // the indices, and any between that the draw does not use only make
        // the box larger, which joins less.
        std::uint32_t first = std::numeric_limits<std::uint32_t>::max(), last = 0;
        for (std::size_t i = d.first; i < d.first + d.count; ++i) {
            first = std::min(first, picked[i]);
            last = std::max(last, picked[i]);
        }
        for (std::size_t i = first; i <= last; ++i) {
            const Pos2 p = vertices[i].pos;
            nan |= (p.x != p.x) | (p.y != p.y);
            lo_x = std::min(lo_x, p.x);
            lo_y = std::min(lo_y, p.y);
            hi_x = std::max(hi_x, p.x);
            hi_y = std::max(hi_y, p.y);
        }
        constexpr int FAR = 1 << 30;
        if (nan) return {-FAR, -FAR, FAR, FAR};
        const float ppp = pixels_per_point;
        const auto whole = [](float v) { return int(std::clamp(v, -float(FAR), float(FAR))); };
        return {whole(std::ceil(lo_x * ppp - 0.5f - MARGIN)), whole(std::ceil(lo_y * ppp - 0.5f - MARGIN)),
                whole(std::floor(hi_x * ppp - 0.5f + MARGIN)) + 1, whole(std::floor(hi_y * ppp - 0.5f + MARGIN)) + 1};
    }

    // Draws of one way of drawing that follow one another joined, where one
    // scissor leaves every pixel as each draw's own does: a scissor serves a
    // draw when it cuts the pixel centres the draw's triangles may reach
    // where the draw's own cuts them. A software rasteriser validates its
    // state and sets up again on every draw and every scissor change.
    void join_draws() {
        if (draws.size() < 2) return;
        reach.assign(draws.size(), std::nullopt);
        const auto serves = [&](const Area& scissor, std::size_t d) {
            if (scissor == draws[d].scissor) return true;
            // Apart, the draw would have to draw nothing: taken as not served,
            // without looking.
            if (area_empty(intersect(scissor, draws[d].scissor))) return false;
            if (!reach[d]) reach[d] = reach_of(draws[d]);
            const Area a = intersect(scissor, *reach[d]), b = intersect(draws[d].scissor, *reach[d]);
            return a == b || (area_empty(a) && area_empty(b));
        };
        joined.assign(1, draws[0]);
        std::size_t group = 0;  // the first of the draws joined into the last
        for (std::size_t d = 1; d < draws.size(); ++d) {
            Draw& last = joined.back();
            const Draw& next = draws[d];
            bool join = last.texture == next.texture && last.replace == next.replace &&
                        last.first + last.count == next.first;
            if (join && !serves(last.scissor, d)) {
                // The next draw's scissor, or else one holding both, where it serves every draw joined.
                const Area& n = next.scissor;
                const Area hull{std::min(last.scissor[0], n[0]), std::min(last.scissor[1], n[1]),
                                std::max(last.scissor[2], n[2]), std::max(last.scissor[3], n[3])};
                const auto serves_all = [&](const Area& scissor, std::size_t up_to) {
                    for (std::size_t m = group; m <= up_to; ++m) {
                        if (!serves(scissor, m)) return false;
                    }
                    return true;
                };
                if (serves_all(n, d - 1)) last.scissor = n;
                else if (serves_all(hull, d)) last.scissor = hull;
                else join = false;
            }
            if (join) {
                last.count += next.count;
            } else {
                joined.push_back(next);
                group = d;
            }
        }
        draws.swap(joined);
    }
    void clear_batch() {
        vertices.clear();
        picked.clear();
        draws.clear();
        area_picked = area_vertices = 0;
    }
    // Drops what the rectangle being drawn (paint_kept queues one at a time)
    // had so far, hidden by what follows.
    void drop_area() {
        picked.resize(area_picked);
        vertices.resize(area_vertices);
        while (!draws.empty() && draws.back().first >= area_picked) draws.pop_back();
        if (!draws.empty()) draws.back().count = std::min(draws.back().count, area_picked - draws.back().first);
        if (++mark == 0) {  // the copies of the mesh's vertices are gone
            std::fill(remap_mark.begin(), remap_mark.end(), 0u);
            mark = 1;
        }
    }
};

GlRenderer::GlRenderer() : gl_(std::make_unique<GlFunctions>()), kept_(std::make_unique<Kept>()) {}

std::unique_ptr<GlRenderer> GlRenderer::create(ProcLoader loader, std::string& error) {
    std::unique_ptr<GlRenderer> r(new GlRenderer());
    if (!r->init(loader, error)) return nullptr;
    return r;
}

bool GlRenderer::init(ProcLoader loader, std::string& error) {
#define TOOLKIT_GL_LOAD(type, name)                                       \
    gl_->name = reinterpret_cast<type>(loader("gl" #name));               \
    if (gl_->name == nullptr) {                                           \
        error = "OpenGL function gl" #name " is missing";                 \
        return false;                                                     \
    }
    TOOLKIT_GL_FUNCTIONS(TOOLKIT_GL_LOAD)
#undef TOOLKIT_GL_LOAD
    const GlFunctions& gl = *gl_;

    auto compile = [&](GLenum kind, const char* source) -> GLuint {
        const GLuint s = gl.CreateShader(kind);
        gl.ShaderSource(s, 1, &source, nullptr);
        gl.CompileShader(s);
        GLint ok = 0;
        gl.GetShaderiv(s, GL_COMPILE_STATUS, &ok);
        if (ok == 0) {
            char log[1024] = {};
            gl.GetShaderInfoLog(s, sizeof log, nullptr, log);
            error = std::string("shader did not compile: ") + log;
            gl.DeleteShader(s);
            return 0;
        }
        return s;
    };
    const GLuint vs = compile(GL_VERTEX_SHADER, VERTEX_SHADER);
    if (vs == 0) return false;
    const auto link = [&](const char* fragment_source) -> GLuint {
        const GLuint fs = compile(GL_FRAGMENT_SHADER, fragment_source);
        if (fs == 0) return 0;
        const GLuint program = gl.CreateProgram();
        gl.AttachShader(program, vs);
        gl.AttachShader(program, fs);
        gl.BindAttribLocation(program, 0, "a_pos");
        gl.BindAttribLocation(program, 1, "a_uv");
        gl.BindAttribLocation(program, 2, "a_color");
        gl.LinkProgram(program);
        gl.DeleteShader(fs);
        GLint linked = 0;
        gl.GetProgramiv(program, GL_LINK_STATUS, &linked);
        if (linked == 0) {
            char log[1024] = {};
            gl.GetProgramInfoLog(program, sizeof log, nullptr, log);
            error = std::string("shader program did not link: ") + log;
        }
        return program;
    };
    program_ = link(FRAGMENT_SHADER);
    flat_program_ = program_ != 0 && error.empty() ? link(FLAT_FRAGMENT_SHADER) : 0;
    gl.DeleteShader(vs);
    if (program_ == 0 || flat_program_ == 0 || !error.empty()) return false;
    if (const auto* name = reinterpret_cast<const char*>(gl.GetString(GL_RENDERER))) {
        const std::string_view n = name;
        software_ = n.find("llvmpipe") != n.npos || n.find("softpipe") != n.npos ||
                    n.find("Software Rasterizer") != n.npos;
    }
    u_screen_size_ = gl.GetUniformLocation(program_, "u_screen_size");
    u_sampler_ = gl.GetUniformLocation(program_, "u_sampler");
    u_flat_screen_size_ = gl.GetUniformLocation(flat_program_, "u_screen_size");
    gl.UseProgram(program_);
    gl.Uniform1i(u_sampler_, 0);
    gl.UseProgram(0);

    gl.GenVertexArrays(1, &vao_);
    gl.GenBuffers(1, &vbo_);
    gl.GenBuffers(1, &ebo_);
    gl.BindVertexArray(vao_);
    gl.BindBuffer(GL_ARRAY_BUFFER, vbo_);
    gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, ebo_);
    const auto stride = GLsizei(sizeof(Vertex));
    gl.EnableVertexAttribArray(0);
    gl.VertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(offsetof(Vertex, pos)));
    gl.EnableVertexAttribArray(1);
    gl.VertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(offsetof(Vertex, uv)));
    gl.EnableVertexAttribArray(2);
    gl.VertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride,
                           reinterpret_cast<const void*>(offsetof(Vertex, color)));
    gl.BindVertexArray(0);
    if (gl.GetError() != GL_NO_ERROR) {
        error = "OpenGL reported an error while setting up";
        return false;
    }
    return true;
}

GlRenderer::~GlRenderer() {
    if (!gl_ || gl_->DeleteProgram == nullptr) return;
    const GlFunctions& gl = *gl_;
    for (auto& [key, t] : textures_) gl.DeleteTextures(1, &t.name);
    if (kept_->framebuffer != 0) gl.DeleteFramebuffers(1, &kept_->framebuffer);
    if (kept_->colour != 0) gl.DeleteTextures(1, &kept_->colour);
    if (ebo_ != 0) gl.DeleteBuffers(1, &ebo_);
    if (vbo_ != 0) gl.DeleteBuffers(1, &vbo_);
    if (vao_ != 0) gl.DeleteVertexArrays(1, &vao_);
    if (flat_program_ != 0) gl.DeleteProgram(flat_program_);
    if (program_ != 0) gl.DeleteProgram(program_);
}

void GlRenderer::set_textures(const TexturesDelta& delta) {
    for (const auto& [id, image] : delta.set) set_texture(id, image);
}

void GlRenderer::free_textures(const TexturesDelta& delta) {
    for (const TextureId& id : delta.free) {
        const auto it = textures_.find(texture_key(id));
        if (it == textures_.end()) continue;
        gl_->DeleteTextures(1, &it->second.name);
        textures_.erase(it);
        kept_->generations.erase(id);
    }
}

void GlRenderer::set_texture(TextureId id, const ImageDelta& delta) {
    const GlFunctions& gl = *gl_;
    const auto [w, h] = delta.image.size;
    if (delta.image.pixels.size() != w * h) return;  // malformed delta: nothing sensible to upload
    auto it = textures_.find(texture_key(id));
    if (delta.pos) {
        // A partial update of a texture that does not exist (or is too small) has nowhere to go.
        if (it == textures_.end()) return;
        const auto [x, y] = *delta.pos;
        if (x + w > it->second.size[0] || y + h > it->second.size[1]) return;
        gl.BindTexture(GL_TEXTURE_2D, it->second.name);
        gl.PixelStorei(GL_UNPACK_ALIGNMENT, 4);
        gl.TexSubImage2D(GL_TEXTURE_2D, 0, GLint(x), GLint(y), GLsizei(w), GLsizei(h), GL_RGBA, GL_UNSIGNED_BYTE,
                         delta.image.pixels.data());
        if (x == 0 && y == 0 && w > 0 && h > 0) it->second.white_corner = delta.image.pixels[0] == Color32::WHITE;
    } else {
        if (it == textures_.end()) {
            Texture t;
            gl.GenTextures(1, &t.name);
            it = textures_.emplace(texture_key(id), t).first;
        }
        it->second.size = delta.image.size;
        it->second.white_corner = w > 0 && h > 0 && delta.image.pixels[0] == Color32::WHITE;
        gl.BindTexture(GL_TEXTURE_2D, it->second.name);
        gl.PixelStorei(GL_UNPACK_ALIGNMENT, 4);
        gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, GLsizei(w), GLsizei(h), 0, GL_RGBA, GL_UNSIGNED_BYTE,
                      delta.image.pixels.data());
    }
    kept_->generations.insert_or_assign(id, ++kept_->generation_counter);
    // Clamped, the corner samples as that texel alone whatever the filter.
    it->second.clamped = delta.options.wrap_mode == TextureWrapMode::ClampToEdge;
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, gl_filter(delta.options.magnification));
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, gl_filter(delta.options.minification));
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, gl_wrap(delta.options.wrap_mode));
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, gl_wrap(delta.options.wrap_mode));
}

void GlRenderer::setup_state(std::array<int, 2> size_px, float pixels_per_point) {
    const GlFunctions& gl = *gl_;
    gl.Viewport(0, 0, size_px[0], size_px[1]);
    gl.Enable(GL_BLEND);
    gl.BlendEquation(GL_FUNC_ADD);
    // Premultiplied colour: the source is already scaled by its alpha.
    gl.BlendFuncSeparate(GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ONE_MINUS_DST_ALPHA, GL_ONE);
    gl.Disable(GL_CULL_FACE);
    gl.Disable(GL_DEPTH_TEST);
    gl.Enable(GL_SCISSOR_TEST);
    set_screen_size({float(size_px[0]) / pixels_per_point, float(size_px[1]) / pixels_per_point});
    gl.UseProgram(program_);
    gl.ActiveTexture(GL_TEXTURE0);
    gl.BindVertexArray(vao_);
    gl.BindBuffer(GL_ARRAY_BUFFER, vbo_);
    gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, ebo_);
}

// The programs keep their uniforms: a program switch costs a software
// rasteriser a state validation, so the flat one is bound for them only when
// the screen's size in points changed.
void GlRenderer::set_screen_size(std::array<float, 2> size) {
    const GlFunctions& gl = *gl_;
    if (std::bit_cast<std::uint64_t>(size) == std::bit_cast<std::uint64_t>(screen_size_)) return;
    screen_size_ = size;
    gl.UseProgram(flat_program_);
    gl.Uniform2f(u_flat_screen_size_, size[0], size[1]);
    gl.UseProgram(program_);
    gl.Uniform2f(u_screen_size_, size[0], size[1]);
}

// Meshes are gathered into one vertex and one index list and handed over
// once per batch: re-specifying a buffer that a pending draw still reads
// makes a software rasteriser finish everything queued so far, so a buffer
// filled per mesh cost a whole flush per mesh.
void GlRenderer::queue_primitive(const ClippedPrimitive& prim, std::array<int, 2> size_px, float pixels_per_point,
                                 std::span<const Area> areas, std::size_t slot) {
    Kept& k = *kept_;
    const Area clip = clip_area(prim.clip_rect, pixels_per_point, size_px);
    if (area_empty(clip)) return;
    if (const Mesh* mesh = std::get_if<Mesh>(&prim.primitive)) {
        if (mesh->indices.empty()) return;
        const auto it = textures_.find(texture_key(mesh->texture_id));
        if (it == textures_.end()) return;  // not uploaded (or already freed)
        const std::size_t count = mesh->vertices.size();
        const unsigned name = it->second.name;
        const bool corner = it->second.white_corner && it->second.clamped;
        // Runs of triangles drawn the same way (textured, or flat where all
        // three corners sample the white texel) each become one draw, in order.
        unsigned run_texture = 0;
        std::size_t run_first = 0;
        const auto white_uv = [&](std::uint32_t i) { return samples_white(mesh->vertices[i]); };
        const bool whole = areas.size() == 1 && areas[0] == Area{0, 0, size_px[0], size_px[1]};
        // A kept frame's primitive comes one rectangle at a time, and its
        // pick is kept for the next frame's.
        const bool keeps = slot != NO_SLOT && areas.size() == 1 && !whole;
        const auto end_run = [&](const Area& scissor) {
            const std::size_t n = k.picked.size() - run_first;
            if (keeps && n != 0) k.runs.push_back({run_texture, std::uint32_t(n)});
            k.add_run(run_texture, scissor, run_first);
        };
        const auto draw_as = [&](const std::uint32_t* v, const Area& scissor) {
            const unsigned texture = corner && white_uv(v[0]) && white_uv(v[1]) && white_uv(v[2]) ? 0u : name;
            if (texture != run_texture) {
                end_run(scissor);
                run_first = k.picked.size();
                run_texture = texture;
            }
        };
        if (whole) {
            // Indices past the vertex list would read another mesh's vertices here: left out.
            const auto base = std::uint32_t(k.vertices.size());
            k.vertices.insert(k.vertices.end(), mesh->vertices.begin(), mesh->vertices.end());
            run_first = k.picked.size();
            run_texture = name;
            for (std::size_t t = 0; t + 3 <= mesh->indices.size(); t += 3) {
                const std::uint32_t* v = mesh->indices.data() + t;
                if (v[0] >= count || v[1] >= count || v[2] >= count) continue;
                draw_as(v, clip);
                k.picked.insert(k.picked.end(), {base + v[0], base + v[1], base + v[2]});
            }
            end_run(clip);
            return;
        }
        // Into a few small rectangles, only the triangles that can cover a
        // pixel centre of one are handed over, with only their vertices: the
        // software rasteriser's cost goes with the vertices and triangles it
        // is handed as much as with the pixels.
        Kept::Pick key;
        bool shaped = false;  // keep the shape of a mesh that changed since the last frame
        if (keeps) {
            const Area a = intersect(clip, areas[0]);
            if (area_empty(a)) return;
            k.begin_picks();
            key.stamp = mesh->stamp.of(*mesh);
            key.area = areas[0];
            key.clip = clip;
            key.pixels_per_point = pixels_per_point;
            key.texture = name;
            key.corner = corner;
            if (const Kept::Pick* last = k.last_picks.find(slot, key)) {
                if ((key.stamp != 0 && key.stamp == last->stamp) || k.last_picks.same_shape(*last, *mesh)) {
                    k.repeat_pick(*last, *mesh, a);
                    key.drops = last->drops;
                    k.keep_pick(slot, key, *mesh, last->shaped, k.picked.size() - last->index_count);
                    return;
                }
                shaped = true;
            }
        }
        if (k.remap.size() < count) {
            k.remap.resize(count);
            k.remap_mark.resize(count, 0);
        }
        const float ppp = pixels_per_point;
        const Kept::Boxes* boxes = slot == NO_SLOT || mesh->indices.size() < 6 * Kept::CHUNK ? nullptr : &k.boxes_of(slot, *mesh);
        for (const Area& area : areas) {
            const Area a = intersect(clip, area);
            if (area_empty(a)) continue;
            if (++k.mark == 0) {  // wrapped: no mark may look current
                std::fill(k.remap_mark.begin(), k.remap_mark.end(), 0u);
                k.mark = 1;
            }
            run_first = k.picked.size();
            run_texture = name;
            std::size_t index_at = k.picked.size();
            k.sources.clear();
            k.runs.clear();
            // The rectangle in points, a pixel wider each way: most triangles
            // are far off, and their bounding boxes tell first.
            const float x0 = (float(a[0]) - 1.0f) / ppp, y0 = (float(a[1]) - 1.0f) / ppp;
            const float x1 = (float(a[2]) + 1.0f) / ppp, y1 = (float(a[3]) + 1.0f) / ppp;
            for (std::size_t t = 0; t + 3 <= mesh->indices.size(); t += 3) {
                if (boxes != nullptr && t % (3 * Kept::CHUNK) == 0) {
                    const auto& b = boxes->box[t / (3 * Kept::CHUNK)];
                    if (b[2] < x0 || b[0] > x1 || b[3] < y0 || b[1] > y1) {
                        t += 3 * Kept::CHUNK - 3;
                        continue;
                    }
                }
                const std::uint32_t* v = mesh->indices.data() + t;
                if (v[0] >= count || v[1] >= count || v[2] >= count) continue;
                const Pos2 p = mesh->vertices[v[0]].pos, q = mesh->vertices[v[1]].pos, r = mesh->vertices[v[2]].pos;
                // Written so that a NaN keeps the triangle.
                if (std::max({p.x, q.x, r.x}) < x0 || std::min({p.x, q.x, r.x}) > x1 ||
                    std::max({p.y, q.y, r.y}) < y0 || std::min({p.y, q.y, r.y}) > y1) {
                    continue;
                }
                if (!may_cover_centre({p.x * ppp, p.y * ppp}, {q.x * ppp, q.y * ppp}, {r.x * ppp, r.y * ppp}, a)) {
                    continue;
                }
                const bool opaque = mesh->vertices[v[0]].color.a() == 255 && mesh->vertices[v[1]].color.a() == 255 &&
                                    mesh->vertices[v[2]].color.a() == 255;
                if (opaque && a == area && corner && white_uv(v[0]) && white_uv(v[1]) && white_uv(v[2]) &&
                    covers_all({p.x * ppp, p.y * ppp}, {q.x * ppp, q.y * ppp}, {r.x * ppp, r.y * ppp}, a)) {
                    // Blended, an opaque flat colour replaces what is under it exactly.
                    k.drop_area();
                    run_first = k.picked.size();
                    key.drops = true;
                    index_at = k.picked.size();
                    k.sources.clear();
                    k.runs.clear();
                }
                draw_as(v, a);
                for (int c = 0; c < 3; ++c) {
                    const std::uint32_t i = v[c];
                    if (k.remap_mark[i] != k.mark) {
                        k.remap_mark[i] = k.mark;
                        k.remap[i] = std::uint32_t(k.vertices.size());
                        k.vertices.push_back(mesh->vertices[i]);
                        if (keeps) k.sources.push_back(i);
                    }
                    k.picked.push_back(k.remap[i]);
                }
            }
            end_run(a);
            if (keeps) k.keep_pick(slot, key, *mesh, shaped, index_at);
        }
    } else if (const auto* cb = std::get_if<PaintCallback>(&prim.primitive)) {
        if (!cb->callback) return;
        flush_batch(size_px);
        for (const Area& area : areas) {
            const Area a = intersect(clip, area);
            if (area_empty(a)) continue;
            const GlFunctions& gl = *gl_;
            gl.Scissor(a[0], size_px[1] - a[3], a[2] - a[0], a[3] - a[1]);
            cb->callback(PaintCallbackInfo{cb->rect, prim.clip_rect, pixels_per_point});
            // The callback may have changed any state.
            setup_state(size_px, pixels_per_point);
        }
    }
}

void GlRenderer::upload_batch() {
    const GlFunctions& gl = *gl_;
    Kept& k = *kept_;
    gl.BufferData(GL_ARRAY_BUFFER, GLsizeiptr(k.vertices.size() * sizeof(Vertex)), k.vertices.data(), GL_STREAM_DRAW);
    gl.BufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(k.picked.size() * sizeof(std::uint32_t)), k.picked.data(),
                  GL_STREAM_DRAW);
}

void GlRenderer::flush_batch(std::array<int, 2> size_px) {
    const GlFunctions& gl = *gl_;
    Kept& k = *kept_;
    if (!k.draws.empty()) {
        k.order_by_way_of_drawing();
        k.join_draws();
        upload_batch();
        unsigned bound = 0;
        bool flat = false, blend = true;
        for (const Kept::Draw& d : k.draws) {
            if (d.replace == blend) {
                blend = !d.replace;
                if (blend) gl.Enable(GL_BLEND);
                else gl.Disable(GL_BLEND);
            }
            if ((d.texture == 0) != flat) {
                flat = d.texture == 0;
                gl.UseProgram(flat ? flat_program_ : program_);
            }
            if (d.texture != 0 && d.texture != bound) {
                gl.BindTexture(GL_TEXTURE_2D, d.texture);
                bound = d.texture;
            }
            // GL's origin is at the bottom left.
            gl.Scissor(d.scissor[0], size_px[1] - d.scissor[3], d.scissor[2] - d.scissor[0],
                       d.scissor[3] - d.scissor[1]);
            gl.DrawElements(GL_TRIANGLES, GLsizei(d.count), GL_UNSIGNED_INT,
                            reinterpret_cast<const void*>(d.first * sizeof(std::uint32_t)));
        }
        if (flat) gl.UseProgram(program_);
        if (!blend) gl.Enable(GL_BLEND);
    }
    k.clear_batch();
}

void GlRenderer::paint(std::array<int, 2> size_px, float pixels_per_point, Color32 clear,
                       std::span<const ClippedPrimitive> primitives) {
    const GlFunctions& gl = *gl_;
    if (!(pixels_per_point > 0.0f)) pixels_per_point = 1.0f;
    gl.Disable(GL_SCISSOR_TEST);
    gl.Viewport(0, 0, size_px[0], size_px[1]);
    gl.ClearColor(float(clear.r()) / 255.0f, float(clear.g()) / 255.0f, float(clear.b()) / 255.0f,
                  float(clear.a()) / 255.0f);
    gl.Clear(GL_COLOR_BUFFER_BIT);
    setup_state(size_px, pixels_per_point);
    kept_->pixels_per_point = pixels_per_point;
    kept_->area_at = 0;
    const Area whole[1] = {{0, 0, size_px[0], size_px[1]}};
    for (const ClippedPrimitive& prim : primitives) queue_primitive(prim, size_px, pixels_per_point, whole);
    flush_batch(size_px);
    gl.Disable(GL_SCISSOR_TEST);
}

bool GlRenderer::paint_kept(std::array<int, 2> size_px, float pixels_per_point, Color32 clear,
                            std::span<const ClippedPrimitive> primitives, KeptIn where) {
    const GlFunctions& gl = *gl_;
    Kept& k = *kept_;
    if (!(pixels_per_point > 0.0f)) pixels_per_point = 1.0f;
    size_px = {std::max(size_px[0], 1), std::max(size_px[1], 1)};
    GLint target = 0;
    gl.GetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &target);
    // A picture kept elsewhere before, or at another size, is no base to draw on.
    const bool lost = k.clear != clear || k.where != where || k.size != size_px;
    k.where = where;
    k.size = size_px;
    if (where == KeptIn::Own && (k.framebuffer == 0 || k.own_size != size_px)) {
        if (k.framebuffer == 0) {
            gl.GenFramebuffers(1, &k.framebuffer);
            gl.GenTextures(1, &k.colour);
        }
        // A texture, so that showing it is one draw of the rectangles that changed.
        gl.BindTexture(GL_TEXTURE_2D, k.colour);
        gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, size_px[0], size_px[1], 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, k.framebuffer);
        gl.FramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, k.colour, 0);
        k.own_size = size_px;
    }
    k.clear = clear;
    k.damage.update(primitives, pixels_per_point, std::uint64_t(size_px[0]), std::uint64_t(size_px[1]), k.generations,
                    lost);
    k.areas.clear();
    if (k.damage.dirty().empty()) {
        gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(target));
        return false;
    }
    for (const raster_kit::PixelRect& r : k.damage.dirty()) k.areas.push_back(area_of(r));

    if (where == KeptIn::Own) gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, k.framebuffer);
    // An opaque background is drawn as the first triangles of each
    // rectangle, blended (which leaves it as it is) in the batch; else as
    // the batch's first draw, unblended, over every rectangle: a scissored
    // clear per rectangle is a state change and a draw of its own each in a
    // software rasteriser, and a draw handed over apart from the batch an
    // upload and a flush of its own.
    const bool opaque = clear.a() == 255;
    setup_state(size_px, pixels_per_point);
    k.pixels_per_point = pixels_per_point;
    if (!opaque) queue_background(size_px, pixels_per_point, clear);
    // The dirty rectangles do not overlap, so only the order within each
    // matters: drawn one after another, the primitives that reach one share
    // its scissor, and their draws join where the way of drawing is the same.
    const auto& placed = k.damage.placed();
    ++k.frame;
    if (k.boxes.size() < primitives.size()) k.boxes.resize(primitives.size());
    k.area_at = 0;
    for (const Area& a : k.areas) {
        k.area_picked = k.picked.size();
        k.area_vertices = k.vertices.size();
        if (opaque) {
            const std::size_t first = k.picked.size();
            const auto base = std::uint32_t(k.vertices.size());
            for (const auto [x, y] : {std::array{a[0], a[1]}, std::array{a[2], a[1]}, std::array{a[0], a[3]},
                                      std::array{a[2], a[3]}}) {
                k.vertices.push_back({{float(x) / pixels_per_point, float(y) / pixels_per_point}, WHITE_UV, clear});
            }
            k.picked.insert(k.picked.end(), {base, base + 1, base + 2, base + 2, base + 1, base + 3});
            k.add_run(0, a, first);
        }
        for (std::size_t i = 0; i < primitives.size(); ++i) {
            if (!area_empty(intersect(a, area_of(placed[i])))) {
                queue_primitive(primitives[i], size_px, pixels_per_point, std::span<const Area>(&a, 1), i);
            }
        }
        ++k.area_at;
    }
    flush_batch(size_px);
    gl.Disable(GL_SCISSOR_TEST);
    gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(target));
    return true;
}

void GlRenderer::queue_background(std::array<int, 2> size_px, float pixels_per_point, Color32 clear) {
    Kept& k = *kept_;
    const std::size_t first = k.picked.size();
    for (const Area& a : k.areas) {
        const auto base = std::uint32_t(k.vertices.size());
        for (const auto [x, y] : {std::array{a[0], a[1]}, std::array{a[2], a[1]}, std::array{a[0], a[3]},
                                  std::array{a[2], a[3]}}) {
            k.vertices.push_back({{float(x) / pixels_per_point, float(y) / pixels_per_point}, WHITE_UV, clear});
        }
        k.picked.insert(k.picked.end(), {base, base + 1, base + 2, base + 2, base + 1, base + 3});
    }
    // The quads are the rectangles themselves: the whole frame serves as their scissor.
    k.draws.push_back({0, {0, 0, size_px[0], size_px[1]}, first, k.picked.size() - first, true, Kept::ALL_AREAS});
}

void GlRenderer::draw_rects(std::array<int, 2> size_px, std::span<const Area> areas, unsigned texture,
                            Color32 color) {
    const GlFunctions& gl = *gl_;
    Kept& k = *kept_;
    if (areas.empty()) return;
    const auto [w, h] = size_px;
    k.clear_batch();
    for (const Area& a : areas) {
        const auto base = std::uint32_t(k.vertices.size());
        for (const auto [x, y] : {std::array{a[0], a[1]}, std::array{a[2], a[1]}, std::array{a[0], a[3]},
                                  std::array{a[2], a[3]}}) {
            // The picture's row 0 is the bottom one.
            const Vec2 uv{float(x) / float(w), float(h - y) / float(h)};
            k.vertices.push_back({{float(x), float(y)}, {uv.x, uv.y}, color});
        }
        k.picked.insert(k.picked.end(), {base, base + 1, base + 2, base + 2, base + 1, base + 3});
    }
    setup_state(size_px, 1.0f);
    gl.Disable(GL_BLEND);
    gl.Disable(GL_SCISSOR_TEST);
    if (texture == 0) gl.UseProgram(flat_program_);
    else gl.BindTexture(GL_TEXTURE_2D, texture);
    upload_batch();
    gl.DrawElements(GL_TRIANGLES, GLsizei(k.picked.size()), GL_UNSIGNED_INT, nullptr);
    gl.Enable(GL_BLEND);
    gl.UseProgram(program_);
    k.clear_batch();
}

void GlRenderer::present_kept(bool whole) {
    const Kept& k = *kept_;
    if (k.framebuffer == 0 || k.where != KeptIn::Own) return;
    // The picture's texels drawn one to one, unblended: nearest sampling at
    // pixel centres copies every texel exactly.
    const Area all[1] = {{0, 0, k.size[0], k.size[1]}};
    draw_rects(k.size, whole ? std::span<const Area>(all) : std::span<const Area>(k.areas), k.colour, Color32::WHITE);
}

std::span<const std::array<int, 4>> GlRenderer::kept_dirty() const { return kept_->areas; }

std::uint64_t GlRenderer::kept_dirty_tiles() const { return kept_->damage.dirty_tile_count(); }

std::vector<std::uint8_t> GlRenderer::read_pixels(std::array<int, 2> size_px) const {
    const GlFunctions& gl = *gl_;
    const auto w = std::size_t(std::max(size_px[0], 0));
    const auto h = std::size_t(std::max(size_px[1], 0));
    std::vector<std::uint8_t> raw(w * h * 4);
    if (raw.empty()) return raw;
    GLint framebuffer = 0;
    gl.GetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &framebuffer);
    if (framebuffer == 0) gl.ReadBuffer(GL_BACK);
    gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
    gl.ReadPixels(0, 0, GLsizei(w), GLsizei(h), GL_RGBA, GL_UNSIGNED_BYTE, raw.data());
    std::vector<std::uint8_t> out(raw.size());
    const std::size_t row = w * 4;
    for (std::size_t y = 0; y < h; ++y) std::memcpy(&out[y * row], &raw[(h - 1 - y) * row], row);
    // The window is opaque whatever alpha the blending left behind.
    for (std::size_t i = 3; i < out.size(); i += 4) out[i] = 255;
    return out;
}

}  // namespace toolkit::shell
