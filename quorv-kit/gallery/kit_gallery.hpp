#pragma once
// The kit gallery as a library: every facility of the component kit, a page
// per facility. The program shows it in the shell; tests and benchmarks run
// its frames headless.

#include <array>
#include <cstddef>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "quorv_kit/language.hpp"
#include "quorv_kit/theme.hpp"
#include "quorv_kit/theme_choice.hpp"
#include "toolkit/toolkit.hpp"

namespace kit_gallery {

// Draws a page into the room under the tabs (a vertical scroll area).
using PageFn = void (*)(toolkit::Ui& ui);

struct Page {
    std::string_view name;
    int order = 0;  // tab order, lowest first
    PageFn draw = nullptr;
    bool borderless = false;  // shown first, the window has no system decorations
};

// A page file registers itself with a static PageRegistration, so adding a
// page is adding its file.
struct PageRegistration {
    explicit PageRegistration(Page page);
};

// All pages in tab order.
std::span<const Page> pages();
std::optional<std::size_t> page_index(std::string_view name);
void select_page(const toolkit::Context& ctx, std::size_t page);

// The appearance the gallery installs each frame (its own chrome included);
// by default the system's, comfortable, blue.
quorv_kit::ThemeChoice appearance(const toolkit::Context& ctx);
void set_appearance(const toolkit::Context& ctx, quorv_kit::ThemeChoice choice);

// The whole window, in the installed theme: page tabs, then the selected page.
void draw_kit_gallery(const toolkit::Context& ctx);
std::expected<void, std::string> load_fonts(const toolkit::Context& ctx);

// A page's own sample texts, a record per interface language in the
// languages' order: the record of the active language.
template <class T>
const T& in_language(const toolkit::Context& ctx, const std::array<T, quorv_kit::LANGUAGE_COUNT>& table) {
    const auto l = std::size_t(quorv_kit::active_language(ctx));
    return table[l < table.size() ? l : 0];
}

// A row `height` points high whose controls share its centre line, so labels of
// controls of different sizes sit on one baseline instead of stepping down.
template <class F>
void centred_row(toolkit::Ui& ui, float height, F&& content) {
    ui.allocate_ui_with_layout({ui.available_width(), height}, toolkit::Layout::left_to_right(toolkit::Align::Center),
                               std::forward<F>(content));
}

// The content with the theme's style (its disabled opacity included) and its
// scoped-theme tag, on whatever lies beneath.
template <class F>
void themed_scope(toolkit::Ui& ui, const quorv_kit::Theme& theme, F&& content) {
    auto style = std::make_shared<toolkit::Style>(toolkit::copy_style(ui.style()));
    quorv_kit::apply_theme_visuals(theme, *style);
    toolkit::UiBuilder builder;
    quorv_kit::tag_scoped_theme(builder, theme, style);
    builder.style = style;
    ui.scope_builder(std::move(builder), [&](toolkit::Ui& scoped) { content(scoped); });
}

// The same on the theme's own background, `width` points wide or else as
// wide as the room: pages show a light and a dark copy of themselves this way.
template <class F>
void on_theme(toolkit::Ui& ui, const quorv_kit::Theme& theme, F&& content, std::optional<float> width = std::nullopt) {
    themed_scope(ui, theme, [&](toolkit::Ui& scoped) {
        toolkit::Frame frame;
        frame.fill = theme.background;
        frame.inner_margin = toolkit::Margin::symmetric(10.0f, 6.0f);
        frame.corner_radius = toolkit::CornerRadius::same(6);
        frame.show(scoped, [&](toolkit::Ui& inner) {
            if (width) {
                inner.set_width(*width);
            } else {
                inner.set_min_width(inner.available_width());
            }
            content(inner);
        });
    });
}

// One frame of the window at `size` points, without a shell.
toolkit::FullOutput headless_frame(toolkit::Context& ctx, toolkit::Vec2 size, float pixels_per_point, double time,
                                   std::optional<toolkit::Pos2> pointer = std::nullopt);

}  // namespace kit_gallery
