// Every SIMD level against the scalar level: the same bytes, for the row
// blends, each span kernel at both scales, the mesh loops and whole frames.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "gallery.hpp"
#include "raster_kit/kernels.hpp"
#include "raster_kit/mesh.hpp"
#include "raster_kit/renderer.hpp"

namespace raster_kit::levels_test {
namespace {

// Each test below runs once for every level named in the instantiation at the end, with GetParam()
// as the level under test. The scalar level computes the expected bytes, so no expected picture is
// stored.
class Levels : public ::testing::TestWithParam<SimdLevel> {
protected:
    void SetUp() override {
        // The comparison needs the levels declared from least to most capable. GTEST_SKIP inside
        // SetUp also keeps the test body from running, so no instruction the processor lacks is
        // executed.
        if (detect_simd_level() < GetParam()) {
            GTEST_SKIP() << "this processor lacks " << (GetParam() == SimdLevel::Avx2 ? "AVX2" : "SSE4.1")
                         << "; that level is not tested here";
        }
    }
};

// The colour bytes are not held at or below the alpha, so the levels must also agree on pixels
// that are not well-formed premultiplied colours.
std::uint32_t any_pixel(std::mt19937& rng) {
    switch (rng() % 4) {
        case 0: return rng() & 0x00ffffffu;          // alpha 0, additive
        case 1: return rng() | 0xff000000u;          // opaque
        case 2: return 0;
        default: return rng();
    }
}

TEST_P(Levels, RowBlendsEqualTheScalarRowAtEveryLengthAndAlignment) {
    std::mt19937 rng(49);
    std::vector<std::uint32_t> src(80), dst(80);
    for (int round = 0; round < 200; ++round) {
        // Runs of one kind, so that whole vectors of opaque or empty sources occur.
        for (std::size_t i = 0; i < src.size(); ++i) {
            // Odd rounds cycle through opaque, empty and mixed runs of five pixels, and even
            // rounds mix everything. In round 1, pixels 0 to 4 give (0 + 1) % 3 = 1 and are empty,
            // 5 to 9 are mixed, 10 to 14 opaque. Five in a row always contain four neighbours, a
            // full 128-bit vector.
            const unsigned run = round % 2 ? unsigned(i / 5 + round) % 3 : 3;
            src[i] = run == 0 ? (rng() | 0xff000000u) : run == 1 ? 0 : any_pixel(rng);
        }
        for (std::uint32_t& p : dst) p = any_pixel(rng);
        // Eight offsets cover each start position within a 256-bit vector of eight pixels. The
        // limit of 72 leaves at least eight of the 80 pixels beyond the end, and whole buffers are
        // compared, so a write before the offset or past n fails too.
        for (std::size_t offset = 0; offset < 8; ++offset) {
            for (std::size_t n = 0; n + offset <= 72; ++n) {
                std::vector<std::uint32_t> want = dst, got = dst;
                blend_row_scalar(src.data() + offset, want.data() + offset, n);
                blend_row(GetParam(), src.data() + offset, got.data() + offset, n);
                ASSERT_EQ(got, want) << "offset " << offset << ", " << n << " pixels";
            }
        }
    }
    // Every (alpha, destination byte) pair, as the scalar rule is checked.
    std::vector<std::uint32_t> s(256), d(256);
    for (std::uint32_t a = 0; a < 256; ++a) {
        for (std::uint32_t v = 0; v < 256; ++v) {
            // The third channel falls as alpha rises: at a = 10 it is 245, far above the alpha.
            // Together with a bright destination this brings in sums that a well-formed
            // premultiplied source would not reach.
            s[v] = pack_pixel(a / 2, a, 255 - a, a);
            d[v] = pack_pixel(v, 255 - v, v / 3, v);
        }
        // The expected row has to be copied before blend_row runs, because that call blends into d
        // itself. The inner loop refills all 256 entries of d for the next alpha.
        std::vector<std::uint32_t> want = d;
        blend_row_scalar(s.data(), want.data(), 256);
        blend_row(GetParam(), s.data(), d.data(), 256);
        ASSERT_EQ(d, want) << "alpha " << a;
    }
}

StoredTexture random_texture(std::mt19937& rng) {
    StoredTexture t;
    // Sides run from 1 to 9, so one-texel textures occur, where width_m1 or height_m1 is 0. The
    // struct is filled by hand here, so the float sizes, the last indices and first_texel must be
    // kept in step with width, height and texels.
    t.width = 1 + rng() % 9;
    t.height = 1 + rng() % 9;
    t.width_f = float(t.width);
    t.height_f = float(t.height);
    t.width_m1 = std::int32_t(t.width - 1);
    t.height_m1 = std::int32_t(t.height - 1);
    for (std::uint64_t i = 0; i < t.width * t.height; ++i) t.texels.push_back(any_pixel(rng));
    t.first_texel = t.texels[0];
    t.options.magnification = rng() % 2 ? toolkit::TextureFilter::Linear : toolkit::TextureFilter::Nearest;
    t.options.wrap_mode = toolkit::TextureWrapMode(rng() % 3);
    return t;
}

// A job over a 96 × 24 target: spans of 1 to 70 pixels starting at every
// column alignment, colours with alpha 0 and 255 among the others, and
// gradient values past 0 and 1.
TriangleJob random_job(std::mt19937& rng) {
    std::uniform_real_distribution<float> unit(-0.2f, 1.2f);
    TriangleJob j;
    // The limits cut up to three columns and two rows off each side of the target, so spans get
    // clipped at both ends. They stay inside 96 × 24, which the kernels' target requires.
    j.x_min = rng() % 4;
    j.y_min = rng() % 3;
    j.x_max = 96 - std::int64_t(rng() % 4);
    j.y_max = 24 - std::int64_t(rng() % 3);
    const float x0 = float(rng() % 16) + float(rng() % 256) / 256.0f;
    const float width = 1.0f + float(rng() % 70) + float(rng() % 256) / 256.0f;
    // y0 runs from -2 to 5 and h from 1 to 20, so a shape can start above the target and end at
    // 25, below its 24 rows.
    const float y0 = float(rng() % 8) - 2.0f, h = 1.0f + float(rng() % 20);
    j.p0 = {x0, y0};
    j.p1 = {x0 + width, y0 + float(rng() % 3)};
    j.p2 = {x0 + float(rng() % 8), y0 + h};
    j.bounds_min = {x0, y0};
    j.bounds_max = {x0 + width, y0 + h};
    for (Float4* c : {&j.c0, &j.c1, &j.c2}) {
        // One channel in eight is exactly 0 or 1, values the continuous distribution would hardly
        // ever hit.
        for (float& v : *c) v = rng() % 8 == 0 ? float(rng() % 2) : unit(rng);
    }
    j.uv0 = {unit(rng), unit(rng)};
    // The factor 3 stretches one coordinate to between -0.6 and 3.6, so a span can cross several
    // texture widths and each wrap mode has work to do.
    j.uv1 = {unit(rng) * 3, unit(rng)};
    j.uv2 = {unit(rng), unit(rng) * 3};
    // The three colours are drawn independently, so a kernel that reads the wrong one almost
    // surely gives different bytes.
    j.texel = any_pixel(rng);
    j.color = any_pixel(rng);
    j.solid_color = any_pixel(rng);
    return j;
}

TEST_P(Levels, EveryKernelAtBothScalesEqualsTheScalarKernel) {
    std::mt19937 rng(4901);
    for (const std::int64_t scale : {SCALE_FINE, SCALE_LARGE}) {
        const SpanKernels& want = span_kernels(SimdLevel::Scalar, scale);
        const SpanKernels& got = span_kernels(GetParam(), scale);
        // Both arrays must list the kernels in the same order, since one index picks the pair to
        // compare. The two textured kernels take an extra texture argument and therefore cannot be
        // in the table.
        const FillKernel want_fill[] = {want.fill_triangle_solid,    want.blend_triangle_solid, want.fill_triangle_gradient,
                                        want.blend_triangle_gradient, want.fill_rect_solid,     want.blend_rect_solid};
        const FillKernel got_fill[] = {got.fill_triangle_solid,    got.blend_triangle_solid, got.fill_triangle_gradient,
                                       got.blend_triangle_gradient, got.fill_rect_solid,     got.blend_rect_solid};
        for (int n = 0; n < 3000; ++n) {
            const TriangleJob j = random_job(rng);
            const StoredTexture tex = random_texture(rng);
            // Every fifth target transparent black, as a new layer starts.
            std::vector<std::uint32_t> below(96 * 24, 0u);
            if (n % 5 != 0) {
                for (std::uint32_t& p : below) p = any_pixel(rng);
            }
            std::vector<std::uint32_t> a = below, b = below;
            const SurfaceView va = *new_surface_view(a.data(), a.size(), 96, 24);
            const SurfaceView vb = *new_surface_view(b.data(), b.size(), 96, 24);
            // 8 and 5 share no factor, so each kind meets both sorts of background: of its 375
            // jobs at each scale, 75 start from transparent black.
            const int kind = n % 8;
            if (kind < 6) {
                want_fill[kind](va, j);
                got_fill[kind](vb, j);
            } else {
                (kind == 6 ? want.blend_triangle_textured : want.blend_triangle_textured_gradient)(va, tex, j);
                (kind == 6 ? got.blend_triangle_textured : got.blend_triangle_textured_gradient)(vb, tex, j);
            }
            ASSERT_EQ(b, a) << "kernel " << kind << ", job " << n << ", scale " << scale;
        }
    }
}

// Meshes of fans, strips and rectangle pairs in several textures through the
// level's mesh loops.
TEST_P(Levels, MeshLoopsEqualTheScalarLoop) {
    std::mt19937 rng(4902);
    TextureStore store;
    for (std::uint64_t id = 0; id < 3; ++id) {
        toolkit::ImageDelta d;
        d.image.size = {std::size_t(8 + id * 8), std::size_t(8 + id * 4)};
        for (std::size_t i = 0; i < d.image.size[0] * d.image.size[1]; ++i) d.image.pixels.push_back(toolkit::Color32::from_u32(any_pixel(rng)));
        // The three textures are 8 × 8, 16 × 12 and 24 × 16, and each has a wrap mode of its own.
        d.options.magnification = id == 1 ? toolkit::TextureFilter::Nearest : toolkit::TextureFilter::Linear;
        d.options.wrap_mode = toolkit::TextureWrapMode(id);
        const TextureUpload up[] = {{toolkit::TextureId::user(id), d}};
        ASSERT_TRUE(apply_texture_delta(store, up));
    }
    for (int n = 0; n < 600; ++n) {
        PixelMesh m;
        m.texture_id = toolkit::TextureId::user(rng() % 3);
        const bool textured = rng() % 2, shared_colour = rng() % 2;
        const std::uint32_t colour = any_pixel(rng);
        const int quads = 1 + int(rng() % 12);
        for (int q = 0; q < quads; ++q) {
            const float x = float(rng() % 80) - 4.0f, y = float(rng() % 56) - 4.0f;
            const float w = 1.0f + float(rng() % 40), h = 1.0f + float(rng() % 20);
            const bool straight = rng() % 2;
            // Skew moves the top right corner right and the bottom left corner left, in quarter
            // pixels up to 1.5. A quad with a skew above 0 is no longer an axis-aligned rectangle,
            // so its triangles have to be drawn one by one.
            const float skew = straight ? 0.0f : float(rng() % 7) / 4.0f;
            const auto base = std::uint32_t(m.vertices.size());
            const toolkit::Pos2 corners[4] = {{x, y}, {x + w + skew, y}, {x - skew, y + h}, {x + w, y + h}};
            for (int k = 0; k < 4; ++k) {
                // The factor is drawn anew for each corner, so the two right-hand corners may get
                // u = 1 and u = 2. Even a straight quad then has no rectangular texture mapping.
                const float u = textured ? (k % 2 ? 1.0f : 0.0f) * float(1 + rng() % 2) : 0.0f;
                const float v = textured ? (k / 2 ? 1.0f : 0.0f) : 0.0f;
                m.vertices.push_back({corners[k], {u, v}, toolkit::Color32::from_u32(shared_colour ? colour : any_pixel(rng))});
            }
            const std::uint32_t tri[6] = {0, 1, 2, 2, 1, 3};
            for (const std::uint32_t t : tri) m.indices.push_back(base + t);
        }
        std::vector<std::uint32_t> below(96 * 64);
        for (std::uint32_t& p : below) p = any_pixel(rng);
        std::vector<std::uint32_t> a = below, b = below;
        const bool large = rng() % 2;
        const ClipRect clip{float(rng() % 8), float(rng() % 8), 96.0f - float(rng() % 8), 64.0f - float(rng() % 8)};
        // Corners and clip edges are whole numbers, so the offsets 0.5 and 0.25 are what puts the
        // mesh between pixels.
        raster_layer_mesh(large, SimdLevel::Scalar, store.textures, *new_surface_view(a.data(), a.size(), 96, 64), clip, m, 0.5f, 0.25f);
        raster_layer_mesh(large, GetParam(), store.textures, *new_surface_view(b.data(), b.size(), 96, 64), clip, m, 0.5f, 0.25f);
        ASSERT_EQ(b, a) << "mesh " << n;
    }
}

TEST_P(Levels, GalleryPagesRenderByteForByteAsTheScalarLevel) {
    toolkit::Context ctx;
    ASSERT_TRUE(gallery::load_fonts(ctx));
    const auto pages = gallery::page_names();
    for (const float ppp : {1.0f, 2.0f}) {
        // The renderers are kept for all pages of one scale because each frame brings only texture
        // changes. Both must be given the same deltas in the same order.
        RasterRenderer scalar = new_raster_renderer(false), simd = new_raster_renderer(false);
        scalar.level = SimdLevel::Scalar;  // the test hook: the level chosen at construction, overridden
        simd.level = GetParam();
        const std::size_t w = std::size_t(800 * ppp), h = std::size_t(600 * ppp);
        std::vector<std::uint32_t> a(w * h), b(w * h);
        for (std::size_t page = 0; page < pages.size(); ++page) {
            gallery::select_page(ctx, page);
            // The frame is built once and drawn by both renderers. Building it twice would advance
            // the context in between and could give two different pictures.
            const toolkit::FullOutput out = gallery::headless_frame(ctx, {800, 600}, ppp, 1.0 + double(page), toolkit::Pos2{60, 300});
            std::fill(a.begin(), a.end(), 0xff202020u);
            std::fill(b.begin(), b.end(), 0xff202020u);
            ASSERT_TRUE(render_primitives(scalar, *new_surface_view(a.data(), a.size(), w, h), out.primitives, out.textures_delta, ppp));
            ASSERT_TRUE(render_primitives(simd, *new_surface_view(b.data(), b.size(), w, h), out.primitives, out.textures_delta, ppp));
            ASSERT_EQ(a, b) << pages[page] << " at " << ppp << " pixels per point";
        }
    }
}

// Scalar is left out because it is the reference and would only be compared with itself.
INSTANTIATE_TEST_SUITE_P(Simd, Levels, ::testing::Values(SimdLevel::Sse41, SimdLevel::Avx2),
                         [](const ::testing::TestParamInfo<SimdLevel>& info) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names, so the dot of SSE4.1 cannot appear.
                             return std::string(info.param == SimdLevel::Avx2 ? "Avx2" : "Sse41");
                         });

}  // namespace
}  // namespace raster_kit::levels_test
