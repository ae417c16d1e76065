#pragma once
// Small pieces for lists and toolbars: a full-width row with a coloured icon
// and a label, the six-dot grip of draggable cards, and the kit's hover
// button drawn enabled or greyed out without touching the enclosing area.
//
// UI thread only.

#include <optional>
#include <string_view>

#include "quorv_kit/buttons.hpp"
#include "quorv_kit/icons.hpp"
#include "toolkit/painter.hpp"
#include "toolkit/response.hpp"
#include "toolkit/ui.hpp"

namespace quorv_studio_kit {

using toolkit::Color32;
using toolkit::Response;
using toolkit::Ui;

inline constexpr float ICON_ROW_HEIGHT = 26.0f;
inline constexpr float ICON_ROW_MIN_WIDTH = 120.0f;

// At least 120 points wide and 26 high. A disabled row senses nothing (its
// response is marked disabled, so it never reports a click) and shows its
// hover text as the disabled hover text.
Response icon_row(Ui& ui, quorv_kit::Icon icon, Color32 colour, std::string_view label, bool enabled,
                  std::optional<std::string_view> hover_text = std::nullopt);

// Two columns of three discs of radius 1 around the rectangle's centre,
// 4 points apart across and 4 points apart down.
void paint_grip_dots(const toolkit::Painter& painter, toolkit::Rect rect, Color32 colour);

// The hover button, greyed out by the toolkit's disabled opacity when
// `enabled` is clear. Only the button is disabled: widgets after it in the
// same area stay enabled, and an area that is disabled already stays so.
Response enabled_hover_button(Ui& ui, bool enabled, const quorv_kit::HoverButton& options);

}  // namespace quorv_studio_kit
