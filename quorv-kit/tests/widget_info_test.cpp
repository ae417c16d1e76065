/*
 * Checks the role, name, value and state that kit widgets hand to the toolkit's accessibility
 * output. A describe callback runs right after a widget has been interacted with, and once the
 * frame is drawn the output holds a node under the widget's id or, when the widget was acted on,
 * an event. The tests share one id and one rect, so results are looked up by W and a click is
 * aimed by coordinates. Accessibility has to be enabled on a context before the frame whose output
 * is read, and a click shows in the frame drawn after it.
 */
#include "quorv_kit/widget_info.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "quorv_kit/access.hpp"
#include "quorv_kit/language.hpp"
#include "test_support/ui_frames.hpp"
#include "toolkit/focus.hpp"

namespace widget_info_test {

using namespace quorv_kit;
using toolkit::AccessEventKind;
using toolkit::AccessibilityState;
using toolkit::AccessNode;
using toolkit::Role;
using toolkit::test::Frames;

namespace {

const Id W = Id::from_text("w");
// Covers 10 to 90 across and 10 to 30 down, so the click at (20, 20) further down lands inside it.
const toolkit::Rect R = toolkit::Rect::from_min_size({10, 10}, {80, 20});

// Draws one widget at R in a region enabled or not, and describes it.
struct Widget {
    bool region_enabled = true;
    // Gets the response and the Ui of the region the widget was placed in, so an emitter can see
    // that the region is disabled.
    std::function<void(const Response&, const Ui&)> describe;
    void operator()(const Context& ctx) {
        Ui root = Ui::root(ctx);
        // The widget is placed and described inside the region. Describing it with the root Ui
        // would lose the region's disabled state.
        root.add_enabled_ui(region_enabled, [&](Ui& ui) {
            const Response r = ui.interact(R, W, toolkit::Sense::click_only());
            describe(r, ui);
        });
    }
};

// Draws one frame and returns its output by value, so a caller can index and keep it while later
// frames are drawn. The widget is passed by reference and keeps whatever its callback captured.
AccessibilityState shown(Frames& f, Widget& w) {
    f.frame(w);
    return toolkit::accessibility_output(f.ctx);
}

}  // namespace

TEST(WidgetInfo, NodesByWidgetKind) {
    struct Case {
        const char* name;
        bool region_enabled;
        std::function<void(const Response&, const Ui&)> describe;
        Role role;
        std::optional<std::string> label;
        std::optional<std::string> value;
        bool disabled;
        std::optional<bool> selected;
        std::optional<bool> toggled;
        std::optional<double> number;
    };
    // An empty optional and false mean different things: the hover button is given false and
    // reports no selected state, while the menu row reports false. In a disabled region the
    // segment is reported as disabled, but the window control, the status bar and the progress bar
    // are not.
    const Case cases[] = {
        {"plain hover button", true, [](auto& r, auto& ui) { hover_button_widget_info(r, ui, "Close", false); },
         Role::Button, "Close", {}, false, {}, {}, {}},
        {"selected kit button", true, [](auto& r, auto& ui) { kit_button_widget_info(r, ui, "Bold", true); },
         Role::Button, "Bold", {}, false, true, {}, {}},
        {"unchecked menu row", true, [](auto& r, auto& ui) { menu_row_widget_info(r, ui, "Undo", false); },
         Role::Button, "Undo", {}, false, false, {}, {}},
        {"toggle", true, [](auto& r, auto& ui) { toggle_widget_info(r, ui, "Bypass", true); },
         Role::CheckBox, "Bypass", {}, false, {}, true, {}},
        {"segment in a disabled region", false, [](auto& r, auto& ui) { segment_widget_info(r, ui, true, "Live", true); },
         Role::RadioButton, "Live", {}, true, true, {}, {}},
        {"disabled segment", true, [](auto& r, auto& ui) { segment_widget_info(r, ui, false, "Peak", false); },
         Role::RadioButton, "Peak", {}, true, false, {}, {}},
        {"window control in a disabled region", false,
         [](auto& r, auto& ui) { window_control_widget_info(r, ui, "Minimise"); }, Role::Button, "Minimise", {}, false, {}, {}, {}},
        {"select without a choice or prompt", true,
         [](auto& r, auto& ui) { select_widget_info(r, ui, std::nullopt, std::nullopt); }, Role::ComboBox, "Select…", {},
         false, {}, {}, {}},
        {"select without a choice or prompt, in German", true,
         [](auto& r, auto& ui) {
             // Set before the widget is described, because the fallback prompt follows the
             // context's language. Each case has a context of its own, so the other rows keep the
             // default text.
             set_language(ui.ctx(), Language::German);
             select_widget_info(r, ui, std::nullopt, std::nullopt);
         },
         Role::ComboBox, "Auswählen…", {}, false, {}, {}, {}},
        {"select with a prompt", true, [](auto& r, auto& ui) { select_widget_info(r, ui, std::nullopt, "Pick a device"); },
         Role::ComboBox, "Pick a device", {}, false, {}, {}, {}},
        {"select with a choice", true, [](auto& r, auto& ui) { select_widget_info(r, ui, "48 kHz", "Pick"); },
         Role::ComboBox, "48 kHz", {}, false, {}, {}, {}},
        {"disabled option in an enabled popup", true,
         [](auto& r, auto& ui) { select_option_widget_info(r, ui, false, "96 kHz", false); }, Role::Button, "96 kHz", {},
         true, false, {}, {}},
        {"badge: a label's text is its value", true, [](auto& r, auto& ui) { badge_widget_info(r, ui, "New"); },
         Role::Label, {}, "New", false, {}, {}, {}},
        {"plain chip", true, [](auto& r, auto& ui) { chip_widget_info(r, ui, "Bass", false, true); }, Role::Label, {},
         "Bass", false, {}, {}, {}},
        {"selectable chip", true, [](auto& r, auto& ui) { chip_widget_info(r, ui, "Bass", true, true); }, Role::Button,
         "Bass", {}, false, true, {}, {}},
        {"status bar in a disabled region", false, [](auto& r, auto& ui) { status_bar_widget_info(r, ui, "48 kHz"); },
         Role::Label, {}, "48 kHz", false, {}, {}, {}},
        {"link", true, [](auto& r, auto& ui) { text_link_widget_info(r, ui, "Privacy"); }, Role::Link, "Privacy", {}, false,
         {}, {}, {}},
        {"icon button", true, [](auto& r, auto& ui) { icon_button_widget_info(r, ui, "Clear search"); }, Role::Button,
         "Clear search", {}, false, {}, {}, {}},
        {"progress at 0.125", true, [](auto& r, auto& ui) { progress_bar_widget_info(r, ui, "Download", 0.125, false); },
         Role::ProgressIndicator, "Download", {}, false, {}, {}, 13.0},
        {"progress at 0.456", false, [](auto& r, auto& ui) { progress_bar_widget_info(r, ui, std::nullopt, 0.456, false); },
         Role::ProgressIndicator, {}, {}, false, {}, {}, 46.0},
        {"busy progress", true, [](auto& r, auto& ui) { progress_bar_widget_info(r, ui, std::nullopt, 0.5, true); },
         Role::ProgressIndicator, {}, {}, false, {}, {}, {}},
    };
    for (const Case& c : cases) {
        Frames f;
        // Has to come before the frame is drawn, since with accessibility off the output contains
        // no nodes at all.
        toolkit::enable_accessibility(f.ctx, true);
        Widget w{c.region_enabled, c.describe};
        AccessibilityState a = shown(f, w);
        // Checked before the lookup below, which could otherwise add an empty node for a missing
        // id and turn one failure into many unclear ones.
        ASSERT_TRUE(a.nodes.contains(W)) << c.name;
        const AccessNode& n = a.nodes[W];
        EXPECT_EQ(n.role, c.role) << c.name;
        EXPECT_EQ(n.label, c.label) << c.name;
        // Badges, plain chips and the status bar put their text here and leave the label empty. A
        // selectable chip is a button, so its text moves to the label.
        EXPECT_EQ(n.value, c.value) << c.name;
        EXPECT_EQ(n.disabled, c.disabled) << c.name;
        EXPECT_EQ(n.selected, c.selected) << c.name;
        EXPECT_EQ(n.toggled, c.toggled) << c.name;
        // The fraction is reported as a whole percentage: 0.125 is 12.5 and rounds up to 13, and
        // 0.456 gives 46. A busy bar has no number, whatever fraction it is passed.
        EXPECT_EQ(n.numeric_value, c.number) << c.name;
        EXPECT_EQ(n.bounds, R) << c.name;
        // A widget that is only drawn sends no event, so its node is the whole report.
        EXPECT_TRUE(a.events.empty()) << c.name;
    }
}

TEST(WidgetInfo, AnActedOnWidgetSendsOneEventInsteadOfItsNode) {
    Frames f;
    toolkit::enable_accessibility(f.ctx, true);
    Widget w{true, [](const Response& r, const Ui& ui) { kit_button_widget_info(r, ui, "Save", false); }};
    // The widget has to be on screen for one frame before the click can hit it.
    f.frame(w);
    // The press focuses the button and the release clicks it: only the click goes out.
    f.click({20, 20});
    AccessibilityState a = shown(f, w);
    ASSERT_EQ(a.events.size(), 1u);
    EXPECT_EQ(a.events[0].kind, AccessEventKind::Clicked);
    EXPECT_EQ(a.events[0].info.label, "Save");
    // The event already carries the label, and the node is left out of the frame that sends it.
    EXPECT_FALSE(a.nodes.contains(W));
    // Next frame nothing happens to it: back to its node.
    a = shown(f, w);
    EXPECT_TRUE(a.events.empty());
    EXPECT_TRUE(a.nodes.contains(W));

    // A changed text edit sends a value change carrying both texts; unchanged, no previous text.
    std::string text = "ab";
    std::string before = "ab";
    // Captures both strings by reference, so assigning to them between frames changes what the
    // next frame describes.
    Widget field{true, [&](const Response& r, const Ui& ui) {
                     // The callback gets a const response, so the change is marked on a copy. This
                     // stands in for an edit without typing into a real field.
                     Response changed = r;
                     if (text != before) changed.mark_changed();
                     search_field_widget_info(changed, ui, true, "Search presets", before, text, "Search");
                 }};
    // A fresh context, so that nothing from the clicked button, which used the same id, reaches
    // the field's output.
    Frames g;
    toolkit::enable_accessibility(g.ctx, true);
    a = shown(g, field);
    // The typed text is the value, the given name the label and the placeholder the description.
    EXPECT_EQ(a.nodes[W].value, "ab");
    EXPECT_EQ(a.nodes[W].label, "Search presets");
    EXPECT_EQ(a.nodes[W].description, "Search");
    text = "abc";
    a = shown(g, field);
    ASSERT_EQ(a.events.size(), 1u);
    EXPECT_EQ(a.events[0].kind, AccessEventKind::ValueChanged);
    EXPECT_EQ(a.events[0].info.prev_text_value, "ab");
    EXPECT_EQ(a.events[0].info.current_text_value, "abc");
    // Once the previous text has caught up, the two are equal, the response is no longer marked as
    // changed and the event stops.
    before = text;
    a = shown(g, field);
    EXPECT_FALSE(a.events.size());
}

TEST(WidgetInfo, EmittersBuildNothingWhileAccessibilityIsOff) {
    Frames f;
    // Both flags start as true, so the test also fails if the frame callback never runs.
    bool filled = true;
    bool clicked_off = true;
    f.frame([&](const Context& ctx) {
        Ui ui = Ui::root(ctx);
        const Response r = ui.interact(R, W, toolkit::Sense::click_only());
        // The return value tells whether the info was built at all, which the output alone cannot
        // show.
        filled = emit_toggle_info(ctx, r, true, "Bypass", false);
        Response clicked = r;
        // Makes the response count as clicked without any pointer input, so a missing event can
        // only be due to accessibility being off.
        clicked.fake_primary_click = true;
        kit_button_widget_info(clicked, ui, "Save", false);
        clicked_off = !toolkit::accessibility_output(ctx).events.empty();
    });
    EXPECT_FALSE(filled);
    EXPECT_FALSE(clicked_off);
    EXPECT_TRUE(toolkit::accessibility_output(f.ctx).nodes.empty());

    toolkit::enable_accessibility(f.ctx, true);
    f.frame([&](const Context& ctx) {
        Ui ui = Ui::root(ctx);
        // The same call with accessibility on returns true, which shows that the false above came
        // from the setting and not from the arguments.
        filled = emit_toggle_info(ctx, ui.interact(R, W, toolkit::Sense::click_only()), true, "Bypass", false);
    });
    EXPECT_TRUE(filled);
}

TEST(WidgetInfo, TextInputNames) {
    struct Case {
        std::optional<TextInputNote> note;
        bool invalid;
        std::optional<std::string> description;
    };
    // An error marks the field invalid even when its text is empty, but an empty text gives no
    // description. A hint describes the field without marking it, and the last kind does neither.
    const Case cases[] = {
        {std::nullopt, false, std::nullopt},
        {TextInputNote{TextInputNote::Kind::Error, "Name taken"}, true, "Name taken"},
        {TextInputNote{TextInputNote::Kind::Error, ""}, true, std::nullopt},
        {TextInputNote{TextInputNote::Kind::Hint, "Letters only"}, false, "Letters only"},
        {TextInputNote{TextInputNote::Kind::Other, "ignored"}, false, std::nullopt},
    };
    for (const Case& c : cases) {
        Frames f;
        toolkit::enable_accessibility(f.ctx, true);
        f.frame([&](const Context& ctx) {
            Ui ui = Ui::root(ctx);
            const Response r = ui.interact(R, W, toolkit::Sense::click_only());
            // The field's own description comes first, with its placeholder; the name replaces it.
            emit_search_field_info(ctx, r, true, "", "", "x", "Placeholder");
            // Takes only the id, so it works on the node that the emitter has just stored under W.
            // The placeholder has to go as well: without a note the description ends up empty, not
            // "Placeholder".
            describe_text_input(ctx, W, "Voice name", c.note);
        });
        // Throws if there is no node, so a missing one cannot pass as a node with default fields.
        const AccessNode n = toolkit::accessibility_output(f.ctx).nodes.at(W);
        EXPECT_EQ(n.label, "Voice name");
        EXPECT_EQ(n.invalid, c.invalid);
        EXPECT_EQ(n.description, c.description);
    }
}

}  // namespace widget_info_test
