// The segmented control drawn headless: keyboard steps over the enabled
// segments, clicks, widths, and focus after a pointer click.
#include "quorv_kit/segmented.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "quorv_kit/access.hpp"
#include "quorv_kit/text.hpp"
#include "support/kit_frames.hpp"
#include "toolkit/focus.hpp"

namespace segmented_test {

using namespace quorv_kit;
using toolkit::Key;
using toolkit::Rect;
using toolkit::Response;
using toolkit::Ui;
using toolkit::test::Frames;

namespace {

// One segmented control with the state it edits. frame() draws it and stores the response and the
// ui's id, from which segment() and rect_of() work, so a frame must come before either. Input
// queued on `f` takes effect in the next frame().
struct Control {
    Frames f;
    SegmentedControl control;
    std::vector<Segment> segments;
    std::size_t selected = 0;
    bool enabled = true;
    float room = 700.0f;
    Response response;
    toolkit::Id ui_id;

    void frame() {
        kit_test::draw_frame(f, kit_test::still(light_theme()), [&](Ui& ui) {
            ui.set_max_width(room);
            ui.add_enabled_ui(enabled, [&](Ui& scope) {
                ui_id = scope.id();
                response = segmented_control(scope, control, selected, segments);
            });
        });
    }
    // Rebuilds the id the control gives segment `i`, from the ui's id, the control's salt and
    // "segments". It has to follow the control's own scheme, or focus requests and rect lookups
    // miss.
    toolkit::Id segment(std::size_t i) const { return segment_id(ui_id.with_index(control.id_salt).with("segments"), i); }
    // The segment's rect as the control laid it out last frame.
    Rect rect_of(std::size_t i) const {
        return f.ctx.read([&](const toolkit::ContextState& s) {
            // The current pass is searched before the previous one, so the newest rect wins. An id
            // found in neither gives Rect::nothing().
            for (const auto* list : {&s.interaction.widgets_this_pass, &s.interaction.widgets_prev_pass}) {
                for (const auto& w : *list) {
                    if (w.id == segment(i)) return w.rect;
                }
            }
            return Rect::nothing();
        });
    }
    // The request is followed by a frame, so a key queued afterwards meets a segment that already
    // has focus.
    void focus(std::size_t i) {
        toolkit::request_focus(f.ctx, segment(i));
        frame();
    }
};

// Index 1 is the disabled one. A frame is already drawn, so segment ids and rects can be used at
// once.
Control four_with_second_disabled() {
    Control c;
    c.segments = {{"One"}, {"Two", NO_ICON, false}, {"Three"}, {"Four"}};
    c.frame();
    return c;
}

}  // namespace

TEST(SegmentedControl, ArrowsWrapOverEnabledSegmentsAndMoveFocus) {
    struct Case {
        std::size_t from;
        Key key;
        std::size_t to;
    };
    // Right from 3 runs off the end and lands on 0, and Left from 0 lands on 3. Right from 0 and
    // Left from 2 both pass over the disabled index 1.
    const Case cases[] = {
        {3, Key::ArrowRight, 0}, {0, Key::ArrowLeft, 3}, {0, Key::ArrowRight, 2},
        {2, Key::ArrowLeft, 0},  {2, Key::Home, 0},      {0, Key::End, 3},
    };
    for (const Case& c : cases) {
        Control ctl = four_with_second_disabled();
        ctl.selected = c.from;
        ctl.focus(c.from);
        ctl.f.key(c.key);
        ctl.frame();
        EXPECT_EQ(ctl.selected, c.to) << c.from << " -> " << c.to;
        EXPECT_TRUE(ctl.response.changed());
        // The selection moves in the frame that takes the key; focus is checked one frame later.
        ctl.frame();
        EXPECT_TRUE(toolkit::has_focus(ctl.f.ctx, ctl.segment(c.to)));
    }
}

TEST(SegmentedControl, AStepOntoTheSelectedSegmentMarksNoChange) {
    Control c;
    // With a single enabled segment the step wraps back to where it began, so the key is handled
    // but must not report a change.
    c.segments = {{"Only"}, {"Off", NO_ICON, false}};
    c.frame();
    c.focus(0);
    c.f.key(Key::ArrowRight);
    c.frame();
    EXPECT_EQ(c.selected, 0u);
    EXPECT_FALSE(c.response.changed());
    // End on the last enabled one: also no change.
    Control d = four_with_second_disabled();
    d.selected = 3;
    d.focus(3);
    d.f.key(Key::End);
    d.frame();
    EXPECT_EQ(d.selected, 3u);
    EXPECT_FALSE(d.response.changed());
}

TEST(SegmentedControl, ClicksSelectEnabledSegmentsOnly) {
    Control c = four_with_second_disabled();
    c.f.click(c.rect_of(2).center());
    c.frame();
    EXPECT_EQ(c.selected, 2u);
    EXPECT_TRUE(c.response.changed());
    // A frame without input shows that changed() belongs to the frame of the click and does not
    // stick.
    c.frame();
    EXPECT_FALSE(c.response.changed());
    c.f.click(c.rect_of(1).center());
    c.frame();
    EXPECT_EQ(c.selected, 2u);
    EXPECT_FALSE(c.response.changed());
    // Clicking the chosen segment again changes nothing.
    c.f.click(c.rect_of(2).center());
    c.frame();
    EXPECT_FALSE(c.response.changed());
}

TEST(SegmentedControl, ADisabledUiTakesNoKeysAndNoClicks) {
    Control c = four_with_second_disabled();
    // Focus is set while the ui is enabled, so the key has a focused segment to aim at and only
    // the disabled ui can stop it.
    c.focus(0);
    c.enabled = false;
    c.frame();
    c.f.key(Key::ArrowRight);
    c.f.click(c.rect_of(3).center());
    c.frame();
    EXPECT_EQ(c.selected, 0u);
    EXPECT_FALSE(c.response.changed());
}

TEST(SegmentedControl, WidthsStayProportionalToTheNaturalOnes) {
    struct Case {
        std::optional<float> width;
        float room;
        float expected;  // 0: the natural width
    };
    const float NaN = std::numeric_limits<float>::quiet_NaN();
    // A width of 500 is kept in a room of 700 and cut to 200 in a room of 200. NaN is not passed
    // on: the control fills its room of 300.
    const Case cases[] = {{std::nullopt, 700.0f, 0.0f}, {500.0f, 700.0f, 500.0f}, {500.0f, 200.0f, 200.0f}, {NaN, 300.0f, 300.0f}};
    for (const Case& k : cases) {
        Control c;
        c.segments = {{"A"}, {"Longer label", icons::Search}};
        c.control.width = k.width;
        c.room = k.room;
        float natural[2] = {};
        // Labels can only be measured with a Ui, so a frame is spent on that before the control is
        // drawn. Each segment adds 22 points to its label, and the one with an icon 16 more.
        kit_test::draw_frame(c.f, light_theme(), [&](Ui& ui) {
            natural[0] = label_width(ui, "A", 12.5f) + 22.0f;
            natural[1] = label_width(ui, "Longer label", 12.5f) + 38.0f;
        });
        c.frame();
        const float total = natural[0] + natural[1] + 4.0f;
        const float width = k.expected == 0.0f ? total : k.expected;
        EXPECT_NEAR(c.response.rect.width(), width, 1e-3f);
        // The track takes 4 points and the segments share the rest by natural width. Natural
        // widths of 40 and 120 in a control 200 wide share 196, which gives 49 and 147.
        const float inner = width - 4.0f;
        EXPECT_NEAR(c.rect_of(0).width(), natural[0] / (total - 4.0f) * inner, 1e-3f);
        EXPECT_NEAR(c.rect_of(1).width(), natural[1] / (total - 4.0f) * inner, 1e-3f);
    }
}

TEST(SegmentedControl, AnEmptyListIsAFourPointTrack) {
    Control c;
    // With no segments only the track's 4 points are left, and drawing it must still return a
    // usable response.
    c.frame();
    EXPECT_FLOAT_EQ(c.response.rect.width(), 4.0f);
    EXPECT_FALSE(c.response.changed());
}

TEST(SegmentedControl, WithoutFocusOnClickAClickLeavesNoFocus) {
    Control c;
    c.control.focus_on_click = false;
    c.segments = {{"A"}, {"B"}};
    c.frame();
    c.f.click(c.rect_of(1).center());
    c.frame();
    // Focus is read after a further frame, so a focus that arrives late would be noticed too.
    c.frame();
    EXPECT_EQ(c.selected, 1u);
    EXPECT_TRUE(toolkit::focused_id(c.f.ctx).is_null());

    // The same click with the setting left at its default gives focus to the clicked segment.
    Control d;
    d.segments = {{"A"}, {"B"}};
    d.frame();
    d.f.click(d.rect_of(1).center());
    d.frame();
    d.frame();
    EXPECT_TRUE(toolkit::has_focus(d.f.ctx, d.segment(1)));
}

}  // namespace segmented_test
