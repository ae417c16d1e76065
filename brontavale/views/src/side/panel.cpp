// The side panel: the Voices and Modules tabs over the browser or the rail.
#include <algorithm>
#include <array>

#include "brontavale/views/side.hpp"
#include "quorv_kit/segmented.hpp"
#include "toolkit/containers.hpp"

namespace brontavale {

void side_panel(Ui& ui, const ShellView& view, ViewState& state, ActionList& actions) {
    const quorv_kit::Theme theme = quorv_kit::scoped_theme(ui);
    const bool chinese = ui_is_chinese(ui.ctx());
    toolkit::Frame frame;
    frame.fill = theme.surface;
    frame.inner_margin = toolkit::Margin::same(10.0f);
    frame.show(ui, [&](Ui& content) {
        content.set_min_width(std::max(content.available_width(), 80.0f));
        content.set_min_height(std::max(content.available_height(), 80.0f));
        // The gaps between the panel's parts are the ones it adds itself.
        content.set_item_spacing({content.item_spacing().x, 0.0f});
        const std::array<quorv_kit::Segment, 2> tabs{{{chinese ? "音色" : "Voices"}, {chinese ? "模块" : "Modules"}}};
        std::size_t selected = state.side_panel_tab == SIDE_TAB_MODULES ? 1 : 0;
        quorv_kit::SegmentedControl control;
        control.width = content.available_width();
        control.id_salt = toolkit::Id::from_text("side-panel-tab").value;
        control.focus_on_click = false;  // no focus ring left after a click
        if (quorv_kit::segmented_control(content, control, selected, tabs).changed()) {
            state.side_panel_tab = std::uint8_t(selected);
        }
        content.add_space(8.0f);
        if (state.side_panel_tab == SIDE_TAB_MODULES) modules_rail(content, view, state, actions);
        else voice_browser(content, view, state, actions);
    });
}

void side_panel_area(Ui& ui, const ShellView& view, ViewState& state, ActionList& actions) {
    side_panel(ui, view, state, actions);
}

}  // namespace brontavale
