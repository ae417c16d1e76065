/*
 * Describes widgets to the accessibility layer along two paths that share the same small builders.
 * The functions ending in _widget_info go through describe, which reports an event if the response
 * has one this frame and otherwise fills the widget's access node. The emit_ functions fill the
 * node only and return whether there was one. The builders run inside the write on the context
 * state, so a value that must be read from the context has to be fetched beforehand, as
 * select_widget_info does.
 */
#include "quorv_kit/widget_info.hpp"

#include <cmath>
#include <string>

#include "numeric_core/numeric.hpp"
#include "quorv_kit/text.hpp"

namespace quorv_kit {
namespace {

using toolkit::AccessEventKind;
using toolkit::ContextState;
using toolkit::WidgetInfo;
using toolkit::WidgetType;

// Looks the node up by the response's id. Without a node it returns false and never calls build,
// so no label strings are copied for nothing.
template <class Build>
bool fill_node(const Context& ctx, const Response& r, Build&& build) {
    return ctx.write([&](ContextState& s) {
        toolkit::AccessNode* node = toolkit::accessibility_node_locked(s, r.id);
        if (node == nullptr) return false;
        toolkit::fill_access_node(*node, r.rect, build());
        return true;
    });
}

// The event path; false when the response reports no event this frame.
template <class Build>
bool send_event(const Context& ctx, const Response& r, Build&& build) {
    const std::optional<AccessEventKind> kind = widget_event_kind(r);
    if (!kind) return false;
    ctx.write([&](ContextState& s) {
        // With accessibility off the event is dropped and the description is not built, yet the
        // function still returns true: the result tells that the response had an event, not that
        // one was queued.
        if (s.memory.access.enabled) s.memory.access.events.push_back({*kind, r.id, build()});
    });
    return true;
}

// A frame takes one path or the other: when the response has an event, this call leaves the node
// alone. build is passed on as an lvalue both times, so the first call cannot consume it before
// the second.
template <class Build>
void describe(const Context& ctx, const Response& r, Build&& build) {
    if (!send_event(ctx, r, build)) fill_node(ctx, r, build);
}

WidgetInfo labeled(WidgetType type, bool enabled, std::string_view label) {
    return WidgetInfo::labeled(type, enabled, std::string(label));
}
// Selected only while on; no selected state at all otherwise.
WidgetInfo button(bool enabled, std::string_view label, bool selected) {
    WidgetInfo w = labeled(WidgetType::Button, enabled, label);
    if (selected) w.selected = true;
    return w;
}
// Records the state whether it is true or false, unlike button, which leaves it out when false.
// Use it where off is itself worth announcing, as for a checkbox.
WidgetInfo with_state(WidgetType type, bool enabled, std::string_view label, bool selected) {
    return WidgetInfo::selected_state(type, enabled, selected, std::string(label));
}
// A chip that cannot be selected becomes a plain label, and its selected argument is ignored.
WidgetInfo chip(bool enabled, std::string_view text, bool selectable, bool selected) {
    return selectable ? with_state(WidgetType::SelectableLabel, enabled, text, selected)
                      : labeled(WidgetType::Label, enabled, text);
}
WidgetInfo search_field(bool enabled, std::string_view label, std::string_view previous, std::string_view text,
                        std::string_view placeholder) {
    WidgetInfo w = WidgetInfo::text_edit(enabled, std::string(previous), std::string(text), std::string(placeholder));
    // text_edit receives the previous text, the current text and the placeholder but no label, so
    // the label is added afterwards.
    w.label = std::string(label);
    return w;
}
WidgetInfo progress(std::optional<std::string_view> caption, double fraction, bool busy) {
    WidgetInfo w;
    w.typ = WidgetType::ProgressIndicator;
    w.enabled = true;
    // No caption leaves the label untouched, while an empty caption still sets an empty label.
    if (caption) w.label = std::string(*caption);
    // The value is a whole percentage: 0.426 becomes 43, and a fraction that is not finite becomes
    // 0. It is not limited here, so 1.2 gives 120. A busy bar carries no value, as its progress is
    // unknown.
    if (!busy) w.value = std::round(numeric_core::finite_or(fraction, 0.0) * 100.0);
    return w;
}

}  // namespace

// One response yields at most one event, and the order of the tests is the priority. A toggle that
// was clicked and marked as changed in the same frame therefore reports Clicked, not ValueChanged.
std::optional<AccessEventKind> widget_event_kind(const Response& r) {
    if (r.clicked()) return AccessEventKind::Clicked;
    if (r.double_clicked()) return AccessEventKind::DoubleClicked;
    if (r.triple_clicked()) return AccessEventKind::TripleClicked;
    if (r.gained_focus()) return AccessEventKind::FocusGained;
    if (r.changed()) return AccessEventKind::ValueChanged;
    return std::nullopt;
}

// The selected state appears only when it is true; an unselected button is described as one
// without such a state.
bool emit_button_info(const Context& ctx, const Response& r, bool enabled, std::string_view label, bool selected) {
    return fill_node(ctx, r, [&] { return button(enabled, label, selected); });
}
bool emit_hover_button_info(const Context& ctx, const Response& r, bool enabled, std::string_view label, bool selected) {
    return emit_button_info(ctx, r, enabled, label, selected);
}
// Takes no selected argument, so an icon button's node carries no selected state from here.
bool emit_icon_button_info(const Context& ctx, const Response& r, bool enabled, std::string_view label) {
    return fill_node(ctx, r, [&] { return labeled(WidgetType::Button, enabled, label); });
}
// Described as a link, not as a button.
bool emit_text_button_info(const Context& ctx, const Response& r, bool enabled, std::string_view text) {
    return fill_node(ctx, r, [&] { return labeled(WidgetType::Link, enabled, text); });
}
// Has no enabled argument: a window control is described as enabled in every case.
bool emit_window_control_info(const Context& ctx, const Response& r, std::string_view label) {
    return fill_node(ctx, r, [&] { return labeled(WidgetType::Button, true, label); });
}
bool emit_toggle_info(const Context& ctx, const Response& r, bool enabled, std::string_view label, bool checked) {
    return fill_node(ctx, r, [&] { return with_state(WidgetType::Checkbox, enabled, label, checked); });
}
// A segment counts as enabled only if both the whole control and the segment itself are.
bool emit_segment_info(const Context& ctx, const Response& r, bool enabled, bool segment_enabled, std::string_view label,
                       bool selected) {
    return fill_node(ctx, r, [&] { return with_state(WidgetType::RadioButton, enabled && segment_enabled, label, selected); });
}
// The caller settles the text to show; the fallback to a prompt exists only in select_widget_info.
bool emit_select_info(const Context& ctx, const Response& r, bool enabled, std::string_view shown_text) {
    return fill_node(ctx, r, [&] { return labeled(WidgetType::ComboBox, enabled, shown_text); });
}
// Only the option's own flag counts here; the caller has to fold in the state of the list around
// it.
bool emit_option_info(const Context& ctx, const Response& r, bool option_enabled, std::string_view text, bool chosen) {
    return fill_node(ctx, r, [&] { return with_state(WidgetType::SelectableLabel, option_enabled, text, chosen); });
}
// The type is Button, but an unchecked item still states that it is off, which emit_button_info
// would leave out.
bool emit_menu_item_info(const Context& ctx, const Response& r, bool enabled, std::string_view label, bool checked) {
    return fill_node(ctx, r, [&] { return with_state(WidgetType::Button, enabled, label, checked); });
}
bool emit_chip_info(const Context& ctx, const Response& r, bool enabled, std::string_view text, bool selectable,
                    bool selected) {
    return fill_node(ctx, r, [&] { return chip(enabled, text, selectable, selected); });
}
bool emit_badge_info(const Context& ctx, const Response& r, bool enabled, std::string_view text) {
    return fill_node(ctx, r, [&] { return labeled(WidgetType::Label, enabled, text); });
}
// The row's title is its whole description, and it is reported as enabled in every case.
bool emit_diagnostics_row_info(const Context& ctx, const Response& r, std::string_view title) {
    return fill_node(ctx, r, [&] { return labeled(WidgetType::Label, true, title); });
}
// previous_text comes before text; both are string views, so swapping them would compile and
// reverse the reported edit.
bool emit_search_field_info(const Context& ctx, const Response& r, bool enabled, std::string_view label,
                            std::string_view previous_text, std::string_view text, std::string_view placeholder) {
    return fill_node(ctx, r, [&] { return search_field(enabled, label, previous_text, text, placeholder); });
}
bool emit_progress_info(const Context& ctx, const Response& r, std::optional<std::string_view> caption, double fraction,
                        bool busy) {
    return fill_node(ctx, r, [&] { return progress(caption, fraction, busy); });
}

// From here on the enabled flag mostly comes from the Ui instead of an argument; the exceptions
// are noted where they occur.
void kit_button_widget_info(const Response& r, const Ui& ui, std::string_view label, bool selected) {
    describe(ui.ctx(), r, [&] { return button(ui.is_enabled(), label, selected); });
}
void hover_button_widget_info(const Response& r, const Ui& ui, std::string_view label, bool selected) {
    kit_button_widget_info(r, ui, label, selected);
}
void icon_button_widget_info(const Response& r, const Ui& ui, std::string_view label) {
    describe(ui.ctx(), r, [&] { return labeled(WidgetType::Button, ui.is_enabled(), label); });
}
void text_link_widget_info(const Response& r, const Ui& ui, std::string_view text) {
    describe(ui.ctx(), r, [&] { return labeled(WidgetType::Link, ui.is_enabled(), text); });
}
// Reported as enabled even inside a disabled Ui.
void window_control_widget_info(const Response& r, const Ui& ui, std::string_view name) {
    describe(ui.ctx(), r, [&] { return labeled(WidgetType::Button, true, name); });
}
// checked must be the state after the click: toggle_switch flips its value before calling this, so
// the Clicked event carries the new state.
void toggle_widget_info(const Response& r, const Ui& ui, std::string_view label, bool checked) {
    describe(ui.ctx(), r, [&] { return with_state(WidgetType::Checkbox, ui.is_enabled(), label, checked); });
}
void segment_widget_info(const Response& r, const Ui& ui, bool segment_enabled, std::string_view label, bool selected) {
    describe(ui.ctx(), r,
             [&] { return with_state(WidgetType::RadioButton, ui.is_enabled() && segment_enabled, label, selected); });
}
// The chosen label comes first, then the prompt, then the catalogue's own prompt text. Presence
// decides, not content: a chosen label that is present but empty is shown as empty.
void select_widget_info(const Response& r, const Ui& ui, std::optional<std::string_view> chosen_label,
                        std::optional<std::string_view> prompt) {
    // The language is read here: the description is built under the context's lock.
    const std::string_view shown = chosen_label ? *chosen_label
                                   : prompt     ? *prompt
                                                : kit_catalog_lookup(active_language(ui.ctx()), "select.prompt");
    describe(ui.ctx(), r, [&] { return labeled(WidgetType::ComboBox, ui.is_enabled(), shown); });
}
// ui supplies only the context here; a disabled Ui does not by itself mark the option as disabled.
void select_option_widget_info(const Response& r, const Ui& ui, bool option_enabled, std::string_view label, bool chosen) {
    describe(ui.ctx(), r, [&] { return with_state(WidgetType::SelectableLabel, option_enabled, label, chosen); });
}
void menu_row_widget_info(const Response& r, const Ui& ui, std::string_view label, bool checked) {
    describe(ui.ctx(), r, [&] { return with_state(WidgetType::Button, ui.is_enabled(), label, checked); });
}
// With selectable false the description is a plain label, whatever selected says.
void chip_widget_info(const Response& r, const Ui& ui, std::string_view text, bool selectable, bool selected) {
    describe(ui.ctx(), r, [&] { return chip(ui.is_enabled(), text, selectable, selected); });
}
void badge_widget_info(const Response& r, const Ui& ui, std::string_view text) {
    describe(ui.ctx(), r, [&] { return labeled(WidgetType::Label, ui.is_enabled(), text); });
}
// Unlike a badge, the status text is reported as enabled whatever the state of the Ui.
void status_bar_widget_info(const Response& r, const Ui& ui, std::string_view text) {
    describe(ui.ctx(), r, [&] { return labeled(WidgetType::Label, true, text); });
}
// enabled is the caller's argument, and the state of ui is not consulted, so a field in a disabled
// Ui needs false passed in.
void search_field_widget_info(const Response& r, const Ui& ui, bool enabled, std::string_view label,
                              std::string_view previous_text, std::string_view text, std::string_view placeholder) {
    describe(ui.ctx(), r, [&] { return search_field(enabled, label, previous_text, text, placeholder); });
}
void progress_bar_widget_info(const Response& r, const Ui& ui, std::optional<std::string_view> label, double progress_value,
                              bool busy) {
    describe(ui.ctx(), r, [&] { return progress(label, progress_value, busy); });
}

}  // namespace quorv_kit
