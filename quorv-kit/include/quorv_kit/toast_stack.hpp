#pragma once
// The toast stack: each frame the caller passes the toasts it wants shown,
// and the stack lays them out as a column of cards in a foreground layer near
// a corner or edge of the window, returning what the user did with them this
// frame. The kit keeps no list: a toast disappears when the caller stops
// passing it, and nothing here animates or expires. Each card keeps its
// widget state under the toast's id, so a toast that comes back finds it.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "quorv_kit/notice.hpp"
#include "toolkit/context.hpp"
#include "toolkit/id.hpp"

namespace quorv_kit {

enum class ToastAnchor : std::uint8_t {
    BottomRight = 0,
    TopRight = 1,  // below the title bar
    BottomCenter = 2,
};

struct ToastStack {
    std::string dismiss_label;  // each card's dismiss cross
    bool custom_offset = false;  // `offset` replaces the default distances from the edge
    float offset = 0.0f;         // 40 from the bottom, 54 (the title bar) from the top, by default
    toolkit::Id id;              // of the stack's layer
    float width = 328.0f;        // requested card width
    ToastAnchor anchor = ToastAnchor::BottomRight;
};

inline constexpr float TOAST_BOTTOM_OFFSET = 40.0f;
inline constexpr float TOAST_TOP_OFFSET = 54.0f;

// The card width in a window `window_width` wide: the request, but at most
// the window less 32 and never under 160 (the cards may stick out).
float toast_card_width(float requested, float window_width);

// Draws the toasts in list order (the first nearest the anchoring edge's far
// side: on top) and returns this frame's clicks in the order they happened,
// each with the toast's index in `toasts`. An empty list draws nothing.
// A new stack is measured in an invisible pass first and the pass redone, so
// it never shows at a wrong size.
std::vector<ToastEvent> show_toast_stack(const ToastStack& stack, const toolkit::Context& ctx,
                                         std::span<const Toast> toasts);

}  // namespace quorv_kit
