#pragma once
// Rack-card sections: a collapsible group of a module's detail view. A header
// row with a turning chevron opens and closes it; an opened group nudges the
// enclosing scroll area in its first two frames so that all of it shows.
//
// State (temporary): the open flag under the section id + "open", the
// chevron under + "anim", and the frame the section opened in under the
// area id + salt + "opened-frame". UI thread only.

#include <optional>
#include <string_view>
#include <utility>

#include "quorv_kit/scopes.hpp"
#include "quorv_kit/theme.hpp"
#include "toolkit/response.hpp"
#include "toolkit/ui.hpp"

namespace quorv_studio_kit {

using toolkit::Id;
using toolkit::Rect;
using toolkit::Response;
using toolkit::Ui;

// The header row: flips `open` on a click or keyboard activation in an
// enabled area and marks the response changed.
Response rack_section_toggle(Ui& ui, Id id, std::string_view title, bool& open);
// The header row's width where it has the room: its title and chevron.
float rack_section_toggle_width(const toolkit::Context& ctx, std::string_view title);
// A full-width line, or a muted title followed by a line when it leaves room.
void rack_section_divider(Ui& ui, const quorv_kit::Theme& theme, std::optional<std::string_view> title = std::nullopt);
// In the first two frames since `opened_frame_id` was first asked for, scrolls
// the enclosing scroll area (animated) so that header and body, 5 points
// around, show: the bottom when the top already shows and all of it fits,
// else the top. Nothing when all of it already shows.
void scroll_section_into_view(Ui& ui, Id opened_frame_id, Rect header, Rect body);
// Where scroll_section_into_view aligns `target` in the vertical `clip`:
// none when it shows wholly, else the target's edge to bring to the view's
// same edge (Max: bottom to bottom, Min: top to top).
std::optional<toolkit::Align> section_scroll_alignment(Rect target, Rect clip);

// The composition: toggle, then, while open, divider and `body`.
void rack_section(Ui& ui, std::string_view salt, std::string_view title, quorv_kit::BoxedContent<void> body);
template <class F>
void rack_section(Ui& ui, std::string_view salt, std::string_view title, F body) {
    rack_section(ui, salt, title, quorv_kit::box_content(std::move(body)));
}

}  // namespace quorv_studio_kit
