#include "quorv_kit/theme.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <string>

#include "numeric_core/numeric.hpp"
#include "quorv_kit/state.hpp"

namespace quorv_kit {
namespace {

using toolkit::Style;
using toolkit::Visuals;

const Id INSTALLED_THEME = Id::from_text("quorv-theme");

constexpr Color32 rgb(std::uint32_t hex) {
    return Color32::from_rgb(std::uint8_t(hex >> 16), std::uint8_t(hex >> 8), std::uint8_t(hex));
}

// accent_soft's share of the accent over `surface`.
float soft_share(bool dark) { return dark ? 0.14f : 0.08f; }

struct AccentColours {
    Color32 light_accent, light_strong, dark_accent, dark_strong;
};
constexpr std::array<AccentColours, 4> ACCENTS = {{
    {rgb(0x4353FF), rgb(0x3442D4), rgb(0x4F5DF0), rgb(0x94A3FF)},  // blue
    {rgb(0x0B7872), rgb(0x085C58), rgb(0x0F847C), rgb(0x5EEAD4)},  // teal
    {rgb(0xC6480E), rgb(0x9C3608), rgb(0xCC4E12), rgb(0xFDBA74)},  // amber
    {rgb(0x2C2F38), rgb(0x282B34), rgb(0x4C505E), rgb(0xD6DAE4)},  // graphite
}};

// Premultiplied `top` over `bottom`, per channel, saturating.
Color32 over(Color32 top, Color32 bottom) {
    const float keep = float(255 - top.a()) / 255.0f;
    Color32 out;
    for (int i = 0; i < 4; ++i) {
        const int under = int(numeric_core::round_half_away(float(bottom.rgba[i]) * keep));
        out.rgba[i] = std::uint8_t(std::min(under + int(top.rgba[i]), 255));
    }
    return out;
}

// The kit's reading of a style's settings, shared by derivation and following.
Color32 surface_of(const Visuals& v) { return over(v.faint_bg_color, v.panel_fill); }
Color32 border_of(const Visuals& v) { return v.widgets.noninteractive.bg_stroke.color; }
Color32 fill_subtle_of(const Visuals& v) { return v.widgets.hovered.weak_bg_fill; }
bool reduced_motion_of(const Style& s) { return !(s.animation_time > 0.0f); }

}  // namespace

Color32 blend_opaque(Color32 a, Color32 b, float t) {
    const auto ch = [&](int i) {
        return numeric_core::saturating_byte(float(b.rgba[i]) * t + float(a.rgba[i]) * (1.0f - t));
    };
    return Color32::from_rgb(ch(0), ch(1), ch(2));
}

Theme light_theme() {
    Theme t;
    t.background = rgb(0xF8F9FC);
    t.surface = rgb(0xF0F2F7);
    t.surface_raised = rgb(0xFFFFFF);
    t.text = rgb(0x17191F);
    t.text_muted = rgb(0x5C616E);
    t.border = rgb(0xDFE3EC);
    t.accent = rgb(0x4353FF);
    t.accent_strong = rgb(0x3442D4);
    t.on_accent = rgb(0xFFFFFF);
    t.accent_soft = blend_opaque(t.surface, t.accent, soft_share(false));
    t.fill_subtle = rgb(0xE8EBF3);
    t.danger = rgb(0xB91C1C);
    t.success = rgb(0x0A7248);
    t.warning = rgb(0xA44800);
    t.reduced_motion = false;
    t.dark = false;
    t.comfortable = true;
    return t;
}

Theme dark_theme() {
    Theme t;
    t.background = rgb(0x0E0F14);
    t.surface = rgb(0x15171E);
    t.surface_raised = rgb(0x1D202A);
    t.text = rgb(0xF4F5FA);
    t.text_muted = rgb(0x9CA2B2);
    t.border = rgb(0x2D313F);
    t.accent = rgb(0x4F5DF0);
    t.accent_strong = rgb(0x94A3FF);
    t.on_accent = rgb(0xFFFFFF);
    t.accent_soft = blend_opaque(t.surface, t.accent, soft_share(true));
    t.fill_subtle = rgb(0x262A36);
    t.danger = rgb(0xFA786C);
    t.success = rgb(0x34D399);
    t.warning = rgb(0xFBBF24);
    t.reduced_motion = false;
    t.dark = true;
    t.comfortable = true;
    return t;
}

Theme theme_with_accent(Theme theme, Accent accent) {
    // An accent byte past the table (a cast from outside) reads as blue, not past the end.
    const std::size_t row = std::size_t(accent) < ACCENTS.size() ? std::size_t(accent) : 0;
    const AccentColours& a = ACCENTS[row];
    theme.accent = theme.dark ? a.dark_accent : a.light_accent;
    theme.accent_strong = theme.dark ? a.dark_strong : a.light_strong;
    theme.on_accent = Color32::WHITE;
    theme.accent_soft = blend_opaque(theme.surface, theme.accent, soft_share(theme.dark));
    return theme;
}

Theme theme_from_choice(ThemeChoice choice, const toolkit::Context& ctx) {
    bool dark = choice.mode == ThemeMode::Dark;
    if (choice.mode != ThemeMode::Light && choice.mode != ThemeMode::Dark) {
        dark = toolkit::system_theme(ctx) == toolkit::Theme::Dark;
    }
    Theme theme = dark ? dark_theme() : light_theme();
    theme.comfortable = choice.comfortable;
    theme.reduced_motion = choice.reduced_motion;
    return theme_with_accent(theme, choice.accent);
}

std::optional<InstalledTheme> read_installed_theme(const toolkit::Context& ctx) {
    return read_record<InstalledTheme>(ctx, INSTALLED_THEME);
}

void store_installed_theme(const toolkit::Context& ctx, InstalledTheme record) {
    store_record(ctx, INSTALLED_THEME, std::move(record));
}

Theme theme_from_style(const Style& style) {
    const Visuals& v = style.visuals;
    Theme t = v.dark_mode ? dark_theme() : light_theme();
    t.background = v.panel_fill;
    t.surface = surface_of(v);
    t.surface_raised = v.window_fill;
    t.text = v.text_color();
    t.text_muted = v.weak_text();
    t.border = border_of(v);
    t.accent = v.selection.bg_fill;
    t.accent_strong = v.hyperlink_color;
    t.on_accent = v.selection.stroke.color;
    t.accent_soft = over(t.accent.gamma_multiply(soft_share(t.dark)), t.surface);
    t.fill_subtle = fill_subtle_of(v);
    t.danger = v.error_fg_color;
    t.warning = v.warn_fg_color;
    t.reduced_motion = reduced_motion_of(style);
    t.comfortable = style.spacing.interact_size.y >= 28.0f;
    return t;
}

Theme follow_style_changes(const Theme& theme, const Style& old_style, const Style& new_style) {
    if (&old_style == &new_style) return theme;  // the common case: nothing can have changed
    const Visuals& o = old_style.visuals;
    const Visuals& n = new_style.visuals;
    if (o.dark_mode != n.dark_mode) return theme_from_style(new_style);

    Theme t = theme;
    bool surface_again = false;
    if (o.panel_fill != n.panel_fill) {
        t.background = n.panel_fill;
        if (o.faint_bg_color != n.faint_bg_color || !n.faint_bg_color.is_opaque()) {
            t.surface = surface_of(n);
            surface_again = true;
        }
    } else if (o.faint_bg_color != n.faint_bg_color) {
        t.surface = surface_of(n);
        surface_again = true;
    }
    if (o.window_fill != n.window_fill) t.surface_raised = n.window_fill;
    if (o.text_color() != n.text_color()) t.text = n.text_color();
    if (o.weak_text() != n.weak_text()) t.text_muted = n.weak_text();
    if (border_of(o) != border_of(n)) t.border = border_of(n);
    if (o.hyperlink_color != n.hyperlink_color) t.accent_strong = n.hyperlink_color;
    if (o.selection.stroke.color != n.selection.stroke.color) t.on_accent = n.selection.stroke.color;
    if (fill_subtle_of(o) != fill_subtle_of(n)) t.fill_subtle = fill_subtle_of(n);
    if (o.error_fg_color != n.error_fg_color) t.danger = n.error_fg_color;
    if (o.warn_fg_color != n.warn_fg_color) t.warning = n.warn_fg_color;
    if (old_style.animation_time != new_style.animation_time) t.reduced_motion = reduced_motion_of(new_style);
    if (o.selection.bg_fill != n.selection.bg_fill || surface_again) {
        t.accent = n.selection.bg_fill;
        t.accent_soft = blend_opaque(t.surface, t.accent, soft_share(t.dark));
    }
    return t;
}

void tag_scoped_theme(toolkit::UiBuilder& builder, const Theme& theme, std::shared_ptr<const Style> style) {
    builder.tags.insert(SCOPED_THEME_TAG, ScopedTheme{std::move(style), theme});
}

Theme scoped_theme(const toolkit::Ui& ui) {
    const Style& now = *ui.style();
    // Only frames with tags can hold one.
    for (const toolkit::UiStack* s = ui.stack()->tagged; s != nullptr; s = s->parent ? s->parent->tagged : nullptr) {
        const ScopedTheme* scoped = s->tags.get_as<ScopedTheme>(SCOPED_THEME_TAG);
        if (scoped == nullptr) continue;
        return scoped->style ? follow_style_changes(scoped->theme, *scoped->style, now) : scoped->theme;
    }
    // Read where it is kept: a copy of the record would copy its style's
    // shared pointer, two atomic counts for each of a frame's hundred calls.
    const std::optional<Theme> installed = ui.ctx().data([&](const toolkit::IdTypeMap& d) -> std::optional<Theme> {
        const InstalledTheme* record = d.get_temp_ptr<InstalledTheme>(INSTALLED_THEME);
        if (record == nullptr) return std::nullopt;
        return record->style ? follow_style_changes(record->theme, *record->style, now) : record->theme;
    });
    return installed ? *installed : theme_from_style(now);
}

Theme context_theme(const toolkit::Context& ctx) {
    // The record and the style in force, under one lock.
    auto [installed, now] = ctx.read([](const toolkit::ContextState& s) {
        return std::pair{s.data.get_temp<InstalledTheme>(INSTALLED_THEME),
                         toolkit::theme_in_effect(s) == toolkit::Theme::Dark ? s.memory.dark_style : s.memory.light_style};
    });
    if (!installed) return now ? theme_from_style(*now) : light_theme();
    if (!installed->style || !now) return installed->theme;
    return follow_style_changes(installed->theme, *installed->style, *now);
}

// --- Installation into the toolkit style ------------------------------------------

namespace {

using toolkit::CornerRadius;
using toolkit::Stroke;
using toolkit::WidgetVisuals;

WidgetVisuals themed(Color32 fill, Color32 weak_fill, Stroke bg, Stroke fg) {
    return {fill, weak_fill, bg, CornerRadius::same(6), fg, 0.0f};
}

}  // namespace

void apply_theme_visuals(const Theme& t, toolkit::Style& style) {
    const bool dark = t.dark;
    toolkit::Visuals& v = style.visuals;
    v = dark ? toolkit::Visuals::dark() : toolkit::Visuals::light();
    v.override_text_color = t.text;
    v.weak_text_color = t.text_muted;
    v.text_edit_bg_color = t.surface_raised;
    v.text_alpha_from_coverage = toolkit::AlphaFromCoverage::Linear;
    v.faint_bg_color = t.surface;
    v.extreme_bg_color = t.surface_raised;
    v.window_fill = t.surface_raised;
    v.panel_fill = t.background;
    v.window_stroke = {1.0f, t.border};
    v.window_corner_radius = CornerRadius::same(10);
    v.menu_corner_radius = CornerRadius::same(10);
    const Color32 shadow = Color32::from_black_alpha(dark ? 150 : 38);
    const std::uint8_t blur = dark ? 36 : 30;
    v.window_shadow = {{0, 10}, blur, 0, shadow};
    v.popup_shadow = {{0, std::int8_t(dark ? 14 : 10)}, blur, 0, shadow};
    v.selection = {t.accent, {1.0f, t.on_accent}};
    v.hyperlink_color = t.accent_strong;
    v.error_fg_color = t.danger;
    v.warn_fg_color = t.warning;
    v.focus_stroke = {1.5f, t.accent_strong};
    v.secondary_highlight = {1.0f, t.text_muted};
    v.text_cursor.stroke = {1.5f, t.accent_strong};
    v.slider_trailing_fill = true;
    // One factor for every disabled look: kit widgets drawn "at 45 %" rely on it.
    v.disabled_alpha = DISABLED_OPACITY;

    // Non-interactive widgets keep the stock fills and corner radius.
    v.widgets.noninteractive.bg_stroke = {1.0f, t.border};
    v.widgets.noninteractive.fg_stroke = {1.0f, t.text};
    v.widgets.inactive = themed(t.surface, blend_opaque(t.surface, t.fill_subtle, 0.35f),
                                {1.0f, blend_opaque(t.surface, t.border, 0.55f)}, {1.25f, t.text});
    v.widgets.hovered = themed(blend_opaque(t.surface, t.accent, dark ? 0.14f : 0.06f),
                               blend_opaque(t.surface_raised, t.accent, dark ? 0.14f : 0.07f),
                               {1.0f, blend_opaque(t.border, t.accent, 0.55f)}, {1.5f, t.accent_strong});
    v.widgets.active = themed(t.accent_soft, t.accent_soft, {1.0f, t.accent}, {1.5f, t.accent_strong});
    v.widgets.open = v.widgets.active;

    toolkit::Spacing& sp = style.spacing;
    sp.menu_margin = toolkit::Margin::same(5.0f);
    sp.slider_rail_height = 3.0f;
    sp.scroll = toolkit::ScrollStyle{};
    sp.scroll.floating = true;
    sp.scroll.bar_width = 10.0f;
    sp.scroll.handle_min_length = 12.0f;
    sp.scroll.bar_inner_margin = 4.0f;
    sp.scroll.bar_outer_margin = 0.0f;
    sp.scroll.floating_width = 2.0f;
    sp.scroll.floating_allocated_width = 6.0f;
    sp.scroll.foreground_color = false;
    sp.scroll.dormant_background_opacity = 1.0f;
    sp.scroll.active_background_opacity = 1.0f;
    sp.scroll.interact_background_opacity = 0.6f;
    sp.scroll.dormant_handle_opacity = 1.0f;
    sp.scroll.active_handle_opacity = 1.0f;
    sp.scroll.interact_handle_opacity = 0.6f;
    style.interaction.tooltip_delay = 0.45f;

    const bool roomy = t.comfortable;
    sp.item_spacing = roomy ? toolkit::Vec2{8, 8} : toolkit::Vec2{6, 4};
    sp.button_padding = roomy ? toolkit::Vec2{10, 5} : toolkit::Vec2{8, 3};
    sp.interact_size.y = roomy ? 28.0f : 24.0f;
    sp.icon_width = roomy ? 16.0f : 14.0f;
    sp.icon_width_inner = roomy ? 10.0f : 8.0f;
    sp.icon_spacing = roomy ? 8.0f : 6.0f;

    if (t.reduced_motion) {
        style.animation_time = 0.0f;
        style.scroll_animation = {std::numeric_limits<float>::infinity(), {0.0f, 0.0f}};
    } else {
        style.animation_time = 0.14f;
        style.scroll_animation = {1000.0f, {0.1f, 0.3f}};
    }
}

void store_theme_state(const toolkit::Context& ctx, bool light) {
    const std::shared_ptr<const toolkit::Style> now = toolkit::current_style(ctx);
    const toolkit::TextSettings carried = now ? toolkit::text_settings_of(*now) : toolkit::TextSettings{};
    toolkit::set_theme_preference(ctx, carried, light ? toolkit::ThemePreference::Light : toolkit::ThemePreference::Dark);
}

void install_theme(const Theme& theme, const toolkit::Context& ctx) {
    // The skip test: one read of the record and the style in force.
    const bool unchanged = ctx.read([&](const toolkit::ContextState& s) {
        const bool dark = toolkit::theme_in_effect(s) == toolkit::Theme::Dark;
        const auto& now = dark ? s.memory.dark_style : s.memory.light_style;
        const std::optional<InstalledTheme> record = s.data.get_temp<InstalledTheme>(INSTALLED_THEME);
        return dark == theme.dark && record && record->theme == theme && record->style == now;
    });
    if (unchanged) return;
    toolkit::Style copy = toolkit::copy_style(toolkit::current_style(ctx));
    apply_theme_visuals(theme, copy);
    store_theme_state(ctx, !theme.dark);
    auto installed = std::make_shared<const toolkit::Style>(std::move(copy));
    toolkit::set_current_style(ctx, installed);
    store_installed_theme(ctx, {std::move(installed), theme});
}

void apply_theme_choice(ThemeChoice choice, toolkit::Ui& ui) {
    install_theme(theme_from_choice(choice, ui.ctx()), ui.ctx());
    ui.set_style(toolkit::current_style(ui.ctx()));
}

}  // namespace quorv_kit
