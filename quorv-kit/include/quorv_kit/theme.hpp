#pragma once
// The kit's theme record: the named colours and flags every kit widget paints
// from, and the installed-theme record kept in the state store. The palettes,
// accents, scoped themes and the installation into the toolkit style build on
// this record.

#include <memory>
#include <optional>

#include "toolkit/color.hpp"
#include "toolkit/context.hpp"
#include "toolkit/style.hpp"

namespace quorv_kit {

using toolkit::Color32;

struct Theme {
    Color32 background;
    Color32 surface;
    Color32 surface_raised;
    Color32 text;
    Color32 text_muted;
    Color32 border;
    Color32 accent;
    Color32 accent_strong;
    Color32 on_accent;
    Color32 accent_soft;
    Color32 fill_subtle;
    Color32 danger;
    Color32 success;
    Color32 warning;
    bool reduced_motion = false;
    bool dark = false;
    bool comfortable = false;

    friend bool operator==(const Theme&, const Theme&) = default;
};

// Under the fixed id "quorv-theme": the style the theme produced (shared, not
// copied) and the theme itself. Temporary.
struct InstalledTheme {
    std::shared_ptr<const toolkit::Style> style;
    Theme theme;
};

std::optional<InstalledTheme> read_installed_theme(const toolkit::Context& ctx);
void store_installed_theme(const toolkit::Context& ctx, InstalledTheme record);

// The theme in force for the context; never fails. For now the installed
// theme, or the default record when none was installed; following later style
// edits and deriving a theme from a foreign style come with the palettes.
Theme context_theme(const toolkit::Context& ctx);

}  // namespace quorv_kit
