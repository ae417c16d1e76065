#include "toolkit/menu_bar.hpp"

#include <gtest/gtest.h>

#include "test_support/ui_frames.hpp"

namespace menu_bar_test {

using namespace toolkit;
using test::Frames;

TEST(MenuBar, FrameIsAMenuTaggedAsABarWithItsConfiguration) {
    Frames f;
    bool styled = false;
    f.frame([&](const Context& ctx) {
        Ui ui = Ui::root(ctx);
        MenuConfig config;
        config.style = [&](Style& s) {
            styled = true;
            s.spacing.interact_size.y = 28.0f;
        };
        config.close = PopupCloseBehavior::CloseOnClickOutside;
        menu_bar_frame(ui, config, [&](Ui& bar) {
            const UiStack& frame = *bar.stack();
            EXPECT_EQ(frame.kind, UiKind::Menu);
            EXPECT_TRUE(bar.layout().is_horizontal());
            // The modified style draws the bar, one interaction height tall.
            EXPECT_EQ(bar.spacing().interact_size.y, 28.0f);
            EXPECT_FLOAT_EQ(bar.max_rect().height(), 28.0f);
            const MenuConfig* tagged = frame_menu_config(frame);
            ASSERT_NE(tagged, nullptr);
            EXPECT_TRUE(tagged->bar);  // set by the frame whatever the caller passed
            EXPECT_EQ(tagged->close, PopupCloseBehavior::CloseOnClickOutside);
            ASSERT_TRUE(tagged->style);
            // A child of the bar finds it by walking outwards.
            Ui inner = bar.new_child(UiBuilder{});
            EXPECT_EQ(inner.stack()->find([](const UiStack& st) { return frame_menu_config(st) != nullptr; }), &frame);
        });
        EXPECT_EQ(frame_menu_config(*ui.stack()), nullptr);
    });
    EXPECT_TRUE(styled);
}

TEST(MenuBar, HoveredInThePreviousPassUsesThisPassPointer) {
    Frames f;
    const Id a = Id::from_text("a"), b = Id::from_text("b"), gone = Id::from_text("gone");
    bool draw_gone = true;
    struct Seen {
        bool a = false, b = false, gone = false;
    } seen;
    const auto ui_fn = [&](const Context& ctx) {
        seen = {hovered_in_previous_pass(ctx, a), hovered_in_previous_pass(ctx, b), hovered_in_previous_pass(ctx, gone)};
        Ui ui = Ui::root(ctx);
        ui.interact(Rect::from_min_size({0, 0}, {50, 20}), a, Sense::click_only());
        ui.interact(Rect::from_min_size({60, 0}, {50, 20}), b, Sense::click_only());
        if (draw_gone) ui.interact(Rect::from_min_size({120, 0}, {50, 20}), gone, Sense::click_only());
    };
    f.frame(ui_fn);
    EXPECT_FALSE(seen.a);  // nothing registered yet
    f.move({10, 10});
    f.frame(ui_fn);
    EXPECT_TRUE(seen.a);
    EXPECT_FALSE(seen.b);
    // The pointer moved onto b this frame: b reads hovered before it is drawn.
    f.move({70, 10});
    f.frame(ui_fn);
    EXPECT_FALSE(seen.a);
    EXPECT_TRUE(seen.b);
    // A widget missing from the previous pass is never hovered.
    draw_gone = false;
    f.frame(ui_fn);
    f.move({130, 10});
    f.frame(ui_fn);
    EXPECT_FALSE(seen.gone);
}

}  // namespace menu_bar_test
