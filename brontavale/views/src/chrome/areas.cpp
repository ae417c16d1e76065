// The areas of the window that other views fill. The layout calls these and
// nothing else for them, so each can grow without the layout changing.
#include "brontavale/views/chrome.hpp"
#include "brontavale/views/panels.hpp"
#include "brontavale/views/rack.hpp"
#include "quorv_kit/theme.hpp"

namespace brontavale {

void rack_area(Ui& ui, const ShellView& view, ViewState& state, ActionList& actions, bool master_beside) {
    if (view.rack == nullptr) return;  // a view built without a rack has nothing to show here
    rack_drag_area(ui, view, state, !master_beside, actions);
}

void master_column_area(Ui& ui, const ShellView& view, ViewState& state, ActionList& actions) {
    output_column(ui, view, state, actions, quorv_kit::scoped_theme(ui).border);
}

void tuner_panel_area(Ui& ui, const ShellView& view, ViewState&, ActionList&) {
    // Listening needs a running session with an input and no failure pending.
    tuner_panel(ui, view.tuner, view.audio_running && view.input_available && !view.audio_message);
}

}  // namespace brontavale
