/*
 * Keeps small pieces of view state between frames in the context's temporary store, looked up by
 * id and record type. Readers fall back to a default when nothing is stored, so callers need no
 * setup before the first read. Writers replace the record, or remove it where having no value is
 * itself a state, as with drags and the held peak guard value.
 */
#include "brontavale/views/records.hpp"

#include "quorv_studio_kit/state.hpp"
#include "toolkit/id_type_map.hpp"

namespace brontavale {
namespace {

using toolkit::IdTypeMap;

// Types of their own, so that no other flag or byte under the same id is
// taken for them.
struct CardHover {
    bool hovered = false;
};
// Kinds 0 to 15 are real sources; 16 means that nothing is being dragged.
struct RackDragSource {
    std::uint8_t kind = 16;
};
struct PopoverOpen {
    bool open = false;
};
struct HostLanguageLocked {
    bool locked = false;
};

const Id HOST_LANGUAGE_LOCKED_ID = Id::from_text("varnok-host-language-locked");

}  // namespace

bool read_section_open(const Context& ctx, Id open_id) {
    return ctx.data([&](const IdTypeMap& d) {
        // A section without a record takes the default of the kit's own SectionOpen type, so that
        // default is not decided here.
        return d.get_temp<quorv_studio_kit::SectionOpen>(open_id).value_or(quorv_studio_kit::SectionOpen{}).open;
    });
}

void store_section_open(const Context& ctx, Id open_id, bool open) {
    ctx.data_mut([&](IdTypeMap& d) { d.insert_temp(open_id, quorv_studio_kit::SectionOpen{open}); });
}

void clear_section_opened_marker(const Context& ctx, Id marker_id) { quorv_studio_kit::opened_frame_clear(ctx, marker_id); }

bool read_card_hover(const Context& ctx, Id hover_id) {
    return ctx.data([&](const IdTypeMap& d) { return d.get_temp<CardHover>(hover_id).value_or(CardHover{}).hovered; });
}

void store_card_hover(const Context& ctx, Id hover_id, bool hovered) {
    ctx.data_mut([&](IdTypeMap& d) { d.insert_temp(hover_id, CardHover{hovered}); });
}

std::uint8_t read_rack_drag_source(const Context& ctx, Id drag_id) {
    return ctx.data([&](const IdTypeMap& d) {
        const std::uint8_t kind = d.get_temp<RackDragSource>(drag_id).value_or(RackDragSource{}).kind;
        // Folds any larger stored number into 16, so callers have one value to test for.
        return kind < 16 ? kind : std::uint8_t(16);
    });
}

// Storing 16 or more removes the record, which then reads back as 16, the same as clearing it.
void store_rack_drag_source(const Context& ctx, Id drag_id, std::uint8_t kind) {
    ctx.data_mut([&](IdTypeMap& d) {
        if (kind < 16) d.insert_temp(drag_id, RackDragSource{kind});
        else d.remove<RackDragSource>(drag_id);
    });
}

void clear_rack_drag_source(const Context& ctx, Id drag_id) {
    ctx.data_mut([&](IdTypeMap& d) { d.remove<RackDragSource>(drag_id); });
}

bool read_popover_open(const Context& ctx, Id open_id) {
    return ctx.data([&](const IdTypeMap& d) { return d.get_temp<PopoverOpen>(open_id).value_or(PopoverOpen{}).open; });
}

void store_popover_open(const Context& ctx, Id open_id, bool open) {
    ctx.data_mut([&](IdTypeMap& d) { d.insert_temp(open_id, PopoverOpen{open}); });
}

std::optional<std::uint64_t> read_peak_guard_held(const Context& ctx, Id held_id) {
    // Reads the same payload type that store_peak_guard_state writes; changing one without the
    // other would lose the value.
    return quorv_studio_kit::drag_payload_get(ctx, held_id);
}

// Writes both records inside one data_mut call, so the open flag and the held value change
// together. The flag is a PopoverOpen, so read_popover_open can read it with the same id.
void store_peak_guard_state(const Context& ctx, Id open_id, bool open, Id held_id, std::optional<std::uint64_t> held) {
    ctx.data_mut([&](IdTypeMap& d) {
        d.insert_temp(open_id, PopoverOpen{open});
        if (held) d.insert_temp(held_id, quorv_studio_kit::DragPayload{*held});
        else d.remove<quorv_studio_kit::DragPayload>(held_id);
    });
}

bool read_host_language_locked(const Context& ctx) {
    return ctx.data([&](const IdTypeMap& d) {
        return d.get_temp<HostLanguageLocked>(HOST_LANGUAGE_LOCKED_ID).value_or(HostLanguageLocked{}).locked;
    });
}

// Only ever sets the lock; no function here stores false again. Until the first call the reader
// gives false.
void store_host_language_locked(const Context& ctx) {
    ctx.data_mut([&](IdTypeMap& d) { d.insert_temp(HOST_LANGUAGE_LOCKED_ID, HostLanguageLocked{true}); });
}

}  // namespace brontavale
