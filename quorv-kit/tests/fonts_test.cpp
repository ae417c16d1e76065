/*
 * Checks how typefaces are put together, registered in a context and finally picked for a
 * character. The early tests work on plain data: axis tags, axes, and the ordered face lists of
 * each family. The later ones register fonts in a context and ask which face draws a given glyph,
 * since a family's list is tried from the front until a face has the character. The CJK face is
 * optional throughout: it may be given, looked up, refused or added later, and Latin text must
 * keep its face in each case.
 */
#include "quorv_kit/fonts.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quorv_kit/language.hpp"
#include "quorv_kit/line_layout.hpp"
#include "quorv_kit/rows.hpp"
#include "quorv_kit/scopes.hpp"
#include "support/kit_frames.hpp"
#include "toolkit/style.hpp"

namespace fonts_test {

using namespace quorv_kit;
using toolkit::FontData;
using toolkit::FontDefinitions;
using toolkit::FontFamily;
using toolkit::FontId;
using toolkit::TextStyle;
using Names = std::vector<std::string>;

namespace {

// These names must match the registered families exactly, because the tests use them as map keys
// and `at` throws on an unknown one.
const FontFamily EMPHASIS = FontFamily::named("quorv-emphasis");
const FontFamily BUTTON = FontFamily::named("quorv-button");

// The loaded face that draws `c` in the family.
std::string face_of(const toolkit::Context& ctx, const FontFamily& family, char32_t c) {
    // Asks for the glyph and then for the name of the face it came from, so the result reflects
    // the fallback order and not just the family's first entry. The name is copied to a string
    // before the callback ends.
    return ctx.fonts([&](toolkit::Fonts& f) { return std::string(f.face_name(f.glyph({14.0f, family}, c).face)); });
}

}  // namespace

// Tags are checked while compiling; these are the rules an invalid literal breaks.
static_assert(is_valid_axis_tag("wght") && is_valid_axis_tag("opsz") && is_valid_axis_tag("ab  ") && is_valid_axis_tag("a~!Z"));
// Spaces may only pad the end: "ab  " is accepted above, but a space at the front or followed by
// another character is not.
static_assert(!is_valid_axis_tag(" abc") && !is_valid_axis_tag("a bc") && !is_valid_axis_tag("ab c"));
// A tag is exactly four characters long, so three, five and none are refused.
static_assert(!is_valid_axis_tag("abc") && !is_valid_axis_tag("abcde") && !is_valid_axis_tag(""));
// Each literal has four characters, so it is the tab, the 0x7f or the 0xe9 that gets it refused.
// The hex escapes end where they should because neither a space nor a "z" is a hex digit.
static_assert(!is_valid_axis_tag("ab\tc") && !is_valid_axis_tag("ab\x7f ") && !is_valid_axis_tag("ab\xe9z"));
// The kit's tag must pack into the same number as the toolkit's, or a face would receive an axis
// it does not know.
static_assert(AxisTag("wght").value() == toolkit::VariationAxis::make_tag("wght"));

TEST(KitFonts, AxesAndInterWeights) {
    // The axes come back in the order given. `font_with_axes` below puts the weight first instead,
    // and code that reads `axes[0]` as the weight relies on that.
    const auto axes = build_font_axes({"opsz", 20.0f}, {"wght", 700.0f});
    ASSERT_EQ(axes.size(), 2u);
    EXPECT_EQ(axes[0].tag, toolkit::VariationAxis::make_tag("opsz"));
    EXPECT_EQ(axes[0].value, 20.0f);
    EXPECT_EQ(axes[1].tag, toolkit::VariationAxis::make_tag("wght"));
    EXPECT_EQ(axes[1].value, 700.0f);

    const FontData semibold = font_with_axes(600.0f);
    // Stops the test before the pointer is dereferenced on the next line.
    ASSERT_TRUE(semibold.bytes);
    EXPECT_TRUE(looks_like_font(*semibold.bytes));
    EXPECT_EQ(semibold.index, 0u);
    ASSERT_EQ(semibold.axes.size(), 2u);
    EXPECT_EQ(semibold.axes[0].tag, toolkit::VariationAxis::make_tag("wght"));
    EXPECT_EQ(semibold.axes[0].value, 600.0f);
    EXPECT_EQ(semibold.axes[1].tag, toolkit::VariationAxis::make_tag("opsz"));
    EXPECT_EQ(semibold.axes[1].value, 14.0f);
    EXPECT_EQ(semibold.tweak.scale, 1.0f);
    EXPECT_EQ(semibold.tweak.y_offset_factor, 0.0f);
    // Every weight shares the one copy of the file.
    EXPECT_EQ(font_with_axes(400.0f).bytes, semibold.bytes);
}

TEST(KitFonts, DefinitionsAddTheKitsFacesInOrder) {
    FontDefinitions defaults;
    // Single bytes are enough here, because building the definitions only arranges names and
    // shares buffers. No font is parsed until a context loads it.
    defaults.font_data.emplace("Sans", FontData::from_bytes({1}));
    defaults.font_data.emplace("Symbols", FontData::from_bytes({2}));
    defaults.font_data.emplace("Mono", FontData::from_bytes({3}));
    // A tweak unlike the default, so that the check on the copy below can tell a kept tweak from a
    // reset one.
    defaults.font_data.at("Symbols").tweak = {1.2f, 0.1f};
    // The order of the names is the order in which faces are tried, so the expected lists below
    // are compared with their order.
    defaults.families[FontFamily::proportional()] = {"Sans", "Symbols"};
    defaults.families[FontFamily::monospace()] = {"Mono", "Sans"};
    const CjkFont cjk{std::make_shared<const std::vector<std::uint8_t>>(std::vector<std::uint8_t>{9, 9}), 2};

    const FontDefinitions defs = kit_font_definitions(defaults, cjk);
    // The kit's regular face goes ahead of the defaults, and the CJK face goes last so that it
    // draws just what the others lack.
    EXPECT_EQ(defs.families.at(FontFamily::proportional()), (Names{"quorv-inter-regular", "Sans", "Symbols", "quorv-cjk"}));
    // Monospace gets no Inter face in front, which would break its fixed widths. It gains the CJK
    // face at the end and nothing else.
    EXPECT_EQ(defs.families.at(FontFamily::monospace()), (Names{"Mono", "Sans", "quorv-cjk"}));
    // The kit's own families list copies of the proportional defaults under prefixed names, in the
    // same order as the originals.
    EXPECT_EQ(defs.families.at(EMPHASIS), (Names{"quorv-inter-emphasis", "quorv-ui-fallback-Sans",
                                                  "quorv-ui-fallback-Symbols", "quorv-cjk"}));
    EXPECT_EQ(defs.families.at(BUTTON),
              (Names{"quorv-inter-button", "quorv-ui-fallback-Sans", "quorv-ui-fallback-Symbols", "quorv-cjk"}));
    // The copies share the defaults' bytes and keep their tweaks.
    const FontData& copy = defs.font_data.at("quorv-ui-fallback-Symbols");
    // Compares the pointers, so it proves that the buffer is shared and not merely equal in
    // content.
    EXPECT_EQ(copy.bytes, defaults.font_data.at("Symbols").bytes);
    EXPECT_EQ(copy.tweak.scale, 1.2f);
    EXPECT_EQ(copy.tweak.y_offset_factor, 0.1f);
    EXPECT_EQ(defs.font_data.at("quorv-cjk").bytes, cjk.bytes);
    // The index picks one face within a font file that holds several, so it has to travel along
    // with the bytes.
    EXPECT_EQ(defs.font_data.at("quorv-cjk").index, 2u);
    EXPECT_TRUE(defs.font_data.at("quorv-cjk").axes.empty());
    // The weight is the first axis, so this reads the button face's weight of 500.
    EXPECT_EQ(defs.font_data.at("quorv-inter-button").axes[0].value, 500.0f);

    // Without a CJK face there is no "quorv-cjk" at all.
    const FontDefinitions none = kit_font_definitions(defaults, {});
    EXPECT_FALSE(none.font_data.contains("quorv-cjk"));
    // The list is then the same as the default one.
    EXPECT_EQ(none.families.at(FontFamily::monospace()), (Names{"Mono", "Sans"}));
}

TEST(KitFonts, ButtonAndHeadingStylesUseTheKitFamilies) {
    toolkit::Style style;
    // Changes the button and heading styles and leaves the body text in the proportional family.
    register_button_font(style);
    EXPECT_EQ(style.text_styles.at(TextStyle::Button), (FontId{12.5f, BUTTON}));
    EXPECT_EQ(style.text_styles.at(TextStyle::Heading), (FontId{18.0f, EMPHASIS}));
    EXPECT_EQ(style.text_styles.at(TextStyle::Body).family, FontFamily::proportional());

    toolkit::Style sparse;
    sparse.text_styles = {{TextStyle::Body, {13.0f, FontFamily::proportional()}}};
    register_button_font(sparse);
    EXPECT_EQ(sparse.text_styles.size(), 1u);  // a missing style is not added

    const toolkit::Context ctx;
    // Taken before the install, so it still refers to the style as it was. The last check of this
    // test depends on this order.
    const auto held = toolkit::style_of(ctx, toolkit::Theme::Dark);
    install_kit_fonts(ctx);
    // Each theme has a style of its own, so both are checked whichever one is active.
    for (const toolkit::Theme theme : {toolkit::Theme::Dark, toolkit::Theme::Light}) {
        const auto style_now = toolkit::style_of(ctx, theme);
        EXPECT_EQ(style_now->text_styles.at(TextStyle::Button).family, BUTTON);
        EXPECT_EQ(style_now->text_styles.at(TextStyle::Heading).family, EMPHASIS);
    }
    // A holder of the old preset keeps it unchanged.
    EXPECT_EQ(held->text_styles.at(TextStyle::Button).family, FontFamily::proportional());
}

TEST(KitFonts, CaptionAndEmptyStateTitlesDrawInTheEmphasisFace) {
    toolkit::test::Frames f;
    const Theme th = light_theme();
    kit_test::draw_frame(f, th, [](toolkit::Ui&) {});
    // Registered between two frames, so the frame drawn next is the one that uses the new faces.
    // The empty CJK face is enough because the texts below are Latin.
    ASSERT_TRUE(register_kit_fonts(f.ctx, {}).has_value());
    std::vector<toolkit::Shape> shapes;
    kit_test::draw_frame(f, th, [&](toolkit::Ui& ui) {
        CaptionRow caption;
        caption.eyebrow = "Rack";
        caption.title = "Signal chain";
        caption.description = "Sixteen modules";
        caption_row(ui, caption);
        // The same row is changed and drawn again, so its eyebrow and description stay as they
        // were. That is why both appear twice in the regular list.
        caption.title = "Output";
        caption.quiet = true;
        caption_row(ui, caption);
        empty_state(ui, {.title = "Bass chain is empty", .description = "Add an effect.", .icon = icons::Layers});
        // Copied while the frame is still open, after the last widget has painted.
        shapes = kit_test::painted(ui.ctx());
    });
    std::vector<std::string> emphasis, regular;
    // Each text is sorted by the face its font resolves to. The letter "a" serves as a probe,
    // since Latin letters come from the first face of a kit family.
    for (const auto& t : kit_test::only<toolkit::shape::TextShape>(shapes)) {
        const FontId font = t.galley->font;
        const std::string face =
            f.ctx.fonts([&](toolkit::Fonts& fonts) { return std::string(fonts.face_name(fonts.glyph(font, U'a').face)); });
        (face == "quorv-inter-emphasis" ? emphasis : regular).push_back(t.galley->text);
    }
    // Lists follow painting order. The quiet caption still has its title in the emphasis face.
    EXPECT_EQ(emphasis, (Names{"Signal chain", "Output", "Bass chain is empty"}));
    // The eyebrow was given as "Rack" and is painted in capitals.
    EXPECT_EQ(regular, (Names{"RACK", "Sixteen modules", "RACK", "Sixteen modules", "Add an effect."}));
}

TEST(KitFonts, EveryFamilyDrawsCjkAndTheFallbackFaceDrawsSharp) {
    const toolkit::Context ctx;
    // No CJK face is passed, so the kit looks one up itself, and the cases below hold only where
    // that lookup finds one.
    ASSERT_TRUE(register_kit_fonts(ctx));
    struct Case {
        FontFamily family;
        char32_t c;
        const char* face;
    };
    // The sharp sign is missing from the Inter faces and falls through to DejaVu Sans. The
    // proportional family reaches it under its default name, the button family through the
    // prefixed copy.
    const Case cases[] = {
        {FontFamily::proportional(), U'A', "quorv-inter-regular"},
        {EMPHASIS, U'A', "quorv-inter-emphasis"},
        {BUTTON, U'A', "quorv-inter-button"},
        {FontFamily::monospace(), U'A', "DejaVuSansMono"},
        {BUTTON, U'关', "quorv-cjk"},
        {EMPHASIS, U'关', "quorv-cjk"},
        {FontFamily::proportional(), U'关', "quorv-cjk"},
        {FontFamily::monospace(), U'关', "quorv-cjk"},
        {FontFamily::proportional(), U'한', "quorv-cjk"},
        {FontFamily::proportional(), U'♯', "DejaVuSans"},
        {BUTTON, U'♯', "quorv-ui-fallback-DejaVuSans"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(face_of(ctx, c.family, c.c), c.face) << std::string(c.face) << " for U+" << std::hex << std::uint32_t(c.c);
    }
    // The weights are real: heavier text is wider.
    const auto width = [&](const FontFamily& family) { return text_width(ctx, "Brontavale bass", {20.0f, family}); };
    // The comparisons are strict on purpose: if the weight axis were ignored, the three faces
    // would have the same outlines and equal widths.
    EXPECT_LT(width(FontFamily::proportional()), width(BUTTON));
    EXPECT_LT(width(BUTTON), width(EMPHASIS));
    EXPECT_EQ(toolkit::current_style(ctx)->text_styles.at(TextStyle::Button).family, BUTTON);
}

TEST(KitFonts, ACjkFaceTheFontLibraryRefusesIsLeftOut) {
    const toolkit::Context ctx;
    // The OpenType signature "OTTO" followed by zeros, so the header announces no tables and there
    // is no face to load.
    std::vector<std::uint8_t> broken = {'O', 'T', 'T', 'O', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    // Registration still succeeds, since one unusable optional face must not cost the kit its
    // other fonts.
    ASSERT_TRUE(register_kit_fonts(ctx, {std::make_shared<const std::vector<std::uint8_t>>(broken), 0}));
    EXPECT_EQ(face_of(ctx, BUTTON, U'A'), "quorv-inter-button");
    // Which face answers instead is left open; it just must not be the refused one.
    EXPECT_NE(face_of(ctx, BUTTON, U'关'), "quorv-cjk");
}

// A start in a Latin language does not wait for the CJK face; the first
// frame after its search ends adds it, once.
TEST(KitFonts, TheCjkFaceLeftOutAtStartIsAddedWhenItsSearchHasEnded) {
    const toolkit::Context ctx;
    // Stored before the fonts are registered, so that the start counts as one in a Latin language.
    store_active_language(ctx, Language::German);
    ASSERT_TRUE(register_kit_fonts(ctx, CjkFont{}));  // as a start before the search ended
    EXPECT_NE(face_of(ctx, FontFamily::proportional(), U'关'), "quorv-cjk");
    ASSERT_FALSE(cjk_font_data().empty());  // the search, ended
    // True means that the face was added by this call. The search has to be over first, which the
    // line above ensures.
    EXPECT_TRUE(complete_kit_fonts(ctx));
    EXPECT_EQ(face_of(ctx, FontFamily::proportional(), U'关'), "quorv-cjk");
    // Adding the CJK face must not disturb the faces that were already in use.
    EXPECT_EQ(face_of(ctx, BUTTON, U'A'), "quorv-inter-button");
    // A second call finds nothing left to add, so it can be repeated without loading the fonts
    // again.
    EXPECT_FALSE(complete_kit_fonts(ctx));

    // Once the search has ended, a start has the face at once.
    const toolkit::Context later;
    // This context has never searched, so the finished result is shared between contexts and not
    // tied to the first one.
    ASSERT_TRUE(register_kit_fonts_at_start(later));
    EXPECT_EQ(face_of(later, EMPHASIS, U'关'), "quorv-cjk");
}

}  // namespace fonts_test
