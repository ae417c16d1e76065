#pragma once
// The kit's theme: the named colours and flags every kit widget paints from,
// its light and dark palettes with four accents, the theme that applies to a
// ui (a scoped theme of an enclosing area, else the installed theme, else one
// derived from the toolkit style), and the installation of a theme into the
// toolkit style so that the toolkit's own widgets look alike.
//
// UI thread only. The lookups allocate nothing and take the context lock once.

#include <memory>
#include <optional>
#include <string_view>
#include <utility>

#include "quorv_kit/theme_choice.hpp"
#include "toolkit/color.hpp"
#include "toolkit/context.hpp"
#include "toolkit/style.hpp"
#include "toolkit/ui.hpp"

namespace quorv_kit {

using toolkit::Color32;

// The opacity of everything disabled: a disabled region (through the style the
// theme installs) and a disabled control inside an enabled region alike. A
// control in a disabled region is faded by the region alone, never twice.
inline constexpr float DISABLED_OPACITY = 0.45f;

// Fourteen colours (premultiplied; the palettes' are all opaque) and three flags.
struct Theme {
    Color32 background;      // window and panel background
    Color32 surface;         // cards, fields, inactive controls
    Color32 surface_raised;  // popups, text-entry background, windows
    Color32 text;
    Color32 text_muted;  // secondary text, hints
    Color32 border;      // borders and separators
    Color32 accent;      // accent fill, selection
    Color32 accent_strong;  // accent text, links, focus and cursor strokes
    Color32 on_accent;      // text and strokes on the accent
    Color32 accent_soft;    // accent-tinted fill of pressed and open controls
    Color32 fill_subtle;    // fills of hovered and inactive controls
    Color32 danger;
    Color32 success;
    Color32 warning;
    bool reduced_motion = false;  // animations jump to their end
    bool dark = false;
    bool comfortable = false;  // false: compact density

    friend bool operator==(const Theme&, const Theme&) = default;
};

// Per red, green and blue round(b t + a (1 - t)) in float, half away from
// zero, clamped to 0..255; alpha 255.
Color32 blend_opaque(Color32 a, Color32 b, float t);

// The palettes with the blue accent, comfortable, motion on.
Theme light_theme();
Theme dark_theme();
// The accent's colours for the theme's `dark` flag, white on it, and
// `accent_soft` blended again over `surface` (0.08 light, 0.14 dark).
Theme theme_with_accent(Theme theme, Accent accent);
// The palette of the mode (System: dark only when the context reports a dark
// system appearance; light when it reports light or nothing), the density and
// motion flags, then the accent.
Theme theme_from_choice(ThemeChoice choice, const toolkit::Context& ctx);

// Under the fixed id "quorv-theme": the style the installation produced
// (shared, not copied) and the theme itself. Temporary; absent until the
// first install.
struct InstalledTheme {
    std::shared_ptr<const toolkit::Style> style;
    Theme theme;
};

std::optional<InstalledTheme> read_installed_theme(const toolkit::Context& ctx);
void store_installed_theme(const toolkit::Context& ctx, InstalledTheme record);

// What an area's "quorv-scoped-theme" tag carries: the style in force when the
// tag was attached, and the theme for everything inside the area.
struct ScopedTheme {
    std::shared_ptr<const toolkit::Style> style;
    Theme theme;
};
inline constexpr std::string_view SCOPED_THEME_TAG = "quorv-scoped-theme";

// A theme read off a style the kit did not make (a dark style gives a theme
// on the dark palette; `success` is always the palette's).
Theme theme_from_style(const toolkit::Style& style);
// The theme recorded with `old_style`, patched where `new_style` changed a
// setting the theme was read from; a flip between dark and light derives the
// theme afresh from the new style.
Theme follow_style_changes(const Theme& theme, const toolkit::Style& old_style, const toolkit::Style& new_style);

// The theme that applies to the ui: the innermost enclosing area with a
// scoped-theme tag (a tag of that name holding another type is ignored), else
// the installed theme, else one derived from the ui's style; each followed to
// the ui's current style (a tag or record without a style is taken as it is).
Theme scoped_theme(const toolkit::Ui& ui);
// As scoped_theme without a ui: the installed theme followed to the
// context's style, else one derived from it.
Theme context_theme(const toolkit::Context& ctx);

// Adds the "quorv-scoped-theme" tag with {style, theme} to a child's builder.
void tag_scoped_theme(toolkit::UiBuilder& builder, const Theme& theme, std::shared_ptr<const toolkit::Style> style);

// Runs `content(child)` in a child area of the ui tagged with {style, theme},
// and returns what the content returns.
template <class F>
auto with_scoped_theme(toolkit::Ui& ui, const Theme& theme, std::shared_ptr<const toolkit::Style> style,
                       F&& content) {
    toolkit::UiBuilder builder;
    tag_scoped_theme(builder, theme, std::move(style));
    auto result = ui.scope_builder(std::move(builder), std::forward<F>(content));
    if constexpr (requires { result.inner; }) {
        return std::move(result.inner);
    }
}

// --- Installation into the toolkit style ------------------------------------------

// Pushes the theme into a copy of the context's style, makes the copy the
// context's style for the matching dark or light preference, and records it
// under "quorv-theme". Skipped, at the cost of one comparison, when the
// preference already matches and the record holds this very theme with the
// very style object the context holds now.
void install_theme(const Theme& theme, const toolkit::Context& ctx);
// theme_from_choice, install_theme, and the ui's own style reference replaced
// by the context's new style so the rest of the frame draws with it.
void apply_theme_choice(ThemeChoice choice, toolkit::Ui& ui);
// Writes the theme into a toolkit style: stock dark or light visuals with the
// theme's colours, strokes, radii and shadows, the density's spacing and
// sizes, the motion settings, scroll bars and tooltip delay, and the disabled
// opacity 0.45. The text styles and their overrides are carried over.
void apply_theme_visuals(const Theme& theme, toolkit::Style& style);
// The toolkit's preference becomes light or dark, and both of its presets
// take the current style's text settings.
void store_theme_state(const toolkit::Context& ctx, bool light);

}  // namespace quorv_kit
