/*
 * Sets the application's colours over the kit's themes and holds the contrast arithmetic that
 * keeps text readable on them. A theme choice is turned into a kit theme, recoloured by app_theme
 * and handed back to the kit. The contrast helpers build on one luminance ratio: one darkens or
 * lightens an ink until it reads on its background, the other finds how far muted text can fade.
 * They keep no state between calls.
 */
#include "brontavale/views/palette.hpp"

#include <algorithm>
#include <cmath>

#include "fx_core/numeric.hpp"
#include "quorv_kit/color.hpp"
#include "quorv_kit/fonts.hpp"
#include "toolkit/input_state.hpp"
#include "toolkit/painter.hpp"

namespace brontavale {
namespace {


constexpr Color32 rgb(std::uint32_t hex) {
    return Color32::from_rgb(std::uint8_t(hex >> 16), std::uint8_t(hex >> 8), std::uint8_t(hex));
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::uint8_t to_byte(float v) {
    return std::uint8_t(std::clamp(fx_core::round_half_away(v), 0.0f, 255.0f));
}

// Each channel a·w + b·(1 − w), opaque.
Color32 weighted_mix(Color32 a, Color32 b, float w) {
    const auto ch = [&](int i) {
        // The cast truncates where to_byte rounds: 162 over 23 at weight 0.4 is 64.8 + 13.8 =
        // 78.6, stored as 78.
        return std::uint8_t(std::clamp(float(a.rgba[i]) * w + float(b.rgba[i]) * (1.0f - w), 0.0f, 255.0f));
    };
    return Color32::from_rgb(ch(0), ch(1), ch(2));
}

}  // namespace

// Works on a copy of the kit theme and replaces just the fields set here. Light themes keep the
// kit's fill_subtle, and accents other than Amber keep the accent fields they came with.
quorv_kit::Theme app_theme(quorv_kit::Theme t, brontavale::storage::Accent accent) {
    if (t.dark) {
        t.background = rgb(0x0c0f14);
        t.surface = rgb(0x13171e);
        t.surface_raised = rgb(0x1b2029);
        t.border = rgb(0x2c3442);
        t.fill_subtle = rgb(0x232935);
    } else {
        t.background = rgb(0xf5f6f9);
        t.surface = rgb(0xeceff4);
        t.surface_raised = rgb(0xffffff);
        t.border = rgb(0xd6dce6);
    }
    if (accent == brontavale::storage::Accent::Amber) {
        t.accent = rgb(0xc2580c);
        t.accent_strong = t.dark ? rgb(0xfbbf24) : rgb(0x9a3412);
        t.on_accent = rgb(0xffffff);
        t.accent_soft = t.dark ? rgb(0x2c2116) : rgb(0xfaeee0);
    }
    return t;
}

void apply_app_theme(const toolkit::Context& ctx, brontavale::storage::ThemeChoice choice) {
    quorv_kit::install_theme(app_theme(quorv_kit::theme_from_choice(choice, ctx), choice.accent), ctx);
}

void install_app_theme(const toolkit::Context& ctx, brontavale::storage::ThemeChoice choice) {
    (void)quorv_kit::register_kit_fonts_at_start(ctx);
    apply_app_theme(ctx, choice);
}

Color32 window_backdrop_color(bool dark) { return dark ? rgb(0x0d0e12) : rgb(0xf1f3f7); }

void paint_window_backdrop(const toolkit::Context& ctx, bool dark) {
    const toolkit::Painter painter = toolkit::layer_painter(ctx, toolkit::LayerId::background());
    const toolkit::Rect screen = ctx.input([](const toolkit::InputState& i) { return i.screen_rect; });
    painter.rect_filled(screen, toolkit::CornerRadius{}, window_backdrop_color(dark));
}

// The order of the arguments does not matter. The 0.05 keeps the divisor above zero, so black
// against white gives 1.05 / 0.05 = 21.
float contrast_ratio(Color32 a, Color32 b) {
    const float la = quorv_kit::relative_luminance(a);
    const float lb = quorv_kit::relative_luminance(b);
    return (std::max(la, lb) + 0.05f) / (std::min(la, lb) + 0.05f);
}

// Accepts six hex digits in either case after at most one '#'; "#fbbf24" gives 251, 191, 36. Other
// lengths or a bad digit give the fallback, never a partly read colour.
Color32 parse_hex_color(std::string_view text) {
    constexpr Color32 FALLBACK = FALLBACK_ACCENT;
    if (text.starts_with('#')) text.remove_prefix(1);
    if (text.size() != 6) return FALLBACK;
    std::uint8_t channels[3];
    for (int i = 0; i < 3; ++i) {
        const int hi = hex_digit(text[std::size_t(2 * i)]);
        const int lo = hex_digit(text[std::size_t(2 * i + 1)]);
        if (hi < 0 || lo < 0) return FALLBACK;
        channels[i] = std::uint8_t(hi * 16 + lo);
    }
    return Color32::from_rgb(channels[0], channels[1], channels[2]);
}

Color32 contrast_text_color(Color32 ink, Color32 background) {
    const float target = quorv_kit::relative_luminance(background) > 0.4f ? 0.0f : 255.0f;
    // Each step moves every channel 15 % of the way, so the walk ends at the
    // target colour (or earlier) within a few dozen steps.
    while (contrast_ratio(ink, background) < 4.5f) {
        const Color32 next = Color32::from_rgb(to_byte(float(ink.r()) * 0.85f + target * 0.15f),
                                               to_byte(float(ink.g()) * 0.85f + target * 0.15f),
                                               to_byte(float(ink.b()) * 0.85f + target * 0.15f));
        // Rounding can hold a channel short of the target: 252 moving to 255 gives 252.45, which
        // is 252 again. Without this exit a ratio still under 4.5 would loop forever.
        if (next == ink) return next;
        ink = next;
    }
    return ink;
}

// Takes the contrast of a fixed dark pair mixed at 0.4 as the goal, then raises the weight in
// steps of 0.02 until this theme's muted text reaches it. If no step below 1 does, the text stays
// unfaded at 1.
MutedMix muted_mix_factor(const quorv_kit::Theme& theme) {
    const Color32 reference_surface = Color32::from_rgb(0x15, 0x17, 0x1e);
    const float wanted = contrast_ratio(weighted_mix(Color32::from_rgb(0x9c, 0xa2, 0xb2), reference_surface, 0.4f),
                                        reference_surface);
    float w = 0.4f;
    while (w < 1.0f) {
        if (contrast_ratio(weighted_mix(theme.text_muted, theme.surface, w), theme.surface) >= wanted) return {w, wanted};
        w = std::min(w + 0.02f, 1.0f);
    }
    return {1.0f, wanted};
}

}  // namespace brontavale
