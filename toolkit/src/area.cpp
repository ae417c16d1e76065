/*
 * Places floating areas and keeps the stacking of their layers. An area's begin takes the position
 * and size stored by the previous pass, marks the layer visible and hands out a Ui; its end
 * measures the content and stores the result for the next pass. Because sizes are known only
 * afterwards, a new area first runs a sizing pass. Hit tests combine the stored rects, last pass's
 * visible layers and a rank built from the stacking list, which runs from back to front.
 */
#include "toolkit/area.hpp"

#include <algorithm>

namespace toolkit {
namespace {

using LayerKey = std::pair<Order, std::uint64_t>;
LayerKey key_of(LayerId l) { return {l.order, l.id.value}; }

float align_at(float lo, float hi, Align a) {
    return a == Align::Min ? lo : a == Align::Max ? hi : 0.5f * (lo + hi);
}

void register_visible(ContextState& s, LayerId layer) {
    Areas& a = s.memory.areas;
    a.visible_this_pass.insert(key_of(layer));
    if (std::find(a.order.begin(), a.order.end(), layer) == a.order.end()) a.order.push_back(layer);  // new: on top
}

}  // namespace

Pos2 align_pos(Rect r, Align2 al) { return {align_at(r.min.x, r.max.x, al[0]), align_at(r.min.y, r.max.y, al[1])}; }

// The reverse of align_pos: p becomes the aligned point of the returned rect. With p.x = 100 and a
// width of 30, Max spans 70 to 100 and Center 85 to 115.
Rect align_size_at(Pos2 p, Vec2 size, Align2 al) {
    const float x = al[0] == Align::Min ? p.x : al[0] == Align::Max ? p.x - size.x : p.x - 0.5f * size.x;
    const float y = al[1] == Align::Min ? p.y : al[1] == Align::Max ? p.y - size.y : p.y - 0.5f * size.y;
    return Rect::from_min_size({x, y}, size);
}

// Ranks compare by order, then place in the list, then sublayer place. With A, B, C listed in one
// order and C a sublayer of A, A is (0, 0), C is (0, 3) and B is (1, 0), so C lies over A but
// under B. Only one parent step is followed, and an unlisted layer gets place -1.
LayerRank layer_rank(const ContextState& s, LayerId layer) {
    const Areas& a = s.memory.areas;
    const auto index_of = [&](LayerId l) {
        const auto it = std::find(a.order.begin(), a.order.end(), l);
        return it == a.order.end() ? -1 : int(it - a.order.begin());
    };
    if (const auto p = a.sublayer_parent.empty() ? a.sublayer_parent.end() : a.sublayer_parent.find(key_of(layer));
        p != a.sublayer_parent.end()) {
        // The third part is at least 1, so even a child not yet listed ranks above its parent,
        // which has 0.
        return {int(p->second.order), index_of(p->second), 1 + std::max(0, index_of(layer))};
    }
    return {int(layer.order), index_of(layer), 0};
}

Ui Area::begin(const Context& ctx) {
    const Rect screen = ctx.input([](const InputState& i) { return i.screen_rect; });
    const Rect bounds = constrain_rect_.value_or(screen);
    const auto [state, first_time] = ctx.write([&](ContextState& s) {
        auto it = s.memory.areas.states.find(id_);
        const bool fresh = it == s.memory.areas.states.end();
        if (fresh) {
            AreaState st;
            // Fixed position first, then the default one, then the corner of the bounds. The
            // default counts only here; later passes start from the stored position.
            st.pivot_pos = fixed_pos_.value_or(default_pos_.value_or(bounds.min));
            st.last_became_visible_at = s.cumulative_pass_nr;
            it = s.memory.areas.states.emplace(id_, st).first;
        }
        // An area that was hidden for a pass counts as newly visible when it returns, though its
        // stored position and size are kept.
        if (!s.memory.areas.visible_last_pass.contains(key_of(layer()))) it->second.last_became_visible_at = s.cumulative_pass_nr;
        register_visible(s, layer());
        // An entry without a size has not been through end yet, so it still counts as the first
        // time.
        return std::pair{it->second, fresh || !it->second.size};
    });
    const Vec2 size = state.size.value_or(default_size_.value_or(Vec2{}));
    Pos2 pos = state.pivot_pos;
    // An anchor wins over a fixed position, and that over the stored one. With bounds ending at
    // 800, 600, a right-bottom anchor, an offset of -10, -10 and a size of 200 by 100, the area
    // starts at 590, 490.
    if (anchor_) pos = align_size_at(align_pos(bounds, anchor_->first) + anchor_->second, size, anchor_->first).min;
    else if (fixed_pos_) pos = *fixed_pos_;
    // Uses the size from the last pass, so growth in this pass is corrected only in the next. With
    // bounds from 0 to 800 and a width of 200, x = 700 becomes 600.
    if (constrain_) {
        // Kept inside the bounds; a rect larger than them keeps its left-top edge in.
        pos.x = std::max(bounds.min.x, std::min(pos.x, bounds.max.x - size.x));
        pos.y = std::max(bounds.min.y, std::min(pos.y, bounds.max.y - size.y));
    }
    pos_ = pos;
    // Registered first, so the widgets inside lie above the area's background.
    const Rect known = Rect::from_min_size(pos, size);
    response_ = ctx.interact(layer(), known, known, id_, interactable_ ? Sense{true, false, false} : Sense::hover(), true);
    // A given room holds even past the bounds: a popup measures itself
    // against the room of its side before it is placed there. NaN is none.
    const float bottom = max_height_ >= 0.0f && max_height_ < std::numeric_limits<float>::infinity() ? pos.y + max_height_
                                                                                                     : bounds.max.y;
    const float right = max_width_ >= 0.0f && max_width_ < std::numeric_limits<float>::infinity() ? pos.x + max_width_
                                                                                                 : bounds.max.x;
    // The max calls keep the rect from turning inside out when the position lies past the bounds.
    const Rect max_rect = Rect::from_min_max(pos, {std::max(pos.x, right), std::max(pos.y, bottom)});
    Ui parent(ctx, id_, layer(), bounds);
    UiBuilder b = UiBuilder{}.with_max_rect(max_rect).with_kind(kind_).with_layer(layer());
    b.tags = tags_;
    b.style = style_;
    if (first_time) b = std::move(b).make_sizing_pass();
    Ui ui = parent.new_child(std::move(b));
    // The clip is the screen, not the constrain rect: that one limits where the area is placed but
    // does not cut its content.
    ui.set_clip_rect(screen);
    // The default width limits the content only until a measured size exists.
    if (default_size_ && !state.size) ui.set_max_width(default_size_->x);
    ui.set_min_width(min_width_);
    // This pass was placed without a measured size. Once end has stored one, the next begin can
    // align and constrain properly.
    if (first_time) ctx.request_discard("new area: sizing pass");
    return ui;
}

// Must follow begin on the same Area, since it relies on the position and response kept there. The
// measured rect runs from that position to the far corner of the content.
Response Area::end(const Context& ctx, Ui& ui) {
    const Rect rect = Rect::from_min_size(pos_, ui.min_rect().max - pos_);
    ctx.write([&](ContextState& s) {
        AreaState& st = s.memory.areas.states[id_];
        st.pivot_pos = pos_;
        st.size = rect.size();
        st.interactable = interactable_;
    });
    // The interaction was tested against the rect known in begin; only the rect is replaced by the
    // one just measured.
    Response r = response_;
    r.rect = rect;
    return r;
}

std::optional<AreaState> area_state(const Context& ctx, Id id) {
    return ctx.read([&](const ContextState& s) -> std::optional<AreaState> {
        const auto it = s.memory.areas.states.find(id);
        if (it == s.memory.areas.states.end()) return std::nullopt;
        return it->second;
    });
}

// Empty for an unknown id and until end has stored a size.
std::optional<Rect> area_rect(const Context& ctx, Id id) {
    const auto st = area_state(ctx, id);
    if (!st || !st->size) return std::nullopt;
    return Rect::from_min_size(st->pivot_pos, *st->size);
}

// Finds the highest-ranked interactable area under the point, going by last pass's visibility
// because the current pass may not have registered all its layers yet. Without a hit it answers
// the background layer, so the result always holds a value.
std::optional<LayerId> layer_id_at(const Context& ctx, Pos2 pos) {
    return ctx.read([&](const ContextState& s) -> std::optional<LayerId> {
        std::optional<LayerId> best;
        LayerRank best_rank;
        for (const LayerId& l : s.memory.areas.order) {
            if (!s.memory.areas.visible_last_pass.contains(key_of(l))) continue;
            const auto it = s.memory.areas.states.find(l.id);
            if (it == s.memory.areas.states.end() || !it->second.size || !it->second.interactable) continue;
            if (!Rect::from_min_size(it->second.pivot_pos, *it->second.size).contains(pos)) continue;
            const LayerRank r = layer_rank(s, l);
            if (!best || r > best_rank) {
                best = l;
                best_rank = r;
            }
        }
        if (!best) return LayerId::background();
        return best;
    });
}

// Erasing first keeps a single entry per layer. The move counts only among layers of equal order,
// as the rank compares the order first.
void move_to_top(const Context& ctx, LayerId layer) {
    ctx.write([&](ContextState& s) {
        auto& order = s.memory.areas.order;
        std::erase(order, layer);
        order.push_back(layer);
    });
}

// Goes by the list alone, from its top end; sublayer parents are not considered.
std::optional<LayerId> top_layer_id(const Context& ctx, Order order) {
    return ctx.read([&](const ContextState& s) -> std::optional<LayerId> {
        const auto& o = s.memory.areas.order;
        for (auto it = o.rbegin(); it != o.rend(); ++it) {
            if (it->order == order && s.memory.areas.visible_last_pass.contains(key_of(*it))) return *it;
        }
        return std::nullopt;
    });
}

// The rank takes the parent's order, so pairs of different order are ignored, as is a layer made
// its own parent. A later call replaces the child's earlier parent.
void set_sublayer(const Context& ctx, LayerId parent, LayerId child) {
    if (parent.order != child.order || parent == child) return;
    ctx.write([&](ContextState& s) { s.memory.areas.sublayer_parent[key_of(child)] = parent; });
}

// Records the claim and answers from the top modal layer already stored. The claim does not change
// that value here, so a newly claiming layer can get false at first.
bool claim_modal_layer(const Context& ctx, LayerId layer) {
    return ctx.write([&](ContextState& s) {
        s.memory.modal_layers_this_pass.push_back(layer);
        return s.memory.top_modal_layer && *s.memory.top_modal_layer == layer;
    });
}

void claim_input_layer(const Context& ctx, LayerId layer) {
    ctx.write([&](ContextState& s) { s.memory.input_layers_this_pass.push_back(layer); });
}

std::optional<LayerId> top_modal_layer(const Context& ctx) {
    return ctx.read([](const ContextState& s) { return s.memory.top_modal_layer; });
}

// True the first time an id is registered for the layer, false if it is already in the layer's
// set.
bool register_layer_id(const Context& ctx, LayerId layer, Id id) {
    return ctx.write([&](ContextState& s) { return s.memory.layer_ids[key_of(layer)].insert(id).second; });
}

std::optional<Rect> id_rect(const Context& ctx, Id id) {
    return ctx.read([&](const ContextState& s) -> std::optional<Rect> {
        const auto it = s.memory.id_rects.find(id);
        if (it == s.memory.id_rects.end()) return std::nullopt;
        return it->second;
    });
}

void record_id_rect(const Context& ctx, Id id, Rect rect) {
    ctx.write([&](ContextState& s) { s.memory.id_rects[id] = rect; });
}

}  // namespace toolkit
