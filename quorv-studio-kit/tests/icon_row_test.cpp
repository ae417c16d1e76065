/*
 * Checks what disabling does to the icon row and the hover button: clicks stop, hover text
 * remains, and the state does not leak to neighbours. Both tests build a root Ui inside test
 * frames and read the returned responses.
 */
#include "quorv_studio_kit/icon_row.hpp"

#include <gtest/gtest.h>

#include "quorv_kit/theme.hpp"
#include "test_support/ui_frames.hpp"
#include "toolkit/area.hpp"

namespace icon_row_test {

using namespace quorv_studio_kit;
using toolkit::test::Frames;

namespace {

TEST(IconRow, ADisabledRowTakesNoClickButShowsItsHoverText) {
    for (const bool enabled : {true, false}) {
        Frames f;
        Response row;
        auto ui_fn = [&](const toolkit::Context& ctx) {
            toolkit::Ui ui = toolkit::Ui::root(ctx);
            ui.set_max_width(90.0f);  // narrower than a row may be
            row = icon_row(ui, quorv_kit::icons::Flame, Color32::from_rgb(0xf9, 0x73, 0x16), "Overdrive", enabled,
                           "Already in the chain");
        };
        f.frame(ui_fn);
        // The row keeps its minimum width of 120 although the ui allows only 90.
        EXPECT_EQ(row.rect.size(), (toolkit::Vec2{120, 26})) << enabled;
        // The row has been laid out by the frame before, and the click is picked up by the frame
        // after.
        f.click({30, 10});
        f.frame(ui_fn);
        EXPECT_EQ(row.clicked(), enabled);
        EXPECT_EQ(row.enabled, enabled);
        f.frame(ui_fn, 1.0);
        EXPECT_TRUE(row.hovered) << enabled;
        EXPECT_TRUE(toolkit::area_state(f.ctx, row.id.with("tooltip")).has_value()) << "hover text, enabled " << enabled;
    }
}

TEST(EnabledHoverButton, DisablesOnlyItselfAndNeverEnablesADisabledArea) {
    Frames f;
    // Each variable starts at the opposite of what is expected, so a callback that did not run
    // would fail the test.
    bool button_enabled = true, next_enabled = false, nested_enabled = true;
    float next_opacity = 0.0f;
    f.frame([&](const toolkit::Context& ctx) {
        toolkit::Ui ui = toolkit::Ui::root(ctx);
        quorv_kit::HoverButton b;
        b.label = "Remove";
        button_enabled = enabled_hover_button(ui, false, b).enabled;
        next_enabled = ui.is_enabled();
        next_opacity = ui.opacity();
        const Response after = ui.interact(toolkit::Rect::from_min_size({200, 0}, {20, 20}), toolkit::Id::from_text("n"),
                                           toolkit::Sense::click_only());
        next_enabled = next_enabled && after.enabled;
        // The other direction: asking for an enabled button inside a disabled area must leave that
        // area disabled.
        ui.add_enabled_ui(false, [&](toolkit::Ui& off) {
            enabled_hover_button(off, true, b);
            nested_enabled = off.is_enabled();
        });
    });
    EXPECT_FALSE(button_enabled);
    EXPECT_TRUE(next_enabled);
    EXPECT_EQ(next_opacity, 1.0f);
    EXPECT_FALSE(nested_enabled);
}

}  // namespace

}  // namespace icon_row_test
