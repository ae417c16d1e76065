/*
 * Supplies the built-in dark and light looks and reads or replaces the styles and theme choice
 * kept in a context. Which style is current follows from theme_in_effect, evaluated inside the
 * same read or write that uses the result. Styles are shared as pointers to const, so a change
 * swaps in a new object and holders of the old one keep a consistent style.
 */
#include "toolkit/style.hpp"

#include <utility>

#include "toolkit/context.hpp"
#include "block_recycler.hpp"

namespace toolkit {
namespace {

Color32 gray(std::uint8_t l) { return Color32::from_gray(l); }

Widgets dark_widgets() {
    Widgets w;
    // These values are positional, so reordering the fields of the widget type would silently
    // shift them here and in the light set.
    w.noninteractive = {gray(27), gray(27), {1.0f, gray(60)}, CornerRadius::same(2), {1.0f, gray(140)}, 0.0f};
    w.inactive = {gray(60), gray(45), {}, CornerRadius::same(2), {1.0f, gray(180)}, 0.0f};
    w.hovered = {gray(70), gray(70), {1.0f, gray(150)}, CornerRadius::same(3), {1.5f, gray(240)}, 1.0f};
    w.active = {gray(55), gray(55), {1.0f, Color32::WHITE}, CornerRadius::same(2), {2.0f, Color32::WHITE}, 1.0f};
    w.open = {gray(45), gray(27), {1.0f, gray(60)}, CornerRadius::same(2), {1.0f, gray(210)}, 0.0f};
    return w;
}

Widgets light_widgets() {
    Widgets w;
    w.noninteractive = {gray(248), gray(248), {1.0f, gray(190)}, CornerRadius::same(2), {1.0f, gray(80)}, 0.0f};
    w.inactive = {gray(230), gray(230), {}, CornerRadius::same(2), {1.0f, gray(60)}, 0.0f};
    w.hovered = {gray(220), gray(220), {1.0f, gray(105)}, CornerRadius::same(3), {1.5f, Color32::BLACK}, 1.0f};
    w.active = {gray(165), gray(165), {1.0f, Color32::BLACK}, CornerRadius::same(2), {2.0f, Color32::BLACK}, 1.0f};
    w.open = {gray(220), gray(220), {1.0f, gray(160)}, CornerRadius::same(2), {1.0f, Color32::BLACK}, 0.0f};
    return w;
}

}  // namespace

// Starts from a default Visuals, so a field not assigned here keeps its default.
Visuals Visuals::dark() {
    Visuals v;
    v.dark_mode = true;
    v.widgets = dark_widgets();
    v.selection = {Color32::from_rgb(0, 92, 128), {1.0f, Color32::from_rgb(192, 222, 255)}};
    v.hyperlink_color = Color32::from_rgb(90, 170, 255);
    v.faint_bg_color = gray(5);
    v.extreme_bg_color = gray(10);
    v.code_bg_color = gray(64);
    v.warn_fg_color = Color32::from_rgb(255, 143, 0);
    v.error_fg_color = Color32::from_rgb(255, 0, 0);
    v.window_shadow = {{10, 20}, 15, 0, Color32::from_black_alpha(96)};
    // The window and panel fills repeat the gray of the noninteractive widgets, 27 here and 248 in
    // the light look; change them together to keep the surfaces matching.
    v.window_fill = gray(27);
    v.window_stroke = {1.0f, gray(60)};
    v.panel_fill = gray(27);
    v.popup_shadow = {{6, 10}, 8, 0, Color32::from_black_alpha(96)};
    // The focus stroke and text cursor share the selection stroke's colour, in both looks.
    v.focus_stroke = {1.5f, Color32::from_rgb(192, 222, 255)};
    v.secondary_highlight = {1.0f, gray(140)};
    v.text_cursor.stroke = {2.0f, Color32::from_rgb(192, 222, 255)};
    return v;
}

Visuals Visuals::light() {
    Visuals v;
    v.dark_mode = false;
    v.widgets = light_widgets();
    v.selection = {Color32::from_rgb(144, 209, 255), {1.0f, Color32::from_rgb(0, 83, 125)}};
    v.hyperlink_color = Color32::from_rgb(0, 155, 255);
    v.faint_bg_color = gray(245);
    v.extreme_bg_color = gray(255);
    v.code_bg_color = gray(230);
    v.warn_fg_color = Color32::from_rgb(255, 100, 0);
    v.error_fg_color = Color32::from_rgb(255, 0, 0);
    // Same offset and blur as in the dark look, but with alpha 25 instead of 96.
    v.window_shadow = {{10, 20}, 15, 0, Color32::from_black_alpha(25)};
    v.window_fill = gray(248);
    v.window_stroke = {1.0f, gray(190)};
    v.panel_fill = gray(248);
    v.popup_shadow = {{6, 10}, 8, 0, Color32::from_black_alpha(25)};
    v.focus_stroke = {1.5f, Color32::from_rgb(0, 83, 125)};
    v.secondary_highlight = {1.0f, gray(80)};
    v.text_cursor.stroke = {2.0f, Color32::from_rgb(0, 83, 125)};
    return v;
}

TextStyleMap Style::default_text_styles() {
    return {
        {TextStyle::Small, {9.0f, FontFamily::proportional()}},
        {TextStyle::Body, {12.5f, FontFamily::proportional()}},
        {TextStyle::Monospace, {12.0f, FontFamily::monospace()}},
        {TextStyle::Button, {12.5f, FontFamily::proportional()}},
        {TextStyle::Heading, {18.0f, FontFamily::proportional()}},
    };
}

// override_font beats everything; otherwise override_text_style replaces the requested style
// before the lookup. With the default table, asking for Heading under an override of Small gives
// the 9.0 font. A style missing from the table gives a default FontId.
FontId Style::font(TextStyle ts) const {
    if (override_font) return *override_font;
    const auto it = text_styles.find(override_text_style.value_or(ts));
    return it != text_styles.end() ? it->second : FontId{};
}

// Both presets are built on the first call, whichever theme is asked for, and later calls return
// the same objects. Initialisation of local statics is thread-safe, so first calls may race.
std::shared_ptr<const Style> default_style(Theme theme) {
    static const std::shared_ptr<const Style> dark = [] {
        Style s;
        s.visuals = Visuals::dark();
        return std::make_shared<const Style>(std::move(s));
    }();
    static const std::shared_ptr<const Style> light = [] {
        Style s;
        s.visuals = Visuals::light();
        return std::make_shared<const Style>(std::move(s));
    }();
    return theme == Theme::Dark ? dark : light;
}

// Takes the state rather than the context, so it can be used inside a read or write already under
// way. An explicit preference wins; System uses the reported system theme, or the fallback while
// none is reported.
Theme theme_in_effect(const ContextState& s) {
    switch (s.memory.theme_preference) {
        case ThemePreference::Dark: return Theme::Dark;
        case ThemePreference::Light: return Theme::Light;
        case ThemePreference::System: break;
    }
    return s.memory.system_theme.value_or(s.memory.fallback_theme);
}

Theme current_theme(const Context& ctx) {
    return ctx.read([](const ContextState& s) { return theme_in_effect(s); });
}

// Theme and style are read in one go, so a theme change cannot fall between them.
std::shared_ptr<const Style> current_style(const Context& ctx) {
    return ctx.read([](const ContextState& s) {
        return theme_in_effect(s) == Theme::Dark ? s.memory.dark_style : s.memory.light_style;
    });
}

std::shared_ptr<const Style> style_of(const Context& ctx, Theme theme) {
    return ctx.read([&](const ContextState& s) { return theme == Theme::Dark ? s.memory.dark_style : s.memory.light_style; });
}

// Replaces one theme's style whether or not that theme is in effect. A null style is ignored,
// leaving the old one in place.
void set_style_of(const Context& ctx, Theme theme, std::shared_ptr<const Style> style) {
    if (!style) return;
    // The old reference is released after the lock: painters may still hold it.
    std::shared_ptr<const Style> old = ctx.write([&](ContextState& s) {
        // The exchange hands the old pointer out of the lambda, so if it was the last reference
        // the style is destroyed outside the lock.
        return std::exchange(theme == Theme::Dark ? s.memory.dark_style : s.memory.light_style, std::move(style));
    });
}

// The theme is decided within the write itself, so the style lands in the slot that is in effect
// at that moment. The other theme's style stays as it was.
void set_current_style(const Context& ctx, std::shared_ptr<const Style> style) {
    if (!style) return;
    std::shared_ptr<const Style> old = ctx.write([&](ContextState& s) {
        return std::exchange(theme_in_effect(s) == Theme::Dark ? s.memory.dark_style : s.memory.light_style, std::move(style));
    });
}

ThemePreference theme_preference(const Context& ctx) {
    return ctx.read([](const ContextState& s) { return s.memory.theme_preference; });
}

void set_theme_preference(const Context& ctx, ThemePreference preference) {
    ctx.write([&](ContextState& s) { s.memory.theme_preference = preference; });
}

// Gathers the fields that set_text_settings writes back. The two must cover the same fields, or
// carrying settings between presets would lose some.
TextSettings text_settings_of(const Style& style) {
    return {style.text_styles, style.override_text_style, style.override_font};
}

void set_text_settings(Style& style, const TextSettings& settings) {
    style.text_styles = settings.text_styles;
    style.override_text_style = settings.override_text_style;
    style.override_font = settings.override_font;
}

// Switches the preference and brings the carried text settings to both presets in a single write,
// so no reader sees the new theme with the old fonts. Both are updated because System may later
// select either one.
void set_theme_preference(const Context& ctx, const TextSettings& carried, ThemePreference preference) {
    // Replaced presets are released after the lock: painters may still hold them.
    std::shared_ptr<const Style> old_dark, old_light;
    ctx.write([&](ContextState& s) {
        auto carry = [&](std::shared_ptr<const Style>& preset, std::shared_ptr<const Style>& old) {
            // A preset that already matches keeps its pointer, which avoids a needless copy.
            if (!preset || text_settings_of(*preset) == carried) return;
            // The preset is const and may be shared, so the change is made on a copy that then
            // takes its place. Everything but the text settings carries over.
            Style copy = *preset;
            set_text_settings(copy, carried);
            // Parking the old pointer in a variable outside the lambda keeps it alive until the
            // write has ended.
            old = std::exchange(preset, std::make_shared<const Style>(std::move(copy)));
        };
        carry(s.memory.dark_style, old_dark);
        carry(s.memory.light_style, old_light);
        s.memory.theme_preference = preference;
    });
}

std::optional<Theme> system_theme(const Context& ctx) {
    return ctx.read([](const ContextState& s) { return s.memory.system_theme; });
}

// An empty theme clears the report, after which a System preference uses the fallback theme.
void set_system_theme(const Context& ctx, std::optional<Theme> theme) {
    ctx.write([&](ContextState& s) { s.memory.system_theme = theme; });
}

// Returns a separate, editable Style, default-built when the source is null. Edits reach a context
// only once the copy is passed to one of the setters.
std::shared_ptr<Style> shared_style_copy(const std::shared_ptr<const Style>& style) {
    const detail::RecyclingAllocator<Style> alloc;
    // allocate_shared puts the style and its reference count in one block obtained through the
    // allocator, and the block returns through a copy of that allocator, so the local one need not
    // outlive this call.
    return style ? std::allocate_shared<Style>(alloc, *style) : std::allocate_shared<Style>(alloc);
}

}  // namespace toolkit
