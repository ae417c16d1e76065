#include <algorithm>

#include "toolkit/area.hpp"
#include "toolkit/focus.hpp"
#include "toolkit/interaction.hpp"

namespace toolkit {

void begin_pass_memory(ContextState& s) {
    Memory& m = s.memory;
    std::swap(m.areas.visible_last_pass, m.areas.visible_this_pass);
    m.areas.visible_this_pass.clear();
    m.layer_ids.clear();
    m.panel_available = s.input.screen_rect;
    if (s.current_pass_index == 0) {
        m.frame_first_pass = s.cumulative_pass_nr;
        if (s.input.pointer.delta != Vec2{}) m.pointer_last_moved = s.input.time;
        // A popup neither shown nor kept open during the last frame closes.
        if (m.popup && !m.popup->open_this_frame) m.popup.reset();
        if (m.popup) m.popup->open_this_frame = false;
        m.access_clicks_this_frame = std::move(m.access.pending_clicks);
        m.access.pending_clicks.clear();
    }
    m.access.nodes.clear();
    m.access.events.clear();
    begin_pass_focus(s);
}

void end_pass_memory(ContextState& s) {
    Memory& m = s.memory;
    // The top-most of the modal layers declared this pass rules the next one.
    m.top_modal_layer.reset();
    for (const LayerId& l : m.modal_layers_this_pass) {
        if (!m.top_modal_layer || layer_rank(s, l) > layer_rank(s, *m.top_modal_layer)) m.top_modal_layer = l;
    }
    // The keyboard's barrier: the top-most of that modal layer and the layers
    // that asked for the keys (menus do not: their keys stay with a widget
    // focused elsewhere).
    m.input_barrier = m.top_modal_layer;
    for (const LayerId& l : m.input_layers_this_pass) {
        if (!m.input_barrier || layer_rank(s, l) > layer_rank(s, *m.input_barrier)) m.input_barrier = l;
    }
    m.input_layers_this_pass.clear();
    m.modal_layers_this_pass.clear();
    end_pass_focus(s);
}

void sort_layers_for_paint(ContextState& s) {
    // A stable insertion sort: a frame has a handful of layers, and
    // std::stable_sort would take a buffer from the heap every frame.
    auto& layers = s.graphics.layers;
    for (auto it = layers.begin(); it != layers.end(); ++it) {
        const auto rank = layer_rank(s, it->id);
        const auto to = std::upper_bound(layers.begin(), it, rank, [&](const auto& r, const GraphicsState::Layer& l) {
            return r < layer_rank(s, l.id);
        });
        std::rotate(to, it, it + 1);
    }
}

bool LayerRanks::blocked_by_modal(LayerId layer) {
    if (!modal_) {
        const auto& top = state_.memory.top_modal_layer;
        modal_.emplace(top ? std::optional<LayerRank>(layer_rank(state_, *top)) : std::nullopt);
    }
    return *modal_ && of(layer) < **modal_;
}

bool blocked_by_modal(const ContextState& s, LayerId layer) {
    const auto& top = s.memory.top_modal_layer;
    return top && layer_rank(s, layer) < layer_rank(s, *top);
}

bool blocked_for_input(const ContextState& s, LayerId layer) {
    const auto& barrier = s.memory.input_barrier;
    return barrier && !(*barrier == layer) && layer_rank(s, layer) < layer_rank(s, *barrier);
}

}  // namespace toolkit
