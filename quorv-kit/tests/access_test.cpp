#include "quorv_kit/access.hpp"

#include <gtest/gtest.h>

#include "test_support/ui_frames.hpp"
#include "toolkit/focus.hpp"

namespace access_test {

using namespace quorv_kit;
using toolkit::FocusFilter;
using toolkit::test::Frames;

namespace {

const Id A = Id::from_text("a");
const Id B = Id::from_text("b");
const toolkit::Rect RA = toolkit::Rect::from_min_size({10, 10}, {80, 20});
const toolkit::Rect RB = toolkit::Rect::from_min_size({10, 40}, {80, 20});

// Two focusable widgets, a over b.
void two_widgets(const Context& ctx) {
    toolkit::Ui ui = toolkit::Ui::root(ctx);
    ui.interact(RA, A, toolkit::Sense::click_only());
    ui.interact(RB, B, toolkit::Sense::click_only());
}

FocusFilter filter_of(const Context& ctx) {
    return ctx.read([](const toolkit::ContextState& s) { return s.memory.focus.filter; });
}

}  // namespace

TEST(Focus, FocusingAnIdCancelsThisFramesMove) {
    Frames f;
    f.frame(two_widgets);
    f.key(toolkit::Key::Tab);
    f.frame([](const Context& ctx) {
        two_widgets(ctx);
        focus_widget_id(ctx, B);  // the Tab of this frame must not move it on
    });
    f.frame(two_widgets);
    EXPECT_EQ(toolkit::focused_id(f.ctx), B);

    // set_focus_id only asks: the pending Tab still moves focus on at the frame's end.
    f.key(toolkit::Key::Tab);
    f.frame([](const Context& ctx) {
        two_widgets(ctx);
        set_focus_id(ctx, A);
    });
    f.frame(two_widgets);
    EXPECT_EQ(toolkit::focused_id(f.ctx), B);

    release_focus_of(f.ctx, A);
    EXPECT_EQ(toolkit::focused_id(f.ctx), B);  // another widget's focus stays
    release_focus_of(f.ctx, B);
    EXPECT_TRUE(toolkit::focused_id(f.ctx).is_null());
}

TEST(Focus, AnInputKeepsFocusForOneFrameAfterAClickOnEmptySpace) {
    Frames f;
    f.frame(two_widgets);
    focus_widget_id(f.ctx, A);
    f.frame(two_widgets);
    EXPECT_TRUE(input_has_focus(f.ctx, A));
    EXPECT_FALSE(input_has_focus(f.ctx, B));
    f.click({400, 400});
    f.frame([](const Context& ctx) {
        two_widgets(ctx);
        EXPECT_TRUE(input_has_focus(ctx, A));  // nobody holds focus, A held it when the frame began
        EXPECT_FALSE(input_has_focus(ctx, B));
    });
    f.frame([](const Context& ctx) { EXPECT_FALSE(input_has_focus(ctx, A)); });
    focus_widget_id(f.ctx, B);
    EXPECT_FALSE(input_has_focus(f.ctx, A));
}

TEST(Focus, LockFiltersNeedFocusHeldSinceTheLastFrame) {
    Frames f;
    const Id seg = segment_id(A, 2);
    EXPECT_EQ(seg, A.with("seg", 2));
    const auto with_segment = [&](const Context& ctx) {
        two_widgets(ctx);
        ctx.interact(toolkit::LayerId::background(), toolkit::Rect::everything(), RA, seg, toolkit::Sense::click_only());
    };
    f.frame(with_segment);
    // In the frame focus arrives, nothing is locked yet.
    f.frame([&](const Context& ctx) {
        with_segment(ctx);
        focus_segment(ctx, A, 2);
        lock_segment_focus(ctx, seg);
        EXPECT_EQ(filter_of(ctx), FocusFilter{});
    });
    f.frame([&](const Context& ctx) {
        with_segment(ctx);
        lock_segment_focus(ctx, seg);
        EXPECT_EQ(filter_of(ctx), (FocusFilter{false, true, false, false}));
        lock_search_focus(ctx, seg);
        EXPECT_EQ(filter_of(ctx), (FocusFilter{false, true, true, true}));
        lock_search_focus(ctx, B);  // not focused: nothing
        EXPECT_EQ(filter_of(ctx), (FocusFilter{false, true, true, true}));
        lock_knob_arrow_keys(ctx, seg);
        EXPECT_EQ(filter_of(ctx), (FocusFilter{false, true, true, false}));
    });
    // A focused knob keeps the arrows: no arrow moves its focus.
    f.key(toolkit::Key::ArrowDown);
    f.frame(with_segment);
    f.frame(with_segment);
    EXPECT_EQ(toolkit::focused_id(f.ctx), seg);
}

}  // namespace access_test
