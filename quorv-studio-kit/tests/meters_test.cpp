/*
 * Checks level meters and readout tiles, first as numbers and then as painted shapes. The
 * conversion tests pin clamping and the clip flag. The widget tests paint through draw, which
 * keeps just the shapes the meter added, and then pick bars, lamp and glow out by exact fill
 * colour using fills. A change of theme colour or fade factor in the widget therefore shows up
 * here as a missing shape.
 */
#include "quorv_studio_kit/meters.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "../../quorv-kit/tests/support/kit_frames.hpp"
#include "quorv_kit/text.hpp"
#include "quorv_studio_kit/color.hpp"

namespace meters_test {

using namespace quorv_studio_kit;
using kit_test::only;
using toolkit::Color32;
using toolkit::Rect;
using toolkit::shape::LineSegment;
using toolkit::shape::RectShape;

namespace {

// A level maps as (dB + 60) / 60, clamped to 0..1, so -6 dB gives 0.9. The clip flag turns on
// between -0.06 and -0.05 dB. A level of -12 over a peak of -24 is cut from 0.8 to the peak's 0.6,
// and a non-finite input counts as 0, even a peak of plus infinity.
TEST(MeterFromDb, FractionsOfSixtyDecibelsAndTheClipLamp) {
    const struct {
        float level_db, peak_db, level, peak;
        bool clip;
    } cases[] = {
        {-60, -60, 0, 0, false},
        {-90, -70, 0, 0, false},
        {-30, -6, 0.5f, 0.9f, false},
        {-6, -0.05f, 0.9f, 59.95f / 60.0f, true},
        {-6, -0.06f, 0.9f, 59.94f / 60.0f, false},
        {0, 6, 1, 1, true},
        {-12, -24, 0.6f, 0.6f, false},  // the level no higher than the peak
        {NAN, INFINITY, 0, 0, false},
        {-INFINITY, NAN, 0, 0, false},
    };
    for (const auto& c : cases) {
        const LevelMeter m = meter_from_db(c.level_db, c.peak_db);
        EXPECT_FLOAT_EQ(m.level, c.level) << c.level_db << ' ' << c.peak_db;
        EXPECT_FLOAT_EQ(m.peak, c.peak) << c.level_db << ' ' << c.peak_db;
        EXPECT_EQ(m.clip, c.clip) << c.level_db << ' ' << c.peak_db;
        EXPECT_LE(m.level, m.peak);
        EXPECT_FALSE(m.hold);
        EXPECT_FALSE(m.vertical);
    }
}

TEST(LevelMeterCreate, ClampsAndKeepsTheLevelUnderThePeak) {
    const struct {
        float level, peak, want_level, want_peak;
        bool clip;
    } cases[] = {
        {0.3f, 0.6f, 0.3f, 0.6f, false}, {0.8f, 0.5f, 0.5f, 0.5f, false}, {-1, 2, 0, 1, true},
        {NAN, NAN, 0, 0, false},         {0.99f, 0.995f, 0.99f, 0.995f, true}, {1, 0.994f, 0.994f, 0.994f, false},
    };
    for (const auto& c : cases) {
        const LevelMeter m = LevelMeter::create(c.level, c.peak);
        EXPECT_FLOAT_EQ(m.level, c.want_level) << c.level << ' ' << c.peak;
        EXPECT_FLOAT_EQ(m.peak, c.want_peak) << c.level << ' ' << c.peak;
        EXPECT_EQ(m.clip, c.clip) << c.level << ' ' << c.peak;
        EXPECT_FLOAT_EQ(m.length, 160.0f);
        EXPECT_FLOAT_EQ(m.thickness, 12.0f);
    }
}

// The rectangle the meter reported, and the shapes it painted.
struct Drawn {
    Rect area;
    std::vector<toolkit::Shape> shapes;
};

// Runs two frames and returns the second, as each pass overwrites the result. Shapes already
// painted before the meter are counted first and left out, so front() and back() of the list
// belong to the meter itself.
Drawn draw(const LevelMeter& meter, const quorv_kit::Theme& theme = quorv_kit::dark_theme()) {
    toolkit::test::Frames f;
    Drawn d;
    for (int frame = 0; frame < 2; ++frame) {
        kit_test::draw_frame(f, theme, [&](toolkit::Ui& ui) {
            const std::size_t before = kit_test::painted(ui.ctx()).size();
            d.area = level_meter(ui, meter).rect;
            const auto all = kit_test::painted(ui.ctx());
            d.shapes.assign(all.begin() + std::ptrdiff_t(before), all.end());
        });
    }
    return d;
}

// Filled rectangles in a colour.
std::vector<Rect> fills(const Drawn& d, Color32 colour) {
    std::vector<Rect> out;
    for (const RectShape& r : only<RectShape>(d.shapes)) {
        if (r.fill == colour) out.push_back(r.rect);
    }
    return out;
}

// One meter is changed step by step, so each check builds on the settings before it. A label adds
// its text width plus 8; a label_width of 90 replaces that sum and gives 160 + 90 = 250. Upright,
// the label adds 16 to the length instead: 176.
TEST(LevelMeterWidget, WidthsWithAndWithoutALabel) {
    LevelMeter m = LevelMeter::create(0.5f, 0.7f);
    EXPECT_FLOAT_EQ(draw(m).area.width(), 160.0f);
    EXPECT_FLOAT_EQ(draw(m).area.height(), 14.0f) << "at least 14 high";
    m.label = "In";
    toolkit::test::Frames f;
    float text = 0.0f;
    kit_test::draw_frame(f, quorv_kit::dark_theme(), [&](toolkit::Ui& ui) { text = quorv_kit::label_width(ui, "In", 10.5f); });
    // A text width of zero would let the next check pass without any label being measured.
    ASSERT_GT(text, 0.0f);
    EXPECT_NEAR(draw(m).area.width(), 160.0f + text + 8.0f, 0.01f);
    m.label_width = 90.0f;
    EXPECT_FLOAT_EQ(draw(m).area.width(), 250.0f) << "the wider label column wins";
    m.vertical = true;
    m.thickness = 10.0f;
    EXPECT_FLOAT_EQ(draw(m).area.width(), 16.0f);
    EXPECT_FLOAT_EQ(draw(m).area.height(), 176.0f) << "the label sits below";
}

TEST(LevelMeterWidget, ZonesPeakBehindLevelAndClipLamp) {
    const quorv_kit::Theme th = quorv_kit::dark_theme();
    LevelMeter m = LevelMeter::create(0.95f, 1.0f);  // level into the danger zone, peak full: lamp lit
    const Drawn d = draw(m, th);
    // The track ends 7 before the right edge, leaving a gap of 2 and the 5 wide lamp. Shrinking
    // 153 x 12 by 1.5 on each side leaves an inner width of 150, so the zones end at 108 and 135
    // and the level at 142.5.
    const Rect inner = Rect::from_min_max({d.area.left(), d.area.top() + 1}, {d.area.left() + 153, d.area.bottom() - 1}).shrink(1.5f);
    const auto success = fills(d, th.success), warning = fills(d, th.warning), danger = fills(d, th.danger);
    ASSERT_EQ(success.size(), 1u);
    ASSERT_EQ(warning.size(), 1u);
    ASSERT_EQ(danger.size(), 2u) << "the level's danger zone and the lamp";
    EXPECT_NEAR(success[0].right(), inner.left() + 0.72f * inner.width(), 1e-3f);
    EXPECT_NEAR(warning[0].right(), inner.left() + 0.9f * inner.width(), 1e-3f);
    EXPECT_NEAR(danger[0].right(), inner.left() + 0.95f * inner.width(), 1e-3f);
    EXPECT_FLOAT_EQ(danger[1].width(), 5.0f);
    EXPECT_FLOAT_EQ(danger[1].right(), d.area.right());
    EXPECT_EQ(fills(d, linear_fade(th.danger, 0.34f)).size(), 1u) << "the faint peak bar under it";
    EXPECT_EQ(fills(d, gamma_fade(th.danger, 0.32f)).size(), 1u) << "the lamp's glow";
    // Only the flag is cleared while the peak stays at 1, which shows that the lamp follows clip
    // and not the peak.
    m.clip = false;
    EXPECT_TRUE(fills(draw(m, th), gamma_fade(th.danger, 0.32f)).empty());
}

TEST(LevelMeterWidget, LevelAbovePeakDrawsNoLongerThanThePeak) {
    const quorv_kit::Theme th = quorv_kit::light_theme();
    const auto level_bar = [&](float level, float peak) { return fills(draw(LevelMeter::create(level, peak), th), th.success); };
    // The reference is the faint peak bar of a meter with no level. Both bars end at 0.4, inside
    // the first zone, so each is a single rectangle and they can be compared directly.
    const auto over = level_bar(0.9f, 0.4f), peak = fills(draw(LevelMeter::create(0.0f, 0.4f), th), linear_fade(th.success, 0.34f));
    ASSERT_EQ(over.size(), 1u);
    ASSERT_EQ(peak.size(), 1u);
    EXPECT_EQ(over[0], peak[0]);
}

// The marker must be absent at exactly 0.01. The other values fall on either side of the zone
// limits 0.72 and 0.9, and the marker is recognised by its 1.5 stroke width.
TEST(LevelMeterWidget, HoldMarkerFromAboveOnePercentInItsZoneColour) {
    const quorv_kit::Theme th = quorv_kit::dark_theme();
    const struct {
        float hold;
        std::optional<Color32> colour;
    } cases[] = {{0.01f, std::nullopt}, {0.5f, th.success}, {0.8f, th.warning}, {0.95f, th.danger}};
    for (const auto& c : cases) {
        LevelMeter m = LevelMeter::create(0.0f, 0.0f);
        m.hold = c.hold;
        std::vector<LineSegment> holds;
        for (const LineSegment& l : only<LineSegment>(draw(m, th).shapes)) {
            if (l.stroke.width == 1.5f) holds.push_back(l);
        }
        ASSERT_EQ(holds.size(), c.colour ? 1u : 0u) << c.hold;
        if (c.colour) {
            EXPECT_EQ(holds[0].stroke.color, *c.colour) << c.hold;
        }
    }
}

// The track is the length less 7 but at least 8: length 20 gives 13, and length 10 gives 8 instead
// of 3. The lamp keeps its 5 points either way.
TEST(LevelMeterWidget, ShortMeterKeepsTrackAndLamp) {
    for (const bool vertical : {false, true}) {
        for (const float length : {20.0f, 10.0f}) {
            LevelMeter m = LevelMeter::create(0.5f, 0.5f);
            m.length = length;
            m.vertical = vertical;
            const Drawn d = draw(m);
            const auto rects = only<RectShape>(d.shapes);
            ASSERT_FALSE(rects.empty());
            const Rect track = rects.front().rect;  // painted first
            const Rect lamp = rects.back().rect;    // painted last
            const float along = vertical ? track.height() : track.width();
            EXPECT_FLOAT_EQ(along, std::max(8.0f, length - 7.0f)) << vertical << ' ' << length;
            EXPECT_FLOAT_EQ(vertical ? lamp.height() : lamp.width(), 5.0f) << vertical << ' ' << length;
        }
    }
}

TEST(LevelMeterWidget, VerticalGrowsFromTheBottom) {
    const quorv_kit::Theme th = quorv_kit::dark_theme();
    LevelMeter m = LevelMeter::create(0.5f, 0.5f);
    m.vertical = true;
    m.length = 100.0f;
    const Drawn d = draw(m, th);
    const auto bar = fills(d, th.success);
    ASSERT_EQ(bar.size(), 1u);
    EXPECT_FLOAT_EQ(bar[0].bottom(), d.area.bottom() - 1.5f);
    // Of the 100 points, 7 go to the lamp end and 1.5 to the inset at each end of the track,
    // leaving 90; a level of 0.5 fills the lower 45.
    const float inner = 100.0f - 7.0f - 3.0f;
    EXPECT_NEAR(bar[0].top(), d.area.bottom() - 1.5f - 0.5f * inner, 1e-3f);
    // Horizontal ticks every 7 points from the bottom.
    std::size_t ticks = 0;
    // Equal y values mark a horizontal line; each one adds 1 to the count.
    for (const LineSegment& l : only<LineSegment>(d.shapes)) ticks += l.points[0].y == l.points[1].y;
    // With 90 inside, ceil(88 / 7) - 1 = 12 ticks, at 7, 14 and so on up to 84.
    EXPECT_EQ(ticks, std::size_t(std::ceil((inner - 2.0f) / 7.0f)) - 1);
}

// A tile is half of the width less the gap of 5, but at least 46. At 60 that would be 27.5, so
// both tiles take 46 and the pair runs wider than its area. A single tile still takes only its
// half: (301 - 5) / 2 = 148.
TEST(ReadoutPair, TilesNarrowAreasAndAlarm) {
    const quorv_kit::Theme th = quorv_kit::dark_theme();
    const auto tiles = [&](float width, bool second, bool alarm) {
        toolkit::test::Frames f;
        std::vector<RectShape> out;
        for (int frame = 0; frame < 2; ++frame) {
            kit_test::draw_frame(f, th, [&](toolkit::Ui& ui) {
                ui.set_max_width(width);
                const std::size_t before = kit_test::painted(ui.ctx()).size();
                readout_pair(ui, "Level", "-12.0 dB", second ? std::optional<std::string_view>("GR") : std::nullopt,
                             "3.1 dB", alarm);
                const auto all = kit_test::painted(ui.ctx());
                out = only<RectShape>({all.begin() + std::ptrdiff_t(before), all.end()});
            });
        }
        return out;
    };
    auto t = tiles(60.0f, true, false);
    ASSERT_EQ(t.size(), 2u);
    EXPECT_FLOAT_EQ(t[0].rect.width(), 46.0f);
    EXPECT_FLOAT_EQ(t[1].rect.width(), 46.0f);
    EXPECT_FLOAT_EQ(t[1].rect.left(), t[0].rect.right() + 5.0f);
    EXPECT_FLOAT_EQ(t[0].rect.height(), 34.0f);
    t = tiles(301.0f, false, true);
    ASSERT_EQ(t.size(), 1u) << "no second label, no second tile";
    EXPECT_FLOAT_EQ(t[0].rect.width(), 148.0f);
    t = tiles(300.0f, true, true);
    ASSERT_EQ(t.size(), 2u);
    // The alarm recolours the second tile's outline and leaves the first one alone.
    EXPECT_EQ(t[0].stroke.color, linear_fade(th.border, 0.72f));
    EXPECT_EQ(t[1].stroke.color, linear_fade(th.danger, 0.7f));
}

}  // namespace

}  // namespace meters_test
