/*
 * Pins the theme layer from the palettes up to the style the toolkit draws with. A choice of mode,
 * density, motion and accent becomes a Theme, installing it writes a Style into the context, and
 * lookups turn the current style and the recorded theme back into a Theme. The tests follow that
 * circle in both directions, including styles changed by other code after an install. Styles are
 * shared immutable objects, so many checks compare pointers: the same object means that nothing
 * was rebuilt. Lookups inside a ui run within a test frame.
 */
#include "quorv_kit/theme.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <limits>
#include <string>

#include "test_support/alloc_counter.hpp"
#include "test_support/ui_frames.hpp"

namespace theme_test {

namespace {

using quorv_kit::Accent;
using quorv_kit::Theme;
using quorv_kit::ThemeChoice;
using quorv_kit::ThemeMode;
using toolkit::Color32;

// Takes 0xRRGGBB; the casts keep the low eight bits after each shift, so 0x0B7872 gives 11, 120,
// 114.
constexpr Color32 rgb(std::uint32_t hex) {
    return Color32::from_rgb(std::uint8_t(hex >> 16), std::uint8_t(hex >> 8), std::uint8_t(hex));
}

// Text such as "0B7872/255" makes a failed comparison readable and keeps alpha in it. The longest
// result is ten characters, so sixteen bytes are enough.
std::string hex(Color32 c) {
    char s[16];
    std::snprintf(s, sizeof s, "%02X%02X%02X/%u", c.r(), c.g(), c.b(), unsigned(c.a()));
    return s;
}

TEST(Theme, PalettesArePinned) {
    // A pointer to member lets one row check the same field in both palettes, and the name tells
    // which field failed.
    struct Row {
        const char* field;
        Color32 Theme::*member;
        std::uint32_t light, dark;
    };
    const Row rows[] = {
        {"background", &Theme::background, 0xF8F9FC, 0x0E0F14},
        {"surface", &Theme::surface, 0xF0F2F7, 0x15171E},
        {"surface_raised", &Theme::surface_raised, 0xFFFFFF, 0x1D202A},
        {"text", &Theme::text, 0x17191F, 0xF4F5FA},
        {"text_muted", &Theme::text_muted, 0x5C616E, 0x9CA2B2},
        {"border", &Theme::border, 0xDFE3EC, 0x2D313F},
        {"accent", &Theme::accent, 0x4353FF, 0x4F5DF0},
        {"accent_strong", &Theme::accent_strong, 0x3442D4, 0x94A3FF},
        {"on_accent", &Theme::on_accent, 0xFFFFFF, 0xFFFFFF},
        {"accent_soft", &Theme::accent_soft, 0xE2E5F8, 0x1D213B},
        {"fill_subtle", &Theme::fill_subtle, 0xE8EBF3, 0x262A36},
        {"danger", &Theme::danger, 0xB91C1C, 0xFA786C},
        {"success", &Theme::success, 0x0A7248, 0x34D399},
        {"warning", &Theme::warning, 0xA44800, 0xFBBF24},
    };
    const Theme light = quorv_kit::light_theme();
    const Theme dark = quorv_kit::dark_theme();
    for (const Row& r : rows) {
        EXPECT_EQ(hex(light.*r.member), hex(rgb(r.light))) << r.field;
        EXPECT_EQ(hex(dark.*r.member), hex(rgb(r.dark))) << r.field;
    }
    // Packing the flags into arrays compares all three at once; the order is reduced_motion, dark,
    // comfortable.
    EXPECT_EQ((std::array{light.reduced_motion, light.dark, light.comfortable}), (std::array{false, false, true}));
    EXPECT_EQ((std::array{dark.reduced_motion, dark.dark, dark.comfortable}), (std::array{false, true, true}));
}

// The strong accent has its own value per mode, while the soft one is computed: 8 % of the accent
// over the surface in light themes, 14 % in dark ones. It therefore has to be blended again
// whenever the accent changes. The surface must come through untouched.
TEST(Theme, AccentsReplaceTheAccentColoursAndBlendTheSoftFillAgain) {
    struct Case {
        Accent accent;
        std::uint32_t light, light_strong, dark, dark_strong;
    };
    const Case cases[] = {
        {Accent::Blue, 0x4353FF, 0x3442D4, 0x4F5DF0, 0x94A3FF},
        {Accent::Teal, 0x0B7872, 0x085C58, 0x0F847C, 0x5EEAD4},
        {Accent::Amber, 0xC6480E, 0x9C3608, 0xCC4E12, 0xFDBA74},
        {Accent::Graphite, 0x2C2F38, 0x282B34, 0x4C505E, 0xD6DAE4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.accent));
        for (const bool dark : {false, true}) {
            Theme base = dark ? quorv_kit::dark_theme() : quorv_kit::light_theme();
            base.on_accent = Color32::BLACK;  // set again by the accent
            const Theme t = quorv_kit::theme_with_accent(base, c.accent);
            EXPECT_EQ(hex(t.accent), hex(rgb(dark ? c.dark : c.light)));
            EXPECT_EQ(hex(t.accent_strong), hex(rgb(dark ? c.dark_strong : c.light_strong)));
            EXPECT_EQ(t.on_accent, Color32::WHITE);
            // This expectation uses the kit's own blend, so it proves the weights and operands but
            // not the arithmetic; the Teal check after the loop does that with fixed numbers.
            EXPECT_EQ(t.accent_soft, quorv_kit::blend_opaque(t.surface, t.accent, dark ? 0.14f : 0.08f));
            EXPECT_EQ(t.surface, base.surface);
        }
    }
    // Teal over the light surface by hand: round(11 .08 + 240 .92) = 222, then 232 and 236.
    EXPECT_EQ(hex(quorv_kit::theme_with_accent(quorv_kit::light_theme(), Accent::Teal).accent_soft), hex(rgb(0xDEE8EC)));
}

TEST(Theme, BlendOpaqueRoundsHalfAwayAndIsAlwaysOpaque) {
    // The two alphas, 0 and 128, are there to show that they play no part: the results are opaque
    // and the channel bytes are mixed as they stand.
    const Color32 a = Color32::from_rgba_premultiplied(0, 10, 255, 0);
    const Color32 b = Color32::from_rgba_premultiplied(255, 11, 0, 128);
    EXPECT_EQ(quorv_kit::blend_opaque(a, b, 0.5f), Color32::from_rgb(128, 11, 128));  // 127.5, 10.5, 127.5
    EXPECT_EQ(quorv_kit::blend_opaque(a, b, 0.0f), Color32::from_rgb(0, 10, 255));
    EXPECT_EQ(quorv_kit::blend_opaque(a, b, 1.0f), Color32::from_rgb(255, 11, 0));
    // At weight 2 the formula runs past b: green is 10 (-1) + 11 · 2 = 12, while red reaches 510
    // and blue -255 before clamping.
    EXPECT_EQ(quorv_kit::blend_opaque(a, b, 2.0f), Color32::from_rgb(255, 12, 0));  // clamped to 0..255
    // Far out of range saturates; a channel that comes out NaN (inf − inf, 0 × inf) is 0.
    EXPECT_EQ(quorv_kit::blend_opaque(a, b, 1e30f), Color32::from_rgb(255, 255, 0));
    EXPECT_EQ(quorv_kit::blend_opaque(a, b, -1e30f), Color32::from_rgb(0, 0, 255));
    // Each channel is a (1 - t) + b t, and at infinity all three come out NaN, hence black.
    // Rewritten as a + (b - a) t, red would be 0 + 255 · inf and saturate to 255, so the form of
    // the expression matters here.
    EXPECT_EQ(quorv_kit::blend_opaque(a, b, std::numeric_limits<float>::infinity()), Color32::from_rgb(0, 0, 0));
    EXPECT_EQ(quorv_kit::blend_opaque(a, b, std::numeric_limits<float>::quiet_NaN()), Color32::from_rgb(0, 0, 0));
}

// Only ThemeMode::System looks at the reported system theme, and with nothing reported it means
// light. An explicit mode wins over the system in both directions.
TEST(Theme, ChoiceGivesPaletteFlagsAndAccent) {
    struct Case {
        const char* what;
        ThemeMode mode;
        std::optional<toolkit::Theme> system;
        bool dark;
    };
    const Case cases[] = {
        {"system, nothing reported", ThemeMode::System, std::nullopt, false},
        {"system reported light", ThemeMode::System, toolkit::Theme::Light, false},
        {"system reported dark", ThemeMode::System, toolkit::Theme::Dark, true},
        {"light over a dark system", ThemeMode::Light, toolkit::Theme::Dark, false},
        {"dark over a light system", ThemeMode::Dark, toolkit::Theme::Light, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh context per row keeps the system theme of one case from reaching the next.
        toolkit::Context ctx;
        toolkit::set_system_theme(ctx, c.system);
        // The first two members of the choice are comfortable and reduced_motion, in that order.
        // Both are set against their defaults, so a flag that was dropped or swapped would show.
        const Theme t = quorv_kit::theme_from_choice(ThemeChoice{false, true, c.mode, Accent::Amber}, ctx);
        Theme want = quorv_kit::theme_with_accent(c.dark ? quorv_kit::dark_theme() : quorv_kit::light_theme(), Accent::Amber);
        want.comfortable = false;
        want.reduced_motion = true;
        EXPECT_EQ(t, want);
    }
    // The default choice: system, comfortable, motion on, blue.
    toolkit::Context ctx;
    // This also ties the blue accent to the light palette: applying Blue must give back exactly
    // the colours that light_theme already has.
    EXPECT_EQ(quorv_kit::theme_from_choice(ThemeChoice{}, ctx), quorv_kit::light_theme());
}

// --- Lookups ----------------------------------------------------------------------

namespace lookups {

using toolkit::Context;
using toolkit::Style;
using toolkit::Ui;

// Styles are held as shared const objects, so a change means copy, edit and wrap anew; base is
// left as it was. The edit is a plain function pointer, so the lambdas passed here cannot capture
// anything.
std::shared_ptr<const Style> style_with(const std::shared_ptr<const Style>& base, void (*edit)(Style&)) {
    Style s = toolkit::copy_style(base);
    edit(s);
    return std::make_shared<const Style>(std::move(s));
}

// Marks a theme with a colour of its own, so that a lookup returning the wrong scope's theme
// cannot compare equal by chance.
Theme tinted(Theme t, Color32 c) {
    t.accent = c;
    return t;
}

// Scopes nest, the innermost theme wins, and it reaches plain child scopes that carry no theme
// themselves. Once a scope ends, the one around it applies again, down to the installed theme.
TEST(ThemeLookup, InnermostScopeWinsAndATagOfAnotherTypeIsIgnored) {
    toolkit::test::Frames f;
    quorv_kit::install_theme(quorv_kit::light_theme(), f.ctx);
    const Theme outer = tinted(quorv_kit::dark_theme(), Color32::from_rgb(1, 2, 3));
    const Theme inner = tinted(quorv_kit::light_theme(), Color32::from_rgb(4, 5, 6));
    f.frame([&](const Context& ctx) {
        Ui root = Ui::root(ctx);
        EXPECT_EQ(quorv_kit::scoped_theme(root), quorv_kit::light_theme());  // the installed theme
        // outer is dark although the style passed with it is the light one in use. The lookup
        // still returns outer unchanged, because only a style that differs from the one handed in
        // makes it depart from the scope's theme. The callback's return value is passed through.
        const int result = quorv_kit::with_scoped_theme(root, outer, root.style(), [&](Ui& a) {
            EXPECT_EQ(quorv_kit::scoped_theme(a), outer);
            quorv_kit::with_scoped_theme(a, inner, a.style(), [&](Ui& b) {
                EXPECT_EQ(quorv_kit::scoped_theme(b), inner);
                b.scope([&](Ui& deeper) { EXPECT_EQ(quorv_kit::scoped_theme(deeper), inner); });
            });
            // A tag of the name that holds something else is passed over.
            a.scope_builder(toolkit::UiBuilder{}.with_tag("quorv-scoped-theme", 7),
                            [&](Ui& c) { EXPECT_EQ(quorv_kit::scoped_theme(c), outer); });
            EXPECT_EQ(quorv_kit::scoped_theme(a), outer);
            return 42;
        });
        EXPECT_EQ(result, 42);
        EXPECT_EQ(quorv_kit::scoped_theme(root), quorv_kit::light_theme());
    });
}

// With nothing installed there is no recorded theme, so the fields are read from the toolkit's
// stock style, once for each mode. Most have a direct source in the visuals.
TEST(ThemeLookup, WithoutAnInstallTheThemeIsDerivedFromTheStyle) {
    for (const auto mode : {toolkit::ThemePreference::Dark, toolkit::ThemePreference::Light}) {
        toolkit::test::Frames f;
        toolkit::set_theme_preference(f.ctx, mode);
        const bool dark = mode == toolkit::ThemePreference::Dark;
        const Style& stock = *toolkit::default_style(dark ? toolkit::Theme::Dark : toolkit::Theme::Light);
        const Theme palette = dark ? quorv_kit::dark_theme() : quorv_kit::light_theme();
        const toolkit::Visuals& v = stock.visuals;
        f.frame([&](const Context& ctx) {
            const Theme t = quorv_kit::scoped_theme(Ui::root(ctx));
            EXPECT_EQ(t, quorv_kit::context_theme(ctx));
            EXPECT_EQ(t.dark, dark);
            EXPECT_EQ(t.background, v.panel_fill);
            EXPECT_EQ(t.surface, v.faint_bg_color);  // opaque over the panel: itself
            EXPECT_EQ(t.surface_raised, v.window_fill);
            EXPECT_EQ(t.text, v.widgets.noninteractive.fg_stroke.color);  // no override in the stock style
            EXPECT_EQ(t.text_muted, t.text.gamma_multiply(v.weak_text_alpha));
            EXPECT_EQ(t.border, v.widgets.noninteractive.bg_stroke.color);
            EXPECT_EQ(t.accent, v.selection.bg_fill);
            EXPECT_EQ(t.accent_strong, v.hyperlink_color);
            EXPECT_EQ(t.on_accent, v.selection.stroke.color);
            EXPECT_EQ(t.fill_subtle, v.widgets.hovered.weak_bg_fill);
            EXPECT_EQ(t.danger, v.error_fg_color);
            EXPECT_EQ(t.warning, v.warn_fg_color);
            // The stock visuals supply no success colour here, so it comes from the kit's palette
            // of the same mode.
            EXPECT_EQ(t.success, palette.success);
            EXPECT_FALSE(t.reduced_motion);
            EXPECT_FALSE(t.comfortable);  // the stock interactive height is 18
        });
    }
}

// Values are picked so that rounding and alpha show up in the result. A half-transparent faint
// colour has to be composited over the panel first, and the soft accent is then laid over that
// surface, so the order of the two steps matters.
TEST(ThemeLookup, DerivationCompositesFaintOverPanelAndTheSoftAccentOverTheSurface) {
    Style s = toolkit::copy_style(toolkit::default_style(toolkit::Theme::Light));
    s.visuals.panel_fill = Color32::from_rgb(200, 100, 0);
    s.visuals.faint_bg_color = Color32::from_rgba_premultiplied(50, 50, 50, 128);
    s.visuals.selection.bg_fill = Color32::from_rgb(0, 0, 250);
    // A weak text colour that is set is taken as it is; the weak alpha comes in only when there is
    // none.
    s.visuals.weak_text_color = Color32::from_gray(9);
    s.animation_time = 0.0f;
    // Density is read from the widget height: 28 counts as comfortable, while the stock 18 does
    // not.
    s.spacing.interact_size.y = 28.0f;
    const Theme t = quorv_kit::theme_from_style(s);
    // 200 (127 / 255) = 99.6 -> 100, plus 50; alpha 255 (127 + 128).
    EXPECT_EQ(hex(t.surface), "966432/255");
    // The accent's bytes times 0.08 (0, 0, 20, 20) over that surface: 150 (235 / 255) = 138.2 -> 138, ...
    EXPECT_EQ(hex(t.accent_soft), "8A5C42/255");
    EXPECT_EQ(t.text_muted, Color32::from_gray(9));
    EXPECT_TRUE(t.reduced_motion);
    EXPECT_TRUE(t.comfortable);
}

// follow_style_changes takes the recorded theme, the style that went with it and the style now in
// use. Fields whose source is the same in both styles keep their recorded value; the others are
// derived again. This matters because a style does not hold the whole theme, so deriving
// everything each time would lose colours.
TEST(ThemeLookup, FollowingPatchesOnlyWhatChanged) {
    // The base is the light theme written into a style, which is what recorded stands for. Its
    // faint colour is opaque and its weak text colour is set, so a new panel fill leaves the
    // surface alone and a new text colour leaves the muted text alone.
    const auto base = std::make_shared<const Style>([] {
        Style s = toolkit::copy_style(toolkit::default_style(toolkit::Theme::Light));
        quorv_kit::apply_theme_visuals(quorv_kit::light_theme(), s);
        return s;
    }());
    const Theme recorded = quorv_kit::light_theme();
    // Must equal the colour written out in the edit lambdas, which cannot capture x.
    const Color32 x = Color32::from_rgb(10, 20, 30);
    struct Case {
        const char* what;
        void (*edit)(Style&);
        void (*expect)(Theme&, Color32);
    };
    // A row's expect function changes only the fields that should follow its edit. Surface and
    // accent both feed the soft accent, so a change of either must blend it again, at the light
    // weight of 0.08. The widget height is not followed, although theme_from_style does read it.
    const Case cases[] = {
        {"an equal copy", [](Style&) {}, [](Theme&, Color32) {}},
        {"panel fill, faint opaque", [](Style& s) { s.visuals.panel_fill = Color32::from_rgb(10, 20, 30); },
         [](Theme& t, Color32 c) { t.background = c; }},
        {"panel fill, faint translucent",
         [](Style& s) {
             s.visuals.panel_fill = Color32::from_rgb(10, 20, 30);
             s.visuals.faint_bg_color = Color32::from_rgba_premultiplied(0, 0, 0, 0);
         },
         [](Theme& t, Color32 c) {
             t.background = c;
             t.surface = c;  // a transparent faint over the panel
             t.accent_soft = quorv_kit::blend_opaque(c, t.accent, 0.08f);
         }},
        {"faint only", [](Style& s) { s.visuals.faint_bg_color = Color32::from_rgb(10, 20, 30); },
         [](Theme& t, Color32 c) {
             t.surface = c;
             t.accent_soft = quorv_kit::blend_opaque(c, t.accent, 0.08f);
         }},
        {"selection fill", [](Style& s) { s.visuals.selection.bg_fill = Color32::from_rgb(10, 20, 30); },
         [](Theme& t, Color32 c) {
             t.accent = c;
             t.accent_soft = quorv_kit::blend_opaque(t.surface, c, 0.08f);
         }},
        {"link", [](Style& s) { s.visuals.hyperlink_color = Color32::from_rgb(10, 20, 30); },
         [](Theme& t, Color32 c) { t.accent_strong = c; }},
        {"text override", [](Style& s) { s.visuals.override_text_color = Color32::from_rgb(10, 20, 30); },
         [](Theme& t, Color32 c) { t.text = c; }},
        {"weak text gone: the text at the weak alpha", [](Style& s) { s.visuals.weak_text_color.reset(); },
         [](Theme& t, Color32) { t.text_muted = t.text.gamma_multiply(0.6f); }},
        {"hovered weak fill", [](Style& s) { s.visuals.widgets.hovered.weak_bg_fill = Color32::from_rgb(10, 20, 30); },
         [](Theme& t, Color32 c) { t.fill_subtle = c; }},
        {"animation time off", [](Style& s) { s.animation_time = 0.0f; }, [](Theme& t, Color32) { t.reduced_motion = true; }},
        {"scroll speed alone: not a source", [](Style& s) { s.scroll_animation.points_per_second = 1.0f; },
         [](Theme&, Color32) {}},
        {"density is not followed", [](Style& s) { s.spacing.interact_size.y = 24.0f; }, [](Theme&, Color32) {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Starting from the recorded theme means that a field patched without cause fails the
        // comparison just as a missed one does.
        Theme want = recorded;
        c.expect(want, x);
        EXPECT_EQ(quorv_kit::follow_style_changes(recorded, *base, *style_with(base, c.edit)), want);
    }
    // A flip to dark derives afresh.
    const auto flipped = style_with(base, [](Style& s) { s.visuals.dark_mode = true; });
    EXPECT_EQ(quorv_kit::follow_style_changes(recorded, *base, *flipped), quorv_kit::theme_from_style(*flipped));
}

// The installed record says light while the style in use has become dark, so both lookups must
// give a theme derived from the dark style instead of the recorded one.
TEST(ThemeLookup, ADarkFlipBehindTheKitsBackGivesADerivedTheme) {
    toolkit::test::Frames f;
    quorv_kit::install_theme(quorv_kit::light_theme(), f.ctx);
    toolkit::set_theme_preference(f.ctx, toolkit::ThemePreference::Dark);  // not through the kit
    // Taken before the frame, because the second half of the callback switches the preference back
    // to light.
    const auto dark_style = toolkit::current_style(f.ctx);
    f.frame([&](const Context& ctx) {
        const Theme t = quorv_kit::scoped_theme(Ui::root(ctx));
        EXPECT_TRUE(t.dark);
        EXPECT_EQ(t, quorv_kit::theme_from_style(*dark_style));
        EXPECT_EQ(quorv_kit::context_theme(ctx), t);
        // A ui that flips its own style inside a light scope is followed the same way.
        Ui root = Ui::root(ctx);
        toolkit::set_theme_preference(ctx, toolkit::ThemePreference::Light);
        // root was made while the dark style was current, so it is given the light style by hand;
        // otherwise the scope below would start out dark.
        root.set_style(toolkit::current_style(ctx));
        quorv_kit::with_scoped_theme(root, quorv_kit::light_theme(), root.style(), [](Ui& ui) {
            // Changes the style of this ui alone, after the scope recorded its theme and style, so
            // the lookup has to compare against the ui's own style.
            ui.style_mut().visuals.dark_mode = true;
            EXPECT_TRUE(quorv_kit::scoped_theme(ui).dark);
        });
    });
}

// Counts allocations for a lookup through a nested scope, for one that falls back to the installed
// theme, and for the context lookup. None of them meets a changed style, so this covers the path
// where the recorded theme is returned.
TEST(ThemeLookup, ScopedThemeAllocatesNothing) {
    toolkit::test::Frames f;
    quorv_kit::install_theme(quorv_kit::dark_theme(), f.ctx);
    f.frame([&](const Context& ctx) {
        Ui root = Ui::root(ctx);
        quorv_kit::with_scoped_theme(root, quorv_kit::light_theme(), root.style(), [](Ui& a) {
            a.scope([](Ui& b) {
                // Declared outside the counted lambda, so that only the lookup is measured, and
                // its result can be checked afterwards.
                Theme t;
                EXPECT_EQ(test_support::allocations_in([&] { t = quorv_kit::scoped_theme(b); }), 0u);
                EXPECT_EQ(t, quorv_kit::light_theme());
            });
        });
        Theme t;
        EXPECT_EQ(test_support::allocations_in([&] { t = quorv_kit::scoped_theme(root); }), 0u);
        EXPECT_EQ(test_support::allocations_in([&] { t = quorv_kit::context_theme(ctx); }), 0u);
        EXPECT_EQ(t, quorv_kit::dark_theme());
    });
}

}  // namespace lookups

// --- Installation -----------------------------------------------------------------

namespace installation {

using toolkit::Context;
using toolkit::Style;

// Comparisons of styles here are pointer comparisons. An install is skipped only if the theme, the
// current style object and the preference all still agree with the last one; otherwise a new style
// object appears.
TEST(ThemeInstall, AnUnchangedInstallKeepsTheStyleObjectAndAChangeReinstalls) {
    Context ctx;
    Theme t = quorv_kit::light_theme();
    quorv_kit::install_theme(t, ctx);
    const auto first = toolkit::current_style(ctx);
    ASSERT_TRUE(quorv_kit::read_installed_theme(ctx));
    EXPECT_EQ(quorv_kit::read_installed_theme(ctx)->style, first);
    EXPECT_EQ(toolkit::theme_preference(ctx), toolkit::ThemePreference::Light);

    quorv_kit::install_theme(t, ctx);
    EXPECT_EQ(toolkit::current_style(ctx), first);  // the very object

    struct Step {
        const char* what;
        void (*change)(Theme&, const Context&);
    };
    // The steps build on one another, since t and ctx carry over. The first three change the
    // theme, the last two leave it alone and disturb the context instead, so together they cover
    // both reasons for installing again.
    const Step steps[] = {
        {"reduced motion", [](Theme& th, const Context&) { th.reduced_motion = true; }},
        {"density", [](Theme& th, const Context&) { th.comfortable = false; }},
        {"a colour", [](Theme& th, const Context&) { th.warning = Color32::from_rgb(1, 1, 1); }},
        {"the style replaced by someone else",
         [](Theme&, const Context& c) {
             // The copy has equal contents but a new address, which is enough to count as a
             // foreign style.
             toolkit::set_current_style(c, std::make_shared<const Style>(toolkit::copy_style(toolkit::current_style(c))));
         }},
        {"the preference flipped by someone else",
         [](Theme&, const Context& c) { toolkit::set_theme_preference(c, toolkit::ThemePreference::Dark); }},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        // Holding both pointers keeps the old styles alive, so a new style cannot land at a freed
        // address and look unchanged. before and seen differ only in the steps that touch the
        // context.
        const auto before = toolkit::current_style(ctx);
        s.change(t, ctx);
        const auto seen = toolkit::current_style(ctx);
        quorv_kit::install_theme(t, ctx);
        const auto after = toolkit::current_style(ctx);
        EXPECT_NE(after, seen);
        EXPECT_NE(after, before);
        EXPECT_EQ(quorv_kit::read_installed_theme(ctx)->style, after);
        EXPECT_EQ(quorv_kit::read_installed_theme(ctx)->theme, t);
        // After the flip to dark, installing the same light theme must also bring the preference
        // back.
        EXPECT_EQ(toolkit::theme_preference(ctx), toolkit::ThemePreference::Light);
        // A second install right after the first must be skipped again, which shows that the
        // record was renewed.
        quorv_kit::install_theme(t, ctx);
        EXPECT_EQ(toolkit::current_style(ctx), after);
    }

    // A dark theme turns the preference dark and lives in the dark preset.
    quorv_kit::install_theme(quorv_kit::dark_theme(), ctx);
    EXPECT_EQ(toolkit::theme_preference(ctx), toolkit::ThemePreference::Dark);
    EXPECT_TRUE(toolkit::current_style(ctx)->visuals.dark_mode);
    EXPECT_EQ(quorv_kit::context_theme(ctx), quorv_kit::dark_theme());
}

// The user's text settings live in the dark preset when a light theme is installed. They must
// reach the light preset as well, or text would change size on a switch of mode.
TEST(ThemeInstall, TextSettingsAreCarriedIntoBothPresets) {
    Context ctx;
    toolkit::set_theme_preference(ctx, toolkit::ThemePreference::Dark);
    Style mine = toolkit::copy_style(toolkit::current_style(ctx));
    mine.override_text_style = toolkit::TextStyle::Small;
    mine.text_styles[toolkit::TextStyle::Body].size = 13.0f;
    mine.spacing.indent = 30.0f;  // kept in the installed copy, not carried
    toolkit::set_current_style(ctx, std::make_shared<const Style>(mine));
    // Keeps the dark preset's object for the pointer comparison after the install.
    const auto dark_before = toolkit::style_of(ctx, toolkit::Theme::Dark);

    quorv_kit::install_theme(quorv_kit::light_theme(), ctx);
    for (const auto which : {toolkit::Theme::Dark, toolkit::Theme::Light}) {
        EXPECT_EQ(toolkit::text_settings_of(*toolkit::style_of(ctx, which)), toolkit::text_settings_of(mine));
    }
    EXPECT_EQ(toolkit::style_of(ctx, toolkit::Theme::Dark), dark_before);  // already agreed: not copied
    // The indent was set only while the dark style was current, so finding it in the light style
    // shows that the install starts from a copy of the current style, not from the stock one.
    EXPECT_EQ(toolkit::current_style(ctx)->spacing.indent, 30.0f);
    EXPECT_EQ(toolkit::default_style(toolkit::Theme::Light)->override_text_style, std::nullopt);  // never in place
}

// Runs through all eight combinations of mode, density and motion, first checking what is written
// into the style and then what can be read back from it.
TEST(ThemeInstall, StyleFromATheme) {
    for (const bool dark : {false, true}) {
        for (const bool comfortable : {true, false}) {
            for (const bool reduced : {false, true}) {
                SCOPED_TRACE(std::string(dark ? "dark" : "light") + (comfortable ? " comfortable" : " compact") +
                             (reduced ? " reduced" : ""));
                Theme t = dark ? quorv_kit::dark_theme() : quorv_kit::light_theme();
                t.comfortable = comfortable;
                t.reduced_motion = reduced;
                // Starts from the stock style of the opposite mode, so any value that should
                // depend on the mode but is not written would show up as wrong.
                Style s = toolkit::copy_style(toolkit::default_style(dark ? toolkit::Theme::Light : toolkit::Theme::Dark));
                quorv_kit::apply_theme_visuals(t, s);
                const toolkit::Visuals& v = s.visuals;
                EXPECT_EQ(v.dark_mode, dark);
                EXPECT_EQ(v.disabled_alpha, 0.45f);
                EXPECT_EQ(v.text_alpha_from_coverage, toolkit::AlphaFromCoverage::Linear);
                EXPECT_EQ(v.override_text_color, t.text);
                EXPECT_EQ(v.weak_text_color, t.text_muted);
                EXPECT_EQ(v.text_edit_bg(), t.surface_raised);
                EXPECT_EQ(v.panel_fill, t.background);
                EXPECT_EQ(v.window_fill, t.surface_raised);
                EXPECT_EQ(v.window_stroke, (toolkit::Stroke{1.0f, t.border}));
                EXPECT_EQ(v.window_corner_radius, toolkit::CornerRadius::same(10));
                EXPECT_EQ(v.window_shadow.offset, (std::array<std::int8_t, 2>{0, 10}));
                EXPECT_EQ(v.window_shadow.blur, dark ? 36 : 30);
                EXPECT_EQ(v.window_shadow.color, Color32::from_black_alpha(dark ? 150 : 38));
                EXPECT_EQ(v.popup_shadow.offset[1], dark ? 14 : 10);
                EXPECT_EQ(v.focus_stroke, (toolkit::Stroke{1.5f, t.accent_strong}));
                EXPECT_EQ(v.text_cursor.stroke, (toolkit::Stroke{1.5f, t.accent_strong}));
                EXPECT_TRUE(v.slider_trailing_fill);
                // The stock grey of non-interactive widgets stays.
                EXPECT_EQ(v.widgets.noninteractive.bg_fill, Color32::from_gray(dark ? 27 : 248));
                EXPECT_EQ(v.widgets.noninteractive.corner_radius, toolkit::CornerRadius::same(2));
                // For the light theme, red is 240 · 0.65 + 232 · 0.35 = 237.2 -> 237, a fill just
                // short of the plain surface.
                EXPECT_EQ(v.widgets.inactive.weak_bg_fill, quorv_kit::blend_opaque(t.surface, t.fill_subtle, 0.35f));
                // The two hover fills lie on different bases, bg_fill over the surface and
                // weak_bg_fill over the raised surface. In light themes the weights differ too,
                // 0.06 against 0.07.
                EXPECT_EQ(v.widgets.hovered.bg_fill, quorv_kit::blend_opaque(t.surface, t.accent, dark ? 0.14f : 0.06f));
                EXPECT_EQ(v.widgets.hovered.weak_bg_fill,
                          quorv_kit::blend_opaque(t.surface_raised, t.accent, dark ? 0.14f : 0.07f));
                EXPECT_EQ(v.widgets.active.bg_fill, t.accent_soft);
                EXPECT_EQ(v.widgets.open.bg_stroke, (toolkit::Stroke{1.0f, t.accent}));
                EXPECT_EQ(v.widgets.hovered.expansion, 0.0f);
                // Besides spacing, this height carries the density: theme_from_style reads 28 as
                // comfortable and 24 as compact.
                EXPECT_EQ(s.spacing.interact_size.y, comfortable ? 28.0f : 24.0f);
                EXPECT_EQ(s.spacing.item_spacing, comfortable ? (toolkit::Vec2{8, 8}) : (toolkit::Vec2{6, 4}));
                EXPECT_EQ(s.spacing.button_padding, comfortable ? (toolkit::Vec2{10, 5}) : (toolkit::Vec2{8, 3}));
                EXPECT_EQ(s.spacing.icon_spacing, comfortable ? 8.0f : 6.0f);
                EXPECT_EQ(s.spacing.scroll.allocated_width(), 6.0f);
                EXPECT_FALSE(s.spacing.scroll.foreground_color);
                EXPECT_EQ(s.interaction.tooltip_delay, 0.45f);
                EXPECT_EQ(s.animation_time, reduced ? 0.0f : 0.14f);
                EXPECT_EQ(s.scroll_animation.duration.max, reduced ? 0.0f : 0.3f);
                // Reduced motion needs an infinite scroll speed along with the zero duration; with
                // a finite speed, isinf would be false and the row fails.
                EXPECT_EQ(std::isinf(s.scroll_animation.points_per_second), reduced);

                // Read back, the style gives the theme's flags and main colours.
                const Theme back = quorv_kit::theme_from_style(s);
                EXPECT_EQ(back.comfortable, comfortable);
                EXPECT_EQ(back.reduced_motion, reduced);
                EXPECT_EQ(back.dark, dark);
                // fill_subtle is left out because it does not survive the trip: it is read from
                // the hovered weak fill, which holds an accent blend. In the light theme its red
                // is 255 · 0.93 + 67 · 0.07 = 241.8 -> 242, not 232.
                EXPECT_EQ((std::array{back.background, back.surface, back.surface_raised, back.text, back.text_muted,
                                      back.border, back.accent, back.accent_strong, back.on_accent, back.danger,
                                      back.warning}),
                          (std::array{t.background, t.surface, t.surface_raised, t.text, t.text_muted, t.border,
                                      t.accent, t.accent_strong, t.on_accent, t.danger, t.warning}));
            }
        }
    }
}

// A ui keeps the style it was made with, so installing into the context alone would leave the rest
// of this frame in the old look. apply_theme_choice therefore has to renew the style of the ui it
// is given as well.
TEST(ThemeInstall, ApplyingAChoiceRestylesTheRestOfTheFrame) {
    toolkit::test::Frames f;
    // Compact, with motion left on, a dark mode and an accent other than the default, so the
    // result differs from what an empty context would give.
    const ThemeChoice compact{false, false, ThemeMode::Dark, Accent::Teal};
    f.frame([&](const Context& ctx) {
        toolkit::Ui ui = toolkit::Ui::root(ctx);
        quorv_kit::apply_theme_choice(compact, ui);
        EXPECT_EQ(ui.style(), toolkit::current_style(ctx));
        EXPECT_EQ(ui.spacing().interact_size.y, 24.0f);
        const Theme t = quorv_kit::scoped_theme(ui);
        EXPECT_FALSE(t.comfortable);  // compact reads back as comfortable 0
        EXPECT_EQ(t, quorv_kit::theme_from_choice(compact, ctx));
        // The compact flag is also found from the style alone, through the widget height of 24.
        EXPECT_FALSE(quorv_kit::theme_from_style(*ui.style()).comfortable);
    });
    // Kept across frames so that the second frame can be checked for the very same style object.
    const auto installed = toolkit::current_style(f.ctx);
    f.frame([&](const Context& ctx) {
        toolkit::Ui ui = toolkit::Ui::root(ctx);
        quorv_kit::apply_theme_choice(compact, ui);
        EXPECT_EQ(ui.style(), installed);  // the next frame's install is skipped
    });
}

}  // namespace installation

}  // namespace

}  // namespace theme_test
