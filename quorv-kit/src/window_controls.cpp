/*
 * Draws the minimize, maximize and close buttons of a window without system decorations, and turns
 * pointer positions near its border into resizes. The two halves meet in the context: the button
 * strip stores the area its hit rectangles cover along with the pass number, and the edge handler
 * stands back when the pointer is inside that area. A stored area counts only in the pass that
 * wrote it, so the buttons have to be drawn before the edges are handled. Minimize and maximize
 * are sent as viewport commands from here, while a close click is only returned to the caller.
 */
#include "quorv_kit/window_controls.hpp"

#include <array>

#include "quorv_kit/icons.hpp"
#include "quorv_kit/input.hpp"
#include "quorv_kit/native_window.hpp"
#include "quorv_kit/state.hpp"
#include "quorv_kit/widget_info.hpp"
#include "toolkit/cursor.hpp"
#include "toolkit/widgets.hpp"

namespace quorv_kit {

using toolkit::CursorIcon;
using toolkit::Id;
using toolkit::Pos2;
using toolkit::Rect;
using toolkit::Response;
using toolkit::Ui;

namespace {

// Two pitches of 21 plus one glyph of 13, so the strip ends where the last glyph ends.
constexpr float STRIP_WIDTH = 55.0f;
constexpr float STRIP_HEIGHT = 26.0f;
constexpr float BUTTON_PITCH = 21.0f;
constexpr float GLYPH_SIZE = 13.0f;
// Hit areas are 20 wide at a pitch of 21, which leaves a gap of 1 between neighbours. The outer
// two reach 3.5 past the strip: 6.5 - 10 on the left, 48.5 + 10 against 55 on the right.
constexpr float HIT_HALF_WIDTH = 10.0f;
constexpr float CORNER_ZONE = 12.0f;
constexpr float EDGE_ZONE = 7.0f;

// Left to right.
constexpr std::array<WindowControl, 3> BUTTONS{WindowControl::Minimize, WindowControl::Maximize, WindowControl::Close};

// Close leaves the switch, so a value outside the enum gets the close label too.
std::string_view label_of(const WindowControlLabels& labels, WindowControl kind, bool maximized) {
    switch (kind) {
        case WindowControl::Minimize: return labels.minimize;
        case WindowControl::Maximize: return maximized ? labels.restore : labels.maximize;
        case WindowControl::Close: break;
    }
    return labels.close;
}

bool toolkit_drag_in_progress(const Context& ctx) {
    return ctx.read([](const toolkit::ContextState& s) { return !s.interaction.dragged_id.is_null(); });
}

}  // namespace

toolkit::ViewportBuilder kit_viewport(std::string title) {
    return toolkit::ViewportBuilder{}.with_title(std::move(title)).with_decorations(false).with_transparent(false);
}

bool window_control_button(Ui& ui, const WindowControlLabels& labels, bool maximized, bool colored, const Theme& theme) {
    const auto [strip, strip_response] = ui.allocate_exact_size({STRIP_WIDTH, STRIP_HEIGHT}, toolkit::Sense::hover());
    const float x = strip.min.x;
    const float y = strip.center().y;
    const Id salt = Id::from_text("varnok-window-control");

    // Every button's interaction first: each glyph shows while the pointer is over any of them.
    std::array<Response, 3> responses;
    Rect covered = Rect::nothing();
    // The strip's own hover covers the gaps between the hit areas; without it the glyphs would
    // flicker as the pointer crosses from one button to the next.
    bool group_hovered = strip_response.contains_pointer;
    for (std::size_t i = 0; i < BUTTONS.size(); ++i) {
        const float cx = x + BUTTON_PITCH * float(i) + GLYPH_SIZE / 2.0f;
        const Rect hit = Rect::from_min_max({cx - HIT_HALF_WIDTH, y - STRIP_HEIGHT / 2.0f},
                                            {cx + HIT_HALF_WIDTH, y + STRIP_HEIGHT / 2.0f});
        covered = covered.union_with(hit);
        // The id is built from the control's enum value, not from the loop index, so reordering
        // BUTTONS keeps each button's id.
        responses[i] = ui.interact(hit, salt.with_index(std::uint64_t(BUTTONS[i])), toolkit::Sense::click_only());
        group_hovered = group_hovered || responses[i].contains_pointer;
    }

    bool close = false;
    for (std::size_t i = 0; i < BUTTONS.size(); ++i) {
        const WindowControl kind = BUTTONS[i];
        const std::string_view label = label_of(labels, kind, maximized);
        Response& r = responses[i];
        window_control_widget_info(r, ui, label);
        paint_window_control_glyph(ui, theme, r.rect, kind, maximized, colored, group_hovered, r);
        if (r.clicked()) {
            switch (kind) {
                case WindowControl::Minimize: toolkit::send_viewport_cmd(ui.ctx(), toolkit::viewport_command::Minimized{true}); break;
                // Asks for the opposite of the state the caller passed in; the label follows only
                // when the caller passes the new state.
                case WindowControl::Maximize: toolkit::send_viewport_cmd(ui.ctx(), toolkit::viewport_command::Maximized{!maximized}); break;
                // Only noted here, so that the tooltip and the stored area below are still handled
                // in the closing frame.
                case WindowControl::Close: close = true; break;
            }
        }
        if (!label.empty()) r = toolkit::on_hover_text(ui, std::move(r), label);
    }
    store_window_controls_rect(ui.ctx(), current_pass_number(ui.ctx()), covered);
    return close;
}

// Corners are tested before edges and reach further, 12 against 7. In an 800 by 600 window at the
// origin, (10, 5) is NorthWest, (400, 5) is North and (10, 300) is nothing. Points beyond the
// border count as well, since each bound is tested from one side only.
std::optional<ResizeDirection> resize_direction_at(Rect w, Pos2 p) {
    const float l = w.min.x, t = w.min.y, r = w.max.x, b = w.max.y;
    if (p.x <= l + CORNER_ZONE) {
        if (p.y <= t + CORNER_ZONE) return ResizeDirection::NorthWest;
        if (p.y >= b - CORNER_ZONE) return ResizeDirection::SouthWest;
    } else if (p.x >= r - CORNER_ZONE) {
        if (p.y <= t + CORNER_ZONE) return ResizeDirection::NorthEast;
        if (p.y >= b - CORNER_ZONE) return ResizeDirection::SouthEast;
    }
    if (p.x <= l + EDGE_ZONE) return ResizeDirection::West;
    if (p.x >= r - EDGE_ZONE) return ResizeDirection::East;
    if (p.y <= t + EDGE_ZONE) return ResizeDirection::North;
    if (p.y >= b - EDGE_ZONE) return ResizeDirection::South;
    return std::nullopt;
}

CursorIcon resize_cursor(ResizeDirection direction) {
    switch (direction) {
        case ResizeDirection::North:
        case ResizeDirection::South: return CursorIcon::ResizeVertical;
        case ResizeDirection::East:
        case ResizeDirection::West: return CursorIcon::ResizeHorizontal;
        case ResizeDirection::NorthEast:
        case ResizeDirection::SouthWest: return CursorIcon::ResizeNeSw;
        case ResizeDirection::SouthEast:
        case ResizeDirection::NorthWest: return CursorIcon::ResizeNwSe;
    }
    return CursorIcon::Default;
}

void window_resize_edges(const Context& ctx, const ResizeHook& hook) {
    const WindowPointerState window = window_state_flag_b(ctx);
    // The position is dereferenced below, so this check has to come first.
    if (window.maximized || window.fullscreen || !window.position) return;
    // A running toolkit drag that crosses the border changes nothing, but the frame of the press
    // itself passes, even if that press also set a dragged id.
    if (!window.primary_pressed && toolkit_drag_in_progress(ctx)) return;
    // Without this, pressing a button that lies in a corner or edge zone would also start a
    // resize. An area left from an earlier pass is ignored, so a strip no longer drawn blocks
    // nothing.
    if (const auto controls = read_window_controls_rect(ctx);
        controls && controls->pass == current_pass_number(ctx) && controls->rect.contains(*window.position)) {
        return;
    }
    const Rect content = ctx.input([](const toolkit::InputState& i) { return i.screen_rect; });
    const std::optional<ResizeDirection> direction = resize_direction_at(content, *window.position);
    if (!direction) return;
    toolkit::set_cursor_icon(ctx, resize_cursor(*direction));
    // Hovering only sets the cursor; the resize starts in the frame of the press.
    if (!window.primary_pressed) return;
    if (hook) hook(*direction);
    else begin_window_resize(ctx, *direction);
}

}  // namespace quorv_kit
