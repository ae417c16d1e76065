#include "quorv_kit/theme.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

using quorv_kit::Accent;
using quorv_kit::Theme;
using quorv_kit::ThemeChoice;
using quorv_kit::ThemeMode;
using toolkit::Color32;

constexpr Color32 rgb(std::uint32_t hex) {
    return Color32::from_rgb(std::uint8_t(hex >> 16), std::uint8_t(hex >> 8), std::uint8_t(hex));
}

std::string hex(Color32 c) {
    char s[16];
    std::snprintf(s, sizeof s, "%02X%02X%02X/%u", c.r(), c.g(), c.b(), unsigned(c.a()));
    return s;
}

TEST(Theme, PalettesArePinned) {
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
    EXPECT_EQ((std::array{light.reduced_motion, light.dark, light.comfortable}), (std::array{false, false, true}));
    EXPECT_EQ((std::array{dark.reduced_motion, dark.dark, dark.comfortable}), (std::array{false, true, true}));
}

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
            EXPECT_EQ(t.accent_soft, quorv_kit::blend_opaque(t.surface, t.accent, dark ? 0.14f : 0.08f));
            EXPECT_EQ(t.surface, base.surface);
        }
    }
    // Teal over the light surface by hand: round(11 .08 + 240 .92) = 222, then 232 and 236.
    EXPECT_EQ(hex(quorv_kit::theme_with_accent(quorv_kit::light_theme(), Accent::Teal).accent_soft), hex(rgb(0xDEE8EC)));
}

TEST(Theme, BlendOpaqueRoundsHalfAwayAndIsAlwaysOpaque) {
    const Color32 a = Color32::from_rgba_premultiplied(0, 10, 255, 0);
    const Color32 b = Color32::from_rgba_premultiplied(255, 11, 0, 128);
    EXPECT_EQ(quorv_kit::blend_opaque(a, b, 0.5f), Color32::from_rgb(128, 11, 128));  // 127.5, 10.5, 127.5
    EXPECT_EQ(quorv_kit::blend_opaque(a, b, 0.0f), Color32::from_rgb(0, 10, 255));
    EXPECT_EQ(quorv_kit::blend_opaque(a, b, 1.0f), Color32::from_rgb(255, 11, 0));
    EXPECT_EQ(quorv_kit::blend_opaque(a, b, 2.0f), Color32::from_rgb(255, 12, 0));  // clamped to 0..255
}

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
        toolkit::Context ctx;
        toolkit::set_system_theme(ctx, c.system);
        const Theme t = quorv_kit::theme_from_choice(ThemeChoice{false, true, c.mode, Accent::Amber}, ctx);
        Theme want = quorv_kit::theme_with_accent(c.dark ? quorv_kit::dark_theme() : quorv_kit::light_theme(), Accent::Amber);
        want.comfortable = false;
        want.reduced_motion = true;
        EXPECT_EQ(t, want);
    }
    // The default choice: system, comfortable, motion on, blue.
    toolkit::Context ctx;
    EXPECT_EQ(quorv_kit::theme_from_choice(ThemeChoice{}, ctx), quorv_kit::light_theme());
}

}  // namespace
