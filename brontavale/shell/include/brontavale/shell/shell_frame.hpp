#pragma once
// What draws the window's views each pass: the program uses the views'
// draw_shell; tests put their own in.
#include <functional>

#include "brontavale/views/chrome.hpp"
#include "brontavale/views/shell_view.hpp"
#include "toolkit/context.hpp"

namespace brontavale {

using ShellDrawer =
    std::function<ActionList(const toolkit::Context&, const ShellView&, ViewState&, ActionList)>;

}  // namespace brontavale
