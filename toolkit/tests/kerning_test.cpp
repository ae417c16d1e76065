/*
 * Checks pair kerning by measuring laid-out text and by asking the fonts for the adjustment
 * between two glyphs. The tests build a font set with Inter first and a monospaced face as
 * fallback, then compare sizes, pixel densities, weights and pairs that span two faces. They
 * depend on font files at fixed system paths and skip when a needed one is absent.
 */
#include "toolkit/fonts.hpp"
#include "toolkit/text.hpp"

#include <gtest/gtest.h>

#include <filesystem>

namespace kerning_test {

using namespace toolkit;

namespace {

constexpr const char* INTER = "/usr/share/fonts/truetype/inter-vf/Inter-roman.var.ttf";
constexpr const char* DEJAVU_MONO = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";

// Callers check that the Inter file exists first, because its data is dereferenced after an
// EXPECT, which does not stop on failure. The monospaced face is optional; without it the family
// holds Inter alone.
Fonts inter_fonts(float ppp = 1.0f, std::vector<VariationAxis> axes = {}) {
    FontDefinitions defs;
    auto data = font_data_from_file(INTER);
    EXPECT_TRUE(data.has_value());
    // The axes must be set before the data is moved into the definitions.
    data->axes = std::move(axes);
    defs.font_data.emplace("Inter", std::move(*data));
    defs.families[FontFamily::proportional()] = {"Inter"};
    if (auto mono = font_data_from_file(DEJAVU_MONO)) {
        defs.font_data.emplace("Mono", std::move(*mono));
        defs.families[FontFamily::proportional()].push_back("Mono");
    }
    auto fonts = Fonts::create(std::move(defs), ppp);
    EXPECT_TRUE(fonts.has_value());
    return std::move(*fonts);
}

float width_of(Fonts& fonts, const char* text, float size) {
    return layout_text(fonts, text, FontId{size, FontFamily::proportional()}, Color32::WHITE)->size().x;
}

}  // namespace

TEST(Kerning, InterPairsAreTightenedFromTheirGposTable) {
    if (!std::filesystem::exists(INTER)) GTEST_SKIP() << "fonts-inter-variable is not installed";
    for (const float ppp : {1.0f, 2.0f}) {
        Fonts fonts = inter_fonts(ppp);
        for (const float size : {14.0f, 32.0f}) {
            SCOPED_TRACE(testing::Message() << "ppp " << ppp << " size " << size);
            // Measured one at a time the letters have no neighbour to kern with, so the difference
            // from "AV" is the kerning itself.
            const float apart = width_of(fonts, "A", size) + width_of(fonts, "V", size);
            const float together = width_of(fonts, "AV", size);
            // Inter pulls A and V together by several percent of the size.
            EXPECT_LT(together, apart - 0.02f * size);
            // The bounds scale with the size: at 14 the pair must tighten by more than 0.28 and
            // less than 2.8.
            EXPECT_GT(together, apart - 0.2f * size);
            // A pair the face does not kern keeps its nominal advances.
            EXPECT_FLOAT_EQ(width_of(fonts, "HH", size), 2.0f * width_of(fonts, "H", size));
        }
    }
}

TEST(Kerning, ScalesWithSizeAndFollowsTheFacesAxes) {
    if (!std::filesystem::exists(INTER)) GTEST_SKIP() << "fonts-inter-variable is not installed";
    Fonts fonts = inter_fonts();
    const FontId small{20.0f, FontFamily::proportional()};
    const FontId large{40.0f, FontFamily::proportional()};
    const GlyphInfo a_small = fonts.glyph(small, U'A');
    const GlyphInfo v_small = fonts.glyph(small, U'V');
    const GlyphInfo a_large = fonts.glyph(large, U'A');
    const GlyphInfo v_large = fonts.glyph(large, U'V');
    const float k_small = fonts.kerning(small, a_small, v_small);
    const float k_large = fonts.kerning(large, a_large, v_large);
    ASSERT_LT(k_small, 0.0f);
    // Kerning is proportional to the font size, so 40 gives twice the value of 20, within
    // rounding.
    EXPECT_NEAR(k_large, 2.0f * k_small, 1e-4f);

    // A bold instance kerns by its own amount, read through the same axes.
    Fonts bold = inter_fonts(1.0f, {{VariationAxis::make_tag("wght"), 800.0f}});
    // The glyphs are looked up in the bold set itself, and at the size of k_large, so weight is
    // the one thing that differs in the comparison below.
    const float k_bold = bold.kerning(large, bold.glyph(large, U'A'), bold.glyph(large, U'V'));
    EXPECT_LT(k_bold, 0.0f);
    EXPECT_NE(k_bold, k_large);
}

TEST(Kerning, NothingBetweenFacesOrMissingGlyphs) {
    if (!std::filesystem::exists(INTER) || !std::filesystem::exists(DEJAVU_MONO)) GTEST_SKIP() << "fonts missing";
    Fonts fonts = inter_fonts();
    const FontId font{20.0f, FontFamily::proportional()};
    const GlyphInfo a = fonts.glyph(font, U'A');
    const GlyphInfo box_drawing = fonts.glyph(font, U'\u2592');  // from the fallback face
    // Stops the test if both glyphs come from one face, since the zero below would then say
    // nothing about pairs across faces.
    ASSERT_NE(a.face, box_drawing.face);
    EXPECT_EQ(fonts.kerning(font, a, box_drawing), 0.0f);
    const GlyphInfo missing = fonts.glyph(font, U'\U0001F9FF');
    EXPECT_EQ(fonts.kerning(font, a, missing), 0.0f);
}

}  // namespace kerning_test
