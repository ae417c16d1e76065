/*
 * Divides an area into a primary and a secondary pane with a draggable handle between them. Each
 * frame turns the minimum sizes into limits, clamps the stored size to them, lets the handle
 * change it, and only then places the panes, so a drag shows without a frame of delay. The caller
 * owns the stored size; the start of a drag is kept in the context under an id derived from the
 * handle. Sizes refer to the primary pane, whichever side it is on.
 */
#include "quorv_kit/split_pane.hpp"

#include <algorithm>
#include <cmath>

#include "numeric_core/numeric.hpp"
#include "quorv_kit/color.hpp"
#include "quorv_kit/input.hpp"
#include "quorv_kit/state.hpp"
#include "toolkit/cursor.hpp"

namespace quorv_kit {

using toolkit::Id;
using toolkit::Rect;
using toolkit::Response;
using toolkit::Ui;
using toolkit::Vec2;

namespace {

constexpr float HANDLE_THICKNESS = 8.0f;

bool splits_side_by_side(SplitSide side) { return side == SplitSide::Left || side == SplitSide::Right; }

// The pointer coordinate along the split's axis (no layer of ours is transformed).
float axis_coordinate(SplitSide side, Pos2 p) { return splits_side_by_side(side) ? p.x : p.y; }

Id pane_id(const Ui& ui, const SplitPane& pane) { return ui.id().with("salt", pane.id_salt); }
Id handle_id_of(Id pane) { return pane.with("handle"); }
Id resize_id_of(Id handle) { return handle.with("resize"); }

// The argument order matters: std::max returns its first argument when a comparison with NaN
// fails, so a NaN size becomes lo. If lo were above hi, hi would win.
float clamp_size(float size, float lo, float hi) { return std::min(hi, std::max(lo, size)); }

// The clip is cut to the parent's as well, so content can paint neither over the other pane nor
// outside the visible area. An empty content callback leaves the pane blank.
void show_pane(Ui& pane_ui, const char* salt, Rect rect, PaneContent content) {
    Ui child = pane_ui.new_child(toolkit::UiBuilder{}.id_salt(salt).with_max_rect(rect));
    child.set_clip_rect(rect.intersect(pane_ui.clip_rect()));
    child.set_width(rect.width());
    child.set_height(rect.height());
    if (content) content(child);
}

}  // namespace

// Gives the allowed range for the primary size. A room of 500 with minimums 100 and 150 allows 100
// to 350. When the minimums do not fit, the room is shared in their proportion and both limits
// coincide: 200 with minimums 100 and 300 gives 50, and the divider cannot move.
SplitLimits split_limits(float room, float min_primary, float min_secondary) {
    const double sum = double(min_primary) + double(min_secondary);
    if (sum <= double(room)) return {min_primary, numeric_core::nan_max(room - min_secondary, min_primary)};
    const float share = float(double(room) * double(min_primary) / sum);
    return {share, share};
}

// Cuts whole into three adjoining strips, measuring size from the side the primary pane is on. For
// Right, with x from 0 to 400, size 100 and t 8, the primary covers 300 to 400, the handle 292 to
// 300 and the secondary 0 to 292.
SplitRects split_rects(Rect whole, SplitSide side, float size, float t) {
    const float x0 = whole.min.x, y0 = whole.min.y, x1 = whole.max.x, y1 = whole.max.y;
    switch (side) {
        case SplitSide::Right:
            return {Rect::from_min_max({x1 - size, y0}, {x1, y1}), Rect::from_min_max({x1 - size - t, y0}, {x1 - size, y1}),
                    Rect::from_min_max({x0, y0}, {x1 - size - t, y1})};
        case SplitSide::Top:
            return {Rect::from_min_max({x0, y0}, {x1, y0 + size}), Rect::from_min_max({x0, y0 + size}, {x1, y0 + size + t}),
                    Rect::from_min_max({x0, y0 + size + t}, {x1, y1})};
        case SplitSide::Bottom:
            return {Rect::from_min_max({x0, y1 - size}, {x1, y1}), Rect::from_min_max({x0, y1 - size - t}, {x1, y1 - size}),
                    Rect::from_min_max({x0, y0}, {x1, y1 - size - t})};
        case SplitSide::Left:
        default:
            return {Rect::from_min_max({x0, y0}, {x0 + size, y1}), Rect::from_min_max({x0 + size, y0}, {x0 + size + t, y1}),
                    Rect::from_min_max({x0 + size + t, y0}, {x1, y1})};
    }
}

void split_pane(Ui& ui, const SplitPane& pane, float& stored_size, PaneContent primary,
                PaneContent secondary) {
    const Theme theme = scoped_theme(ui);
    const Vec2 available = ui.available_size();
    const auto [whole, whole_response] =
        ui.allocate_exact_size({std::max(available.x, 0.0f), std::max(available.y, 0.0f)}, toolkit::Sense::hover());
    (void)whole_response;
    const float extent = splits_side_by_side(pane.side) ? whole.width() : whole.height();
    // In an area thinner than the handle, the handle shrinks to fit, so the room passed on is not
    // negative.
    const float t = std::min(extent, HANDLE_THICKNESS);
    const SplitLimits limits = split_limits(extent - t, pane.min_primary, pane.min_secondary);

    float size = std::isfinite(stored_size) ? stored_size : pane.default_size;
    // Only the local size is clamped. The stored one keeps its value, so a pane squeezed by a
    // small window gets its old size back when there is room again.
    size = clamp_size(size, limits.lo, limits.hi);

    Ui pane_ui = ui.new_child(toolkit::UiBuilder{}.id_salt(pane.id_salt).with_max_rect(whole));
    const Id handle_id = handle_id_of(pane_id(ui, pane));
    // The handle has to be hit-tested before this frame's size is known, so it uses the size from
    // before the drag; the rects are computed again afterwards.
    const Rect first_handle = split_rects(whole, pane.side, size, t).handle;
    const Response handle = ui.interact(first_handle, handle_id, toolkit::Sense::click_and_drag());
    size = split_pane_divider(pane, ui, handle, stored_size, size, limits.lo, limits.hi);

    const SplitRects rects = split_rects(whole, pane.side, size, t);
    show_pane(pane_ui, "primary", rects.primary, primary);
    show_pane(pane_ui, "secondary", rects.secondary, secondary);
    paint_split_divider(pane, ui, handle, rects.handle, theme);
}

// Returns the size to use in this frame and writes stored_size only on a drag that moves the
// divider or on a double click. Losing window focus or being disabled drops the drag.
float split_pane_divider(const SplitPane& pane, const Ui& ui, const Response& handle, float& stored_size,
                         float current_size, float lo, float hi) {
    const Context& ctx = ui.ctx();
    const Id resize_id = resize_id_of(handle.id);
    const PointerSnapshot pointer = pointer_snapshot(ctx);
    if (!pointer.window_focused || !handle.enabled) {
        clear_split_drag(ctx, resize_id);
        return current_size;
    }
    if (handle.is_pointer_button_down_on && pointer.primary_pressed) {
        if (const auto origin = pointer_press_origin(ctx)) {
            // Stores the size at the press, and later frames measure from that point. Rounding
            // does not add up this way, and a pointer that overshot a limit picks the divider up
            // again where it left it.
            store_split_drag(ctx, resize_id, {axis_coordinate(pane.side, *origin), current_size});
        }
    }
    // Read before the clear below, so the frame in which the button is released still has the drag
    // and can apply the final position.
    const std::optional<SplitPaneState> drag = read_split_drag(ctx, resize_id);
    if (!pointer.primary_down) clear_split_drag(ctx, resize_id);

    if (handle.double_clicked()) {
        // The default is stored unclamped, while the returned size is limited to the present room.
        stored_size = pane.default_size;
        return clamp_size(pane.default_size, lo, hi);
    }
    if (!drag) return current_size;

    Pos2 at;
    if (handle.dragged() && is_pointer_button_held(ctx, PointerButton::Primary)) {
        const auto p = pointer_interact_position(ctx);
        if (!p) return current_size;
        at = *p;
    } else {
        // Once the drag has ended, the release position settles the size. A plain click leaves the
        // divider where it was.
        if (!pointer.release_position || handle.clicked()) return current_size;
        at = *pointer.release_position;
    }
    float delta = axis_coordinate(pane.side, at) - drag->start_coordinate;
    // On these sides the primary grows as the pointer moves towards smaller coordinates. For
    // Right, a press at 296 with size 100 and a pointer at 266 gives -30, turned into +30, so the
    // size becomes 130.
    if (pane.side == SplitSide::Right || pane.side == SplitSide::Bottom) delta = -delta;
    const float next = clamp_size(drag->start_size + delta, lo, hi);
    if (next != current_size || std::isnan(next) || std::isnan(current_size)) {
        stored_size = next;
        ctx.request_repaint();
    }
    return next;
}

// Paints at the position after the drag, while hover and drag state come from the response taken
// before it. The cursor is set ahead of the visibility test, so it does not depend on the handle
// being drawn.
void paint_split_divider(const SplitPane& pane, const Ui& ui, const Response& handle, Rect rect, const Theme& theme) {
    const bool side_by_side = splits_side_by_side(pane.side);
    const bool hovered = handle.hovered;
    const bool dragged = handle.dragged();
    if (hovered || dragged) {
        toolkit::set_cursor_icon(ui.ctx(), side_by_side ? toolkit::CursorIcon::ResizeHorizontal
                                                        : toolkit::CursorIcon::ResizeVertical);
    }
    if (!ui.is_rect_visible(rect)) return;
    const toolkit::Painter painter = ui.painter().with_clip_rect(rect.intersect(ui.clip_rect()));
    const bool active = hovered || dragged;
    const Color32 line = dragged ? theme.accent : hovered ? mix_color(theme.border, theme.accent, 0.55f) : theme.border;
    const float width = active ? 1.5f : 1.0f;
    const Pos2 c = rect.center();
    if (side_by_side) painter.line_segment({c.x, rect.min.y}, {c.x, rect.max.y}, {width, line});
    else painter.line_segment({rect.min.x, c.y}, {rect.max.x, c.y}, {width, line});

    const Vec2 grip = active ? Vec2{3.0f, 26.0f} : Vec2{2.0f, 14.0f};
    const Color32 grip_fill = active ? theme.accent : mix_color(theme.border, theme.text_muted, 0.35f);
    // The grip is sized for an upright divider; for stacked panes its width and height are swapped
    // so that it lies along the line.
    painter.rect_filled(Rect::from_center_size(c, side_by_side ? grip : Vec2{grip.y, grip.x}),
                        toolkit::CornerRadius::same(2), grip_fill);
}

}  // namespace quorv_kit
