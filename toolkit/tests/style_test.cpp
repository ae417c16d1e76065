/*
 * Tests how a context picks its style and how a style's overrides rank. The preference chooses a
 * theme, following the system's report while it is System, and each theme has its own shared style
 * object; changing one means copying it, editing the copy and setting it back. The second test
 * works on a lone copy and adds overrides one after another, so its checks rest on the values set
 * before them.
 */
#include "toolkit/style.hpp"

#include <gtest/gtest.h>

#include "test_support/ui_frames.hpp"

namespace style_test {

using namespace toolkit;

TEST(Style, PresetsAreSharedAndThePreferencePicksOne) {
    Context ctx;
    EXPECT_EQ(theme_preference(ctx), ThemePreference::System);
    EXPECT_EQ(current_theme(ctx), Theme::Dark);  // no system report: the fallback
    set_system_theme(ctx, Theme::Light);
    EXPECT_EQ(current_theme(ctx), Theme::Light);
    EXPECT_FALSE(current_style(ctx)->visuals.dark_mode);
    set_theme_preference(ctx, ThemePreference::Dark);
    EXPECT_EQ(current_style(ctx), style_of(ctx, Theme::Dark));  // the same shared object
    EXPECT_EQ(current_style(ctx), default_style(Theme::Dark));

    Style mine = copy_style(current_style(ctx));
    mine.interaction.tooltip_delay = 0.45f;
    // The preference is Dark here, so the copy replaces the dark style alone.
    set_current_style(ctx, std::make_shared<const Style>(mine));
    EXPECT_EQ(style_of(ctx, Theme::Dark)->interaction.tooltip_delay, 0.45f);
    EXPECT_EQ(style_of(ctx, Theme::Light), default_style(Theme::Light));  // untouched
    EXPECT_EQ(default_style(Theme::Dark)->interaction.tooltip_delay, 0.5f);  // presets never change in place

    // A ui starts from the style in effect; its own changes stay with it.
    toolkit::test::Frames f;
    set_theme_preference(f.ctx, ThemePreference::Light);
    f.frame([](const Context& c) {
        Ui ui = Ui::root(c);
        EXPECT_FALSE(ui.visuals().dark_mode);
        ui.style_mut().spacing.item_spacing = {1, 1};
        EXPECT_EQ(ui.item_spacing(), (Vec2{8, 3}));
        EXPECT_EQ(current_style(c)->spacing.item_spacing, (Vec2{8, 3}));
    });
}

TEST(Style, WeakTextFactorAndOverrideFont) {
    Style s = copy_style(default_style(Theme::Dark));
    s.visuals.override_text_color = Color32::from_rgb(200, 100, 50);
    // Alpha is scaled along with the colour: 200, 100, 50 and 255 times 0.6 give 120, 60, 30 and
    // 153.
    EXPECT_EQ(s.visuals.weak_text(), Color32::from_rgba_premultiplied(120, 60, 30, 153));  // the stock 0.6
    s.visuals.weak_text_alpha = 0.5f;
    // 255 times 0.5 is 127.5, which rounds up to 128.
    EXPECT_EQ(s.visuals.weak_text(), Color32::from_rgba_premultiplied(100, 50, 25, 128));
    s.visuals.weak_text_color = Color32::from_gray(9);
    EXPECT_EQ(s.visuals.weak_text(), Color32::from_gray(9));  // an explicit colour wins

    EXPECT_EQ(s.font(TextStyle::Heading).size, 18.0f);
    // The override answers a request for Heading too, with the size of Small.
    s.override_text_style = TextStyle::Small;
    EXPECT_EQ(s.font(TextStyle::Heading).size, 9.0f);
    const FontId mono{15.0f, FontFamily::monospace()};
    s.override_font = mono;
    EXPECT_EQ(s.font(TextStyle::Heading), mono);  // over the override text style too
    EXPECT_EQ(s.font(TextStyle::Body), mono);
}

}  // namespace style_test
