#pragma once
// The views' own records in the toolkit's state store: section open flags and
// their opened-at markers, the module card's hover flag, the rack's drag
// source, the popovers' open flags and held field, and the host's language
// lock. All of them are temporary; a missing record reads as its default.
// Each accessor takes the context lock once: never call one from inside
// Context::read or Context::write.

#include <cstdint>
#include <optional>

#include "toolkit/context.hpp"
#include "toolkit/id.hpp"

namespace brontavale {

using toolkit::Context;
using toolkit::Id;

// --- Ids ------------------------------------------------------------------------

inline Id section_open_id(Id section) { return section.with("open"); }
inline Id card_hover_id(Id card_tile) { return card_tile.with("hover"); }
inline Id rack_drag_source_id(Id rack_page) { return rack_page.with("rack-card-drag"); }
inline Id add_fx_open_id(Id add_fx_button) { return add_fx_button.with("brontavale-add-fx-open"); }
inline Id peak_guard_open_id(Id peak_guard_section) { return peak_guard_section.with("rack-peak-guard"); }
inline Id peak_guard_held_id(Id peak_guard_open) { return peak_guard_open.with("held"); }

// --- Rack-card sections ---------------------------------------------------------

// Absent: closed, so every section starts closed.
bool read_section_open(const Context& ctx, Id open_id);
void store_section_open(const Context& ctx, Id open_id, bool open);
// Removes the studio kit's opened-at record, so the next opening scrolls again.
void clear_section_opened_marker(const Context& ctx, Id marker_id);

// --- Module card hover ----------------------------------------------------------

bool read_card_hover(const Context& ctx, Id hover_id);
void store_card_hover(const Context& ctx, Id hover_id, bool hovered);

// --- Rack drag source -------------------------------------------------------------

// The module kind whose card is being dragged; 16 (none) when absent.
std::uint8_t read_rack_drag_source(const Context& ctx, Id drag_id);
// A kind above 15 removes the record instead: "none" is never stored.
void store_rack_drag_source(const Context& ctx, Id drag_id, std::uint8_t kind);
void clear_rack_drag_source(const Context& ctx, Id drag_id);

// --- Popovers ---------------------------------------------------------------------

bool read_popover_open(const Context& ctx, Id open_id);
void store_popover_open(const Context& ctx, Id open_id, bool open);
// The Peak Guard field being dragged (0..3), none while no field is held.
std::optional<std::uint64_t> read_peak_guard_held(const Context& ctx, Id held_id);
// The open flag, then the held field or its removal, in one hold of the lock.
void store_peak_guard_state(const Context& ctx, Id open_id, bool open, Id held_id, std::optional<std::uint64_t> held);

// --- Host facts ---------------------------------------------------------------------

// The embedding host fixes the interface language; false unless a host said so.
bool read_host_language_locked(const Context& ctx);
// Only the plug-in editor stores it, before the shared views run.
void store_host_language_locked(const Context& ctx);

}  // namespace brontavale
