#pragma once
// Light and dark copies of a panel side by side, whatever the gallery's
// appearance.

#include "kit_gallery.hpp"
#include "quorv_kit/theme.hpp"
#include "toolkit/toolkit.hpp"

namespace kit_gallery {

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
