// The areas of the window that other views fill. The layout calls these and
// nothing else for them, so each can grow without the layout changing.
#include "brontavale/views/chrome.hpp"
#include "brontavale/views/rack.hpp"

namespace brontavale {

void peak_guard_knobs(Ui&, const ShellView&, PeakGuardPanelState&, ActionList&) {}

void rack_area(Ui& ui, const ShellView& view, ViewState& state, ActionList& actions, bool master_beside) {
    if (view.rack == nullptr) return;  // a view built without a rack has nothing to show here
    rack_drag_area(ui, view, state, !master_beside, actions);
}

void master_column_area(Ui&, const ShellView&, ViewState&, ActionList&) {}

void tuner_panel_area(Ui&, const ShellView&, ViewState&, ActionList&) {}

}  // namespace brontavale
