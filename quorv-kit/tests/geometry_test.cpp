/*
 * Checks the font and geometry helpers against values worked out by hand. Each test builds its own
 * input and shares no state, so the tests can run in any order. Expected corner and arc values
 * come from circle formulas, not from calling the helpers a second time.
 */
#include "quorv_kit/geometry.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace geometry_test {

using namespace quorv_kit;
using toolkit::FontFamily;
using toolkit::FontId;
using toolkit::Style;
using toolkit::TextStyle;

// The size comes from the argument and the style supplies only the family, so Heading's 18 points
// give way to 22. The family falls back from Heading to Body to proportional, and an override
// lends its family but not its 9 points.
TEST(Geometry, HeadingFontFallsBackThroughTheStyle) {
    Style s;
    s.text_styles = {{TextStyle::Heading, {18.0f, FontFamily::named("Display")}}, {TextStyle::Body, {12.0f, FontFamily::monospace()}}};
    EXPECT_EQ(heading_font(s, 22.0f), (FontId{22.0f, FontFamily::named("Display")}));
    s.text_styles.erase(TextStyle::Heading);
    EXPECT_EQ(heading_font(s, 15.5f), (FontId{15.5f, FontFamily::monospace()}));
    s.text_styles.clear();
    EXPECT_EQ(heading_font(s, 14.0f), (FontId{14.0f, FontFamily::proportional()}));
    s.override_font = FontId{9.0f, FontFamily::named("Override")};
    EXPECT_EQ(heading_font(s, 16.5f), (FontId{16.5f, FontFamily::named("Override")}));
}

TEST(Geometry, RoundedCornerInset) {
    struct Case {
        float top_distance, bottom_distance, top_radius, bottom_radius, expected;
    };
    // At distance d inside a corner of radius r the inset is r - sqrt(r*r - (r-d)*(r-d)): for d =
    // 4, r = 8 that is 8 - sqrt(64 - 16). In the last row the top gives about 4.13 and the bottom
    // 1.35, so the top wins.
    const Case cases[] = {
        {0.0f, 20.0f, 8.0f, 8.0f, 8.0f},                         // on the top edge
        {8.0f, 8.0f, 8.0f, 8.0f, 0.0f},                          // past both corners
        {0.0f, 0.0f, 0.2f, 0.2f, 0.0f},                          // square corners
        {4.0f, 20.0f, 8.0f, 0.0f, 8.0f - std::sqrt(48.0f)},      // inside the top corner
        {20.0f, 2.0f, 8.0f, 6.0f, 6.0f - std::sqrt(20.0f)},      // inside the bottom corner only
        {1.0f, 1.0f, 8.0f, 4.0f, 8.0f - std::sqrt(15.0f)},       // the larger of the two
    };
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(rounded_corner_inset(c.top_distance, c.bottom_distance, c.top_radius, c.bottom_radius), c.expected)
            << c.top_distance << " " << c.bottom_distance;
    }
}

TEST(Geometry, ArcAndOffsetPoints) {
    // The last three arguments are the step count and the first and last step, both inclusive, so
    // 0 to 16 gives 17 points.
    const auto arc = arc_points({10, 10}, 5.0f, 0.0f, float(std::numbers::pi), 16, 0, 16);
    ASSERT_EQ(arc.size(), 17u);
    EXPECT_FLOAT_EQ(arc.front().x, 15.0f);
    EXPECT_NEAR(arc.back().x, 5.0f, 1e-5f);  // the last at start + sweep
    EXPECT_NEAR(arc.back().y, 10.0f, 1e-5f);
    EXPECT_EQ(arc_points({0, 0}, 1.0f, 0.0f, 1.0f, 4, 2, 3).size(), 2u);
    EXPECT_TRUE(arc_points({0, 0}, 1.0f, 0.0f, 1.0f, 0, 0, 3).empty());

    EXPECT_EQ(offset_points({{1, 2}, {3, 4}}, {10, -1}), (std::vector<Pos2>{{11, 1}, {13, 3}}));
    EXPECT_TRUE(offset_points({}, {1, 1}).empty());
}

}  // namespace geometry_test
