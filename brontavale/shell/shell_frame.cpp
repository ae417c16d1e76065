#include "shell/shell_frame.hpp"

#include "quorv_kit/theme.hpp"
#include "toolkit/painter.hpp"
#include "toolkit/style.hpp"

namespace brontavale {

toolkit::Color32 window_backdrop_color(bool dark) {
    return dark ? toolkit::Color32::from_rgb(0x0d, 0x0e, 0x12) : toolkit::Color32::from_rgb(0xf1, 0xf3, 0xf7);
}

void paint_window_backdrop(const toolkit::Context& ctx, bool dark) {
    const toolkit::Painter painter = toolkit::layer_painter(ctx, toolkit::LayerId::background());
    const toolkit::Rect screen = ctx.input([](const toolkit::InputState& i) { return i.screen_rect; });
    painter.rect_filled(screen, toolkit::CornerRadius{}, window_backdrop_color(dark));
}

ActionList draw_shell(const toolkit::Context& ctx, const ShellView& view, ViewState& view_state, ActionList actions) {
    paint_window_backdrop(ctx, quorv_kit::context_theme(ctx).dark);
    // Still to come, in this order, each only queueing actions: the resize
    // zones; the title bar with its buttons and menus; the deck and its
    // toolbar; the status bar; the body (side panel, rack page, master
    // column); the tuner window while it is open (never when embedded); the
    // About sheet; the settings window; the save-voice sheet; the pending
    // confirmation's dialog; the audio toasts; and last the keyboard
    // shortcuts.
    (void)view;
    (void)view_state;
    return actions;
}

}  // namespace brontavale
