// The master panel's texts and Level slider, the chain strip's actions, and
// the Peak Guard fields.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "brontavale/views/panels.hpp"
#include "fx_core/output_controls.hpp"
#include "quorv_kit/language.hpp"
#include "quorv_studio_kit/texts.hpp"
#include "test_support/ui_frames.hpp"
#include "toolkit/accessibility.hpp"

namespace brontavale::master_panel_test {
namespace {

using toolkit::Pos2;
using toolkit::Rect;

// The level a SetMasterLevel carries; NaN for any other action.
float level_of(const UiAction& a) {
    // The NaN makes a wrong action kind fail the level checks, because NaN compares unequal to
    // every number and is near none.
    const auto* level = a.get_if<ui_action::SetMasterLevel>();
    return level ? level->db : NAN;
}

constexpr float NaN = std::numeric_limits<float>::quiet_NaN();

TEST(MasterPanel, ReadoutTexts) {
    const quorv_kit::Catalog en = quorv_studio_kit::studio_catalog(quorv_kit::Language::English);
    const quorv_kit::Catalog ru = quorv_studio_kit::studio_catalog(quorv_kit::Language::Russian);
    // The limit is inclusive: -59.0 still gives the dash, while -58.9 below is the first value
    // here shown as a number. NaN takes the dash too.
    EXPECT_EQ(peak_readout_text(en, -59.0f, "dBFS"), "—");
    EXPECT_EQ(peak_readout_text(en, -60.0f, "dBFS"), "—");
    EXPECT_EQ(peak_readout_text(en, NaN, "dBFS"), "—");
    EXPECT_EQ(peak_readout_text(en, -58.9f, "dBFS"), "-58.9 dBFS");
    EXPECT_EQ(peak_readout_text(en, -0.8f, "dBTP"), "-0.8 dBTP");
    EXPECT_EQ(peak_readout_text(en, 0.4f, "dBTP"), "+0.4 dBTP");
    // Russian changes only the decimal separator here; the unit text is passed in by the caller
    // and stays as given.
    EXPECT_EQ(peak_readout_text(ru, -6.0f, "dBFS"), "-6,0 dBFS");
    EXPECT_EQ(gain_reduction_text(en, 3.5f), "3.5 dB");
    // Reduction is shown as a positive amount, so a negative or NaN input reads as zero and not as
    // a sign or a dash.
    EXPECT_EQ(gain_reduction_text(en, -2.0f), "0.0 dB");
    EXPECT_EQ(gain_reduction_text(en, NaN), "0.0 dB");
    EXPECT_EQ(master_level_text(en, 3.5f), "+3.5 dB");
    EXPECT_EQ(master_level_text(en, 0.0f), "0.0 dB");
    EXPECT_EQ(master_level_text(en, -6.0f), "-6.0 dB");
    EXPECT_NE(master_level_text(ru, -6.0f).find("-6,0"), std::string::npos);
}

TEST(MasterPanel, PeakUnitFollowsTheHostsLatencyElseTheGuardMode) {
    struct Case {
        std::uint8_t mode;
        std::optional<std::uint32_t> reported;
        std::string_view unit;
    };
    // A reported latency decides the unit whenever there is one: zero gives dBFS and 384 gives
    // dBTP, whatever the mode says. The mode counts only when nothing is reported, as in the first
    // two cases.
    const Case cases[] = {
        {bv_engine::GUARD_MODE_LIVE, std::nullopt, "dBFS"},
        {bv_engine::GUARD_MODE_TRUE_PEAK, std::nullopt, "dBTP"},
        {bv_engine::GUARD_MODE_TRUE_PEAK, 0, "dBFS"},  // the host still runs without lookahead
        {bv_engine::GUARD_MODE_LIVE, 384, "dBTP"},
        {bv_engine::GUARD_MODE_LIVE, 0, "dBFS"},
    };
    for (const Case& c : cases) {
        bv_engine::RackState rack = bv_engine::RackState::default_rack();
        rack.guard_mode = c.mode;
        ShellView view;
        view.rack = &rack;
        view.reported_latency = c.reported;
        // The 9999 only marks "nothing reported" in a failure message, where a printed 0 would
        // look like a real report.
        EXPECT_EQ(peak_unit(view), c.unit) << int(c.mode) << " " << c.reported.value_or(9999);
    }
}

TEST(MasterPanel, MeterLength) {
    // The length is the given size less 42, so 300 gives 258, held between 64 and 640. NaN gives
    // no length at all, so a caller has to handle the empty result.
    EXPECT_EQ(meter_length(300.0f), 258.0f);
    EXPECT_EQ(meter_length(2000.0f), 640.0f);
    EXPECT_EQ(meter_length(50.0f), 64.0f);
    EXPECT_EQ(meter_length(NaN), std::nullopt);
}

// The master panel in a 240-point column at (20, 20); the queued level is
// applied to the rack after each frame, as the dispatcher would.
struct Panel {
    toolkit::test::Frames f;
    bv_engine::RackState rack = bv_engine::RackState::default_rack();
    ShellView view;
    ViewState state;
    ActionList actions;
    // Collects the actions of all frames until a test clears it, whereas `actions` is emptied in
    // each frame.
    std::vector<UiAction> all;
    Rect slider = Rect::nothing();

    // The view points at this object's own rack, so a copied Panel would still draw the rack of
    // the original. The first frame fills in `slider`, which at() needs before a test can aim the
    // pointer.
    Panel() {
        view.rack = &rack;
        frame();
    }
    void frame() {
        f.frame([&](const toolkit::Context& ctx) {
            actions = {};
            toolkit::Ui root = toolkit::Ui::root(ctx);
            toolkit::Ui col = root.new_child(toolkit::UiBuilder{}.with_max_rect(Rect::from_min_size({20, 20}, {240, 400})));
            // Taken before the panel is laid out: it is the place the column would give its next
            // widget, so it matches the slider only while the slider is the first thing the panel
            // adds.
            slider = col.next_widget_position_rect({240, 38});
            master_level_panel(col, view, state, actions);
        });
        for (const UiAction& a : actions.actions) {
            all.push_back(a);
            // Written back after the frame has ended, so the new level is first drawn in the next
            // frame. A test that reads the rack sees it at once.
            if (const auto* level = a.get_if<ui_action::SetMasterLevel>()) rack.master_level_db = level->db;
        }
    }
    // The track runs 6 points inside the slider's ends.
    Pos2 at(float fraction) const {
        // With the slider 240 wide and starting at x = 20, the track runs from 26 to 254, so a
        // fraction of 0.75 lands at 26 + 171 = 197. The height is measured from the bottom edge,
        // where the track lies.
        return {slider.min.x + 6.0f + fraction * (slider.width() - 12.0f), slider.max.y - 10.5f};
    }
    std::vector<UiActionKind> kinds() const {
        std::vector<UiActionKind> out;
        for (const UiAction& a : all) out.push_back(a.kind());
        return out;
    }
};

TEST(MasterPanel, AClickJumpsToTheLevelUnderThePointer) {
    Panel p;
    // The click is only input for the next frame; the panel answers it when frame() runs.
    p.f.click(p.at(0.75f));
    p.frame();
    ASSERT_EQ(p.all.size(), 1u);
    EXPECT_EQ(p.all[0].kind(), UiActionKind::SetMasterLevel);
    // The range is -24 to +12 dB, 36 dB wide, so three quarters along is -24 + 27 = 3 dB.
    EXPECT_NEAR(level_of(p.all[0]), 3.0f, 1e-4f);
    p.all.clear();
    p.f.time += 1.0;  // not a double click
    p.f.click(p.at(0.0f) - toolkit::Vec2{3.0f, 0.0f});  // left of the track: the minimum exactly
    p.frame();
    ASSERT_EQ(p.all.size(), 1u);
    // Compared exactly, since a pointer beyond the track's end must give the limit itself and not
    // a value computed close to it.
    EXPECT_EQ(level_of(p.all[0]), -24.0f);
}

TEST(MasterPanel, ADragBracketsItsLevelsInAGesture) {
    Panel p;
    // Each pointer event gets a frame of its own, so the slider sees the hover, the press, four
    // moves and the release one after another, as it would from a real mouse.
    p.f.move(p.at(0.5f));
    p.frame();
    p.f.press(p.at(0.5f));
    p.frame();
    for (int step = 1; step <= 4; ++step) {
        p.f.move(p.at(0.5f + 0.1f * float(step)));
        p.frame();
    }
    p.f.release(p.at(0.9f));
    p.frame();
    const std::vector<UiActionKind> kinds = p.kinds();
    // Stops the test before front() and back() are used on an empty list, and asks for at least
    // one level between the two gesture marks.
    ASSERT_GE(kinds.size(), 3u);
    EXPECT_EQ(kinds.front(), UiActionKind::BeginGesture);
    EXPECT_EQ(kinds.back(), UiActionKind::EndGesture);
    EXPECT_EQ(p.all.front().get_if<ui_action::BeginGesture>()->target, GestureTarget::master_level());
    for (std::size_t i = 1; i + 1 < kinds.size(); ++i) EXPECT_EQ(kinds[i], UiActionKind::SetMasterLevel);
    // The last move is to 0.9 of the track, which is -24 + 32.4 = 8.4 dB.
    EXPECT_NEAR(p.rack.master_level_db, -24.0f + 0.9f * 36.0f, 1e-3f);
}

TEST(MasterPanel, ADoubleClickResetsToZero) {
    Panel p;
    p.rack.master_level_db = -6.0f;
    // The first click may move the level to the pointer, about -16.8 dB at a fifth of the track.
    // With no jump in time before the second, the pair counts as a double click, whose last action
    // must be the reset.
    p.f.click(p.at(0.2f));
    p.frame();
    p.f.click(p.at(0.2f));
    p.frame();
    ASSERT_FALSE(p.all.empty());
    EXPECT_EQ(p.all.back().kind(), UiActionKind::SetMasterLevel);
    EXPECT_EQ(level_of(p.all.back()), 0.0f);
}

TEST(MasterPanel, KeysStepTheFocusedSlider) {
    struct Case {
        const char* name;
        toolkit::Key key;
        toolkit::Modifiers mods;
        float from, to;
    };
    const toolkit::Modifiers shift = toolkit::test::shift_mod();
    // The steps are shares of the 36 dB range: 1% for an arrow (0.36), 0.2% with shift (0.072) and
    // 5% for a page (1.8). Home and End go to the limits from wherever the level is.
    const Case cases[] = {
        {"right", toolkit::Key::ArrowRight, {}, 0.0f, 0.36f},
        {"up with shift", toolkit::Key::ArrowUp, shift, 0.0f, 0.072f},
        {"left", toolkit::Key::ArrowLeft, {}, 0.0f, -0.36f},
        {"page up", toolkit::Key::PageUp, {}, 0.0f, 1.8f},
        {"page down", toolkit::Key::PageDown, {}, 0.0f, -1.8f},
        {"home", toolkit::Key::Home, {}, 5.0f, -24.0f},
        {"end", toolkit::Key::End, {}, -5.0f, 12.0f},
        {"right at the top", toolkit::Key::ArrowRight, {}, 12.0f, 12.0f},
    };
    for (const Case& c : cases) {
        // A new panel for each case, so that focus, level and click timing do not carry over from
        // the case before.
        Panel p;
        // Focus from a click, then the level the case starts from.
        p.f.click(p.at(0.5f));
        p.frame();
        p.rack.master_level_db = c.from;
        p.frame();
        // Drops the action queued by the focusing click, so that the emptiness check below sees
        // only what the key did.
        p.all.clear();
        // The modifiers are set both as held during the frame and on the key event itself, so a
        // slider reading either one sees shift.
        p.f.held = c.mods;
        p.f.key(c.key, c.mods);
        p.frame();
        EXPECT_NEAR(p.rack.master_level_db, c.to, 1e-4f) << c.name;
        if (c.from == c.to) {
            EXPECT_TRUE(p.all.empty()) << c.name << ": no change, nothing queued";
        }
    }
}

// --- Chain strip -------------------------------------------------------------------

TEST(ChainStrip, NoSelectionMarksTheCompressorAClickFocusesAndADoubleClickToggles) {
    toolkit::test::Frames f;
    bv_engine::RackState rack = bv_engine::RackState::default_rack();
    ShellView view;
    view.rack = &rack;
    ViewState state;
    ActionList actions;
    const auto frame = [&] {
        f.frame([&](const toolkit::Context& ctx) {
            // Only the latest frame's actions are kept here, so each check below is about the
            // frame just run. Nothing is applied to the rack or the focus.
            actions = {};
            // The accessibility nodes give the test each module's label, bounds and selected flag,
            // so it needs no knowledge of the strip's layout.
            toolkit::enable_accessibility(ctx, true);
            toolkit::Ui root = toolkit::Ui::root(ctx);
            toolkit::Ui col = root.new_child(toolkit::UiBuilder{}.with_max_rect(Rect::from_min_size({0, 0}, {240, 560})));
            signal_chain_strip(col, view, state, actions);
        });
    };
    frame();
    frame();
    // Names come from the module specs, so renaming a module does not break the lookup.
    const std::string_view comp = bv_engine::module_spec(bv_engine::ModuleKind::Comp).name;
    const std::string_view eq_name = bv_engine::module_spec(bv_engine::ModuleKind::Eq).name;
    std::optional<Rect> eq;
    std::vector<std::string> selected;
    for (const auto& [id, node] : toolkit::accessibility_output(f.ctx).nodes) {
        if (node.selected.value_or(false)) selected.push_back(node.label.value_or(""));
        if (node.label == eq_name) eq = node.bounds;
    }
    EXPECT_EQ(selected, (std::vector<std::string>{std::string(comp)}));
    ASSERT_TRUE(eq.has_value());
    f.click(eq->center());
    frame();
    const std::uint8_t kind = bv_engine::kind_index(bv_engine::ModuleKind::Eq);
    EXPECT_EQ(actions.actions, (std::vector<UiAction>{UiAction::focus_module(kind)}));
    // The click has two effects: the focus is queued as an action, while the request to reveal the
    // module is written straight into the view state.
    EXPECT_EQ(state.reveal_module, kind);

    // A double click toggles the module: EQ is on, so it asks for off.
    f.time += 1.0;
    f.click(eq->center());
    frame();
    f.click(eq->center());
    frame();
    const bool on = rack.modules[kind].enabled;
    ASSERT_TRUE(on);
    // Searched for and not compared with the whole list, because the same click may queue other
    // actions as well.
    EXPECT_NE(std::find(actions.actions.begin(), actions.actions.end(),
                        UiAction::set_module_enabled(false, bv_engine::ModuleKind::Eq)),
              actions.actions.end());
}

// --- Peak Guard fields ---------------------------------------------------------------

TEST(PeakGuardFields, DescriptorsInFieldOrder) {
    const bv_engine::RackState rack = bv_engine::RackState::default_rack();
    const auto fields = peak_guard_fields(rack);
    EXPECT_EQ(fields[0].label, "Ceiling");
    EXPECT_EQ(fields[1].label, "Release");
    EXPECT_EQ(fields[2].label, "Hold");
    EXPECT_EQ(fields[3].label, "Auto Release");
    // This position on the knob's scale stands for the 60 ms checked further down; the two checks
    // together pin the release curve at its default.
    EXPECT_FLOAT_EQ(fields[1].default_position, 0.4689992f);
    EXPECT_EQ(fields[1].position, fields[1].default_position);
    // The ceiling is linear from -18 dB at position 0 to 0 dB at position 1, so -9 dB would sit at
    // 0.5.
    EXPECT_FLOAT_EQ(fields[0].default_position, (fx_core::DEFAULT_CEILING_DB + 18.0f) / 18.0f);
    EXPECT_EQ(fields[2].default_position, 0.0f);

    const quorv_kit::Catalog en = quorv_studio_kit::studio_catalog(quorv_kit::Language::English);
    const auto ends_with = [](const std::string& s, std::string_view tail) {
        // The length test has to come first: the sizes are unsigned, so subtracting a longer tail
        // would wrap round to a huge offset.
        return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
    };
    // The last argument picks the unit. Only the ending is compared, so the test does not depend
    // on the default ceiling's number.
    EXPECT_TRUE(ends_with(peak_guard_value_text(en, 0, fields[0].position, false), " dBFS"));
    EXPECT_TRUE(ends_with(peak_guard_value_text(en, 0, fields[0].position, true), " dBTP"));
    EXPECT_EQ(peak_guard_value_text(en, 1, fields[1].default_position, false), "60 ms");
    EXPECT_EQ(peak_guard_value_text(en, 3, 0.5f, false), "50%");
}

// The four knobs in a 278-point popover body; the queued position is applied
// to the rack after each frame.
struct Knobs {
    toolkit::test::Frames f;
    bv_engine::RackState rack = bv_engine::RackState::default_rack();
    ShellView view;
    // Lives across frames, because the panel remembers here which field is being dragged between
    // the press and the release.
    PeakGuardPanelState held;
    std::vector<UiAction> all;
    std::vector<Rect> cells;

    Knobs() {
        view.rack = &rack;
        frame();
    }
    void frame() {
        ActionList actions;
        f.frame([&](const toolkit::Context& ctx) {
            actions = {};
            toolkit::Ui root = toolkit::Ui::root(ctx);
            toolkit::Ui col = root.new_child(toolkit::UiBuilder{}.with_max_rect(Rect::from_min_size({10, 10}, {278, 400})));
            const Pos2 top = col.next_widget_position_rect({1, 1}).min;
            peak_guard_knobs(col, view, held, actions);
            // Two rows of two equal columns, the knob at the top of each.
            const float w = (278.0f - col.item_spacing().x) / 2.0f;
            cells.clear();
            for (int i = 0; i < 4; ++i) {
                cells.push_back(Rect::from_min_size({top.x + float(i % 2) * (w + col.item_spacing().x), top.y}, {w, 40}));
            }
        });
        for (const UiAction& a : actions.actions) {
            all.push_back(a);
            const auto* guard = a.get_if<ui_action::SetGuardControl>();
            // Only the Release field is written back. A drag on another knob would queue actions
            // but leave the rack, and so the drawn knob, unchanged.
            if (guard && guard->field == 1) {
                rack.guard.release_ms = fx_core::output_control_from_position(fx_core::OutputControl::Release, guard->position);
            }
        }
    }
    // Drags the knob at `from` upwards; `before_release` runs just before the button goes up.
    void drag_up(Pos2 from, const std::function<void()>& before_release = {}) {
        f.move(from);
        frame();
        f.press(from);
        frame();
        // Moves up by 10, 20 and 30 points; the release then happens at the last of these places,
        // so it adds no movement.
        for (int step = 1; step <= 3; ++step) {
            f.move(from - toolkit::Vec2{0.0f, 10.0f * float(step)});
            frame();
        }
        if (before_release) before_release();
        f.release(from - toolkit::Vec2{0.0f, 30.0f});
        frame();
    }
};

TEST(PeakGuardFields, AKnobDragIsOneGestureOnItsField) {
    Knobs k;
    // The Release knob: the top row's right cell.
    k.drag_up({k.cells[1].center().x, k.cells[1].min.y + 40.0f});
    ASSERT_GE(k.all.size(), 3u);
    EXPECT_EQ(k.all.front(), UiAction::begin_gesture(GestureTarget::guard_field(1)));
    EXPECT_EQ(k.all[1].kind(), UiActionKind::SetGuardControl);
    EXPECT_EQ(k.all.back(), UiAction::end_gesture(GestureTarget::guard_field(1)));
    // The default is 60 ms, so a higher value shows that dragging upwards raises the release time.
    EXPECT_GT(k.rack.guard.release_ms, 60.0f);
    EXPECT_FALSE(k.held.held);
}

TEST(PeakGuardFields, ADragStopOnAnotherFieldQueuesNoEndGesture) {
    Knobs k;
    // The slot names the Hold field by the time the Release drag stops.
    k.drag_up({k.cells[1].center().x, k.cells[1].min.y + 40.0f}, [&] { k.held.held_field = 2; });
    ASSERT_FALSE(k.all.empty());
    EXPECT_EQ(k.all.front().kind(), UiActionKind::BeginGesture);
    for (const UiAction& a : k.all) EXPECT_NE(a.kind(), UiActionKind::EndGesture);
    // Still set, since the slot now belongs to the other field and is not this knob's to clear.
    EXPECT_TRUE(k.held.held);
}

}  // namespace
}  // namespace brontavale::master_panel_test
