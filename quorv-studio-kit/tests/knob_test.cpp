/*
 * Checks the knob from its numbers up to its painted output. The first three tests run tables and
 * single calls through the helpers for span, ticks, geometry and arc segments. The last two paint
 * whole knobs in a test frame, one watching the caption output and one the vertices of the
 * resulting meshes.
 */
#include "quorv_studio_kit/knob.hpp"

#include <gtest/gtest.h>

#include <numbers>

#include "quorv_kit/theme.hpp"
#include "test_support/ui_frames.hpp"

namespace knob_test {

using namespace quorv_studio_kit;

namespace {

constexpr float PI = std::numbers::pi_v<float>;

// The dial sweeps 3π/2, about 4.71 rad, so 0.004 past the centre is 0.0188 rad and stays under the
// 0.02 limit. Unipolar knobs start their span between 0.003 and 0.004. Ticks sit at tenths of the
// range: 0.62 with centre 0.5 covers 0.5 and 0.6, hence two lit.
TEST(Knob, SpanAndTicks) {
    const struct {
        const char* what;
        float value, centre;
        bool bipolar;
        bool span;
        int lit_ticks;
    } cases[] = {
        {"bipolar at its centre", 0.5f, 0.5f, true, false, 0},
        {"bipolar just past centre, within 0.02 rad", 0.5f + 0.004f, 0.5f, true, false, 0},
        {"bipolar right of centre", 0.62f, 0.5f, true, true, 2},  // ticks 5 and 6
        {"bipolar left of centre", 0.3f, 0.5f, true, true, 3},    // ticks 3, 4 and 5
        {"unipolar at 0.003", 0.003f, 0.0f, false, false, 0},
        {"unipolar at 0", 0.0f, 0.0f, false, false, 0},
        {"unipolar just above", 0.004f, 0.0f, false, true, 1},
        {"unipolar at 1", 1.0f, 0.0f, false, true, 11},
    };
    for (const auto& c : cases) {
        const auto span = knob_span(c.value, c.centre, c.bipolar);
        EXPECT_EQ(span.has_value(), c.span) << c.what;
        int lit = 0;
        for (int i = 0; i <= 10; ++i) lit += knob_tick_lit(i, span);
        EXPECT_EQ(lit, c.lit_ticks) << c.what;
    }
    const auto full = knob_span(1.0f, 0.0f, false);
    ASSERT_TRUE(full);
    // The sweep runs from -5π/4 to π/4; its midpoint, -π/2, points up because y grows downwards.
    EXPECT_FLOAT_EQ(full->start, -5.0f * PI / 4.0f);
    EXPECT_FLOAT_EQ(full->end, PI / 4.0f);
    EXPECT_FLOAT_EQ(knob_angle(0.5f), -PI / 2.0f) << "the middle points straight up";
}

// The arc radius is half the diameter less 2, and the body is 5.4 smaller with a floor of 9.
// Diameter 44 gives 20 and 14.6; diameter 32 would give 8.6 and is raised to 9. The ring is absent
// at 9 and present from 11.6 in this table.
TEST(Knob, BodyRadiusFloorAndInnerRing) {
    const struct {
        float diameter, arc, body;
        bool ring;
    } cases[] = {
        {30.0f, 13.0f, 9.0f, false},  // floored
        {32.0f, 14.0f, 9.0f, false},
        {44.0f, 20.0f, 14.6f, true},
        {38.0f, 17.0f, 11.6f, true},
    };
    for (const auto& c : cases) {
        const KnobGeometry g = knob_geometry(Rect::from_min_size({0, 0}, {60, 80}), 16.0f, c.diameter);
        EXPECT_FLOAT_EQ(g.arc_radius, c.arc) << c.diameter;
        EXPECT_NEAR(g.body_radius, c.body, 1e-4f) << c.diameter;
        EXPECT_EQ(knob_has_inner_ring(g.body_radius), c.ring) << c.diameter;
        EXPECT_EQ(g.centre, (Pos2{30.0f, 16.0f + c.diameter / 2.0f + 2.0f}));
    }
}

// Radius 20 over the full sweep would need 52 segments and is capped at 42; a tiny arc or a NaN
// radius gets the minimum of 6.
TEST(Knob, ArcSegmentsStayBetween6And42) {
    const float sweep = KNOB_SWEEP_END - KNOB_SWEEP_START;
    EXPECT_EQ(arc_segments(13.0f, 0.0f, 0.05f), 6);
    EXPECT_EQ(arc_segments(13.0f, KNOB_SWEEP_START, KNOB_SWEEP_END), 34);  // ceil(0.55·13·3π/2) = 34
    EXPECT_EQ(arc_segments(20.0f, KNOB_SWEEP_START, KNOB_SWEEP_END), 42);
    EXPECT_EQ(arc_segments(200.0f, 0.0f, sweep), 42);
    EXPECT_EQ(arc_segments(std::numeric_limits<float>::quiet_NaN(), 0.0f, 1.0f), 6);
}

TEST(Knob, TheFullCaptionComesBackOnlyWhenCut) {
    toolkit::test::Frames f;
    if (!f.ctx.set_fonts(toolkit::FontDefinitions::system_default())) GTEST_SKIP() << "no system font to measure with";
    // The "untouched" strings tell an output that was left alone from one that was written, even
    // with an empty text.
    std::string out_short = "untouched", out_long, out_two_rows = "untouched", out_two_rows_cut;
    f.frame([&](const toolkit::Context& ctx) {
        const toolkit::Painter painter = toolkit::layer_painter(ctx, toolkit::LayerId::background());
        const quorv_kit::Theme th = quorv_kit::light_theme();
        const Rect rect = Rect::from_min_size({0, 0}, {64, 90});
        KnobPaint k;
        k.text_width = 56.0f;
        k.caption_color = th.text_muted;
        k.caption = "Gain";
        paint_knob(painter, rect, th, k, &out_short);
        k.caption = "Low Shelf Frequency";
        paint_knob(painter, rect, th, k, &out_long);
        // The same KnobPaint is reused, so the two-row setting also holds for the last caption,
        // which is too long even for two rows.
        k.two_row_caption = true;
        k.caption = "Low Shelf";
        paint_knob(painter, rect, th, k, &out_two_rows);
        k.caption = "Low Shelf Frequency Band Width Gain";
        paint_knob(painter, rect, th, k, &out_two_rows_cut);
    });
    EXPECT_EQ(out_short, "untouched");
    EXPECT_EQ(out_long, "Low Shelf Frequency");
    EXPECT_EQ(out_two_rows, "untouched");
    EXPECT_EQ(out_two_rows_cut, "Low Shelf Frequency Band Width Gain");
}

}  // namespace

namespace {

TEST(Knob, PositionsThatAreNotNumbersStillPaintOnTheDial) {
    toolkit::test::Frames f;
    const toolkit::FullOutput& out = f.frame([&](const toolkit::Context& ctx) {
        const toolkit::Painter painter = toolkit::layer_painter(ctx, toolkit::LayerId::background());
        KnobPaint k;
        k.value = std::numeric_limits<float>::quiet_NaN();
        k.centre = std::numeric_limits<float>::infinity();
        // Bipolar brings the infinite centre into the span along with the NaN value.
        k.bipolar = true;
        paint_knob(painter, Rect::from_min_size({0, 0}, {64, 90}), quorv_kit::dark_theme(), k);
    });
    std::size_t vertices = 0;
    for (const toolkit::ClippedPrimitive& p : out.primitives) {
        for (const toolkit::Vertex& v : std::get<toolkit::Mesh>(p.primitive).vertices) {
            ASSERT_TRUE(std::isfinite(v.pos.x) && std::isfinite(v.pos.y));
            ++vertices;
        }
    }
    // Without a minimum count, a knob that painted nothing would pass the finiteness loop.
    EXPECT_GT(vertices, 100u);
}

}  // namespace

}  // namespace knob_test
