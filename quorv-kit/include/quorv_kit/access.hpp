#pragma once
// Short accessors into the toolkit's memory that the kit's widgets share:
// keyboard focus and its lock filters, and the accessible name of a text
// input. Each takes the context lock once.
//
// The toolkit already serves the rest under the names the kit uses, found
// through the context argument: focused_id (the null id for none),
// cancel_focus_move, window_focused, claim_modal_layer, open_popup_at,
// keep_popup_open, close_popup_if_open, register_layer_id, id_rect and
// record_id_rect (the remembered rectangle of an id), and the menu operations
// read_open_submenu, open_submenu, close_submenu and mark_menu_shown.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "toolkit/context.hpp"
#include "toolkit/id.hpp"

namespace quorv_kit {

using toolkit::Context;
using toolkit::Id;

// Cancels the pending focus move of this pass, then focuses the id with no
// lock filter (so a Tab or arrow of this frame does not move focus away again).
void focus_widget_id(const Context& ctx, Id id);
// Only requests focus for the id.
void set_focus_id(const Context& ctx, Id id);
// Drops keyboard focus when the id holds it; another widget's focus stays.
void release_focus_of(const Context& ctx, Id id);

// True when the id holds focus, or when nobody does and it held focus when
// this frame began (a click on empty space leaves an input one frame to react).
bool input_has_focus(const Context& ctx, Id id);

// Lock filters, set only for a widget that held focus when the frame began and
// still holds it. A search input keeps the arrows and Escape (Tab still moves
// on); a segment keeps the horizontal arrows.
void lock_search_focus(const Context& ctx, Id id);
void lock_segment_focus(const Context& ctx, Id id);
// While the knob holds focus, the four arrows stay with it; Tab and Escape as usual.
void lock_knob_arrow_keys(const Context& ctx, Id id);

// The id of a segmented control's segment: control + ("seg", index).
inline Id segment_id(Id control, std::size_t index) { return control.with("seg", index); }
void focus_segment(const Context& ctx, Id control, std::size_t index);

struct TextInputNote {
    enum class Kind : std::uint8_t { Error, Hint, Other };
    Kind kind = Kind::Other;
    std::string text;
};
// Names the text input's accessibility node and clears its description and
// invalid state; an error note marks it invalid and describes it (when the
// text is not empty), a hint note describes it. Nothing while accessibility is off.
void describe_text_input(const Context& ctx, Id id, std::string_view name, const std::optional<TextInputNote>& note);

}  // namespace quorv_kit
