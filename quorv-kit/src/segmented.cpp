/*
 * Draws a row of segments on one track and lets the user pick one by pointer or keyboard. The
 * caller owns the selected index, and the control writes to it in place. A frame runs in a fixed
 * order: measure labels, allocate the track, apply a key step from the focused segment, then
 * place, hit-test and paint the segments from left to right. Keys come first, so the paint loop
 * already shows the index they chose. The per-segment responses are merged into one, which is
 * marked as changed when the selection moved.
 */
#include "quorv_kit/segmented.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "quorv_kit/access.hpp"
#include "quorv_kit/color.hpp"
#include "quorv_kit/geometry.hpp"
#include "quorv_kit/input.hpp"
#include "quorv_kit/input_painters.hpp"
#include "quorv_kit/widget_info.hpp"
#include "toolkit/focus.hpp"
#include "toolkit/ui.hpp"

namespace quorv_kit {

using toolkit::CornerRadius;
using toolkit::Rect;
using toolkit::Response;
using toolkit::Sense;

SegmentMetrics segment_metrics(const Theme& theme, ControlSize size) {
    switch (resolved_size(theme, size)) {
        case ControlSize::Small: return {24.0f, 12.0f, 6, 4};
        case ControlSize::Large: return {34.0f, 12.5f, 7, 5};
        case ControlSize::Medium:
        default: return {28.0f, 12.5f, 6, 4};
    }
}

// A segment reacts only if both it and the surrounding ui are enabled; otherwise the area is still
// registered, but as disabled.
Response segment_hit_area(const toolkit::Ui& ui, bool enabled, Rect rect, toolkit::Id segments_id, std::size_t index) {
    return ui.ctx().interact(ui.layer_id(), ui.clip_rect(), rect, segment_id(segments_id, index), Sense::click_only(),
                             enabled && ui.is_enabled());
}

Response segmented_control(toolkit::Ui& ui, const SegmentedControl& control, std::size_t& selected,
                           std::span<const Segment> segments) {
    const Theme th = scoped_theme(ui);
    const toolkit::Context& ctx = ui.ctx();
    const SegmentMetrics m = segment_metrics(th, control.size);

    // The control's working lists keep their storage per thread: it draws
    // no segmented control inside itself.
    struct Scratch {
        std::vector<SegmentLabel> labels;
        std::vector<float> natural;
        std::vector<std::size_t> enabled;
    };
    thread_local Scratch scratch;
    std::vector<SegmentLabel>& labels = scratch.labels;
    labels.clear();
    for (const Segment& s : segments) labels.push_back({s.label, s.icon});
    std::vector<float>& natural = scratch.natural;
    natural.clear();
    segment_widths(labels, ctx, m.font_size, natural);
    // The starting 4 is the 2-unit inset on both sides of the track, so natural widths of 40 and
    // 60 ask for 104.
    float total = 4.0f;
    for (const float w : natural) total += w;

    // A NaN request, like a NaN room, gives way to the other side.
    const float width = std::max(std::fmin(control.width.value_or(total), ui.available_width()), 4.0f);
    const Rect rect = ui.allocate_exact_size({width, m.height}, Sense::hover()).first;
    const toolkit::Id control_id = ui.id().with_index(control.id_salt);
    const toolkit::Id segments_id = control_id.with("segments");
    Response out = ui.interact(rect, control_id, Sense::hover());

    std::vector<std::size_t>& enabled = scratch.enabled;
    enabled.clear();
    // Holds segment indices, not flags, so key steps count only over enabled segments. With
    // segment 1 of three disabled the list is {0, 2}; focus on segment 2 is position 1, and a step
    // to position 0 lands on segment 0.
    if (ui.is_enabled()) {
        for (std::size_t i = 0; i < segments.size(); ++i) {
            if (segments[i].enabled) enabled.push_back(i);
        }
    }
    bool stepped = false;
    for (std::size_t i = 0; i < segments.size(); ++i) {
        if (!toolkit::has_focus(ctx, segment_id(segments_id, i))) continue;
        const auto k = std::find(enabled.begin(), enabled.end(), i);
        if (k == enabled.end()) break;
        if (const auto step = segment_key_step(ctx, std::size_t(k - enabled.begin()), enabled.size())) {
            const std::size_t target = enabled[*step];
            focus_segment(ctx, segments_id, target);
            // Compared before selected is overwritten. A step onto the segment that is already
            // selected moves the focus but reports no change.
            stepped = target != selected;
            selected = target;
        }
        break;
    }

    const bool visible = ui.is_rect_visible(rect);
    if (visible) {
        ui.painter().rect_filled(rect, CornerRadius::same(m.track_radius),
                                 th.dark ? mix_color(th.background, th.surface, 0.48f) : th.surface);
    }
    const Rect inner = rect.shrink(2.0f);
    float x = inner.left();
    for (std::size_t i = 0; i < segments.size(); ++i) {
        const Segment& seg = segments[i];
        // Scales the natural widths to fill the inner track. Widths 40 and 60 in a 204-wide
        // control share 200 and become 80 and 120. The test avoids dividing by zero when no label
        // has width.
        const float w = total > 4.0f ? natural[i] / (total - 4.0f) * inner.width() : 0.0f;
        const Rect seg_rect = Rect::from_min_max({x, inner.top()}, {x + w, inner.bottom()});
        x += w;
        Response r = segment_hit_area(ui, seg.enabled, seg_rect, segments_id, i);
        if (r.clicked()) {
            // Only a primary-button click gives up the focus when focus_on_click is off. A click
            // from another source, such as the keyboard, keeps or takes it, so key steps go on
            // working.
            const bool pointer = r.clicked_with(toolkit::PointerButton::Primary);
            if (!control.focus_on_click && pointer) {
                toolkit::surrender_focus(ctx, r.id);
            } else if (!toolkit::has_focus(ctx, r.id)) {
                toolkit::request_focus(ctx, r.id);
            }
            if (selected != i) {
                selected = i;
                r.mark_changed();
            }
            if (r.has_focus()) discard_activation_keys(ctx);
        }
        if (r.has_focus() && toolkit::window_focused(ctx)) lock_segment_focus(ctx, r.id);
        segment_widget_info(r, ui, seg.enabled, seg.label, selected == i);
        if (visible) {
            paint_segment(ui, rect, seg_rect, th, {m.font_size, m.pill_radius, seg.label, seg.icon, selected == i}, r);
        }
        out = out.union_with(r);
    }
    if (stepped) out.mark_changed();
    return out;
}

}  // namespace quorv_kit
