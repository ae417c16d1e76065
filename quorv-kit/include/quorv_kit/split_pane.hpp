#pragma once
// A split pane: a primary pane, a draggable handle and a secondary pane, side
// by side or stacked, in all the room a ui has left. The primary pane's size
// is a length in points that the caller owns and passes in every frame; the
// pane writes it only when a drag or a double click on the handle changes it.
// A drag runs from the press on the handle to the first frame with the
// primary button up, which still applies the release position; it ends early
// when the window loses input focus.

#include <cstdint>

#include "quorv_kit/theme.hpp"
#include "toolkit/function_ref.hpp"
#include "toolkit/response.hpp"
#include "toolkit/ui.hpp"

namespace quorv_kit {

// Where the primary pane sits. Left and Right split side by side (a
// vertical handle), Top and Bottom stack the panes.
enum class SplitSide : std::uint8_t { Left = 0, Right = 1, Top = 2, Bottom = 3 };

struct SplitPane {
    std::uint64_t id_salt = 0;   // with the enclosing ui's id, the pane's id
    float default_size = 0.0f;   // when the stored size is not finite, and after a double click
    float min_primary = 0.0f;
    float min_secondary = 0.0f;
    SplitSide side = SplitSide::Left;
};

// Limits of the primary size in `room` points (the extent less the handle).
// When the two minimums do not fit, both limits are the primary's
// proportional share, so the handle cannot move.
struct SplitLimits {
    float lo = 0.0f;
    float hi = 0.0f;
    friend bool operator==(const SplitLimits&, const SplitLimits&) = default;
};
SplitLimits split_limits(float room, float min_primary, float min_secondary);

// The three rects of a split of `whole` with a primary size and a handle thickness.
struct SplitRects {
    toolkit::Rect primary;
    toolkit::Rect handle;
    toolkit::Rect secondary;
};
SplitRects split_rects(toolkit::Rect whole, SplitSide side, float size, float thickness);

using PaneContent = toolkit::FunctionRef<void(toolkit::Ui&)>;

// Lays the panes out, handles the drag, shows both contents (primary first)
// in child uis of exactly their rects, and paints the handle over them.
void split_pane(toolkit::Ui& ui, const SplitPane& pane, float& stored_size, PaneContent primary,
                PaneContent secondary);

// The primary size to use this frame, given the handle's response, the
// current clamped size and the limits; updates `stored_size` on a change.
float split_pane_divider(const SplitPane& pane, const toolkit::Ui& ui, const toolkit::Response& handle,
                         float& stored_size, float current_size, float lo, float hi);

// The handle: a line through its centre and a grip, both accented while
// hovered or dragged; sets the resize cursor while hovered or dragged.
void paint_split_divider(const SplitPane& pane, const toolkit::Ui& ui, const toolkit::Response& handle,
                         toolkit::Rect rect, const Theme& theme);

}  // namespace quorv_kit
