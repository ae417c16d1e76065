// Page "texts": every studio text of a language, flowed over the page. Laid
// out headless in each of the ten languages, every text is placed whole,
// inside the window and clear of every other; shot under Xvfb in Japanese,
// German and Russian, the OpenGL and the CPU renderer draw the same picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "kit_gallery.hpp"
#include "quorv_kit/language.hpp"
#include "quorv_studio_kit/texts.hpp"
#include "shoot.hpp"
#include "test_support/layout_probe.hpp"
#include "toolkit/accessibility.hpp"

namespace texts_page_test {
namespace {

using quorv_kit::Language;

constexpr toolkit::Vec2 WINDOW{1180, 760};

TEST(TextsPage, PlacesEveryTextWholeAndApartInEveryLanguage) {
    for (std::size_t l = 0; l < quorv_kit::LANGUAGE_COUNT; ++l) {
        const Language language = Language(l);
        const std::string code(quorv_kit::language_code(language));
        toolkit::Context ctx;
        ASSERT_TRUE(kit_gallery::load_fonts(ctx));
        kit_gallery::select_page(ctx, *kit_gallery::page_index("texts"));
        quorv_kit::set_language(ctx, language);
        toolkit::enable_accessibility(ctx, true);
        for (int i = 0; i < 2; ++i) kit_gallery::headless_frame(ctx, WINDOW, 1.0f, 0.0, toolkit::Pos2{1, 1});
        const std::vector<test_support::Placed> placed = test_support::placed_widgets(ctx, {toolkit::Role::Label});

        std::vector<std::string> shown;
        for (const test_support::Placed& p : placed) {
            shown.push_back(p.name);
            EXPECT_TRUE(p.rect.min.x >= 0 && p.rect.min.y >= 0 && p.rect.max.x <= WINDOW.x && p.rect.max.y <= WINDOW.y)
                << code << ": \"" << p.name << "\" runs out of the window";
        }
        std::ranges::sort(shown);
        const quorv_kit::Catalog catalog = quorv_studio_kit::studio_catalog(language);
        for (const quorv_kit::CatalogEntry& entry : catalog.english) {
            const std::string text = quorv_studio_kit::studio_text_owned(catalog, entry.key);
            if (text.empty()) continue;
            // Taken once found, so a text the catalog holds twice must show twice.
            const auto at = std::ranges::lower_bound(shown, text);
            if (at == shown.end() || *at != text) {
                ADD_FAILURE() << code << ": " << entry.key << " (\"" << text << "\") is not on the page";
                continue;
            }
            shown.erase(at);
        }
        EXPECT_TRUE(test_support::none_overlap(placed)) << code;
    }
}

class TextsShots : public ::testing::TestWithParam<const char*> {};

TEST_P(TextsShots, OpenGlAndCpuDrawTheSamePicture) {
    ASSERT_TRUE(test_support::on_path("xvfb-run")) << "xvfb-run is missing (package xvfb, installed by scripts/setup)";
    const auto gl = studio_gallery_test::shoot("texts", GetParam(), "gl");
    const auto cpu = studio_gallery_test::shoot("texts", GetParam(), "cpu");
    ASSERT_FALSE(gl.empty() || cpu.empty()) << "the gallery did not write a picture";
    ASSERT_EQ(gl.width, 1180);
    ASSERT_EQ(gl.height, 760);
    // Text in two colours over the page, antialiased: not a flat picture that
    // would agree trivially.
    EXPECT_GT(gl.colour_count(), 40u);
    // Rounding differs by a step or two; an edge may land a pixel over.
    const test_support::ShotDifference d = test_support::shot_difference(gl, cpu, 2);
    EXPECT_EQ(d.pixels, 0u) << "first at (" << d.first_x << ", " << d.first_y << "), off by up to " << d.largest;
}

INSTANTIATE_TEST_SUITE_P(Languages, TextsShots, ::testing::Values("ja", "de", "ru"));

}  // namespace
}  // namespace texts_page_test
