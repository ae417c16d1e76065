/*
 * Shows the tuner panel as a modal while the state flag says it is open. A close reported by the
 * modal is queued as an action, so the flag itself is not written here.
 */
#include "brontavale/views/app_modals.hpp"
#include "brontavale/views/chrome.hpp"
#include "quorv_kit/dialogs.hpp"

namespace brontavale {

void tuner_window(const Context& ctx, const ShellView& view, ViewState& state, ActionList& actions) {
    // Another program's window has its own tuner, if any.
    if (view.embedded || !state.tuner_open) return;
    const auto content = [&](Ui& ui) { tuner_panel_area(ui, view, state, actions); };
    if (quorv_kit::show_modal(tuner_modal_options(ui_is_chinese(ctx)), ctx, content).closed) {
        push_action(actions, UiAction::set_tuner_open(false));
    }
}

}  // namespace brontavale
