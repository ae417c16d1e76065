#pragma once
// The size byte shared by the kit's input widgets (buttons, toggles, fields, selects).
#include <cstdint>

#include "quorv_kit/theme.hpp"

namespace quorv_kit {

enum class ControlSize : std::uint8_t { Auto = 0, Small = 1, Medium = 2, Large = 3 };

// Auto follows the theme's density: Medium when comfortable, Small when compact.
constexpr ControlSize resolved_size(const Theme& theme, ControlSize size) {
    if (size != ControlSize::Auto) return size;
    return theme.comfortable ? ControlSize::Medium : ControlSize::Small;
}

}  // namespace quorv_kit
