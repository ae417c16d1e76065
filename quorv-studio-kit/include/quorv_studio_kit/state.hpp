#pragma once
// What the studio widgets keep between frames, and the pointer queries their
// drags need. Everything here is temporary toolkit data: kept while the
// program runs, never saved, gone when the toolkit drops temporary data.
//
// A widget's id comes from its caller; its records live under that id plus
// one of the salts below. The accessors take the full record id (the caller
// adds the salt) and take the context lock once each: never call them from
// inside Context::read or Context::write (the lock check asserts on re-entry).

#include <cstdint>
#include <optional>
#include <string_view>

#include "toolkit/context.hpp"
#include "toolkit/geometry.hpp"
#include "toolkit/id.hpp"
#include "toolkit/output.hpp"

namespace quorv_studio_kit {

using toolkit::Context;
using toolkit::Id;

// --- Id salts -------------------------------------------------------------------

inline constexpr std::string_view SALT_NODE = "node";  // with the node's id
inline constexpr std::string_view SALT_PIP = "pip";
inline constexpr std::string_view SALT_PULSE = "pulse";
inline constexpr std::string_view SALT_DRAG = "drag";
inline constexpr std::string_view SALT_DRAG_PILL = "drag-pill";
inline constexpr std::string_view SALT_LED = "led";
inline constexpr std::string_view SALT_LIT = "lit";
inline constexpr std::string_view SALT_HOVER = "hover";
inline constexpr std::string_view SALT_ANIM = "anim";
inline constexpr std::string_view SALT_TUNER_HOVER = "tuner-hover";
inline constexpr std::string_view SALT_OPEN = "open";
inline constexpr std::string_view SALT_OPENED_FRAME = "opened-frame";

// --- Record types ----------------------------------------------------------------
// Their own types, so no other value under the same id is taken for them; the
// application's views keep the same records under their own ids.

struct DragPayload {
    std::uint64_t node = 0;
};
struct SectionOpen {
    bool open = false;
};
struct OpenedFrame {
    std::uint64_t frame = 0;
};

// --- Drag payload: the chain node being dragged (strip id + "drag") -------------

std::optional<std::uint64_t> drag_payload_get(const Context& ctx, Id id);
void drag_payload_set(const Context& ctx, Id id, std::uint64_t node);
void drag_payload_clear(const Context& ctx, Id id);

// --- Pointer --------------------------------------------------------------------

// A primary-button release is among this frame's pointer events.
bool pointer_released(const Context& ctx);
// A drag should end without a drop: Escape was pressed this frame with no
// modifier held (the press is consumed, so nothing drawn later closes on it),
// or no pointer button is held and no primary release arrived this frame (the
// button went up where the window did not see it).
bool drag_is_stale(const Context& ctx);
// The latest known pointer position; none once the pointer left the window.
std::optional<toolkit::Pos2> pointer_latest_pos(const Context& ctx);

// --- Opened frame (area id + salt + "opened-frame") -----------------------------

// The frame counter stored under the id; the current frame's is stored first
// when none is, in the same lock.
std::uint64_t opened_frame_get(const Context& ctx, Id id);
void opened_frame_clear(const Context& ctx, Id id);

// --- Animated values ------------------------------------------------------------
// The component kit's transition values and cycle phases with the studio
// widgets' timings; `id` is the record id (widget id + salt). Reduced motion
// jumps to the target and gives phase 0 without asking for frames.

// 0.1 s, ease-out (the switch's "hover", the tuner button's "tuner-hover").
float hover_value(const Context& ctx, Id id, bool hovered, bool reduced_motion);
// 0.16 s, ease-out (the stomp switch's lamp, "lit").
float lit_value(const Context& ctx, Id id, bool lit, bool reduced_motion);
// 0.2 s, smoothstep (a section's chevron, "anim").
float chevron_value(const Context& ctx, Id id, bool open, bool reduced_motion);
// A looping phase in [0, 1) of `period` seconds while `running` (the chain's
// travelling dots under "pulse", the switch's breathing under "led").
float loop_phase(const Context& ctx, Id id, float period, bool running, bool reduced_motion);


}  // namespace quorv_studio_kit
