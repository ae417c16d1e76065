/*
 * Runs the scalar span kernels on small canvases and checks which pixels they paint and with what
 * colour. A test builds a job holding the clip box, the shape and its colours, passes it with a
 * view of the canvas to a kernel, and reads the canvas back. Expected results come from
 * hand-worked cases, from a second kernel that must agree, or from a barycentric calculation in
 * double.
 */
#include "raster_kit/kernels.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace raster_kit::kernels_test {
namespace {

// The view points into the canvas's own pixels, so the canvas has to outlive it. Both sides must
// be nonzero, because view() dereferences the result of new_surface_view without testing it.
struct Canvas {
    std::size_t width, height;
    std::vector<std::uint32_t> pixels;
    Canvas(std::size_t w, std::size_t h, std::uint32_t fill = 0) : width(w), height(h), pixels(w * h, fill) {}
    SurfaceView view() { return *new_surface_view(pixels.data(), pixels.size(), width, height); }
    std::uint32_t at(std::size_t x, std::size_t y) const { return pixels[y * width + x]; }
};

// The maxima are exclusive: a width of 10 lets column 9 be painted and nothing beyond it. Each job
// starts from this box, and tests narrow or widen it afterwards.
TriangleJob clip_job(const Canvas& c) {
    TriangleJob j;
    j.x_max = std::int64_t(c.width);
    j.y_max = std::int64_t(c.height);
    return j;
}

TriangleJob rect_job(const Canvas& c, float x0, float y0, float x1, float y1, std::uint32_t color) {
    TriangleJob j = clip_job(c);
    j.bounds_min = {x0, y0};
    j.bounds_max = {x1, y1};
    j.solid_color = color;
    return j;
}

// A pixel counts as painted when it is not 0, so the canvas must start at 0 and the colour must be
// nonzero. Positions come out row by row, the order in which the expected lists are built.
std::vector<std::pair<int, int>> painted(const Canvas& c) {
    std::vector<std::pair<int, int>> out;
    for (std::size_t y = 0; y < c.height; ++y) {
        for (std::size_t x = 0; x < c.width; ++x) {
            if (c.at(x, y) != 0) out.emplace_back(int(x), int(y));
        }
    }
    return out;
}

const SpanKernels& scalar() { return span_kernels(SimdLevel::Scalar, SCALE_FINE); }

TEST(RectKernels, CoverCentresAboveTheMinimumUpToTheMaximumInsideTheClip) {
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float x0, y0, x1, y1;
        int first_x, last_x, first_y, last_y;  // inclusive; first > last: nothing
    };
    // A column x is covered when x0 < x + 0.5 <= x1. For 2.0 to 4.0 the centres 2.5 and 3.5
    // qualify, giving columns 2 and 3. An infinite or NaN bound paints nothing, unlike a huge
    // finite one.
    const Case cases[] = {
        {0.5f, 0.5f, 2.5f, 1.5f, 1, 2, 1, 1},     // centre 0.5 on the minimum: out; 2.5 on the maximum: in
        {3.2f, 1.0f, 3.4f, 5.0f, 1, 0, 0, 0},     // rounds to no width
        {-1e30f, -1e30f, 1e30f, 1e30f, 0, 9, 0, 7},  // beyond 64 bits: saturates, then clipped
        {NAN, 0.0f, 4.0f, 4.0f, 1, 0, 0, 0},
        {0.0f, 0.0f, inf, 4.0f, 1, 0, 0, 0},
        {2.0f, 2.0f, 4.0f, 3.0f, 2, 3, 2, 2},
    };
    // The colour is opaque, so filling and blending must leave the same pixels behind.
    for (const auto kernel : {scalar().fill_rect_solid, scalar().blend_rect_solid}) {
        for (const Case& c : cases) {
            Canvas canvas(10, 8);
            kernel(canvas.view(), rect_job(canvas, c.x0, c.y0, c.x1, c.y1, 0xff102030u));
            std::vector<std::pair<int, int>> want;
            for (int y = c.first_y; y <= c.last_y; ++y) {
                for (int x = c.first_x; x <= c.last_x; ++x) want.emplace_back(x, y);
            }
            EXPECT_EQ(painted(canvas), want) << c.x0 << " " << c.x1;
        }
    }
    // The clip box holds even where the bounds are inside the target.
    Canvas canvas(10, 8);
    // The bounds cover the whole canvas, so only the clip box limits the result: columns 3 and 4,
    // rows 6 and 7.
    TriangleJob j = rect_job(canvas, 0, 0, 10, 8, 0xffffffffu);
    j.x_min = 3;
    j.x_max = 5;
    j.y_min = 6;
    scalar().fill_rect_solid(canvas.view(), j);
    EXPECT_EQ(painted(canvas), (std::vector<std::pair<int, int>>{{3, 6}, {4, 6}, {3, 7}, {4, 7}}));
}

// A rectangle at 1/256 positions drawn as two triangles, on either
// diagonal, covers what the rectangle kernel covers.
TEST(RectKernels, MatchTheTwoTrianglesOfTheRectangle) {
    // A fixed seed makes the run repeatable. Coordinates run from -1 to 40 in steps of 1/256,
    // which a float holds exactly, so no rounding can separate the two shapes and some of them
    // cross the left and top edges.
    std::mt19937 rng(9);
    std::uniform_int_distribution<int> at(-256, 40 * 256);
    for (int n = 0; n < 2000; ++n) {
        float x0 = float(at(rng)) / 256, x1 = float(at(rng)) / 256, y0 = float(at(rng)) / 256, y1 = float(at(rng)) / 256;
        // The rectangle job takes a minimum and a maximum corner, so the random ends are put in
        // order first.
        if (x0 > x1) std::swap(x0, x1);
        if (y0 > y1) std::swap(y0, y1);
        Canvas rect(40, 40), tris(40, 40);
        const std::uint32_t one = pack_pixel(1, 0, 0, 0);  // additive: overlaps would show as 2
        scalar().blend_rect_solid(rect.view(), rect_job(rect, x0, y0, x1, y1, one));
        TriangleJob j = clip_job(tris);
        j.solid_color = one;
        const Point2 c0{x0, y0}, c1{x1, y0}, c2{x0, y1}, c3{x1, y1};
        // Odd rounds split the rectangle along c1-c2, even rounds along c0-c3. Pixels whose
        // centres lie on the shared diagonal must be painted by exactly one of the two triangles.
        const std::array<std::array<Point2, 3>, 2> pair = n % 2
            ? std::array<std::array<Point2, 3>, 2>{{{c0, c1, c2}, {c2, c1, c3}}}
            : std::array<std::array<Point2, 3>, 2>{{{c0, c1, c3}, {c0, c3, c2}}};
        for (const auto& t : pair) {
            j.p0 = t[0];
            j.p1 = t[1];
            j.p2 = t[2];
            scalar().blend_triangle_solid(tris.view(), j);
        }
        ASSERT_EQ(tris.pixels, rect.pixels) << x0 << " " << y0 << " " << x1 << " " << y1;
    }
}

TEST(SolidKernels, BlendWithTheSourceOverRuleAndStoreWhenOpaque) {
    struct Case {
        std::uint32_t color, below, out;
    };
    const Case cases[] = {
        {pack_pixel(40, 0, 0, 0), pack_pixel(200, 10, 10, 255), pack_pixel(240, 10, 10, 255)},
        {pack_pixel(40, 0, 0, 0), pack_pixel(250, 0, 0, 255), pack_pixel(255, 0, 0, 255)},
        {pack_pixel(0, 0, 0, 128), pack_pixel(255, 255, 255, 255), pack_pixel(127, 127, 127, 255)},
        {pack_pixel(9, 8, 7, 255), pack_pixel(1, 2, 3, 4), pack_pixel(9, 8, 7, 255)},
        {0, pack_pixel(1, 2, 3, 4), pack_pixel(1, 2, 3, 4)},
    };
    for (const Case& c : cases) {
        Canvas tri(16, 16, c.below), rect(16, 16, c.below);
        TriangleJob j = clip_job(tri);
        j.p0 = {0, 0};
        j.p1 = {16, 0};
        j.p2 = {0, 16};
        j.solid_color = c.color;
        scalar().blend_triangle_solid(tri.view(), j);
        // The triangle's long side is x + y = 16. Pixel (2, 2) has its centre at 2.5 + 2.5 = 5,
        // well inside; (15, 15) has 31 and must keep the colour below.
        EXPECT_EQ(tri.at(2, 2), c.out);
        EXPECT_EQ(tri.at(15, 15), c.below);
        scalar().blend_rect_solid(rect.view(), rect_job(rect, 0, 0, 16, 16, c.color));
        for (const std::uint32_t p : rect.pixels) ASSERT_EQ(p, c.out);
        // A fill stores the colour without blending, so it can match the blended triangle only
        // when the colour is opaque.
        if (pixel_alpha(c.color) == 255) {
            Canvas filled(16, 16, c.below);
            scalar().fill_triangle_solid(filled.view(), j);
            EXPECT_EQ(filled.pixels, tri.pixels);
        }
    }
}

// Each pixel of a gradient fill is the clamped vertex colour interpolated at
// its centre, to within one step, on thin slivers (where rows go empty) and
// on colours that leave [0, 1].
TEST(GradientKernels, FollowTheBarycentricColourAtEveryCentre) {
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> pos(-4.0f, 36.0f), unit(-0.3f, 1.3f);
    const SpanKernels& kernels = scalar();
    int checked = 0;
    for (int n = 0; n < 400; ++n) {
        Canvas canvas(32, 32);
        TriangleJob j = clip_job(canvas);
        j.p0 = {pos(rng), pos(rng)};
        j.p1 = {pos(rng), pos(rng)};
        // Every fourth triangle has a side that moves 0.3 across while falling 30 rows, so when
        // the first vertex is near that side, some rows may contain no pixel centre.
        j.p2 = n % 4 == 0 ? Point2{j.p1.x + 0.3f, j.p1.y + 30.0f} : Point2{pos(rng), pos(rng)};  // slivers
        for (int k = 0; k < 4; ++k) {
            j.c0[k] = unit(rng);
            j.c1[k] = unit(rng);
            j.c2[k] = unit(rng);
        }
        j.texel = 0xffffffffu;  // white leaves the interpolated bytes as they are
        (n % 2 ? kernels.fill_triangle_gradient : kernels.blend_triangle_gradient)(canvas.view(), j);
        // The kernels see the vertices on the 1/256 grid.
        const auto snap = [](Point2 p) {
            // Scaling by 256, truncating towards zero and dividing back gives the grid position:
            // 1.999 becomes 511 / 256, about 1.996. Using the unsnapped points would shift the
            // expected colours, most of all on slivers.
            return std::array<double, 2>{std::trunc(double(p.x) * 256) / 256, std::trunc(double(p.y) * 256) / 256};
        };
        const auto q0 = snap(j.p0), q1 = snap(j.p1), q2 = snap(j.p2);
        // This is twice the signed area. Its sign follows the winding and cancels in the divisions
        // below, so either winding gives the same weights.
        const double area = (q1[0] - q0[0]) * (q2[1] - q0[1]) - (q1[1] - q0[1]) * (q2[0] - q0[0]);
        for (int y = 0; y < 32; ++y) {
            for (int x = 0; x < 32; ++x) {
                const std::uint32_t got = canvas.at(std::size_t(x), std::size_t(y));
                // A zero pixel is either outside the triangle or painted with zero, and the two
                // cannot be told apart, so this test judges colours and not coverage.
                if (got == 0) continue;
                const double cx = x + 0.5, cy = y + 0.5;
                const auto edge = [&](const std::array<double, 2>& a, const std::array<double, 2>& b) {
                    return (cx - a[0]) * (a[1] - b[1]) + (cy - a[1]) * (b[0] - a[0]);
                };
                // Each weight is 1 at its own vertex and 0 on the opposite side; the third follows
                // because the three add up to 1.
                const double l0 = edge(q1, q2) / area, l1 = edge(q2, q0) / area, l2 = 1 - l0 - l1;
                for (int k = 0; k < 4; ++k) {
                    const double c = l0 * j.c0[k] + l1 * j.c1[k] + l2 * j.c2[k];
                    // Clamping comes after interpolation: halfway between 1.2 and 0 the value is
                    // 0.6, where clamping the vertices first would give 0.5.
                    const double want = std::floor(255.0 * std::clamp(c, 0.0, 1.0) + 0.5);
                    ASSERT_NEAR(double(pixel_byte(got, k)), want, 1.0) << "triangle " << n << " at " << x << "," << y;
                }
                ++checked;
            }
        }
    }
    // Guards against passing with almost nothing painted, since zero pixels are skipped above.
    EXPECT_GT(checked, 10000);
}

TEST(GradientKernels, TheTexelScalesTheInterpolatedBytes) {
    Canvas canvas(8, 8);
    TriangleJob j = clip_job(canvas);
    j.p0 = {0, 0};
    j.p1 = {8, 0};
    j.p2 = {0, 8};
    // With three equal vertices the interpolated colour is constant. Its 0.5 becomes byte 128,
    // which the texel's 128 scales to 64; the -2 is clamped to 0 before the texel's 255 can
    // matter.
    j.c0 = j.c1 = j.c2 = {1.0f, 0.5f, -2.0f, 1.0f};
    j.texel = pack_pixel(128, 128, 255, 200);
    scalar().fill_triangle_gradient(canvas.view(), j);
    EXPECT_EQ(canvas.at(1, 1), pack_pixel(128, 64, 0, 200));  // 255·128/255, 128·128/255, 0, 200
}

// Fills in the derived sizes and the first texel by hand, so they must agree with w and h, which
// must be nonzero. The texels are opaque, so blending them unmodulated replaces what lies below.
StoredTexture gradient_texture(std::size_t w, std::size_t h) {
    StoredTexture t;
    t.width = w;
    t.height = h;
    t.width_f = float(w);
    t.height_f = float(h);
    t.width_m1 = std::int32_t(w - 1);
    t.height_m1 = std::int32_t(h - 1);
    t.options.magnification = toolkit::TextureFilter::Nearest;
    for (std::size_t i = 0; i < w * h; ++i) t.texels.push_back(pack_pixel(i % 251, i / 7 % 256, 3, 255));
    t.first_texel = t.texels[0];
    return t;
}

// The upper-left half of the canvas, one texel per pixel.
TriangleJob textured_job(const Canvas& canvas) {
    TriangleJob j = clip_job(canvas);
    j.p0 = {0, 0};
    j.p1 = {float(canvas.width), 0};
    j.p2 = {0, float(canvas.height)};
    // The coordinates grow by 1 / width per pixel, so the centre of column x samples at x + 0.5 in
    // texels, which the nearest filter cuts to x.
    j.uv0 = {0, 0};
    j.uv1 = {1, 0};
    j.uv2 = {0, 1};
    return j;
}

// A texture mapped one texel per pixel through a white vertex colour comes
// out texel for texel; the gradient form with white vertices does the same.
TEST(TexturedKernels, MapTexelsThroughTheInterpolatedCoordinates) {
    const StoredTexture tex = gradient_texture(16, 16);
    // Both kernels get the same job: one is given white through color, the other through the three
    // vertex colours.
    for (const auto kernel :
         {scalar().blend_triangle_textured, scalar().blend_triangle_textured_gradient}) {
        Canvas canvas(16, 16);
        TriangleJob j = textured_job(canvas);
        j.color = 0xffffffffu;
        j.c0 = j.c1 = j.c2 = {1, 1, 1, 1};
        kernel(canvas.view(), tex, j);
        for (std::size_t y = 0; y < 16; ++y) {
            // Only pixels with x + y < 15 have centres strictly inside; those with x + y = 15 lie
            // exactly on the long side and are left out of the comparison.
            for (std::size_t x = 0; x + y < 15; ++x) ASSERT_EQ(canvas.at(x, y), tex.texels[y * 16 + x]) << x << "," << y;
        }
        EXPECT_EQ(canvas.at(15, 15), 0u);
    }
    // A colour modulates every byte: half-grey halves the texel.
    Canvas canvas(16, 16);
    TriangleJob j = textured_job(canvas);
    j.color = pack_pixel(128, 128, 128, 128);
    scalar().blend_triangle_textured(canvas.view(), tex, j);
    // Texel 3 * 16 + 5 = 53 holds the bytes 53, 7, 3 and 255, which a factor of 128 turns into 27,
    // 4, 2 and 128.
    const std::uint32_t t = tex.texels[3 * 16 + 5];
    EXPECT_EQ(canvas.at(5, 3), pack_pixel(mul_div_255(pixel_byte(t, 0), 128), mul_div_255(pixel_byte(t, 1), 128),
                                          mul_div_255(pixel_byte(t, 2), 128), 128));
}

TEST(KernelsDeathTest, AClipBoxOutsideTheTargetEndsTheProcess) {
    Canvas canvas(4, 4);
    TriangleJob j = rect_job(canvas, 0, 0, 8, 8, 0xffffffffu);
    // The clip box is widened to 8 on a canvas of 4. The kernel must stop the process with a
    // message containing the given text; the death test runs it in a child process, so the other
    // tests go on.
    j.x_max = 8;
    j.y_max = 8;
    EXPECT_DEATH(scalar().fill_rect_solid(canvas.view(), j), "outside its target");
}

}  // namespace
}  // namespace raster_kit::kernels_test
