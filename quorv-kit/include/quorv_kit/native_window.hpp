#pragma once
// Moving the borderless main window and resizing it from an edge are handed
// to the window system: the kit asks for what a press on a real caption or
// border would start. Requests are named by the window system's non-client
// hit-test codes and go out as the toolkit's viewport commands (a move, or a
// resize from one edge); the shell carries them out after the frame, and
// drops them when our window no longer has input focus by then.

#include <array>
#include <cstdint>
#include <optional>

#include "toolkit/context.hpp"
#include "toolkit/viewport.hpp"

namespace quorv_kit {

using toolkit::ResizeDirection;

// The caption (title bar): a move.
inline constexpr std::uint32_t HIT_TEST_CAPTION = 2;
// The hit-test code of each edge and corner, indexed by ResizeDirection
// (N, S, E, W, NE, SE, NW, SW): top 12, bottom 15, right 11, left 10,
// top-right 14, bottom-right 17, top-left 13, bottom-left 16.
inline constexpr std::array<std::uint32_t, 8> RESIZE_HIT_TEST_CODES{12, 15, 11, 10, 14, 17, 13, 16};

std::uint32_t resize_hit_test_code(ResizeDirection direction);

// The command a press on the area of this hit-test code starts: a move for
// the caption, a resize for an edge or corner, none for any other code.
std::optional<toolkit::ViewportCommand> native_drag_command(std::uint32_t hit_test_code);

// Hands the current primary press over as the hit-test code's move or resize.
void begin_native_drag(const toolkit::Context& ctx, std::uint32_t hit_test_code);
// The edge's hit-test code, then begin_native_drag.
void begin_window_resize(const toolkit::Context& ctx, ResizeDirection direction);

}  // namespace quorv_kit
