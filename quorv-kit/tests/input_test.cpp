/*
 * Feeds hand-made key, pointer, input-method and window events into headless frames and checks
 * what the input queries answer. A test queues its input on `Frames`, then asks inside the `frame`
 * callback, because the answers hold for that frame's input. Taking queries remove the key presses
 * they accept while looking queries leave them, so the key tests also count what is left or ask a
 * second time. The longer pointer and window tests run several frames on one `Frames`, where
 * button, position and clock carry over, so the order of their steps matters.
 */
#include "quorv_kit/input.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "test_support/ui_frames.hpp"
#include "toolkit/focus.hpp"
#include "toolkit/input_state.hpp"

namespace input_test {

using namespace quorv_kit;
using toolkit::Modifiers;
using toolkit::test::Frames;
namespace event = toolkit::event;

namespace {

// Outside macOS the Ctrl key is also the command key, so both flags are set together. With one of
// them missing, a shortcut that tests the other flag would behave differently here than with a
// real keyboard.
Modifiers mods(bool ctrl, bool shift, bool alt = false) {
    Modifiers m;
    m.ctrl = ctrl;
    m.command = ctrl;
    m.shift = shift;
    m.alt = alt;
    return m;
}
// Builds presses only; the release cases in the tables spell out the event with false in second
// place.
event::KeyEvent press(Key k, Modifiers m = {}) { return event::KeyEvent{k, true, false, m}; }

std::size_t key_events_left(const Context& ctx) {
    return ctx.input([](const toolkit::InputState& i) {
        std::size_t n = 0;
        // Adds 1 for a key event and 0 for anything else. Releases count too, which is why the
        // Escape release case expects one event left.
        for (const toolkit::Event& e : i.events) n += std::holds_alternative<event::KeyEvent>(e);
        return n;
    });
}

}  // namespace

TEST(KeyTakes, WhoTakesWhichPress) {
    struct Case {
        const char* name;
        std::vector<toolkit::Event> events;
        Modifiers held;  // the frame's modifier state
        std::function<bool(const Context&)> query;
        bool taken;
        std::size_t left;  // key events left after the query
    };
    const auto escape = [](const Context& c) { return take_escape_press(c); };
    const auto save = [](const Context& c) { return take_save_shortcut(c); };
    const auto knob = [](const Context& c) { return knob_key_step(c).has_value(); };
    // Modifiers decide who may take a press: Escape is accepted with Shift but not with Ctrl, and
    // a refused event stays in the queue. One call takes both Escapes, while the vertical arrow
    // query takes one of its two presses and leaves the other. The refused knob cases set `held`
    // as well as the event's own modifiers, as a real frame would.
    const Case cases[] = {
        {"two Escapes", {press(Key::Escape), press(Key::Escape)}, {}, escape, true, 0},
        {"Shift+Escape", {press(Key::Escape, mods(false, true))}, {}, escape, true, 0},
        {"Ctrl+Escape", {press(Key::Escape, mods(true, false))}, {}, escape, false, 1},
        {"an Escape release", {event::KeyEvent{Key::Escape, false, false, {}}}, {}, escape, false, 1},
        {"Ctrl+Shift+S", {press(Key::S, mods(true, true))}, {}, save, true, 0},
        {"plain S", {press(Key::S)}, {}, save, false, 1},
        {"Enter", {press(Key::Enter), press(Key::Escape)}, {}, [](const Context& c) { return take_enter_press(c); }, true, 1},
        {"any key", {press(Key::F5)}, {}, [](const Context& c) { return take_key_press(c, Key::F5); }, true, 0},
        {"Space for bypass", {press(Key::Space)}, {}, [](const Context& c) { return bypass_key(c); }, true, 0},
        {"Ctrl+Comma", {press(Key::Comma, mods(true, false))}, {}, [](const Context& c) { return settings_key(c); }, true, 0},
        {"a knob arrow", {press(Key::ArrowLeft)}, {}, knob, true, 0},
        {"Alt+ArrowLeft on a knob", {press(Key::ArrowLeft, mods(false, false, true))}, mods(false, false, true), knob, false, 1},
        {"Ctrl+ArrowLeft on a knob", {press(Key::ArrowLeft, mods(true, false))}, mods(true, false), knob, false, 1},
        {"ArrowDown before ArrowUp", {press(Key::ArrowUp), press(Key::ArrowDown)}, {},
         [](const Context& c) { return take_vertical_arrow_press(c); }, true, 1},
    };
    for (const Case& c : cases) {
        // A fresh `Frames` for each case keeps keys and modifiers of one case from reaching the
        // next.
        Frames f;
        f.pending = c.events;
        f.held = c.held;
        bool taken = false;
        // These start values are ones a passing case can't have, so a callback that never ran
        // would fail the checks.
        bool again = true;
        std::size_t left = 99;
        f.frame([&](const Context& ctx) {
            taken = c.query(ctx);
            // Counted between the two calls, since the second call could take further events and
            // hide what the first one left.
            left = key_events_left(ctx);
            again = c.query(ctx);
        });
        EXPECT_EQ(taken, c.taken) << c.name;
        EXPECT_EQ(left, c.left) << c.name;
        // With events left over the second answer may rightly be true, as with two different
        // arrows, so it is checked only when the queue is empty.
        if (c.left == 0) {
            EXPECT_FALSE(again) << c.name;  // taken presses are gone for the rest of the frame
        }
    }
}

TEST(KeyTakes, LookingConsumesNothing) {
    Frames f;
    f.pending = {press(Key::Escape, mods(true, false)), press(Key::Enter)};
    // Shift is set in the frame's state but not on the Enter event itself. The false answer of
    // `plain_enter_pressed` thus shows that it goes by the held modifiers.
    f.held = mods(false, true);
    f.frame([](const Context& ctx) {
        EXPECT_TRUE(escape_pressed(ctx));         // any modifiers
        EXPECT_FALSE(plain_enter_pressed(ctx));   // Shift is held
        EXPECT_TRUE(take_enter_press(ctx));       // which the plain take still accepts
        EXPECT_TRUE(escape_pressed(ctx));
        EXPECT_FALSE(take_escape_press(ctx));     // Ctrl+Escape is not the plain Escape
    });
    f.pending = {press(Key::Enter)};
    f.held = {};
    f.frame([](const Context& ctx) { EXPECT_TRUE(plain_enter_pressed(ctx)); });
}

TEST(KeyTakes, SegmentSteps) {
    struct Case {
        std::vector<Key> keys;
        std::size_t k;
        std::size_t n;
        std::optional<std::size_t> step;
        std::size_t left;
    };
    // `k` is the current segment of `n`. Steps wrap at both ends: right from 2 of 3 gives 0, left
    // from 0 gives 2, which a plain unsigned 0 - 1 would miss. A lone segment steps onto itself
    // and still uses up the key. With no segments there is no step and the key stays for others.
    const Case cases[] = {
        {{Key::ArrowRight}, 2, 3, 0, 0},
        {{Key::ArrowLeft}, 0, 3, 2, 0},
        {{Key::ArrowLeft}, 1, 3, 0, 0},
        {{Key::End, Key::Home}, 1, 3, 0, 1},  // Home wins; End stays for others
        {{Key::End}, 0, 4, 3, 0},
        {{Key::ArrowRight}, 0, 1, 0, 0},
        {{Key::ArrowUp}, 1, 3, std::nullopt, 1},
        {{Key::ArrowRight}, 0, 0, std::nullopt, 1},
    };
    for (const Case& c : cases) {
        Frames f;
        for (const Key k : c.keys) f.pending.push_back(press(k));
        std::optional<std::size_t> step;
        std::size_t left = 99;
        f.frame([&](const Context& ctx) {
            step = segment_key_step(ctx, c.k, c.n);
            left = key_events_left(ctx);
        });
        EXPECT_EQ(step, c.step) << c.k << " of " << c.n;
        EXPECT_EQ(left, c.left) << c.k << " of " << c.n;
    }
}

TEST(KeyTakes, UndoRedoOrderAndKnobSteps) {
    struct Case {
        const char* name;
        std::vector<toolkit::Event> events;
        UndoRedo first;
        UndoRedo second;  // asked again in the same frame
    };
    // One call reports either redo or undo, not both. In the fourth case the undo press arrived
    // first, yet redo is answered first and the undo press is still there for the second call.
    // Ctrl+Shift+Z must be tried as redo before undo, or an undo match that tolerates Shift would
    // take it.
    const Case cases[] = {
        {"Ctrl+Shift+Z", {press(Key::Z, mods(true, true))}, {true, false}, {false, false}},
        {"Ctrl+Y", {press(Key::Y, mods(true, false))}, {true, false}, {false, false}},
        {"Ctrl+Z", {press(Key::Z, mods(true, false))}, {false, true}, {false, false}},
        {"redo first, undo stays", {press(Key::Z, mods(true, false)), press(Key::Z, mods(true, true))}, {true, false}, {false, true}},
        {"plain Z", {press(Key::Z)}, {false, false}, {false, false}},
    };
    for (const Case& c : cases) {
        Frames f;
        f.pending = c.events;
        UndoRedo first, second;
        f.frame([&](const Context& ctx) {
            first = undo_redo_keys(ctx);
            second = undo_redo_keys(ctx);
        });
        EXPECT_EQ(first.redo, c.first.redo) << c.name;
        EXPECT_EQ(first.undo, c.first.undo) << c.name;
        EXPECT_EQ(second.redo, c.second.redo) << c.name;
        EXPECT_EQ(second.undo, c.second.undo) << c.name;
    }

    struct Knob {
        Key key;
        bool shift;
        double step;
    };
    // Shift cuts an arrow step to a fifth, from 0.01 to 0.002, but leaves the page step at 0.05.
    // Home and End answer with steps of 10 in either direction, 200 page steps, and not with a
    // target value.
    for (const Knob k : {Knob{Key::ArrowUp, false, 0.01}, Knob{Key::ArrowLeft, true, -0.002}, Knob{Key::PageUp, true, 0.05},
                         Knob{Key::PageDown, false, -0.05}, Knob{Key::Home, false, -10.0}, Knob{Key::End, false, 10.0}}) {
        Frames f;
        f.pending = {press(k.key, mods(false, k.shift))};
        f.held = mods(false, k.shift);
        std::optional<double> step;
        f.frame([&](const Context& ctx) { step = knob_key_step(ctx); });
        // An exact comparison: an empty result fails, and so does a step that was computed with a
        // rounding error and not given as this very value.
        EXPECT_EQ(step, k.step) << int(k.key);
    }
}

TEST(PointerQueries, SnapshotClicksAndPresses) {
    // Two whole clicks fall into one frame. `primary_pressed` reports that a press happened, while
    // `primary_down` is the state after the last event, so the first is true and the second false.
    Frames f;
    f.pending = {event::PointerButtonEvent{{10, 20}, PointerButton::Primary, true, {}},
                 event::PointerButtonEvent{{10, 20}, PointerButton::Primary, false, {}},
                 event::PointerButtonEvent{{11, 21}, PointerButton::Primary, true, {}},
                 event::PointerButtonEvent{{12, 22}, PointerButton::Primary, false, {}}};
    f.frame([](const Context& ctx) {
        const PointerSnapshot s = pointer_snapshot(ctx);
        EXPECT_TRUE(s.window_focused);
        EXPECT_TRUE(s.primary_pressed);
        EXPECT_FALSE(s.primary_down);
        EXPECT_EQ(s.release_position, (Pos2{12, 22}));  // the later release
        EXPECT_TRUE(pointer_clicked_any(ctx));
        const PrimaryPointerEvents p = primary_press_event(ctx);
        EXPECT_TRUE(p.pressed);
        EXPECT_TRUE(p.released);
        EXPECT_EQ(p.position, (Pos2{12, 22}));
        EXPECT_TRUE(focus_may_move(ctx));
        EXPECT_FALSE(drag_abandoned(ctx));  // released in this frame: the caller drops
    });

    // A release that ends a drag is no click; a held button is no abandoned drag.
    f.press({100, 100});
    // The button stays down from here until the release below, across two frames, so the press
    // origin remains known.
    f.frame([](const Context& ctx) {
        EXPECT_EQ(pointer_press_origin(ctx), (Pos2{100, 100}));
        EXPECT_FALSE(drag_abandoned(ctx));
    });
    // A move of 100 points is far more than a click tolerates, which turns the press into a drag.
    // Without it the release would count as a click.
    f.move({200, 100});
    f.frame([](const Context& ctx) {
        EXPECT_TRUE(pointer_moved(ctx));
        EXPECT_TRUE(only_pointer_motion(ctx));
        EXPECT_TRUE(is_pointer_button_held(ctx, PointerButton::Primary));
    });
    f.release({200, 100});
    f.frame([](const Context& ctx) { EXPECT_FALSE(pointer_clicked_any(ctx)); });
    // Nothing is queued for this frame: the release was an event of the frame before and is no
    // longer seen. A caller that missed it learns here that its drag is over.
    f.frame([](const Context& ctx) {
        EXPECT_TRUE(pointer_still(ctx));
        EXPECT_TRUE(only_pointer_motion(ctx));  // no events at all
        EXPECT_TRUE(drag_abandoned(ctx));       // neither held nor released
        EXPECT_FALSE(press_outside(ctx, Rect::everything(), Rect::everything()));
    });
    // One key event among the motion is enough to make `only_pointer_motion` false, although the
    // pointer did move.
    f.key(Key::Escape);
    f.move({201, 100});
    f.frame([](const Context& ctx) {
        EXPECT_TRUE(pointer_moved(ctx));
        EXPECT_FALSE(only_pointer_motion(ctx));
        EXPECT_TRUE(drag_abandoned(ctx));
    });
}

TEST(PointerQueries, FocusMayMoveAndPressOutside) {
    struct Case {
        toolkit::Event e;
        bool may_move;
    };
    // Focus may move on a press of any tried pointer button and on a Tab press, with Shift too. A
    // Tab release or an arrow press doesn't count.
    const Case cases[] = {
        {event::PointerButtonEvent{{5, 5}, PointerButton::Secondary, true, {}}, true},
        {press(Key::Tab, mods(false, true)), true},
        {event::KeyEvent{Key::Tab, false, false, {}}, false},
        {press(Key::ArrowDown), false},
    };
    for (const Case& c : cases) {
        Frames f;
        f.pending = {c.e};
        // Starts as the opposite of the expected answer, so a callback that never ran can't pass.
        bool may = !c.may_move;
        f.frame([&](const Context& ctx) { may = focus_may_move(ctx); });
        EXPECT_EQ(may, c.may_move);
    }

    const Rect area = Rect::from_min_max({100, 100}, {200, 200});
    const Rect anchor = Rect::from_min_max({100, 80}, {140, 100});
    struct Press {
        Pos2 at;
        bool outside;
    };
    // The two rects meet at y = 100 and their edges belong to them: (200, 200) is the corner of
    // `area` and still inside. (120, 90) lies in `anchor` alone, which is enough. (99, 90) misses
    // `anchor` by one point and is outside both.
    for (const Press p : {Press{{200, 200}, false}, Press{{120, 90}, false}, Press{{201, 150}, true}, Press{{99, 90}, true}}) {
        Frames f;
        f.press(p.at);
        std::optional<Pos2> out;
        f.frame([&](const Context& ctx) { out = press_outside(ctx, area, anchor); });
        EXPECT_EQ(out.has_value(), p.outside) << p.at.x << "," << p.at.y;
        if (p.outside) {
            EXPECT_EQ(*out, p.at);
        }
    }
}

TEST(PointerQueries, InputMethodEvents) {
    struct Case {
        std::vector<toolkit::Event> events;
        bool composing_before;
        bool composing;
        bool seen;
    };
    // Events are applied in order and the last one decides: text in a preedit starts a
    // composition, a commit or an empty preedit ends it. In the first case both happen in one
    // frame, so nothing is being composed afterwards, yet `seen` is true.
    const Case cases[] = {
        {{event::Ime{toolkit::ImeKind::Preedit, "ni"}, event::Ime{toolkit::ImeKind::Commit, "你"}}, false, false, true},
        {{event::Ime{toolkit::ImeKind::Enabled, ""}, event::Ime{toolkit::ImeKind::Preedit, "ni"}}, false, true, true},
        {{event::Ime{toolkit::ImeKind::Preedit, ""}}, true, false, true},
        {{event::Text{"a"}}, true, true, false},  // no input-method events: left as they were
    };
    for (const Case& c : cases) {
        Frames f;
        f.pending = c.events;
        bool composing = c.composing_before;
        bool seen = false;
        f.frame([&](const Context& ctx) { ime_composition_update(ctx, composing, seen); });
        EXPECT_EQ(composing, c.composing);
        EXPECT_EQ(seen, c.seen);
    }
}

TEST(WindowQueries, UnreportedFlagsKeepTheirDefaults) {
    Frames f;
    f.frame([](const Context& ctx) {
        // The viewport has reported nothing yet. Maximized, fullscreen and close then read as
        // false, but focus reads as true.
        EXPECT_FALSE(window_state_flag(ctx).maximized);
        EXPECT_FALSE(window_state_flag(ctx).fullscreen);
        EXPECT_FALSE(window_maximized(ctx));
        EXPECT_TRUE(toolkit::window_focused(ctx));
        EXPECT_FALSE(close_requested(ctx));
    });
    f.viewport.maximized = true;
    f.viewport.fullscreen = false;
    f.viewport.close_requested = true;
    f.move({3, 4});
    f.press({3, 4});
    f.frame([](const Context& ctx) {
        EXPECT_TRUE(window_maximized(ctx));
        EXPECT_TRUE(close_requested(ctx));
        const WindowPointerState w = window_state_flag_b(ctx);
        EXPECT_EQ(w.position, (Pos2{3, 4}));
        EXPECT_TRUE(w.maximized);
        EXPECT_FALSE(w.fullscreen);
        EXPECT_TRUE(w.primary_pressed);
        // This is the second frame on the context, so the clock shows two steps of a sixtieth of a
        // second and the pass number is 2. A frame added above would shift both.
        EXPECT_EQ(input_time(ctx), 2.0 / 60.0);
        EXPECT_EQ(current_pass_number(ctx), 2u);
    });
}

}  // namespace input_test
