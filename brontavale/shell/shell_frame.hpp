#pragma once
// The window's frame drawing: the routine that draws the whole window in its
// fixed order and gives back the actions the views queued.
#include <functional>

#include "brontavale/state/actions.hpp"
#include "brontavale/state/app_state.hpp"
#include "brontavale/views/shell_view.hpp"
#include "toolkit/context.hpp"

namespace brontavale {

// The window backdrop: #0d0e12 dark, #f1f3f7 light.
toolkit::Color32 window_backdrop_color(bool dark);
// Fills the whole screen with the backdrop.
void paint_window_backdrop(const toolkit::Context& ctx, bool dark);

// Draws one pass of the window: the backdrop for the installed theme first, then the parts of the
// window in their fixed order, and gives back `actions` with what they
// queued. Parts that are not built yet are left out.
ActionList draw_shell(const toolkit::Context& ctx, const ShellView& view, ViewState& view_state, ActionList actions);

// What draws the window's views; the program uses draw_shell.
using ShellDrawer =
    std::function<ActionList(const toolkit::Context&, const ShellView&, ViewState&, ActionList)>;

}  // namespace brontavale
