// Wrapped text held to a number of rows.
#include "toolkit/text_rows.hpp"

#include <gtest/gtest.h>

namespace text_rows_test {

using namespace toolkit;

namespace {

const FontId FONT{11.0f, FontFamily::proportional()};

std::string galley_text(const Galley& g) { return g.text; }

}  // namespace

TEST(TextRows, CutsAfterTheLastAllowedRowWithAnEllipsis) {
    Context ctx;
    if (!ctx.set_fonts(FontDefinitions::system_default())) GTEST_SKIP() << "no system font to measure with";
    // Row widths are fractions of this measured width, so the cases wrap alike whatever the system
    // font's metrics are.
    const float wide = ctx.layout_text("Low Shelf Frequency", FONT, Color32::WHITE)->size().x;
    struct Case {
        const char* name;
        const char* text;
        float width;
        std::size_t rows;
        bool elided;
        // Null where the cut depends on the font's glyph widths; such a case is held only to the
        // general checks in the loop.
        const char* shown;  // cut at the wrapped rows' words
    };
    // In the third case the rows would be "Low Shelf ", "Frequency " and "Band Width". Two are
    // allowed, so the text is cut after "Frequency", its trailing blank goes, and the ellipsis
    // takes its place. In the newline case 200 is wide enough for each word, so only the line
    // breaks use up rows.
    const Case cases[] = {
        {"fits on one row", "Gain", 200, 2, false, "Gain"},
        {"wraps onto two rows", "Low Shelf Frequency", wide * 0.7f, 2, false, "Low Shelf Frequency"},
        {"needs a third row: cut", "Low Shelf Frequency Band Width", wide * 0.6f, 2, true, "Low Shelf Frequency…"},
        {"one row allowed", "Low Shelf Frequency", wide * 0.7f, 1, true, "Low Shelf…"},
        {"a newline counts as a row", "Attack\nRelease\nHold", 200, 2, true, "Attack\nRelease…"},
        {"a word wider than the row is cut inside", "Frequency", wide * 0.25f, 1, true, nullptr},
    };
    for (const Case& c : cases) {
        const RowLimitedText t = layout_text_max_rows(ctx, c.text, FONT, Color32::WHITE, c.width, c.rows);
        EXPECT_EQ(t.elided, c.elided) << c.name;
        // Holds for cut text too: the ellipsis must fit into the last allowed row and not spill
        // into another.
        EXPECT_LE(t.galley->rows.size(), c.rows) << c.name;
        const std::string shown = galley_text(*t.galley);
        if (c.shown != nullptr) {
            EXPECT_EQ(shown, c.shown) << c.name;
        }
        if (c.elided) {
            // The ellipsis takes three bytes in UTF-8. Stopping here on shorter text keeps size()
            // - 3 from wrapping around and substr from throwing.
            ASSERT_GE(shown.size(), 3u) << c.name;
            EXPECT_EQ(shown.substr(shown.size() - 3), "…") << c.name;
            // What is kept is the text's own beginning, without trailing blanks.
            const std::string kept = shown.substr(0, shown.size() - 3);
            EXPECT_EQ(std::string(c.text).substr(0, kept.size()), kept) << c.name;
            EXPECT_TRUE(kept.empty() || (kept.back() != ' ' && kept.back() != '\n')) << c.name;
        }
    }
}

TEST(TextRows, NarrowAndEmptyLimits) {
    Context ctx;
    if (!ctx.set_fonts(FontDefinitions::system_default())) GTEST_SKIP() << "no system font to measure with";
    // Narrower than any glyph: every code point takes its own row, so only the ellipsis is left.
    const RowLimitedText narrow = layout_text_max_rows(ctx, "Mix", FONT, Color32::WHITE, 0.5f, 1);
    EXPECT_TRUE(narrow.elided);
    EXPECT_EQ(narrow.galley->text, "…");
    // With no rows allowed there is no place even for the ellipsis, so the text is empty, yet
    // elided still reports that something was left out.
    const RowLimitedText none = layout_text_max_rows(ctx, "Mix", FONT, Color32::WHITE, 100.0f, 0);
    EXPECT_TRUE(none.elided);
    EXPECT_EQ(none.galley->text, "");
    // Multi-byte text is cut between code points, never inside one.
    const RowLimitedText cjk = layout_text_max_rows(ctx, "低频搁架频率带宽增益", FONT, Color32::WHITE, 30.0f, 1);
    EXPECT_TRUE(cjk.elided);
    // Each character here is three bytes long, as is the ellipsis. Two kept characters would give
    // 9 bytes, and 9 - 3 divides by three; a cut inside a character would leave a remainder of 1
    // or 2.
    EXPECT_EQ((cjk.galley->text.size() - 3) % 3, 0u);
}

}  // namespace text_rows_test
