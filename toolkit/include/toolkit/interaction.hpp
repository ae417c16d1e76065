#pragma once
// Hit testing and press/click/drag bookkeeping between passes (inside the context lock).

#include "toolkit/context.hpp"

namespace toolkit {

// Hit-tests this pass's pointer events against the previous pass's widgets.
void begin_pass_interaction(ContextState& state);
// Keeps this pass's widgets as the ones the next pass hit-tests.
void end_pass_interaction(ContextState& state);
Response interact_locked(ContextState& state, const WidgetRect& widget);
// Whether the pointer of this pass hovers the widget (as interact reports it).
bool hovered_locked(const ContextState& state, const WidgetRect& widget);
// The memory's share of a pass boundary: focus moves, layer order, popups, modal layers.
void begin_pass_memory(ContextState& state);
void end_pass_memory(ContextState& state);
// Orders this pass's layers for painting by their rank (order, then area order).
void sort_layers_for_paint(ContextState& state);
// Widgets of layers under the top-most modal layer take no pointer input.
bool blocked_by_modal(const ContextState& state, LayerId layer);
// Widgets of layers under the keyboard's barrier (the top-most modal layer,
// layer or layer that claimed the keys) take no keys and no wheel.
bool blocked_for_input(const ContextState& state, LayerId layer);
// A widget of a layer ranked above `layer` (tooltips aside) lay under `pos`
// in the previous pass: the pointer is over something in front of it.
bool covered_at(const ContextState& state, LayerId layer, Pos2 pos);

}  // namespace toolkit
