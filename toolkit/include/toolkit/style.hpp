#pragma once
// The look and spacing of widgets. Styles are shared immutable records: a dark
// and a light preset live in the context, and the theme preference picks one.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>

#include "toolkit/color.hpp"
#include "toolkit/fonts.hpp"
#include "toolkit/geometry.hpp"
#include "toolkit/shape.hpp"

namespace toolkit {

enum class Theme : std::uint8_t { Dark, Light };
// Stored as a byte: 0 dark, 1 light, 2 follow the system.
enum class ThemePreference : std::uint8_t { Dark = 0, Light = 1, System = 2 };

struct Margin {
    float left = 0.0f, right = 0.0f, top = 0.0f, bottom = 0.0f;

    static constexpr Margin same(float m) { return {m, m, m, m}; }
    static constexpr Margin symmetric(float x, float y) { return {x, x, y, y}; }
    constexpr Vec2 sum() const { return {left + right, top + bottom}; }
    constexpr Vec2 left_top() const { return {left, top}; }
    constexpr Vec2 right_bottom() const { return {right, bottom}; }
    friend constexpr bool operator==(const Margin&, const Margin&) = default;
};
inline constexpr Rect expand_by(Rect r, Margin m) { return {r.min - m.left_top(), r.max + m.right_bottom()}; }
inline constexpr Rect shrink_by(Rect r, Margin m) { return {r.min + m.left_top(), r.max - m.right_bottom()}; }

enum class TextStyle : std::uint8_t { Small, Body, Monospace, Button, Heading };
inline constexpr std::size_t TEXT_STYLE_COUNT = 5;

// The font of each text style: a map's interface over inline storage, kept in
// key order, so a style copies without touching the heap (widgets copy
// styles every frame).
class TextStyleMap {
public:
    using value_type = std::pair<TextStyle, FontId>;
    using iterator = value_type*;
    using const_iterator = const value_type*;

    TextStyleMap() = default;
    TextStyleMap(std::initializer_list<value_type> entries) {
        for (const value_type& e : entries) (*this)[e.first] = e.second;
    }

    iterator begin() { return entries_.data(); }
    iterator end() { return entries_.data() + size_; }
    const_iterator begin() const { return entries_.data(); }
    const_iterator end() const { return entries_.data() + size_; }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }

    iterator find(TextStyle ts) {
        iterator it = lower_bound(ts);
        return it != end() && it->first == ts ? it : end();
    }
    const_iterator find(TextStyle ts) const { return const_cast<TextStyleMap*>(this)->find(ts); }
    bool contains(TextStyle ts) const { return find(ts) != end(); }
    const FontId& at(TextStyle ts) const {
        const_iterator it = find(ts);
        if (it == end()) throw std::out_of_range("TextStyleMap::at");
        return it->second;
    }
    FontId& at(TextStyle ts) { return const_cast<FontId&>(std::as_const(*this).at(ts)); }
    // The font of `ts`, added as a default font when missing.
    FontId& operator[](TextStyle ts) {
        iterator it = lower_bound(ts);
        if (it != end() && it->first == ts) return it->second;
        std::move_backward(it, end(), end() + 1);
        *it = {ts, FontId{}};
        ++size_;
        return it->second;
    }
    std::size_t erase(TextStyle ts) {
        iterator it = find(ts);
        if (it == end()) return 0;
        std::move(it + 1, end(), it);
        --size_;
        entries_[size_] = {};
        return 1;
    }
    void clear() { *this = {}; }

    friend bool operator==(const TextStyleMap& a, const TextStyleMap& b) {
        return std::equal(a.begin(), a.end(), b.begin(), b.end());
    }

private:
    iterator lower_bound(TextStyle ts) {
        return std::lower_bound(begin(), end(), ts, [](const value_type& e, TextStyle k) { return e.first < k; });
    }

    std::array<value_type, TEXT_STYLE_COUNT> entries_{};
    std::size_t size_ = 0;
};

// How a widget looks in one interaction state.
struct WidgetVisuals {
    Color32 bg_fill;       // fill of widgets that have a background (buttons, frames)
    Color32 weak_bg_fill;  // fill of less prominent ones (combo boxes, tabs)
    Stroke bg_stroke;
    CornerRadius corner_radius = CornerRadius::same(2);
    Stroke fg_stroke;  // text and icons
    float expansion = 0.0f;  // grows the painted rect beyond the allocated one
};

struct Widgets {
    WidgetVisuals noninteractive;
    WidgetVisuals inactive;
    WidgetVisuals hovered;
    WidgetVisuals active;
    WidgetVisuals open;
};

struct Selection {
    Color32 bg_fill;
    Stroke stroke;
};

struct TextCursorStyle {
    Stroke stroke;
    bool blink = true;
    float on_duration = 0.5f;
    float off_duration = 0.5f;
};

// How a glyph pixel's coverage becomes its alpha.
enum class AlphaFromCoverage : std::uint8_t { Linear, Gamma, TwoCoverageMinusCoverageSquared };

struct Visuals {
    bool dark_mode = true;
    std::optional<Color32> override_text_color;
    std::optional<Color32> weak_text_color;
    Widgets widgets;
    Selection selection;
    Color32 hyperlink_color;
    Color32 faint_bg_color;
    Color32 extreme_bg_color;
    std::optional<Color32> text_edit_bg_color;
    Color32 code_bg_color;
    Color32 warn_fg_color;
    Color32 error_fg_color;
    CornerRadius window_corner_radius = CornerRadius::same(6);
    Shadow window_shadow;
    Color32 window_fill;
    Stroke window_stroke;
    CornerRadius menu_corner_radius = CornerRadius::same(6);
    Color32 panel_fill;
    Shadow popup_shadow;
    Stroke focus_stroke;        // ring around the keyboard-focused widget
    Stroke secondary_highlight; // weaker marker, e.g. a hovered row
    TextCursorStyle text_cursor;
    bool slider_trailing_fill = false;
    AlphaFromCoverage text_alpha_from_coverage = AlphaFromCoverage::Gamma;
    float disabled_alpha = 0.5f;  // opacity of disabled scopes
    float weak_text_alpha = 0.6f;  // weak text without a colour of its own: the text colour's bytes times this

    static Visuals dark();
    static Visuals light();
    Color32 text_color() const { return override_text_color.value_or(widgets.noninteractive.fg_stroke.color); }
    Color32 weak_text() const { return weak_text_color.value_or(text_color().gamma_multiply(weak_text_alpha)); }
    Color32 text_edit_bg() const { return text_edit_bg_color.value_or(extreme_bg_color); }
};

struct ScrollStyle {
    bool floating = true;  // bars over the content, thin until the pointer nears them
    float bar_width = 10.0f;
    float handle_min_length = 12.0f;
    float bar_inner_margin = 4.0f;
    float bar_outer_margin = 0.0f;
    float floating_width = 2.0f;
    float floating_allocated_width = 0.0f;  // room kept for a floating bar
    bool foreground_color = true;  // bars in the foreground (text) colour
    float dormant_background_opacity = 0.0f;
    float active_background_opacity = 0.4f;
    float interact_background_opacity = 0.7f;
    float dormant_handle_opacity = 0.0f;
    float active_handle_opacity = 0.6f;
    float interact_handle_opacity = 1.0f;

    // Room the bar takes from the content.
    float allocated_width() const { return floating ? floating_allocated_width : bar_inner_margin + bar_width + bar_outer_margin; }
};

struct Spacing {
    Vec2 item_spacing{8.0f, 3.0f};
    Margin window_margin = Margin::same(6.0f);
    Vec2 button_padding{4.0f, 1.0f};
    Margin menu_margin = Margin::same(6.0f);
    float indent = 18.0f;
    Vec2 interact_size{40.0f, 18.0f};  // minimum size of an interactive widget
    float slider_width = 100.0f;
    float slider_rail_height = 8.0f;
    float combo_width = 100.0f;
    float text_edit_width = 280.0f;
    float icon_width = 14.0f;
    float icon_width_inner = 8.0f;
    float icon_spacing = 4.0f;
    float menu_width = 400.0f;
    float tooltip_width = 500.0f;
    ScrollStyle scroll;
};

struct Interaction {
    float tooltip_delay = 0.5f;  // seconds the pointer rests before a tooltip shows
    bool show_tooltips_only_when_still = true;
    float resize_grab_radius_side = 5.0f;
    float resize_grab_radius_corner = 10.0f;
};

struct ScrollAnimation {
    float points_per_second = 1000.0f;
    Rangef duration{0.1f, 0.3f};
};

struct Style {
    TextStyleMap text_styles = default_text_styles();
    std::optional<TextStyle> override_text_style;
    // When set, every text that asks the style for its font gets this one.
    std::optional<FontId> override_font;
    Spacing spacing;
    Interaction interaction;
    Visuals visuals = Visuals::dark();
    float animation_time = 1.0f / 12.0f;
    ScrollAnimation scroll_animation;

    static TextStyleMap default_text_styles();
    // The override font when set, else the font of the text style (or of the override text style).
    FontId font(TextStyle ts) const;
};

// The shared presets every context starts with.
std::shared_ptr<const Style> default_style(Theme theme);

class Context;
struct ContextState;

// The theme in effect: the preference, or for System the theme the platform
// reported, else the fallback theme.
Theme theme_in_effect(const ContextState& state);
Theme current_theme(const Context& ctx);
// The style of the theme in effect (a shared reference, never copied).
std::shared_ptr<const Style> current_style(const Context& ctx);
std::shared_ptr<const Style> style_of(const Context& ctx, Theme theme);
// Replaces the preset of the theme in effect.
void set_current_style(const Context& ctx, std::shared_ptr<const Style> style);
void set_style_of(const Context& ctx, Theme theme, std::shared_ptr<const Style> style);
ThemePreference theme_preference(const Context& ctx);
void set_theme_preference(const Context& ctx, ThemePreference preference);

// The settings a program sets once for both presets alike: the text styles
// and their overrides (a theme change must not change the type).
struct TextSettings {
    TextStyleMap text_styles;
    std::optional<TextStyle> override_text_style;
    std::optional<FontId> override_font;
    friend bool operator==(const TextSettings&, const TextSettings&) = default;
};
TextSettings text_settings_of(const Style& style);
void set_text_settings(Style& style, const TextSettings& settings);
// Writes the text settings into the dark and then the light preset where
// they differ (a preset is copied, never changed in place), then sets the
// preference; one exclusive lock.
void set_theme_preference(const Context& ctx, const TextSettings& carried, ThemePreference preference);
// The platform's dark/light report (none when it gave none); the shell sets it.
std::optional<Theme> system_theme(const Context& ctx);
void set_system_theme(const Context& ctx, std::optional<Theme> theme);
// A private copy of a preset the caller may change; the preset itself is shared.
inline Style copy_style(const std::shared_ptr<const Style>& style) { return style ? *style : Style{}; }
// The same copy in shared storage, for a scope's style: the storage is kept
// per thread once the last holder lets go, so a frame that restyles its
// scopes again takes no memory from the heap for them.
std::shared_ptr<Style> shared_style_copy(const std::shared_ptr<const Style>& style);

}  // namespace toolkit
