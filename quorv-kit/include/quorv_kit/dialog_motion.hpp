#pragma once
// The dialogs' timelines: the modal's entrance, the sheet's entrance, a value
// easing toward a moving target and a hover fade. Each is a function of the
// frame's input time and one record in the state store; each asks for another
// frame while it moves and shows its end state under the theme's reduced
// motion (then no record is read or written). Negative or non-finite input
// times count as 0.
//
// The two entrances replay whenever their dialog was absent for a pass: the
// record holds the pass it was last evaluated in.

#include <cstdint>

#include "toolkit/context.hpp"
#include "toolkit/id.hpp"

namespace quorv_kit {

using toolkit::Context;
using toolkit::Id;

// --- Modal entrance -------------------------------------------------------------

struct ModalMotion {
    float scrim = 1.0f;    // opacity of the dimming
    float content = 1.0f;  // opacity of the card and its outline
    float rise = 1.0f;     // drives the shadow's strength
    float offset = 0.0f;   // points below the resting place
    friend bool operator==(const ModalMotion&, const ModalMotion&) = default;
};
// The modal's look t seconds into its entrance: a critically damped rise over
// 0.22 s (rate 8), the scrim over 0.17 s and the card over 0.13 s (cubic ease-out).
ModalMotion modal_motion_at(double t);
// Under id + "quorv-modal-enter"; (1, 1, 1, 0) when skipped or under reduced
// motion. Repaints are asked for while t < 0.22.
ModalMotion modal_enter_motion(const Context& ctx, Id id, bool skip);

// --- Sheet entrance -------------------------------------------------------------

struct EntranceMotion {
    float elapsed = 1.0f;  // seconds since the start; 1.0 when settled
    float veil = 1.0f;
    float content = 1.0f;
    float rise = 1.0f;
    float offset = 0.0f;
    std::uint8_t settled = 1;  // 1: the end state, returned without animating
    friend bool operator==(const EntranceMotion&, const EntranceMotion&) = default;
};
// The sheet's look t seconds into its entrance (settled 0): the rise reaches
// exactly 1 at 0.23 s (rate 7.5), the veil takes 0.17 s and the content 0.13 s.
EntranceMotion entrance_motion_at(double t);
// Under id + "dk-entrance"; the settled end state when skipped or under
// reduced motion. Repaints are asked for while t < 0.348.
EntranceMotion entrance_motion(const Context& ctx, Id id, bool skip);

// --- Followed values ------------------------------------------------------------

// Eases toward `target` at `rate` per second (callers pass 20), under id +
// "dk-smooth"; a non-finite target counts as 0.
float smooth_motion(const Context& ctx, Id id, float target, float rate);
// Toward 1 while hovered (18 per second) and 0 otherwise (13 per second),
// under id + "dk-hover".
float hover_motion(const Context& ctx, Id id, bool hovered);

}  // namespace quorv_kit
