#pragma once
// The gallery's pages beyond the first: one per facility, drawn with the
// toolkit's own containers and widgets in the style in effect.

#include <span>
#include <string_view>

#include "toolkit/toolkit.hpp"

namespace gallery {

// Page names in tab order; the first is the hand-painted shapes page.
std::span<const std::string_view> page_names();
// Draws the page `index` (1 or more) in the room the panels left.
void show_page(const toolkit::Context& ctx, std::size_t index);
// A button in the style's widget visuals, with a focus ring when focus is visible.
toolkit::Response push_button(toolkit::Ui& ui, std::string_view text, bool selected = false);

}  // namespace gallery
