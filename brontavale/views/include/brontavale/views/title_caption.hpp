#pragma once
// The row at the start of the title bar: the brand mark, the product name
// and, when there is room, a separator, the voice's name (cut with "…" to fit)
// and a bullet for unsaved edits.

#include <string_view>

#include "toolkit/response.hpp"
#include "toolkit/ui.hpp"

namespace brontavale {

// Draws the brand mark into the row and returns its response (the
// application's About logo button).
using BrandMark = toolkit::Response (*)(toolkit::Ui& ui);

// Draws the caption left to right, leaving `keep_free` points at the right;
// true when the brand mark was clicked (or activated from the keyboard). With
// less than 32 points left after the product name, the caption ends there.
// A cut name shows in full (with the bullet first when unsaved) on hover.
bool title_caption(toolkit::Ui& ui, std::string_view voice_name, bool unsaved, float keep_free, BrandMark brand_mark);

}  // namespace brontavale
