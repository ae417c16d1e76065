// Hover text on enabled and disabled widgets: each kind shows only on its own
// kind of widget, after the same resting delay.
#include <gtest/gtest.h>

#include "test_support/ui_frames.hpp"
#include "toolkit/area.hpp"
#include "toolkit/fonts.hpp"
#include "toolkit/widgets.hpp"

namespace hover_text_test {

using namespace toolkit;
using test::Frames;

// Whether a text is showing is read from the area state kept under id.with("tooltip"), while the
// returned Response tells what the widget itself reports.
TEST(HoverText, DisabledTextShowsOnlyOnADisabledWidgetAndPlainTextOnlyOnAnEnabledOne) {
    struct Case {
        const char* name;
        bool widget_enabled;
        bool disabled_text;  // on_disabled_hover_text instead of on_hover_text
        bool shown;
    };
    const Case cases[] = {
        {"enabled, plain text", true, false, true},
        {"enabled, disabled text", true, true, false},
        {"disabled, plain text", false, false, false},
        {"disabled, disabled text", false, true, true},
    };
    for (const Case& c : cases) {
        // A fresh Frames for each case keeps the hover time and area state of one case out of the
        // next.
        Frames f;
        const Id id = Id::from_text("btn");
        Response seen;
        auto ui_fn = [&](const Context& ctx) {
            Ui ui = Ui::root(ctx);
            ui.add_enabled_ui(c.widget_enabled, [&](Ui& inner) {
                const Response r = inner.interact(Rect::from_min_size({10, 10}, {50, 20}), id, Sense::click_only());
                seen = c.disabled_text ? on_disabled_hover_text(inner, r, "Why not") : on_hover_text(inner, r, "Help");
            });
        };
        f.move({20, 20});
        f.frame(ui_fn);
        // The pointer rests at (20, 20), inside the widget's (10, 10)-(60, 30). This frame's 0.2
        // is still within the delay; the next 0.4 carries the rest past it.
        f.frame(ui_fn, 0.2);
        EXPECT_FALSE(area_state(f.ctx, id.with("tooltip"))) << c.name << ": before the delay";
        f.frame(ui_fn, 0.4);
        EXPECT_TRUE(seen.hovered) << c.name;
        // The response carries the hover text in all four cases, also where no tooltip appears, so
        // this value does not tell whether the text is on screen.
        EXPECT_EQ(seen.hover_text.has_value(), true) << c.name;
        EXPECT_EQ(area_state(f.ctx, id.with("tooltip")).has_value(), c.shown) << c.name;
    }
}

TEST(HoverText, NearTheRightEdgeTheTextKeepsItsWidthAndStaysOnScreen) {
    // The same text shown at the left and against the right edge: the second
    // moves left, as wide as the first, instead of wrapping into a column.
    const std::string text = "Audition a studio bass DI groove through the live rack";
    std::optional<AreaState> shown[2];
    // The widget is 20 wide and centred on the pointer, so at 790 it spans 780 to 800 and touches
    // the right edge.
    const float xs[2] = {20.0f, 790.0f};
    for (int k = 0; k < 2; ++k) {
        Frames f;
        if (!f.ctx.set_fonts(FontDefinitions::system_default())) GTEST_SKIP() << "no system font to measure with";
        const Id id = Id::from_text("btn");
        auto ui_fn = [&](const Context& ctx) {
            Ui ui = Ui::root(ctx);
            const Response r = ui.interact(Rect::from_min_size({xs[k] - 10.0f, 10}, {20, 20}), id, Sense::click_only());
            on_hover_text(ui, r, text);
        };
        f.move({xs[k], 20});
        f.frame(ui_fn);
        f.frame(ui_fn, 0.7);
        f.frame(ui_fn);
        f.frame(ui_fn);
        shown[k] = area_state(f.ctx, id.with("tooltip"));
        // Both optionals must be filled before the comparisons below dereference them; ASSERT
        // leaves the test otherwise.
        ASSERT_TRUE(shown[k] && shown[k]->size) << k;
    }
    EXPECT_FLOAT_EQ(shown[1]->size->x, shown[0]->size->x);
    EXPECT_FLOAT_EQ(shown[1]->size->y, shown[0]->size->y);
    EXPECT_GT(shown[0]->size->x, 200.0f) << "the text lies on one line";
    EXPECT_LE(shown[1]->pivot_pos.x + shown[1]->size->x, 800.0f);
    EXPECT_GE(shown[1]->pivot_pos.x, 0.0f);
}

}  // namespace hover_text_test
