/*
 * Drives focus by keyboard and pointer over a fixed set of widgets, then checks how key presses
 * are matched and consumed and how other input reaches a frame. Strip is a callable handed to
 * Frames as the content to draw; it places the widgets, sets their lock filters and keeps their
 * responses for the checks. Focus itself lives in the context between frames. A key is queued
 * first, one frame receives it, and a focus move shows once the next frame has begun, so tests of
 * such moves run two frames per key.
 */
#include "toolkit/focus.hpp"

#include <gtest/gtest.h>

#include "test_support/ui_frames.hpp"

namespace focus_test {

using namespace toolkit;
using test::Frames;

namespace {

// A row of widgets; `filter` is locked by whichever one holds focus.
struct Strip {
    struct Item {
        const char* name;
        Rect rect;
        Sense sense;
        bool enabled = true;
    };
    // "b" lies to the right of "a" and "c" straight below it, so the arrow keys have a clear
    // target from "a". The disabled and the hover-only item cannot take focus, which leaves a, b,
    // c as the Tab order.
    std::vector<Item> items{
        {"a", Rect::from_min_size({10, 10}, {50, 20}), Sense::click_only()},
        {"b", Rect::from_min_size({70, 10}, {50, 20}), Sense::click_only()},
        {"off", Rect::from_min_size({130, 10}, {50, 20}), Sense::click_only(), false},
        {"hover", Rect::from_min_size({190, 10}, {50, 20}), Sense::hover()},
        {"c", Rect::from_min_size({10, 60}, {50, 20}), Sense::click_only()},
    };
    FocusFilter filter;
    bool cancel_moves = false;
    std::map<std::string, Response> seen;

    // Writes to seen, which the tests read afterwards, so the frame has to call this very object
    // and not a copy.
    void operator()(const Context& ctx) {
        Ui ui = Ui::root(ctx);
        for (const Item& it : items) {
            // Each item gets a child of its own, so that disabling "off" does not carry over to
            // the items drawn after it.
            Ui scope = ui.child_ui(ui.max_rect(), Layout::top_down());
            scope.set_enabled(it.enabled);
            Response r = scope.interact(it.rect, Id::from_text(it.name), it.sense);
            set_focus_lock_filter(ctx, r.id, filter);
            seen[it.name] = r;
        }
        if (cancel_moves) cancel_focus_move(ctx);
    }
};

Id id(const char* name) { return Id::from_text(name); }

}  // namespace

TEST(Focus, TabWalksFocusableWidgetsInDrawOrderAndWraps) {
    Frames f;
    Strip row;
    f.frame(row);
    EXPECT_TRUE(focused_id(f.ctx).is_null());
    const char* forward[] = {"a", "b", "c", "a"};
    for (const char* expected : forward) {
        f.key(Key::Tab);
        f.frame(row);  // the move lands when the next frame begins
        f.frame(row);
        EXPECT_EQ(focused_id(f.ctx), id(expected)) << expected;
    }
    EXPECT_TRUE(focus_visible(f.ctx));
    f.key(Key::Tab, test::shift_mod());
    f.frame(row);
    f.frame(row);
    EXPECT_EQ(focused_id(f.ctx), id("c"));
    EXPECT_TRUE(row.seen["c"].gained_focus());
    EXPECT_TRUE(row.seen["a"].lost_focus());
    // gained_focus and lost_focus hold for the frame in which the change shows; one more frame
    // without input clears them, while has_focus stays true.
    f.frame(row);
    EXPECT_FALSE(row.seen["c"].gained_focus());
    EXPECT_TRUE(row.seen["c"].has_focus());
    EXPECT_FALSE(row.seen["a"].lost_focus());

    // Shift+Tab with nothing focused starts from the last widget.
    surrender_focus(f.ctx, id("c"));
    f.key(Key::Tab, test::shift_mod());
    f.frame(row);
    f.frame(row);
    EXPECT_EQ(focused_id(f.ctx), id("c"));
}

TEST(Focus, LockFiltersKeepKeysWithTheFocusedWidget) {
    struct Case {
        const char* name;
        // The flags stand for Tab, horizontal arrows, vertical arrows and Escape, in this order; a
        // true one keeps that key with the focused widget.
        FocusFilter filter;
        Key key;
        const char* expected;  // focused afterwards; nullptr: nobody
    };
    const Case cases[] = {
        {"no filter: arrow moves right", {}, Key::ArrowRight, "b"},
        {"no filter: arrow moves down", {}, Key::ArrowDown, "c"},
        {"no filter: Escape drops focus", {}, Key::Escape, nullptr},
        {"horizontal arrows kept", {false, true, false, false}, Key::ArrowRight, "a"},
        {"vertical arrows kept", {false, false, true, false}, Key::ArrowDown, "a"},
        {"vertical kept, horizontal still moves", {false, false, true, false}, Key::ArrowRight, "b"},
        {"Escape kept", {false, false, false, true}, Key::Escape, "a"},
        {"Tab kept", {true, false, false, false}, Key::Tab, "a"},
        {"arrows kept, Tab still moves", {false, true, true, true}, Key::Tab, "b"},
    };
    for (const Case& c : cases) {
        Frames f;
        Strip row;
        row.filter = c.filter;
        f.frame(row);
        request_focus(f.ctx, id("a"));
        f.frame(row);  // locks the filter
        f.key(c.key);
        f.frame(row);
        f.frame(row);
        EXPECT_EQ(focused_id(f.ctx), c.expected ? id(c.expected) : Id::null()) << c.name;
    }
}

TEST(Focus, AWidgetCancelsThePendingArrowMove) {
    Frames f;
    Strip row;
    f.frame(row);
    request_focus(f.ctx, id("a"));
    f.frame(row);
    // Without this the arrow would move focus from "a" to "b", as the table above shows for an
    // empty filter.
    row.cancel_moves = true;
    f.key(Key::ArrowRight);
    f.frame(row);
    f.frame(row);
    EXPECT_EQ(focused_id(f.ctx), id("a"));
}

TEST(Focus, PressesFocusOrDropAndEnterActivatesTheFocusedWidget) {
    Frames f;
    Strip row;
    f.frame(row);
    f.click({20, 20});
    f.frame(row);
    EXPECT_EQ(focused_id(f.ctx), id("a"));
    EXPECT_FALSE(focus_visible(f.ctx));  // by pointer: no ring
    // Disabled and hover-only widgets cannot take it: the press drops it.
    f.click({150, 20});
    f.frame(row);
    EXPECT_TRUE(focused_id(f.ctx).is_null());
    EXPECT_TRUE(row.seen["a"].lost_focus());

    request_focus(f.ctx, id("b"));
    f.key(Key::Enter);
    f.frame(row);
    EXPECT_TRUE(row.seen["b"].clicked());
    // Activation by key counts as a click but not as one by a pointer button, so code that asks
    // for a particular button does not see it.
    EXPECT_FALSE(row.seen["b"].clicked_with(PointerButton::Primary));
    EXPECT_FALSE(row.seen["a"].clicked());

    // Enter consumed by something drawn earlier activates nothing.
    f.key(Key::Space);
    f.frame([&](const Context& ctx) {
        // The key has to be consumed before row runs, since the focused widget looks for it while
        // it is being drawn.
        ctx.input_mut([](InputState& i) { return i.consume_key({}, Key::Space); });
        row(ctx);
    });
    EXPECT_FALSE(row.seen["b"].clicked());

    // A focused widget that is no longer drawn loses focus.
    f.frame([](const Context&) {});
    EXPECT_TRUE(focused_id(f.ctx).is_null());
}

TEST(InputState, LogicalModifierMatchingTable) {
    Modifiers alt;
    alt.alt = true;
    Modifiers ctrl_shift = test::ctrl_mod();
    ctrl_shift.shift = true;
    struct Case {
        const char* name;
        Modifiers held;
        Modifiers pattern;
        bool consumed;
    };
    // Extra Shift or Alt is tolerated and extra Ctrl is not, while a Shift or Ctrl named by the
    // pattern must be held.
    const Case cases[] = {
        {"plain matches plain", {}, {}, true},
        {"extra Shift still matches", test::shift_mod(), {}, true},
        {"extra Alt still matches", alt, {}, true},
        {"Ctrl held, pattern without", test::ctrl_mod(), {}, false},
        {"pattern Shift, not held", {}, test::shift_mod(), false},
        {"Ctrl+Shift for a command pattern", ctrl_shift, test::ctrl_mod(), true},
        {"no Ctrl for a command pattern", {}, test::ctrl_mod(), false},
    };
    for (const Case& c : cases) {
        InputState input;
        RawInput raw;
        // A press and its repeat, so a match consumes two events; without a match both stay in the
        // input and key_pressed still finds them.
        raw.events = {event::KeyEvent{Key::Escape, true, false, c.held}, event::KeyEvent{Key::Escape, true, true, c.held}};
        input.begin_frame(std::move(raw));
        EXPECT_EQ(input.count_and_consume_key(c.pattern, Key::Escape), c.consumed ? 2u : 0u) << c.name;
        EXPECT_EQ(input.key_pressed(Key::Escape), !c.consumed) << c.name;
    }
}

TEST(InputState, ImeEventsAndViewportInfoReachTheFrame) {
    Frames f;
    f.pending = {event::Ime{ImeKind::Enabled, {}}, event::Ime{ImeKind::Preedit, "ka"}, event::Ime{ImeKind::Commit, "か"}};
    std::vector<ImeKind> kinds;
    ViewportInfo info;
    f.frame([&](const Context& ctx) {
        ctx.input([&](const InputState& i) {
            for (const Event& e : i.events) {
                if (const auto* ime = std::get_if<event::Ime>(&e)) kinds.push_back(ime->kind);
            }
            // Copied out because the checks run after the frame, when the input passed to this
            // callback is no longer at hand.
            info = i.viewport;
        });
    });
    EXPECT_EQ(kinds, (std::vector<ImeKind>{ImeKind::Enabled, ImeKind::Preedit, ImeKind::Commit}));
    EXPECT_FALSE(info.maximized.value_or(false));  // not reported reads as false
    EXPECT_FALSE(info.fullscreen.value_or(false));
}

}  // namespace focus_test
