#pragma once
// A gallery panel in a theme of its own, so a page can show the light and the
// dark look side by side whatever the gallery's appearance.

#include <memory>
#include <utility>

#include "quorv_kit/theme.hpp"
#include "toolkit/toolkit.hpp"

namespace kit_gallery {

// The content on the theme's background, with the theme's style (its
// disabled opacity included) and its scoped-theme tag.
template <class F>
void on_theme(toolkit::Ui& ui, const quorv_kit::Theme& theme, F&& content) {
    auto style = std::make_shared<toolkit::Style>(toolkit::copy_style(ui.style()));
    quorv_kit::apply_theme_visuals(theme, *style);
    toolkit::UiBuilder builder;
    quorv_kit::tag_scoped_theme(builder, theme, style);
    builder.style = style;
    ui.scope_builder(std::move(builder), [&](toolkit::Ui& scoped) {
        toolkit::Frame frame;
        frame.fill = theme.background;
        frame.inner_margin = toolkit::Margin::symmetric(10.0f, 6.0f);
        frame.corner_radius = toolkit::CornerRadius::same(6);
        frame.show(scoped, [&](toolkit::Ui& inner) {
            inner.set_min_width(inner.available_width());
            content(inner);
        });
    });
}

// The content twice side by side, on the light and on the dark theme, each
// half `height` points high.
template <class F>
void light_and_dark(toolkit::Ui& ui, float height, F&& content) {
    ui.horizontal([&](toolkit::Ui& halves) {
        halves.set_item_spacing({8.0f, 0.0f});
        const float half = 0.5f * (halves.available_width() - 8.0f);
        for (const quorv_kit::Theme& theme : {quorv_kit::light_theme(), quorv_kit::dark_theme()}) {
            halves.allocate_ui_with_layout({half, height}, toolkit::Layout::top_down(),
                                           [&](toolkit::Ui& side) { on_theme(side, theme, content); });
        }
    });
}

}  // namespace kit_gallery
