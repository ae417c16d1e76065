/*
 * Tests the stomp switch's lamp first as arithmetic and then as a drawn widget. Glow, breath, lamp
 * rectangle and highlight are plain functions checked with numbers. For the rest, a Switch is run
 * as the frame callback: it holds the settings and the latest response, so a test changes a field,
 * runs another frame and reads the result. Those tests compare repaint delays, stored state and
 * painted primitives between frames.
 */
#include "quorv_studio_kit/stomp_switch.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "quorv_kit/state.hpp"
#include "quorv_kit/theme.hpp"
#include "quorv_studio_kit/state.hpp"
#include "test_support/ui_frames.hpp"
#include "../../quorv-kit/tests/support/kit_frames.hpp"

namespace stomp_switch_test {

using namespace quorv_studio_kit;
using toolkit::test::Frames;

namespace {

constexpr double IDLE = std::numeric_limits<double>::infinity();

// The 1001 samples include both ends of the phase, close enough together to meet the 1e-4
// tolerance. At full light the armed glow swings between 0.58 × 0.68 = 0.3944 and 0.58.
TEST(StompSwitch, ArmedBreathStaysInItsRangeAndUnarmedUnderItsCap) {
    // The bounds start the wrong way round so that the first sample replaces both.
    float low = 1.0f, high = 0.0f;
    for (int i = 0; i <= 1000; ++i) {
        const float phase = float(i) / 1000.0f;
        const float g = led_glow(1.0f * led_breath(true, true, true, false, phase), true);
        low = std::min(low, g);
        high = std::max(high, g);
        // Unarmed: no breathing even with pulse, and never above 0.26.
        EXPECT_EQ(led_breath(true, false, true, false, phase), 1.0f);
        // Here phase is reused as the light level, sweeping it from 0 to 1.
        EXPECT_LE(led_glow(phase, false), 0.26f);
    }
    EXPECT_NEAR(low, 0.58f * 0.68f, 1e-4f);
    EXPECT_NEAR(high, 0.58f, 1e-4f);
    EXPECT_LT(high, 0.68f) << "the clamp is never reached";
    EXPECT_EQ(led_breath(true, true, true, true, 0.25f), 1.0f) << "reduced motion never breathes";
    EXPECT_EQ(led_breath(true, true, false, false, 0.25f), 1.0f) << "pulse off";
    // A NaN level gives a dark lamp instead of carrying NaN on into the drawing.
    EXPECT_EQ(led_glow(std::numeric_limits<float>::quiet_NaN(), true), 0.0f);
}

TEST(StompSwitch, LedClampsAndTheHighlightNeedsRoom) {
    const struct {
        toolkit::Vec2 body, led, want;
    } cases[] = {
        {{34, 22}, {16, 4.4f}, {16, 4.4f}},  // the application's switch: the LED at its size
        {{14, 8}, {16, 4.4f}, {6, 2}},       // a small body shrinks it to body − 8 × body − 6
        {{6, 4}, {16, 4.4f}, {4, 2}},        // never below 4 × 2
        {{60, 40}, {3, 1}, {3, 1}},          // never above led_size, even under 4 × 2
    };
    for (const auto& c : cases) {
        const Rect body = Rect::from_min_size({10, 20}, c.body);
        // The room left by the body is raised to at least 4 × 2 first, and the wanted size caps it
        // afterwards. For the 6 × 4 body, 6 − 8 and 4 − 6 are both −2 and become 4 and 2.
        const Rect led = led_rect(body, c.led);
        EXPECT_NEAR(led.width(), c.want.x, 1e-5f) << c.body.x << "x" << c.body.y;
        EXPECT_NEAR(led.height(), c.want.y, 1e-5f) << c.body.x << "x" << c.body.y;
        EXPECT_NEAR(led.center().x, body.center().x, 1e-5f);
        EXPECT_NEAR(led.center().y, body.center().y, 1e-5f);
    }
    EXPECT_FALSE(has_top_highlight(9.0f, 5));
    EXPECT_FALSE(has_top_highlight(10.0f, 0)) << "the inset is at least 5";
    // The width must exceed twice the inset, which is the second argument or 5 if that is larger.
    // So 10.5 passes against 2 × 5, while 16 against 2 × 8 leaves no room.
    EXPECT_TRUE(has_top_highlight(10.5f, 2));
    EXPECT_FALSE(has_top_highlight(16.0f, 8));
}

// A frame callback that keeps its settings between runs. The theme is installed anew in every run,
// so a change to reduced takes effect in the next frame.
struct Switch {
    StatusLed led;
    bool reduced = false;
    toolkit::Response response;
    void operator()(const toolkit::Context& ctx) {
        quorv_kit::Theme th = quorv_kit::light_theme();
        th.reduced_motion = reduced;
        quorv_kit::install_theme(th, ctx);
        toolkit::Ui ui = toolkit::Ui::root(ctx);
        response = status_led(ui, led);
    }
};

TEST(StompSwitch, ReducedMotionLightsInOneFrameAndStoresNoPhase) {
    Frames f;
    Switch s;
    s.led.id = 7;
    s.led.label = "Compressor";
    s.led.armed = true;
    s.reduced = true;
    // Drawn unlit first, so that lighting the lamp afterwards is a change that could have been
    // animated.
    f.frame(s);
    s.led.lit = true;
    f.frame(s);
    f.frame(s);
    EXPECT_EQ(f.last.repaint_delay, IDLE) << "nothing moves: no frames asked for";
    // Rebuilds the widget's id path by hand, with 7 being the led.id set above. It has to match
    // the path the widget uses, or the next check would pass without testing anything.
    const Id led_id = toolkit::Id::from_text("root").with_index(7).with(SALT_LED).with("quorv-cycle");
    // The call returns an earlier start if one is stored; getting back the 123.0 just offered
    // means there was none.
    EXPECT_EQ(quorv_kit::store_cycle_start(f.ctx, led_id, 123.0), 123.0) << "no breathing start was kept";

    // With motion, the same armed switch breathes and keeps frames coming.
    Frames g;
    Switch m = s;
    m.reduced = false;
    g.frame(m);
    g.frame(m, 0.5);
    EXPECT_LE(g.last.repaint_delay, 0.016 + 1e-9);
}

// While the lamp breathes, only its own primitive changes from frame to
// frame: the body it sits in is drawn as it was.
TEST(StompSwitch, ABreathingLampAloneChangesBetweenFrames) {
    Frames f;
    Switch s;
    s.led.lit = true;
    s.led.armed = true;
    s.led.size = {60.0f, 28.0f};
    f.frame(s);
    f.frame(s);
    const std::vector<toolkit::ClippedPrimitive> before = f.last.primitives;
    f.frame(s, 0.5);
    const auto changed = kit_test::changed_primitives(before, f.last.primitives);
    // An ASSERT, because changed[0] is read next and must exist.
    ASSERT_EQ(changed.size(), 1u);
    const toolkit::Rect clip = f.last.primitives[changed[0]].clip_rect;
    EXPECT_LT(clip.width(), s.led.size.x) << "no more than the lamp and its glow";
    EXPECT_LT(clip.height(), s.led.size.y);
}

TEST(StompSwitch, ClickReportsAndTheLabelIsTheHoverText) {
    Frames f;
    Switch s;
    s.led.id = 3;
    s.led.label = "Drive";
    f.frame(s);
    f.click({10, 10});
    f.frame(s);
    EXPECT_TRUE(s.response.clicked());
    EXPECT_EQ(s.response.rect.size(), (toolkit::Vec2{34, 22}));
    EXPECT_EQ(s.response.hover_text, "Drive");
    // An explicit hover text takes the place of the label.
    s.led.hover_text = "Turn Drive on";
    f.frame(s);
    EXPECT_EQ(s.response.hover_text, "Turn Drive on");
}

}  // namespace

}  // namespace stomp_switch_test
