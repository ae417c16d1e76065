// No text of the kit's catalog or of its dialogs, in any of the ten
// languages, falls back to the missing-glyph box: every code point has a
// glyph in the kit's font chain (Inter, DejaVu, the CJK face).
#include <gtest/gtest.h>

#include "glyph_check.hpp"
#include "kit_gallery.hpp"
#include "quorv_kit/catalog.hpp"
#include "quorv_kit/dialog_texts.hpp"

namespace glyphs_test {

namespace {

using quorv_kit::Language;

TEST(KitGallery, TheFontsHaveAGlyphForEveryKitAndDialogText) {
    toolkit::Context ctx;
    ASSERT_TRUE(kit_gallery::load_fonts(ctx));
    for (std::size_t l = 0; l < quorv_kit::LANGUAGE_COUNT; ++l) {
        const Language language = Language(l);
        kit_gallery::GlyphCheck catalog_glyphs(ctx);
        const quorv_kit::Catalog catalog = quorv_kit::kit_catalog(language);
        for (const quorv_kit::CatalogEntry& entry : catalog.english) {
            catalog_glyphs.add(quorv_kit::catalog_lookup(catalog, entry.key));
        }
        EXPECT_EQ(catalog_glyphs.missing(), "") << quorv_kit::language_code(language) << ": the kit catalog lacks glyphs";

        kit_gallery::GlyphCheck dialog_glyphs(ctx);
        for (const std::string_view text : quorv_kit::dialog_texts_for(language).texts) dialog_glyphs.add(text);
        EXPECT_EQ(dialog_glyphs.missing(), "") << quorv_kit::language_code(language) << ": the dialog texts lack glyphs";
    }
}

}  // namespace

}  // namespace glyphs_test
