#include "raster_kit/mesh.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace raster_kit::mesh_test {
namespace {

using toolkit::Color32;
using toolkit::TextureFilter;
using toolkit::TextureId;
using toolkit::TextureWrapMode;
using toolkit::Vertex;
using K = KernelKind;

const TextureId WHITE = TextureId::managed(0);
const TextureId IMAGE = TextureId::user(3);
constexpr float INF = std::numeric_limits<float>::infinity();

struct Target {
    std::vector<std::uint32_t> pixels = std::vector<std::uint32_t>(32 * 32, 0);
    SurfaceView view() { return *new_surface_view(pixels.data(), pixels.size(), 32, 32); }
    std::uint32_t at(int x, int y) const { return pixels[std::size_t(y * 32 + x)]; }
    int painted() const { return int(std::count_if(pixels.begin(), pixels.end(), [](std::uint32_t p) { return p != 0; })); }
};

// Managed 0: white with one grey texel at (0, 0); user 3: a 16 × 16 image.
TextureMap textures(TextureWrapMode wrap = TextureWrapMode::ClampToEdge,
                    TextureFilter filter = TextureFilter::Linear) {
    TextureStore store;
    toolkit::ImageDelta white{{{2, 2}, std::vector<Color32>(4, Color32::WHITE)}, {}, std::nullopt};
    white.image.pixels[0] = Color32::from_rgba_premultiplied(200, 200, 200, 255);
    toolkit::ImageDelta image;
    image.image.size = {16, 16};
    for (int i = 0; i < 256; ++i) {
        image.image.pixels.push_back(Color32::from_rgba_premultiplied(std::uint8_t(i), std::uint8_t(255 - i), 7, 255));
    }
    image.options.magnification = filter;
    image.options.wrap_mode = wrap;
    const TextureUpload uploads[] = {{WHITE, white}, {IMAGE, image}};
    EXPECT_TRUE(apply_texture_delta(store, uploads));
    return store.textures;
}

Vertex v(float x, float y, Color32 c, float u = 0, float w = 0) { return Vertex{{x, y}, {u, w}, c}; }

PixelMesh mesh(TextureId texture, std::vector<Vertex> vertices, std::vector<std::uint32_t> indices) {
    return PixelMesh{texture, std::move(indices), std::move(vertices)};
}

// The quad over (10, 10)-(20, 20) as (0, 1, 2), (2, 3, 0).
std::vector<Vertex> quad(Color32 c, float u0 = 0, float v0 = 0, float u1 = 0, float v1 = 0) {
    return {v(10, 10, c, u0, v0), v(20, 10, c, u1, v0), v(20, 20, c, u1, v1), v(10, 20, c, u0, v1)};
}

std::vector<KernelKind> draw(const TextureMap& tex, Target& t, const PixelMesh& m, ClipRect clip = {0, 0, 32, 32},
                             bool large = false) {
    std::vector<KernelKind> trace;
    set_kernel_trace(&trace);
    raster_layer_mesh(large, SimdLevel::Scalar, tex, t.view(), clip, m, 0, 0);
    set_kernel_trace(nullptr);
    return trace;
}

TEST(RasterMesh, EachTriangleGoesToTheKernelOfItsKind) {
    const Color32 opaque = Color32::from_rgb(10, 20, 30);
    const Color32 half = Color32::from_rgba_premultiplied(5, 10, 15, 128);
    const Color32 red = Color32::from_rgb(255, 0, 0), blue = Color32::from_rgb(0, 0, 255);
    const Color32 clear_red = Color32::from_rgba_premultiplied(128, 0, 0, 128);
    struct Case {
        const char* what;
        PixelMesh mesh;
        std::vector<KernelKind> kernels;
    };
    const std::vector<std::uint32_t> quad_indices = {0, 1, 2, 2, 3, 0};
    const std::vector<Case> cases = {
        {"opaque quad, one coordinate", mesh(WHITE, quad(opaque), quad_indices), {K::FillRectSolid}},
        {"translucent quad", mesh(WHITE, quad(half), quad_indices), {K::BlendRectSolid}},
        {"quad on the other diagonal", mesh(WHITE, quad(opaque), {0, 1, 3, 3, 1, 2}), {K::FillRectSolid}},
        {"one opaque triangle", mesh(WHITE, quad(opaque), {0, 1, 2}), {K::FillTriangleSolid}},
        {"one translucent triangle", mesh(WHITE, quad(half), {0, 1, 2}), {K::BlendTriangleSolid}},
        {"opaque colours differ", mesh(WHITE, {v(0, 0, red), v(20, 0, blue), v(0, 20, red)}, {0, 1, 2}),
         {K::FillTriangleGradient}},
        {"a translucent vertex", mesh(WHITE, {v(0, 0, red), v(20, 0, clear_red), v(0, 20, red)}, {0, 1, 2}),
         {K::BlendTriangleGradient}},
        {"textured, one colour", mesh(IMAGE, {v(0, 0, opaque, 0, 0), v(20, 0, opaque, 1, 0), v(0, 20, opaque, 0, 1)}, {0, 1, 2}),
         {K::BlendTriangleTextured}},
        {"textured, colours differ", mesh(IMAGE, {v(0, 0, red, 0, 0), v(20, 0, blue, 1, 0), v(0, 20, red, 0, 1)}, {0, 1, 2}),
         {K::BlendTriangleTexturedGradient}},
        {"texels one to one", mesh(IMAGE, quad(Color32::WHITE, 2 / 16.f, 3 / 16.f, 12 / 16.f, 13 / 16.f), quad_indices),
         {K::RectTexelCopy}},
        {"texels magnified", mesh(IMAGE, quad(Color32::WHITE, 0, 0, 0.25f, 0.25f), quad_indices), {K::RectTexelSampled}},
        {"not a rectangle: colours differ", mesh(WHITE, {v(10, 10, red), v(20, 10, red), v(20, 20, red), v(10, 20, blue)}, quad_indices),
         {K::FillTriangleSolid, K::FillTriangleGradient}},
        {"not a rectangle: a slanted corner", mesh(WHITE, {v(10, 10, red), v(20, 10, red), v(21, 20, red), v(10, 20, red)}, quad_indices),
         {K::FillTriangleSolid, K::FillTriangleSolid}},
    };
    const TextureMap tex = textures();
    for (const Case& c : cases) {
        Target t;
        EXPECT_EQ(draw(tex, t, c.mesh), c.kernels) << c.what;
        EXPECT_GT(t.painted(), 0) << c.what;
    }
}

TEST(RasterMesh, AQuadFillsItsTenByTenPixelsWithTheColourTimesTheTexel) {
    const TextureMap tex = textures();
    Target t;
    draw(tex, t, mesh(WHITE, quad(Color32::WHITE, 0.75f, 0.75f, 0.75f, 0.75f), {0, 1, 2, 2, 3, 0}));
    EXPECT_EQ(t.painted(), 100);
    EXPECT_EQ(t.at(10, 10), 0xffffffffu);
    EXPECT_EQ(t.at(19, 19), 0xffffffffu);
    EXPECT_EQ(t.at(20, 20), 0u);
    // At (0, 0) the first texel is taken as it is: grey, not filtered with its white neighbours.
    Target grey;
    draw(tex, grey, mesh(WHITE, quad(Color32::WHITE), {0, 1, 2, 2, 3, 0}));
    EXPECT_EQ(grey.at(12, 12), pack_pixel(200, 200, 200, 255));
}

TEST(RasterMesh, OneToOneTexelsAreCopied) {
    const TextureMap tex = textures(TextureWrapMode::ClampToEdge, TextureFilter::Linear);
    Target t;
    draw(tex, t, mesh(IMAGE, quad(Color32::WHITE, 2 / 16.f, 3 / 16.f, 12 / 16.f, 13 / 16.f), {0, 1, 2, 2, 3, 0}));
    const StoredTexture& image = tex.at(IMAGE);
    for (int y = 0; y < 10; ++y) {
        for (int x = 0; x < 10; ++x) {
            ASSERT_EQ(t.at(10 + x, 10 + y), image.texels[std::size_t((3 + y) * 16 + 2 + x)]) << x << "," << y;
        }
    }
}

// What cannot be drawn is left out; the rest of the mesh still is.
TEST(RasterMesh, SkipsWhatCannotBeDrawnAndDrawsTheRest) {
    const TextureMap tex = textures();
    const Color32 c = Color32::from_rgb(1, 2, 3);
    struct Case {
        const char* what;
        PixelMesh mesh;
        int painted;
    };
    const std::vector<Vertex> two = {v(0, 0, c), v(8, 0, c), v(0, 8, c), v(20, 20, c), v(28, 20, c), v(20, 28, c)};
    const std::vector<Case> cases = {
        {"texture not stored", mesh(TextureId::user(99), two, {0, 1, 2}), 0},
        {"vertex at infinity", mesh(WHITE, {v(0, 0, c), v(INF, 0, c), v(0, 8, c), v(20, 20, c), v(28, 20, c), v(20, 28, c)}, {0, 1, 2, 3, 4, 5}), 36},
        {"index past the vertices", mesh(WHITE, two, {0, 1, 6, 3, 4, 5}), 36},
        {"trailing pair of indices", mesh(WHITE, two, {3, 4, 5, 0, 1}), 36},
        {"empty bounds", mesh(WHITE, {v(0, 0, c), v(8, 0, c), v(16, 0, c), v(20, 20, c), v(28, 20, c), v(20, 28, c)}, {0, 1, 2, 3, 4, 5}), 36},
        {"no indices", mesh(WHITE, two, {}), 0},
    };
    for (const Case& cs : cases) {
        Target t;
        draw(tex, t, cs.mesh);
        EXPECT_EQ(t.painted(), cs.painted) << cs.what;
    }
}

TEST(RasterMesh, TheClipAndTheOffsetPlaceTheMesh) {
    const TextureMap tex = textures();
    const Color32 c = Color32::from_rgb(1, 2, 3);
    Target t;
    // Clip 12.5 .. 15.2 takes columns 12 to 15: truncated below, ceiling above.
    draw(tex, t, mesh(WHITE, quad(c), {0, 1, 2, 2, 3, 0}), ClipRect{12.5f, 0, 15.2f, 32});
    EXPECT_EQ(t.painted(), 4 * 10);
    EXPECT_NE(t.at(12, 15), 0u);
    EXPECT_NE(t.at(15, 15), 0u);
    EXPECT_EQ(t.at(16, 15), 0u);
    Target moved;
    raster_mesh(SimdLevel::Scalar, tex, moved.view(), {0, 0, 32, 32}, mesh(WHITE, quad(c), {0, 1, 2, 2, 3, 0}), -10, -5);
    EXPECT_NE(moved.at(0, 5), 0u);
    EXPECT_EQ(moved.at(0, 4), 0u);
    EXPECT_EQ(moved.painted(), 100);
}

}  // namespace
}  // namespace raster_kit::mesh_test
