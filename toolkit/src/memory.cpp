#include <algorithm>

#include "toolkit/area.hpp"
#include "toolkit/focus.hpp"
#include "toolkit/interaction.hpp"

namespace toolkit {

void begin_pass_memory(ContextState& s) {
    Memory& m = s.memory;
    m.areas.visible_last_pass = std::move(m.areas.visible_this_pass);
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
    std::stable_sort(s.graphics.layers.begin(), s.graphics.layers.end(),
                     [&](const GraphicsState::Layer& a, const GraphicsState::Layer& b) {
                         return layer_rank(s, a.id) < layer_rank(s, b.id);
                     });
}

bool blocked_by_modal(const ContextState& s, LayerId layer) {
    const auto& top = s.memory.top_modal_layer;
    return top && layer_rank(s, layer) < layer_rank(s, *top);
}

bool blocked_for_input(const ContextState& s, LayerId layer) {
    const auto& barrier = s.memory.input_barrier;
    return barrier && layer_rank(s, layer) < layer_rank(s, *barrier);
}

}  // namespace toolkit
