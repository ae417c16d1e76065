/*
 * Handles and paints a sliding on/off switch with an optional label beside it. toggle_switch
 * measures the label first because it sets the width to allocate, then applies a click, then
 * describes the widget, and last paints it. That order lets the accessibility information and the
 * animation target use the new state in the same frame as the click.
 */
#include "quorv_kit/toggle.hpp"

#include <string>

#include "quorv_kit/animation.hpp"
#include "quorv_kit/color.hpp"
#include "quorv_kit/fields.hpp"
#include "quorv_kit/input.hpp"
#include "quorv_kit/line_layout.hpp"
#include "quorv_kit/widget_info.hpp"
#include "toolkit/focus.hpp"
#include "toolkit/ui.hpp"
#include "toolkit/widgets.hpp"

namespace quorv_kit {
namespace {

using toolkit::CornerRadius;
using toolkit::FontFamily;
using toolkit::FontId;
using toolkit::Pos2;
using toolkit::Rect;
using toolkit::Sense;
using toolkit::Stroke;
using toolkit::StrokeKind;

constexpr float CHECKED_SECONDS = 0.16f;
constexpr float TOGGLE_HOVER_SECONDS = 0.10f;
// The 32-point track with 3 points on either side.
constexpr float BARE_WIDTH = 38.0f;
constexpr float LABEL_EXTRA = 49.0f;  // 3 + 32 + 8 before the text, 6 after it

}  // namespace

toolkit::Response toggle_switch(toolkit::Ui& ui, ToggleSwitch t) {
    const Theme th = scoped_theme(ui);
    const toolkit::Context& ctx = ui.ctx();
    const FieldSizeMetrics m = field_size_metrics(th, t.size);
    // Stays null when no label is to be drawn, and both the width and the painting below test for
    // that. A label 60 points wide makes the widget 109 wide.
    Galley label;
    if (t.show_label && !t.label.empty()) label = layout_single_line(ctx, t.label, FontId{m.font_size, FontFamily::proportional()});
    const float width = label ? label->rect.width() + LABEL_EXTRA : BARE_WIDTH;
    auto [rect, response] = ui.allocate_exact_size({width, m.height}, Sense::click_only());

    if (response.clicked()) {
        t.checked = !t.checked;
        response.mark_changed();
        // The key that flipped the switch must not act again further down.
        if (response.has_focus()) discard_activation_keys(ctx);
    }
    // Kept outside the visibility test, so a switch scrolled out of view is still described.
    toggle_widget_info(response, ui, t.label, t.checked);

    if (ui.is_rect_visible(rect)) {
        // The two transitions use different keys under the widget's id, so hover and checked state
        // animate independently.
        const float on = transition_value(CHECKED_SECONDS, Easing::EaseOutCubic, ctx, response.id.with("checked"),
                                          t.checked ? 1.0f : 0.0f, th.reduced_motion, true);
        const float hover = transition_value(TOGGLE_HOVER_SECONDS, Easing::EaseOutCubic, ctx, response.id.with("hover"),
                                             response.hovered ? 1.0f : 0.0f, th.reduced_motion, true);
        const float cy = rect.center().y;
        const Rect track = Rect::from_min_max({rect.left() + 3.0f, cy - 9.0f}, {rect.left() + 35.0f, cy + 9.0f});
        const toolkit::Painter& p = ui.painter();
        const Color32 base = mix_color(th.surface, th.border, th.dark ? 0.72f : 0.85f);
        // A radius of 9 is half the 18-point track height, which makes the ends semicircles.
        p.rect_filled(track, CornerRadius::same(9), mix_color(base, th.accent, on));
        p.rect_stroke(track, CornerRadius::same(9), Stroke{1.0f, mix_color(th.border, th.accent, 0.85f * on)},
                      StrokeKind::Inside);
        if (hover > 0.0f) {
            p.rect_stroke(track.expand(1.0f), CornerRadius::same(10), Stroke{1.0f, th.accent.linear_multiply(0.35f * hover)},
                          StrokeKind::Outside);
        }
        const float knob = response.is_pointer_button_down_on ? 6.0f : 7.0f;
        // Blends between the two resting centres, each 9 points in from its end. With the widget
        // at x = 0 the track spans 3 to 35, so the knob sits at 12 when off, 19 halfway and 26
        // when on.
        const float kx = (track.left() + 9.0f) * (1.0f - on) + (track.right() - 9.0f) * on;
        // The shadow goes first and half a point lower, so the knob covers all but its lower rim.
        p.circle_filled({kx, cy + 0.5f}, knob, Color32::from_black_alpha(30));
        p.circle_filled({kx, cy}, knob, Color32::WHITE);
        if (label) paint_text_layout(p, track.right() + 8.0f, cy - label->rect.height() / 2.0f, label, th.text);
        if (response.has_focus() && toolkit::window_focused(ctx)) {
            p.rect_stroke(track.expand(2.5f), CornerRadius::same(11), Stroke{1.5f, th.accent}, StrokeKind::Outside);
        }
    }
    // A label that is not drawn is offered as hover text instead.
    if (!t.show_label && !t.label.empty()) response = toolkit::on_hover_text(ui, std::move(response), t.label);
    return response;
}

}  // namespace quorv_kit
