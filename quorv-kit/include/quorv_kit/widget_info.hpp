#pragma once
// How each kit widget describes itself to assistive technology, once per frame
// after its interaction. Two ways out, one description per widget kind:
// - `*_widget_info` (response, region, values): when the response reports, in
//   this order, a click (pointer or keyboard or assistive activation), a double
//   or triple click, a focus gain or a changed value, the description goes out
//   as that one widget event; otherwise the widget's emitter fills its node.
// - `emit_*_info` (context, response, values): the emitter alone; it fills the
//   widget's accessibility node and returns true, or builds nothing and
//   returns false while accessibility output is off.
// "Enabled" is the region's enabled state unless a comment says otherwise.
// Descriptions are built only on the path taken; nothing is built while
// accessibility output is off (the toolkit keeps events with the tree).

#include <optional>
#include <string_view>

#include "toolkit/accessibility.hpp"
#include "toolkit/context.hpp"
#include "toolkit/response.hpp"
#include "toolkit/ui.hpp"

namespace quorv_kit {

using toolkit::Context;
using toolkit::Response;
using toolkit::Ui;

// The widget event a response reports this frame, first in the order above.
std::optional<toolkit::AccessEventKind> widget_event_kind(const Response& response);

// --- Emitters: the node path ----------------------------------------------------

// Kit button and hover button: a button, selected only while toggled on.
bool emit_button_info(const Context& ctx, const Response& r, bool enabled, std::string_view label, bool selected);
bool emit_hover_button_info(const Context& ctx, const Response& r, bool enabled, std::string_view label, bool selected);
// Icon-only buttons (a search field's clear, a chip's remove, a secret field's reveal).
bool emit_icon_button_info(const Context& ctx, const Response& r, bool enabled, std::string_view label);
// A text link.
bool emit_text_button_info(const Context& ctx, const Response& r, bool enabled, std::string_view text);
// Title-bar window buttons: always enabled.
bool emit_window_control_info(const Context& ctx, const Response& r, std::string_view label);
// A check box with the toggle's state.
bool emit_toggle_info(const Context& ctx, const Response& r, bool enabled, std::string_view label, bool checked);
// A radio button, enabled only when both the region and the segment are.
bool emit_segment_info(const Context& ctx, const Response& r, bool enabled, bool segment_enabled, std::string_view label,
                       bool selected);
// A closed select field: a combo box named by the text it shows.
bool emit_select_info(const Context& ctx, const Response& r, bool enabled, std::string_view shown_text);
// One option row of a select popup: enabled by its own flag.
bool emit_option_info(const Context& ctx, const Response& r, bool option_enabled, std::string_view text, bool chosen);
// A menu row: a button whose checked state is always reported.
bool emit_menu_item_info(const Context& ctx, const Response& r, bool enabled, std::string_view label, bool checked);
// A chip: a label, or a selectable label with its selected state when it responds to clicks.
bool emit_chip_info(const Context& ctx, const Response& r, bool enabled, std::string_view text, bool selectable,
                    bool selected);
bool emit_badge_info(const Context& ctx, const Response& r, bool enabled, std::string_view text);
// The labelled information row: a label, always enabled.
bool emit_diagnostics_row_info(const Context& ctx, const Response& r, std::string_view title);
// A search field: its text, the text before this frame's edit (reported only
// when it differs) and its placeholder.
bool emit_search_field_info(const Context& ctx, const Response& r, bool enabled, std::string_view label,
                            std::string_view previous_text, std::string_view text, std::string_view placeholder);
// A progress bar: always enabled; the percentage round(fraction * 100) unless busy.
bool emit_progress_info(const Context& ctx, const Response& r, std::optional<std::string_view> caption, double fraction,
                        bool busy);

// --- Describing operations: the event path, else the emitter ---------------------

void kit_button_widget_info(const Response& r, const Ui& ui, std::string_view label, bool selected);
void hover_button_widget_info(const Response& r, const Ui& ui, std::string_view label, bool selected);
void icon_button_widget_info(const Response& r, const Ui& ui, std::string_view label);
void text_link_widget_info(const Response& r, const Ui& ui, std::string_view text);
void window_control_widget_info(const Response& r, const Ui& ui, std::string_view name);
void toggle_widget_info(const Response& r, const Ui& ui, std::string_view label, bool checked);
void segment_widget_info(const Response& r, const Ui& ui, bool segment_enabled, std::string_view label, bool selected);
// Named by the chosen option's label; with none chosen, the select's prompt,
// else the catalog's "select.prompt" in the active language.
void select_widget_info(const Response& r, const Ui& ui, std::optional<std::string_view> chosen_label,
                        std::optional<std::string_view> prompt);
void select_option_widget_info(const Response& r, const Ui& ui, bool option_enabled, std::string_view label, bool chosen);
void menu_row_widget_info(const Response& r, const Ui& ui, std::string_view label, bool checked);
void chip_widget_info(const Response& r, const Ui& ui, std::string_view text, bool selectable, bool selected);
void badge_widget_info(const Response& r, const Ui& ui, std::string_view text);
// The status bar's read-out: a label, always enabled.
void status_bar_widget_info(const Response& r, const Ui& ui, std::string_view text);
// Enabled as the search field gives it.
void search_field_widget_info(const Response& r, const Ui& ui, bool enabled, std::string_view label,
                              std::string_view previous_text, std::string_view text, std::string_view placeholder);
void progress_bar_widget_info(const Response& r, const Ui& ui, std::optional<std::string_view> label, double progress,
                              bool busy);

}  // namespace quorv_kit
