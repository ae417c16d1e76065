/*
 * Drives a button and a text field through several frames and checks the nodes and events reported
 * for assistive tools. Input is given to Frames before the frame meant to see it, and the output
 * is read again after each one. The steps build on each other: later event counts depend on the
 * focus left by earlier ones.
 */
#include "toolkit/accessibility.hpp"

#include <gtest/gtest.h>

#include "toolkit/text_edit.hpp"
#include "toolkit/focus.hpp"
#include "test_support/ui_frames.hpp"

namespace accessibility_test {

using namespace toolkit;
using test::Frames;

TEST(Accessibility, NodesAndEventsOnClickAndValueChange) {
    Frames f;
    std::string text;
    const Id button = Id::from_text("ok");
    const Id edit = Id::from_text("name");
    auto ui_fn = [&](const Context& ctx) {
        Ui ui = Ui::root(ctx);
        const Response r = ui.interact(Rect::from_min_size({10, 10}, {60, 20}), button, Sense::click_only());
        widget_info(ctx, r, WidgetInfo::selected_state(WidgetType::Button, true, true, "OK"));
        // interact takes no room, so this space moves the field clear of the button, which ends at
        // y = 30.
        ui.add_space(40);
        // show edits text in place, so the old value must be copied first for the change to be
        // reported.
        const std::string before = text;
        const TextEditOutput out = TextEdit::singleline(text).id(edit).show(ui);
        widget_info(ctx, out.response, WidgetInfo::text_edit(true, before, text, "Your name"));
    };
    f.frame(ui_fn);
    EXPECT_TRUE(accessibility_output(f.ctx).nodes.empty());  // off until asked for

    enable_accessibility(f.ctx, true);
    // Inside the button, which covers 10..70 by 10..30.
    f.click({20, 20});
    f.frame(ui_fn);
    AccessibilityState a = accessibility_output(f.ctx);
    ASSERT_TRUE(a.nodes.contains(button));
    EXPECT_EQ(a.nodes[button].role, Role::Button);
    EXPECT_EQ(a.nodes[button].label, "OK");
    EXPECT_EQ(a.nodes[button].selected, true);
    // The press focused it and the release clicked it.
    ASSERT_EQ(a.events.size(), 2u);
    // The click is expected first although the press came before the release, so the indexes
    // matter.
    EXPECT_EQ(a.events[0].kind, AccessEventKind::Clicked);
    EXPECT_EQ(a.events[0].id, button);
    EXPECT_EQ(a.events[0].info.label, "OK");
    EXPECT_EQ(a.events[1].kind, AccessEventKind::FocusGained);

    // An assistive activation clicks without the pointer.
    request_accessibility_click(f.ctx, button);
    f.frame(ui_fn);
    a = accessibility_output(f.ctx);
    // The button already has focus, so no second focus event is expected.
    ASSERT_EQ(a.events.size(), 1u);
    EXPECT_EQ(a.events[0].kind, AccessEventKind::Clicked);

    request_focus(f.ctx, edit);
    f.text("Al");
    f.frame(ui_fn);
    a = accessibility_output(f.ctx);
    EXPECT_EQ(a.nodes[edit].role, Role::TextInput);
    EXPECT_EQ(a.nodes[edit].value, "Al");
    EXPECT_EQ(a.nodes[edit].description, "Your name");
    // Moving the focus by request_focus is expected to add no event of its own, just the typed
    // change.
    ASSERT_EQ(a.events.size(), 1u);
    EXPECT_EQ(a.events[0].kind, AccessEventKind::ValueChanged);
    EXPECT_EQ(a.events[0].info.prev_text_value, "");
    EXPECT_EQ(a.events[0].info.current_text_value, "Al");
}

}  // namespace accessibility_test
