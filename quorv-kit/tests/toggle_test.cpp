// The toggle switch drawn headless: its sizes, a click and the activation
// keys flipping it once, the knob, and a switch outside the clip rect.
#include "quorv_kit/toggle.hpp"

#include <gtest/gtest.h>

#include "quorv_kit/fields.hpp"
#include "quorv_kit/input.hpp"
#include "quorv_kit/text.hpp"
#include "support/kit_frames.hpp"
#include "toolkit/focus.hpp"

namespace toggle_test {

using namespace quorv_kit;
using kit_test::only;
using kit_test::painted;
using toolkit::Key;
using toolkit::Pos2;
using toolkit::Rect;
using toolkit::Response;
using toolkit::Ui;
using toolkit::test::Frames;
namespace shape = toolkit::shape;

namespace {

// One switch per frame, with what it painted.
struct Switch {
    // Focus, a held pointer and a running animation carry over from frame to frame, so one Switch
    // keeps one context for a whole test.
    Frames f;
    // The switch writes the flipped value back here, and the next frame draws from it.
    bool value = false;
    Response response;
    std::vector<toolkit::Shape> shapes;
    bool space_left = false;  // a Space press was still there after the switch

    void frame(const Theme& theme, ToggleSwitch t) {
        kit_test::draw_frame(f, theme, [&](Ui& ui) {
            // The count taken before the switch marks where its own shapes begin, so anything
            // painted earlier in the frame is left out of shapes.
            const std::size_t before = painted(ui.ctx()).size();
            response = toggle_switch(ui, t);
            const auto all = painted(ui.ctx());
            shapes.assign(all.begin() + std::ptrdiff_t(before), all.end());
            // Has to come after the switch: it finds a Space press only if the switch did not
            // consume it.
            space_left = take_key_press(ui.ctx(), Key::Space);
        });
    }
    // Uses the still theme, under which the knob jumps, so its position can be read after a single
    // frame.
    void frame(const Theme& theme = kit_test::still(light_theme())) { frame(theme, ToggleSwitch{"Wet", value}); }
};

std::vector<shape::CircleShape> knobs(const std::vector<toolkit::Shape>& shapes) {
    std::vector<shape::CircleShape> out;
    // Only circles filled with white count as knobs, and circles of another fill are skipped.
    for (const auto& c : only<shape::CircleShape>(shapes)) {
        if (c.fill == Color32::WHITE) out.push_back(c);
    }
    return out;
}

}  // namespace

TEST(ToggleSwitch, SizesFollowTheLabelAndTheSizeTable) {
    struct Case {
        const char* label;
        bool show_label;
        ControlSize size;
        bool comfortable;
        float height;
        bool labelled;  // width is the label's + 49
    };
    // A switch without a drawn label is 38 wide, whether the text is empty or show_label is off.
    // Auto follows the theme: 28 high when comfortable, like Medium, and otherwise 24, like Small.
    const Case cases[] = {
        {"", true, ControlSize::Small, true, 24.0f, false},
        {"A long label that is never drawn", false, ControlSize::Medium, true, 28.0f, false},
        {"Wet", true, ControlSize::Large, true, 34.0f, true},
        {"Wet", true, ControlSize::Auto, true, 28.0f, true},
        {"Wet", true, ControlSize::Auto, false, 24.0f, true},
    };
    for (const Case& c : cases) {
        Switch s;
        Theme theme = kit_test::still(light_theme());
        theme.comfortable = c.comfortable;
        float label_w = 0.0f;
        kit_test::draw_frame(s.f, theme, [&](Ui& ui) {
            // Measured in the same frame with the font size of the same size row, so the expected
            // width, label plus 49, holds for whatever font is loaded.
            label_w = label_width(ui, c.label, field_size_metrics(theme, c.size).font_size);
            s.response = toggle_switch(ui, ToggleSwitch{c.label, s.value, c.size, c.show_label});
        });
        EXPECT_FLOAT_EQ(s.response.rect.height(), c.height) << c.label;
        EXPECT_FLOAT_EQ(s.response.rect.width(), c.labelled ? label_w + 49.0f : 38.0f) << c.label;
        // A label that is not drawn has to remain available as hover text.
        if (!c.show_label) {
            ASSERT_TRUE(s.response.hover_text.has_value());
            EXPECT_EQ(*s.response.hover_text, c.label);
        }
    }
}

TEST(ToggleSwitch, AClickFlipsOnceAndMarksOnlyThatFrame) {
    Switch s;
    s.frame();
    const Pos2 centre = s.response.rect.center();
    // The click is only queued here and takes effect in the next frame. The centre stays valid for
    // the second click because the switch does not move.
    s.f.click(centre);
    s.frame();
    EXPECT_TRUE(s.value);
    EXPECT_TRUE(s.response.changed());
    s.frame();
    EXPECT_TRUE(s.value);
    // A frame without input keeps the value but clears the mark, so a caller that acts on
    // changed() acts once per flip.
    EXPECT_FALSE(s.response.changed());
    s.f.click(centre);
    s.frame();
    EXPECT_FALSE(s.value);
    EXPECT_TRUE(s.response.changed());
}

TEST(ToggleSwitch, SpaceOnTheFocusedSwitchFlipsItAndIsConsumed) {
    Switch s;
    s.frame();
    // The id is known only after a first frame, and the frame after the request shows the focus. A
    // key sent before that would find no focused switch.
    toolkit::request_focus(s.f.ctx, s.response.id);
    s.frame();
    ASSERT_TRUE(s.response.has_focus());
    s.f.key(Key::Space);
    s.frame();
    EXPECT_TRUE(s.value);
    EXPECT_TRUE(s.response.changed());
    // A press left over would also act on whatever reads Space later in the same frame.
    EXPECT_FALSE(s.space_left);
    s.f.key(Key::Enter);
    s.frame();
    // Enter flips it as well, from true back to false.
    EXPECT_FALSE(s.value);
}

TEST(ToggleSwitch, KnobJumpsUnderReducedMotionAndShrinksWhileHeld) {
    Switch s;
    s.frame();
    const Rect r = s.response.rect;
    s.f.click(r.center());
    s.frame();
    ASSERT_EQ(knobs(s.shapes).size(), 1u);
    // When on, the knob's centre is 35 - 9 = 26 from the left edge, reached in the very frame that
    // handles the click.
    EXPECT_FLOAT_EQ(knobs(s.shapes)[0].center.x, r.left() + 35.0f - 9.0f);
    EXPECT_FLOAT_EQ(knobs(s.shapes)[0].radius, 7.0f);
    // Pressed without a release, so the pointer stays down over the frames that follow. The radius
    // goes from 7 to 6 and returns after the release.
    s.f.press(r.center());
    s.frame();
    s.frame();
    EXPECT_FLOAT_EQ(knobs(s.shapes)[0].radius, 6.0f);
    s.f.release(r.center());
    s.frame();
    s.frame();
    EXPECT_FLOAT_EQ(knobs(s.shapes)[0].radius, 7.0f);
}

TEST(ToggleSwitch, WithMotionTheKnobGlidesOverTheDuration) {
    Switch s;
    const Theme moving = light_theme();
    s.frame(moving);
    const Rect r = s.response.rect;
    s.f.click(r.center());
    s.frame(moving);
    const float first = knobs(s.shapes)[0].center.x;
    // Strictly less than the end position: the frame that handles the click must not already show
    // the knob at its goal.
    EXPECT_LT(first, r.left() + 26.0f);
    // Twenty frames outlast the animation, after which the knob rests exactly at 26, the same
    // place as under reduced motion.
    for (int i = 0; i < 20; ++i) s.frame(moving);
    EXPECT_FLOAT_EQ(knobs(s.shapes)[0].center.x, r.left() + 26.0f);
}

TEST(ToggleSwitch, OutsideTheClipRectItStillTogglesByKeyboardButPaintsNothing) {
    Switch s;
    toolkit::Id id;
    const auto hidden = [&](Ui& ui) {
        // The clip rect covers 10 by 10 points far from where the switch is laid out, so none of
        // the switch is visible.
        ui.set_clip_rect(Rect::from_min_size({600, 500}, {10, 10}));
        const std::size_t before = painted(ui.ctx()).size();
        s.response = toggle_switch(ui, ToggleSwitch{"Hidden", s.value});
        s.shapes.assign(painted(ui.ctx()).begin() + std::ptrdiff_t(before), painted(ui.ctx()).end());
    };
    kit_test::draw_frame(s.f, kit_test::still(light_theme()), hidden);
    // The switch still gets its id while clipped, and that is what lets keyboard focus reach it.
    id = s.response.id;
    toolkit::request_focus(s.f.ctx, id);
    kit_test::draw_frame(s.f, kit_test::still(light_theme()), hidden);
    s.f.key(Key::Space);
    kit_test::draw_frame(s.f, kit_test::still(light_theme()), hidden);
    EXPECT_TRUE(s.value);
    EXPECT_TRUE(s.response.changed());
    EXPECT_TRUE(s.shapes.empty());
}

}  // namespace toggle_test
