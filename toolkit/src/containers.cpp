/*
 * Builds frames from style values and lays panels out along the edges of the screen. A frame is
 * drawn in two steps: begin hands out a child area inside the margins, and end, once the content
 * has a size, paints behind it. Panels share one rectangle in the context's memory: Panel::end
 * cuts the panel's strip off it, so panels take room in the order they are ended, and the central
 * panel gets what is left when it begins. A panel's size is kept under its id for its next begin.
 */
#include "toolkit/containers.hpp"

namespace toolkit {

Frame Frame::group(const Style& s) {
    Frame f;
    f.inner_margin = Margin::same(6.0f);
    f.stroke = s.visuals.widgets.noninteractive.bg_stroke;
    f.corner_radius = s.visuals.widgets.noninteractive.corner_radius;
    return f;
}

Frame Frame::window(const Style& s) {
    Frame f;
    f.inner_margin = s.spacing.window_margin;
    f.fill = s.visuals.window_fill;
    f.stroke = s.visuals.window_stroke;
    f.corner_radius = s.visuals.window_corner_radius;
    f.shadow = s.visuals.window_shadow;
    return f;
}

Frame Frame::menu(const Style& s) {
    Frame f;
    f.inner_margin = s.spacing.menu_margin;
    f.fill = s.visuals.window_fill;
    f.stroke = s.visuals.window_stroke;
    f.corner_radius = s.visuals.menu_corner_radius;
    f.shadow = s.visuals.popup_shadow;
    return f;
}

Frame Frame::popup(const Style& s) { return menu(s); }

Frame Frame::side_top_panel(const Style& s) {
    Frame f;
    f.inner_margin = Margin::symmetric(8.0f, 2.0f);
    f.fill = s.visuals.panel_fill;
    return f;
}

Frame Frame::central_panel(const Style& s) {
    Frame f;
    f.inner_margin = Margin::same(8.0f);
    f.fill = s.visuals.panel_fill;
    return f;
}

// The two empty slots are reserved before the child exists, so the shadow and then the frame end
// up beneath content whose size is known only in end.
Frame::Prepared Frame::begin(Ui& ui) const {
    const ShapeIdx shadow_slot = ui.painter().add_noop();
    const ShapeIdx frame_slot = ui.painter().add_noop();
    const Rect room = shrink_by(shrink_by(ui.available_rect(), outer_margin), inner_margin);
    // Raising max to at least min stops the rectangle from turning inside out when the margins
    // exceed the room: 10 wide from 0 with a margin of 8 on both sides gives min 8 and max 2,
    // which becomes 8 and a width of zero.
    Ui content = ui.new_child(UiBuilder{}.with_max_rect(Rect::from_min_max(room.min, room.max.max(room.min))).with_kind(UiKind::Frame));
    return {std::move(content), shadow_slot, frame_slot};
}

Response Frame::end(Ui& ui, Prepared& p) const {
    const Rect painted = expand_by(p.content.min_rect(), inner_margin);
    if (ui.is_rect_visible(painted)) {
        if (shadow.color.a() > 0) ui.painter().set(p.shadow_slot, shadow_shape(shadow, painted, corner_radius));
        ui.painter().set(p.frame_slot, shape::RectShape{painted, corner_radius, fill, stroke, StrokeKind::Inside, 0.0f});
    }
    // Space is taken in the parent even when nothing was painted, so the layout does not depend on
    // visibility. It includes the outer margin, while the response below covers the painted part
    // only.
    ui.allocate_rect(expand_by(painted, outer_margin), Sense::hover());
    return ui.interact(painted, p.content.id(), Sense::hover());
}

Rect available_panel_rect(const Context& ctx) {
    return ctx.read([](const ContextState& s) { return s.memory.panel_available.value_or(s.input.screen_rect); });
}

Ui Panel::begin(const Context& ctx) {
    const Rect room = available_panel_rect(ctx);
    const float stored = ctx.data([&](const IdTypeMap& d) { return d.get_temp<float>(id_).value_or(default_.value_or(0.0f)); });
    // An exact size wins over the one stored by the last end; then comes the default, and 0 on a
    // first run without either.
    const float size = exact_.value_or(stored);
    UiKind kind = UiKind::TopPanel;
    switch (side_) {
        case PanelSide::Top: rect_ = Rect::from_min_max(room.min, {room.max.x, std::min(room.max.y, room.min.y + size)}); break;
        case PanelSide::Bottom:
            rect_ = Rect::from_min_max({room.min.x, std::max(room.min.y, room.max.y - size)}, room.max);
            kind = UiKind::BottomPanel;
            break;
        case PanelSide::Left:
            rect_ = Rect::from_min_max(room.min, {std::min(room.max.x, room.min.x + size), room.max.y});
            kind = UiKind::LeftPanel;
            break;
        case PanelSide::Right:
            rect_ = Rect::from_min_max({std::max(room.min.x, room.max.x - size), room.min.y}, room.max);
            kind = UiKind::RightPanel;
            break;
    }
    // Without an exact size the panel may grow to its contents along its axis.
    Rect max_rect = rect_;
    if (!exact_) {
        if (side_ == PanelSide::Top) max_rect.max.y = room.max.y;
        if (side_ == PanelSide::Left) max_rect.max.x = room.max.x;
    }
    Ui root(ctx, id_, LayerId::background(), room);
    Ui ui = root.new_child(UiBuilder{}.with_max_rect(max_rect).with_kind(kind));
    if (exact_) {
        if (side_ == PanelSide::Top || side_ == PanelSide::Bottom) ui.set_height(*exact_);
        else ui.set_width(*exact_);
    }
    return ui;
}

Frame Panel::frame_or_default(const Ui& ui) const { return frame_.value_or(Frame::side_top_panel(*ui.style())); }

Response Panel::end(const Context& ctx, const Ui& ui) {
    const bool vertical = side_ == PanelSide::Top || side_ == PanelSide::Bottom;
    const Rect used = ui.min_rect();
    const float size = exact_.value_or(vertical ? used.height() : used.width());
    Rect rect = rect_;
    switch (side_) {
        case PanelSide::Top: rect.max.y = rect.min.y + size; break;
        case PanelSide::Bottom: rect.min.y = rect.max.y - size; break;
        case PanelSide::Left: rect.max.x = rect.min.x + size; break;
        case PanelSide::Right: rect.min.x = rect.max.x - size; break;
    }
    ctx.write([&](ContextState& s) {
        s.data.insert_temp<float>(id_, size);
        // Dereferenced without a test, so panel_available must hold a value by now, although begin
        // also accepts an empty one.
        Rect& room = *s.memory.panel_available;
        switch (side_) {
            // With room from 0 to 600, a top panel 30 high leaves 30 to 600; the clamps keep an
            // oversized panel from inverting the room.
            case PanelSide::Top: room.min.y = std::min(room.max.y, rect.max.y); break;
            case PanelSide::Bottom: room.max.y = std::max(room.min.y, rect.min.y); break;
            case PanelSide::Left: room.min.x = std::min(room.max.x, rect.max.x); break;
            case PanelSide::Right: room.max.x = std::max(room.min.x, rect.min.x); break;
        }
    });
    return ctx.interact(LayerId::background(), rect, rect, id_, Sense::hover());
}

Ui CentralPanel::begin(const Context& ctx) {
    const Rect room = available_panel_rect(ctx);
    Ui root(ctx, Id::from_text("central_panel"), LayerId::background(), room);
    return root.new_child(UiBuilder{}.with_max_rect(room).with_kind(UiKind::CentralPanel));
}

}  // namespace toolkit
