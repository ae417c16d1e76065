/*
 * Checks the rack's controls from the rules down to the pointer: when a control counts as active,
 * how cells are sized and packed into rows, what labels, help and limits a cell gets, and how
 * knobs and choices turn input into values. The rule and layout tests call plain functions on a
 * slot built from defaults, mostly through tables of cases. The knob tests run real frames through
 * `KnobRig`, which queues input first and then draws the frame that consumes it. A knob therefore
 * needs one frame on screen before it can be pressed or focused.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "brontavale/views/controls.hpp"
#include "brontavale/views/rack.hpp"
#include "quorv_kit/fonts.hpp"
#include "quorv_kit/language.hpp"
#include "quorv_kit/theme.hpp"
#include "module_fixture.hpp"
#include "test_support/ui_frames.hpp"
#include "toolkit/accessibility.hpp"
#include "toolkit/focus.hpp"

namespace controls_test {

using namespace brontavale;
using namespace brontavale::test;
using bv_engine::ModuleKind;
using toolkit::Pos2;
using toolkit::Rect;
using toolkit::test::Frames;

namespace {

// One control to change from its default, named by key so that the tables don't depend on the
// order of controls in the catalog.
struct Setting {
    std::string_view key;
    float value;
};

// --- Control-active rules ---------------------------------------------------------

TEST(ControlActive, OneRowPerRule) {
    // Controls not listed in `set` keep the value `default_slot` gives them, so a row's outcome
    // can also rest on a default.
    struct Case {
        ModuleKind kind;
        std::vector<Setting> set;
        std::string_view key;
        bool active;
    };
    // Several rows sit right beside a limit. The expander's `peak_decay` is off at an `rms_mix` of
    // 1 but on at 0.99, and the room's `early_width` does the same with `balance`. Others show
    // that one zero among two conditions is enough: the room's `mod_rate` is off when either
    // `mod_depth` or `balance` is 0, and the envelope's `rms_time` is off at `span` 0 even with
    // `rms_mix` at 0.5.
    const Case cases[] = {
        {ModuleKind::Octave, {{"down_one", 0}, {"down_two", 0}}, "sub_cut", false},
        {ModuleKind::Octave, {{"down_one", 0}, {"down_two", 0}}, "sub_color", false},
        {ModuleKind::Octave, {{"down_one", 0}, {"down_two", 0.1f}}, "sub_cut", true},
        {ModuleKind::Octave, {{"up", 0}}, "up_color", false},
        {ModuleKind::Octave, {{"up", 0.2f}}, "up_color", true},
        {ModuleKind::Chorus, {{"depth", 0.5f}, {"excursion", 0}}, "wave", false},
        {ModuleKind::Chorus, {{"depth", 0}, {"excursion", 6}}, "phase", false},
        {ModuleKind::Chorus, {{"depth", 0.5f}, {"excursion", 6}}, "drift", true},
        {ModuleKind::Envelope, {{"listen", 1}}, "morph", false},
        {ModuleKind::Envelope, {{"listen", 0}}, "q", true},
        {ModuleKind::Envelope, {{"span", 0}}, "sensitivity", false},
        {ModuleKind::Envelope, {{"span", 2}}, "direction", true},
        {ModuleKind::Envelope, {{"span", 2}, {"rms_mix", 0}}, "rms_time", false},
        {ModuleKind::Envelope, {{"span", 0}, {"rms_mix", 0.5f}}, "rms_time", false},
        {ModuleKind::Envelope, {{"span", 2}, {"rms_mix", 0.5f}}, "rms_time", true},
        {ModuleKind::Comp, {{"rms_mix", 0}}, "rms_time", false},
        {ModuleKind::DynamicEq, {{"rms_mix", 0.3f}}, "rms_time", true},
        {ModuleKind::Expander, {{"rms_mix", 0}}, "rms_time", false},
        {ModuleKind::Comp, {{"channels", 0}}, "stereo_link", false},
        {ModuleKind::Comp, {{"channels", 1}}, "stereo_link", true},
        {ModuleKind::Expander, {{"listen", 1}}, "mix", false},
        {ModuleKind::Expander, {{"rms_mix", 1}}, "peak_decay", false},
        {ModuleKind::Expander, {{"rms_mix", 0.99f}}, "peak_decay", true},
        {ModuleKind::AcousticRoom, {{"mod_depth", 0.5f}, {"balance", 0}}, "mod_rate", false},
        {ModuleKind::AcousticRoom, {{"mod_depth", 0}, {"balance", 0.5f}}, "mod_rate", false},
        {ModuleKind::AcousticRoom, {{"balance", 0}}, "tail_width", false},
        {ModuleKind::AcousticRoom, {{"balance", 0.99f}}, "early_width", true},
        {ModuleKind::AcousticRoom, {{"balance", 1}}, "early_width", false},
        {ModuleKind::AcousticRoom, {{"duck_db", 0}}, "duck_release", false},
        {ModuleKind::StereoImage, {{"bass_freq", 0}}, "bass_slope", false},
        {ModuleKind::StereoImage, {{"bass_freq", 80}}, "bass_slope", true},
        {ModuleKind::StereoImage, {{"shelf_gain", 0}}, "shelf_freq", false},
        {ModuleKind::StereoImage, {{"shelf_gain", -3}}, "shelf_freq", true},
        {ModuleKind::Gate, {}, "threshold", true},
    };
    for (const Case& c : cases) {
        // A fresh slot per row, so that no setting leaks into the next case.
        bv_engine::ModuleSlot slot = default_slot(c.kind);
        for (const Setting& s : c.set) slot.values[index_of(c.kind, s.key)] = s.value;
        // The gate row changes nothing, and `front()` on an empty vector is undefined, hence the
        // test for empty in the message.
        EXPECT_EQ(control_active(spec_of(c.kind), slot, c.key), c.active)
            << spec_of(c.kind).id << " " << c.key << " with " << (c.set.empty() ? "" : c.set.front().key);
    }
}

TEST(ControlActive, BypassGreysOutEveryControl) {
    // Walks the whole catalog instead of a table, so a newly added module is covered without
    // touching this test. The second argument of `default_slot` switches the module off.
    for (const bv_engine::ModuleSpec& spec : bv_engine::MODULE_CATALOG) {
        const bv_engine::ModuleSlot off = default_slot(spec.kind, false);
        for (const bv_engine::ControlSpec& c : spec.controls) {
            EXPECT_FALSE(control_active(spec, off, c.key)) << spec.id << " " << c.key;
        }
    }
}

// --- Grid layout --------------------------------------------------------------------

TEST(ControlGrid, CellWidthsFollowTheModuleAndTheFirstKey) {
    // `w` is the room for the grid, `width` the cell expected from it. The key is that of the
    // grid's first control: at 600 points the room gets 126 for `early_width` but 92 for `mix`.
    struct Case {
        ModuleKind kind;
        std::string_view key;
        float w;
        float width;
    };
    // The room left after the 4-point gaps is shared out and rounded down, then held within
    // limits. The expander's `hysteresis` at 320 agrees with four columns: 320 - 12 = 308, a
    // quarter of which is 77. The stereo image's `width` at 180 agrees with two: 180 - 4 = 176,
    // half of which is 88.
    const Case cases[] = {
        {ModuleKind::AcousticRoom, "early_width", 300, 72},   // floor(288 / 4)
        {ModuleKind::AcousticRoom, "early_width", 600, 126},  // floor(588 / 4) = 147, capped
        {ModuleKind::AcousticRoom, "mix", 600, 92},
        {ModuleKind::Octave, "dry", 400, 92},
        {ModuleKind::Octave, "dry", 300, 72},
        {ModuleKind::Envelope, "sensitivity", 300, 64},  // floor(284 / 5) = 56, raised
        {ModuleKind::Envelope, "sensitivity", 400, 76},
        {ModuleKind::DynamicEq, "rms_mix", 400, 92},
        {ModuleKind::DynamicEq, "rms_mix", 350, 75},
        {ModuleKind::DynamicEq, "threshold", 200, 92},
        {ModuleKind::Expander, "peak_decay", 300, 72},
        {ModuleKind::Expander, "hysteresis", 320, 77},
        {ModuleKind::Expander, "mix", 100, 92},
        {ModuleKind::StereoImage, "width", 300, 118},
        {ModuleKind::StereoImage, "width", 180, 88},
        {ModuleKind::Comp, "threshold", 900, 72},
    };
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(grid_cell_width(c.kind, c.key, c.w), c.width) << spec_of(c.kind).id << " " << c.key << " at " << c.w;
    }
}

TEST(ControlGrid, AKnobCellWidensToItsLabelUpToItsLimit) {
    const bv_engine::ModuleSpec& eq = spec_of(ModuleKind::Eq);
    const std::vector<std::size_t> bands{0, 1, 2, 3, 4};
    struct Case {
        float wanted;  // the second knob's label room
        float width;   // its cell
    };
    // Label room below the 72-point base changes nothing, 104 is taken as it is, and 400 stops at
    // the limit.
    for (const Case c : {Case{0.0f, 72.0f}, Case{60.0f, 72.0f}, Case{104.0f, 104.0f}, Case{400.0f, KNOB_CELL_MAX_WIDTH}}) {
        // Zero for the other controls means that their labels ask for no extra room.
        std::array<float, bv_engine::MAX_CONTROLS> room{};
        room[1] = c.wanted;
        // At 1000 points all five knobs have space, so this part measures widening alone, without
        // wrapping.
        const GridLayout g = control_grid_layout(eq, bands, 1000.0f, room);
        EXPECT_FLOAT_EQ(g.widths[1], c.width) << c.wanted;
        // The knob beside it keeps its base width: widening applies per cell, not to the row.
        EXPECT_FLOAT_EQ(g.widths[0], 72.0f);
    }
    // A widened cell packs as wide: 72 + 4 + 126 + 4 + 72 fits 278, a fourth wraps.
    std::array<float, bv_engine::MAX_CONTROLS> room{};
    room[1] = 400.0f;
    EXPECT_EQ(control_grid_layout(eq, bands, 278.0f, room).rows.front().size(), 3u);
}

TEST(ControlGrid, RoutingStandsOnItsOwnLineAndWideChoicesBelow) {
    const bv_engine::ModuleSpec& delay = spec_of(ModuleKind::Delay);
    std::vector<std::size_t> echo;
    // Starts at index 3 to leave the delay's first three controls out of this grid.
    for (std::size_t i = 3; i < delay.controls.size(); ++i) echo.push_back(i);
    // Even at 2000 points, where routing would fit beside the knobs, it must still come last and
    // alone.
    for (const float w : {300.0f, 650.0f, 2000.0f}) {
        const GridLayout g = control_grid_layout(delay, echo, w);
        ASSERT_FALSE(g.rows.empty());
        EXPECT_EQ(g.rows.back(), std::vector<std::size_t>{index_of(ModuleKind::Delay, "routing")}) << "at " << w;
        EXPECT_TRUE(g.wide.empty());
    }
    // A choice can need more than its cell: offered 72 points, routing still takes 208.
    EXPECT_FLOAT_EQ(control_width(*delay.control("routing"), 72.0f), 208.0f);
    EXPECT_EQ(control_grid_layout(delay, echo, 2000.0f).rows.size(), 2u) << "six knobs in one row";

    // Greedy rows: four 72-point knobs fit 300 (4 × 72 + 3 × 4 = 300), a fifth wraps.
    const bv_engine::ModuleSpec& eq = spec_of(ModuleKind::Eq);
    // The first five equalizer controls, all plain knobs of the base width.
    const std::vector<std::size_t> bands{0, 1, 2, 3, 4};
    const GridLayout rows = control_grid_layout(eq, bands, 300.0f);
    ASSERT_EQ(rows.rows.size(), 2u);
    EXPECT_EQ(rows.rows[0].size(), 4u);
    // A grid narrower than one cell still takes one per row.
    EXPECT_EQ(control_grid_layout(eq, bands, 10.0f).rows.size(), 5u);

    // The preamp's four-option voicing is a wide choice; the gate's two-option mode is not.
    const std::vector<std::size_t> preamp{0, 1, 2, 3, 4, 5, 6};
    // A wide choice is handed back in `wide`, apart from the packed rows.
    EXPECT_EQ(control_grid_layout(spec_of(ModuleKind::Preamp), preamp, 600.0f).wide,
              std::vector<std::size_t>{index_of(ModuleKind::Preamp, "voicing")});
    // Wide or not is decided per module and control. The stereo image's `monitor` has three
    // options and is still not a wide choice; it stays in the grid with a cell of 218 points.
    EXPECT_FALSE(is_wide_choice(ModuleKind::Gate, *spec_of(ModuleKind::Gate).control("mode")));
    EXPECT_TRUE(is_wide_choice(ModuleKind::Envelope, *spec_of(ModuleKind::Envelope).control("direction")));
    EXPECT_FALSE(is_wide_choice(ModuleKind::StereoImage, *spec_of(ModuleKind::StereoImage).control("monitor")));
    EXPECT_FLOAT_EQ(control_width(*spec_of(ModuleKind::StereoImage).control("monitor"), 72.0f), 218.0f);
    EXPECT_FLOAT_EQ(control_width(*spec_of(ModuleKind::Octave).control("range"), 72.0f), 192.0f);
}

TEST(ControlCell, LabelsHelpAndTheTrackLowBound) {
    // The label depends on the module as well as the key: `range` reads "GR Limit" on the
    // compressor and "Max Attenuation" on the expander.
    EXPECT_EQ(control_label(ModuleKind::Comp, *spec_of(ModuleKind::Comp).control("key_hp")), "Low Cut");
    EXPECT_EQ(control_label(ModuleKind::Expander, *spec_of(ModuleKind::Expander).control("key_lp")), "High Cut");
    EXPECT_EQ(control_label(ModuleKind::Comp, *spec_of(ModuleKind::Comp).control("range")), "GR Limit");
    EXPECT_EQ(control_label(ModuleKind::Comp, *spec_of(ModuleKind::Comp).control("program")), "Program");
    EXPECT_EQ(control_label(ModuleKind::Expander, *spec_of(ModuleKind::Expander).control("range")), "Max Attenuation");

    // The last argument says whether the control is active, and an empty result means there is no
    // help to show. `shelf_freq` is explained just while inactive, `bass_freq` also while
    // inactive, and `duck_release` has a different answer for each state.
    EXPECT_EQ(control_help(ModuleKind::Comp, "knee_scale", false), std::nullopt) << "a bypassed compressor explains nothing";
    EXPECT_TRUE(control_help(ModuleKind::StereoImage, "shelf_freq", false).has_value());
    EXPECT_EQ(control_help(ModuleKind::StereoImage, "shelf_freq", true), std::nullopt);
    EXPECT_TRUE(control_help(ModuleKind::StereoImage, "bass_freq", false).has_value()) << "explained in either state";
    EXPECT_EQ(control_help(ModuleKind::Chorus, "base", false), std::nullopt);
    EXPECT_NE(control_help(ModuleKind::AcousticRoom, "duck_release", true), control_help(ModuleKind::AcousticRoom, "duck_release", false));

    bv_engine::ModuleSlot octave = default_slot(ModuleKind::Octave);
    const std::size_t low = index_of(ModuleKind::Octave, "track_low");
    octave.values[index_of(ModuleKind::Octave, "track_high")] = 100.0f;
    // The low end of the tracking range must stay a semitone below the high end, a factor of
    // 2^(1/12) or about 1.0594631. With the high end at 100 the limit is about 94.4.
    EXPECT_FLOAT_EQ(control_upper_bound(spec_of(ModuleKind::Octave), octave, low), 100.0f / 1.0594631f);
    octave.values[index_of(ModuleKind::Octave, "track_high")] = 440.0f;
    // A semitone below 440 would be about 415, so here the control's own maximum of 210 decides.
    EXPECT_FLOAT_EQ(control_upper_bound(spec_of(ModuleKind::Octave), octave, low), 210.0f) << "never above the maximum";
}

TEST(ControlCell, OneFrameDragQueuesBeginSetEndInOrder) {
    // The response is filled in by hand to put the start, the change and the stop of a drag into a
    // single frame. The set has to land between begin and end, or the change would fall outside
    // its gesture.
    toolkit::Response r;
    r.drag_started_flag = true;
    r.changed_flag = true;
    r.drag_stopped_flag = true;
    ActionList actions;
    queue_knob_actions(r, ModuleKind::Delay, 2, 0.5f, actions);
    ASSERT_EQ(actions.size(), 3u);
    // Mind the argument order: the target takes the module first and then the index, while
    // `set_control` takes the index and value first and the module last.
    const GestureTarget target = GestureTarget::module_control(ModuleKind::Delay, 2);
    EXPECT_EQ(actions.actions[0], UiAction::begin_gesture(target));
    EXPECT_EQ(actions.actions[1], UiAction::set_control(2, 0.5f, ModuleKind::Delay));
    EXPECT_EQ(actions.actions[2], UiAction::end_gesture(target));
}

// --- Knob ---------------------------------------------------------------------------

// One knob at the window's top left, range 0..1 unless a case says otherwise.
struct KnobRig {
    // One context lives through all frames of a rig, so focus, press and double-click state carry
    // over from frame to frame.
    Frames f;
    float value = 0.5f;
    float minimum = 0.0f, maximum = 1.0f;
    std::optional<float> fallback;
    // A fixed id lets a test request focus for the knob without first asking the response for it.
    toolkit::Id id = toolkit::Id::from_text("test-knob");
    toolkit::Response last;

    toolkit::Response frame() {
        f.frame([&](const toolkit::Context& ctx) {
            toolkit::Ui ui = toolkit::Ui::root(ctx);
            // The config refers to the rig's own field: nothing copies a result back, yet the
            // tests read the changed number from `value` after a frame.
            KnobConfig c{.value = value};
            c.label = "Mix";
            c.minimum = minimum;
            c.maximum = maximum;
            c.default_value = fallback;
            c.id = id;
            last = knob(ui, c);
        });
        return last;
    }
    // Needs an earlier `frame()`, since the rect comes from the last response.
    Pos2 centre() const { return last.rect.center(); }
    // Press, then move by `delta` in the next frame with `held` modifiers.
    void drag(toolkit::Vec2 delta, toolkit::Modifiers held = {}) {
        // The first frame lays the knob out so that `centre()` is known. Press, move and release
        // then each get a frame of their own, so the knob sees a drag with a distance rather than
        // a click.
        frame();
        f.move(centre());
        f.press(centre());
        frame();
        // Set after the press and cleared before the release, so the modifiers apply to the move
        // alone.
        f.held = held;
        f.move(centre() + delta);
        frame();
        f.held = {};
        f.release(centre() + delta);
        frame();
    }
};

TEST(Knob, DragsStepByTheRangeFraction) {
    struct Case {
        const char* name;
        toolkit::Vec2 delta;
        toolkit::Modifiers held;
        float moved;
    };
    // Thirty points up move 0.2 of the range, so 150 points cover it all. Shift makes that a
    // tenth, and a sideways drag counts 0.35 as much: 30 / 150 × 0.35 = 0.07. Up is negative y,
    // which is why the delta and the change have opposite signs.
    const Case cases[] = {
        {"30 points up", {0, -30}, {}, 0.2f},
        {"30 points up with Shift", {0, -30}, toolkit::test::shift_mod(), 0.02f},
        {"30 points sideways", {30, 0}, {}, 0.07f},
        {"30 points down", {0, 30}, {}, -0.2f},
    };
    for (const Case& c : cases) {
        KnobRig rig;
        rig.value = 0.5f;
        rig.drag(c.delta, c.held);
        EXPECT_NEAR(rig.value, 0.5f + c.moved, 1e-6f) << c.name;
    }
    KnobRig far;
    far.value = 0.9f;
    // 300 points would add 2.0 to 0.9.
    far.drag({0, -300});
    EXPECT_FLOAT_EQ(far.value, 1.0f) << "clamped to the range";
}

TEST(Knob, KeysJumpAndStepWhileFocused) {
    struct Case {
        toolkit::Key key;
        toolkit::Modifiers mods;
        float expected;
    };
    // All rows start from 0.5 on a range of 1: an arrow moves 0.01, with Shift 0.002, and a page
    // key 0.05. An arrow with Ctrl is left alone, so its expected value is the start value.
    const Case cases[] = {
        {toolkit::Key::End, {}, 1.0f},
        {toolkit::Key::Home, {}, 0.0f},
        {toolkit::Key::ArrowUp, {}, 0.51f},
        {toolkit::Key::ArrowLeft, toolkit::test::shift_mod(), 0.498f},
        {toolkit::Key::PageDown, {}, 0.45f},
        {toolkit::Key::ArrowUp, toolkit::test::ctrl_mod(), 0.5f},
    };
    for (const Case& c : cases) {
        KnobRig rig;
        // The knob is drawn once before it is given focus, and once more with focus before the key
        // arrives.
        rig.frame();
        toolkit::request_focus(rig.f.ctx, rig.id);
        rig.frame();
        rig.f.held = c.mods;
        rig.f.key(c.key, c.mods);
        const toolkit::Response r = rig.frame();
        EXPECT_NEAR(rig.value, c.expected, 1e-6f) << int(c.key);
        // `changed()` must agree with the value; the Ctrl row is the one that expects false.
        EXPECT_EQ(r.changed(), c.expected != 0.5f);
    }
    KnobRig unfocused;
    unfocused.frame();
    unfocused.f.key(toolkit::Key::End);
    unfocused.frame();
    EXPECT_FLOAT_EQ(unfocused.value, 0.5f) << "keys reach only the focused knob";
}

TEST(Knob, DoubleClickGoesToTheDefaultWithinTheRange) {
    struct Case {
        std::optional<float> fallback;
        float maximum;
        float expected;
    };
    // A missing or NaN default leaves the value at 0.5 instead of moving it.
    const Case cases[] = {
        {0.25f, 1.0f, 0.25f},
        {0.8f, 0.6f, 0.6f},  // above a lowered limit: the limit
        {std::nullopt, 1.0f, 0.5f},
        {std::numeric_limits<float>::quiet_NaN(), 1.0f, 0.5f},
    };
    for (const Case& c : cases) {
        KnobRig rig;
        rig.value = 0.5f;
        rig.maximum = c.maximum;
        rig.fallback = c.fallback;
        rig.frame();
        // Two clicks at the same spot in consecutive frames make the double click.
        rig.f.click(rig.centre());
        rig.frame();
        rig.f.click(rig.centre());
        rig.frame();
        EXPECT_FLOAT_EQ(rig.value, c.expected) << c.fallback.value_or(-1.0f);
    }
}

TEST(Knob, InvalidRangeCannotBeDragged) {
    // A reversed range, an endless one, and one whose ends are finite but whose span of 6e38
    // exceeds the largest float, about 3.4e38.
    for (const auto& [lo, hi] : {std::pair{1.0f, 0.0f}, std::pair{0.0f, std::numeric_limits<float>::infinity()},
                                 std::pair{-3e38f, 3e38f}}) {
        EXPECT_FALSE(knob_range_valid(lo, hi));
        KnobRig rig;
        rig.minimum = lo;
        rig.maximum = hi;
        rig.value = 0.5f;
        rig.drag({0, -40});
        // The value is neither moved nor clamped: 0.5 survives even with a minimum of 1 and a
        // maximum of 0.
        EXPECT_FLOAT_EQ(rig.value, 0.5f);
        EXPECT_FALSE(rig.last.sense.interactive());
    }
    // Equal ends do count as a valid range.
    EXPECT_TRUE(knob_range_valid(2.0f, 2.0f));
}

TEST(Knob, SizeAndDragRange) {
    float v = 0.0f;
    KnobConfig c{.value = v};
    c.label = "Mix";
    // The height is 59 without a label, 15 more with one line and another 13 with two. With an
    // empty label the two-line flag, still set, adds nothing.
    EXPECT_EQ(knob_size(c), (toolkit::Vec2{64.0f, 74.0f}));
    c.two_line_label = true;
    EXPECT_EQ(knob_size(c), (toolkit::Vec2{64.0f, 87.0f}));
    c.label = {};
    EXPECT_EQ(knob_size(c), (toolkit::Vec2{64.0f, 59.0f}));

    const DragRange r{-1.0, 3.0};
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(drag_clamp(r, inf), 3.0);
    EXPECT_EQ(drag_clamp(r, -inf), -1.0);
    // NaN is treated as 0 and then clamped, so the result is 0 here but 1 in a range that starts
    // at 1.
    EXPECT_EQ(drag_clamp(r, std::nan("")), 0.0);
    EXPECT_EQ(drag_clamp({1.0, 2.0}, std::nan("")), 1.0) << "NaN clamps 0 into the range";
    EXPECT_EQ(drag_position(r, 1.0), 0.5);
    // A range of zero width has no fraction to compute; the position is 0 rather than a division
    // by zero.
    EXPECT_EQ(drag_position({2.0, 2.0}, 5.0), 0.0);
    // The step is a fraction of the range: 2 + 0.5 × 4 = 4, which is cut to 3 and reported as the
    // end. From 0 a quarter gives 1, well inside.
    EXPECT_EQ(drag_by(r, 2.0, 0.5).value, 3.0);
    EXPECT_TRUE(drag_by(r, 2.0, 0.5).at_end);
    EXPECT_FALSE(drag_by(r, 0.0, 0.25).at_end);
}

// --- Choice selector ------------------------------------------------------------------

TEST(ChoiceSelector, RoundsTheValueAndLabelsTheOptions) {
    // 1.6 rounds to 2, past the last of two options, so index 1 is taken. Large finite values end
    // at the last option, but infinity, like NaN, falls back to the first.
    EXPECT_EQ(selected_option(1.6f, 2), 1u);
    EXPECT_EQ(selected_option(0.5f, 3), 1u) << "half away from zero";
    EXPECT_EQ(selected_option(-4.0f, 3), 0u);
    EXPECT_EQ(selected_option(9.0f, 3), 2u);
    EXPECT_EQ(selected_option(std::numeric_limits<float>::quiet_NaN(), 3), 0u);
    EXPECT_EQ(selected_option(std::numeric_limits<float>::infinity(), 3), 0u);
    const bv_engine::ControlSpec& monitor = *spec_of(ModuleKind::StereoImage).control("monitor");
    EXPECT_EQ(option_label(ModuleKind::StereoImage, monitor, 0), "Stereo");
    EXPECT_EQ(option_label(ModuleKind::StereoImage, monitor, 1), "Mid Signal");
    EXPECT_EQ(option_label(ModuleKind::StereoImage, monitor, 2), "Side Signal");
}

}  // namespace

}  // namespace controls_test
