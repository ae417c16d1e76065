/*
 * Decides which widget the pointer hovers, clicks or drags, and reports it to each widget as a
 * Response. Widgets register their rects while a pass runs, and the start of the next pass tests
 * the pointer against those rects, so hits rest on the layout of the pass before.
 * begin_pass_interaction must therefore run before the widgets of a pass and end_pass_interaction
 * after them. The press targets and the dragged id live in the shared InteractionState and carry a
 * press across passes.
 */
#include "toolkit/interaction.hpp"

#include "toolkit/area.hpp"
#include "toolkit/focus.hpp"

#include <algorithm>

namespace toolkit {
namespace {

// Top-most widget under `pos` that passes `accept`: higher layers by rank, then
// later registration, win; layers under a modal layer take nothing.
template <class Pred>
Id top_widget(const ContextState& s, const std::vector<WidgetRect>& widgets, Pos2 pos, Pred accept) {
    const WidgetRect* best = nullptr;
    LayerRank best_rank;
    LayerRanks ranks(s);
    for (const WidgetRect& w : widgets) {
        if (!w.rect.contains(pos) || !accept(w) || ranks.blocked_by_modal(w.layer)) continue;
        const LayerRank rank = ranks.of(w.layer);
        // best_rank means something only once best is set. With >= the later of two widgets of
        // equal rank wins.
        if (best == nullptr || rank >= best_rank) {
            best = &w;
            best_rank = rank;
        }
    }
    return best != nullptr ? best->id : Id::null();
}

const WidgetRect* find_widget(const std::vector<WidgetRect>& widgets, Id id) {
    for (const WidgetRect& w : widgets) {
        if (w.id == id) return &w;
    }
    return nullptr;
}

}  // namespace

// Settles hover first, then replays the pointer events in order, so a press and its release within
// one pass still make a click. interact_locked later only reads the outcome.
void begin_pass_interaction(ContextState& s) {
    begin_pass_memory(s);
    InteractionState& it = s.interaction;
    const PointerState& pointer = s.input.pointer;
    // These results last for one pass. The potential ids and dragged_id are kept, since a press
    // usually spans several passes.
    it.drag_started_this_pass = false;
    it.drag_stopped_id = Id::null();
    it.clicks.clear();
    it.hovered_top = Id::null();
    if (pointer.latest_pos) {
        const Id any = top_widget(s, it.widgets_prev_pass, *pointer.latest_pos, [](const WidgetRect&) { return true; });
        if (const WidgetRect* top = find_widget(it.widgets_prev_pass, any)) {
            // Within the top layer under the pointer, an interactive widget beats the hover rects around it.
            const LayerRank top_rank = layer_rank(s, top->layer);
            // For a button inside a frame on the same layer this picks the button, even if the
            // frame was registered later.
            const Id interactive = top_widget(s, it.widgets_prev_pass, *pointer.latest_pos, [&](const WidgetRect& w) {
                return w.sense.interactive() && !(layer_rank(s, w.layer) < top_rank);
            });
            it.hovered_top = interactive.is_null() ? any : interactive;
            it.hovered_top_layer = top->layer;
        }
    }

    for (const PointerEvent& e : pointer.pointer_events) {
        if (e.kind == PointerEvent::Kind::Pressed) {
            if (!it.potential_click_id.is_null() || !it.potential_drag_id.is_null() || !it.dragged_id.is_null()) {
                continue;  // a second button during a press belongs to the same interaction
            }
            // Click and drag targets are looked up separately and may differ: a press on a
            // click-only button above a drag-only area makes the button the click target, and the
            // area starts dragging at once.
            it.potential_click_id =
                top_widget(s, it.widgets_prev_pass, e.pos, [](const WidgetRect& w) { return w.enabled && w.sense.click; });
            it.potential_drag_id =
                top_widget(s, it.widgets_prev_pass, e.pos, [](const WidgetRect& w) { return w.enabled && w.sense.drag; });
            // A widget that cannot be clicked has nothing to wait for: its drag starts at the press.
            const WidgetRect* drag = find_widget(it.widgets_prev_pass, it.potential_drag_id);
            if (drag != nullptr && !drag->sense.click) {
                it.dragged_id = it.potential_drag_id;
                it.drag_started_this_pass = true;
            }
        } else {
            // The click goes to the widget chosen at the press, not to whatever lies under the
            // pointer now.
            if (e.click && !it.potential_click_id.is_null()) it.clicks.push_back({it.potential_click_id, e.button, *e.click});
            if (!it.dragged_id.is_null()) it.drag_stopped_id = it.dragged_id;
            it.dragged_id = Id::null();
            it.potential_click_id = Id::null();
            it.potential_drag_id = Id::null();
        }
    }
    // A widget that senses both clicks and drags gets here: its drag waits until the pointer state
    // says that the movement is no click.
    if (it.dragged_id.is_null() && !it.potential_drag_id.is_null() && pointer.is_decidedly_dragging()) {
        it.dragged_id = it.potential_drag_id;
        it.drag_started_this_pass = true;
    }
    // Without a button down or a drag there is no press left to wait for, so leftover targets must
    // not block the next one.
    if (!pointer.any_down() && it.dragged_id.is_null()) {
        it.potential_click_id = Id::null();
        it.potential_drag_id = Id::null();
    }
}

void end_pass_interaction(ContextState& s) {
    end_pass_memory(s);
    InteractionState& it = s.interaction;
    // The finished rects become the ones the next pass tests against, and the older list is
    // emptied for reuse.
    std::swap(it.widgets_prev_pass, it.widgets_this_pass);
    it.widgets_this_pass.clear();
}

bool hovered_locked(const ContextState& s, const WidgetRect& w) {
    const InteractionState& it = s.interaction;
    const PointerState& pointer = s.input.pointer;
    if (!pointer.latest_pos || !w.rect.contains(*pointer.latest_pos)) return false;
    // During a drag no widget but the dragged one counts as hovered.
    if (!it.dragged_id.is_null() && it.dragged_id != w.id) return false;
    if (it.hovered_top.is_null() || it.hovered_top == w.id) return true;
    // Hover-only widgets (labels, frames, panels) are hovered under any widget of
    // their own or a lower layer; interactive ones only when they are the top one.
    return !w.sense.interactive() && !blocked_by_modal(s, w.layer) &&
           !(layer_rank(s, w.layer) < layer_rank(s, it.hovered_top_layer));
}

// Registers the widget for the next pass and builds its Response from what begin_pass_interaction
// settled. Disabled widgets are registered too, so they can be hovered, but they return before
// clicks and drags are filled in.
Response interact_locked(ContextState& s, const WidgetRect& w) {
    InteractionState& it = s.interaction;
    const PointerState& pointer = s.input.pointer;
    it.widgets_this_pass.push_back(w);

    Response r;
    r.id = w.id;
    r.layer_id = w.layer;
    r.rect = w.rect;
    r.sense = w.sense;
    r.enabled = w.enabled;
    r.contains_pointer = pointer.latest_pos && w.rect.contains(*pointer.latest_pos);
    r.hovered = hovered_locked(s, w);
    focus_interact_locked(s, w, r);
    if (!w.enabled) return r;

    for (const ClickTarget& c : it.clicks) {
        // The target was found with the previous pass's rect, so the click must also lie inside
        // the current one.
        if (c.id != w.id || !w.sense.click || !w.rect.contains(c.click.pos)) continue;
        r.clicked_by[std::size_t(c.button)] = true;
        if (c.button == PointerButton::Primary) {
            // The flags add to the plain click: a count of 2 sets both clicked_by and
            // double_clicked_flag.
            r.double_clicked_flag = r.double_clicked_flag || c.click.count == 2;
            r.triple_clicked_flag = r.triple_clicked_flag || c.click.count == 3;
        }
    }
    r.dragged_flag = w.sense.drag && it.dragged_id == w.id;
    r.drag_started_flag = r.dragged_flag && it.drag_started_this_pass;
    r.drag_stopped_flag = w.sense.drag && it.drag_stopped_id == w.id;
    // A drag that starts in the pass of its press moves from the press: a slow
    // frame can hold the way onto the widget, the press and the first steps.
    if (r.dragged_flag) {
        // With a press at (10, 10) and the pointer now at (18, 10) the first delta is (8, 0),
        // whatever way the pointer came before the press.
        r.drag_delta = r.drag_started_flag && pointer.any_pressed() && pointer.press_origin && pointer.latest_pos
                           ? *pointer.latest_pos - *pointer.press_origin
                           : pointer.delta;
    }
    r.is_pointer_button_down_on =
        pointer.any_down() && (it.potential_click_id == w.id || it.potential_drag_id == w.id || it.dragged_id == w.id);
    // On release the button may no longer be down, so stopped drags and clicks are checked as
    // well.
    if (r.is_pointer_button_down_on || r.drag_stopped_flag ||
        std::any_of(r.clicked_by.begin(), r.clicked_by.end(), [](bool b) { return b; })) {
        r.interact_pointer_pos = pointer.interact_pos;
    }
    return r;
}

// Tells whether a widget of a higher layer lay over the position in the previous pass. Tooltip and
// debug layers do not count as cover.
bool covered_at(const ContextState& s, LayerId layer, Pos2 pos) {
    const LayerRank own = layer_rank(s, layer);
    for (const WidgetRect& w : s.interaction.widgets_prev_pass) {
        if (w.layer.order == Order::Tooltip || w.layer.order == Order::Debug || w.layer == layer) continue;
        if (w.rect.contains(pos) && own < layer_rank(s, w.layer)) return true;
    }
    return false;
}

// Only the part of the rect inside the clip rect is registered, so clipped parts take no pointer,
// and the Response carries the clipped rect too.
Response Context::interact(LayerId layer, Rect clip_rect, Rect rect, Id id, Sense sense, bool enabled) const {
    const WidgetRect w{id, layer, rect.intersect(clip_rect), sense, enabled};
    return write([&](ContextState& s) { return interact_locked(s, w); });
}

// Returns a copy, because the list it comes from is swapped and cleared between passes.
std::optional<WidgetRect> Context::previous_widget(Id id) const {
    return read([&](const ContextState& s) -> std::optional<WidgetRect> {
        if (const WidgetRect* w = find_widget(s.interaction.widgets_prev_pass, id)) return *w;
        return std::nullopt;
    });
}

// Flags are combined with or, while id and layer stay those of this response. The drag delta is
// taken from one side and not summed: two responses dragged by (3, 0) give (3, 0).
Response Response::union_with(const Response& o) const {
    Response r = *this;
    r.rect = rect.union_with(o.rect);
    r.sense = sense | o.sense;
    r.enabled = enabled || o.enabled;
    r.contains_pointer = contains_pointer || o.contains_pointer;
    r.hovered = hovered || o.hovered;
    for (std::size_t i = 0; i < r.clicked_by.size(); ++i) r.clicked_by[i] = clicked_by[i] || o.clicked_by[i];
    r.double_clicked_flag = double_clicked_flag || o.double_clicked_flag;
    r.triple_clicked_flag = triple_clicked_flag || o.triple_clicked_flag;
    r.drag_started_flag = drag_started_flag || o.drag_started_flag;
    r.dragged_flag = dragged_flag || o.dragged_flag;
    r.drag_stopped_flag = drag_stopped_flag || o.drag_stopped_flag;
    r.is_pointer_button_down_on = is_pointer_button_down_on || o.is_pointer_button_down_on;
    if (o.dragged_flag && !dragged_flag) r.drag_delta = o.drag_delta;
    if (!r.interact_pointer_pos) r.interact_pointer_pos = o.interact_pointer_pos;
    r.changed_flag = changed_flag || o.changed_flag;
    r.has_focus_flag = has_focus_flag || o.has_focus_flag;
    r.gained_focus_flag = gained_focus_flag || o.gained_focus_flag;
    r.lost_focus_flag = lost_focus_flag || o.lost_focus_flag;
    r.fake_primary_click = fake_primary_click || o.fake_primary_click;
    if (!r.hover_text) r.hover_text = o.hover_text;
    return r;
}

}  // namespace toolkit
