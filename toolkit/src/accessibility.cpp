/*
 * Collects what assistive technology needs to know about the widgets: one node per widget id and a
 * list of events, both kept in the context's memory. While the feature is on, reporting a widget
 * refreshes its node from the widget's info and then turns its response into events; while it is
 * off, such a report leaves no trace. Readers take a copy of the whole state, and clicks asked for
 * from outside are queued by id in the same state.
 */
#include "toolkit/accessibility.hpp"

#include <algorithm>

#include "toolkit/context.hpp"

namespace toolkit {
namespace {

Role role_of(WidgetType t) {
    switch (t) {
        case WidgetType::Label: return Role::Label;
        case WidgetType::Link: return Role::Link;
        case WidgetType::TextEdit: return Role::TextInput;
        case WidgetType::Button:
        case WidgetType::SelectableLabel: return Role::Button;
        case WidgetType::Checkbox: return Role::CheckBox;
        case WidgetType::RadioButton: return Role::RadioButton;
        case WidgetType::ComboBox: return Role::ComboBox;
        case WidgetType::ProgressIndicator: return Role::ProgressIndicator;
        case WidgetType::Slider: return Role::Slider;
        case WidgetType::Other: break;
    }
    return Role::Unknown;
}

}  // namespace

// Only flips the flag: nodes, events and pending clicks already stored stay as they are.
void enable_accessibility(const Context& ctx, bool on) {
    ctx.write([&](ContextState& s) { s.memory.access.enabled = on; });
}

bool accessibility_enabled(const Context& ctx) {
    return ctx.read([](const ContextState& s) { return s.memory.access.enabled; });
}

// Works on a state the caller already has open, so it can run inside a ctx.write, as in
// widget_info. The first call for an id creates its node; null means the feature is off.
AccessNode* accessibility_node_locked(ContextState& s, Id id) {
    if (!s.memory.access.enabled) return nullptr;
    AccessNode& n = s.memory.access.nodes[id];
    n.id = id;
    return &n;
}

void fill_access_node(AccessNode& node, Rect bounds, const WidgetInfo& info) {
    node.role = role_of(info.typ);
    node.disabled = !info.enabled;
    node.bounds = bounds;
    // A label's text is its value, not its name.
    if (info.typ == WidgetType::Label) node.value = info.label;
    else node.label = info.label;
    // A text edit thus has both: the label as its name, set above, and the current text as its
    // value.
    if (info.typ == WidgetType::TextEdit) node.value = info.current_text_value;
    node.description = info.hint_text;
    // A checkbox reports its state as toggled and leaves selected untouched; the other types do
    // the reverse.
    if (info.typ == WidgetType::Checkbox) node.toggled = info.selected;
    else node.selected = info.selected;
    node.numeric_value = info.value;
}

void widget_info(const Context& ctx, const Response& r, const WidgetInfo& info) {
    ctx.write([&](ContextState& s) {
        AccessNode* node = accessibility_node_locked(s, r.id);
        if (node == nullptr) return;
        fill_access_node(*node, r.rect, info);

        auto& events = s.memory.access.events;
        const auto emit = [&](AccessEventKind k) { events.push_back({k, r.id, info}); };
        // The checks are independent, so one response can add several events, in this order.
        if (r.clicked()) emit(AccessEventKind::Clicked);
        if (r.double_clicked()) emit(AccessEventKind::DoubleClicked);
        if (r.triple_clicked()) emit(AccessEventKind::TripleClicked);
        if (r.gained_focus()) emit(AccessEventKind::FocusGained);
        if (r.changed()) emit(AccessEventKind::ValueChanged);
    });
}

AccessibilityState accessibility_output(const Context& ctx) {
    return ctx.read([](const ContextState& s) { return s.memory.access; });
}

// Queued without a look at the enabled flag or at whether the id has a node; repeated requests
// stay in the queue as separate entries.
void request_accessibility_click(const Context& ctx, Id id) {
    ctx.write([&](ContextState& s) { s.memory.access.pending_clicks.push_back(id); });
}

}  // namespace toolkit
