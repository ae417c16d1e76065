// The CPU renderer against Mesa's llvmpipe on the same meshes: equal
// coverage but for centres exactly on an edge (the two tie rules differ on
// vertical edges), colours within a byte or three by kind of fill.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "gl_peer.hpp"
#include "raster_kit/renderer.hpp"

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>
#include "test_support/tree_paths.hpp"

// The driver's own leaks are not ours to chase (the renderer's own tests keep
// leak checking); compiled in so that a run by hand behaves as under ctest.
extern "C" __attribute__((used, visibility("default"))) const char* __asan_default_options() {
    return "detect_leaks=0:abort_on_error=1";
}

namespace raster_kit {
namespace {

using toolkit::ClippedPrimitive;
using toolkit::Color32;
using toolkit::Mesh;
using toolkit::Pos2;
using toolkit::Rect;
using toolkit::TextureFilter;
using toolkit::TextureId;
using toolkit::TextureWrapMode;
using toolkit::Vertex;

constexpr std::size_t SIZE = 256;  // a power of two: the peer's vertex transform is exact
constexpr std::uint32_t BACKGROUND = 0xff32281eu;
const TextureId WHITE = TextureId::managed(0);
const TextureId IMAGE = TextureId::user(1);

struct Region {
    Rect rect;
    int tolerance;
    const char* what;
};

struct Scene {
    std::vector<ClippedPrimitive> primitives;
    toolkit::TexturesDelta textures;
    std::vector<Region> regions;
};

class Random {
public:
    explicit Random(unsigned seed) : rng_(seed) {}
    int below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
    // On the 1/16 grid, which both rasterisers take exactly.
    float jitter(float at, float by) { return at + float(below(int(by * 32) + 1) - int(by * 16)) / 16.0f; }
    Color32 color() {
        const int kind = below(4);
        const auto a = std::uint8_t(kind == 0 ? 255 : kind == 1 ? 0 : below(256));
        const auto c = [&] { return std::uint8_t(kind == 1 ? below(256) : below(int(a) + 1)); };
        return Color32::from_rgba_premultiplied(c(), c(), c(), a);
    }

private:
    std::mt19937 rng_;
};

// A grid of quads inside `area`, cells of `cell` pixels, corners jittered;
// each quad split along a random diagonal. Neighbours share their corners,
// so no two triangles overlap.
struct Grid {
    std::vector<Pos2> points;
    int columns, rows;
    Pos2 at(int c, int r) const { return points[std::size_t(r * (columns + 1) + c)]; }
};

// Corners for which `fixed` holds stay on the cell grid.
template <class Fixed>
Grid grid(Random& rnd, Rect area, float cell, Fixed&& fixed) {
    Grid g{{}, int(area.width() / cell), int(area.height() / cell)};
    for (int r = 0; r <= g.rows; ++r) {
        for (int c = 0; c <= g.columns; ++c) {
            const bool edge = r == 0 || c == 0 || r == g.rows || c == g.columns;
            const Pos2 p{area.min.x + float(c) * cell, area.min.y + float(r) * cell};
            g.points.push_back(edge || fixed(c, r) ? p : Pos2{rnd.jitter(p.x, cell / 4), rnd.jitter(p.y, cell / 4)});
        }
    }
    return g;
}

Grid grid(Random& rnd, Rect area, float cell) {
    return grid(rnd, area, cell, [](int, int) { return false; });
}

void add_quad(Mesh& m, Random& rnd, const std::array<Vertex, 4>& v) {
    const auto base = std::uint32_t(m.vertices.size());
    m.vertices.insert(m.vertices.end(), v.begin(), v.end());  // corners: top-left, top-right, bottom-left, bottom-right
    if (rnd.below(2)) {
        m.add_triangle(base, base + 1, base + 2);
        m.add_triangle(base + 2, base + 1, base + 3);
    } else {
        m.add_triangle(base, base + 1, base + 3);
        m.add_triangle(base + 3, base + 2, base);  // the other winding: the renderer turns it round
    }
}

// One quad per cell, its four corners from the grid.
template <class VertexFor>
Mesh quads(Random& rnd, const Grid& g, TextureId texture, VertexFor&& vertex) {
    Mesh m;
    m.texture_id = texture;
    for (int r = 0; r < g.rows; ++r) {
        for (int c = 0; c < g.columns; ++c) {
            add_quad(m, rnd, {vertex(g.at(c, r), c, r), vertex(g.at(c + 1, r), c + 1, r), vertex(g.at(c, r + 1), c, r + 1),
                              vertex(g.at(c + 1, r + 1), c + 1, r + 1)});
        }
    }
    return m;
}

Scene scene(unsigned seed, TextureFilter filter, TextureWrapMode wrap) {
    Random rnd(seed);
    Scene s;
    toolkit::ImageDelta white{{{2, 2}, std::vector<Color32>(4, Color32::WHITE)}, {}, std::nullopt};
    toolkit::ImageDelta image;
    image.image.size = {8, 8};
    for (int i = 0; i < 64; ++i) image.image.pixels.push_back(rnd.color());
    image.options.magnification = filter;
    image.options.minification = filter;
    image.options.wrap_mode = wrap;
    s.textures.set = {{WHITE, white}, {IMAGE, image}};
    const int textured = filter == TextureFilter::Linear ? 3 : 1;

    // Solid quads, jittered or axis-aligned (those become rectangles).
    const Rect solid{{0, 0}, {128, 128}};
    {
        // One cell in four on one row in four keeps its corners: a rectangle.
        const auto straight = [](int c, int r) { return c % 4 == 0 && r % 4 == 0; };
        const Grid g = grid(rnd, solid, 16, [&](int c, int r) {
            return straight(c, r) || straight(c - 1, r) || straight(c, r - 1) || straight(c - 1, r - 1);
        });
        Mesh m = quads(rnd, g, WHITE, [&, col = Color32{}, quad = -1](Pos2 p, int, int) mutable {
            if (++quad % 4 == 0) col = rnd.color();  // one colour per quad
            return Vertex{p, {0, 0}, col};
        });
        s.primitives.push_back({solid, std::move(m)});
        s.regions.push_back({solid, 1, "solid"});
    }
    // A colour per shared vertex.
    const Rect gradient{{128, 0}, {256, 128}};
    {
        const Grid g = grid(rnd, gradient, 16);
        std::vector<Color32> colors;
        for (std::size_t i = 0; i < g.points.size(); ++i) colors.push_back(rnd.color());
        Mesh m = quads(rnd, g, WHITE, [&](Pos2 p, int c, int r) {
            return Vertex{p, {0, 0}, colors[std::size_t(r * (g.columns + 1) + c)]};
        });
        s.primitives.push_back({gradient, std::move(m)});
        s.regions.push_back({gradient, 2, "gradient"});
    }
    // Texture coordinates from one axis-aligned map, four pixels a texel and
    // reaching past 0..1 on both sides, so texel borders fall between centres.
    const Rect tex_tris{{0, 128}, {128, 256}};
    {
        const Grid g = grid(rnd, tex_tris, 16);
        const auto uv = [](Pos2 p) { return Pos2{(p.x - 8.0f) / 32.0f, (p.y - 136.0f) / 32.0f}; };
        std::vector<Color32> colors;
        for (std::size_t i = 0; i < g.points.size(); ++i) colors.push_back(rnd.color());
        // One colour per quad (textured) in the top half, one per vertex
        // (textured gradient) below.
        Mesh m = quads(rnd, g, IMAGE, [&, quad = -1](Pos2 p, int c, int r) mutable {
            const bool top = ++quad / 4 < g.columns * g.rows / 2;
            return Vertex{p, uv(p), top ? Color32::WHITE : colors[std::size_t(r * (g.columns + 1) + c)]};
        });
        s.primitives.push_back({tex_tris, std::move(m)});
        s.regions.push_back({tex_tris, std::max(textured, 2), "textured triangles"});
    }
    // Axis-aligned textured rectangles: one texel per pixel (copied) and four
    // pixels per texel (sampled).
    const Rect tex_rects{{128, 128}, {256, 256}};
    {
        Mesh m;
        m.texture_id = IMAGE;
        for (int r = 0; r < 4; ++r) {
            for (int c = 0; c < 4; ++c) {
                const float x0 = 130.0f + 32.0f * float(c), y0 = 130.0f + 32.0f * float(r);
                const float side = (r + c) % 2 == 0 ? 8.0f : 28.0f;
                const float texels = side == 8.0f ? 8.0f : 7.0f;  // 1 : 1, or 4 : 1
                const float u0 = float(c - 1) * 0.5f, v0 = float(r - 1) * 0.25f;
                const Color32 col = rnd.below(2) ? Color32::WHITE : rnd.color();
                const auto v = [&](float dx, float dy) {
                    return Vertex{{x0 + dx * side, y0 + dy * side}, {u0 + dx * texels / 8.0f, v0 + dy * texels / 8.0f}, col};
                };
                add_quad(m, rnd, {v(0, 0), v(1, 0), v(0, 1), v(1, 1)});
            }
        }
        s.primitives.push_back({tex_rects, std::move(m)});
        s.regions.push_back({tex_rects, textured, "textured rectangles"});
    }
    return s;
}

// Pixels whose centre lies exactly on an edge of some triangle of the scene.
std::vector<bool> ties(const Scene& s) {
    std::vector<bool> out(SIZE * SIZE, false);
    for (const ClippedPrimitive& prim : s.primitives) {
        const Mesh& m = std::get<Mesh>(prim.primitive);
        for (std::size_t i = 0; i + 3 <= m.indices.size(); i += 3) {
            std::int64_t x[3], y[3];
            for (int k = 0; k < 3; ++k) {
                x[k] = std::llround(m.vertices[m.indices[i + k]].pos.x * 16);
                y[k] = std::llround(m.vertices[m.indices[i + k]].pos.y * 16);
            }
            const std::int64_t area = (x[1] - x[0]) * (y[2] - y[0]) - (y[1] - y[0]) * (x[2] - x[0]);
            if (area == 0) continue;
            const std::int64_t sign = area > 0 ? 1 : -1;
            const auto first = [](std::int64_t lo) { return std::size_t(std::clamp<std::int64_t>(lo / 16 - 1, 0, SIZE)); };
            const auto last = [](std::int64_t hi) { return std::size_t(std::clamp<std::int64_t>(hi / 16 + 1, 0, SIZE)); };
            for (std::size_t py = first(std::min({y[0], y[1], y[2]})); py < last(std::max({y[0], y[1], y[2]})); ++py) {
                for (std::size_t px = first(std::min({x[0], x[1], x[2]})); px < last(std::max({x[0], x[1], x[2]})); ++px) {
                    const std::int64_t cx = std::int64_t(px) * 16 + 8, cy = std::int64_t(py) * 16 + 8;
                    bool inside = true, on = false;
                    for (int e = 0; e < 3; ++e) {
                        const int a = (e + 1) % 3, b = (e + 2) % 3;
                        const std::int64_t v = sign * ((cx - x[a]) * (y[a] - y[b]) + (cy - y[a]) * (x[b] - x[a]));
                        inside = inside && v >= 0;
                        on = on || v == 0;
                    }
                    if (inside && on) out[py * SIZE + px] = true;
                }
            }
        }
    }
    return out;
}

std::vector<std::uint32_t> ours(const Scene& s) {
    std::vector<std::uint32_t> pixels(SIZE * SIZE, BACKGROUND);
    RasterRenderer r = new_raster_renderer(false);
    const SurfaceView view = *new_surface_view(pixels.data(), pixels.size(), SIZE, SIZE);
    EXPECT_TRUE(render_primitives(r, view, s.primitives, s.textures, 1.0f));
    return pixels;
}

std::vector<std::uint32_t> theirs(raster_peer::GlPeer& gl, const Scene& s) {
    gl.set_textures(s.textures);
    gl.draw(SIZE, SIZE, 1.0f, BACKGROUND, s.primitives);
    return gl.read_pixels();
}

void write_png(const std::string& path, const std::vector<std::uint32_t>& pixels) {
    std::vector<std::uint32_t> opaque(pixels);
    for (std::uint32_t& p : opaque) p |= 0xff000000u;
    stbi_write_png(path.c_str(), int(SIZE), int(SIZE), 4, opaque.data(), int(SIZE * 4));
}

void write_difference(const std::string& name, const std::vector<std::uint32_t>& a,
                      const std::vector<std::uint32_t>& b) {
    std::vector<std::uint32_t> diff(a.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        std::uint32_t d = 0;
        for (int k = 0; k < 4; ++k) {
            const int da = std::abs(int(pixel_byte(a[i], k)) - int(pixel_byte(b[i], k)));
            d |= std::uint32_t(std::min(255, da * 32)) << (8 * k);
        }
        diff[i] = d;
    }
    const std::string base = std::string(test_support::in_tree(DIFFERENCE_DIR)) + "/llvmpipe-" + name;
    write_png(base + "-ours.png", a);
    write_png(base + "-gl.png", b);
    write_png(base + "-difference.png", diff);
    ADD_FAILURE() << "pictures written to " << base << "-{ours,gl,difference}.png";
}

class Llvmpipe : public ::testing::Test {
protected:
    void SetUp() override {
        const char* ci = std::getenv("CI");
        const bool required = ci != nullptr && std::string(ci) == "true";
        auto peer = raster_peer::GlPeer::create();
        if (!peer) {
            if (required) FAIL() << "no llvmpipe context: " << peer.error();
            GTEST_SKIP() << "no OpenGL context without X: " << peer.error();
        }
        const std::string name = (*peer)->renderer();
        if (name.find("llvmpipe") == std::string::npos) {
            if (required) FAIL() << "the renderer is " << name << ", not llvmpipe";
            GTEST_SKIP() << "the renderer is " << name << ", not llvmpipe";
        }
        gl_ = std::move(*peer);
    }
    // Draws `frame` kept (in place or in its own picture), then whole, and
    // counts the pixels the two pictures differ in, writing both out when
    // any do; `changed` is what the kept draw answered.
    struct KeptAgainstWhole {
        bool changed;
        std::size_t differing;
    };
    KeptAgainstWhole kept_against_whole(bool in_place, std::uint32_t background,
                                        const std::vector<ClippedPrimitive>& frame, const std::string& name) {
        const bool changed = in_place ? gl_->draw_in_place(SIZE, SIZE, 1.0f, background, frame)
                                      : gl_->draw_kept(SIZE, SIZE, 1.0f, background, frame, false);
        const std::vector<std::uint32_t> kept = gl_->read_pixels();
        gl_->draw(SIZE, SIZE, 1.0f, background, frame);
        const std::vector<std::uint32_t> whole = gl_->read_pixels();
        const auto differing =
            std::inner_product(kept.begin(), kept.end(), whole.begin(), std::size_t{0}, std::plus<>(),
                               [](std::uint32_t a, std::uint32_t b) { return std::size_t(a != b); });
        if (differing != 0) write_difference(name, kept, whole);
        return {changed, differing};
    }
    std::unique_ptr<raster_peer::GlPeer> gl_;
};

struct Case {
    TextureFilter filter;
    TextureWrapMode wrap;
    const char* name;
};

TEST_F(Llvmpipe, RandomMeshesCoverTheSamePixelsInNearlyTheSameColours) {
    using F = TextureFilter;
    using W = TextureWrapMode;
    const Case cases[] = {{F::Nearest, W::ClampToEdge, "nearest-clamp"}, {F::Nearest, W::Repeat, "nearest-repeat"},
                          {F::Nearest, W::MirroredRepeat, "nearest-mirror"}, {F::Linear, W::ClampToEdge, "linear-clamp"},
                          {F::Linear, W::Repeat, "linear-repeat"}, {F::Linear, W::MirroredRepeat, "linear-mirror"}};
    for (const Case& c : cases) {
        for (unsigned seed = 1; seed <= 4; ++seed) {
            const Scene s = scene(seed * 7919u + unsigned(c.filter) * 31u + unsigned(c.wrap), c.filter, c.wrap);
            const std::vector<bool> tie = ties(s);
            const std::string name = std::string(c.name) + "-" + std::to_string(seed);

            // Coverage: the same triangles in opaque white.
            Scene white = s;
            for (ClippedPrimitive& p : white.primitives) {
                for (Vertex& v : std::get<Mesh>(p.primitive).vertices) {
                    v.color = Color32::WHITE;
                    v.uv = {0, 0};
                }
                std::get<Mesh>(p.primitive).texture_id = WHITE;
            }
            const auto cover_ours = ours(white), cover_gl = theirs(*gl_, white);
            std::size_t covered = 0, mismatched = 0;
            for (std::size_t i = 0; i < cover_ours.size(); ++i) {
                if (tie[i]) continue;
                covered += cover_ours[i] == 0xffffffffu;
                mismatched += cover_ours[i] != cover_gl[i];
            }
            EXPECT_GT(covered, SIZE * SIZE / 3) << name;
            if (mismatched != 0) {
                write_difference(name + "-coverage", cover_ours, cover_gl);
                ADD_FAILURE() << name << ": " << mismatched << " pixels covered differently";
                continue;
            }

            const auto a = ours(s), b = theirs(*gl_, s);
            bool failed = false;
            for (const Region& region : s.regions) {
                int region_worst = 0;
                for (std::size_t y = std::size_t(region.rect.min.y); y < std::size_t(region.rect.max.y); ++y) {
                    for (std::size_t x = std::size_t(region.rect.min.x); x < std::size_t(region.rect.max.x); ++x) {
                        const std::size_t i = y * SIZE + x;
                        if (tie[i]) continue;
                        for (int k = 0; k < 4; ++k) {
                            region_worst = std::max(region_worst, std::abs(int(pixel_byte(a[i], k)) - int(pixel_byte(b[i], k))));
                        }
                    }
                }
                if (region_worst > region.tolerance) {
                    failed = true;
                    ADD_FAILURE() << name << ", " << region.what << ": a byte differs by " << region_worst
                                  << ", more than " << region.tolerance;
                }
            }
            if (failed) write_difference(name, a, b);
        }
    }
}

// Triangles whose corners all sample the white texel of a clamped texture
// are drawn without sampling it: in one mesh with textured ones, overlapping
// and translucent, they come out as the same triangles sampling that texel
// at its centre, byte for byte, drawn whole and redrawn in part.
TEST_F(Llvmpipe, UntexturedTrianglesEqualThoseSamplingTheWhiteTexel) {
    Random rnd(77u);
    toolkit::TexturesDelta atlas;
    toolkit::ImageDelta image;
    image.image.size = {4, 4};
    for (int i = 0; i < 16; ++i) image.image.pixels.push_back(i == 0 ? Color32::WHITE : rnd.color());
    atlas.set = {{WHITE, image}};
    const Pos2 centre{0.125f, 0.125f};
    // Two layers of quads, the second a half cell off the first; runs of
    // untextured and textured quads alternate.
    Mesh mesh;
    mesh.texture_id = WHITE;
    for (float offset : {0.0f, 8.0f}) {
        const Grid g = grid(rnd, Rect{{offset, offset}, {offset + 240.0f, offset + 240.0f}}, 16);
        Mesh layer = quads(rnd, g, WHITE, [&, col = Color32{}, quad = -1](Pos2 p, int, int) mutable {
            if (++quad % 4 == 0) col = rnd.color();
            const bool flat = quad / 4 % 5 < 3;
            return Vertex{p, flat ? toolkit::WHITE_UV : Pos2{p.x / 256.0f, p.y / 256.0f}, col};
        });
        const auto base = std::uint32_t(mesh.vertices.size());
        mesh.vertices.insert(mesh.vertices.end(), layer.vertices.begin(), layer.vertices.end());
        for (const std::uint32_t i : layer.indices) mesh.indices.push_back(base + i);
    }
    Mesh sampled = mesh;
    for (Vertex& v : sampled.vertices) {
        if (v.uv.x == toolkit::WHITE_UV.x && v.uv.y == toolkit::WHITE_UV.y) v.uv = centre;
    }
    const Rect all{{0, 0}, {float(SIZE), float(SIZE)}};
    const std::vector<ClippedPrimitive> flat{{all, mesh}}, reference{{all, sampled}};
    gl_->set_textures(atlas);
    gl_->draw(SIZE, SIZE, 1.0f, BACKGROUND, reference);
    const std::vector<std::uint32_t> expected = gl_->read_pixels();
    gl_->draw(SIZE, SIZE, 1.0f, BACKGROUND, flat);
    const std::vector<std::uint32_t> whole = gl_->read_pixels();
    // Kept: the frame before had the top left quarter in other colours.
    Mesh before = mesh;
    for (Vertex& v : before.vertices) {
        if (v.pos.x < 120.0f && v.pos.y < 120.0f) {
            v.color = Color32::from_rgba_premultiplied(v.color.b(), v.color.r(), 0, v.color.a());
        }
    }
    EXPECT_TRUE(gl_->draw_kept(SIZE, SIZE, 1.0f, BACKGROUND, std::vector<ClippedPrimitive>{{all, before}}, false));
    EXPECT_TRUE(gl_->draw_kept(SIZE, SIZE, 1.0f, BACKGROUND, flat, true));
    const std::vector<std::uint32_t> kept = gl_->read_pixels();
    for (const auto& [what, pixels] : {std::pair{"whole", &whole}, std::pair{"kept", &kept}}) {
        if (*pixels != expected) write_difference(std::string("flat-") + what, *pixels, expected);
    }
}

// The shell's renderer redraws only where a frame differs from the last and
// keeps the rest, in a picture of its own or in place in the target: after
// every kind of change the kept picture is the whole drawing's, byte for byte.
TEST_F(Llvmpipe, KeptPictureRedrawnWhereFramesDifferEqualsTheWholeDrawing) {
    for (const bool in_place : {false, true}) {
        SCOPED_TRACE(in_place ? "in place" : "own picture");
        const Scene s = scene(4242u, TextureFilter::Linear, TextureWrapMode::Repeat);
        std::vector<ClippedPrimitive> frame = s.primitives;
        const auto mesh = [&](std::size_t i) -> Mesh& { return std::get<Mesh>(frame[i].primitive); };
        const auto step = [&](const char* what, const toolkit::TexturesDelta& delta, bool changes) {
            gl_->set_textures(delta);
            const auto [changed, differing] = kept_against_whole(in_place, BACKGROUND, frame, std::string("kept-") + what);
            EXPECT_EQ(changed, changes) << what;
            EXPECT_EQ(differing, 0u) << what;
        };
        step("first", s.textures, true);
        step("unchanged", {}, false);
        mesh(1).vertices[5].color = Color32::from_rgba_premultiplied(10, 200, 30, 255);
        step("one vertex recoloured", {}, true);
        for (Vertex& v : mesh(3).vertices) v.pos.x += 5.5f;
        step("moved", {}, true);
        frame[2].clip_rect.max.y -= 40.0f;
        step("clip narrowed", {}, true);
        mesh(0).indices.resize(mesh(0).indices.size() / 2);
        step("half the triangles gone", {}, true);
        frame.erase(frame.begin());
        step("first primitive gone", {}, true);
        frame.insert(frame.begin() + 1, frame.back());
        step("a primitive inserted", {}, true);
        toolkit::TexturesDelta patch;
        patch.set.push_back({IMAGE, {{{2, 2}, std::vector<Color32>(4, Color32::from_rgba_premultiplied(0, 0, 90, 90))},
                                     s.textures.set[1].second.options,
                                     std::array<std::size_t, 2>{3, 3}}});
        step("texture patched", patch, true);
        frame.clear();
        step("nothing drawn", {}, true);
    }
}

// Redrawn in many small rectangles at once, a frame of fine triangles
// (slivers and specks, corners on pixel centres and edges, around the tiles'
// borders, each tile under a clip of its own) over an opaque triangle comes
// out as its whole drawing, byte for byte: nothing that covers a pixel
// centre of a rectangle is left out, and only what the triangle hides goes.
TEST_F(Llvmpipe, KeptPictureOfManySmallChangesEqualsTheWholeDrawing) {
    Random rnd(991u);
    toolkit::TexturesDelta atlas;
    toolkit::ImageDelta image;
    image.image.size = {4, 4};
    for (int i = 0; i < 16; ++i) image.image.pixels.push_back(i == 0 ? Color32::WHITE : rnd.color());
    atlas.set = {{WHITE, image}};
    // Offsets from a tile's corner, in sixteenths of a pixel: on an edge, on
    // a centre, just either side of each.
    const float near[] = {-9, -8, -7, -1, 0, 1, 7, 8, 9};
    // One primitive a tile, its triangles reaching a little past the
    // tile's borders into its neighbours'.
    std::vector<Mesh> tiles;
    for (int ty = 0; ty < 16; ++ty) {
        for (int tx = 0; tx < 16; ++tx) {
            Mesh& m = tiles.emplace_back();
            m.texture_id = WHITE;
            for (int n = 0; n < 10; ++n) {
                const float x = float(tx * 16) + near[rnd.below(9)] / 16.0f + float(rnd.below(2) * 14);
                const float y = float(ty * 16) + near[rnd.below(9)] / 16.0f + float(rnd.below(2) * 14);
                // A speck under a pixel or a sliver up to two pixels long.
                const float w = float(1 + rnd.below(n % 3 == 0 ? 8 : 32)) / 16.0f, h = float(rnd.below(3) * 8 + 1) / 16.0f;
                const float dx = tx * 16 + 8 > x ? 1.0f : -1.0f, dy = ty * 16 + 8 > y ? 1.0f : -1.0f;
                const bool textured = n % 4 == 3;
                const Color32 c = rnd.color();
                const auto v = [&](float ox, float oy) {
                    const Pos2 p{x + dx * ox, y + dy * oy};
                    return Vertex{p, textured ? Pos2{p.x / 64.0f, p.y / 64.0f} : toolkit::WHITE_UV, c};
                };
                const auto base = std::uint32_t(m.vertices.size());
                m.vertices.insert(m.vertices.end(), {v(0, 0), v(n % 2 ? w : h, h), v(h, n % 2 ? h : w)});
                m.add_triangle(base, base + 1, base + 2);
            }
        }
    }
    // Under the tiles: quads of many colours, and an opaque triangle over
    // them whose long edge and clip cross some of the rectangles redrawn.
    const Rect all{{0, 0}, {float(SIZE), float(SIZE)}};
    const Mesh under = quads(rnd, grid(rnd, all, 16), WHITE, [&, col = Color32{}, quad = -1](Pos2 p, int, int) mutable {
        if (++quad % 4 == 0) col = rnd.color();
        return Vertex{p, toolkit::WHITE_UV, col};
    });
    Mesh over;
    over.texture_id = WHITE;
    for (const auto [x, y] : {std::array{-8.0f, -8.0f}, std::array{261.5f, -8.0f}, std::array{-8.0f, 261.5f}}) {
        over.colored_vertex({x, y}, Color32::from_rgba_premultiplied(30, 60, 90, 255));
    }
    over.add_triangle(0, 1, 2);
    const Rect cut{{37.0f, 21.0f}, {201.0f, 230.0f}};
    // Every fourth tile of every fourth row recoloured, or none; each tile's
    // clip cuts into its neighbours.
    const auto frame_of = [&](bool recoloured) {
        std::vector<ClippedPrimitive> frame{{all, under}, {cut, over}};
        for (int i = 0; i < int(tiles.size()); ++i) {
            const int tx = i % 16, ty = i / 16;
            Mesh m = tiles[std::size_t(i)];
            if (recoloured && tx % 4 == 1 && ty % 4 == 1) {
                for (Vertex& v : m.vertices) {
                    v.color = Color32::from_rgba_premultiplied(v.color.g(), v.color.b(), v.color.r(), v.color.a());
                }
            }
            const Rect clip{{float(tx * 16 - 1 - (tx + ty) % 3), float(ty * 16 - 1 - tx * ty % 2)},
                            {float(tx * 16 + 17 + tx % 2), float(ty * 16 + 17 + ty % 3)}};
            frame.push_back({clip, std::move(m)});
        }
        return frame;
    };
    gl_->set_textures(atlas);
    for (const std::uint32_t background : {BACKGROUND, 0x80201008u}) {
        for (const bool in_place : {false, true}) {
            SCOPED_TRACE(std::string(in_place ? "in place" : "own picture") + ", background alpha " +
                         std::to_string(background >> 24));
            for (int phase = 0; phase < 4; ++phase) {
                const std::vector<ClippedPrimitive> frame = frame_of(phase % 2 == 1);
                const auto [changed, differing] =
                    kept_against_whole(in_place, background, frame, "many-changes-" + std::to_string(phase));
                EXPECT_TRUE(changed) << "phase " << phase;
                EXPECT_EQ(differing, 0u) << "phase " << phase;
            }
        }
    }
}

// Draws that follow one another share one scissor only where it cuts their
// triangles as their own clips do: slivers ending just inside, on or just
// past a clip's edge or a pixel's centre, or well past it, under clips that
// overlap and nest, come out as drawn one clip at a time (kept apart by an
// invisible textured triangle after each primitive), whole and redrawn in
// part, at two scales.
TEST_F(Llvmpipe, DrawsSharingAScissorCutTheirTrianglesAsTheirOwnClipsDo) {
    toolkit::TexturesDelta atlas;
    toolkit::ImageDelta image;
    image.image.size = {4, 4};
    Random texels(3u);
    for (int i = 0; i < 16; ++i) image.image.pixels.push_back(i == 0 ? Color32::WHITE : texels.color());
    atlas.set = {{WHITE, image}};
    gl_->set_textures(atlas);
    // Sixteenths of a pixel across an edge: on it, on a centre, either side of each.
    const float near[] = {-9, -8, -7, -1, 0, 1, 7, 8, 9, 24, 40};
    const auto frame_of = [&](float ppp, bool recoloured, bool apart) {
        Random rnd(5150u);
        std::vector<ClippedPrimitive> frame;
        Mesh separator;
        separator.texture_id = WHITE;
        for (const auto [x, y] : {std::array{0.0f, 0.0f}, std::array{3.0f, 0.0f}, std::array{0.0f, 3.0f}}) {
            separator.vertices.push_back({{x, y}, {0.6f, 0.6f}, Color32::from_rgba_premultiplied(0, 0, 0, 0)});
        }
        separator.add_triangle(0, 1, 2);
        const float size = float(SIZE) / ppp;
        for (int i = 0; i < 64; ++i) {
            // Four neighbourhoods of clips, in whole pixels.
            const int cx = 64 + 128 * (i % 2), cy = 64 + 128 * (i / 2 % 2);
            const std::array<int, 4> clip{cx - 4 - rnd.below(28), cy - 4 - rnd.below(28), cx + 4 + rnd.below(28),
                                          cy + 4 + rnd.below(28)};
            Mesh m;
            m.texture_id = WHITE;
            for (int t = 0; t < 4; ++t) {
                // Two corners across one edge (an edge of the triangle along
                // it), the third inside.
                const int edge = rnd.below(4);
                const auto inside = [&](int lo, int hi) { return float(lo) + 1.0f + float(rnd.below(hi - lo - 1)) + 0.25f; };
                std::array<Pos2, 3> corner;
                for (Pos2& p : corner) p = {inside(clip[0], clip[2]), inside(clip[1], clip[3])};
                for (int k = 0; k < 2; ++k) {
                    const float across = near[rnd.below(11)] / 16.0f;
                    if (edge == 0) corner[k].x = float(clip[0]) - across;
                    if (edge == 1) corner[k].x = float(clip[2]) + across;
                    if (edge == 2) corner[k].y = float(clip[1]) - across;
                    if (edge == 3) corner[k].y = float(clip[3]) + across;
                }
                Color32 c = rnd.color();
                if (recoloured && i % 3 == 0) c = Color32::from_rgba_premultiplied(c.g(), c.b(), c.r(), c.a());
                const auto base = std::uint32_t(m.vertices.size());
                for (const Pos2 p : corner) m.vertices.push_back({{p.x / ppp, p.y / ppp}, toolkit::WHITE_UV, c});
                m.add_triangle(base, base + 1, base + 2);
            }
            const Rect r{{float(clip[0]) / ppp, float(clip[1]) / ppp}, {float(clip[2]) / ppp, float(clip[3]) / ppp}};
            frame.push_back({r, std::move(m)});
            if (apart) frame.push_back({Rect{{0, 0}, {size, size}}, separator});
        }
        return frame;
    };
    for (const float ppp : {1.0f, 1.25f}) {
        SCOPED_TRACE("scale " + std::to_string(ppp));
        gl_->draw(SIZE, SIZE, ppp, BACKGROUND, frame_of(ppp, true, true));
        const std::vector<std::uint32_t> expected = gl_->read_pixels();
        gl_->draw(SIZE, SIZE, ppp, BACKGROUND, frame_of(ppp, true, false));
        const std::vector<std::uint32_t> whole = gl_->read_pixels();
        EXPECT_TRUE(gl_->draw_in_place(SIZE, SIZE, ppp, BACKGROUND, frame_of(ppp, false, false)));
        EXPECT_TRUE(gl_->draw_in_place(SIZE, SIZE, ppp, BACKGROUND, frame_of(ppp, true, false)));
        const std::vector<std::uint32_t> kept = gl_->read_pixels();
        for (const auto& [what, pixels] : {std::pair{"whole", &whole}, std::pair{"kept", &kept}}) {
            if (*pixels != expected) write_difference(std::string("joined-") + what, *pixels, expected);
        }
    }
}

// Rectangles redrawn frame after frame (a blinking square; an opaque cover
// whose colour blinks, hiding all under it) over a mesh that stays: the
// triangles handed over there are the ones picked the last time only while
// nothing they depend on changed. Each step changes one such thing where a
// pick of the frame before would draw the wrong picture; the kept picture
// stays the whole drawing's, byte for byte.
TEST_F(Llvmpipe, KeptPictureOfAStillMeshUnderABlinkingSquareEqualsTheWholeDrawing) {
    Random rnd(5150u);
    // The white texel at the corner and clamped, so that white triangles are drawn flat.
    toolkit::ImageDelta image;
    image.image.size = {4, 4};
    for (int i = 0; i < 16; ++i) image.image.pixels.push_back(i == 0 ? Color32::WHITE : rnd.color());
    image.options.wrap_mode = TextureWrapMode::ClampToEdge;
    toolkit::TexturesDelta textures;
    textures.set = {{WHITE, {{{2, 2}, std::vector<Color32>(4, Color32::WHITE)}, {}, std::nullopt}}, {IMAGE, image}};
    const auto restamp = [](Mesh& m) { m.stamp = toolkit::MeshStamp::fresh(m); };

    // The blinking square, inside one tile, or two when it grows.
    Mesh square;
    square.texture_id = WHITE;
    square.add_colored_rect({{18.0f, 18.0f}, {30.0f, 30.0f}}, Color32::from_rgba_premultiplied(90, 20, 10, 160));
    // Quads of four pixels, one in three textured; then bands a quarter of a
    // pixel high inside the square's tile, every other one across a row of
    // pixel centres and the rest between two.
    Mesh still = quads(rnd, grid(rnd, {{4.0f, 4.0f}, {60.0f, 60.0f}}, 4.0f), IMAGE,
                       [&, textured = false, quad = -1](Pos2 p, int, int) mutable {
                           if (++quad % 4 == 0) textured = rnd.below(3) == 0;
                           return Vertex{p, textured ? Pos2{p.x / 64.0f, p.y / 64.0f} : toolkit::WHITE_UV, rnd.color()};
                       });
    const std::size_t first_band = still.vertices.size();
    for (int row = 19; row <= 29; ++row) {
        const float y = float(row) + (row % 2 == 0 ? 0.375f : 0.125f);
        const Color32 c = Color32::from_rgba_premultiplied(std::uint8_t(20 * (row - 18)), 200, 40, 255);
        const auto base = std::uint32_t(still.vertices.size());
        for (const auto [x, dy] : {std::array{19.5f, 0.0f}, std::array{28.5f, 0.0f}, std::array{19.5f, 0.25f},
                                   std::array{28.5f, 0.25f}}) {
            still.vertices.push_back({{x, y + dy}, toolkit::WHITE_UV, c});
        }
        still.add_triangle(base, base + 1, base + 2);
        still.add_triangle(base + 2, base + 1, base + 3);
    }
    // Over the tile below and to the right of the square's, one triangle, clipped to the tile.
    Mesh cover;
    cover.texture_id = WHITE;
    for (const auto [x, y] : {std::array{31.0f, 31.0f}, std::array{70.0f, 31.0f}, std::array{31.0f, 70.0f}}) {
        cover.colored_vertex({x, y}, Color32::from_rgba_premultiplied(30, 140, 220, 255));
    }
    cover.add_triangle(0, 1, 2);

    for (const bool in_place : {false, true}) {
        SCOPED_TRACE(in_place ? "in place" : "own picture");
        std::vector<ClippedPrimitive> frame(3);
        frame[0] = {{{0, 0}, {float(SIZE), float(SIZE)}}, square};
        frame[1] = {{{0, 0}, {64.0f, 64.0f}}, still};
        frame[2] = {{{32.0f, 32.0f}, {48.0f, 48.0f}}, cover};
        Mesh& blink = std::get<Mesh>(frame[0].primitive);
        Mesh& mesh = std::get<Mesh>(frame[1].primitive);
        Mesh& lid = std::get<Mesh>(frame[2].primitive);
        restamp(mesh);
        const auto step = [&](const char* what, const toolkit::TexturesDelta& delta) {
            // The square's and the cover's other colours, new meshes as a tessellator's would be.
            for (Mesh* m : {&blink, &lid}) {
                for (Vertex& v : m->vertices) {
                    v.color = Color32::from_rgba_premultiplied(v.color.g(), v.color.r(), v.color.b(), v.color.a());
                }
                restamp(*m);
            }
            gl_->set_textures(delta);
            const auto [changed, differing] = kept_against_whole(in_place, BACKGROUND, frame, std::string("still-") + what);
            EXPECT_TRUE(changed) << what;
            EXPECT_EQ(differing, 0u) << what;
        };
        const auto bands = [&](auto&& change) {
            for (std::size_t i = first_band; i < mesh.vertices.size(); ++i) change(mesh.vertices[i]);
            restamp(mesh);
        };
        step("first", textures);
        step("square blinks", {});
        step("square blinks again", {});
        // Twice: the second time the mesh's triangles are known from the first.
        bands([](Vertex& v) { v.color = Color32::from_rgba_premultiplied(v.color.b(), v.color.g(), v.color.r(), 255); });
        step("bands recoloured", {});
        bands([](Vertex& v) { v.color = Color32::from_rgba_premultiplied(v.color.b(), v.color.g(), v.color.r(), 255); });
        step("bands recoloured back", {});
        // Where they were, in their colours, but sampling the texture.
        bands([](Vertex& v) { v.uv = {0.6f, 0.6f}; });
        step("bands textured", {});
        // The same vertices elsewhere: the bands that missed the centres now
        // cover them.
        bands([](Vertex& v) { v.pos.y += 0.25f; });
        step("bands moved a quarter pixel", {});
        step("square blinks after the move", {});
        for (Vertex& v : lid.vertices) v.color = Color32::from_rgba_premultiplied(20, 90, 130, 160);
        step("cover made translucent", {});
        step("translucent cover blinks", {});
        toolkit::TexturesDelta again;
        again.set = {{IMAGE, image}};
        step("texture uploaded again", again);
        // Its corner no longer white: no triangle of it is drawn flat.
        again.set[0].second.image.pixels[0] = Color32::from_rgba_premultiplied(0, 40, 200, 255);
        step("texture's corner recoloured", again);
        step("square blinks over the new texture", {});
        // Into the next tile: the rectangle redrawn is wider.
        blink.vertices[1].pos.x = blink.vertices[3].pos.x = 46.0f;
        step("square grown", {});
        step("grown square blinks", {});
        // The rectangle redrawn stays the two tiles left of the clip's edge.
        for (const float edge : {21.0f, 20.0f, 30.0f}) {
            frame[1].clip_rect.max.x = edge;
            step(edge == 30.0f ? "clip widened" : "clip narrowed", {});
        }
        gl_->set_textures(textures);
    }
}

}  // namespace
}  // namespace raster_kit
