#pragma once
// What the "inputs" and "select" pages share: a column on a theme of its own
// (the installed theme's reduced motion carried over, so shots stay still),
// and a small muted heading.
#include <memory>

#include "quorv_kit/theme.hpp"
#include "toolkit/toolkit.hpp"

namespace input_pages {

// Runs `content` in a `width`-wide column on `palette`'s background, styled
// and scoped to it.
template <class F>
void theme_column(toolkit::Ui& ui, quorv_kit::Theme palette, float width, F&& content) {
    palette.reduced_motion = quorv_kit::scoped_theme(ui).reduced_motion;
    auto restyled = std::make_shared<toolkit::Style>(toolkit::copy_style(ui.style()));
    quorv_kit::apply_theme_visuals(palette, *restyled);
    toolkit::UiBuilder column;
    column.style = restyled;
    column.layout = toolkit::Layout::top_down();
    quorv_kit::tag_scoped_theme(column, palette, restyled);
    ui.scope_builder(std::move(column), [&](toolkit::Ui& scoped) {
        toolkit::Frame panel;
        panel.fill = palette.background;
        panel.corner_radius = toolkit::CornerRadius::same(8);
        panel.inner_margin = toolkit::Margin::symmetric(14.0f, 10.0f);
        panel.show(scoped, [&](toolkit::Ui& inner) {
            inner.set_width(width);
            content(inner, palette);
        });
    });
}

inline void heading(toolkit::Ui& ui, const quorv_kit::Theme& th, const char* text) {
    ui.add_space(4.0f);
    toolkit::label(ui, toolkit::RichText(text).with_size(11.5f).with_color(th.text_muted));
}

}  // namespace input_pages
