#pragma once
// The borderless main window's own decorations: its description, the strip
// of window buttons (minimise, maximise or restore, close) and the invisible
// resize zones along its edges and corners. The buttons publish the rect
// they cover each pass; the zones, drawn after them, start no resize there.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "quorv_kit/theme.hpp"
#include "toolkit/output.hpp"
#include "toolkit/ui.hpp"
#include "toolkit/viewport.hpp"

namespace quorv_kit {

using toolkit::ResizeDirection;

// The title set, no system decorations, no transparency; the rest left to
// the toolkit's defaults.
toolkit::ViewportBuilder kit_viewport(std::string title);

// Tooltips and accessible names of the buttons, in this order.
struct WindowControlLabels {
    std::string_view close;
    std::string_view minimize;
    std::string_view maximize;
    std::string_view restore;  // the maximise button's while maximised
};

// The 55 x 26 strip: minimise and maximise send their viewport commands
// themselves; true when close was clicked, which sends nothing (the caller
// decides, for example after asking to save).
bool window_control_button(toolkit::Ui& ui, const WindowControlLabels& labels, bool maximized, bool colored,
                           const Theme& theme);

// The zone a pointer is in: corners (12 points) before edges (7 points);
// none inside the window.
std::optional<ResizeDirection> resize_direction_at(toolkit::Rect window, toolkit::Pos2 pointer);
toolkit::CursorIcon resize_cursor(ResizeDirection direction);

// Starts a resize of the embedding host's window instead of ours.
using ResizeHook = std::function<void(ResizeDirection)>;

// Resize cursor over the zones, and a resize on a primary press there: not
// while maximised or full screen, nor over the window buttons drawn in this
// pass, nor while a drag of the toolkit's runs.
void window_resize_edges(const toolkit::Context& ctx, const ResizeHook& hook = {});

}  // namespace quorv_kit
