/*
 * Draws a signal chain as a vertical strip, from an input pill through the nodes and their
 * connectors to an output pill, and reports clicks, bypass toggles and moves. The caller's nodes
 * are never changed; the response tells the caller what was asked for. A drag is remembered
 * between frames in the context's temporary data, under an id derived from the strip's. Drawing
 * the rows records their rectangles, and the drop position is worked out from these afterwards, so
 * the drag step has to come after the rows. Rows, connectors and drag step share one Strip, which
 * lasts for a single call.
 */
#include "quorv_studio_kit/signal_chain.hpp"
#include "toolkit/cursor.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "quorv_kit/catalog.hpp"
#include "quorv_kit/color.hpp"
#include "quorv_kit/geometry.hpp"
#include "quorv_kit/line_layout.hpp"
#include "quorv_kit/theme.hpp"
#include "quorv_studio_kit/color.hpp"
#include "quorv_studio_kit/state.hpp"
#include "quorv_studio_kit/texts.hpp"
#include "toolkit/accessibility.hpp"
#include "toolkit/area.hpp"
#include "toolkit/focus.hpp"
#include "toolkit/widgets.hpp"

namespace quorv_studio_kit {
namespace {

using quorv_kit::Theme;
using toolkit::CornerRadius;
using toolkit::CursorIcon;
using toolkit::FontFamily;
using toolkit::FontId;
using toolkit::Painter;
using toolkit::Pos2;
using toolkit::Rect;
using toolkit::Response;
using toolkit::Sense;
using toolkit::Stroke;
using toolkit::Ui;
using toolkit::Vec2;

constexpr CornerRadius NODE_RADIUS = CornerRadius::same(5);
// Connectors are 8 high and touch the rows, so this puts the marker near the middle of one: for a
// row starting at 100 the connector spans 92 to 100 and the marker lies at 96.5.
constexpr float MARKER_GAP = 3.5f;
constexpr Vec2 DRAG_PILL_SIZE{118.0f, 22.0f};
// Subtracted from the pointer position to get the pill's top left corner, which leaves the pointer
// close to the middle of the 118 by 22 pill.
constexpr Vec2 DRAG_PILL_OFFSET{54.0f, 12.0f};

// Where a row was drawn this frame. The index is its place in the caller's nodes, while the id is
// what a drag is remembered by.
struct NodeRect {
    std::size_t index = 0;
    std::uint64_t id = 0;
    Rect rect;
};

// What one frame of the strip works with.
struct Strip {
    // Borrowed, like the list of rects below, so a Strip must not outlive the signal_chain call
    // that builds it.
    const SignalChainOptions& options;
    Theme theme;
    Color32 input_colour;
    Color32 output_colour;
    toolkit::Id id;
    float phase = 0.0f;
    std::optional<std::uint64_t> dragging;  // the node being dragged this frame
    std::vector<NodeRect>& rects;  // kept_node_rects()
    SignalChainResponse response;
};

// This thread's strips' node rects, emptied: a strip is drawn to its end
// before the next one starts, and the list keeps its storage.
std::vector<NodeRect>& kept_node_rects() {
    thread_local std::vector<NodeRect> rects;
    rects.clear();
    return rects;
}

// Keeps the fraction for negative input too: 1.25 gives 0.25 and -0.25 gives 0.75.
float fract(float x) { return x - std::floor(x); }

// A one-line text cut to `max_width`, centred on `centre`.
void paint_centred(const Painter& p, std::string_view text, const FontId& font, float max_width, Pos2 centre,
                   Color32 colour) {
    const quorv_kit::Galley g = quorv_kit::elide_text(p.ctx(), text, font, max_width).galley;
    quorv_kit::paint_text_layout(p, centre.x - 0.5f * g->size().x, centre.y - 0.5f * g->size().y, g, colour);
}

void chain_endpoint_pill(Ui& ui, std::string_view label, Color32 colour, const Theme& theme) {
    // Estimated from the label's length in bytes, not measured: 5 bytes give 56, raised to 76; 10
    // give 88; 14 give 113.6, cut to 112. Letters that take several bytes widen the pill more, and
    // a label that still does not fit is elided below.
    const float width = std::clamp(6.4f * float(label.size()) + 24.0f, 76.0f, 112.0f);
    auto [rect, response] = ui.allocate_exact_size({width, 18.0f}, Sense::hover());
    if (!ui.is_rect_visible(rect)) return;
    const Painter& p = ui.painter();
    p.rect(rect, NODE_RADIUS, theme.background, Stroke{1.0f, linear_fade(colour, 0.55f)}, toolkit::StrokeKind::Inside);
    paint_centred(p, label, FontId{9.2f, FontFamily::proportional()}, width - 8.0f, rect.center(),
                  quorv_kit::ensure_contrast(colour, theme.background));
}

// Takes the same 16 by 8 whether animated or not, so switching the animation does not move the
// rows.
void chain_connector(Ui& ui, Color32 colour, bool animated, float phase, bool two_dots) {
    auto [rect, response] = ui.allocate_exact_size({16.0f, 8.0f}, Sense::hover());
    if (!ui.is_rect_visible(rect)) return;
    const float x = rect.center().x;
    if (!animated) {
        ui.painter().line_segment({x, rect.top()}, {x, rect.bottom()},
                                  Stroke{1.0f, ui.visuals().widgets.noninteractive.bg_stroke.color});
        return;
    }
    // The column's larger mesh around the travelling dots stays the same.
    constexpr float HALO = 3.4f;
    const Painter p = quorv_kit::own_primitive(ui.painter(), rect.expand(HALO));
    p.line_segment({x, rect.top()}, {x, rect.bottom()}, Stroke{1.5f, linear_fade(colour, 0.45f)});
    const Color32 halo = linear_fade(colour, 0.28f);
    // The second dot runs half a cycle apart from the first. At phase 0.7 they sit at 0.7 and 0.2
    // of the height, which is 5.6 and 1.6 below the top.
    for (const float offset : {0.0f, 0.5f}) {
        if (offset > 0.0f && !two_dots) break;
        const Pos2 dot{x, rect.top() + fract(offset + phase) * rect.height()};
        p.circle_filled(dot, HALO, halo);
        p.circle_filled(dot, 1.5f, Color32::WHITE);
    }
}

// The result still holds the {summary} placeholder, which signal_chain_node fills in before
// showing it.
std::string_view hover_template(const toolkit::Context& ctx, bool reorderable, bool enabled) {
    if (reorderable) {
        return enabled ? studio_text(ctx, "{summary} — Drag to reorder · Click dot to bypass")
                       : studio_text(ctx, "{summary} — Drag to reorder · Click dot to enable");
    }
    return enabled ? studio_text(ctx, "{summary} — Click dot to bypass") : studio_text(ctx, "{summary} — Click dot to enable");
}

// One row; returns its rectangle.
Rect signal_chain_node(Ui& ui, Strip& strip, const SignalChainNode& node) {
    const SignalChainOptions& o = strip.options;
    const Theme& theme = strip.theme;
    const toolkit::Context& ctx = ui.ctx();
    const float height = node.enabled ? o.node_height : o.bypassed_node_height;
    auto [rect, space] = ui.allocate_exact_size({std::max(ui.available_width() - 8.0f, 88.0f), height}, Sense::hover());
    // Built from the node's id and not its position, so a row keeps its identity when the chain is
    // reordered. Node ids must therefore be unique within a strip; the drop step also takes the
    // first row whose id matches.
    const toolkit::Id row_id = strip.id.with(SALT_NODE, node.id);
    const Sense sense = o.reorderable ? Sense::click_and_drag() : Sense::click_only();
    Response row = ui.interact(rect, row_id, sense);
    toolkit::widget_info(ctx, row,
                         toolkit::WidgetInfo::selected_state(toolkit::WidgetType::Button, ui.is_enabled(), node.selected,
                                                             std::string(node.label)));

    // Only a drag with the primary button held picks up a node. It is noted in the strip for the
    // rest of this frame and in the context for the frames after; rows further up were drawn
    // before it was known, and the repaint lets them catch up.
    if (o.reorderable && row.drag_started() &&
        ctx.input([](const toolkit::InputState& i) { return i.pointer.button_down(toolkit::PointerButton::Primary); })) {
        strip.dragging = node.id;
        drag_payload_set(ctx, strip.id.with(SALT_DRAG), node.id);
        ctx.request_repaint();
    }
    const bool dragged = strip.dragging == node.id;
    if (o.reorderable && (row.dragged() || dragged)) toolkit::set_cursor_icon(ctx, CursorIcon::Grabbing);
    else if (row.hovered && ui.is_enabled()) toolkit::set_cursor_icon(ctx, o.reorderable ? CursorIcon::Grab : CursorIcon::PointingHand);

    const Pos2 dot{rect.left() + 10.0f, rect.center().y};
    const Response pip = ui.interact(Rect::from_center_size(dot, {16.0f, 16.0f}), row_id.with(SALT_PIP), Sense::click_only());
    if (pip.hovered && !strip.dragging && ui.is_enabled()) toolkit::set_cursor_icon(ctx, CursorIcon::PointingHand);
    // The dot lies inside the row, so it is tested first: a click there toggles bypass and does
    // not count as a click on the row. A double click on the row toggles as well, and the else
    // keeps it from being reported as a plain click too.
    if (pip.clicked() || row.double_clicked()) strip.response.toggled = node.id;
    else if (row.clicked()) strip.response.clicked = node.id;

    if (!strip.dragging && row.hovered) {
        const quorv_kit::NamedValue summary{"summary", node.summary};
        row = toolkit::on_hover_text(ui, row, quorv_kit::format_catalog_text(hover_template(ctx, o.reorderable, node.enabled), {&summary, 1}));
    }
    // The rectangle is returned for rows out of view too, because drop_target compares the pointer
    // with the whole chain.
    if (!ui.is_rect_visible(rect)) return rect;

    const bool lifted = node.selected || row.hovered;
    Color32 fill, outline, ink;
    // Bypassed nodes are drawn without their own colour, from the theme's background, border and
    // muted text only.
    if (!node.enabled) {
        fill = linear_fade(theme.background, dragged ? 0.4f : 0.85f);
        outline = ink = lifted ? theme.text_muted : theme.border;
    } else {
        // Opacity of the node's colour. Being dragged comes first and gives 0.06 in both themes,
        // so the row fades while the pill follows the pointer; otherwise a selected or hovered row
        // is stronger, such as 0.28 against 0.16 in a dark theme.
        const float k = dragged ? 0.06f : theme.dark ? (lifted ? 0.28f : 0.16f) : (lifted ? 0.22f : 0.12f);
        fill = linear_fade(node.color, k);
        outline = linear_fade(node.color, dragged ? 0.35f : node.selected ? 0.96f : 0.58f);
        ink = quorv_kit::ensure_contrast(node.color, theme.surface);
    }
    const Painter& p = ui.painter();
    p.rect_filled(rect, NODE_RADIUS, fill);
    p.rect_stroke(rect, NODE_RADIUS, Stroke{node.enabled && node.selected ? 1.4f : 1.0f, outline}, toolkit::StrokeKind::Inside);
    if (node.enabled) {
        p.circle_filled(dot, 4.4f, linear_fade(node.color, 0.32f));
        p.circle_filled(dot, 2.2f, node.color);
    } else {
        p.circle_stroke(dot, 2.4f, Stroke{1.1f, outline});
    }
    // The dot is centred at 10 and reaches to 14.4 at most, so the text clears it by 4.6.
    const float start = rect.left() + 19.0f;
    const FontId font{node.enabled ? 9.8f : 9.2f, FontFamily::proportional()};
    const quorv_kit::Galley label =
        quorv_kit::elide_text(ctx, node.label, font, std::max(rect.right() - 8.0f - start, 24.0f)).galley;
    quorv_kit::paint_text_layout(p, start, rect.center().y - 0.5f * label->size().y, label, ink);

    if (toolkit::focus_visible(ctx)) {
        // The row and its dot can take the focus separately, so they have separate rings.
        if (row.has_focus()) quorv_kit::paint_focus_ring(p, rect, NODE_RADIUS, theme.accent);
        if (pip.has_focus()) quorv_kit::paint_focus_ring(p, pip.rect, CornerRadius::same(8), theme.accent);
    }
    return rect;
}

void chain_row(Ui& ui, Strip& strip, std::span<const SignalChainNode> nodes) {
    const SignalChainOptions& o = strip.options;
    const toolkit::Context& ctx = ui.ctx();
    chain_endpoint_pill(ui, o.input_label ? std::string_view(*o.input_label) : studio_text(ctx, "INPUT"),
                        strip.input_colour, strip.theme);
    chain_connector(ui, strip.input_colour, o.animate, strip.phase, o.double_pulse);
    // An empty chain still joins its ends: the label stands in for the nodes, with a still
    // connector below it.
    if (nodes.empty()) {
        const std::string_view empty = o.empty_label ? std::string_view(*o.empty_label) : studio_text(ctx, "Empty chain");
        toolkit::label(ui, toolkit::RichText(std::string(empty)).with_size(10.5f).with_color(strip.theme.text_muted));
        chain_connector(ui, strip.input_colour, false, 0.0f, false);
    }
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        const Rect rect = signal_chain_node(ui, strip, nodes[i]);
        // Pushed in drawing order, so position i in the list is node i; drop_target relies on this
        // when it compares its position with the dragged index.
        strip.rects.push_back({i, nodes[i].id, rect});
        // Every node is followed by a connector, the last one leading to the output pill. The
        // phase shifts by 0.08 per node, so the dots do not move in step: node 3 at phase 0.9
        // gives 1.14, which wraps to 0.14. Below a bypassed node the line is still.
        chain_connector(ui, nodes[i].color, o.animate && nodes[i].enabled, fract(0.08f * float(i) + strip.phase),
                        o.double_pulse);
    }
    chain_endpoint_pill(ui, o.output_label ? std::string_view(*o.output_label) : studio_text(ctx, "OUTPUT"),
                        strip.output_colour, strip.theme);
}

// Where the dragged node d would land with the pointer at y, and whether that
// is worth a marker (at the marker's y).
struct DropTarget {
    std::size_t index = 0;
    // Empty when the drop would leave the node where it is.
    std::optional<float> marker_y;
};

// Finds the first row whose centre lies below y and returns the index the node will have once it
// has been taken out of its old place. With five rows and d = 1, a pointer between the centres of
// rows 3 and 4 finds e = 4 and returns 3, as taking out row 1 moves the later ones up. With d = 3
// and e = 1 nothing shifts and the result is 1. The list must not be empty.
DropTarget drop_target(const std::vector<NodeRect>& rects, std::size_t d, float y) {
    for (std::size_t e = 0; e < rects.size(); ++e) {
        if (!(rects[e].rect.center().y > y)) continue;
        DropTarget t{e > d ? e - 1 : e, std::nullopt};
        // Just above itself or just below itself is where it already is.
        if (e != d && e != d + 1) t.marker_y = rects[e].rect.top() - MARKER_GAP;
        return t;
    }
    // The pointer is below the last centre, so the node goes to the end: index 2 of three rows.
    DropTarget t{rects.size() - 1, std::nullopt};
    if (t.index != d) t.marker_y = rects.back().rect.bottom() + MARKER_GAP;
    return t;
}

// Draws the label that follows the pointer in an area of its own above the strip. It takes no
// input, so it does not get between the pointer and the rows, and it is not constrained, so it
// keeps its place at the pointer near the screen's edge.
void chain_drag_pill(const toolkit::Context& ctx, const Strip& strip, Pos2 pointer, const SignalChainNode& node) {
    toolkit::Area(strip.id.with(SALT_DRAG_PILL))
        .order(toolkit::Order::Tooltip)
        .fixed_pos(pointer - DRAG_PILL_OFFSET)
        .interactable(false)
        .constrain(false)
        .show(ctx, [&](Ui& ui) {
            auto [rect, response] = ui.allocate_exact_size(DRAG_PILL_SIZE, Sense::hover());
            const Painter& p = ui.painter();
            p.rect(rect, CornerRadius::same(6), strip.theme.surface_raised, Stroke{1.5f, node.color},
                   toolkit::StrokeKind::Inside);
            p.circle_filled({rect.left() + 10.0f, rect.center().y}, 2.5f, node.color);
            const quorv_kit::Galley g =
                quorv_kit::layout_single_line(ctx, node.label, FontId{10.0f, FontFamily::proportional()});
            quorv_kit::paint_text_layout(p, rect.left() + 18.0f, rect.center().y - 0.5f * g->size().y, g, strip.theme.text);
        });
}

}  // namespace

SignalChainResponse signal_chain(Ui& ui, const SignalChainOptions& options, std::span<const SignalChainNode> nodes) {
    const toolkit::Context& ctx = ui.ctx();
    // Strips in the same Ui need different option ids, or they would share drag state and widget
    // ids.
    Strip strip{options, quorv_kit::scoped_theme(ui), {}, {}, ui.id().with_index(options.id.value), 0.0f, {}, kept_node_rects(), {}};
    strip.input_colour = options.input_color.value_or(strip.theme.accent);
    strip.output_colour = options.output_color.value_or(strip.theme.accent);
    // With reduced motion the phase stays 0: the dots are still drawn but stand still.
    if (options.animate && !strip.theme.reduced_motion) {
        strip.phase = loop_phase(ctx, strip.id.with(SALT_PULSE), options.pulse_period, true, false);
    }
    const toolkit::Id drag_id = strip.id.with(SALT_DRAG);
    if (options.reorderable) {
        strip.dragging = drag_payload_get(ctx, drag_id);
        // Runs before the rows, so a cancelled drag leaves no trace in this frame. The check takes
        // Escape out of the input, so it is made only while a drag exists; otherwise the strip
        // would swallow the key when idle.
        if (strip.dragging && drag_is_stale(ctx)) {
            strip.dragging.reset();
            drag_payload_clear(ctx, drag_id);
        }
    }
    const std::optional<Pos2> pointer = pointer_latest_pos(ctx);

    ui.scope_with_layout(toolkit::Layout::top_down(toolkit::Align::Center), [&](Ui& column) {
        // Without spacing the connectors touch the rows, which the marker's gap counts on.
        column.set_item_spacing({0.0f, 0.0f});
        strip.rects.reserve(nodes.size());
        chain_row(column, strip, nodes);
    });

    if (strip.dragging) {
        const auto found = std::find_if(strip.rects.begin(), strip.rects.end(),
                                        [&](const NodeRect& r) { return r.id == *strip.dragging; });
        std::optional<std::size_t> target;
        // The dragged node may have left the chain since the drag began; then there is no marker,
        // pill or move, and the payload stays until the release below.
        if (found != strip.rects.end() && pointer) {
            const std::size_t d = found->index;
            const DropTarget t = drop_target(strip.rects, d, pointer->y);
            target = t.index;
            if (t.marker_y) {
                const Rect first = strip.rects.front().rect;
                ui.painter().line_segment({first.left(), *t.marker_y}, {first.right(), *t.marker_y},
                                          Stroke{2.0f, strip.input_colour});
            }
            chain_drag_pill(ctx, strip, *pointer, nodes[d]);
            // Reported once, in the frame of the release, as the node's id and its final index. A
            // drop on its own place reports nothing.
            if (pointer_released(ctx) && target != d) strip.response.moved = std::pair{*strip.dragging, *target};
        }
        // Cleared on release whether or not the node moved, so the next frame starts without a
        // drag.
        if (pointer_released(ctx)) drag_payload_clear(ctx, drag_id);
    }

    if (options.show_selection_details) {
        // Only the first selected node gets its details shown, even if several are marked.
        const auto selected = std::find_if(nodes.begin(), nodes.end(), [](const SignalChainNode& n) { return n.selected; });
        if (selected != nodes.end()) {
            ui.add_space(6.0f);
            toolkit::separator(ui, 0.0f);
            ui.add_space(4.0f);
            toolkit::label(ui, selected->label,
                           toolkit::RichText("").with_size(10.0f).with_color(
                               quorv_kit::ensure_contrast(selected->color, strip.theme.surface)));
            toolkit::label(ui, selected->summary, toolkit::RichText("").with_size(11.0f).with_color(strip.theme.text_muted));
        }
    }
    return strip.response;
}

Response chain_summary_text(Ui& ui, std::uint32_t active, std::uint32_t total) {
    const toolkit::Context& ctx = ui.ctx();
    const std::string a = std::to_string(active), t = std::to_string(total);
    const quorv_kit::NamedValue values[] = {{"active", a}, {"total", t}};
    std::string long_form = quorv_kit::format_catalog_text(studio_text(ctx, "{active} of {total} active"), values);
    // Below a width of 110 the short form is shown, such as 3/8 for 3 of 8 active. The tooltip
    // carries the long form either way, which is why that string is copied and not moved.
    const bool fits = ui.available_width() >= 110.0f;
    std::string shown = fits ? long_form : quorv_kit::format_catalog_text(studio_text(ctx, "{active}/{total}"), values);
    Response r = toolkit::label(ui, toolkit::RichText(shown).with_size(11.2f).with_wrap(false));
    toolkit::widget_info(ctx, r, toolkit::WidgetInfo::labeled(toolkit::WidgetType::Label, ui.is_enabled(), std::move(shown)));
    return toolkit::on_hover_text(ui, r, std::move(long_form));
}

}  // namespace quorv_studio_kit
