/*
 * Pins the palette's colour functions to exact results: hex text parsing, contrast-corrected ink,
 * the muted mix factor, the app's overrides on top of the kit's themes, and the scoping of a theme
 * to one area. Expected colours are written as hex literals through one small helper. The scoping
 * test runs a UI frame and copies out the theme seen inside and after the area; the other tests
 * call the functions directly and share no state.
 */
#include "brontavale/views/palette.hpp"

#include <gtest/gtest.h>

#include <string_view>

#include "quorv_kit/color.hpp"
#include "test_support/ui_frames.hpp"

namespace brontavale::palette_test {
namespace {

using quorv_kit::Theme;

// Each cast keeps only the low byte of the shifted value, so 0x38bdf8 splits into 0x38, 0xbd and
// 0xf8.
constexpr Color32 rgb(std::uint32_t hex) {
    return Color32::from_rgb(std::uint8_t(hex >> 16), std::uint8_t(hex >> 8), std::uint8_t(hex));
}

TEST(Palette, HexColourTexts) {
    struct Case {
        std::string_view text;
        Color32 colour;
    };
    const Case cases[] = {
        {"#38bdf8", rgb(0x38bdf8)},
        {"38bdf8", rgb(0x38bdf8)},
        {"#38BDF8", rgb(0x38bdf8)},
        {"#000000", rgb(0x000000)},
        {"#38bdf", FALLBACK_ACCENT},    // five digits
        {"#38bdfg", FALLBACK_ACCENT},   // not a hex digit
        {"#38bd f", FALLBACK_ACCENT},
        {"##38bdf8", FALLBACK_ACCENT},  // one "#" is removed, not two
        {"#38bdf8 ", FALLBACK_ACCENT},
        {"", FALLBACK_ACCENT},
    };
    for (const Case& c : cases) EXPECT_EQ(parse_hex_color(c.text), c.colour) << c.text;
    // The failing cases above compare with the constant itself, so its value is pinned here;
    // otherwise a changed fallback would go unnoticed.
    EXPECT_EQ(FALLBACK_ACCENT, rgb(0x2dd4bf));
    EXPECT_EQ(parse_hex_color("38bdf8").a(), 255);
}

TEST(Palette, ContrastInkOnWhiteDarkensInSteps) {
    const Color32 white = rgb(0xffffff);
    // 255 → 217 → 184 → 156 → 133 (ratio 3.7) → 113 (ratio 4.9).
    EXPECT_EQ(contrast_text_color(white, white), rgb(0x717171));
    // 0x71 is 113 and 0x85 is 133, the last two steps. Checking both sides of 4.5 shows that the
    // ink stops at the first readable step.
    EXPECT_GE(contrast_ratio(rgb(0x717171), white), 4.5f);
    EXPECT_LT(contrast_ratio(rgb(0x858585), white), 4.5f);

    // Readable ink comes back as it is, alpha included; a changed one is opaque.
    const Color32 faint_black = Color32::from_rgba_premultiplied(0, 0, 0, 120);
    EXPECT_EQ(contrast_text_color(faint_black, white), faint_black);
    const Color32 faint_white = Color32::from_rgba_premultiplied(120, 120, 120, 120);
    EXPECT_EQ(contrast_text_color(faint_white, white).a(), 255);

    // On a dark background the ink lightens instead.
    const Color32 lifted = contrast_text_color(rgb(0x202020), rgb(0x101010));
    EXPECT_GE(contrast_ratio(lifted, rgb(0x101010)), 4.5f);
    // A ratio alone could also be met by another route, so this checks the direction: the red
    // channel must have risen above its starting 0x20.
    EXPECT_GT(lifted.r(), 0x20);
}

TEST(Palette, MutedMixMatchesTheDarkReference) {
    Theme reference;
    reference.text_muted = rgb(0x9ca2b2);
    reference.surface = rgb(0x15171e);
    const MutedMix at_reference = muted_mix_factor(reference);
    EXPECT_FLOAT_EQ(at_reference.factor, 0.4f);

    // A muted colour closer to its surface needs more weight: the first step
    // of 0.02 that reaches the reference's distinctness.
    Theme low = reference;
    low.text_muted = rgb(0x6b7080);
    const MutedMix raised = muted_mix_factor(low);
    // 0.64 is twelve steps of 0.02 above 0.4. The tolerance is far smaller than a step, so
    // stopping at 0.62 or 0.66 would fail.
    EXPECT_NEAR(raised.factor, 0.64f, 1e-4f);
    EXPECT_GE(raised.ratio, at_reference.ratio);

    // Mixing two equal colours gives the same colour at every weight, so no step can reach the
    // reference and the factor ends at 1.
    Theme flat = reference;
    flat.text_muted = flat.surface;
    EXPECT_EQ(muted_mix_factor(flat).factor, 1.0f);
}

TEST(Palette, OverridesPerModeAndAccent) {
    const Theme dark_teal = quorv_kit::theme_with_accent(quorv_kit::dark_theme(), brontavale::storage::Accent::Teal);
    const Theme t = app_theme(dark_teal, brontavale::storage::Accent::Teal);
    EXPECT_EQ(t.background, rgb(0x0c0f14));
    EXPECT_EQ(t.surface, rgb(0x13171e));
    EXPECT_EQ(t.surface_raised, rgb(0x1b2029));
    EXPECT_EQ(t.border, rgb(0x2c3442));
    EXPECT_EQ(t.fill_subtle, rgb(0x232935));
    // Only those five: the accent and the rest stay the kit's.
    Theme rest = t;
    // Putting the kit's five values back and comparing whole themes catches a change to a field
    // that is not named here.
    rest.background = dark_teal.background;
    rest.surface = dark_teal.surface;
    rest.surface_raised = dark_teal.surface_raised;
    rest.border = dark_teal.border;
    rest.fill_subtle = dark_teal.fill_subtle;
    EXPECT_EQ(rest, dark_teal);

    const Theme amber = app_theme(quorv_kit::theme_with_accent(quorv_kit::dark_theme(), brontavale::storage::Accent::Amber),
                                  brontavale::storage::Accent::Amber);
    EXPECT_EQ(amber.accent, rgb(0xc2580c));
    EXPECT_EQ(amber.accent_strong, rgb(0xfbbf24));
    EXPECT_EQ(amber.on_accent, rgb(0xffffff));
    EXPECT_EQ(amber.accent_soft, rgb(0x2c2116));

    const Theme light_kit = quorv_kit::theme_with_accent(quorv_kit::light_theme(), brontavale::storage::Accent::Amber);
    const Theme light = app_theme(light_kit, brontavale::storage::Accent::Amber);
    EXPECT_EQ(light.background, rgb(0xf5f6f9));
    EXPECT_EQ(light.surface, rgb(0xeceff4));
    EXPECT_EQ(light.surface_raised, rgb(0xffffff));
    EXPECT_EQ(light.border, rgb(0xd6dce6));
    // Light mode leaves this fill as the kit has it, unlike dark mode, so it is compared with the
    // kit's theme and not with a literal.
    EXPECT_EQ(light.fill_subtle, light_kit.fill_subtle);
    EXPECT_EQ(light.accent_strong, rgb(0x9a3412));
    EXPECT_EQ(light.accent_soft, rgb(0xfaeee0));
}

TEST(Palette, ThemedAreaScopesItsTheme) {
    toolkit::test::Frames f;
    Theme seen_inside, seen_after;
    // A light theme inside a dark app, with an accent used nowhere else in the test, makes the two
    // scopes easy to tell apart.
    Theme own = quorv_kit::light_theme();
    own.accent = rgb(0x123456);
    f.frame([&](const toolkit::Context& ctx) {
        apply_app_theme(ctx, brontavale::storage::ThemeChoice{.mode = brontavale::storage::ThemeMode::Dark});
        toolkit::Ui ui = toolkit::Ui::root(ctx);
        themed_area(ui, own, [&](toolkit::Ui& inner) { seen_inside = quorv_kit::scoped_theme(inner); });
        // Read from the outer ui in the same frame, after the area has returned, so a theme
        // leaking out of the area would show up here.
        seen_after = quorv_kit::scoped_theme(ui);
    });
    EXPECT_EQ(seen_inside.accent, rgb(0x123456));
    EXPECT_FALSE(seen_inside.dark);
    EXPECT_TRUE(seen_after.dark);
    EXPECT_EQ(seen_after.background, rgb(0x0c0f14));
}

}  // namespace
}  // namespace brontavale::palette_test
