#pragma once
// The application's colours on top of the kit's theme: its overrides of some
// theme colours (and of the amber accent), the window backdrop, the module
// catalog's "#rrggbb" accent texts, readable ink on a background, the weight
// that makes muted text as distinct on any surface as in the dark palette,
// and areas drawn in a theme of their own.
#include <memory>
#include <string_view>
#include <utility>

#include "brontavale/storage/theme_words.hpp"
#include "quorv_kit/theme.hpp"
#include "toolkit/color.hpp"
#include "toolkit/context.hpp"
#include "toolkit/ui.hpp"

namespace brontavale {

using toolkit::Color32;

// The kit's theme with the application's colours: background, surface,
// surface_raised, border (and fill_subtle when dark) always; accent,
// accent_strong, on_accent and accent_soft only for the amber accent.
quorv_kit::Theme app_theme(quorv_kit::Theme kit_theme, brontavale::storage::Accent accent);

// The kit's theme for the choice with the application's colours, installed
// (the kit skips an unchanged theme). Every frame runs it, so the overrides
// stay in force.
void apply_app_theme(const toolkit::Context& ctx, brontavale::storage::ThemeChoice choice);
// At start: the kit's fonts (the CJK face only when it is found already or
// the language needs it; complete_kit_fonts adds it later), then
// apply_app_theme. Without the kit's faces the toolkit's own draw the texts.
void install_app_theme(const toolkit::Context& ctx, brontavale::storage::ThemeChoice choice);

// #0d0e12 dark, #f1f3f7 light.
Color32 window_backdrop_color(bool dark);
// Fills the whole screen with the backdrop, beneath everything.
void paint_window_backdrop(const toolkit::Context& ctx, bool dark);

// Colour used for any accent text that is not "#" (optional) and six hex digits.
inline constexpr Color32 FALLBACK_ACCENT = Color32::from_rgb(0x2d, 0xd4, 0xbf);
// "#38bdf8" or "38bdf8" as an opaque colour; anything else the fallback.
Color32 parse_hex_color(std::string_view text);

// WCAG contrast ratio of two colours' red, green and blue (alpha ignored).
float contrast_ratio(Color32 a, Color32 b);
// The ink when it reaches 4.5 against the background; else the ink moved
// 15 % at a time toward black (a background of luminance above 0.4) or white
// until it does or stops changing, opaque.
Color32 contrast_text_color(Color32 ink, Color32 background);

struct MutedMix {
    float factor = 1.0f;  // weight of text_muted mixed into surface
    float ratio = 1.0f;   // the reference mix's contrast on its surface
};
// The smallest weight from 0.4 in steps of 0.02 (at most 1) at which the mix
// of text_muted into surface is as distinct from the surface as #9ca2b2 mixed
// into #15171e at 0.4 is from #15171e.
MutedMix muted_mix_factor(const quorv_kit::Theme& theme);

// Runs content(child) in a child area whose style is the ui's with `theme`
// applied, tagged so every widget inside reads that theme.
template <class F>
void themed_area(toolkit::Ui& ui, const quorv_kit::Theme& theme, F&& content) {
    auto style = toolkit::shared_style_copy(ui.style());
    quorv_kit::apply_theme_visuals(theme, *style);
    toolkit::UiBuilder builder;
    builder.style = style;
    quorv_kit::tag_scoped_theme(builder, theme, std::move(style));
    ui.scope_builder(std::move(builder), [&](toolkit::Ui& child) { content(child); });
}

}  // namespace brontavale
