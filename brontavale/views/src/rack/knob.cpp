// The knob of every range control and the row of option buttons of every
// choice control. The knob owns its interaction and hands the drawing to the
// studio kit's knob painter.
#include <algorithm>
#include <cmath>
#include <string>

#include "brontavale/views/controls.hpp"
#include "brontavale/views/palette.hpp"
#include "fx_core/numeric.hpp"
#include "quorv_kit/access.hpp"
#include "quorv_kit/input.hpp"
#include "quorv_kit/line_layout.hpp"
#include "quorv_studio_kit/color.hpp"
#include "quorv_studio_kit/knob.hpp"
#include "quorv_studio_kit/texts.hpp"
#include "toolkit/cursor.hpp"
#include "toolkit/focus.hpp"
#include "toolkit/widgets.hpp"

namespace brontavale {
namespace {

using quorv_studio_kit::linear_fade;
using quorv_studio_kit::StaticKey;
using toolkit::Color32;
using toolkit::Rect;
using toolkit::Response;
using toolkit::Sense;
using toolkit::Ui;

// Share of the range covered per point of drag: 150 points cross the whole range, or 1500 in fine
// mode.
constexpr float DRAG_SENSITIVITY = 1.0f / 150.0f;
constexpr float FINE_DRAG_SENSITIVITY = 1.0f / 1500.0f;

// Used by both knob_size and the painter's caption band, so the space reserved and the space
// painted agree. Without a label no band is reserved.
float label_height(const KnobConfig& c) {
    if (c.label.empty()) return 0.0f;
    return c.two_line_label ? 28.0f : 15.0f;
}

std::string plain_number(float v) {
    char buf[32];
    const int n = std::snprintf(buf, sizeof buf, "%.2f", double(v));
    return std::string(buf, std::size_t(std::max(n, 0)));
}

// The value after this frame's gestures; the current one when none applies.
float gesture_value(Ui& ui, const KnobConfig& c, const Response& r, bool valid) {
    const toolkit::Context& ctx = ui.ctx();
    const DragRange range{c.minimum, c.maximum};
    // The gestures below run in order and each starts from the result of the one before, so a
    // reset and a key step in the same frame add up.
    float value = c.value;
    if (!valid || !ui.is_enabled()) return value;
    // A default that is missing or not finite makes the double click do nothing; a finite one
    // outside the range is clamped into it.
    if (r.double_clicked() && c.default_value && std::isfinite(*c.default_value)) {
        value = float(drag_clamp(range, *c.default_value));
    }
    if (r.dragged()) {
        toolkit::set_cursor_icon(ctx, toolkit::CursorIcon::ResizeVertical);
        const bool fine = ctx.input([](const toolkit::InputState& i) { return i.modifiers.shift; });
        // Screen y grows downwards, hence the minus that makes an upward drag raise the value;
        // sideways movement counts for about a third. Thirty points up give 30 / 150 = 0.2 of the
        // range, or 0.02 with Shift held; thirty to the right give 10.5 / 150 = 0.07.
        const float amount = (0.35f * r.drag_delta.x - r.drag_delta.y) * (fine ? FINE_DRAG_SENSITIVITY : DRAG_SENSITIVITY);
        value = float(drag_by(range, value, amount).value);
    }
    if (toolkit::has_focus(ctx, r.id)) {
        // While the knob has focus the arrow keys belong to it; otherwise they would also move the
        // focus to another widget.
        quorv_kit::lock_knob_arrow_keys(ctx, r.id);
        if (const auto step = quorv_kit::knob_key_step(ctx)) {
            toolkit::cancel_focus_move(ctx);
            // Steps of 5 or more in either direction mean a jump to that end. Smaller ones are
            // fractions of the range: 0.05 on a range of 0 to 200 moves the value by 10.
            if (*step <= -5.0) value = c.minimum;
            else if (*step >= 5.0) value = c.maximum;
            else value = float(drag_by(range, value, *step).value);
        }
    }
    return value;
}

// What a translucent fill looks like over an opaque surface: the ink's
// contrast is judged against that, not against the fill's own bytes.
Color32 over(Color32 fill, Color32 surface) {
    // The fill's channels already carry its alpha, so just the surface is scaled. A fill of 40 at
    // alpha 64 over a surface of 200 keeps 191 parts: (200 * 191 + 127) / 255 = 150, and the sum
    // is 190. Adding 127 rounds to nearest, and the cap stops a bright fill from wrapping round.
    const int keep = 255 - fill.a();
    const auto channel = [&](std::uint8_t f, std::uint8_t s) { return std::uint8_t(std::min(255, f + (s * keep + 127) / 255)); };
    return Color32::from_rgb(channel(fill.r(), surface.r()), channel(fill.g(), surface.g()), channel(fill.b(), surface.b()));
}

}  // namespace

// NaN is turned into 0 before clamping, so on a range of 20 to 200 it comes out as 20 and does not
// spread into later arithmetic.
double drag_clamp(DragRange range, double value) {
    return fx_core::clamp_keeping_nan(std::isnan(value) ? 0.0 : value, range.minimum, range.maximum);
}

// Position within the range from 0 to 1: 50 on a range of 20 to 140 is 30 / 120 = 0.25. Equal ends
// are a valid range, so they are caught before the division and give 0.
double drag_position(DragRange range, double value) {
    const double span = range.maximum - range.minimum;
    if (span == 0.0) return 0.0;
    return fx_core::clamp_keeping_nan((drag_clamp(range, value) - range.minimum) / span, 0.0, 1.0);
}

// The start value is clamped first, so one lying outside the range moves from the nearer end at
// once. Moving 90 by 0.2 on 0 to 100 reaches 110, which becomes 100. The second member says that
// the result rests on an end, even when the move itself was not cut short.
DragResult drag_by(DragRange range, double value, double fraction) {
    const double moved = drag_clamp(range, value) + fraction * (range.maximum - range.minimum);
    const double clamped = drag_clamp(range, moved);
    return {clamped, clamped <= range.minimum || clamped >= range.maximum};
}

// Equal ends are accepted. The last test turns away finite ends whose distance overflows a float,
// such as -3e38 and 3e38.
bool knob_range_valid(float minimum, float maximum) {
    return std::isfinite(minimum) && std::isfinite(maximum) && minimum <= maximum && std::isfinite(maximum - minimum);
}

// A diameter of 40 would give a width of 62, so the floor of 64 applies; 60 gives 82. With a
// one-line label the height at diameter 40 is 40 + 15 + 6 + 15 = 76.
toolkit::Vec2 knob_size(const KnobConfig& c) {
    return {std::max(c.diameter + 22.0f, 64.0f), c.diameter + label_height(c) + 6.0f + 15.0f};
}

// The gesture is applied before the text, the accessibility info and the painting, so all three
// show this frame's value. An invalid range leaves a knob that can be hovered but not turned.
Response knob(Ui& ui, const KnobConfig& c, std::string_view hover) {
    const toolkit::Context& ctx = ui.ctx();
    const bool valid = knob_range_valid(c.minimum, c.maximum);
    const Sense sense = valid ? Sense::click_and_drag() : Sense::hover();
    Rect rect;
    Response r;
    // A given id keeps the knob's identity independent of the layout; without one the id comes
    // with the allocation.
    if (c.id) {
        rect = ui.allocate_exact_size(knob_size(c), Sense::hover()).first;
        r = ui.interact(rect, *c.id, sense);
    } else {
        std::tie(rect, r) = ui.allocate_exact_size(knob_size(c), sense);
    }

    const float next = gesture_value(ui, c, r, valid);
    // A NaN differs from everything, itself included, so without the finite test it would be
    // stored and reported as a change. The new value reaches the caller through c.value, which
    // stays writable although c is const.
    if (std::isfinite(next) && next != c.value) {
        c.value = next;
        r.mark_changed();
    }

    const std::string value_text = c.value_text ? c.value_text(c.value) : plain_number(c.value);
    const DragRange range{c.minimum, c.maximum};
    // The numeric value is clamped for assistive technology, while the text still describes
    // c.value as it is.
    knob_widget_info(r, ctx, ui.is_enabled(), true, drag_clamp(range, c.value), c.label, value_text);

    // An output of paint_knob that opens the tip. It stays empty while the knob is out of view.
    std::string full_caption;
    if (ui.is_rect_visible(rect)) {
        const quorv_kit::Theme theme = quorv_kit::scoped_theme(ui);
        quorv_studio_kit::KnobPaint paint;
        paint.caption = c.label;
        paint.caption_color = r.enabled ? theme.text_muted : theme.text;
        paint.caption_band = label_height(c);
        paint.diameter = c.diameter;
        // An invalid range has no meaningful position, so the knob is drawn at its middle.
        paint.value = valid ? float(drag_position(range, c.value)) : 0.5f;
        // The place of zero when the range spans it: on -12 to 24 that is 12 / 36, a third of the
        // way. Other ranges use the middle.
        paint.centre = valid && c.minimum < 0.0f && c.maximum > 0.0f ? float(drag_position(range, 0.0)) : 0.5f;
        paint.bipolar = c.bipolar;
        paint.hovered = r.hovered;
        paint.dragged = r.dragged();
        // Focus is not shown while the window itself is inactive, even though the knob still holds
        // it.
        paint.focused = toolkit::window_focused(ctx) && toolkit::has_focus(ctx, r.id);
        paint.value_text = value_text;
        paint.text_width = c.label_width.value_or(rect.width()) - 2.0f;
        paint.two_row_caption = c.two_line_label;
        toolkit::Painter painter = ui.painter();
        if (!r.enabled && ui.is_enabled()) painter.multiply_opacity(quorv_kit::DISABLED_OPACITY);
        quorv_studio_kit::paint_knob(painter, rect, theme, paint, &full_caption);
    }

    std::string tip = full_caption;
    if (!hover.empty()) {
        if (!tip.empty()) tip += "\n";
        tip.append(hover);
    }
    if (!tip.empty()) {
        // A disabled response needs its own call for the tip, so that a greyed-out knob can still
        // explain itself.
        r = r.enabled ? toolkit::on_hover_text(ui, r, std::move(tip)) : toolkit::on_disabled_hover_text(ui, r, std::move(tip));
    }
    return r;
}

// Rounds to the nearest option and clamps: with four options 1.5 picks 2, 9 picks 3 and -3 picks
// 0. NaN and infinities count as 0. The empty case leaves first because the clamp's upper bound
// would be -1, below its lower one.
std::size_t selected_option(float value, std::size_t count) {
    if (count == 0) return 0;
    const float rounded = fx_core::round_half_away(std::isfinite(value) ? value : 0.0f);
    const auto k = fx_core::saturating_cast<std::int64_t>(rounded);
    return std::size_t(std::clamp<std::int64_t>(k, 0, std::int64_t(count) - 1));
}

// An option past the end gives an empty view. The two replacements are made before translation, so
// the catalog is asked for the longer wording.
std::string_view option_label(ModuleKind kind, const bv_engine::ControlSpec& control, std::size_t option) {
    if (option >= control.labels.size()) return {};
    const std::string_view text = control.labels[option];
    if (kind == ModuleKind::StereoImage && control.key == "monitor") {
        if (text == "Mid") return "Mid Signal";
        if (text == "Side") return "Side Signal";
    }
    return text;
}

// Draws from the value it is handed and changes nothing itself; a click puts a set_control request
// with the option's number into the action list.
void choice_selector(Ui& ui, ModuleKind kind, std::size_t index, const bv_engine::ControlSpec& control, float value,
                     bool active, ActionList& actions) {
    const toolkit::Context& ctx = ui.ctx();
    const std::size_t count = control.labels.size();
    const std::size_t selected = selected_option(value, count);
    const quorv_kit::Theme theme = quorv_kit::scoped_theme(ui);
    const Color32 highlight = active ? theme.accent : theme.text_muted;
    const toolkit::FontId font{10.0f, toolkit::FontFamily::proportional()};

    toolkit::UiBuilder column_builder = toolkit::UiBuilder{}.with_layout(toolkit::Layout::top_down());
    // Disabling the whole column covers the label and the option buttons together, so no button
    // needs a check of its own before it sends an action.
    column_builder.disabled = !active;
    const Response whole = ui.scope_builder(std::move(column_builder), [&](Ui& column) {
        column.set_item_spacing({4.0f, 3.0f});
        // The label keeps to the cell; cut, it shows whole on hover.
        const std::string_view label = quorv_studio_kit::studio_text(ctx, StaticKey::of_static(control.label));
        const quorv_kit::ElidedText caption = quorv_kit::elide_text(ctx, label, font, column.available_width());
        const auto [caption_rect, caption_response] = column.allocate_exact_size(caption.galley->size(), Sense::hover());
        if (column.is_rect_visible(caption_rect)) {
            quorv_kit::paint_text_layout(column.painter(), caption_rect.left(), caption_rect.top(), caption.galley,
                                         theme.text_muted);
        }
        // The hover function is chosen by state because a shortened label must be readable on a
        // greyed-out control too.
        if (caption.elided) {
            (column.is_enabled() ? toolkit::on_hover_text : toolkit::on_disabled_hover_text)(column, caption_response,
                                                                                          std::string(label));
        }
        column.horizontal_wrapped([&](Ui& row) {
            row.set_item_spacing({4.0f, 3.0f});
            for (std::size_t k = 0; k < count; ++k) {
                const std::string_view text =
                    quorv_studio_kit::studio_text(ctx, StaticKey::of_static(option_label(kind, control, k)));
                const quorv_kit::Galley galley = quorv_kit::layout_single_line(ctx, text, font);
                // Text width plus 16, held between 48 and 172: a text of 20 gives 48, one of 60
                // gives 76. Longer texts run past the button and are cut by the clip at painting.
                const float width = std::clamp(galley->size().x + 16.0f, 48.0f, 172.0f);
                const Rect rect = row.allocate_exact_size({width, 20.0f}, Sense::hover()).first;
                // Control and option share one index in the id, so ids stay distinct as long as a
                // control has at most 16 options: option 3 of control 2 is 35.
                const Response option =
                    row.interact(rect, module_card_id(kind).with("option").with_index(index * 16 + k), Sense::click_only());
                const bool is_selected = k == selected;
                if (row.is_rect_visible(rect)) {
                    Color32 fill, outline, ink;
                    if (is_selected) {
                        fill = linear_fade(highlight, theme.dark ? 0.24f : 0.16f);
                        outline = linear_fade(highlight, 0.92f);
                        ink = theme.dark ? Color32::WHITE : contrast_text_color(highlight, over(fill, theme.surface_raised));
                    } else {
                        fill = option.hovered ? theme.fill_subtle : theme.background;
                        outline = option.hovered ? linear_fade(highlight, 0.48f) : linear_fade(theme.border, 0.85f);
                        ink = linear_fade(theme.text, 0.84f);
                    }
                    row.painter().rect(rect, toolkit::CornerRadius::same(5), fill, toolkit::Stroke{1.0f, outline},
                                       toolkit::StrokeKind::Inside);
                    const toolkit::Vec2 size = galley->size();
                    quorv_kit::paint_text_layout(row.painter().with_clip_rect(rect), rect.center().x - 0.5f * size.x,
                                                 rect.center().y - 0.5f * size.y, galley, ink);
                }
                if (option.hovered && active) toolkit::set_cursor_icon(ctx, toolkit::CursorIcon::PointingHand);
                detail_chip_widget_info(option, ctx, row.is_enabled(), is_selected, text);
                // Clicking the option already chosen sends nothing, which keeps edits without
                // effect out of the action list.
                if (option.clicked() && !is_selected) push_action(actions, UiAction::set_control(index, float(k), kind));
            }
        });
    }).response;

    // These hints belong to the column as a whole, so they are attached once its response exists.
    // The one for bass_slope matches the rule in control_active, which greys the control out until
    // bass_freq is above 0.
    if (kind == ModuleKind::StereoImage) {
        if (active && control.key == "monitor") {
            toolkit::on_hover_text(ui, whole, quorv_studio_kit::studio_text(ctx, "Mid and Side solo play through both output channels."));
        } else if (!active && control.key == "bass_slope") {
            toolkit::on_hover_text(ui, whole, quorv_studio_kit::studio_text(ctx, "Raise Bass Mono above 0 Hz to enable the slope."));
        }
    }
}

}  // namespace brontavale
