#include "raster_kit/raster.hpp"

#include "raster_kit/kernels.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace raster_kit::raster_test {
namespace {

__extension__ using i128 = __int128;

TEST(FastDivisor, EqualsHardwareDivisionForEveryKindOfDivisor) {
    std::vector<std::uint64_t> divisors = {1, 3, 5, 7, 255, 1000, std::uint64_t(1) << 63};
    for (int k = 1; k < 64; ++k) {
        const std::uint64_t p = std::uint64_t(1) << k;
        divisors.insert(divisors.end(), {p, p - 1, p + 1});
    }
    std::mt19937_64 rng(47);
    for (const std::uint64_t d : divisors) {
        const FastDivisor f(d);
        std::vector<std::uint64_t> numerators = {0, 1, d - 1, d, d + 1, 2 * d - 1, ~std::uint64_t(0),
                                                 ~std::uint64_t(0) - 1, std::uint64_t(1) << 63};
        for (int i = 0; i < 2000; ++i) numerators.push_back(rng() >> (rng() % 64));
        for (const std::uint64_t n : numerators) {
            ASSERT_EQ(f.quotient(n), n / d) << n << " / " << d;
            ASSERT_EQ(f.remainder(n), n % d) << n << " % " << d;
        }
    }
}

TEST(FixedPoint, TruncatesTowardZeroAndRejectsWhatDoesNotFit) {
    struct Case {
        float coordinate;
        std::int64_t scale;
        std::optional<std::int64_t> fixed;
    };
    const Case cases[] = {
        {-0.3f, SCALE_FINE, -76},  // toward zero, not -77
        {0.3f, SCALE_FINE, 76},
        {10.2f, SCALE_LARGE, 40},  // snaps to 10.0
        {-10.2f, SCALE_LARGE, -40},
        {0x1p44f, SCALE_FINE, std::int64_t(1) << 52},  // 2^44 · 256 = 2^52 exactly: kept
        {0x1.000002p44f, SCALE_FINE, std::nullopt},    // the next float: beyond 2^52
        {0x1p50f, SCALE_LARGE, std::int64_t(1) << 52},
        {std::numeric_limits<float>::quiet_NaN(), SCALE_FINE, std::nullopt},
        {std::numeric_limits<float>::infinity(), SCALE_LARGE, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(to_fixed(c.coordinate, c.scale), c.fixed) << c.coordinate;
}

TriangleJob job(Point2 a, Point2 b, Point2 c, std::int64_t w = 64, std::int64_t h = 64) {
    TriangleJob j;
    j.x_max = w;
    j.y_max = h;
    j.p0 = a;
    j.p1 = b;
    j.p2 = c;
    return j;
}

// The covered pixels of a set-up, as the kernels see them.
std::vector<std::uint8_t> walk_coverage(const TriangleJob& j, std::int64_t scale) {
    std::vector<std::uint8_t> out(std::size_t((j.x_max - j.x_min) * (j.y_max - j.y_min)), 0);
    const auto s = setup_triangle(j, scale);
    if (!s) return out;
    SpanWalk walk(*s);
    for (std::int64_t y = s->y_start; y < s->y_end; ++y) {
        const auto span = walk.next_row();
        if (!span) continue;
        for (std::uint64_t i = span->start; i < span->end; ++i) {
            const std::int64_t x = s->x_start + std::int64_t(i);
            ++out[std::size_t((y - j.y_min) * (j.x_max - j.x_min) + (x - j.x_min))];
        }
    }
    return out;
}

// Independent per-pixel reference: every centre of the clip box tested
// against the three edges in 128 bits, with the tie rule.
std::vector<std::uint8_t> oracle_coverage(const TriangleJob& j, std::int64_t scale) {
    std::vector<std::uint8_t> out(std::size_t((j.x_max - j.x_min) * (j.y_max - j.y_min)), 0);
    const Point2 p[3] = {j.p0, j.p1, j.p2};
    i128 fx[3], fy[3];
    for (int i = 0; i < 3; ++i) {
        const double x = std::trunc(double(p[i].x) * double(scale)), y = std::trunc(double(p[i].y) * double(scale));
        if (!std::isfinite(x) || !std::isfinite(y) || std::fabs(x) > 0x1p52 || std::fabs(y) > 0x1p52) return out;
        fx[i] = i128(x);
        fy[i] = i128(y);
    }
    const i128 area = (fx[1] - fx[0]) * (fy[2] - fy[0]) - (fy[1] - fy[0]) * (fx[2] - fx[0]);
    if (area < 1) return out;
    for (std::int64_t y = j.y_min; y < j.y_max; ++y) {
        for (std::int64_t x = j.x_min; x < j.x_max; ++x) {
            const i128 cx = i128(x) * scale + scale / 2, cy = i128(y) * scale + scale / 2;
            bool inside = true;
            for (int e = 0; e < 3 && inside; ++e) {
                const int a = (e + 1) % 3, b = (e + 2) % 3;
                const i128 v = (cx - fx[a]) * (fy[a] - fy[b]) + (cy - fy[a]) * (fx[b] - fx[a]);
                const bool owns = fy[b] > fy[a] || (fy[b] == fy[a] && fx[b] < fx[a]);
                inside = owns ? v >= 0 : v > 0;
            }
            if (inside) ++out[std::size_t((y - j.y_min) * (j.x_max - j.x_min) + (x - j.x_min))];
        }
    }
    return out;
}

// Random triangles of both windings around a 20 × 20 box, with vertices
// often on half-pixel and 1/256 grids so that centres land on edges.
TEST(SpanWalk, EqualsThePerPixelOracleOnRandomTriangles) {
    std::mt19937 rng(4711);
    std::uniform_real_distribution<float> any(-3.0f, 23.0f);
    std::uniform_int_distribution<int> grid(-6, 46);
    for (const std::int64_t scale : {SCALE_FINE, SCALE_LARGE}) {
        int drawn = 0;
        for (int n = 0; n < 50000; ++n) {
            const auto coordinate = [&] {
                switch (rng() % 3) {
                    case 0: return any(rng);
                    case 1: return float(grid(rng)) * 0.5f;
                    default: return std::round(any(rng) * 256.0f) / 256.0f;
                }
            };
            TriangleJob j = job({coordinate(), coordinate()}, {coordinate(), coordinate()},
                                {coordinate(), coordinate()}, 20, 20);
            j.x_min = rng() % 3;
            j.y_min = rng() % 3;
            j.x_max = 20 - rng() % 3;
            j.y_max = 20 - rng() % 3;
            const auto want = oracle_coverage(j, scale);
            ASSERT_EQ(walk_coverage(j, scale), want) << "triangle " << n << " at scale " << scale;
            drawn += std::count(want.begin(), want.end(), 1) > 0;
        }
        EXPECT_GT(drawn, 15000) << "most triangles of one winding should cover something";
    }
}

// The fill kernels cover what the oracle covers at every level, on the
// triangles a shape's edge makes: a pixel or two across, or a few pixels
// wide and tall (boxes on both sides of the small-box limits).
TEST(FillKernels, SmallAndSliverTrianglesCoverThePixelsOfTheOracle) {
    std::mt19937 rng(4712);
    std::uniform_real_distribution<float> near(-3.0f, 3.0f), tall(-40.0f, 40.0f), across(-2.0f, 26.0f),
        down(-2.0f, 82.0f);
    const SimdLevel levels[] = {SimdLevel::Scalar, SimdLevel::Sse41, SimdLevel::Avx2};
    for (const std::int64_t scale : {SCALE_FINE, SCALE_LARGE}) {
        for (int n = 0; n < 20000; ++n) {
            // Every other one on a half-pixel grid, where centres fall on edges.
            const auto grid = [&](float v) { return n % 2 ? std::round(v * 2.0f) / 2.0f : v; };
            const Point2 a{grid(across(rng)), grid(down(rng))};
            const bool sliver = n % 3 == 0;
            const auto other = [&] {
                return Point2{grid(a.x + near(rng)), grid(a.y + (sliver ? tall(rng) : near(rng)))};
            };
            TriangleJob j = job(a, other(), other(), 24, 80);
            j.x_min = rng() % 3;
            j.y_min = rng() % 3;
            j.solid_color = 1;
            const auto want = oracle_coverage(j, scale);
            for (const SimdLevel level : levels) {
                if (detect_simd_level() < level) continue;
                std::vector<std::uint32_t> pixels(24 * 80, 0);
                span_kernels(level, scale).fill_triangle_solid(*new_surface_view(pixels.data(), pixels.size(), 24, 80), j);
                std::vector<std::uint8_t> got(want.size(), 0);
                for (std::int64_t y = j.y_min; y < j.y_max; ++y) {
                    for (std::int64_t x = j.x_min; x < j.x_max; ++x) {
                        got[std::size_t((y - j.y_min) * (j.x_max - j.x_min) + (x - j.x_min))] =
                            std::uint8_t(pixels[std::size_t(y * 24 + x)]);
                    }
                }
                ASSERT_EQ(got, want) << "triangle " << n << " at scale " << scale << ", level " << int(level);
            }
        }
    }
}

// The walk steps its quotients row by row instead of dividing: every row
// equals span_range of the biased edge values, over edges of every size the
// set-up lets through (steps up to 2^63 in magnitude, values near the
// limits, zero steps, both tie biases).
TEST(SpanWalk, EqualsSpanRangeOnEveryRowOfExtremeEdges) {
    std::mt19937_64 rng(99);
    constexpr i128 LO = std::numeric_limits<std::int64_t>::min(), HI = std::numeric_limits<std::int64_t>::max();
    const auto any = [&](int bits) -> i128 {
        const i128 m = bits >= 64 ? i128(HI) : (i128(1) << bits) - 1;
        const i128 v = i128(rng() % std::uint64_t(m)) - (rng() % 2 ? i128(rng() % std::uint64_t(m)) : 0);
        return rng() % 8 == 0 ? 0 : v;
    };
    int rows_seen = 0;
    for (int n = 0; n < 20000; ++n) {
        TriangleSetup s;
        const std::int64_t w = 1 + std::int64_t(rng() % 70), h = 1 + std::int64_t(rng() % 40);
        s.x_end = w;
        s.y_end = h;
        bool fits = true;
        for (EdgeFunction& e : s.edges) {
            const int bits = int(rng() % 64) + 1;
            i128 x = any(bits), y = any(bits);
            if (rng() % 50 == 0) x = rng() % 2 ? LO : HI;
            const i128 xw = x * w, yh = y * h;
            // A value the set-up would accept for this box.
            const i128 room_lo = LO + 1 - std::min<i128>(xw, 0) - std::min<i128>(yh, 0);
            const i128 room_hi = HI - std::max<i128>(xw, 0) - std::max<i128>(yh, 0);
            if (room_lo > room_hi) {
                fits = false;
                break;
            }
            const i128 span = room_hi - room_lo;
            const i128 offset = span > 0 ? i128(rng() % std::uint64_t(std::min<i128>(span, HI))) : 0;
            const i128 v = rng() % 3 == 0 ? room_lo + offset : rng() % 2 ? room_hi - offset : std::clamp<i128>(any(bits), room_lo, room_hi);
            e = EdgeFunction{std::int64_t(x), std::int64_t(y), std::int64_t(v), std::int8_t(rng() % 2 ? 0 : -1)};
        }
        if (!fits) continue;
        SpanWalk walk(s);
        const std::array<std::int64_t, 3> x_steps{s.edges[0].x_step, s.edges[1].x_step, s.edges[2].x_step};
        const auto divisors = edge_divisors(s.edges);
        for (std::int64_t row = 0; row < h; ++row) {
            std::array<std::int64_t, 3> biased{};
            for (int i = 0; i < 3; ++i) biased[i] = std::int64_t(i128(s.edges[i].value) + i128(s.edges[i].y_step) * row + s.edges[i].bias);
            ASSERT_EQ(walk.next_row(), span_range(x_steps, biased, w, divisors)) << "set-up " << n << ", row " << row;
            ++rows_seen;
        }
    }
    EXPECT_GT(rows_seen, 100000);
}

// Triangles fanned around a vertex and quads split along either diagonal
// share edges: every pixel is painted at most once, and each centre strictly
// inside the outline exactly once.
TEST(SpanWalk, FansAndQuadsPaintEachPixelOnce) {
    std::mt19937 rng(12);
    std::uniform_real_distribution<float> jitter(-0.5f, 0.5f);
    for (const std::int64_t scale : {SCALE_FINE, SCALE_LARGE}) {
        for (int round = 0; round < 200; ++round) {
            // A convex fan: points on a circle, clockwise on screen, around the centre.
            const Point2 c{20.0f + jitter(rng), 20.0f + jitter(rng)};
            const int sides = 3 + round % 9;
            std::vector<Point2> ring;
            for (int i = 0; i < sides; ++i) {
                const float a = 6.2831853f * float(i) / float(sides) + jitter(rng) * 0.3f;
                const float r = round % 2 ? 15.0f : std::round(15.0f + jitter(rng) * 4);
                ring.push_back({std::round((c.x + r * std::cos(a)) * 2) / 2, std::round((c.y + r * std::sin(a)) * 2) / 2});
            }
            std::vector<std::uint8_t> count(40 * 40, 0);
            for (int i = 0; i < sides; ++i) {
                const auto cov = walk_coverage(job(c, ring[i], ring[(i + 1) % sides], 40, 40), scale);
                for (std::size_t k = 0; k < cov.size(); ++k) count[k] += cov[k];
            }
            ASSERT_LE(*std::max_element(count.begin(), count.end()), 1) << "round " << round;
            // Centres within the inner edges' reach are painted.
            for (int y = 0; y < 40; ++y) {
                for (int x = 0; x < 40; ++x) {
                    const float px = float(x) + 0.5f - c.x, py = float(y) + 0.5f - c.y;
                    if (px * px + py * py < 9.0f) {
                        ASSERT_EQ(count[std::size_t(y * 40 + x)], 1) << x << "," << y;
                    }
                }
            }
        }
        // Quads on both diagonals over a grid of shared vertices.
        std::vector<std::uint8_t> count(40 * 40, 0);
        for (int gy = 0; gy < 6; ++gy) {
            for (int gx = 0; gx < 6; ++gx) {
                const auto v = [&](int x, int y) {
                    return Point2{3.0f + 5.3f * float(x) + 0.7f * float(y), 2.0f + 5.9f * float(y) + 0.4f * float(x)};
                };
                const Point2 a = v(gx, gy), b = v(gx + 1, gy), d = v(gx, gy + 1), e = v(gx + 1, gy + 1);
                const bool other = (gx + gy) % 2 == 1;
                const std::array<std::array<Point2, 3>, 2> tris =
                    other ? std::array<std::array<Point2, 3>, 2>{{{a, b, e}, {a, e, d}}}
                          : std::array<std::array<Point2, 3>, 2>{{{a, b, d}, {b, e, d}}};
                for (const auto& t : tris) {
                    const auto cov = walk_coverage(job(t[0], t[1], t[2], 40, 40), scale);
                    for (std::size_t k = 0; k < cov.size(); ++k) count[k] += cov[k];
                }
            }
        }
        EXPECT_LE(*std::max_element(count.begin(), count.end()), 1);
        for (int y = 10; y < 30; ++y) {
            for (int x = 10; x < 30; ++x) EXPECT_EQ(count[std::size_t(y * 40 + x)], 1) << x << "," << y;
        }
    }
}

// (-N, -N), (N, -N), (0, N) over a 1000 × 1000 box: the edge values leave
// 64 bits somewhere between the two sizes of each scale.
TEST(SetupTriangle, FarVerticesAreClippedUntilTheEdgeValuesLeave64Bits) {
    struct Case {
        std::int64_t scale;
        float n;
        bool drawn;
    };
    const Case cases[] = {{SCALE_FINE, 8e6f, true}, {SCALE_FINE, 1e7f, false},
                          {SCALE_LARGE, 5e8f, true}, {SCALE_LARGE, 1e9f, false}};
    for (const Case& c : cases) {
        const TriangleJob j = job({-c.n, -c.n}, {c.n, -c.n}, {0.0f, c.n}, 1000, 1000);
        const auto s = setup_triangle(j, c.scale);
        EXPECT_EQ(s.has_value(), c.drawn) << c.n << " at " << c.scale;
        if (s) {
            EXPECT_EQ(s->x_start, 0);
            EXPECT_EQ(s->x_end, 1000);
            EXPECT_EQ(s->y_end, 1000);
            const auto cov = walk_coverage(j, c.scale);
            EXPECT_EQ(std::count(cov.begin(), cov.end(), 1), 1000 * 1000);
        }
    }
}

TEST(SetupTriangle, DrawsNothingForDegenerateUnwoundOrCentrelessTriangles) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* what;
        TriangleJob j;
    };
    const Case cases[] = {
        {"collinear", job({1, 1}, {5, 5}, {9, 9})},
        {"collinear once truncated", job({1.001f, 1}, {5, 1.002f}, {9, 1})},
        {"counter-clockwise", job({0, 0}, {0, 10}, {10, 0})},
        {"NaN vertex", job({0, 0}, {nan, 0}, {0, 10})},
        {"infinite vertex", job({0, 0}, {10, 0}, {0, std::numeric_limits<float>::infinity()})},
        {"no centre inside", job({10.6f, 10.6f}, {10.9f, 10.6f}, {10.6f, 10.9f})},
        {"outside the clip box", job({70, 70}, {80, 70}, {70, 80})},
    };
    for (const Case& c : cases) {
        for (const std::int64_t scale : {SCALE_FINE, SCALE_LARGE}) {
            const auto cov = walk_coverage(c.j, scale);
            EXPECT_EQ(std::count(cov.begin(), cov.end(), 1), 0) << c.what << " at " << scale;
        }
    }
    // A tiny triangle around one centre covers exactly that pixel.
    const auto one = walk_coverage(job({10.4f, 10.4f}, {10.7f, 10.45f}, {10.45f, 10.7f}), SCALE_FINE);
    EXPECT_EQ(std::count(one.begin(), one.end(), 1), 1);
    EXPECT_EQ(one[10 * 64 + 10], 1);
}

// Centres on horizontal top and left edges are out, on bottom and right ones in.
TEST(SetupTriangle, CentresOnTopAndLeftEdgesAreOutOnBottomAndRightEdgesIn) {
    // Right triangle with its corner at (2.5, 2.5): top edge y = 2.5, left x = 2.5.
    const auto top_left = walk_coverage(job({2.5f, 2.5f}, {8.5f, 2.5f}, {2.5f, 8.5f}), SCALE_FINE);
    EXPECT_EQ(top_left[2 * 64 + 4], 0);  // on the top edge
    EXPECT_EQ(top_left[4 * 64 + 2], 0);  // on the left edge
    EXPECT_EQ(top_left[3 * 64 + 3], 1);
    // Corner at (8.5, 8.5): bottom edge y = 8.5, right x = 8.5.
    const auto bottom_right = walk_coverage(job({8.5f, 2.5f}, {8.5f, 8.5f}, {2.5f, 8.5f}), SCALE_FINE);
    EXPECT_EQ(bottom_right[8 * 64 + 6], 1);  // on the bottom edge
    EXPECT_EQ(bottom_right[6 * 64 + 8], 1);  // on the right edge
    EXPECT_EQ(bottom_right[8 * 64 + 8], 1);  // the corner
    EXPECT_EQ(bottom_right[2 * 64 + 8], 0);  // the top corner lies on the hypotenuse's start
}

TEST(SetupTriangle, PositionsSnapTowardZeroAtTheChosenScale) {
    // At 1/4 pixel an edge at 10.2 is the edge at 10.0; at 1/256 it is not.
    const TriangleJob a = job({10.2f, 1.0f}, {30.0f, 7.0f}, {12.0f, 30.0f});
    const TriangleJob b = job({10.0f, 1.0f}, {30.0f, 7.0f}, {12.0f, 30.0f});
    EXPECT_EQ(setup_triangle(a, SCALE_LARGE), setup_triangle(b, SCALE_LARGE));
    EXPECT_NE(setup_triangle(a, SCALE_FINE), setup_triangle(b, SCALE_FINE));
    // At 1/256, -0.3 is -76/256.
    const TriangleJob c = job({-0.3f, 1.0f}, {30.0f, 7.0f}, {12.0f, 30.0f});
    const TriangleJob d = job({-76.0f / 256.0f, 1.0f}, {30.0f, 7.0f}, {12.0f, 30.0f});
    const TriangleJob e = job({-77.0f / 256.0f, 1.0f}, {30.0f, 7.0f}, {12.0f, 30.0f});
    EXPECT_EQ(setup_triangle(c, SCALE_FINE), setup_triangle(d, SCALE_FINE));
    EXPECT_NE(setup_triangle(c, SCALE_FINE), setup_triangle(e, SCALE_FINE));
}

TEST(SetupTriangle, TheBoxNeverLeavesTheClipBox) {
    TriangleJob j = job({-50, -50}, {150, -40}, {20, 160}, 100, 100);
    j.x_min = 10;
    j.y_min = 20;
    j.x_max = 60;
    j.y_max = 70;
    const auto s = setup_triangle(j, SCALE_FINE);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->x_start, 10);
    EXPECT_EQ(s->y_start, 20);
    EXPECT_EQ(s->x_end, 60);
    EXPECT_EQ(s->y_end, 70);
}

}  // namespace
}  // namespace raster_kit::raster_test
