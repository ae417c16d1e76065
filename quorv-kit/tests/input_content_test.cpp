// The small input contents: the menu row's hit area and the typed count.
#include "quorv_kit/input_content.hpp"

#include <gtest/gtest.h>

#include "support/kit_frames.hpp"

namespace input_content_test {

using namespace quorv_kit;
using kit_test::only;
using kit_test::painted;
using toolkit::Ui;
using toolkit::test::Frames;
namespace shape = toolkit::shape;

TEST(InputContent, TypedCountJoinsBothLengths) {
    EXPECT_EQ(typed_count(5, 12), "5 / 12");
    EXPECT_EQ(typed_count(0, 0), "0 / 0");
    // The largest 64-bit unsigned value has 20 digits, so a count passed through a signed or
    // narrower type would print something else here.
    EXPECT_EQ(typed_count(18446744073709551615ull, 18446744073709551615ull),
              "18446744073709551615 / 18446744073709551615");
}

TEST(InputContent, ADisabledMenuRowStillTakesItsRectButNoClicks) {
    Frames f;
    toolkit::Rect rect;
    toolkit::Response response;
    const auto draw = [&](bool enabled) {
        kit_test::draw_frame(f, light_theme(), [&](Ui& ui) {
            ui.scope([&](Ui& region) { std::tie(rect, response) = menu_row_hit_area(region, enabled, 180.0f, 26.0f); });
        });
    };
    // The first draw yields the rect to aim at. A click made between frames is read by the next
    // draw, so the response is checked only after drawing again.
    draw(false);
    EXPECT_FLOAT_EQ(rect.width(), 180.0f);
    EXPECT_FLOAT_EQ(rect.height(), 26.0f);
    f.click(rect.center());
    draw(false);
    EXPECT_FALSE(response.clicked());
    // Drawn enabled once before the click, so the click meets a row that already stands there in
    // that state.
    draw(true);
    f.click(rect.center());
    draw(true);
    EXPECT_TRUE(response.clicked());
}

}  // namespace input_content_test
