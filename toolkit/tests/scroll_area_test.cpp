#include "toolkit/scroll_area.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "test_support/ui_frames.hpp"

namespace scroll_area_test {

using namespace toolkit;
using test::Frames;

namespace {

// A 100-point-high vertical area over `rows` rows of 20 points; `target` asks for that row.
struct List {
    int rows = 20;
    std::optional<int> target;
    std::optional<Align> align;
    ScrollState state;
    void operator()(const Context& ctx) {
        Ui ui = Ui::root(ctx);
        ui.set_item_spacing({0, 0});
        state = ScrollArea::vertical().max_height(100).show(ui, [&](Ui& list) {
            for (int i = 0; i < rows; ++i) {
                const Rect row = list.allocate_space({50, 20});
                if (target == i) scroll_to_rect(list, row, align);
            }
        }).state;
        target.reset();
    }
};

}  // namespace

TEST(ScrollArea, ScrollToRectWithAlignment) {
    struct Case {
        const char* name;
        int row;
        std::optional<Align> align;
        float offset;
    };
    const Case cases[] = {
        {"top edge to top", 10, Align::Min, 200},
        {"centred", 10, Align::Center, 160},
        {"bottom edge to bottom", 10, Align::Max, 120},
        {"least move down", 10, std::nullopt, 120},
        {"already visible: no move", 2, std::nullopt, 0},
        {"clamped to the end", 19, Align::Min, 300},
    };
    for (const Case& c : cases) {
        Frames f;
        List list;
        f.frame(list);
        list.target = c.row;
        list.align = c.align;
        f.frame(list);
        EXPECT_EQ(list.state.offset.y, c.offset) << c.name;
        f.frame(list);  // drawn with the new offset; the state is remembered
        EXPECT_EQ(list.state.offset.y, c.offset) << c.name;
    }
    // From a scrolled position, the least move up brings the row's top edge in.
    Frames f;
    List list;
    f.frame(list);
    list.target = 19;
    list.align = Align::Max;
    f.frame(list);
    list.target = 5;
    list.align.reset();
    f.frame(list);
    EXPECT_EQ(list.state.offset.y, 100);
}

TEST(ScrollArea, ShrinksToSmallContentsAndTakesTheWheelWhenHovered) {
    Frames f;
    List list;
    list.rows = 2;
    f.frame(list);
    EXPECT_EQ(list.state.inner_rect.height(), 40);
    EXPECT_EQ(list.state.content_size.y, 40);

    list.rows = 20;
    f.frame(list);
    EXPECT_EQ(list.state.inner_rect.height(), 100);
    f.pending.push_back(event::MouseWheel{{0, -2}, MouseWheelUnit::Line, {}});
    f.frame(list);
    EXPECT_EQ(list.state.offset.y, 0);  // the pointer is elsewhere
    f.move({20, 50});
    f.pending.push_back(event::MouseWheel{{0, -2}, MouseWheelUnit::Line, {}});
    f.frame(list);
    EXPECT_EQ(list.state.offset.y, 40);
    f.pending.push_back(event::MouseWheel{{0, -100}, MouseWheelUnit::Point, {}});
    f.pending.push_back(event::MouseWheel{{0, -1000}, MouseWheelUnit::Point, {}});
    f.frame(list);
    EXPECT_EQ(list.state.offset.y, 300);  // never past the end
}

TEST(ScrollArea, BarHandleDragsAndTrackPressesJump) {
    // 100 points of view over 400 of rows: the handle is 25 long, travel 75 for offsets 0..300.
    Frames f;
    List list;
    f.frame(list);
    f.frame(list);
    const Rect inner = list.state.inner_rect;
    const float bar_x = inner.max.x - 3.0f;

    // Drag the handle by 15 points: a fifth of its travel.
    f.move({bar_x, inner.min.y + 10});
    f.press({bar_x, inner.min.y + 10});
    f.frame(list);
    EXPECT_EQ(list.state.offset.y, 0.0f);  // grabbed where it was
    f.move({bar_x, inner.min.y + 25});
    f.frame(list);
    EXPECT_FLOAT_EQ(list.state.offset.y, 60.0f);
    f.move({bar_x + 40, inner.min.y + 200});  // far beyond the end, and off the bar: still held
    f.frame(list);
    EXPECT_FLOAT_EQ(list.state.offset.y, 300.0f);
    f.release({bar_x + 40, inner.min.y + 200});
    f.frame(list);
    EXPECT_FLOAT_EQ(list.state.offset.y, 300.0f);
    f.move({bar_x + 40, inner.min.y + 10});  // released: moving no longer scrolls
    f.frame(list);
    EXPECT_FLOAT_EQ(list.state.offset.y, 300.0f);

    // A press on the track centres the handle there, and the drag goes on from it.
    f.move({bar_x, inner.min.y + 50});
    f.press({bar_x, inner.min.y + 50});
    f.frame(list);
    EXPECT_FLOAT_EQ(list.state.offset.y, (50.0f - 12.5f) / 75.0f * 300.0f);
    f.move({bar_x, inner.min.y + 20});
    f.frame(list);
    EXPECT_FLOAT_EQ(list.state.offset.y, (20.0f - 12.5f) / 75.0f * 300.0f);
    f.release({bar_x, inner.min.y + 20});
    f.frame(list);
    EXPECT_FALSE(f.last.repaint_delay == 0.0);  // nothing moved in the last frame
}

TEST(ScrollArea, MinimumScrolledSizeHoldsOnlyWhileTheContentsOverflow) {
    struct Case {
        const char* name;
        float room;       // height the parent leaves
        float max_height;
        float minimum;    // min scrolled height
        int rows;         // of 20 points
        float view;       // the view's height
    };
    const Case cases[] = {
        {"squeezed without a minimum", 30, 100, 0, 20, 30},
        {"squeezed: the minimum wins over the room", 30, 100, 64, 20, 64},
        {"the minimum wins over the max height", 300, 40, 64, 20, 64},
        {"a roomier view keeps its size", 300, 100, 64, 20, 100},
        {"short contents still shrink it", 30, 100, 64, 2, 40},
        {"not a number: no minimum", 30, 100, std::numeric_limits<float>::quiet_NaN(), 20, 30},
    };
    for (const Case& c : cases) {
        Frames f;
        const Id id = Id::from_text("explicit-scroll-id");
        ScrollState state;
        const auto draw = [&](const Context& ctx) {
            Ui root = Ui::root(ctx);
            Ui ui = root.child_ui(Rect::from_min_size({0, 0}, {200, c.room}), Layout::top_down());
            ui.set_item_spacing({0, 0});
            state = ScrollArea::vertical()
                        .id(id)
                        .max_height(c.max_height)
                        .min_scrolled_size({500, c.minimum})  // the width is not scrolled: ignored
                        .show(ui, [&](Ui& list) {
                            for (int i = 0; i < c.rows; ++i) list.allocate_space({50, 20});
                        })
                        .state;
        };
        f.frame(draw);
        f.frame(draw);
        EXPECT_EQ(state.inner_rect.height(), c.view) << c.name;
        EXPECT_LE(state.inner_rect.width(), 200.0f) << c.name;
        const auto stored = f.ctx.data([&](const IdTypeMap& d) { return d.get_temp<ScrollState>(id); });
        ASSERT_TRUE(stored.has_value()) << c.name << ": kept under the id given";
        EXPECT_EQ(stored->inner_rect, state.inner_rect) << c.name;
    }
}

// Space added after the rows is content to scroll to, and a centred row in
// content of unbounded height starts at the top instead of at infinity.
TEST(ScrollArea, SpaceCountsAsContentAndCentredRowsStayInView) {
    Frames f;
    ScrollState state;
    Rect placed;
    const auto draw = [&](const Context& ctx) {
        Ui ui = Ui::root(ctx);
        ui.set_item_spacing({0, 0});
        state = ScrollArea::vertical().max_height(100).show(ui, [&](Ui& list) {
            list.allocate_space({50, 20});
            list.add_space(30.0f);
            list.scope_with_layout(Layout::left_to_right(Align::Center), [&](Ui& row) { placed = row.allocate_space({40, 10}); });
        }).state;
    };
    f.frame(draw);
    f.frame(draw);
    EXPECT_TRUE(std::isfinite(placed.min.y)) << placed.min.y;
    EXPECT_EQ(placed.min.y, 50.0f);
    EXPECT_EQ(state.content_size.y, 60.0f);  // 20 + 30 of space + 10
}
}  // namespace scroll_area_test
