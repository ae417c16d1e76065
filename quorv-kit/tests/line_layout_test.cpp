/*
 * Checks that one-line layout, width measuring, eliding and width summing agree with one another.
 * Expected widths are built from text_width in the same context, so that function is the
 * yardstick, and the first test compares it with the galley's own rect. Elided results go through
 * expect_longest_fitting_prefix, which tests the rule itself instead of a fixed string. Fonts are
 * registered in a context before text is measured there.
 */
#include "quorv_kit/line_layout.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "quorv_kit/fonts.hpp"
#include "quorv_kit/geometry.hpp"
#include "test_support/ui_frames.hpp"

namespace line_layout_test {

using namespace quorv_kit;
using toolkit::FontFamily;
using toolkit::FontId;

namespace {

const FontId BODY{14.0f, FontFamily::proportional()};
const FontId BUTTON{13.0f, FontFamily::named("quorv-button")};
const std::string_view ELLIPSIS = "…";

// EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and so do not
// compile in a function that returns one.
toolkit::Context kit_context() {
    toolkit::Context ctx;
    EXPECT_TRUE(register_kit_fonts(ctx));
    return ctx;
}

// Where each scalar value of the text starts, and its end.
std::vector<std::size_t> scalar_starts(std::string_view text) {
    std::vector<std::size_t> starts;
    // There is no increment here: decode_utf8 moves i past the scalar it reads. For "e" followed
    // by U+0301, which takes two bytes, the result is 0, 1, 3.
    for (std::size_t i = 0; i < text.size();) {
        starts.push_back(i);
        toolkit::decode_utf8(text, i);
    }
    starts.push_back(text.size());
    return starts;
}

// An elided result is the longest prefix, cut between scalar values, that
// fits with "…" after it.
void expect_longest_fitting_prefix(const toolkit::Context& ctx, std::string_view text, const FontId& font, float max,
                                   const ElidedText& result) {
    ASSERT_TRUE(result.elided);
    const std::string& shown = result.galley->text;
    ASSERT_TRUE(shown.ends_with(ELLIPSIS)) << shown;
    const std::string_view prefix = std::string_view(shown).substr(0, shown.size() - ELLIPSIS.size());
    ASSERT_TRUE(text.starts_with(prefix)) << shown;
    const auto starts = scalar_starts(text);
    const auto at = std::find(starts.begin(), starts.end(), prefix.size());
    ASSERT_NE(at, starts.end()) << "cut inside a scalar value: " << shown;
    if (!prefix.empty()) {
        EXPECT_LE(result.galley->rect.width(), max + 0.5f);
    }
    // Adding one more scalar must overflow, which shows that the cut was not made too early. For
    // "ab cd" cut at byte 3, the string tried is "ab c…". When the prefix is the whole text there
    // is nothing to add.
    if (at + 1 != starts.end()) {
        const std::string longer = std::string(text.substr(0, *(at + 1))) + std::string(ELLIPSIS);
        EXPECT_GT(text_width(ctx, longer, font), max + 0.5f) << "a longer prefix fits: " << longer;
    }
}

}  // namespace

TEST(LineLayout, OneLineWidthAndPaint) {
    const toolkit::Context ctx = kit_context();
    const std::string long_text(400, 'w');
    const auto galley = layout_single_line(ctx, long_text, BODY);
    EXPECT_EQ(galley->rows.size(), 1u);  // never wrapped
    // The galley stays white; the ink is chosen when it is painted and shows up below as
    // override_text_color.
    EXPECT_EQ(galley->color, toolkit::Color32::WHITE);
    EXPECT_EQ(text_width(ctx, long_text, BODY), galley->rect.width());
    EXPECT_GT(text_width(ctx, long_text, BODY), 4000.0f);
    EXPECT_EQ(text_width(ctx, "", BODY), 0.0f);
    EXPECT_GT(text_width(ctx, "中文", BODY), 20.0f);

    toolkit::test::Frames frames;
    EXPECT_TRUE(register_kit_fonts(frames.ctx));
    std::vector<toolkit::Shape> shapes;
    frames.frame([&](const toolkit::Context& c) {
        toolkit::Painter painter = toolkit::layer_painter(c, toolkit::LayerId::background());
        painter.multiply_opacity(0.5f);
        paint_text_layout(painter, 12.0f, 30.0f, layout_single_line(c, "C♯", BODY), toolkit::Color32::from_rgb(200, 10, 10));
        shapes = c.read([](const toolkit::ContextState& s) {
            std::vector<toolkit::Shape> out;
            for (const auto& layer : s.graphics.layers) {
                for (const auto& cs : layer.list.shapes) out.push_back(cs.shape);
            }
            return out;
        });
    });
    ASSERT_EQ(shapes.size(), 1u);
    const auto& text = std::get<toolkit::shape::TextShape>(shapes[0]);
    EXPECT_EQ(text.pos, (toolkit::Pos2{12.0f, 30.0f}));
    EXPECT_EQ(text.override_text_color, toolkit::Color32::from_rgb(200, 10, 10));
    EXPECT_FLOAT_EQ(text.opacity, 0.5f);
}

TEST(LineLayout, Elision) {
    const toolkit::Context ctx = kit_context();
    const std::string latin = "Brontavale split-band bass rack";
    const float w = text_width(ctx, latin, BODY);
    const float dots = text_width(ctx, ELLIPSIS, BODY);
    ASSERT_GT(w, 100.0f);
    ASSERT_GT(dots, 5.0f);

    struct Case {
        const char* name;
        std::string text;
        FontId font;
        float max;
        bool elided;
    };
    const float inf = std::numeric_limits<float>::infinity();
    // The tolerance is 0.5: a maximum of w - 0.5 still takes the whole text, and 1/64 less elides
    // it. As a power of two, 1/64 is exact in a float.
    const Case cases[] = {
        {"fits", latin, BODY, w, false},
        {"exactly 0.5 wider than the maximum", latin, BODY, w - 0.5f, false},
        {"a little more than 0.5 wider", latin, BODY, w - 0.5f - 1.0f / 64.0f, true},
        {"unbounded", latin, BODY, inf, false},
        {"half the width", latin, BODY, w / 2.0f, true},
        {"room for the ellipsis only", latin, BODY, dots, true},
        {"the maximum below the ellipsis", latin, BODY, dots - 0.25f, true},
        {"no room", latin, BODY, 0.0f, true},
        {"negative room", latin, BODY, -10.0f, true},
        {"empty text", "", BODY, 0.0f, false},
        {"CJK in the button family", "简体中文界面语言设置", BUTTON, 60.0f, true},
        {"combining marks", "e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301", BODY, 30.0f, true},
        {"a cut after a space keeps it", "ab cdefghijklmnop", BODY, text_width(ctx, "ab …", BODY), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ElidedText result = elide_text(ctx, c.text, c.font, c.max);
        EXPECT_EQ(result.elided, c.elided);
        if (!c.elided) {
            EXPECT_EQ(result.galley->text, c.text);
            continue;
        }
        // Compared without the 0.5 tolerance. A maximum equal to dots therefore goes on to the
        // prefix check, while dots - 0.25, zero and -10 end here, where the ellipsis is shown
        // although it is wider than the maximum.
        if (text_width(ctx, ELLIPSIS, c.font) > c.max) {
            EXPECT_EQ(result.galley->text, ELLIPSIS);  // the ellipsis alone
            continue;
        }
        expect_longest_fitting_prefix(ctx, c.text, c.font, c.max, result);
    }
    // The loop accepts whatever prefix satisfies the rule; these two pin the exact strings,
    // including the space kept before the ellipsis.
    EXPECT_EQ(elide_text(ctx, "ab cdefghijklmnop", BODY, text_width(ctx, "ab …", BODY)).galley->text, "ab …");
    EXPECT_EQ(elide_text(ctx, latin, BODY, dots - 0.25f).galley->text, ELLIPSIS);
}

TEST(LineLayout, SummedAndSegmentWidths) {
    const toolkit::Context ctx = kit_context();
    const std::string_view titles[] = {"Voice", "Edit", "View", "Help"};
    // The extra width is added once to the sum, not once per title, and an empty list returns it
    // unchanged.
    float expected = 3.0f;
    for (const std::string_view t : titles) expected += text_width(ctx, t, BODY);
    EXPECT_FLOAT_EQ(total_text_width(titles, ctx, BODY, 3.0f), expected);
    EXPECT_EQ(total_text_width({}, ctx, BODY, 7.5f), 7.5f);

    // The part added to the label's width depends on the number: 22 for 230, 38 for 12 and for 0.
    // An empty label adds no text width, so the first and last entries show these parts bare.
    const SegmentLabel segments[] = {{"", 230}, {"Live", 230}, {"Peak", 12}, {"", 0}};
    std::vector<float> out = {99.0f};  // appended to
    segment_widths(segments, ctx, 12.5f, out);
    const FontId label{12.5f, FontFamily::proportional()};
    ASSERT_EQ(out.size(), 5u);
    EXPECT_EQ(out[0], 99.0f);
    EXPECT_EQ(out[1], 22.0f);
    EXPECT_EQ(out[2], text_width(ctx, "Live", label) + 22.0f);
    EXPECT_EQ(out[3], text_width(ctx, "Peak", label) + 38.0f);
    EXPECT_EQ(out[4], 38.0f);
}

}  // namespace line_layout_test
