#pragma once
// The studio pages' frame: two columns of content, once on the light and once
// on the dark theme, each with the installed theme's reduced-motion flag so
// that shots (taken without motion) show settled widgets.

#include "kit_gallery.hpp"
#include "quorv_kit/theme.hpp"

namespace studio_gallery {

template <class Left, class Right>
void themed_columns(toolkit::Ui& ui, Left&& left, Right&& right) {
    ui.set_item_spacing({8.0f, 4.0f});
    const bool still = quorv_kit::context_theme(ui.ctx()).reduced_motion;
    for (quorv_kit::Theme theme : {quorv_kit::light_theme(), quorv_kit::dark_theme()}) {
        theme.reduced_motion = still;
        kit_gallery::on_theme(ui, theme, [&](toolkit::Ui& inner) {
            inner.horizontal([&](toolkit::Ui& columns) {
                columns.set_item_spacing({24, 0});
                columns.vertical([&](toolkit::Ui& column) { left(column, theme); });
                columns.vertical([&](toolkit::Ui& column) { right(column, theme); });
            });
        });
    }
}

}  // namespace studio_gallery
