#pragma once
// An in-process accessibility tree: widgets describe themselves, the toolkit
// keeps one node per widget id and the events of the pass. Off unless asked for.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "toolkit/response.hpp"

namespace toolkit {

enum class WidgetType : std::uint8_t {
    Label, Link, TextEdit, Button, Checkbox, RadioButton, SelectableLabel, ComboBox, ProgressIndicator, Slider, Other,
};

struct WidgetInfo {
    WidgetType typ = WidgetType::Other;
    bool enabled = true;
    std::optional<std::string> label;
    std::optional<std::string> current_text_value;
    std::optional<std::string> prev_text_value;  // absent when equal to the current text
    std::optional<std::string> hint_text;
    std::optional<bool> selected;
    std::optional<double> value;

    static WidgetInfo labeled(WidgetType t, bool enabled, std::string label) {
        WidgetInfo w;
        w.typ = t;
        w.enabled = enabled;
        w.label = std::move(label);
        return w;
    }
    static WidgetInfo selected_state(WidgetType t, bool enabled, bool selected, std::string label) {
        WidgetInfo w = labeled(t, enabled, std::move(label));
        w.selected = selected;
        return w;
    }
    static WidgetInfo text_edit(bool enabled, std::string prev, std::string current, std::string hint) {
        WidgetInfo w;
        w.typ = WidgetType::TextEdit;
        w.enabled = enabled;
        if (prev != current) w.prev_text_value = std::move(prev);
        w.current_text_value = std::move(current);
        w.hint_text = std::move(hint);
        return w;
    }
};

enum class Role : std::uint8_t {
    Unknown, Label, Link, TextInput, Button, CheckBox, RadioButton, ComboBox, ProgressIndicator, Slider,
};

struct AccessNode {
    Id id;
    Role role = Role::Unknown;
    std::optional<std::string> label;
    std::optional<std::string> value;
    std::optional<std::string> description;
    bool disabled = false;
    bool invalid = false;
    std::optional<bool> toggled;   // check boxes
    std::optional<bool> selected;  // buttons, radio buttons, options
    std::optional<double> numeric_value;
    Rect bounds;
};

enum class AccessEventKind : std::uint8_t { Clicked, DoubleClicked, TripleClicked, FocusGained, ValueChanged };

struct AccessEvent {
    AccessEventKind kind = AccessEventKind::Clicked;
    Id id;
    WidgetInfo info;
};

struct AccessibilityState {
    bool enabled = false;
    std::map<Id, AccessNode> nodes;  // this pass
    std::vector<AccessEvent> events;  // this pass
    std::vector<Id> pending_clicks;   // assistive activations for the next frame
};

class Context;
struct ContextState;

void enable_accessibility(const Context& ctx, bool on);
bool accessibility_enabled(const Context& ctx);
// The node of `id` for this pass, created on first use; none while accessibility is off.
AccessNode* accessibility_node_locked(ContextState& state, Id id);
// Writes a description into a node: role, state, label (a label's text is its
// value), texts and numbers.
void fill_access_node(AccessNode& node, Rect bounds, const WidgetInfo& info);
// Fills the widget's node from `info` and reports its events (click, double and
// triple click, focus gained, value changed) from the response.
void widget_info(const Context& ctx, const Response& response, const WidgetInfo& info);
// What the last pass built.
AccessibilityState accessibility_output(const Context& ctx);
// An assistive technology activates the widget: its next response reports a click.
void request_accessibility_click(const Context& ctx, Id id);

}  // namespace toolkit
