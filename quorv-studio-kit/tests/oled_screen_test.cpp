/*
 * Checks what the screen painters add to a frame: traces, glow pairs, filled polylines, markers,
 * discs, fade lines, tubes and the acoustic screen. Each test hands a lambda to painted_by, which
 * runs it in a frame and returns the shapes it added; meshes and only<> then pick out one kind to
 * be measured. Positions and colours are compared with numbers worked out by hand, so the order of
 * vertices in a mesh and of shapes in a frame is part of what is fixed here.
 */
#include "quorv_studio_kit/oled_screen.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

#include "../../quorv-kit/tests/support/kit_frames.hpp"
#include "quorv_kit/color.hpp"
#include "quorv_studio_kit/color.hpp"

namespace oled_screen_test {

using namespace quorv_studio_kit;
using kit_test::only;
using toolkit::Shape;
using toolkit::shape::CircleShape;
using toolkit::shape::LineSegment;
using toolkit::shape::MeshShape;
using toolkit::shape::TextShape;

namespace {

const Color32 CYAN = Color32::from_rgb(0x2d, 0xd4, 0xbf);
const Color32 AMBER = Color32::from_rgb(0xf5, 0x9e, 0x0b);

// The shapes `paint` adds with a painter over the whole screen, in one frame.
template <class F>
std::vector<Shape> painted_by(F&& paint, bool lit = true) {
    // Every call makes new Frames, so no shapes pass from one call to the next. A mesh kept by the
    // thread still does, which KeptTraceMesh relies on.
    toolkit::test::Frames f;
    std::vector<Shape> shapes;
    kit_test::draw_frame(f, quorv_kit::dark_theme(), [&](toolkit::Ui& ui) {
        // The rect is empty here. Tests of a painter that lays itself out in the rect copy the
        // context and set their own, as those of the acoustic screen do.
        const ScreenContext screen{ui.painter(), toolkit::Rect::nothing(), CYAN, AMBER, lit};
        // The frame may hold shapes before paint runs, so their count marks where the painter's
        // own begin: with 2 before and 5 after, the last 3 are returned.
        const std::size_t before = kit_test::painted(ui.ctx()).size();
        paint(screen);
        const auto all = kit_test::painted(ui.ctx());
        shapes.assign(all.begin() + std::ptrdiff_t(before), all.end());
    });
    return shapes;
}

std::vector<toolkit::Mesh> meshes(const std::vector<Shape>& shapes) {
    std::vector<toolkit::Mesh> out;
    for (const MeshShape& m : only<MeshShape>(shapes)) out.push_back(*m.mesh);
    return out;
}

TEST(PaintTrace, FourVerticesPerPointThreeQuadsPerSegment) {
    // The four vertices of a point run across the line: outer feather, core edge, core edge, outer
    // feather. With n = 3 that makes 12 vertices, and two segments of three quads make 36 indices.
    for (std::size_t n : {2u, 3u, 7u}) {
        std::vector<Pos2> points;
        for (std::size_t i = 0; i < n; ++i) points.push_back({10.0f * float(i), i % 2 ? 5.0f : 0.0f});
        const auto m = meshes(painted_by([&](const ScreenContext& s) { paint_trace(s.painter, points, CYAN, AMBER, 1.0f, 1.5f, 1.0f); }));
        ASSERT_EQ(m.size(), 1u) << n;
        EXPECT_EQ(m[0].vertices.size(), 4 * n);
        EXPECT_EQ(m[0].indices.size(), 3 * 6 * (n - 1)) << "three quads of two triangles per segment";
        EXPECT_TRUE(m[0].is_valid());
        // Feather edges transparent, the core in the ends' colours.
        EXPECT_EQ(m[0].vertices[0].color, Color32::TRANSPARENT);
        EXPECT_EQ(m[0].vertices[1].color, CYAN);
        EXPECT_EQ(m[0].vertices[4 * n - 2].color, AMBER);
    }
}

TEST(PaintTrace, DrawsNothingForOnePointOrNoStrength) {
    const Pos2 one[] = {{3, 3}};
    const Pos2 two[] = {{3, 3}, {9, 3}};
    EXPECT_TRUE(painted_by([&](const ScreenContext& s) { paint_trace(s.painter, one, CYAN, CYAN, 1, 1, 1); }).empty());
    // A strength of 0.002 is positive but too faint to draw, and NaN counts as no strength;
    // neither may leave a shape in the frame.
    EXPECT_TRUE(painted_by([&](const ScreenContext& s) { paint_trace(s.painter, two, CYAN, CYAN, 1, 1, 0.002f); }).empty());
    EXPECT_TRUE(painted_by([&](const ScreenContext& s) { paint_trace(s.painter, two, CYAN, CYAN, 1, 1, NAN); }).empty());
    // Strength above 1 is capped: the core keeps the colour.
    const auto m = meshes(painted_by([&](const ScreenContext& s) { paint_trace(s.painter, two, CYAN, CYAN, 1, 1, 3.0f); }));
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].vertices[1].color, CYAN);
}

TEST(PaintTrace, ShortSegmentPointsUpAndMiterStaysBounded) {
    // A segment shorter than 0.0001 takes the normal (0, -1): the outer
    // feather vertex sits straight above the point.
    const Pos2 tiny[] = {{20, 20}, {20.00005f, 20}};
    auto m = meshes(painted_by([&](const ScreenContext& s) { paint_trace(s.painter, tiny, CYAN, CYAN, 2, 1, 1); }));
    ASSERT_EQ(m.size(), 1u);
    // Half width 2 and feather 1 put the outer vertices 3 from the point: 20 - 3 = 17 and 20 + 3 =
    // 23. Y grows downwards, so 17 is the upper one.
    EXPECT_FLOAT_EQ(m[0].vertices[0].pos.x, 20.0f);
    EXPECT_FLOAT_EQ(m[0].vertices[0].pos.y, 17.0f);
    EXPECT_FLOAT_EQ(m[0].vertices[3].pos.y, 23.0f);

    // Miter length at the inner point of turns from gentle to a hairpin.
    const struct {
        Pos2 last;
        float factor;
    } turns[] = {
        {{20, 0}, 1.0f},                  // straight on
        {{10, 10}, std::sqrt(2.0f)},      // a right angle: 1 / cos 45°
        {{0, 1}, 1.65f},                  // a hairpin: capped
        {{0, 0}, 1.0f},                   // straight back: the incoming normal
    };
    // Half width 1 and no feather make a vertex's distance from its point the miter factor itself.
    // Vertex 4 is the first of the second point. The hairpin to (0, 1) would reach about 20
    // without the cap. Going straight back makes the two normals cancel, which leaves no direction
    // to average, hence the fallback.
    for (const auto& t : turns) {
        const Pos2 pts[] = {{0, 0}, {10, 0}, t.last};
        m = meshes(painted_by([&](const ScreenContext& s) { paint_trace(s.painter, pts, CYAN, CYAN, 1, 0, 1); }));
        ASSERT_EQ(m.size(), 1u);
        const float reach = m[0].vertices[4].pos.distance(pts[1]);
        EXPECT_NEAR(reach, t.factor, 1e-4f) << t.last.x << ',' << t.last.y;
    }
}

TEST(GlowPair, AFaintWidePassUnderTheCore) {
    const Pos2 pts[] = {{0, 10}, {30, 10}};
    const auto m = meshes(painted_by([&](const ScreenContext& s) { paint_screen_glow_pair(s, pts, CYAN, CYAN, 2.0f, 1.0f); }));
    // Mesh 0 is painted first and so lies under mesh 1. On a segment running to the right the
    // first vertex is below the line, at 10 + 4.988 = 14.988 for the glow.
    ASSERT_EQ(m.size(), 2u);
    // Glow: half width 0.7 · 0.84, feather 4.4, strength 0.24. Core: 0.84 and 0.9.
    EXPECT_NEAR(m[0].vertices[0].pos.y, 10.0f + 0.588f + 4.4f, 1e-4f);
    EXPECT_EQ(m[0].vertices[1].color, linear_fade(CYAN, 0.24f));
    EXPECT_NEAR(m[1].vertices[0].pos.y, 10.0f + 0.84f + 0.9f, 1e-4f);
    EXPECT_EQ(m[1].vertices[1].color, CYAN);
}

TEST(ScreenPolyline, FillsDownToTheBaselineFading) {
    const Pos2 pts[] = {{0, 5}, {10, 2}, {20, 8}};
    const auto m = meshes(painted_by([&](const ScreenContext& s) { paint_screen_polyline(s.painter, pts, CYAN, AMBER, 1.0f, -2.0f, 30.0f); }));
    ASSERT_EQ(m.size(), 1u);
    // Two vertices per point, the point itself and its foot on the baseline, so even indices are
    // on the line and odd ones on the baseline. Two segments of two triangles make the 12 indices.
    ASSERT_EQ(m[0].vertices.size(), 6u);
    EXPECT_EQ(m[0].indices.size(), 12u);
    EXPECT_EQ(m[0].vertices[0].color, CYAN);
    EXPECT_EQ(m[0].vertices[1].pos, (Pos2{0, 30}));
    EXPECT_EQ(m[0].vertices[1].color, Color32::TRANSPARENT) << "bottom strength clamped to 0";
    EXPECT_EQ(m[0].vertices[4].color, AMBER);
    EXPECT_EQ(m[0].vertices[2].color, quorv_kit::mix_color(CYAN, AMBER, 0.5f));
}

// A trace's mesh is kept and handed out again to the same call of the next
// frame while its inputs stay the same bits. Each case is painted after the
// one before it, so the kept mesh is always the last case's; what comes out
// must be what a thread that kept nothing paints.
TEST(KeptTraceMesh, IsTheMeshOfItsOwnInputs) {
    struct Case {
        bool polyline;
        std::vector<Pos2> points;
        Color32 b;
        float x, y, z;  // trace: half width, feather, strength; polyline: top, bottom, baseline
    };
    const std::vector<Pos2> base{{0, 0}, {10, 4}, {20, 1}, {30, 6}};
    std::vector<Pos2> moved = base;
    moved[2].y = 1.5f;
    std::vector<Pos2> signed_zero = base;
    // -0.0f == 0.0f holds, yet their bits differ, so to a comparison by bits this is another
    // input.
    signed_zero[0].x = -0.0f;
    const std::vector<Pos2> shorter(base.begin(), base.end() - 1);
    // Neighbours differ in as little as one argument, so leaving that one out of the comparison
    // would hand out the previous mesh. The first polyline repeats the points, colours and numbers
    // of the trace before it, which leaves the kind of call as the only difference.
    const Case cases[] = {
        {false, base, AMBER, 1.0f, 1.5f, 1.0f},        {false, base, AMBER, 1.0f, 1.5f, 1.0f},
        {false, moved, AMBER, 1.0f, 1.5f, 1.0f},       {false, signed_zero, AMBER, 1.0f, 1.5f, 1.0f},
        {false, shorter, AMBER, 1.0f, 1.5f, 1.0f},     {false, base, CYAN, 1.0f, 1.5f, 1.0f},
        {false, base, CYAN, 1.25f, 1.5f, 1.0f},        {false, base, CYAN, 1.25f, 2.0f, 1.0f},
        {false, base, CYAN, 1.25f, 2.0f, 0.5f},        {true, base, CYAN, 1.25f, 2.0f, 0.5f},
        {true, base, CYAN, 1.0f, 0.5f, 30.0f},         {true, base, CYAN, 1.0f, 0.5f, 31.0f},
        {false, base, AMBER, 1.0f, 1.5f, 1.0f},
    };
    auto paint = [](const Case& c) {
        return painted_by([&](const ScreenContext& s) {
            if (c.polyline) {
                paint_screen_polyline(s.painter, c.points, CYAN, c.b, c.x, c.y, c.z);
            } else {
                paint_trace(s.painter, c.points, CYAN, c.b, c.x, c.y, c.z);
            }
        });
    };
    // Keeps the previous case's mesh alive. Were it freed, a new mesh could get the same address
    // and equal pointers would prove nothing.
    std::shared_ptr<const toolkit::Mesh> last;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const std::vector<Shape> shapes = paint(cases[i]);
        std::vector<Shape> fresh;
        std::thread([&] { fresh = paint(cases[i]); }).join();
        const auto got = only<MeshShape>(shapes), want = only<MeshShape>(fresh);
        ASSERT_EQ(got.size(), 1u) << i;
        ASSERT_EQ(want.size(), 1u) << i;
        const toolkit::Mesh &g = *got[0].mesh, &w = *want[0].mesh;
        ASSERT_EQ(g.vertices.size(), w.vertices.size()) << i;
        EXPECT_EQ(std::memcmp(g.vertices.data(), w.vertices.data(), g.vertices.size() * sizeof(toolkit::Vertex)), 0) << i;
        EXPECT_EQ(g.indices, w.indices) << i;
        // The same inputs twice running: the same mesh, not a copy written again.
        if (i == 1) {
            EXPECT_EQ(got[0].mesh, last);
        }
        last = got[0].mesh;
    }
}

TEST(ScreenMarker, LitGlowsWithAWhiteCoreUnlitIsOneDimDisc) {
    auto discs = only<CircleShape>(painted_by([&](const ScreenContext& s) { paint_screen_marker(s, {5, 5}, 2.0f, CYAN); }, false));
    ASSERT_EQ(discs.size(), 1u);
    // The radii scale with the marker's 2.0: 0.8 times when unlit, and 2.4 and 1.4 times for the
    // two outer discs when lit.
    EXPECT_FLOAT_EQ(discs[0].radius, 1.6f);
    EXPECT_EQ(discs[0].fill, linear_fade(CYAN, 0.5f));
    discs = only<CircleShape>(painted_by([&](const ScreenContext& s) { paint_screen_marker(s, {5, 5}, 2.0f, CYAN); }, true));
    ASSERT_EQ(discs.size(), 3u);
    EXPECT_FLOAT_EQ(discs[0].radius, 4.8f);
    EXPECT_FLOAT_EQ(discs[1].radius, 2.8f);
    EXPECT_EQ(discs[2].fill, Color32::WHITE);
}

TEST(GlowDisc, FanOfTwentyEightSegments) {
    auto m = meshes(painted_by([&](const ScreenContext& s) { paint_glow_disc(s.painter, CYAN, 2.0f, {50, 50}, 10.0f); }));
    ASSERT_EQ(m.size(), 1u);
    // One centre vertex and two rings of 28. The inner ring takes 28 triangles and the band
    // between the rings 28 quads: 84 + 168 = 252 indices.
    EXPECT_EQ(m[0].vertices.size(), 1u + 2 * 28);
    EXPECT_EQ(m[0].indices.size(), 28u * 3 + 28u * 6);
    EXPECT_EQ(m[0].vertices[0].color, linear_fade(CYAN, 0.44f)) << "strength capped at 1";
    for (const auto& v : m[0].vertices) EXPECT_LE(v.pos.distance({50, 50}), 10.0f + 1e-4f);
    EXPECT_TRUE(painted_by([&](const ScreenContext& s) { paint_glow_disc(s.painter, CYAN, 1.0f, {5, 5}, 1.0f); }).empty());
    EXPECT_TRUE(painted_by([&](const ScreenContext& s) { paint_glow_disc(s.painter, CYAN, 0.002f, {5, 5}, 9.0f); }).empty());
}

TEST(FadeLine, NeedsRoomForTheInset) {
    const auto sheen = [](float width) {
        return meshes(painted_by([&](const ScreenContext& s) {
            paint_fade_line(s.painter, toolkit::Rect::from_min_size({100, 40}, {width, 30}), CYAN, 0.8f);
        }));
    };
    // An inset of 8 on each side would leave 4 of a width of 20, too short to draw, but leaves 5
    // of a width of 21, drawn from 108 to 113.
    EXPECT_TRUE(sheen(20.0f).empty());
    const auto m = sheen(21.0f);
    ASSERT_EQ(m.size(), 1u);
    float lo = 1e9f, hi = -1e9f, top = 1e9f, bottom = -1e9f;
    for (const auto& v : m[0].vertices) {
        lo = std::min(lo, v.pos.x), hi = std::max(hi, v.pos.x);
        top = std::min(top, v.pos.y), bottom = std::max(bottom, v.pos.y);
    }
    EXPECT_FLOAT_EQ(lo, 108.0f);
    EXPECT_FLOAT_EQ(hi, 113.0f);
    EXPECT_NEAR(top, 40.45f, 1e-4f);
    EXPECT_NEAR(bottom, 41.55f, 1e-4f);
    // Wide screens cap the inset at 18.
    const auto wide = sheen(400.0f);
    ASSERT_EQ(wide.size(), 1u);
    EXPECT_FLOAT_EQ(wide[0].vertices[0].pos.x, 118.0f);
    EXPECT_EQ(wide[0].vertices[2].color, linear_fade(CYAN, 0.8f));
}

TEST(Tube, GlowsAndHasAFilamentOnlyWhenLit) {
    const auto unlit = painted_by([&](const ScreenContext& s) { paint_tube(s.painter, 50, 80, 20, 40, 0.5f, false); });
    const auto lit = painted_by([&](const ScreenContext& s) { paint_tube(s.painter, 50, 80, 20, 40, 0.5f, true); });
    // When lit, the glow disc is the tube's one mesh and the halos its only circles, so an unlit
    // tube must have neither.
    EXPECT_TRUE(meshes(unlit).empty());
    EXPECT_TRUE(only<CircleShape>(unlit).empty());
    EXPECT_EQ(meshes(lit).size(), 1u) << "the glow disc";
    EXPECT_EQ(only<CircleShape>(lit).size(), 2u) << "a halo at each filament end";
    EXPECT_EQ(only<LineSegment>(lit).size(), 6u) << "filament, hot core twice, the stem and the reflection";
    EXPECT_EQ(only<LineSegment>(unlit).size(), 1u) << "the reflection";
}

// Bars of the acoustic screen: the second line of each band, from the span start.
std::vector<LineSegment> bars(const std::vector<Shape>& shapes) {
    // The lines come in pairs, one pair for each band, so indices 1, 3 and 5 are the bars. A
    // single line painted before them would shift the choice.
    const auto lines = only<LineSegment>(shapes);
    std::vector<LineSegment> out;
    for (std::size_t i = 1; i < lines.size(); i += 2) out.push_back(lines[i]);
    return out;
}

TEST(AcousticScreen, LabelsFromFiftyTwoPointsHigh) {
    const auto shoot = [](float height, std::array<float, 3> decays) {
        return painted_by([&](const ScreenContext& s) {
            ScreenContext sc = s;
            sc.rect = toolkit::Rect::from_min_size({10, 10}, {240, height});
            acoustic_screen(sc, decays);
        });
    };
    const auto low = shoot(51.0f, {0.01f, 1.0f, 40.0f});
    EXPECT_TRUE(only<TextShape>(low).empty());
    ASSERT_EQ(only<CircleShape>(low).size(), 3u);
    const auto b = bars(low);
    ASSERT_EQ(b.size(), 3u);
    // Without labels the span is the screen less 8 on each side.
    EXPECT_FLOAT_EQ(b[0].points[0].x, 18.0f);
    EXPECT_FLOAT_EQ(b[0].points[1].x, 18.0f) << "0.01 s clamps to 0.03 s: no length";
    EXPECT_FLOAT_EQ(b[2].points[1].x, 242.0f) << "40 s clamps to 32 s: the full span";
    // The scale is logarithmic from 0.03 s to 32 s. For 1 s that is ln(33.3) / ln(1067) = 3.507 /
    // 6.972 = 0.503 of 224 points, so the bar ends near x = 130.7.
    EXPECT_NEAR(b[1].points[1].x, 18.0f + 224.0f * float(std::log(1.0 / 0.03) / std::log(32.0 / 0.03)), 1e-3f);
    EXPECT_FLOAT_EQ(b[1].points[0].y, 10.0f + 51.0f / 2.0f);
    EXPECT_FLOAT_EQ(only<CircleShape>(low)[0].radius, std::clamp(0.046f * 51.0f, 1.6f, 3.7f));

    const auto high = shoot(52.0f, {0.01f, 1.0f, 40.0f});
    EXPECT_EQ(only<TextShape>(high).size(), 6u) << "three names and three times";
    const auto hb = bars(high);
    ASSERT_EQ(hb.size(), 3u);
    EXPECT_GT(hb[0].points[0].x, 18.0f + 6.0f) << "the span starts after the widest name";
    EXPECT_LT(hb[2].points[1].x, 242.0f - 6.0f) << "and ends before the widest time";
}

TEST(AcousticScreen, BandColoursDimWhenUnlit) {
    const auto lines = [](bool lit) {
        return bars(painted_by([&](const ScreenContext& s) {
            ScreenContext sc = s;
            sc.rect = toolkit::Rect::from_min_size({0, 0}, {200, 40});
            acoustic_screen(sc, {1.0f, 1.0f, 1.0f});
        }, lit));
    };
    const auto lit = lines(true), unlit = lines(false);
    EXPECT_EQ(lit[0].stroke.color, gamma_fade(AMBER, 0.94f)) << "bass in the secondary colour";
    EXPECT_EQ(lit[1].stroke.color, gamma_fade(CYAN, 0.94f));
    // The third band is dimmed twice, by 0.72 and then by the lit factor. The expected colour
    // repeats both steps, because a single fade by their product could round to another colour.
    EXPECT_EQ(lit[2].stroke.color, gamma_fade(gamma_fade(CYAN, 0.72f), 0.94f));
    EXPECT_EQ(unlit[1].stroke.color, gamma_fade(CYAN, 0.52f));
}

}  // namespace

}  // namespace oled_screen_test
