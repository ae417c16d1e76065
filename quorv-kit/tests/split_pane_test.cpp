// The split pane: its limits and rects, and the handle's drag, click and
// double click through scripted frames.
#include "quorv_kit/split_pane.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "support/kit_frames.hpp"

namespace split_pane_test {

using namespace quorv_kit;
using toolkit::Pos2;
using toolkit::Rect;
using toolkit::Ui;
using toolkit::test::Frames;

// The room is what the handle leaves over, and the limits bound the primary size. With 400 points
// and minimums of 100, the secondary's 100 comes off the upper end, giving 100 to 300. Minimums
// that exceed the room share it in their own ratio, 400 * 200 / 500 = 160, and both limits meet
// there.
TEST(SplitLimits, MinimumsThatFitAndThatDoNot) {
    struct Case {
        float room, min_primary, min_secondary;
        SplitLimits limits;
    };
    const Case cases[] = {
        {400, 100, 100, {100, 300}},
        {400, 200, 200, {200, 200}},
        // 500 points of minimums in 400: both get their share, the handle is stuck.
        {400, 200, 300, {160, 160}},
        // No room at all (an extent under the handle's 8 points).
        {0, 0, 0, {0, 0}},
        {0, 50, 50, {0, 0}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(split_limits(c.room, c.min_primary, c.min_secondary), c.limits)
            << c.room << " " << c.min_primary << " " << c.min_secondary;
    }
}

// With 100 points along x, a primary of 30 and a handle of 8 leave 62 for the secondary. Right
// counts from the far edge, so the primary starts at 70 and the handle at 62. Top and Bottom do
// the same along y, where 50 - 30 - 8 leaves 12.
TEST(SplitRects, EachSideMirrorsTheOthers) {
    const Rect whole = Rect::from_min_max({0, 0}, {100, 50});
    struct Case {
        SplitSide side;
        Rect primary, handle, secondary;
    };
    const Case cases[] = {
        {SplitSide::Left, Rect::from_min_max({0, 0}, {30, 50}), Rect::from_min_max({30, 0}, {38, 50}),
         Rect::from_min_max({38, 0}, {100, 50})},
        {SplitSide::Right, Rect::from_min_max({70, 0}, {100, 50}), Rect::from_min_max({62, 0}, {70, 50}),
         Rect::from_min_max({0, 0}, {62, 50})},
        {SplitSide::Top, Rect::from_min_max({0, 0}, {100, 30}), Rect::from_min_max({0, 30}, {100, 38}),
         Rect::from_min_max({0, 38}, {100, 50})},
        {SplitSide::Bottom, Rect::from_min_max({0, 20}, {100, 50}), Rect::from_min_max({0, 12}, {100, 20}),
         Rect::from_min_max({0, 0}, {100, 12})},
    };
    for (const Case& c : cases) {
        const SplitRects r = split_rects(whole, c.side, 30, 8);
        EXPECT_EQ(r.primary, c.primary) << int(c.side);
        EXPECT_EQ(r.handle, c.handle) << int(c.side);
        EXPECT_EQ(r.secondary, c.secondary) << int(c.side);
    }
}

namespace {

// A split in the test room (10, 10)-(790, 590), 780 x 580 points.
struct SplitFixture {
    Frames f;
    // Default size 200, minimums 100 and 100. The width of 780 less the handle's 8 leaves 772 to
    // share, so a Right primary ranges from 100 to 672.
    SplitPane pane{7, 200, 100, 100, SplitSide::Right};
    // While this is infinite the pane shows its default size.
    float stored = std::numeric_limits<float>::infinity();
    Rect primary_rect;
    Rect secondary_rect;

    // The content callbacks record the rects they were given, so the checks read the layout
    // split_pane really handed out. A change to the pane shows here only after another frame.
    void frame() {
        kit_test::draw_frame(f, light_theme(), [&](Ui& ui) {
            split_pane(
                ui, pane, stored, [&](Ui& p) { primary_rect = p.max_rect(); },
                [&](Ui& s) { secondary_rect = s.max_rect(); });
        });
    }
    float shown() const {
        return pane.side == SplitSide::Left || pane.side == SplitSide::Right ? primary_rect.width() : primary_rect.height();
    }
    // The handle's centre while the primary size is `size` (Right: at the right edge).
    Pos2 handle_at(float size) const { return {790 - size - 4, 300}; }
};

}  // namespace

TEST(SplitPane, StoredInfinityShowsTheDefaultAndStaysUntouched) {
    SplitFixture s;
    s.frame();
    EXPECT_EQ(s.shown(), 200);
    EXPECT_EQ(s.secondary_rect.width(), 780 - 200 - 8);
    EXPECT_EQ(s.stored, std::numeric_limits<float>::infinity());
    // A default outside the limits is shown clamped.
    s.pane.default_size = 5000;
    // With nothing stored the new default is picked up at once: 5000 is cut to 780 - 8 - 100 =
    // 672, which leaves the secondary its minimum.
    s.frame();
    EXPECT_EQ(s.shown(), 780 - 8 - 100);
    EXPECT_EQ(s.stored, std::numeric_limits<float>::infinity());
}

TEST(SplitPane, NarrowerThanTheHandleLeavesBothPanesEmpty) {
    SplitFixture s;
    s.pane.side = SplitSide::Top;
    // The strip is 5 points high and the handle wants 8, so a Top split has nothing to share and
    // both minimums of 100 give way to 0.
    kit_test::draw_frame(s.f, light_theme(), [&](Ui& ui) {
        Ui strip = ui.child_ui(Rect::from_min_size({10, 10}, {300, 5}), toolkit::Layout::top_down());
        split_pane(
            strip, s.pane, s.stored, [&](Ui& p) { s.primary_rect = p.max_rect(); },
            [&](Ui& q) { s.secondary_rect = q.max_rect(); });
    });
    EXPECT_EQ(s.primary_rect.height(), 0);
    EXPECT_EQ(s.secondary_rect.height(), 0);
}

TEST(SplitPane, DraggingARightPaneRightShrinksIt) {
    SplitFixture s;
    s.frame();
    // A primary of 200 begins at x = 590, so the handle spans 582 to 590 and is grabbed at 586.
    // The frame above comes first because it places the handle the pointer has to hit.
    const Pos2 grab = s.handle_at(200);
    s.f.move(grab);
    s.frame();
    s.f.press(grab);
    s.frame();
    s.f.move({grab.x + 15, grab.y});
    s.frame();
    s.f.move({grab.x + 30, grab.y});
    s.frame();
    // The pane's inner edge follows the pointer, so 30 points to the right give 200 - 30 = 170.
    // The size is stored during the drag, before the release.
    EXPECT_EQ(s.shown(), 170);
    EXPECT_EQ(s.stored, 170);
    s.f.release({grab.x + 30, grab.y});
    s.frame();
    EXPECT_EQ(s.shown(), 170);
    // Over: moving afterwards changes nothing.
    s.f.move({grab.x + 80, grab.y});
    s.frame();
    EXPECT_EQ(s.shown(), 170);
}

TEST(SplitPane, TheReleaseFrameAppliesItsPosition) {
    SplitFixture s;
    s.pane.side = SplitSide::Left;
    s.frame();
    // The left pane starts at x = 10, so handle_at, which counts from the right edge, does not
    // apply.
    const Pos2 grab{10 + 200 + 4, 300};
    s.f.move(grab);
    s.frame();
    s.f.press(grab);
    s.frame();
    // No motion frame in between: the move and the release arrive together.
    s.f.move({grab.x + 40, grab.y});
    s.f.release({grab.x + 40, grab.y});
    s.frame();
    EXPECT_EQ(s.shown(), 240);
    EXPECT_EQ(s.stored, 240);
}

TEST(SplitPane, StuckWhenTheMinimumsDoNotFit) {
    SplitFixture s;
    s.pane.side = SplitSide::Left;
    s.pane.min_primary = 200;
    s.pane.min_secondary = 300;
    kit_test::draw_frame(s.f, light_theme(), [&](Ui& ui) {
        Ui room = ui.child_ui(Rect::from_min_size({10, 10}, {408, 100}), toolkit::Layout::top_down());
        split_pane(room, s.pane, s.stored, [&](Ui& p) { s.primary_rect = p.max_rect(); }, {});
    });
    // 408 points less the handle's 8 make a room of 400, and 400 * 200 / 500 = 160. The default of
    // 200 is clamped to that single size.
    EXPECT_EQ(s.shown(), 160);
}

TEST(SplitPane, ClickKeepsTheSizeAndDoubleClickRestoresTheDefault) {
    SplitFixture s;
    s.stored = 300;
    s.pane.default_size = 50;  // below the minimum of 100
    s.frame();
    const Pos2 grab = s.handle_at(300);
    s.f.click(grab);
    s.frame();
    EXPECT_EQ(s.stored, 300);
    EXPECT_EQ(s.shown(), 300);
    // A second click at the same point one frame later makes a double click, which writes the
    // default over the 300.
    s.f.click(grab);
    s.frame();
    // Stored as given, shown clamped.
    EXPECT_EQ(s.stored, 50);
    EXPECT_EQ(s.shown(), 100);
}

TEST(SplitPane, LosingWindowFocusEndsTheDrag) {
    SplitFixture s;
    s.frame();
    const Pos2 grab = s.handle_at(200);
    s.f.move(grab);
    s.frame();
    s.f.press(grab);
    s.frame();
    s.f.move({grab.x - 20, grab.y});
    s.frame();
    EXPECT_EQ(s.shown(), 220);
    // Queued ahead of the move, so one frame gets both. Had the drag gone on, 40 points to the
    // left would show 240.
    s.f.pending.push_back(toolkit::event::WindowFocused{false});
    s.f.move({grab.x - 40, grab.y});
    s.frame();
    EXPECT_EQ(s.shown(), 220);
    // Focus back with the button still held: the drag does not resume.
    s.f.move({grab.x - 60, grab.y});
    s.frame();
    s.f.release({grab.x - 60, grab.y});
    s.frame();
    EXPECT_EQ(s.shown(), 220);
    EXPECT_EQ(s.stored, 220);
}

TEST(SplitPane, HandleLooksIdleAndHovered) {
    SplitFixture s;
    s.pane.side = SplitSide::Left;
    s.stored = 200;
    const Theme th = light_theme();
    std::vector<toolkit::Shape> shapes;
    const auto draw = [&] {
        kit_test::draw_frame(s.f, th, [&](Ui& ui) {
            split_pane(ui, s.pane, s.stored, {}, {});
            // The shapes belong to the pass in progress, so they are read inside the callback and
            // after split_pane has painted.
            shapes = kit_test::painted(ui.ctx());
        });
    };
    draw();
    auto rects = kit_test::only<toolkit::shape::RectShape>(shapes);
    ASSERT_FALSE(rects.empty());
    // The handle's grip is the last rect painted; hovering grows it from 2 x 14 to 3 x 26.
    EXPECT_EQ(rects.back().rect.size(), (toolkit::Vec2{2, 14}));
    auto lines = kit_test::only<toolkit::shape::LineSegment>(shapes);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back().stroke.color, th.border);
    EXPECT_EQ(s.f.last.platform_output.cursor_icon, toolkit::CursorIcon::Default);

    s.f.move({10 + 200 + 4, 300});
    draw();
    draw();
    rects = kit_test::only<toolkit::shape::RectShape>(shapes);
    EXPECT_EQ(rects.back().rect.size(), (toolkit::Vec2{3, 26}));
    EXPECT_EQ(rects.back().fill, th.accent);
    lines = kit_test::only<toolkit::shape::LineSegment>(shapes);
    EXPECT_EQ(lines.back().stroke.width, 1.5f);
    EXPECT_EQ(s.f.last.platform_output.cursor_icon, toolkit::CursorIcon::ResizeHorizontal);
}

}  // namespace split_pane_test
