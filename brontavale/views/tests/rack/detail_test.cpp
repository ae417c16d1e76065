/*
 * Runs the control widgets of module cards through simulated frames and checks where they land,
 * which actions they queue and what they report to accessibility. A Bench owns the module slot,
 * the input source and the action list; each frame empties the list, draws and hands the list
 * back. Queued actions are not applied to the slot, so a test that needs a new value writes it
 * there itself. Rectangles and accessibility nodes come from frames already drawn, so a test has
 * to draw once before it can aim the pointer or look up a label.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "brontavale/views/access.hpp"
#include "brontavale/views/controls.hpp"
#include "brontavale/views/rack.hpp"
#include "quorv_kit/language.hpp"
#include "module_fixture.hpp"
#include "test_support/ui_frames.hpp"
#include "toolkit/accessibility.hpp"

namespace detail_test {

using namespace brontavale;
using namespace brontavale::test;
using bv_engine::ModuleKind;
using toolkit::Pos2;
using toolkit::Rect;
using toolkit::test::Frames;

namespace {

// The value a SetControl carries; NaN for any other action.
float control_value(const UiAction& a) {
    // NaN makes a wrong action fail the numeric checks below, since both EXPECT_NEAR and EXPECT_GT
    // are false for it. A fallback of 0 could pass by accident.
    const auto* control = a.get_if<ui_action::SetControl>();
    return control ? control->value : NAN;
}

// One module's controls in a column of a chosen width at the window's top left.
struct Bench {
    Frames f;
    ModuleKind kind;
    bv_engine::ModuleSlot slot;
    float width = 600.0f;
    // Shared by the frames of one Bench: the draw lambdas append to it and frame() returns a
    // reference to it, so a result kept by reference changes with the next frame. Copy it to
    // compare frames.
    ActionList actions;

    // The screen is larger than the default column of 600 points and as tall as the column, so the
    // window edge doesn't limit the layout under test.
    explicit Bench(ModuleKind k) : kind(k), slot(default_slot(k)) {
        f.screen = Rect::from_min_size({0, 0}, {1200, 1200});
    }
    // Writes straight into the slot, with no clamping to the control's range. The key must exist
    // in the catalog, because index_of dereferences the look-up result without a check.
    void set(std::string_view key, float v) { slot.values[index_of(kind, key)] = v; }
    // The input points at this Bench's own slot, so a later set() or a change of slot.enabled
    // shows up in the next frame. It must not outlive the Bench.
    ModuleCardInput input() const {
        ModuleCardInput in;
        in.kind = kind;
        in.spec = &spec_of(kind);
        in.slot = &slot;
        in.expanded = true;
        return in;
    }
    // Takes the Ui because the theme is looked up from it, so the environment is built anew inside
    // each frame and not kept between them.
    ControlGridEnv env(const toolkit::Ui& ui) const {
        ControlGridEnv e;
        e.kind = kind;
        e.spec = &spec_of(kind);
        e.slot = &slot;
        e.theme = quorv_kit::scoped_theme(ui);
        return e;
    }
    // One frame of `draw` in the column; the actions it queued.
    template <class F>
    const ActionList& frame(F&& draw) {
        // Cleared before drawing, so the result holds this frame's actions alone and an empty list
        // means that the frame queued nothing.
        actions = {};
        f.frame([&](const toolkit::Context& ctx) {
            toolkit::Ui root = toolkit::Ui::root(ctx);
            // The child column carries the width under test, which lets a test cross a layout
            // threshold without resizing the window.
            toolkit::Ui column = root.new_child(toolkit::UiBuilder{}.with_max_rect(Rect::from_min_size({0, 0}, {width, 1200})));
            draw(column);
        });
        return actions;
    }
    const ActionList& detail() {
        return frame([&](toolkit::Ui& ui) { module_detail(ui, input(), actions); });
    }
    toolkit::Response last_cell;
    const ActionList& cell(std::size_t i) {
        return frame([&](toolkit::Ui& ui) {
            // Whether the control is active is worked out again from the slot in each frame, so a
            // test can switch a control off by changing another control's value first.
            last_cell = control_cell(ui, env(ui), i, control_active(spec_of(kind), slot, spec_of(kind).controls[i].key), actions);
        });
    }
    // Gives Rect::nothing() for a knob that wasn't drawn. Tests use is_positive() on the result to
    // tell a shown knob from a hidden one.
    Rect knob(std::size_t i) const {
        const auto w = f.ctx.previous_widget(knob_widget_id(kind, i));
        return w ? w->rect : Rect::nothing();
    }
    // Needs accessibility switched on before the frame was drawn. Nodes without a label are
    // skipped and the first exact match wins. The node is returned as a copy, so its bounds stay
    // usable after later frames.
    std::optional<toolkit::AccessNode> node(std::string_view label) const {
        for (const auto& [id, n] : toolkit::accessibility_output(f.ctx).nodes) {
            if (n.label && *n.label == label) return n;
        }
        return std::nullopt;
    }
};

// Press at `from`, move by `delta` next frame, release on the one after.
template <class Draw>
std::vector<ActionList> drag(Bench& b, Pos2 from, toolkit::Vec2 delta, Draw&& draw) {
    // Index 0 is the press, 1 the move and 2 the release. Lists are copied in, because the Bench
    // reuses its own. The slot keeps its starting value during the whole gesture, so the value in
    // frame 1 counts from there.
    std::vector<ActionList> frames;
    b.f.move(from);
    b.f.press(from);
    frames.push_back(draw());
    b.f.move(from + delta);
    frames.push_back(draw());
    b.f.release(from + delta);
    frames.push_back(draw());
    return frames;
}

// The cases sit right at the limits: 575 and 576 for Octave, 419 and 420 for Comp. Control 0 shows
// which layout was used, since it moves right of the screen when beside it and under the screen
// when stacked.
TEST(ModuleDetail, ScreenStacksBelowTheThresholdAndStandsBesideFromIt) {
    struct Case {
        ModuleKind kind;
        float width;
        bool beside;
    };
    const Case cases[] = {
        {ModuleKind::Octave, 575, false}, {ModuleKind::Octave, 576, true},  {ModuleKind::Comp, 419, false},
        {ModuleKind::Comp, 420, true},    {ModuleKind::Envelope, 500, false}, {ModuleKind::Expander, 576, true},
        {ModuleKind::Gate, 420, true},
    };
    EXPECT_FLOAT_EQ(detail_width_threshold(ModuleKind::DynamicEq), 576.0f);
    EXPECT_FLOAT_EQ(detail_width_threshold(ModuleKind::StereoImage), 420.0f);
    for (const Case& c : cases) {
        Bench b(c.kind);
        b.width = c.width;
        b.detail();
        b.detail();
        const Rect first = b.knob(0);
        // Without this stop, the edge checks below would compare the coordinates of a knob that
        // was never drawn.
        ASSERT_TRUE(first.is_positive()) << spec_of(c.kind).id;
        if (c.beside) {
            // The left edge is what separates the layouts: 184 + 12 = 196 points. The tops can't
            // do it alone, because a top between 78 and 84 would meet both vertical bounds.
            EXPECT_GE(first.left(), 184.0f + 12.0f) << spec_of(c.kind).id << " at " << c.width;
            EXPECT_LT(first.top(), 84.0f) << spec_of(c.kind).id << " at " << c.width;
        } else {
            EXPECT_GE(first.top(), 74.0f + 4.0f) << spec_of(c.kind).id << " at " << c.width;
        }
    }
}

TEST(ModuleDetail, EngineSwapsTheOctaveMainGrid) {
    Bench b(ModuleKind::Octave);
    b.detail();
    b.detail();
    EXPECT_TRUE(b.knob(index_of(ModuleKind::Octave, "mix")).is_positive());
    EXPECT_FALSE(b.knob(index_of(ModuleKind::Octave, "dry")).is_positive());
    // From here "mix" has to vanish, so the look-up must stop answering for a knob that earlier
    // frames drew. The grid is drawn again before the checks for that reason.
    b.set("engine", 1.0f);
    b.detail();
    b.detail();
    EXPECT_FALSE(b.knob(index_of(ModuleKind::Octave, "mix")).is_positive());
    for (const char* key : {"dry", "down_one", "down_two", "up"}) {
        EXPECT_TRUE(b.knob(index_of(ModuleKind::Octave, key)).is_positive()) << key;
    }
}

// Guards against sending the knob's position instead of the control's value. On a logarithmic
// control the two differ, so the expected number goes from value to position, adds the travel and
// converts back.
TEST(ControlCell, LogKnobSetsTheValueNotThePosition) {
    Bench b(ModuleKind::Envelope);
    const std::size_t base = index_of(ModuleKind::Envelope, "base");
    const bv_engine::ControlSpec& spec = spec_of(ModuleKind::Envelope).controls[base];
    b.set("base", 115.0f);
    b.cell(base);
    const auto frames = drag(b, b.knob(base).center(), {0, -30}, [&] { return b.cell(base); });
    const GestureTarget target = GestureTarget::module_control(ModuleKind::Envelope, base);
    // Dragging 30 points up adds 0.2 to the position, which is 1/150 of the range per point.
    const float expected = spec.from_position(spec.to_position(115.0f) + 0.2f);
    // The gesture opens in the first frame that changes the value, and its begin must come before
    // the value. The release then sends the end alone, without repeating the value.
    ASSERT_EQ(frames[1].size(), 2u);
    EXPECT_EQ(frames[1].actions[0], UiAction::begin_gesture(target));
    EXPECT_EQ(frames[1].actions[1].kind(), UiActionKind::SetControl);
    EXPECT_NEAR(control_value(frames[1].actions[1]), expected, expected * 1e-5f);
    EXPECT_GT(control_value(frames[1].actions[1]), 115.0f) << "a cutoff in Hz, not a knob position";
    ASSERT_EQ(frames[2].size(), 1u);
    EXPECT_EQ(frames[2].actions[0], UiAction::end_gesture(target));
}

// The limit is a frequency ratio: 1.0594631 is the twelfth root of two, one semitone. With Track
// High at 120, Track Low may reach 120 / 1.0594631, about 113.27.
TEST(ControlCell, TrackLowStaysASemitoneUnderTrackHigh) {
    Bench b(ModuleKind::Octave);
    const std::size_t low = index_of(ModuleKind::Octave, "track_low");
    b.set("track_high", 120.0f);
    b.set("track_low", 60.0f);
    b.cell(low);
    // At 1/150 per point, 400 points is more than two and a half times the full range, so the
    // result is the upper limit wherever the drag starts.
    const auto frames = drag(b, b.knob(low).center(), {0, -400}, [&] { return b.cell(low); });
    ASSERT_EQ(frames[1].size(), 2u);
    const float bound = 120.0f / 1.0594631f;
    EXPECT_NEAR(control_value(frames[1].actions[1]), bound, bound * 1e-5f);

    // Raising Track High moves the top of the knob: dragging again reaches further.
    b.set("track_high", 200.0f);
    // The first drag only queued its value, so the slot is moved to the old limit by hand. The
    // second drag then starts there and must end near 188.77.
    b.set("track_low", bound);
    b.cell(low);
    const auto again = drag(b, b.knob(low).center(), {0, -400}, [&] { return b.cell(low); });
    ASSERT_EQ(again[1].size(), 2u);
    EXPECT_NEAR(control_value(again[1].actions[1]), 200.0f / 1.0594631f, 0.01f);
}

// Hints are read from the returned Response, so no pointer has to rest on the cell. Two rules are
// covered: a hint that appears because another control makes this one inactive, and a hint that
// belongs to the control and goes away with bypass.
TEST(ControlCell, HoverTextFollowsTheControlsState) {
    Bench image(ModuleKind::StereoImage);
    image.set("shelf_gain", 0.0f);
    image.cell(index_of(ModuleKind::StereoImage, "shelf_freq"));
    EXPECT_EQ(image.last_cell.hover_text, std::optional<std::string>("Turn Side Shelf Gain up or down to enable the frequency."));
    image.set("shelf_gain", 3.0f);
    image.cell(index_of(ModuleKind::StereoImage, "shelf_freq"));
    EXPECT_EQ(image.last_cell.hover_text, std::nullopt);

    Bench comp(ModuleKind::Comp);
    comp.cell(index_of(ModuleKind::Comp, "knee_scale"));
    EXPECT_EQ(comp.last_cell.hover_text, std::optional<std::string>("100% uses the standard knee. 0% makes it hard."));
    comp.slot.enabled = false;
    comp.cell(index_of(ModuleKind::Comp, "knee_scale"));
    EXPECT_EQ(comp.last_cell.hover_text, std::nullopt) << "a bypassed compressor explains nothing";
}

TEST(ChoiceSelector, ClickingTheSelectedOptionQueuesNothing) {
    Bench b(ModuleKind::Gate);
    const std::size_t mode = index_of(ModuleKind::Gate, "mode");
    const bv_engine::ControlSpec& spec = spec_of(ModuleKind::Gate).controls[mode];
    toolkit::enable_accessibility(b.f.ctx, true);
    const auto draw = [&] {
        // The lambda returns by value, so each result is a copy of the Bench's list. This is why
        // `picked` below stays valid as a reference: it extends the life of that copy.
        return b.frame([&](toolkit::Ui& ui) { choice_selector(ui, ModuleKind::Gate, mode, spec, 1.6f, true, b.actions); });
    };
    draw();
    draw();
    const auto soft = b.node("Soft"), hard = b.node("Hard");
    ASSERT_TRUE(soft && hard);
    EXPECT_EQ(hard->selected, true) << "1.6 rounds to the second option";
    EXPECT_EQ(soft->selected, false);

    b.f.click(hard->bounds.center());
    EXPECT_TRUE(draw().empty());
    draw();
    b.f.click(soft->bounds.center());
    const ActionList& picked = draw();
    ASSERT_EQ(picked.size(), 1u);
    // The value sent is the index of the option, 0 for the first one, not the fractional 1.6 that
    // was passed in.
    EXPECT_EQ(picked.actions[0], UiAction::set_control(mode, 0.0f, ModuleKind::Gate));

    // Inactive, the selector still shows its choice but takes no click.
    const auto inactive = [&] {
        return b.frame([&](toolkit::Ui& ui) { choice_selector(ui, ModuleKind::Gate, mode, spec, 1.0f, false, b.actions); });
    };
    inactive();
    inactive();
    ASSERT_TRUE(b.node("Soft"));
    EXPECT_TRUE(b.node("Soft")->disabled);
    // Soft is the option that isn't selected at 1.0, so the empty list comes from the inactive
    // state and not from the rule that a click on the selected option does nothing.
    b.f.click(b.node("Soft")->bounds.center());
    EXPECT_TRUE(inactive().empty());
}

// Draws the whole card with module_detail as its body. The two cases differ in the enabled flag
// alone: a bypassed module keeps its labels, values and selection and changes just the disabled
// state.
TEST(Accessibility, CardTreeReadsBack) {
    struct Case {
        quorv_kit::Language language;
        bool enabled;
        const char* expand;
        const char* threshold;
        const char* soft;
    };
    const Case cases[] = {
        {quorv_kit::Language::English, true, "Gate collapse", "Threshold", "Soft"},
        {quorv_kit::Language::English, false, "Gate collapse", "Threshold", "Soft"},
    };
    for (const Case& c : cases) {
        Bench b(ModuleKind::Gate);
        b.slot.enabled = c.enabled;
        toolkit::enable_accessibility(b.f.ctx, true);
        // Stored in the context before the first frame, because the labels are produced while
        // drawing.
        quorv_kit::store_active_language(b.f.ctx, c.language);
        const auto card = [&] {
            return b.frame([&](toolkit::Ui& ui) { module_card(ui, b.input(), b.actions, module_detail); });
        };
        card();
        card();
        const auto expand = b.node(c.expand);
        ASSERT_TRUE(expand) << c.expand;
        EXPECT_EQ(expand->role, toolkit::Role::Button);

        const auto threshold = b.node(c.threshold);
        ASSERT_TRUE(threshold);
        EXPECT_EQ(threshold->role, toolkit::Role::Slider);
        // The slot is untouched, so these are the module's default values. Exact comparison works
        // because -62 and 140 have no rounding error as floats.
        EXPECT_EQ(threshold->numeric_value, -62.0);
        EXPECT_EQ(threshold->disabled, !c.enabled) << "a bypassed module's knobs read as disabled";
        ASSERT_TRUE(b.node("Release"));
        EXPECT_EQ(b.node("Release")->numeric_value, 140.0);

        const auto soft = b.node(c.soft);
        ASSERT_TRUE(soft);
        EXPECT_EQ(soft->role, toolkit::Role::Button);
        EXPECT_EQ(soft->selected, true);
        EXPECT_EQ(soft->disabled, !c.enabled);
    }
}

TEST(Accessibility, LabelsFollowTheLanguageAndTheMonitorNamesItsSignals) {
    Bench b(ModuleKind::StereoImage);
    toolkit::enable_accessibility(b.f.ctx, true);
    const std::size_t monitor = index_of(ModuleKind::StereoImage, "monitor");
    const auto draw = [&] {
        return b.frame([&](toolkit::Ui& ui) {
            module_detail(ui, b.input(), b.actions);
            // The selector gets a fixed 1.0 instead of the slot's value, so the selected signal
            // doesn't depend on the module's defaults.
            choice_selector(ui, ModuleKind::StereoImage, monitor, spec_of(ModuleKind::StereoImage).controls[monitor], 1.0f,
                            true, b.actions);
        });
    };
    draw();
    draw();
    ASSERT_TRUE(b.node("Mid Signal"));
    EXPECT_EQ(b.node("Mid Signal")->selected, true);
    EXPECT_TRUE(b.node("Side Signal"));
    EXPECT_TRUE(b.node("Stereo Width"));

    // The language lives in the context, so the same Bench switches over with its next frames and
    // the old English labels must leave the tree.
    quorv_kit::store_active_language(b.f.ctx, quorv_kit::Language::German);
    draw();
    draw();
    EXPECT_FALSE(b.node("Stereo Width")) << "the knob's label is the German catalog text";
    EXPECT_FALSE(b.node("Mid Signal"));
}

// The slot stays at 0.5 throughout, so a reported 0.7 can only come from the drag of this very
// frame: 0.5 + 30 / 150. Reporting the stored value would lag one frame behind.
TEST(Accessibility, KnobReportsTheValueAfterThisFramesChange) {
    Bench b(ModuleKind::Comp);
    toolkit::enable_accessibility(b.f.ctx, true);
    const std::size_t blend = index_of(ModuleKind::Comp, "blend");
    b.set("blend", 0.5f);
    b.cell(blend);
    b.f.move(b.knob(blend).center());
    b.f.press(b.knob(blend).center());
    b.cell(blend);
    b.f.move(b.knob(blend).center() + toolkit::Vec2{0, -30});
    b.cell(blend);
    // Kept as a named copy, because the iterator found below points into its event list.
    const toolkit::AccessibilityState a11y = toolkit::accessibility_output(b.f.ctx);
    const auto changed = std::find_if(a11y.events.begin(), a11y.events.end(), [](const toolkit::AccessEvent& e) {
        return e.kind == toolkit::AccessEventKind::ValueChanged;
    });
    // Must stop the test here, since the lines after it dereference the iterator.
    ASSERT_NE(changed, a11y.events.end());
    ASSERT_TRUE(changed->info.value);
    EXPECT_NEAR(*changed->info.value, 0.7, 1e-6);
    EXPECT_EQ(changed->info.current_text_value, std::optional<std::string>("70%"));
    EXPECT_EQ(changed->info.label, std::optional<std::string>("Blend"));
}

// Descriptions of plain widgets, one per id, read back from the tree.
TEST(Accessibility, DescriptionsOfTheRackAndVoiceList) {
    Frames f;
    toolkit::enable_accessibility(f.ctx, true);
    // Drawing and look-up share this function, so a widget's index leads to the same id in both
    // places.
    const auto id = [](int i) { return toolkit::Id::from_text("described").with_index(std::uint64_t(i)); };
    const auto frame = [&](bool click_brand) {
        f.frame([&](const toolkit::Context& ctx) {
            toolkit::Ui ui = toolkit::Ui::root(ctx);
            std::vector<toolkit::Response> r;
            for (int i = 0; i < 8; ++i) {
                // The allocation just reserves space and senses hover. The click response is made
                // separately, so that it carries the chosen id.
                const Rect rect = ui.allocate_exact_size({40, 20}, toolkit::Sense::hover()).first;
                r.push_back(ui.interact(rect, id(i), toolkit::Sense::click_only()));
            }
            // Has to be set before the widget is described below, because the description is what
            // turns the activation into a Clicked event.
            if (click_brand) r[7].fake_primary_click = true;
            delete_voice_widget_info(r[0], ctx, quorv_kit::Language::English, "Warm Room");
            delete_voice_widget_info(r[1], ctx, quorv_kit::Language::ChineseTraditional, "Warm Room");
            knob_widget_info(r[2], ctx, true, true, 0.25, "", "25%");
            knob_widget_info(r[3], ctx, false, true, 0.25, "Mix", "25%");
            master_level_widget_info(r[4], ctx, true, true, -3.5, "Level");
            rail_item_widget_info(r[5], ctx, true, "Comp");
            voice_row_widget_info(r[6], ctx, false, "Warm Room");
            about_button_widget_info(r[7], ctx);
        });
        return toolkit::accessibility_output(f.ctx);
    };
    const toolkit::AccessibilityState a = frame(false);
    // at() throws for an id that has no node, so a missing description fails the test instead of
    // yielding an empty one.
    const auto node = [&](int i) { return a.nodes.at(id(i)); };
    EXPECT_EQ(node(0).label, std::optional<std::string>("Delete Warm Room"));
    EXPECT_EQ(node(1).label, std::optional<std::string>("删除 Warm Room"));
    EXPECT_EQ(node(2).label, std::optional<std::string>("25%")) << "an empty label announces the value text";
    EXPECT_EQ(node(2).role, toolkit::Role::Slider);
    EXPECT_EQ(node(2).numeric_value, 0.25);
    EXPECT_TRUE(node(3).disabled) << "a disabled region's knob reads disabled though its control is active";
    EXPECT_EQ(node(4).numeric_value, -3.5);
    EXPECT_EQ(node(5).selected, true);
    EXPECT_EQ(node(6).selected, false);
    EXPECT_EQ(node(7).label, std::optional<std::string>("Brontavale · About"));
    EXPECT_EQ(node(7).role, toolkit::Role::Unknown);

    // An activation without the pointer goes out as a click, like a mouse click.
    const toolkit::AccessibilityState clicked = frame(true);
    ASSERT_EQ(clicked.events.size(), 1u);
    EXPECT_EQ(clicked.events[0].kind, toolkit::AccessEventKind::Clicked);
    EXPECT_EQ(clicked.events[0].info.label, std::optional<std::string>("Brontavale · About"));

    // The click is faked again with accessibility off. Both lists must be empty, which also shows
    // that nodes from the earlier frames don't linger.
    toolkit::enable_accessibility(f.ctx, false);
    const toolkit::AccessibilityState off = frame(true);
    EXPECT_TRUE(off.nodes.empty());
    EXPECT_TRUE(off.events.empty());
}

}  // namespace

}  // namespace detail_test
