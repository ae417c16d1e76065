// The progress bar drawn headless: its texts in several languages, the
// minimum dot, the glow, the busy segment and the header line.
#include "quorv_kit/progress.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "quorv_kit/theme.hpp"
#include "support/kit_frames.hpp"

namespace progress_test {

using namespace quorv_kit;
using kit_test::only;
using kit_test::painted;
using toolkit::Rect;
using toolkit::Response;
using toolkit::Ui;
using toolkit::test::Frames;
namespace shape = toolkit::shape;

namespace {

constexpr float NaN = std::numeric_limits<float>::quiet_NaN();

// Holds what the last drawn frame left: the bar's response and the bar's own shapes, split by
// kind. The tests pick track, glow and fill by index, so a change in paint order breaks them.
struct Drawn {
    Response track;
    std::vector<shape::RectShape> rects;  // in paint order
    std::vector<shape::TextShape> texts;
};

// Runs the bar for several frames in one fresh context; each frame overwrites the result, so only
// the last is returned. As the context is new on every call, no animation carries over from one
// call to the next.
Drawn draw(const ProgressBar& bar, float width = 200.0f, Theme theme = kit_test::still(light_theme()), int frames = 2) {
    Frames f;
    Drawn d;
    for (int i = 0; i < frames; ++i) {
        kit_test::draw_frame(f, theme, [&](Ui& ui) {
            ui.set_max_width(width);
            // The painted list belongs to the whole context. Its length before the call marks
            // where the bar's shapes begin; without that offset, shapes painted earlier would
            // shift the indexes.
            const std::size_t before = painted(ui.ctx()).size();
            d.track = progress_bar(ui, bar);
            const auto all = painted(ui.ctx());
            const std::vector<toolkit::Shape> mine(all.begin() + std::ptrdiff_t(before), all.end());
            d.rects = only<shape::RectShape>(mine);
            d.texts = only<shape::TextShape>(mine);
        });
    }
    return d;
}

// The percentage is off, so the bar has no header line unless a test switches it on or sets a
// label or value text.
ProgressBar bar_at(float fraction, float height = 6.0f) {
    ProgressBar b;
    b.fraction = fraction;
    b.height = height;
    b.show_percent = false;
    return b;
}

}  // namespace

TEST(ProgressBar, ValueTexts) {
    struct Case {
        float fraction;
        Language language;
        const char* expected;
    };
    // Text is not capped at one hundred percent: 1.5 reads 150%. Negative and NaN fractions read
    // zero, and 1e30 stops at the largest 32-bit integer instead of overflowing. German and French
    // place a no-break space before the sign, Portuguese does not.
    const Case cases[] = {
        {1.5f, Language::English, "150%"},       {NaN, Language::English, "0%"},
        {NaN, Language::German, "0\u00A0%"},     {NaN, Language::Portuguese, "0%"},
        {-0.2f, Language::French, "0\u00A0%"},   {0.455f, Language::English, "46%"},
        {1e30f, Language::English, "2147483647%"},
    };
    for (const Case& c : cases) {
        ProgressBar b;
        b.fraction = c.fraction;
        EXPECT_EQ(progress_value_text(b, c.language), c.expected) << c.fraction;
    }
    ProgressBar b;
    b.fraction = 0.5f;
    b.busy = true;
    // An explicit value_text wins, both while busy and with the percentage switched off. Without
    // one, either of those states yields no text at all, which is nullopt and not an empty string.
    EXPECT_EQ(progress_value_text(b, Language::English), std::nullopt);
    b.value_text = "3 of 8";
    EXPECT_EQ(progress_value_text(b, Language::English), "3 of 8");
    b.busy = false;
    b.show_percent = false;
    EXPECT_EQ(progress_value_text(b, Language::English), "3 of 8");
    b.value_text.reset();
    EXPECT_EQ(progress_value_text(b, Language::English), std::nullopt);
}

TEST(ProgressBar, ATinyFractionDrawsAFullDotWithItsGlow) {
    // 0.003 of 200 points would be a 0.6 wide sliver. The fill is widened to the bar's height of
    // 6, which with a corner radius of 3 makes a round dot.
    const Drawn d = draw(bar_at(0.003f));
    ASSERT_EQ(d.rects.size(), 3u);  // track, glow, fill
    EXPECT_FLOAT_EQ(d.track.rect.width(), 200.0f);
    const Rect fill = d.rects[2].rect;
    EXPECT_FLOAT_EQ(fill.width(), 6.0f);
    EXPECT_FLOAT_EQ(fill.left(), d.track.rect.left());
    EXPECT_EQ(d.rects[2].corner_radius, toolkit::CornerRadius::same(3));
    // The glow follows the widened dot, not the raw fraction, and comes before the fill in paint
    // order so that it lies beneath it.
    EXPECT_EQ(d.rects[1].rect, fill.expand(1.5f));
    const Theme th = light_theme();
    EXPECT_EQ(d.rects[1].fill, th.accent.linear_multiply(0.18f));
}

TEST(ProgressBar, FillSpansAndGlowByHeight) {
    struct Case {
        float fraction;
        float height;
        std::size_t rects;  // track, [glow], [fill]; nothing without height
        float fill_width;
    };
    // The glow is missing at height 4 and present at 5. The fill, unlike the text, is capped: 1.5
    // gives 200 points, the full track. A fraction of zero or NaN leaves the track alone, and a
    // NaN or negative height draws nothing.
    const Case cases[] = {
        {0.0f, 6.0f, 1, 0.0f},   {NaN, 6.0f, 1, 0.0f},   {1.5f, 6.0f, 3, 200.0f},
        {0.5f, 4.0f, 2, 100.0f}, {0.5f, 5.0f, 3, 100.0f}, {0.5f, NaN, 0, 0.0f},
        {0.5f, -3.0f, 0, 0.0f},
    };
    for (const Case& c : cases) {
        const Drawn d = draw(bar_at(c.fraction, c.height));
        ASSERT_EQ(d.rects.size(), c.rects) << c.fraction << " " << c.height;
        // The fill is painted last with or without a glow, so back() finds it in both cases; a
        // lone track has no fill to measure.
        if (c.rects > 1) {
            EXPECT_FLOAT_EQ(d.rects.back().rect.width(), c.fill_width);
        }
    }
}

TEST(ProgressBar, BusyUnderReducedMotionStandsAtThirtyFiveToSixtyFivePercent) {
    // The fraction of 0.9 must have no effect while busy: the segment runs from 70 to 130 points
    // on the 200 wide track.
    ProgressBar b = bar_at(0.9f, 8.0f);
    b.busy = true;
    b.show_percent = true;
    const Drawn d = draw(b);
    ASSERT_EQ(d.rects.size(), 3u);
    const Rect t = d.track.rect;
    EXPECT_NEAR(d.rects[2].rect.left(), t.left() + 0.35f * 200.0f, 1e-3f);
    EXPECT_NEAR(d.rects[2].rect.right(), t.left() + 0.65f * 200.0f, 1e-3f);
    EXPECT_TRUE(d.texts.empty());  // busy: no percentage, so no header line
    // 10 is where the track starts without a header; the header test below adds its 16 and 5 to
    // the same offset.
    EXPECT_FLOAT_EQ(t.top(), 10.0f);
}

TEST(ProgressBar, WithMotionTheFillGlidesAndCarriesASheen) {
    Frames f;
    // Taken without kit_test::still so that the fill animates. The frames share one context
    // because the glide has to remember the previous fill across the change of fraction, which
    // draw() cannot do.
    const Theme moving = light_theme();
    ProgressBar b = bar_at(0.2f, 8.0f);
    Drawn d;
    const auto frame = [&] {
        kit_test::draw_frame(f, moving, [&](Ui& ui) {
            ui.set_max_width(400.0f);
            const std::size_t before = painted(ui.ctx()).size();
            d.track = progress_bar(ui, b);
            const auto all = painted(ui.ctx());
            d.rects = only<shape::RectShape>(std::vector<toolkit::Shape>(all.begin() + std::ptrdiff_t(before), all.end()));
        });
    };
    frame();
    ASSERT_EQ(d.rects.size(), 3u);  // settled at once: no sheen
    b.fraction = 0.8f;
    frame();  // the glide starts from where the fill stands
    frame();
    ASSERT_EQ(d.rects.size(), 5u);  // track, glow, fill, sheen band, bright edge
    const Rect fill = d.rects[2].rect;
    // 80 and 320 are 0.2 and 0.8 of the 400 wide track, so a width strictly between them shows the
    // fill in mid glide.
    EXPECT_GT(fill.width(), 80.0f);
    EXPECT_LT(fill.width(), 320.0f);
    EXPECT_FLOAT_EQ(d.rects[4].rect.right(), fill.right());
    // Twelve further frames are enough for the glide to end; the sheen band and bright edge then
    // go away and the count returns to three.
    for (int i = 0; i < 12; ++i) frame();
    ASSERT_EQ(d.rects.size(), 3u);
    EXPECT_FLOAT_EQ(d.rects[2].rect.width(), 320.0f);
}

TEST(ProgressBar, HeaderLineShowsTheValueAndCutsTheLabel) {
    ProgressBar b = bar_at(0.25f);
    b.show_percent = true;
    b.label = "Downloading the installer of the newest release from the update server";
    const Drawn d = draw(b, 200.0f);
    ASSERT_EQ(d.texts.size(), 2u);
    // The value is painted first and stays whole at the right edge; the label gets the remaining
    // width.
    EXPECT_EQ(d.texts[0].galley->text, "25%");
    EXPECT_EQ(d.texts[0].pos.x + d.texts[0].galley->rect.width(), d.track.rect.right());
    const std::string& label = d.texts[1].galley->text;
    // The ellipsis takes three bytes in UTF-8, hence the comparison with the last three bytes.
    EXPECT_EQ(label.substr(label.size() - 3), "…");
    // 8 is the gap kept between label and value, and the half point is tolerance for text
    // measurement.
    EXPECT_LE(d.texts[1].galley->rect.width(), 200.0f - d.texts[0].galley->rect.width() - 8.0f + 0.5f);
    EXPECT_FLOAT_EQ(d.track.rect.top(), 10.0f + 16.0f + 5.0f);
}

}  // namespace progress_test
