// Animated scrolling to a rect: the offset eases from where it was to the
// same place the jump goes, in the time the animation gives; a zero duration
// jumps, and the wheel takes over from a move in progress.
#include <gtest/gtest.h>

#include "test_support/ui_frames.hpp"
#include "toolkit/scroll_area.hpp"

namespace scroll_animation_test {

using namespace toolkit;
using test::Frames;

namespace {

// A 100-point-high vertical area over 20 rows of 20 points; `target` asks for that row.
struct List {
    std::optional<int> target;
    ScrollAnimation animation{1000.0f, {0.1f, 0.3f}};
    ScrollState state;
    void operator()(const Context& ctx) {
        Ui ui = Ui::root(ctx);
        ui.set_item_spacing({0, 0});
        state = ScrollArea::vertical().max_height(100).show(ui, [&](Ui& list) {
            for (int i = 0; i < 20; ++i) {
                const Rect row = list.allocate_space({50, 20});
                if (target == i) scroll_to_rect_animation(list, row, Align::Min, animation);
            }
        }).state;
        target.reset();
    }
};

}  // namespace

TEST(ScrollAnimation, EasesToTheTargetWithinTheDurationRange) {
    struct Case {
        const char* name;
        int row;
        ScrollAnimation animation;
        float offset;
        double seconds;  // how long the move takes
    };
    const Case cases[] = {
        // 200 points at 1000 points per second: 0.2 s, inside the range.
        {"speed gives the time", 10, {1000.0f, {0.1f, 0.3f}}, 200, 0.2},
        // 300 points would take 0.3 s at this speed, the range cuts it to 0.15 s.
        {"longest time caps it", 15, {1000.0f, {0.05f, 0.15f}}, 300, 0.15},
        // 20 points would take 0.02 s, the range makes it 0.1 s.
        {"shortest time floors it", 1, {1000.0f, {0.1f, 0.3f}}, 20, 0.1},
    };
    for (const Case& c : cases) {
        Frames f;
        List list;
        list.animation = c.animation;
        f.frame_at(1.0, list);
        list.target = c.row;
        f.frame_at(1.0, list);
        EXPECT_EQ(list.state.offset.y, 0) << c.name << ": the move starts where the view is";
        EXPECT_EQ(f.last.repaint_delay, 0.0) << c.name << ": and keeps frames coming";
        f.frame_at(1.0 + c.seconds * 0.25, list);
        const float quarter = list.state.offset.y;
        f.frame_at(1.0 + c.seconds * 0.5, list);
        EXPECT_NEAR(list.state.offset.y, c.offset * 0.5f, 0.01f) << c.name << ": halfway at half time";
        EXPECT_GT(quarter, 0) << c.name;
        EXPECT_LT(quarter, c.offset * 0.25f) << c.name << ": slow at the start";
        f.frame_at(1.0 + c.seconds * 0.99, list);
        EXPECT_LT(list.state.offset.y, c.offset) << c.name;
        f.frame_at(1.0 + c.seconds + 0.001, list);
        EXPECT_EQ(list.state.offset.y, c.offset) << c.name;
        f.frame_at(2.0 + c.seconds, list);
        EXPECT_EQ(list.state.offset.y, c.offset) << c.name << ": and stays";
    }
}

TEST(ScrollAnimation, ZeroDurationJumpsAndTheWheelTakesOver) {
    Frames f;
    List list;
    list.animation = {std::numeric_limits<float>::infinity(), {0.0f, 0.0f}};  // reduced motion
    f.frame(list);
    list.target = 10;
    f.frame(list);
    EXPECT_EQ(list.state.offset.y, 200);

    Frames g;
    List moving;
    g.frame_at(1.0, moving);
    moving.target = 10;
    g.frame_at(1.0, moving);
    g.frame_at(1.1, moving);
    ASSERT_GT(moving.state.offset.y, 0);
    g.move({20, 50});
    g.pending.push_back(event::MouseWheel{{0, 10}, MouseWheelUnit::Point, {}});
    g.frame_at(1.12, moving);
    const float left_at = moving.state.offset.y;
    EXPECT_LT(left_at, 200);
    g.frame_at(1.5, moving);
    EXPECT_EQ(moving.state.offset.y, left_at) << "the move does not resume";
}

}  // namespace scroll_animation_test
