/*
 * Keeps the small pieces of state that widgets need between frames and reads the pointer for them.
 * Drag payloads and opening frames sit in the context's temporary data by id, so setting, reading
 * and clearing have to use the same id. The remaining helpers turn a flag or a period into an
 * animation value with timings fixed here.
 */
#include "quorv_studio_kit/state.hpp"

#include <algorithm>

#include "quorv_kit/animation.hpp"
#include "toolkit/input_state.hpp"

namespace quorv_studio_kit {
std::optional<std::uint64_t> drag_payload_get(const Context& ctx, Id id) {
    return ctx.data([&](const toolkit::IdTypeMap& d) -> std::optional<std::uint64_t> {
        const auto p = d.get_temp<DragPayload>(id);
        if (!p) return std::nullopt;
        return p->node;
    });
}

void drag_payload_set(const Context& ctx, Id id, std::uint64_t node) {
    ctx.data_mut([&](toolkit::IdTypeMap& d) { d.insert_temp(id, DragPayload{node}); });
}

void drag_payload_clear(const Context& ctx, Id id) {
    ctx.data_mut([&](toolkit::IdTypeMap& d) { d.remove<DragPayload>(id); });
}

bool pointer_released(const Context& ctx) {
    return ctx.input([](const toolkit::InputState& i) { return i.pointer.button_released(toolkit::PointerButton::Primary); });
}

// Tells whether a remembered drag should be dropped, and changes the input in doing so: bare
// Escape presses are removed, so later readers of this frame's events do not see them. Call it
// only while a drag is under way.
bool drag_is_stale(const Context& ctx) {
    return ctx.input_mut([](toolkit::InputState& i) {
        // Only a bare Escape cancels: Shift+Escape and the like belong to someone else.
        const auto bare_escape = [](const toolkit::Event& e) {
            const auto* k = std::get_if<toolkit::event::KeyEvent>(&e);
            return k != nullptr && k->key == toolkit::Key::Escape && k->pressed && k->modifiers.is_none();
        };
        if (std::erase_if(i.events, bare_escape) > 0) return true;
        if (i.pointer.any_down()) return false;
        // In the frame of the release the drag still counts, so the caller can carry out the drop.
        // With no button down and no release, the drag ended unnoticed, for instance while its
        // strip was not drawn.
        return !i.pointer.button_released(toolkit::PointerButton::Primary);
    });
}

std::optional<toolkit::Pos2> pointer_latest_pos(const Context& ctx) {
    return ctx.input([](const toolkit::InputState& i) { return i.pointer.latest_pos; });
}

// Reading also writes: the first call for an id stores the current frame, and later calls return
// that same number until opened_frame_clear removes it.
std::uint64_t opened_frame_get(const Context& ctx, Id id) {
    return ctx.write([&](toolkit::ContextState& s) {
        if (const auto stored = s.data.get_temp<OpenedFrame>(id)) return stored->frame;
        s.data.insert_temp(id, OpenedFrame{s.frame_nr});
        return s.frame_nr;
    });
}

void opened_frame_clear(const Context& ctx, Id id) {
    ctx.data_mut([&](toolkit::IdTypeMap& d) { d.remove<OpenedFrame>(id); });
}

float hover_value(const Context& ctx, Id id, bool hovered, bool reduced_motion) {
    return quorv_kit::transition_value(0.1f, quorv_kit::Easing::EaseOutCubic, ctx, id, hovered ? 1.0f : 0.0f,
                                       reduced_motion, false);
}

float lit_value(const Context& ctx, Id id, bool lit, bool reduced_motion) {
    return quorv_kit::transition_value(0.16f, quorv_kit::Easing::EaseOutCubic, ctx, id, lit ? 1.0f : 0.0f,
                                       reduced_motion, false);
}

// Heads for 1 when open and 0 when closed; section_toggle turns the value into the chevron's
// angle.
float chevron_value(const Context& ctx, Id id, bool open, bool reduced_motion) {
    return quorv_kit::transition_value(0.2f, quorv_kit::Easing::Smoothstep, ctx, id, open ? 1.0f : 0.0f,
                                       reduced_motion, false);
}

float loop_phase(const Context& ctx, Id id, float period, bool running, bool reduced_motion) {
    // The two flags change places here: cycle_phase takes reduced_motion before running. Both are
    // bool, so the compiler would accept them swapped.
    return quorv_kit::cycle_phase(period, ctx, id, reduced_motion, running);
}

}  // namespace quorv_studio_kit
