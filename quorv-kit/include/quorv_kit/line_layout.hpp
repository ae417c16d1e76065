#pragma once
// One-line text for widgets that paint their own: layout without wrapping,
// its width, painting a laid-out text in one colour, and cutting a text with
// "…" so it fits a width. Layouts go through the toolkit's per-frame cache, so
// asking again for the same text in the same frame or the next is cheap.

#include <memory>
#include <string_view>

#include "toolkit/color.hpp"
#include "toolkit/context.hpp"
#include "toolkit/fonts.hpp"
#include "toolkit/painter.hpp"
#include "toolkit/text.hpp"

namespace quorv_kit {

using Galley = std::shared_ptr<const toolkit::Galley>;

// The text as one line (never wrapped) in the font, white; the colour is
// chosen when painting.
Galley layout_single_line(const toolkit::Context& ctx, std::string_view text, const toolkit::FontId& font);
// The width of layout_single_line's result.
float text_width(const toolkit::Context& ctx, std::string_view text, const toolkit::FontId& font);

// Adds the text with its top-left corner at (x, y), all in `colour` (whatever
// colours the layout carries), at the painter's opacity.
void paint_text_layout(const toolkit::Painter& painter, float x, float y, Galley galley, toolkit::Color32 colour);

struct ElidedText {
    Galley galley;
    bool elided = false;
};

// The whole text when it is at most max_width + 0.5 wide, else the longest
// prefix (counted in Unicode scalar values, taken as it is) followed by "…"
// that is, else "…" alone.
ElidedText elide_text(const toolkit::Context& ctx, std::string_view text, const toolkit::FontId& font, float max_width);

}  // namespace quorv_kit
