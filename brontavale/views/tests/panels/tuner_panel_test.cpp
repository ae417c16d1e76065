// The tuner panel: its texts, tone, zones, needle and string chips, and how
// a narrow column still gets the whole gauge.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "brontavale/views/panels.hpp"
#include "quorv_kit/fonts.hpp"
#include "quorv_kit/language.hpp"
#include "quorv_studio_kit/texts.hpp"
#include "test_support/ui_frames.hpp"

namespace brontavale::tuner_panel_test {
namespace {

using quorv_kit::Tone;
using toolkit::Rect;

// Presence and the 0.9 confidence are fixed here, so the cases for a missing reading use `{}`
// instead. Nothing ties `hz` to `note` and `cents`; each row has to keep the three plausible by
// hand.
bv_engine::TunerReading reading(std::uint8_t note, float cents, float hz) {
    return {.present = true, .frequency = hz, .cents = cents, .confidence = 0.9f, .note = note};
}

TEST(TunerPanel, TextsAndTone) {
    const quorv_kit::Catalog en = quorv_studio_kit::studio_catalog(quorv_kit::Language::English);
    // `long_detail` is empty for rows whose readout has no "in tune" ending.
    struct Case {
        bv_engine::TunerReading reading;
        bool listening;
        const char* note;
        const char* detail;
        std::optional<std::string> long_detail;
        Tone tone;
    };
    // The tone limit is 3 cents inclusive: 3.0 is a success and 3.01 a warning, though both print
    // as +3. Halves round away from zero, so -0.5 prints -1. A present reading keeps its texts and
    // tone with `listening` false; the flag matters in the two rows without a reading, where it
    // picks between waiting and no device.
    const Case cases[] = {
        {reading(28, 2.0f, 41.2f), true, "E1", "+2¢ · 41.2 Hz", "+2¢ · 41.2 Hz · in tune", Tone::Success},
        {reading(37, -14.0f, 54.8f), true, "C♯2", "-14¢ · 54.8 Hz", std::nullopt, Tone::Warning},
        {reading(33, 3.0f, 55.1f), true, "A1", "+3¢ · 55.1 Hz", "+3¢ · 55.1 Hz · in tune", Tone::Success},
        {reading(33, -3.0f, 54.9f), false, "A1", "-3¢ · 54.9 Hz", "-3¢ · 54.9 Hz · in tune", Tone::Success},
        {reading(33, 3.01f, 55.1f), true, "A1", "+3¢ · 55.1 Hz", std::nullopt, Tone::Warning},
        // Cents that round to zero read +0 from either side: no negative zero.
        {reading(33, -0.3f, 55.0f), true, "A1", "+0¢ · 55.0 Hz", "+0¢ · 55.0 Hz · in tune", Tone::Success},
        {reading(33, 0.4f, 55.0f), true, "A1", "+0¢ · 55.0 Hz", "+0¢ · 55.0 Hz · in tune", Tone::Success},
        {reading(33, -0.5f, 55.0f), true, "A1", "-1¢ · 55.0 Hz", "-1¢ · 55.0 Hz · in tune", Tone::Success},
        {reading(38, 63.0f, 75.2f), true, "D2", "+63¢ · 75.2 Hz", std::nullopt, Tone::Warning},
        {{}, true, "--", "listening for a bass note", std::nullopt, Tone::Neutral},
        {{}, false, "--", "no input device", std::nullopt, Tone::Warning},
    };
    for (const Case& c : cases) {
        const TunerTexts t = tuner_readout_text(en, c.reading, c.listening);
        EXPECT_EQ(t.note, c.note) << c.detail;
        EXPECT_EQ(t.detail, c.detail);
        // The rows have no name of their own, so the expected detail text identifies a failing
        // one.
        EXPECT_EQ(t.long_detail, c.long_detail) << c.detail;
        EXPECT_EQ(tuner_tone(c.reading, c.listening), c.tone) << c.detail;
    }
}

TEST(TunerPanel, ZonesByTone) {
    using Z = std::array<float, 5>;
    // The zones compare exactly, as plain values per tone. Success lights indices 2 and 3, a
    // warning lights 1 to 4 slightly dimmer, and index 0 stays at 0.28 in all three.
    EXPECT_EQ(tuner_zone_opacities(Tone::Neutral), (Z{0.28f, 0.28f, 0.28f, 0.28f, 0.28f}));
    EXPECT_EQ(tuner_zone_opacities(Tone::Success), (Z{0.28f, 0.28f, 0.95f, 0.95f, 0.28f}));
    EXPECT_EQ(tuner_zone_opacities(Tone::Warning), (Z{0.28f, 0.85f, 0.85f, 0.85f, 0.85f}));
}

TEST(TunerPanel, OnlyTheFiveOpenStringsSelectAChip) {
    // The chip index is the position in this list, lowest note first, so note 33 gives 2. The loop
    // tries all 128 note numbers with cents and frequency held still, so a neighbour such as 32 or
    // 34 must select nothing.
    const std::vector<std::uint8_t> open{23, 28, 33, 38, 43};
    for (int note = 0; note < 128; ++note) {
        const auto chip = tuner_string_index(reading(std::uint8_t(note), 0.0f, 50.0f));
        std::optional<std::size_t> expected;
        for (std::size_t i = 0; i < open.size(); ++i) {
            if (open[i] == note) expected = i;
        }
        EXPECT_EQ(chip, expected) << note;
    }
    EXPECT_EQ(tuner_string_index({}), std::nullopt);
}

// Copies of what was painted, kept by kind so that a test can still look at them once the frame
// and its context are gone.
struct Shapes {
    std::vector<toolkit::shape::LineSegment> lines;
    std::vector<toolkit::shape::RectShape> rects;
    std::vector<std::string> texts;
};

Shapes shapes_of(const toolkit::Context& ctx) {
    // Shapes are collected layer by layer in the order they are stored, which the "first match"
    // searches below rely on. Kinds other than these three are skipped.
    return ctx.read([](const toolkit::ContextState& s) {
        Shapes out;
        for (const auto& layer : s.graphics.layers) {
            for (const auto& clipped : layer.list.shapes) {
                if (const auto* l = std::get_if<toolkit::shape::LineSegment>(&clipped.shape)) out.lines.push_back(*l);
                if (const auto* r = std::get_if<toolkit::shape::RectShape>(&clipped.shape)) out.rects.push_back(*r);
                if (const auto* t = std::get_if<toolkit::shape::TextShape>(&clipped.shape)) out.texts.push_back(t->galley->text);
            }
        }
        return out;
    });
}

// The panel drawn into a column `width` wide for a few frames, so the needle settles.
Shapes panel_shapes(const bv_engine::TunerReading& r, bool listening, float width, int frames = 30) {
    toolkit::test::Frames f;
    // EXPECT rather than ASSERT, because ASSERT returns without a value and this function has to
    // return its shapes.
    EXPECT_TRUE(quorv_kit::register_kit_fonts(f.ctx).has_value());
    Shapes out;
    for (int i = 0; i < frames; ++i) {
        f.frame([&](const toolkit::Context& ctx) {
            toolkit::Ui root = toolkit::Ui::root(ctx);
            // The column starts at (10, 10); the height check of the centre tick further down
            // counts from that corner.
            toolkit::Ui col = root.new_child(toolkit::UiBuilder{}.with_max_rect(Rect::from_min_size({10, 10}, {width, 300})));
            tuner_panel(col, r, listening);
            // Read inside the frame callback, just after the panel has drawn. Each run overwrites
            // the one before, so the caller gets the last picture.
            out = shapes_of(ctx);
        });
    }
    return out;
}

// The 2-point needle: its angle from straight up, from the pivot to its tip.
std::optional<float> needle_angle(const Shapes& s) {
    for (const auto& l : s.lines) {
        // The needle is recognised by its exact stroke width, and the first such line wins.
        // Another 2-point line drawn before it would be measured in its place.
        if (l.stroke.width != 2.0f) continue;
        const toolkit::Vec2 d = l.points[1] - l.points[0];
        // Screen y grows downwards, hence the minus: a tip straight above the pivot gives 0, one
        // to the right a positive angle.
        return std::atan2(d.x, -d.y);
    }
    return std::nullopt;
}

TEST(TunerPanel, FarSharpPinsTheNeedleAndNoReadingCentresIt) {
    // The target stops at 50 cents on either side. At +63 the needle therefore rests where +50
    // puts it, 1.3823 radians or about 79.2 degrees right of vertical, once the default 30 frames
    // have let it settle.
    EXPECT_EQ(tuner_needle_target(reading(38, 63.0f, 75.2f)), 50.0f);
    EXPECT_EQ(tuner_needle_target(reading(38, -80.0f, 70.0f)), -50.0f);
    EXPECT_EQ(tuner_needle_target({}), 0.0f);
    const auto pinned = needle_angle(panel_shapes(reading(38, 63.0f, 75.2f), true, 240.0f));
    ASSERT_TRUE(pinned.has_value());
    EXPECT_NEAR(*pinned, 1.3823009f, 1e-5f);
    const auto centred = needle_angle(panel_shapes({}, true, 240.0f));
    ASSERT_TRUE(centred.has_value());
    EXPECT_NEAR(*centred, 0.0f, 1e-6f);
}

TEST(TunerPanel, ANarrowColumnKeepsTheWholeGaugeAndTheShortDetail) {
    const bv_engine::TunerReading in_tune = reading(28, 2.0f, 41.2f);
    // The gauge face is found by its height of exactly 48. With no such rect the result is 0,
    // which fails both width checks.
    const auto face_width = [](const Shapes& s) {
        for (const auto& r : s.rects) {
            if (r.rect.height() == 48.0f) return r.rect.width();
        }
        return 0.0f;
    };
    // Whole strings are compared, so the short detail is not found merely because the long one
    // begins with it.
    const auto has = [](const Shapes& s, std::string_view text) {
        return std::find(s.texts.begin(), s.texts.end(), text) != s.texts.end();
    };
    // Three frames are enough here, as nothing below looks at the needle.
    const Shapes wide = panel_shapes(in_tune, true, 240.0f, 3);
    EXPECT_EQ(face_width(wide), 240.0f);
    EXPECT_TRUE(has(wide, "+2¢ · 41.2 Hz · in tune"));
    const Shapes narrow = panel_shapes(in_tune, true, 80.0f, 3);
    // The face is wider than the 80-point column: it keeps 110 points instead of shrinking with
    // it.
    EXPECT_EQ(face_width(narrow), 110.0f);
    EXPECT_FALSE(has(narrow, "+2¢ · 41.2 Hz · in tune"));
    EXPECT_TRUE(has(narrow, "+2¢ · 41.2 Hz"));
    // The arc keeps its 34-point radius: the centre tick starts 37.5 above the pivot.
    for (const Shapes* s : {&wide, &narrow}) {
        // Without this flag the check would pass silently if no line of width 1.4 were drawn at
        // all.
        bool found = false;
        for (const auto& l : s->lines) {
            if (l.stroke.width == 1.4f) {
                found = true;
                EXPECT_NEAR(l.points[0].y, (10.0f + 48.0f - 8.0f) - 37.5f, 1e-4f);
            }
        }
        EXPECT_TRUE(found);
    }
}

}  // namespace
}  // namespace brontavale::tuner_panel_test
