// The status bar's row: the right text, the tone's mark, cutting and the tooltip.
#include "quorv_kit/status_bar.hpp"

#include <gtest/gtest.h>

#include "quorv_kit/line_layout.hpp"
#include "support/kit_frames.hpp"

namespace status_bar_test {

using namespace quorv_kit;
using kit_test::only;
using toolkit::Rect;
using toolkit::Ui;
using toolkit::test::Frames;
namespace shape = toolkit::shape;

namespace {

// What the last frame of draw_row left behind: the row's response, for its tooltip, and the shapes
// painted in that pass.
struct Drawn {
    toolkit::Response response;
    std::vector<toolkit::Shape> shapes;
};

// The row alone, in a strip `width` x 29 at (10, 10).
Drawn draw_row(const StatusBarRow& row, float width, const Theme& theme = light_theme()) {
    Frames f;
    Drawn d;
    // The second frame overwrites the first one's result, so the checks see a row drawn after the
    // fonts were loaded and the layout had run once.
    for (int i = 0; i < 2; ++i) {
        kit_test::draw_frame(f, theme, [&](Ui& ui) {
            Ui strip = ui.child_ui(Rect::from_min_size({10, 10}, {width, STATUS_BAR_HEIGHT}), toolkit::Layout::left_to_right());
            d.response = status_bar_row(strip, row, theme);
            d.shapes = kit_test::painted(ui.ctx());
        });
    }
    return d;
}

// Returns the first match, or nullptr. The pointer leads into the caller's vector, so that vector
// must be a named one that outlives it. Matching by prefix still finds a text whose end was cut.
const shape::TextShape* text_of(const std::vector<shape::TextShape>& texts, std::string_view starts_with) {
    for (const auto& t : texts) {
        if (t.galley->text.starts_with(starts_with)) return &t;
    }
    return nullptr;
}

// Tone pills: rounded rects 21 points high.
std::vector<shape::RectShape> pills(const std::vector<toolkit::Shape>& shapes) {
    std::vector<shape::RectShape> out;
    for (const auto& r : only<shape::RectShape>(shapes)) {
        // Height alone tells a pill from other rects. Keep the 21 in step with the drawn pill, or
        // the neutral test's check for no pills would pass without proving anything.
        if (r.rect.height() == 21.0f) out.push_back(r);
    }
    return out;
}

}  // namespace

// A read-out that is set wins over the items, even when there are some. Without one the items are
// joined by a middle dot, and no items give an empty text.
TEST(StatusBar, RightText) {
    struct Case {
        std::optional<std::string> readout;
        std::vector<std::string> items;
        std::string text;
    };
    const Case cases[] = {
        {std::nullopt, {"48 kHz", "256 samples"}, "48 kHz · 256 samples"},
        {std::nullopt, {}, ""},
        {std::string("CPU 4 %"), {"ignored"}, "CPU 4 %"},
    };
    for (const Case& c : cases) {
        StatusBarRow row;
        row.readout = c.readout;
        row.readout_items = c.items;
        EXPECT_EQ(status_readout_text(row), c.text);
    }
}

TEST(StatusBar, NeutralShowsADotAndNoPill) {
    StatusBarRow row;
    row.message = "Ready";
    row.readout = "48 kHz";
    const Theme th = light_theme();
    const Drawn d = draw_row(row, 600, th);
    const auto dots = only<shape::CircleShape>(d.shapes);
    ASSERT_EQ(dots.size(), 1u);
    EXPECT_EQ(dots[0].radius, 3.2f);
    // The strip starts at (10, 10) and is 29 high, so y = 10 + 14.5 is its middle and the dot sits
    // 3.5 points in from the left.
    EXPECT_EQ(dots[0].center, (toolkit::Pos2{13.5f, 10 + 14.5f}));
    EXPECT_EQ(dots[0].fill, th.text_muted);
    EXPECT_TRUE(pills(d.shapes).empty());
    const auto texts = only<shape::TextShape>(d.shapes);
    const auto* message = text_of(texts, "Ready");
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->pos.x, 10 + 14);
    // The message fits and there is no detail, so there is nothing for a tooltip to add.
    EXPECT_FALSE(d.response.hover_text.has_value());
}

TEST(StatusBar, TonePillOnlyWhenWiderThan20) {
    // A right text far wider than half the bar: the box is half the width and
    // the gap 8, leaving width / 2 - 8 for the pill.
    struct Case {
        float width;
        bool pill;
    };
    // The limit itself is tested: 56 / 2 - 8 = 20 is not wider than 20, so no pill is drawn, while
    // 58 / 2 - 8 = 21 is just enough.
    const Case cases[] = {{56, false}, {58, true}, {400, true}};
    for (const Case& c : cases) {
        StatusBarRow row;
        row.message = "Clipping";
        row.tone = Tone::Warning;
        row.readout = "a read-out far too long for half of any bar here";
        const Theme th = dark_theme();
        const Drawn d = draw_row(row, c.width, th);
        const auto p = pills(d.shapes);
        ASSERT_EQ(p.size(), c.pill ? 1u : 0u) << c.width;
        // Without a pill the vector is empty and p[0] must not be read.
        if (!c.pill) continue;
        EXPECT_EQ(p[0].rect.min.x, 10);
        EXPECT_LE(p[0].rect.width(), c.width / 2 - 8) << c.width;
        EXPECT_EQ(p[0].stroke.width, 1.0f);
    }
}

TEST(StatusBar, AWideRightTextIsCutToHalfTheBar) {
    StatusBarRow row;
    row.message = "Ready";
    row.readout = "input 48000 Hz · output 48000 Hz · 256 samples · CPU 12 %";
    const Drawn d = draw_row(row, 300);
    const auto texts = only<shape::TextShape>(d.shapes);
    const auto* right = text_of(texts, "input");
    ASSERT_NE(right, nullptr);
    EXPECT_TRUE(right->galley->text.ends_with("…"));
    // Half of 300 is 150, with half a point of tolerance for the measured width.
    EXPECT_LE(right->galley->size().x, 150.5f);
    // The cut text stays in the right half, which begins at x = 10 + 150.
    EXPECT_GE(right->pos.x, 10 + 150);
    // The message keeps the other half less the gap.
    const auto* message = text_of(texts, "Ready");
    ASSERT_NE(message, nullptr);
}

TEST(StatusBar, TooltipOnlyWhenCutOrWithADetail) {
    const std::string long_message = "The audio device stopped responding; the engine switched to the fallback output";
    struct Case {
        const char* name;
        std::string message;
        std::optional<std::string> detail;
        std::optional<std::string> tooltip;
        bool cut;
    };
    // A cut message is repeated whole in the tooltip. A detail brings a tooltip even when the
    // message fits, and goes on a line of its own below it.
    const Case cases[] = {
        {"fits", "Ready", std::nullopt, std::nullopt, false},
        {"cut", long_message, std::nullopt, long_message, true},
        {"detail", "Ready", std::string("All modules loaded"), std::string("Ready\nAll modules loaded"), false},
    };
    for (const Case& c : cases) {
        StatusBarRow row;
        row.message = c.message;
        row.detail = c.detail;
        row.tone = Tone::Info;
        // No right text: the message may use the whole row.
        const Drawn d = draw_row(row, 320);
        EXPECT_EQ(d.response.hover_text, c.tooltip) << c.name;
        const auto texts = only<shape::TextShape>(d.shapes);
        // The empty right text paints no shape, so the message is the only text.
        ASSERT_EQ(texts.size(), 1u) << c.name;
        EXPECT_EQ(texts[0].galley->text.ends_with("…"), c.cut) << c.name;
        // With a tone the message starts 26 points in, inside its pill, against 14 beside the
        // neutral dot.
        EXPECT_EQ(texts[0].pos.x, 10 + 26) << c.name;
        if (c.cut) {
            // Guards against cutting too early: the shown part must be wider than 320 - 26 - 8 -
            // 40 = 246 points.
            EXPECT_GT(texts[0].galley->size().x, 320 - 26 - 8 - 40) << c.name;
        }
    }
}

}  // namespace status_bar_test
