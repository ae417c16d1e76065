/*
 * Tests the tuner button from its wording to its painted result. Text, tone, size and text offset
 * come from plain functions given a TunerButton or a theme, and are compared with fixed values.
 * The widget is then run in simulated frames to check the space it takes, its clicks and how it
 * shortens its text. For the last of these, the test collects the text shapes from the context's
 * layers and uses tuner_button_reading to know which part has to survive.
 */
#include "quorv_studio_kit/tuner_button.hpp"

#include <gtest/gtest.h>

#include "test_support/ui_frames.hpp"
#include "quorv_kit/fonts.hpp"
#include "quorv_kit/theme.hpp"
#include "test_support/layout_probe.hpp"

namespace tuner_button_test {

using namespace quorv_studio_kit;

namespace {

TEST(TunerButton, TextAndTone) {
    const struct {
        const char* what;
        bool present;
        // NaN is printed as +0¢ but toned off pitch, so the printed number alone does not decide
        // the tone.
        float cents;
        std::optional<std::string_view> note, detail;
        // The two forced states override the measurement: 40 cents can show as in tune and 0 cents
        // as off pitch.
        std::uint8_t state;
        std::string text;
        TunerTone tone;
    } cases[] = {
        {"no reading", false, 0.0f, std::nullopt, std::nullopt, TUNE_AUTOMATIC, "Tuner · --", TunerTone::None},
        {"in tolerance", true, 2.6f, "E1", std::nullopt, TUNE_AUTOMATIC, "Tuner · E1 +3¢", TunerTone::InTune},
        {"off by -3.4", true, -3.4f, "A1", std::nullopt, TUNE_AUTOMATIC, "Tuner · A1 -3¢", TunerTone::OffPitch},
        {"0.4 rounds to +0", true, 0.4f, "D2", std::nullopt, TUNE_AUTOMATIC, "Tuner · D2 +0¢", TunerTone::InTune},
        {"-12.5 rounds away", true, -12.5f, "G2", std::nullopt, TUNE_AUTOMATIC, "Tuner · G2 -13¢", TunerTone::OffPitch},
        {"detail instead of cents", true, 1.0f, "B0", "41.2 Hz", TUNE_AUTOMATIC, "Tuner · B0 · 41.2 Hz", TunerTone::InTune},
        {"note alone", false, 0.0f, "C#1", std::nullopt, TUNE_AUTOMATIC, "Tuner · C#1", TunerTone::OffPitch},
        {"forced in tune", false, 40.0f, "E1", std::nullopt, TUNE_IN_TUNE, "Tuner · E1", TunerTone::InTune},
        {"forced off pitch", true, 0.0f, "E1", std::nullopt, TUNE_OFF_PITCH, "Tuner · E1 +0¢", TunerTone::OffPitch},
        {"not a number", true, std::numeric_limits<float>::quiet_NaN(), "E1", std::nullopt, TUNE_AUTOMATIC, "Tuner · E1 +0¢", TunerTone::OffPitch},
    };
    for (const auto& c : cases) {
        TunerButton b;
        b.label = "Tuner";
        b.present = c.present;
        b.cents = c.cents;
        b.note = c.note;
        b.detail = c.detail;
        b.tune_state = c.state;
        // The tone compares the unrounded cents with this tolerance. 2.6 is within it, but −3.4 is
        // not, although its text reads −3¢.
        b.tolerance = 3.0f;
        EXPECT_EQ(tuner_button_text(b), c.text) << c.what;
        EXPECT_EQ(tuner_tone(b), c.tone) << c.what;
    }
}

// Size 0 follows the density, 24 high when compact and 28 when comfortable. Sizes 1 and 2 are
// asked with the density whose own height differs from theirs, which shows that they ignore it.
TEST(TunerButton, SizesFollowTheVariantAndSizeZeroTheDensity) {
    quorv_kit::Theme compact = quorv_kit::light_theme();
    compact.comfortable = false;
    // A copy, so that density is the one thing in which the two themes differ.
    quorv_kit::Theme comfortable = compact;
    comfortable.comfortable = true;
    EXPECT_EQ(tuner_button_size(compact, 0).height, 24.0f);
    EXPECT_EQ(tuner_button_size(compact, 0).font_size, 12.0f);
    EXPECT_EQ(tuner_button_size(comfortable, 0).height, 28.0f);
    EXPECT_EQ(tuner_button_size(comfortable, 0).font_size, 13.0f);
    EXPECT_EQ(tuner_button_size(comfortable, 1).height, 24.0f);
    EXPECT_EQ(tuner_button_size(compact, 2).height, 28.0f);
    EXPECT_EQ(tuner_button_size(compact, 3).height, 34.0f);
    EXPECT_EQ(tuner_button_size(compact, 3).font_size, 13.5f);
    EXPECT_EQ(tuner_button_size(compact, 3).corner_radius, 6);
    EXPECT_EQ(tuner_text_offset(quorv_kit::NO_ICON), 19.0f);
    // An icon moves the text 16 further right, from 19 to 35.
    EXPECT_EQ(tuner_text_offset(quorv_kit::icons::TuningFork), 35.0f);
}

TEST(TunerButton, AllocatesWidthByHeightAndReportsClicks) {
    toolkit::test::Frames f;
    toolkit::Response r;
    auto ui_fn = [&](const toolkit::Context& ctx) {
        quorv_kit::Theme th = quorv_kit::light_theme();
        // The compact density is what makes the expected height 24; the width of 140 comes from
        // the button's own field.
        th.comfortable = false;
        quorv_kit::install_theme(th, ctx);
        toolkit::Ui ui = toolkit::Ui::root(ctx);
        TunerButton b;
        b.label = "Tuner";
        b.width = 140.0f;
        r = tuner_hover_display(ui, b);
    };
    f.frame(ui_fn);
    EXPECT_EQ(r.rect.size(), (toolkit::Vec2{140, 24}));
    // The first frame gives the button its rectangle, and the click queued here is reported by the
    // frame that follows.
    f.click({20, 10});
    f.frame(ui_fn);
    EXPECT_TRUE(r.clicked());
}

}  // namespace


namespace {

// The reading stays whole on a narrow button; the label before it is what is
// cut, and the shown text stays inside the button.
TEST(TunerButton, ANarrowButtonCutsTheLabelNotTheReading) {
    struct Case {
        const char* label;
        const char* note;
        float cents;
    };
    // Labels of several scripts and lengths are paired with negative, two-digit and zero cents, so
    // both the part that may be cut and the part that must stay vary in width.
    const Case cases[] = {{"チューナー", "G1", -3.0f}, {"Тюнер", "G1", -30.0f}, {"Stimmgerät", "E1", 12.0f}, {"Tuner", "A1", 0.0f}};
    for (const Case& c : cases) {
        for (const float width : {200.0f, 96.0f}) {
            toolkit::test::Frames f;
            TunerButton b;
            b.label = c.label;
            b.note = c.note;
            b.present = true;
            b.cents = c.cents;
            b.width = width;
            toolkit::Response r;
            std::vector<toolkit::shape::TextShape> painted;
            auto ui_fn = [&](const toolkit::Context& ctx) {
                quorv_kit::install_theme(quorv_kit::light_theme(), ctx);
                toolkit::Ui ui = toolkit::Ui::root(ctx);
                r = tuner_hover_display(ui, b);
                // The callback runs three times per case. Clearing here keeps just the latest
                // frame's texts, without which the count at the end would be too high.
                painted.clear();
                // Read after the widget has drawn and still inside the frame, while the layers
                // hold its shapes.
                ctx.read([&](const toolkit::ContextState& s) {
                    for (const auto& layer : s.graphics.layers) {
                        for (const auto& cs : layer.list.shapes) {
                            // Other kinds of shape give null here and are passed over; the texts
                            // are copied so they can be examined after the frame.
                            if (const auto* t = std::get_if<toolkit::shape::TextShape>(&cs.shape)) painted.push_back(*t);
                        }
                    }
                });
            };
            f.frame(ui_fn);
            // The texts judged below come from the last frame after this registration. If it fails
            // the test stops, since widths measured with other fonts would say nothing about the
            // fit.
            ASSERT_TRUE(quorv_kit::register_kit_fonts(f.ctx));
            f.frame(ui_fn);
            f.frame(ui_fn);
            int texts = 0;
            for (const toolkit::shape::TextShape* t = painted.data(); t != painted.data() + painted.size(); ++t) {
                ++texts;
                const std::string reading = tuner_button_reading(b);
                EXPECT_TRUE(test_support::cut_with_ellipsis(t->galley->text, c.label, reading)) << width;
                // The painted position and the laid-out size give the real extent of the text.
                // Both edges are checked, because text pushed left to fit on the right would still
                // leave the button.
                const toolkit::Rect text = toolkit::Rect::from_min_size(t->pos, t->galley->size());
                EXPECT_LE(text.max.x, r.rect.max.x) << t->galley->text;
                EXPECT_GE(text.min.x, r.rect.min.x) << t->galley->text;
            }
            // Guards the loop above: with nothing painted its checks would not run and the case
            // would pass.
            EXPECT_EQ(texts, 1);
        }
    }
}

}  // namespace
}  // namespace tuner_button_test
