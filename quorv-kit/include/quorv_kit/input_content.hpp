#pragma once
// Small contents that input widgets run in a region they prepared: a menu
// row's hit area and the typed count of a typed confirmation. (The segment's
// hit area is with the segmented control, the select popup's list with the
// select, the hint under a secret field with the fields.)
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

#include "quorv_kit/theme.hpp"
#include "toolkit/response.hpp"

namespace toolkit {
class Ui;
}

namespace quorv_kit {

// Exactly width x height, click sensing; a disabled row disables the region
// first (so it also fades by the disabled opacity).
std::pair<toolkit::Rect, toolkit::Response> menu_row_hit_area(toolkit::Ui& region, bool enabled, float width, float height);

// "typed / required" ("5 / 12").
std::string typed_count(std::size_t typed, std::size_t required);
// That text at 11 points in the monospace family, in `color`.
toolkit::Response typed_count_text(toolkit::Ui& region, std::size_t typed, std::size_t required, Color32 color);

}  // namespace quorv_kit
