/*
 * Runs one frame of the whole window: backdrop, title bar, deck, status bar and body first, then
 * the windows, sheets, dialog and toasts. The views report what the user asked for by adding to
 * one action list, which comes in by value and is returned with the frame's additions. When the
 * view is embedded, the resize edges and the quit request are left out.
 */
#include "brontavale/views/chrome.hpp"
#include "brontavale/views/palette.hpp"
#include "brontavale/views/settings.hpp"
#include "brontavale/views/sheets.hpp"
#include "quorv_kit/color.hpp"
#include "quorv_kit/theme.hpp"
#include "quorv_kit/window_controls.hpp"

namespace brontavale {

ActionList draw_shell(const Context& ctx, const ShellView& view, ViewState& state, ActionList actions) {
    paint_window_backdrop(ctx, quorv_kit::context_theme(ctx).dark);
    const bool standalone = !view.embedded;
    const TitlebarClicks clicks = window_titlebar(ctx, quorv_kit::style_palette(ctx), standalone,
                                                  window_button_labels(), view, state, actions);
    // After the title bar: its buttons of this pass are known, and no resize
    // starts over them.
    if (standalone) quorv_kit::window_resize_edges(ctx);
    if (clicks.caption) push_action(actions, UiAction::set_about_open(true));
    if (standalone && clicks.close) push_action(actions, UiAction::of(UiActionKind::RequestQuit));

    deck_panel(ctx, view, state, actions);
    status_bar(ctx, view);
    shell_body(ctx, view, state, actions);

    tuner_window(ctx, view, state, actions);
    about_sheet_view(ctx, state.about_open, view.voice_folder, view.embedded, actions);
    settings_window(ctx, view, state, actions);
    save_voice_sheet(ctx, view, state, actions);
    confirmation_dialog(ctx, state.pending_confirmation, actions);
    audio_toasts(ctx, view, state, actions);
    // Runs last because it takes matching key presses out of the frame's input, and the views
    // above should have had their turn with them.
    keyboard_shortcuts(ctx, {view.embedded, view.can_undo, view.can_redo}, state, actions);
    return actions;
}

}  // namespace brontavale
