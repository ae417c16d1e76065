// No studio text of any language falls back to the missing-glyph box in the
// gallery's fonts (the kit's): every code point has a glyph in the font chain.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>

#include "kit_gallery.hpp"
#include "quorv_studio_kit/texts.hpp"
#include "toolkit/text.hpp"

namespace glyphs_test {

namespace {

using quorv_kit::Language;

TEST(StudioGallery, TheFontsHaveAGlyphForEveryStudioText) {
    toolkit::Context ctx;
    ASSERT_TRUE(kit_gallery::load_fonts(ctx));
    const toolkit::FontId font{11.0f, toolkit::FontFamily::proportional()};
    for (std::size_t l = 0; l < quorv_kit::LANGUAGE_COUNT; ++l) {
        const quorv_kit::Catalog catalog = quorv_studio_kit::studio_catalog(Language(l));
        std::set<char32_t> missing;
        for (const quorv_kit::CatalogEntry& entry : catalog.english) {
            const std::string text = quorv_studio_kit::studio_text_owned(catalog, entry.key);
            for (std::size_t i = 0; i < text.size();) {
                const char32_t c = toolkit::decode_utf8(text, i);
                const bool has_glyph = ctx.fonts([&](toolkit::Fonts& f) { return f.glyph(font, c).glyph_index != 0; });
                if (!has_glyph) missing.insert(c);
            }
        }
        std::string list;
        for (char32_t c : missing) {
            char hex[16];
            std::snprintf(hex, sizeof hex, " U+%04X", unsigned(c));
            list += hex;
        }
        EXPECT_TRUE(missing.empty()) << quorv_kit::language_code(Language(l)) << " lacks" << list;
    }
}

}  // namespace

}  // namespace glyphs_test
