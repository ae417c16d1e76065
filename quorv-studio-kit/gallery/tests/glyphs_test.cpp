// No studio text of any language falls back to the missing-glyph box in the
// gallery's fonts (the kit's): every code point has a glyph in the font chain.
#include <gtest/gtest.h>

#include "glyph_check.hpp"
#include "kit_gallery.hpp"
#include "quorv_studio_kit/texts.hpp"

namespace glyphs_test {

namespace {

using quorv_kit::Language;

TEST(StudioGallery, TheFontsHaveAGlyphForEveryStudioText) {
    toolkit::Context ctx;
    ASSERT_TRUE(kit_gallery::load_fonts(ctx));
    for (std::size_t l = 0; l < quorv_kit::LANGUAGE_COUNT; ++l) {
        const quorv_kit::Catalog catalog = quorv_studio_kit::studio_catalog(Language(l));
        kit_gallery::GlyphCheck glyphs(ctx);
        for (const quorv_kit::CatalogEntry& entry : catalog.english) {
            glyphs.add(quorv_studio_kit::studio_text_owned(catalog, entry.key));
        }
        EXPECT_EQ(glyphs.missing(), "") << quorv_kit::language_code(Language(l)) << " lacks glyphs";
    }
}

}  // namespace

}  // namespace glyphs_test
