/*
 * Drives a Context with scripted pointer events and checks the clicks, drags and hovering that
 * widgets report, then the positions a Ui gives to its items. Events are queued on a harness and
 * delivered together by its next frame, which also advances the clock, so the split into frames
 * decides what counts as one gesture. The responses read after a frame are those of its last pass.
 * Most tests run a frame with the pointer in place before they press, so the widgets are already
 * known when the press arrives.
 */
#include "toolkit/ui.hpp"

#include <gtest/gtest.h>

namespace interaction_test {

using namespace toolkit;

namespace {

// Scripted frames against one widget layout: a button (click) at (10,10)-(110,40)
// and a handle (click and drag) at (10,100)-(60,150).
struct Harness {
    Context ctx;
    double time = 0.0;
    Response button;
    Response handle;
    // Events wait here until the next frame; several queued together reach the context as one
    // input.
    std::vector<Event> pending;

    static constexpr Rect BUTTON = Rect::from_min_size({10, 10}, {100, 30});
    static constexpr Rect HANDLE = Rect::from_min_size({10, 100}, {50, 50});

    void move(Pos2 p) { pending.push_back(event::PointerMoved{p}); }
    void press(Pos2 p, PointerButton b = PointerButton::Primary) { pending.push_back(event::PointerButtonEvent{p, b, true, {}}); }
    void release(Pos2 p, PointerButton b = PointerButton::Primary) { pending.push_back(event::PointerButtonEvent{p, b, false, {}}); }

    void frame(double dt = 1.0 / 60.0) {
        time += dt;
        RawInput raw;
        raw.time = time;
        raw.screen_rect = Rect::from_min_size({0, 0}, {400, 300});
        raw.events = std::move(pending);
        // A moved-from vector has no guaranteed content, so it is cleared explicitly before new
        // events are queued.
        pending.clear();
        // The context outlives the frame, so press, hover and click state carries over, while both
        // responses are overwritten.
        ctx.run(std::move(raw), [&](const Context& c) {
            Ui ui = Ui::root(c);
            button = ui.interact(BUTTON, Id::from_text("button"), Sense::click_only());
            handle = ui.interact(HANDLE, Id::from_text("handle"), Sense::click_and_drag());
        });
    }
};

}  // namespace

TEST(Interaction, ClickFiresOnceOnRelease) {
    Harness h;
    h.move({50, 20});
    h.frame();
    ASSERT_TRUE(h.ctx.previous_widget(Id::from_text("button")));
    EXPECT_EQ(h.ctx.previous_widget(Id::from_text("button"))->rect, Harness::BUTTON);
    EXPECT_FALSE(h.ctx.previous_widget(Id::from_text("nothing")));
    EXPECT_TRUE(h.button.hovered);
    EXPECT_FALSE(h.handle.hovered);
    h.press({50, 20});
    h.frame();
    EXPECT_FALSE(h.button.clicked());
    EXPECT_TRUE(h.button.is_pointer_button_down_on);
    h.frame();  // held
    EXPECT_FALSE(h.button.clicked());
    // A release a little away from the press, here by (2, 1), is still a click, and the position
    // reported is that of the release.
    h.release({52, 21});
    h.frame();
    EXPECT_TRUE(h.button.clicked());
    EXPECT_EQ(h.button.interact_pointer_pos, (Pos2{52, 21}));
    h.frame();
    EXPECT_FALSE(h.button.clicked());

    // Press and release within one frame, with the secondary button.
    h.press({50, 20}, PointerButton::Secondary);
    h.release({50, 20}, PointerButton::Secondary);
    h.frame();
    EXPECT_TRUE(h.button.secondary_clicked());
    EXPECT_FALSE(h.button.clicked());
}

TEST(Interaction, NoClickWhenThePressMovedAwayOrStartedElsewhere) {
    struct Case {
        const char* name;
        Pos2 press;
        Pos2 release;
        double hold;
    };
    // Each case breaks one condition. (100, 20) still lies on the button, which reaches x = 110,
    // so the 80 units of travel alone rule out the click. (105, 42) is just 5 from its press but
    // below the bottom edge at 40.
    const Case cases[] = {
        {"moved beyond the click distance", {20, 20}, {100, 20}, 0.1},
        {"released outside", {105, 37}, {105, 42}, 0.1},  // within the click distance, off the button
        {"pressed outside", {50, 60}, {50, 20}, 0.0},
        {"held too long", {50, 20}, {50, 20}, 1.0},
    };
    for (const Case& c : cases) {
        Harness h;
        h.move(c.press);
        h.frame();
        h.press(c.press);
        h.frame();
        h.move(c.release);
        // The hold time is the length of this frame, between the press and the release.
        h.frame(c.hold);
        h.release(c.release);
        h.frame();
        EXPECT_FALSE(h.button.clicked()) << c.name;
    }
}

TEST(Interaction, DragStartsPastTheClickDistanceAndReportsDeltas) {
    Harness h;
    h.move({20, 110});
    h.frame();
    h.press({20, 110});
    h.frame();
    EXPECT_FALSE(h.handle.dragged());
    h.move({23, 111});  // still a possible click
    h.frame();
    EXPECT_FALSE(h.handle.dragged());
    h.move({40, 115});
    h.frame();
    EXPECT_TRUE(h.handle.drag_started());
    EXPECT_TRUE(h.handle.dragged());
    // The delta runs from the previous frame's position (23, 111), not from the press at (20,
    // 110), so the small move made before the drag began is not included.
    EXPECT_EQ(h.handle.drag_delta, (Vec2{17, 4}));
    // Dragged beyond its rect and over the button: still the handle's drag.
    h.move({60, 20});
    h.frame();
    EXPECT_FALSE(h.handle.drag_started());
    EXPECT_TRUE(h.handle.dragged());
    EXPECT_EQ(h.handle.drag_delta, (Vec2{20, -95}));
    EXPECT_FALSE(h.button.hovered);
    // The release lands on the button, but the press belonged to the handle, so neither widget may
    // report a click.
    h.release({60, 20});
    h.frame();
    EXPECT_TRUE(h.handle.drag_stopped());
    EXPECT_FALSE(h.handle.dragged());
    EXPECT_FALSE(h.handle.clicked());
    EXPECT_FALSE(h.button.clicked());
    h.frame();
    EXPECT_FALSE(h.handle.drag_stopped());
}

TEST(Interaction, ADragStartedInThePassOfItsPressMovesFromThePress) {
    // One slow frame holds the way onto the handle, the press and the drag.
    Harness h;
    h.move({200, 300});
    h.frame();
    h.frame();
    h.move({20, 110});
    h.press({20, 110});
    h.move({40, 115});
    h.frame();
    EXPECT_TRUE(h.handle.drag_started());
    // Measured from the press at (20, 110). Counting from the previous frame's position (200, 300)
    // would give (-160, -185) and make the handle jump.
    EXPECT_EQ(h.handle.drag_delta, (Vec2{20, 5}));
    h.move({45, 100});
    h.frame();
    EXPECT_EQ(h.handle.drag_delta, (Vec2{5, -15}));
}

TEST(Interaction, DoubleAndTripleClicks) {
    Harness h;
    h.move({50, 20});
    h.frame();
    // The gap is the time from the last release to this press, since the frame advances the clock
    // before it delivers the event.
    auto click = [&](double gap) {
        h.press({50, 20});
        h.frame(gap);
        h.release({50, 20});
        h.frame(0.05);
    };
    click(0.05);
    EXPECT_TRUE(h.button.clicked());
    EXPECT_FALSE(h.button.double_clicked());
    click(0.05);
    EXPECT_TRUE(h.button.double_clicked());
    click(0.05);
    EXPECT_TRUE(h.button.triple_clicked());
    click(0.5);  // too late after the last one
    EXPECT_TRUE(h.button.clicked());
    EXPECT_FALSE(h.button.double_clicked());
    EXPECT_FALSE(h.button.triple_clicked());
}

TEST(Interaction, ClicksReachTheFirstPassOnly) {
    Context ctx;
    Rect r = Rect::from_min_size({0, 0}, {50, 50});
    auto run = [&](std::vector<Event> events, std::vector<bool>* clicks) {
        RawInput raw;
        raw.screen_rect = Rect::from_min_size({0, 0}, {100, 100});
        raw.events = std::move(events);
        ctx.run(std::move(raw), [&](const Context& c) {
            Ui ui = Ui::root(c);
            const Response resp = ui.interact(r, Id::from_text("w"), Sense::click_only());
            if (clicks) clicks->push_back(resp.clicked());
            // Asking for a discard makes the context run the function again. The condition limits
            // this to the first pass, so the second one stands.
            if (c.current_pass_index() == 0) c.request_discard("layout");
        });
    };
    // Places the pointer and makes the widget known before the click; nothing is recorded here.
    run({event::PointerMoved{{10, 10}}}, nullptr);
    std::vector<bool> clicks;
    run({event::PointerButtonEvent{{10, 10}, PointerButton::Primary, true, {}},
         event::PointerButtonEvent{{10, 10}, PointerButton::Primary, false, {}}},
        &clicks);
    // One entry per pass: the second pass sees the same input without the click, so an action tied
    // to it does not run twice.
    EXPECT_EQ(clicks, (std::vector<bool>{true, false}));
}

TEST(Ui, LayoutPlacesItemsInOrder) {
    Context ctx;
    ctx.run(RawInput{Rect::from_min_size({0, 0}, {300, 200}), 1.0f, 0.0, {}, {}, {}, true, {}}, [&](const Context& c) {
        Ui ui = Ui::root(c);
        const Rect a = ui.allocate_space({100, 20});
        const Rect b = ui.allocate_exact_size({50, 10}, Sense::hover()).first;
        EXPECT_EQ(a, Rect::from_min_size({0, 0}, {100, 20}));
        // Items are stacked with 3 between them: 20 + 3 = 23.
        EXPECT_EQ(b, Rect::from_min_size({0, 23}, {50, 10}));
        ui.add_space(7);
        Rect h1, h2;
        ui.horizontal([&](Ui& row) {
            h1 = row.allocate_space({30, 15});
            h2 = row.allocate_space({40, 5});
            // Horizontal spacing is 8 and also follows the last item: 30 + 8 + 40 + 8 = 86 used.
            // The row starts at 23 + 10 + 3 + 7 = 43.
            EXPECT_EQ(row.available_size(), (Vec2{300 - 86, 200 - 43}));
        });
        EXPECT_EQ(h1, Rect::from_min_size({0, 43}, {30, 15}));
        EXPECT_EQ(h2, Rect::from_min_size({38, 43}, {40, 5}));
        EXPECT_EQ(ui.cursor(), (Pos2{0, 61}));
        // The cursor includes the trailing gap, 43 + 15 + 3 = 61, but the bounds end with the row
        // at 58. Their width comes from the first item.
        EXPECT_EQ(ui.min_rect(), Rect::from_min_size({0, 0}, {100, 58}));
        // Auto ids differ per item and repeat on the next pass in the same order.
        EXPECT_NE(ui.next_auto_id(), Ui::root(c).next_auto_id());
        // An overfull ui offers an empty rect, not a negative one.
        ui.allocate_space({10, 500});
        EXPECT_EQ(ui.available_size(), (Vec2{300, 0}));
    });
}

}  // namespace interaction_test
