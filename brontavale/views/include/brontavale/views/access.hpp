#pragma once
// How the rack views' own controls describe themselves to assistive
// technology (the card header's three buttons are in rack.hpp). Each goes
// out with the response's event of this frame (click, double or triple
// click, focus gained, value changed), else fills the widget's node; nothing
// is built while accessibility output is off. UI thread only.

#include <string_view>

#include "quorv_kit/language.hpp"
#include "toolkit/context.hpp"
#include "toolkit/response.hpp"

namespace brontavale {

// A module control's knob: a slider, enabled when the region is and the
// control is active, with the value clamped into its range; labelled by the
// control's label, else by the value text; its current text is the value text.
void knob_widget_info(const toolkit::Response& response, const toolkit::Context& ctx, bool region_enabled,
                      bool control_active, double value, std::string_view label, std::string_view value_text);
// The master level: a slider with the level value.
void master_level_widget_info(const toolkit::Response& response, const toolkit::Context& ctx, bool region_enabled,
                              bool control_active, double value, std::string_view label);
// An option button of a choice control: selected while it is the current option.
void detail_chip_widget_info(const toolkit::Response& response, const toolkit::Context& ctx, bool enabled,
                             bool is_current, std::string_view text);
// A module screen's caption area: a generic element.
void screen_caption_widget_info(const toolkit::Response& response, const toolkit::Context& ctx, bool enabled,
                                std::string_view description);
// A modules-rail item: an enabled button, selected for the selected module.
void rail_item_widget_info(const toolkit::Response& response, const toolkit::Context& ctx, bool is_selected,
                           std::string_view text);
// A voice row of the voice list: an enabled button, selected for the loaded voice.
void voice_row_widget_info(const toolkit::Response& response, const toolkit::Context& ctx, bool is_selected,
                           std::string_view name);
// A voice row's delete button: "Delete" and the name, "删除" under either Chinese.
void delete_voice_widget_info(const toolkit::Response& response, const toolkit::Context& ctx,
                              quorv_kit::Language language, std::string_view name);
// The title caption's brand mark: a generic element, "Brontavale · About" in every language.
void about_button_widget_info(const toolkit::Response& response, const toolkit::Context& ctx);

}  // namespace brontavale
