// How the rack's own controls describe themselves to assistive technology:
// with the widget's event of this frame when it has one, else into its node.
#include <string>

#include "brontavale/views/access.hpp"
#include "quorv_kit/widget_info.hpp"
#include "toolkit/accessibility.hpp"

namespace brontavale {
namespace {

using toolkit::ContextState;
using toolkit::WidgetInfo;
using toolkit::WidgetType;

// Builds the description only when something will read it.
template <class Build>
void describe(const toolkit::Context& ctx, const toolkit::Response& r, Build&& build) {
    // With accessibility off the call ends here, so the builder never runs and none of its label
    // strings are made.
    if (!toolkit::accessibility_enabled(ctx)) return;
    // The description and the event kind are both worked out before ctx.write, which leaves the
    // callback with nothing to do but store them.
    const WidgetInfo info = build();
    const auto event = quorv_kit::widget_event_kind(r);
    ctx.write([&](ContextState& s) {
        if (event) {
            // An event carries the whole description, and the node is then left alone, even when
            // events are not being collected and nothing was queued.
            if (s.memory.access.enabled) s.memory.access.events.push_back({*event, r.id, info});
            return;
        }
        // Without an event the description goes into the node for this id; when there is none, it
        // is dropped.
        if (toolkit::AccessNode* node = toolkit::accessibility_node_locked(s, r.id)) {
            toolkit::fill_access_node(*node, r.rect, info);
        }
    });
}

}  // namespace

// A knob with an empty label is announced by its value text: label "" with value text "35%" gives
// the label "35%". It counts as enabled only when both its region and the control itself are.
void knob_widget_info(const toolkit::Response& response, const toolkit::Context& ctx, bool region_enabled,
                      bool control_active, double value, std::string_view label, std::string_view value_text) {
    describe(ctx, response, [&] {
        WidgetInfo w;
        w.typ = WidgetType::Slider;
        w.enabled = region_enabled && control_active;
        w.label = std::string(label.empty() ? value_text : label);
        w.value = value;
        w.current_text_value = std::string(value_text);
        return w;
    });
}

// Unlike the knob, an empty label here leaves the label unset, and the level is given as a number
// without any text form.
void master_level_widget_info(const toolkit::Response& response, const toolkit::Context& ctx, bool region_enabled,
                              bool control_active, double value, std::string_view label) {
    describe(ctx, response, [&] {
        WidgetInfo w;
        w.typ = WidgetType::Slider;
        w.enabled = region_enabled && control_active;
        if (!label.empty()) w.label = std::string(label);
        w.value = value;
        return w;
    });
}

void detail_chip_widget_info(const toolkit::Response& response, const toolkit::Context& ctx, bool enabled,
                             bool is_current, std::string_view text) {
    describe(ctx, response,
             [&] { return WidgetInfo::selected_state(WidgetType::Button, enabled, is_current, std::string(text)); });
}

void screen_caption_widget_info(const toolkit::Response& response, const toolkit::Context& ctx, bool enabled,
                                std::string_view description) {
    describe(ctx, response, [&] { return WidgetInfo::labeled(WidgetType::Other, enabled, std::string(description)); });
}

// Enabled is fixed at true, so only the selection and the text vary between rail items; voice rows
// are described the same way.
void rail_item_widget_info(const toolkit::Response& response, const toolkit::Context& ctx, bool is_selected,
                           std::string_view text) {
    describe(ctx, response, [&] { return WidgetInfo::selected_state(WidgetType::Button, true, is_selected, std::string(text)); });
}

void voice_row_widget_info(const toolkit::Response& response, const toolkit::Context& ctx, bool is_selected,
                           std::string_view name) {
    describe(ctx, response, [&] { return WidgetInfo::selected_state(WidgetType::Button, true, is_selected, std::string(name)); });
}

// The voice's name is part of the label so that delete buttons in different rows can be told
// apart: "Warm Pad" gives "Delete Warm Pad". Both Chinese scripts share one verb, and every other
// language gets the English one.
void delete_voice_widget_info(const toolkit::Response& response, const toolkit::Context& ctx,
                              quorv_kit::Language language, std::string_view name) {
    describe(ctx, response, [&] {
        const bool chinese =
            language == quorv_kit::Language::ChineseSimplified || language == quorv_kit::Language::ChineseTraditional;
        std::string label = chinese ? "删除" : "Delete";
        label += ' ';
        label.append(name);
        return WidgetInfo::labeled(WidgetType::Button, true, std::move(label));
    });
}

void about_button_widget_info(const toolkit::Response& response, const toolkit::Context& ctx) {
    describe(ctx, response, [] { return WidgetInfo::labeled(WidgetType::Other, true, "Brontavale · About"); });
}

}  // namespace brontavale
