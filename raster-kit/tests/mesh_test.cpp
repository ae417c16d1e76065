/*
 * Draws small meshes into in-memory targets and checks the pixels, the kernels chosen and the
 * opaque box reported for a new layer. The first tests run at the scalar level: helpers build
 * textures, vertices and meshes, and draw() returns the kernels that ran, to be compared with
 * hand-written expectations. The RectanglePairs tests run at each SIMD level and compare two ways
 * of drawing the same mesh, so they need no stored picture. The kernel trace is shared state
 * outside the tests: it points at a local vector and has to be switched off before that vector
 * goes away.
 */
#include "raster_kit/mesh.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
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

// A 32 × 32 bitmap that starts transparent black. The view writes straight into pixels, so the
// Target must outlive it and the vector must not be resized meanwhile.
struct Target {
    std::vector<std::uint32_t> pixels = std::vector<std::uint32_t>(32 * 32, 0);
    SurfaceView view() { return *new_surface_view(pixels.data(), pixels.size(), 32, 32); }
    std::uint32_t at(int x, int y) const { return pixels[std::size_t(y * 32 + x)]; }
    // Counts nonzero pixels, so a pixel painted with transparent black would not show up. The
    // tests that rely on exact counts draw opaque colours.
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
        // Red rises and green falls with the texel index, so no two texels are alike and a copy
        // from the wrong place is noticed. Texel (2, 3) has index 3 * 16 + 2 = 50 and holds (50,
        // 205, 7).
        image.image.pixels.push_back(Color32::from_rgba_premultiplied(std::uint8_t(i), std::uint8_t(255 - i), 7, 255));
    }
    image.options.magnification = filter;
    image.options.wrap_mode = wrap;
    const TextureUpload uploads[] = {{WHITE, white}, {IMAGE, image}};
    EXPECT_TRUE(apply_texture_delta(store, uploads));
    return store.textures;
}

// The last parameter is the second texture coordinate; the function's own name already uses the
// letter v. Left out, both coordinates are 0, which lands on the grey texel of the white texture.
Vertex v(float x, float y, Color32 c, float u = 0, float w = 0) { return Vertex{{x, y}, {u, w}, c}; }

PixelMesh mesh(TextureId texture, std::vector<Vertex> vertices, std::vector<std::uint32_t> indices) {
    // PixelMesh holds its indices before its vertices, the reverse of this function's parameters,
    // so the order in the braces matters.
    return PixelMesh{texture, std::move(indices), std::move(vertices)};
}

// The quad over (10, 10)-(20, 20) as (0, 1, 2), (2, 3, 0).
std::vector<Vertex> quad(Color32 c, float u0 = 0, float v0 = 0, float u1 = 0, float v1 = 0) {
    return {v(10, 10, c, u0, v0), v(20, 10, c, u1, v0), v(20, 20, c, u1, v1), v(10, 20, c, u0, v1)};
}

std::vector<KernelKind> draw(const TextureMap& tex, Target& t, const PixelMesh& m, ClipRect clip = {0, 0, 32, 32},
                             bool large = false) {
    std::vector<KernelKind> trace;
    // The trace collects the kernels of this one drawing. It must be reset before returning, or
    // later drawings would write through a pointer to a vector that no longer exists.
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
    // The diagonal runs from corner 0 to corner 2. In the case where only corner 3 is blue,
    // triangle (0, 1, 2) is all red and stays solid, while (2, 3, 0) contains the blue corner and
    // needs the gradient kernel.
    const std::vector<std::uint32_t> quad_indices = {0, 1, 2, 2, 3, 0};
    // The two texel cases differ only in scale. Coordinates 2/16 to 12/16 span ten texels of the
    // 16-wide image over ten pixels, one each, so they are copied; 0 to 0.25 spans four texels
    // over the same ten pixels, so they are sampled.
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
        // The right kernel could still be called with empty spans, so something must have been
        // painted too.
        EXPECT_GT(t.painted(), 0) << c.what;
    }
}

TEST(RasterMesh, AQuadFillsItsTenByTenPixelsWithTheColourTimesTheTexel) {
    const TextureMap tex = textures();
    Target t;
    // In a 2 × 2 texture the coordinate 0.75 is 1.5 texels, the centre of texel (1, 1), so linear
    // filtering gives plain white without any of the grey.
    draw(tex, t, mesh(WHITE, quad(Color32::WHITE, 0.75f, 0.75f, 0.75f, 0.75f), {0, 1, 2, 2, 3, 0}));
    EXPECT_EQ(t.painted(), 100);
    EXPECT_EQ(t.at(10, 10), 0xffffffffu);
    EXPECT_EQ(t.at(19, 19), 0xffffffffu);
    // The right and bottom edges are exclusive: the quad from 10 to 20 paints 10 to 19 each way,
    // hence 100 pixels.
    EXPECT_EQ(t.at(20, 20), 0u);
    // At (0, 0) the first texel is taken as it is: grey, not filtered with its white neighbours.
    Target grey;
    draw(tex, grey, mesh(WHITE, quad(Color32::WHITE), {0, 1, 2, 2, 3, 0}));
    EXPECT_EQ(grey.at(12, 12), pack_pixel(200, 200, 200, 255));
}

TEST(RasterMesh, OneToOneTexelsAreCopied) {
    const TextureMap tex = textures(TextureWrapMode::ClampToEdge, TextureFilter::Linear);
    Target t;
    // Pixel 10 has its centre at 10.5, which maps to 2.5 texels, the centre of texel 2. Even with
    // linear filtering each pixel therefore shows one unmixed texel, and copying is exact.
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
    // Two separate right triangles with legs of 8 pixels. Each paints 8 + 7 + ... + 1 = 36 pixels,
    // which includes those whose centres lie right on the slanted edge. A count of 36 thus means
    // one triangle was drawn and the other dropped.
    const std::vector<Vertex> two = {v(0, 0, c), v(8, 0, c), v(0, 8, c), v(20, 20, c), v(28, 20, c), v(20, 28, c)};
    // Each bad triangle shares its mesh with a good one where the fault concerns a single
    // triangle: index 6 is one past the six vertices, and three points on the line y = 0 enclose
    // no height. A missing texture drops the whole mesh instead.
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
    // The lower edge 12.5 truncates to 12 and the upper edge 15.2 rises to 16, which is exclusive.
    // That leaves four columns over the quad's ten rows.
    EXPECT_EQ(t.painted(), 4 * 10);
    EXPECT_NE(t.at(12, 15), 0u);
    EXPECT_NE(t.at(15, 15), 0u);
    EXPECT_EQ(t.at(16, 15), 0u);
    Target moved;
    // The offset is added to the vertices: the quad from (10, 10) to (20, 20) lands on (0, 5) to
    // (10, 15). It is still wholly inside the target, so all 100 pixels remain.
    raster_mesh(SimdLevel::Scalar, tex, moved.view(), {0, 0, 32, 32}, mesh(WHITE, quad(c), {0, 1, 2, 2, 3, 0}), -10, -5);
    EXPECT_NE(moved.at(0, 5), 0u);
    EXPECT_EQ(moved.at(0, 4), 0u);
    EXPECT_EQ(moved.painted(), 100);
}

}  // namespace
namespace {

// A rectangle pair takes a shortcut past the triangle kernels; the shortcut
// must paint the pixels the two triangles paint, drawn one at a time: the
// same bytes with nearest filtering and for solid rectangles. With linear
// filtering the two interpolate the coordinate in different float steps, so
// a channel may round one level apart, never more.
class RectanglePairs : public ::testing::TestWithParam<SimdLevel> {
protected:
    void SetUp() override {
        // Here too the levels must be ordered by capability; a level above the detected one is
        // skipped before its body runs.
        if (detect_simd_level() < GetParam()) GTEST_SKIP() << "this processor lacks the level";
    }
};

TEST_P(RectanglePairs, DrawWhatTheirTwoTrianglesDraw) {
    std::mt19937 rng(77);
    const auto uniform = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };
    TextureStore store;
    const TextureId ids[4] = {TextureId::user(0), TextureId::user(1), TextureId::user(2), TextureId::user(3)};
    for (int id = 0; id < 4; ++id) {
        toolkit::ImageDelta d;
        d.image.size = {std::size_t(3 + rng() % 30), std::size_t(3 + rng() % 20)};
        for (std::size_t i = 0; i < d.image.size[0] * d.image.size[1]; ++i) {
            // Two texels in three are forced opaque and the rest have random alpha, so both plain
            // replacement and real blending occur within one rectangle.
            d.image.pixels.push_back(Color32::from_u32(rng() % 3 ? rng() | 0xff000000u : rng()));
        }
        // The lowest bit of the id picks the filter and the upper one the wrap mode, so four
        // textures cover each pairing of the two filters with clamping and repeating.
        d.options.magnification = id % 2 ? TextureFilter::Nearest : TextureFilter::Linear;
        d.options.wrap_mode = id < 2 ? TextureWrapMode::ClampToEdge : TextureWrapMode::Repeat;
        const TextureUpload up[] = {{ids[id], d}};
        ASSERT_TRUE(apply_texture_delta(store, up));
    }
    // This is the largest float below 0.5. Adding 0.5 gives 1 - 2^-25, halfway between two floats,
    // and the tie goes to 1. Rounding an edge by adding a half and taking the floor would thus
    // give 1 instead of 0 and lose the first column or row.
    constexpr float JUST_BELOW_HALF = 0.5f - 0x1p-25f;  // + 0.5 in floats rounds to 1
    // Edges on whole pixels, on each scale's grid, anywhere, and just either
    // side of a half.
    const auto fraction = [&](bool large) -> float {
        switch (rng() % 5) {
            case 0: return 0.0f;
            case 1: return float(rng() % (large ? 4 : 256)) / (large ? 4.0f : 256.0f);
            // The tiny step survives only next to a small whole part: with 0 or -1 the start edge
            // keeps it, while 10 plus either value rounds to exactly 10.5.
            case 2: return rng() % 2 ? 0.5f - 0x1p-24f : 0.5f + 0x1p-24f;
            default: return uniform(0.0f, 1.0f);
        }
    };
    constexpr int W = 72, H = 40;
    int fast = 0;
    for (int n = 0; n < 3000; ++n) {
        const bool large = n % 2;
        const bool textured = n % 8 < 6;
        const int texture = n % 4;
        const StoredTexture& tex = store.textures.at(ids[texture]);
        const bool nearest = tex.options.magnification == TextureFilter::Nearest;
        // The first cases start just below a half, on column and row 0.
        const bool at_half = n < 16;
        const float x0 = at_half ? JUST_BELOW_HALF : float(int(rng() % 60) - 4) + fraction(large);
        const float y0 = at_half ? JUST_BELOW_HALF : float(int(rng() % 30) - 4) + fraction(large);
        // Outside the first 16 cases, about one rectangle in three gets no whole part and is at
        // most a fraction of a pixel wide. Such a rectangle may cover no pixel centre at all, and
        // both ways of drawing must agree on that.
        const float x1 = x0 + (at_half || rng() % 3 ? float(1 + rng() % 24) : 0.0f) + fraction(large);
        const float y1 = y0 + (at_half || rng() % 3 ? float(1 + rng() % 16) : 0.0f) + fraction(large);
        // One texel per pixel now and then, for the copying shortcut.
        const bool one_to_one = textured && rng() % 4 == 0;
        // Solid cases use the same coordinate at all four corners, so the texture contributes a
        // single constant colour. Textured ones start between -0.5 and 1, so clamping and
        // repeating both come into play.
        const float u0 = textured ? uniform(-0.5f, 1.0f) : 0.3f, v0 = textured ? uniform(-0.5f, 1.0f) : 0.6f;
        // Dividing the width in pixels by the texture's width gives one texel per pixel: 10 pixels
        // on a 20-wide texture span 0.5. The start u0 stays arbitrary, so texel centres need not
        // meet pixel centres.
        const float u1 = one_to_one ? u0 + (x1 - x0) / tex.width_f : textured ? u0 + uniform(0.01f, 2.0f) : u0;
        const float v1 = one_to_one ? v0 + (y1 - y0) / tex.height_f : textured ? v0 + uniform(0.01f, 2.0f) : v0;
        const Color32 c = Color32::from_u32(at_half || rng() % 2 ? 0xffffffffu : rng());
        const std::vector<Vertex> corners = {v(x0, y0, c, u0, v0), v(x1, y0, c, u1, v0), v(x1, y1, c, u1, v1), v(x0, y1, c, u0, v1)};
        // Both ways of cutting the rectangle are tried, since the shortcut has to recognise either
        // diagonal.
        const std::vector<std::uint32_t> pair = rng() % 2 ? std::vector<std::uint32_t>{0, 1, 2, 2, 3, 0}
                                                          : std::vector<std::uint32_t>{0, 1, 3, 3, 1, 2};
        std::vector<std::uint32_t> below(W * H);
        for (std::uint32_t& p : below) p = rng() % 4 ? rng() : 0;
        // Pixel (0, 0) is cleared and the clip left fully open in these cases, so a nonzero value
        // there afterwards can only come from the drawing.
        if (at_half) below[0] = 0;
        const ClipRect clip = at_half ? ClipRect{0, 0, W, H}
                                      : ClipRect{float(rng() % 6), float(rng() % 6), float(W) - float(rng() % 6), float(H) - float(rng() % 6)};

        std::vector<std::uint32_t> one = below, two = below;
        std::vector<KernelKind> trace;
        set_kernel_trace(&trace);
        raster_layer_mesh(large, GetParam(), store.textures, *new_surface_view(one.data(), one.size(), W, H), clip,
                          mesh(ids[texture], corners, pair), 0, 0);
        // Tracing ends before the single triangles are drawn, so the trace counts the kernels of
        // the pair alone.
        set_kernel_trace(nullptr);
        for (int t = 0; t < 2; ++t) {
            // Each half of the index list becomes a mesh of its own. A lone triangle can never
            // form a rectangle pair, so this side always takes the triangle kernels, in the same
            // order as in the pair.
            const std::vector<std::uint32_t> single(pair.begin() + 3 * t, pair.begin() + 3 * t + 3);
            raster_layer_mesh(large, GetParam(), store.textures, *new_surface_view(two.data(), two.size(), W, H), clip,
                              mesh(ids[texture], corners, single), 0, 0);
        }
        // A single trace entry means one kernel drew both triangles; two triangles drawn
        // separately leave two entries.
        fast += int(trace.size() == 1);
        const int allowed = textured && !nearest ? 1 : 0;
        for (std::size_t i = 0; i < one.size(); ++i) {
            int apart = 0;
            // Bytes are compared one by one as signed ints. Comparing whole pixels would turn a
            // difference of one level in a high channel into a huge number, and unsigned bytes
            // could not go below zero.
            for (int k = 0; k < 4; ++k) apart = std::max(apart, std::abs(int(pixel_byte(one[i], k)) - int(pixel_byte(two[i], k))));
            ASSERT_LE(apart, allowed) << "case " << n << (large ? " large" : " fine") << (textured ? " textured" : " solid")
                                      << ", pixel (" << i % W << ", " << i / W << "): (" << x0 << ", " << y0 << ")-(" << x1
                                      << ", " << y1 << ") uv (" << u0 << ", " << v0 << ")-(" << u1 << ", " << v1 << ")";
        }
        if (at_half) {
            ASSERT_NE(one[0], 0u) << "case " << n << ": pixel (0, 0) lies inside and is painted";
        }
    }
    // Without the shortcut both sides would run the same triangle kernels and agree trivially, so
    // at least half of the 3000 cases must really have used it.
    EXPECT_GT(fast, 1500);  // most cases did take the shortcut
}

// A new layer's bitmap holds whatever it held before: drawn with
// raster_new_layer_mesh it comes out as the same mesh drawn over transparent
// black, byte for byte, and the opaque box it gives is the first drawing's
// when that is an opaque rectangle (every pixel in it stays opaque, whatever
// is drawn later).
TEST_P(RectanglePairs, ANewLayerComesOutAsDrawnOverTransparentBlack) {
    const TextureMap tex = textures();
    const Color32 solid = Color32::from_rgb(40, 80, 120), half = Color32::from_rgba_premultiplied(20, 40, 60, 128);
    const Color32 red = Color32::from_rgb(255, 0, 0), clear_blue = Color32::from_rgba_premultiplied(0, 0, 100, 100);
    const auto panel = [](float x0, float y0, float x1, float y1, Color32 c) {
        return std::vector<Vertex>{v(x0, y0, c), v(x1, y0, c), v(x1, y1, c), v(x0, y1, c)};
    };
    // Later drawings of every kind over the first: a translucent triangle, a
    // gradient to transparent, an additive (alpha 0) one, a textured one.
    const std::vector<Vertex> over = {v(3, 2, half),  v(28, 5, half),  v(9, 30, half),  v(1, 1, red),
                                      v(31, 9, clear_blue), v(12, 31, red), v(5, 5, Color32::from_rgba_premultiplied(30, 0, 0, 0)),
                                      v(25, 6, Color32::from_rgba_premultiplied(30, 0, 0, 0)),
                                      v(6, 25, Color32::from_rgba_premultiplied(30, 0, 0, 0)), v(2, 20, Color32::WHITE, 0.1f, 0.2f),
                                      v(20, 2, Color32::WHITE, 0.9f, 0.3f), v(30, 30, Color32::WHITE, 0.4f, 0.95f)};
    // Written as if four vertices came before, so index 4 is the first entry of over. The first
    // triangle of over, the translucent one, is not indexed here.
    const std::vector<std::uint32_t> over_indices = {4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    const auto with_over = [&](std::vector<Vertex> first, std::vector<std::uint32_t> indices) {
        // The count must be taken before the insert, because with_over moves each index by base -
        // 4. With a four-cornered panel base is 4 and the indices stay as written.
        const auto base = static_cast<std::uint32_t>(first.size());
        first.insert(first.end(), over.begin(), over.end());
        for (const std::uint32_t i : over_indices) indices.push_back(i - 4 + base);
        return mesh(WHITE, std::move(first), std::move(indices));
    };
    const std::vector<std::uint32_t> pair = {0, 1, 2, 2, 3, 0};
    struct Case {
        const char* name;
        PixelMesh m;
        ClipRect clip;
        OpaqueArea opaque;
    };
    // A default OpaqueArea is the empty box, the expected answer whenever the first drawing is not
    // an opaque rectangle.
    const OpaqueArea all{0, 0, 32, 32}, none{};
    // Edges go to the nearest whole pixel, halves upwards: -0.4 and 0.45 become 0, 32.49 becomes
    // 32, while 0.5 becomes 1 and 31.5 becomes 32. The edges 4 and 4.2 both become 4, which leaves
    // no pixels. The box is then cut to the clip and the target.
    const Case cases[] = {
        {"opaque panel over everything", with_over(panel(0, 0, 32, 32, solid), pair), {0, 0, 32, 32}, all},
        {"edges that round to the target's", with_over(panel(-0.4f, 0.45f, 32.4f, 32.49f, solid), pair), {0, 0, 32, 32}, all},
        {"panel beyond the target", with_over(panel(-9, -9, 50, 40, solid), pair), {0, 0, 32, 32}, all},
        {"panel inset by half a pixel", with_over(panel(0.5f, 0.5f, 31.5f, 31.5f, solid), pair), {0, 0, 32, 32}, {1, 1, 32, 32}},
        {"panel inside", with_over(panel(3, 4, 20, 30, solid), pair), {0, 0, 32, 32}, {3, 4, 20, 30}},
        {"translucent panel", with_over(panel(0, 0, 32, 32, half), pair), {0, 0, 32, 32}, none},
        {"clip inside the target", with_over(panel(0, 0, 32, 32, solid), pair), {2, 0, 32, 31}, {2, 0, 32, 31}},
        {"a triangle first", with_over(panel(0, 0, 32, 32, solid), {0, 1, 2}), {0, 0, 32, 32}, none},
        {"an undrawable triangle, then the panel", with_over(panel(0, 0, 32, 32, solid), {0, 1, 99, 0, 1, 2, 2, 3, 0}),
         {0, 0, 32, 32}, all},
        {"a panel of no pixels", with_over(panel(4, 4, 4.2f, 30, solid), pair), {0, 0, 32, 32}, none},
        {"nothing drawable", mesh(WHITE, panel(0, 0, 32, 32, solid), {0, 1, 99}), {0, 0, 32, 32}, none},
        {"an empty clip", with_over(panel(0, 0, 32, 32, solid), pair), {4, 4, 4, 30}, none},
        {"a texture that is not stored", mesh(IMAGE, panel(0, 0, 32, 32, solid), pair), {0, 0, 32, 32}, none},
    };
    std::mt19937 rng(7);
    for (const bool large : {false, true}) {
        for (const Case& c : cases) {
            std::vector<std::uint32_t> fresh(32 * 32, 0), reused(32 * 32);
            // Random leftovers stand for a reused bitmap. Pixels that no drawing reaches must
            // still come out as zero, even where nothing in the mesh can be drawn.
            for (std::uint32_t& p : reused) p = rng();
            // Both branches yield a temporary, a copy in the case of tex, and binding it to a
            // const reference keeps it alive for the whole iteration. The empty map is what makes
            // IMAGE missing, as textures() does store it.
            const TextureMap& store = c.m.texture_id == IMAGE ? TextureMap{} : tex;
            raster_layer_mesh(large, GetParam(), store, *new_surface_view(fresh.data(), fresh.size(), 32, 32), c.clip, c.m, 0, 0);
            const OpaqueArea opaque = raster_new_layer_mesh(
                large, GetParam(), store, *new_surface_view(reused.data(), reused.size(), 32, 32), c.clip, c.m, 0, 0);
            EXPECT_EQ(reused, fresh) << c.name << (large ? ", large" : "");
            EXPECT_EQ(opaque, c.opaque) << c.name << (large ? ", large" : "");
            for (std::uint64_t y = opaque.y0; y < opaque.y1; ++y) {
                for (std::uint64_t x = opaque.x0; x < opaque.x1; ++x) {
                    // Reading fresh is enough, since reused was just compared with it. The whole
                    // mesh has been drawn by now, so this shows that the later triangles left the
                    // alpha in the box at 255. An empty box skips the loops.
                    ASSERT_EQ(pixel_alpha(fresh[y * 32 + x]), 255u) << c.name << " at " << x << ", " << y;
                }
            }
        }
    }
}

// Scalar is included here because these tests compare two drawing paths within one level, not one
// level with another.
INSTANTIATE_TEST_SUITE_P(Levels, RectanglePairs, ::testing::Values(SimdLevel::Scalar, SimdLevel::Sse41, SimdLevel::Avx2),
                         [](const ::testing::TestParamInfo<SimdLevel>& info) {
                             return std::string(info.param == SimdLevel::Avx2    ? "Avx2"
                                                : info.param == SimdLevel::Sse41 ? "Sse41"
                                                                                 : "Scalar");
                         });

}  // namespace
}  // namespace raster_kit::mesh_test
