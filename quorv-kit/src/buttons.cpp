/*
 * Lays out, paints and handles icon buttons, labelled buttons and removable chips. Each widget
 * resolves the scoped theme, measures itself, allocates its rect, records accessibility
 * information, and paints only if the rect is visible, with a hover amount taken from
 * transition_value. The paint functions take a ready ButtonLook, so a caller can also draw a
 * button into a rect of its own. Labelled buttons pass through prepare, whose result feeds both
 * measuring and painting and keeps the two in agreement.
 */
#include "quorv_kit/buttons.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "numeric_core/numeric.hpp"
#include "quorv_kit/animation.hpp"
#include "quorv_kit/input_painters.hpp"
#include "quorv_kit/line_layout.hpp"
#include "quorv_kit/scopes.hpp"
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
using toolkit::Sense;
using toolkit::Stroke;
using toolkit::StrokeKind;
using toolkit::Vec2;

constexpr float HOVER_SECONDS = 0.1f;

// Primary, Danger: text; the quieter variants: accent.
Color32 focus_ring_color(const Theme& th, ButtonVariant v) {
    return v == ButtonVariant::Primary || v == ButtonVariant::Danger ? th.text : th.accent;
}

void paint_focus_outline(const Painter& painter, Rect rect, CornerRadius radius, Color32 color) {
    // Shrinking by 0.75 before an inside stroke of 1.5 puts the ring between 0.75 and 2.25 from
    // the edge, within the clip rect the callers set.
    painter.rect_stroke(rect.shrink(0.75f), radius, Stroke{1.5f, color}, StrokeKind::Inside);
}

Rect button_square_at(Pos2 center, float side) { return Rect::from_center_size(center, Vec2::splat(side)); }

}  // namespace

// --- Hover button -----------------------------------------------------------------

HoverButtonGeometry hover_button_geometry(const Theme& th, HoverButtonSize size) {
    HoverButtonGeometry g;
    // Auto follows the theme: the Medium numbers when comfortable, otherwise those of Small with a
    // slightly larger icon. Values outside the enum fall back to Medium.
    switch (size) {
        case HoverButtonSize::Auto: g = th.comfortable ? HoverButtonGeometry{28, 28, 8} : HoverButtonGeometry{24, 24, 7.25f}; break;
        case HoverButtonSize::Small: g = {24, 24, 7}; break;
        case HoverButtonSize::Medium: g = {28, 28, 8}; break;
        case HoverButtonSize::Wide: g = {30, 26, 7.75f}; break;
        case HoverButtonSize::Large: g = {34, 34, 8.75f}; break;
        default: g = {28, 28, 8}; break;
    }
    // The radius depends on the height chosen above, so it has to be set last. Only Large, at 34,
    // reaches the 7.
    g.radius = g.height < 32.0f ? 6 : 7;
    return g;
}

// Paints from back to front: plate, edge highlight, border, icon, dot, focus ring. A disabled ui
// overrides the hover and pressed values in look, so callers need not clear them; look.focused is
// used as given.
void paint_hover_button(const Ui& ui, const Theme& th, const HoverButton& b, Rect rect, ButtonLook look) {
    const bool enabled = ui.is_enabled();
    const float h = enabled ? std::clamp(look.hover, 0.0f, 1.0f) : 0.0f;
    const bool pressed = enabled && look.pressed;
    const HoverButtonGeometry g = hover_button_geometry(th, b.size);
    const CornerRadius radius = CornerRadius::same(g.radius);
    const ButtonColors colors = button_colors(th, b.variant, b.selected);
    // A press skips the hover blend and shades the full hover fill, so it shows at once even if
    // the fade has barely begun.
    const Color32 plate = pressed ? shade_color(colors.hover_fill, th.dark, 0.08f) : mix_color(colors.fill, colors.hover_fill, h);
    const Painter painter = ui.painter().with_clip_rect(rect);

    if (!plate.is_transparent()) {
        painter.rect_filled(rect, radius, plate);
        if (enabled) {
            // Zero stands for no highlight, which is the case for Ghost and DangerSoft.
            std::uint8_t alpha = 0;
            if (b.variant == ButtonVariant::Primary || b.variant == ButtonVariant::Danger) alpha = th.dark ? 24 : 36;
            if (b.variant == ButtonVariant::Secondary) alpha = th.dark ? 14 : 88;
            if (alpha != 0) paint_edge_highlight(painter, rect, radius, Color32::from_white_alpha(alpha));
        }
    }
    // Outside the plate check, so a Secondary button keeps its border even with a transparent fill
    // or when disabled.
    if (b.variant == ButtonVariant::Secondary) {
        const Color32 border = b.selected ? mix_color(th.border, th.accent, th.dark ? 0.45f : 0.35f)
                                          : mix_color(th.border, th.text_muted, th.dark ? 0.2f : 0.14f);
        painter.rect_stroke(rect, radius, Stroke{1.0f, border}, StrokeKind::Inside);
    }
    // An unselected Ghost shows hover in its ink as well, fading from muted to full text. When
    // disabled, h is 0 and the ink stays muted.
    const Color32 ink = b.variant == ButtonVariant::Ghost && !b.selected ? mix_color(th.text_muted, th.text, h) : colors.text;
    const Rect icon = button_square_at(rect.center(), 2.0f * g.icon_half_side);
    paint_icon(b.icon, painter, icon, ink);
    if (b.dot) {
        // Sits on the icon's top right corner, but at least 4 from the right and top edges so that
        // the disc of radius 4 is not cut off by the clip rect.
        const Pos2 c{std::min(icon.right() + 0.5f, rect.right() - 4.0f), std::max(icon.top() + 0.5f, rect.top() + 4.0f)};
        // The larger disc in the surface color leaves a gap 1.25 wide between the dot and the icon
        // beneath it.
        painter.circle_filled(c, 4.0f, th.surface);
        painter.circle_filled(c, 2.75f, tone_dot_color(th, *b.dot));
    }
    if (look.focused) paint_focus_outline(painter, rect, radius, focus_ring_color(th, b.variant));
}

// Returns the response after the tooltip call has taken and handed it back. The hover fade is
// advanced only while the rect is visible, whereas the activation keys are dealt with in either
// case.
Response hover_button(Ui& ui, const HoverButton& b) {
    const Theme th = scoped_theme(ui);
    const HoverButtonGeometry g = hover_button_geometry(th, b.size);
    auto [rect, response] = ui.allocate_exact_size({g.width, g.height}, Sense::click_only());
    hover_button_widget_info(response, ui, b.label, b.selected);
    const Context& ctx = ui.ctx();
    if (ui.is_rect_visible(rect)) {
        // Shows the ring for any focus while the window is focused; kit_button asks focus_visible
        // instead.
        const bool focused = response.has_focus() && toolkit::window_focused(ctx);
        const float target = ui.is_enabled() && (response.hovered || focused) ? 1.0f : 0.0f;
        // Not proportional, so a fade from 0.5 to 0 takes the whole 0.1 s. kit_button and the chip
        // pass true and need 0.05 s for the same distance.
        const float h = transition_value(HOVER_SECONDS, Easing::EaseOutCubic, ctx, response.id.with("hover"), target,
                                         th.reduced_motion, false);
        paint_hover_button(ui, th, b, rect, {h, response.is_pointer_button_down_on, focused});
    }
    swallow_activation_keys(ctx, response);
    // An empty label would give an empty tooltip, so none is attached.
    if (!b.label.empty()) response = toolkit::on_hover_text(ui, std::move(response), b.label);
    return response;
}

// --- Button metrics ---------------------------------------------------------------

ButtonMetrics button_metrics(float available, const ButtonParts& p) {
    // Each slot is the room a part takes including its spacing, and is 0 when the part is absent.
    // The painting code advances by these same slots, so a change here shifts the painted parts
    // too.
    ButtonMetrics m;
    m.dot_slot = p.has_dot ? 13.0f : 0.0f;
    // The gap separates an icon from the label, so an icon without a label takes just its own
    // size.
    const float gap = p.has_label ? 6.5f : 0.0f;
    m.trailing_slot = p.has_trailing_icon ? gap + p.icon_size : 0.0f;
    m.leading_slot = p.has_leading_icon ? gap + p.icon_size : 0.0f;
    m.shortcut_slot = p.has_shortcut ? p.shortcut_width + 12.0f : 0.0f;
    // Beside an icon the padding is 2 smaller but not below 6: 12 becomes 10, and 7 becomes 6.
    const float reduced = std::max(p.padding - 2.0f, 6.0f);
    float left = p.padding, right = p.padding;
    // The left side tightens for a leading icon and the right side for a trailing one, in both
    // cases only if there is a label. A lone icon keeps equal padding and stays centered.
    if (p.has_leading_icon && p.has_label) {
        left = reduced;
        if (p.has_trailing_icon) right = reduced;
    } else if (!p.has_leading_icon && p.has_label && p.has_trailing_icon) {
        right = reduced;
    }
    // With padding 12, icon size 16, a label 40 wide and a leading icon, the content is 22.5 + 40
    // = 62.5 and the width 62.5 + 10 + 12 = 84.5.
    m.content_width = m.dot_slot + m.leading_slot + p.label_width + m.shortcut_slot + m.trailing_slot;
    if (p.fill_width) {
        // A filling button ignores min_width and the content width, so its label may be cut. It
        // does not get narrower than min_side, which is also the result for a NaN width.
        m.width = std::isnan(available) ? p.min_side : std::max(p.min_side, available);
    } else {
        // A minimum width that is not a number asks for nothing.
        m.width = std::max(p.min_side, std::fmax(p.min_width, m.content_width + left + right));
    }
    m.left_padding = left;
    return m;
}

ButtonMetrics button_metrics(const Ui& ui, const ButtonParts& parts) { return button_metrics(ui.available_width(), parts); }

// --- Kit button -------------------------------------------------------------------

ButtonSizeMetrics button_size_metrics(const Theme& th, ControlSize size) {
    // Auto gives the Medium numbers in a comfortable theme, otherwise those of Small except for
    // 14.5 in place of 14.
    switch (size) {
        case ControlSize::Auto: return th.comfortable ? ButtonSizeMetrics{12, 13, 28, 16, 5} : ButtonSizeMetrics{9, 12, 24, 14.5f, 5};
        case ControlSize::Small: return {9, 12, 24, 14, 5};
        case ControlSize::Large: return {15, 13.5f, 34, 17, 6};
        case ControlSize::Medium:
        default: return {12, 13, 28, 16, 5};
    }
}

namespace {

// Everything a kit button's size, layout and painting derive from.
struct PreparedButton {
    ButtonSizeMetrics size;
    ButtonColors colors;
    Color32 ink;  // label, icons and a Primary or Danger tone dot
    Galley label;
    Galley shortcut;  // null without one
    ButtonMetrics metrics;
};

FontId button_font(const toolkit::Style& style, float size) {
    // Only the family comes from the style; the size is the caller's. A style without a Button
    // entry falls back to the proportional family.
    const auto it = style.text_styles.find(toolkit::TextStyle::Button);
    return {size, it != style.text_styles.end() ? it->second.family : FontFamily::proportional()};
}

// An empty shortcut string counts as none, so it reserves no slot and p.shortcut stays null.
bool has_shortcut(const KitButton& b) { return b.shortcut && !b.shortcut->empty(); }

// Lays out the texts and derives the metrics. The result depends on the ui at the time of the
// call, through its enabled state, its style and, for a full-width button, its available width.
PreparedButton prepare(const Ui& ui, const Theme& th, const KitButton& b) {
    PreparedButton p;
    p.size = button_size_metrics(th, b.size);
    p.colors = button_colors(th, b.variant, b.selected);
    // Only the Primary and Danger inks are muted when disabled; the other variants keep their text
    // color.
    const bool muted_when_disabled = b.variant == ButtonVariant::Primary || b.variant == ButtonVariant::Danger;
    p.ink = ui.is_enabled() || !muted_when_disabled ? p.colors.text : th.text_muted;
    p.label = layout_single_line(ui.ctx(), b.label, button_font(*ui.style(), p.size.font_size));
    if (has_shortcut(b)) p.shortcut = layout_single_line(ui.ctx(), *b.shortcut, {11.0f, FontFamily::proportional()});
    p.metrics = button_metrics(ui, ButtonParts{
                                       .has_label = !b.label.empty(),
                                       .has_dot = b.tone_dot.has_value(),
                                       .has_leading_icon = b.leading_icon != NO_ICON,
                                       .has_trailing_icon = b.trailing_icon != NO_ICON,
                                       .label_width = b.label.empty() ? 0.0f : p.label->rect.width(),
                                       .has_shortcut = p.shortcut != nullptr,
                                       .shortcut_width = p.shortcut ? p.shortcut->rect.width() : 0.0f,
                                       .icon_size = p.size.icon_size,
                                       .padding = p.size.padding,
                                       .min_width = b.min_width,
                                       .fill_width = b.full_width,
                                       .min_side = p.size.height,
                                   });
    return p;
}

void paint_button_background(const Painter& painter, const Theme& th, ButtonVariant v, Rect rect, CornerRadius radius,
                             Color32 fill, bool enabled) {
    if (fill.is_transparent()) return;
    // A disabled button gets the flat fill alone, without shadow or edge highlight.
    if (!enabled) {
        painter.rect_filled(rect, radius, fill);
        return;
    }
    if (v != ButtonVariant::Ghost && v != ButtonVariant::DangerSoft) {
        // The shadow goes down before the fill so that the fill covers it.
        paint_shadow(painter, rect, radius, standard_shadow(th));
    }
    painter.rect_filled(rect, radius, fill);
    std::uint8_t alpha = 0;
    if (v == ButtonVariant::Primary || v == ButtonVariant::Danger) alpha = th.dark ? 24 : 36;
    if (v == ButtonVariant::Secondary) alpha = th.dark ? 14 : 90;
    if (alpha != 0) paint_edge_highlight(painter, rect, radius, Color32::from_white_alpha(alpha));
}

// Every premultiplied byte times 0.72, rounded.
Color32 shortcut_ink(Color32 c) {
    // Alpha is scaled along with the color channels, as premultiplied colors require: a byte of
    // 100 becomes 72 in each of them.
    const auto f = [](std::uint8_t v) { return numeric_core::saturating_byte(float(v) * 0.72f); };
    return Color32::from_rgba_premultiplied(f(c.r()), f(c.g()), f(c.b()), f(c.a()));
}

// Walks a pen from left to right over dot, leading icon and label, then places the trailing icon
// and the shortcut from the right edge. The metrics must come from the same button b, since the
// slots are trusted to match its parts.
void paint_button_content(const Painter& painter, const Theme& th, const KitButton& b, const PreparedButton& p, Rect rect) {
    const ButtonMetrics& m = p.metrics;
    const float pad = p.size.padding, s = p.size.icon_size, cy = rect.center().y;
    const bool leading = b.leading_icon != NO_ICON, trailing = b.trailing_icon != NO_ICON;
    const bool has_label = !b.label.empty();
    // A full-width button with something on its right starts at the left padding, leaving the
    // spare room in the middle. Other buttons center their content as one group.
    const bool start_aligned = b.full_width && (p.shortcut || trailing);
    float pen = rect.left() + m.left_padding;
    if (!start_aligned) {
        const float k = leading && has_label && !trailing ? -1.0f : 0.0f;
        // Centers the group without crossing the left padding: in a rect from 0 to 200 with
        // content 80 and left padding 12, the pen starts at max(12, 60) = 60.
        pen = std::max(pen, rect.center().x - 0.5f * m.content_width + k);
    }
    if (b.tone_dot) {
        // On these variants the dot keeps its tone color; on the others it takes the ink, whatever
        // the tone.
        const bool soft = b.variant == ButtonVariant::Secondary || b.variant == ButtonVariant::Ghost ||
                          b.variant == ButtonVariant::DangerSoft;
        painter.circle_filled({pen + 3.5f, cy}, 3.2f, soft ? tone_dot_color(th, *b.tone_dot) : p.ink);
        // Must equal the dot_slot set in button_metrics, or the content is no longer centered.
        pen += 13.0f;
    }
    if (leading) {
        paint_icon(b.leading_icon, painter, Rect::from_min_size({pen, cy - 0.5f * s}, Vec2::splat(s)), p.ink);
        pen += m.leading_slot;
    }
    // The label may run up to the space reserved for shortcut and trailing icon. The max keeps the
    // clip rect from turning inside out when the button is too narrow for its parts.
    const float clip_edge = std::max(pen, rect.right() - (pad + m.trailing_slot + m.shortcut_slot));
    if (has_label) {
        const Painter clipped = painter.with_clip_rect(Rect::from_min_max({pen, rect.top()}, {clip_edge, rect.bottom()}));
        paint_text_layout(clipped, pen, cy - 0.5f * p.label->rect.height(), p.label, p.ink);
    }
    // From here on the pen is a left limit for the parts on the right, no further right than the
    // label's clip edge.
    pen = std::min(clip_edge, pen + m.content_width);
    float right_limit = rect.right() - pad;
    if (trailing) {
        float cx = rect.right() - pad - 0.5f * s;
        // The pen wins only in a rect too narrow for the reserved slots; the icon then moves right
        // instead of covering the leading parts.
        if (!start_aligned) cx = std::max(pen + 0.5f * s, cx);
        const Rect icon = button_square_at({cx, cy}, s);
        paint_icon(b.trailing_icon, painter, icon, p.ink);
        // Leaves 6 between the shortcut and the trailing icon.
        right_limit = icon.left() - 6.0f;
    }
    if (p.shortcut) {
        // Right-aligned, but at least 6 past the pen. Without a trailing icon and with enough
        // room, the label's clip edge lies 12 to the left of the shortcut, the 12 added in
        // shortcut_slot.
        const float x = std::max(pen + 6.0f, right_limit - p.shortcut->rect.width());
        paint_text_layout(painter, x, cy - 0.5f * p.shortcut->rect.height(), p.shortcut, shortcut_ink(p.ink));
    }
}

void paint_prepared(const Ui& ui, const Theme& th, const KitButton& b, const PreparedButton& p, Rect rect, ButtonLook look) {
    const bool enabled = ui.is_enabled();
    const float h = enabled ? std::clamp(look.hover, 0.0f, 1.0f) : 0.0f;
    const CornerRadius radius = CornerRadius::same(p.size.radius);
    const Painter painter = ui.painter().with_clip_rect(rect);
    const Color32 fill = enabled && look.pressed ? shade_color(p.colors.hover_fill, th.dark, 0.08f)
                                                 : mix_color(p.colors.fill, p.colors.hover_fill, h);
    paint_button_background(painter, th, b.variant, rect, radius, fill, enabled);
    paint_button_content(painter, th, b, p, rect);
    if (look.focused) paint_focus_outline(painter, rect, radius, focus_ring_color(th, b.variant));
}

}  // namespace

// Measures without allocating anything. The size matches what kit_button would allocate as long as
// the ui's style, theme and available width stay the same.
toolkit::Vec2 kit_button_size(const Ui& ui, const KitButton& b) {
    const PreparedButton p = prepare(ui, scoped_theme(ui), b);
    return {p.metrics.width, p.size.height};
}

// Lays the button out again on each call. The metrics' width may differ from the given rect, which
// does no harm because the painting reads only the slots, the content width and the left padding.
void paint_kit_button(const Ui& ui, const Theme& th, const KitButton& b, Rect rect, ButtonLook look) {
    paint_prepared(ui, th, b, prepare(ui, th, b), rect, look);
}

Response kit_button(Ui& ui, const KitButton& b) {
    const Theme th = scoped_theme(ui);
    // Prepared before the allocation, because the size is needed for it and the available width is
    // read here. The same result is then painted, which saves a second layout.
    const PreparedButton p = prepare(ui, th, b);
    auto [rect, response] = ui.allocate_exact_size({p.metrics.width, p.size.height}, b.sense);
    kit_button_widget_info(response, ui, b.label, b.selected);
    const Context& ctx = ui.ctx();
    if (ui.is_rect_visible(rect)) {
        const bool focused = response.has_focus() && toolkit::focus_visible(ctx);
        const float target = ui.is_enabled() && (response.hovered || focused) ? 1.0f : 0.0f;
        const float h = transition_value(HOVER_SECONDS, Easing::EaseOutCubic, ctx, response.id.with("hover"), target,
                                         th.reduced_motion, true);
        paint_prepared(ui, th, b, p, rect, {h, response.is_pointer_button_down_on, focused});
    }
    swallow_activation_keys(ctx, response);
    return response;
}

// --- Removable chip ---------------------------------------------------------------

ChipOutcome removable_chip(Ui& ui, const Chip& chip) {
    // The chip and its cross are two separate interactions inside one rect. Removal is reported in
    // out.removed, and the chip's own response is returned with that click taken out.
    const Theme th = scoped_theme(ui);
    const Context& ctx = ui.ctx();
    const bool enabled = ui.is_enabled();
    const float height = button_size_metrics(th, chip.size).height;
    const Color32 ink = chip.selected ? th.accent_strong : th.text;
    const Galley label = layout_single_line(ctx, chip.label, {12.0f, FontFamily::proportional()});
    // An icon takes precedence over a dot. These widths must match the pen steps in the painting
    // below.
    const float leading = chip.leading_icon != NO_ICON ? 18.0f : chip.dot ? 12.0f : 0.0f;
    // The 20 is 10 on either side. A label 40 wide with a dot and a cross gives 40 + 12 + 18 + 20
    // = 90.
    const float width = label->rect.width() + leading + (chip.removable ? 18.0f : 0.0f) + 20.0f;

    ChipOutcome out;
    // A read-only chip senses hover only. Its cross depends on removable alone, so such a chip can
    // still be removed.
    auto [rect, response] = ui.allocate_exact_size({width, height}, chip.read_only ? Sense::hover() : Sense::click_only());
    chip_widget_info(response, ui, chip.label, !chip.read_only, chip.selected);
    const float cy = rect.center().y;
    const Pos2 cross_center{rect.right() - 12.0f, cy};

    Response cross;
    bool cross_focused = false;
    if (chip.removable) {
        // The cross has its own id derived from the chip's, so focus and clicks are told apart.
        // Its square of 18 spans from 21 to 3 left of the chip's right edge, larger than the
        // painted icon.
        cross = ui.interact(button_square_at(cross_center, 18.0f), response.id.with("remove"), Sense::click_only());
        icon_button_widget_info(cross, ui, chip.remove_label);
        out.removed = enabled && cross.clicked();
        if (out.removed) swallow_activation_keys(ctx, cross);
        cross_focused = cross.has_focus() && toolkit::focus_visible(ctx);
        cross = toolkit::on_hover_text(ui, std::move(cross), chip.remove_label);
    }
    const bool chip_focused = !chip.read_only && response.has_focus() && toolkit::focus_visible(ctx);

    if (ui.is_rect_visible(rect)) {
        const Painter painter = ui.painter().with_clip_rect(rect);
        float h = 0.0f;
        if (!chip.read_only) {
            // Pointing at the cross lets the chip's own highlight fade, so only the part that
            // would react is lit.
            const float target = enabled && response.hovered && !cross.hovered ? 1.0f : 0.0f;
            h = transition_value(HOVER_SECONDS, Easing::EaseOutCubic, ctx, response.id.with("hover"), target,
                                 th.reduced_motion, true);
        }
        Color32 normal = mix_color(th.surface, th.fill_subtle, 0.3f), hovered = th.fill_subtle;
        if (chip.selected) {
            normal = mix_color(th.surface_raised, th.accent, th.dark ? 0.16f : 0.09f);
            hovered = mix_color(th.surface_raised, th.accent, th.dark ? 0.24f : 0.14f);
        }
        // Half the height rounds the ends fully: a height of 28 gives a radius of 14.
        const CornerRadius pill = CornerRadius::same(numeric_core::saturating_byte(0.5f * height));
        painter.rect_filled(rect, pill, mix_color(normal, hovered, h));
        float pen = rect.left() + 10.0f;
        if (chip.leading_icon != NO_ICON) {
            paint_icon(chip.leading_icon, painter, button_square_at({pen + 6.5f, cy}, 13.5f), ink);
            pen += 18.0f;
        } else if (chip.dot) {
            painter.circle_filled({pen + 3.5f, cy}, 3.2f, *chip.dot);
            pen += 12.0f;
        }
        paint_text_layout(painter, pen, cy - 0.5f * label->rect.height(), label, ink);
        if (chip.removable) {
            // Keyboard focus shows the same disc as hovering, plus the accent circle, while the
            // icon brightens only on hover.
            if (cross.hovered || cross_focused) painter.circle_filled(cross_center, 7.5f, th.fill_subtle);
            if (cross_focused) painter.circle_stroke(cross_center, 7.5f, Stroke{1.25f, th.accent});
            paint_icon(icons::Close, painter, button_square_at(cross_center, 10.5f), cross.hovered ? th.text : th.text_muted);
        }
        if (chip_focused) paint_focus_outline(painter, rect, pill, th.accent);
    }
    if (!chip.read_only) swallow_activation_keys(ctx, response);
    if (out.removed) {
        // The click on the cross is not also a click on the chip.
        response.clicked_by[std::size_t(toolkit::PointerButton::Primary)] = false;
        response.fake_primary_click = false;
    }
    out.response = std::move(response);
    return out;
}

// --- Compact wrappers -------------------------------------------------------------

bool hover_button_clicked(Ui& ui, bool shown, std::string_view label) {
    // A hidden button allocates nothing, so it leaves no gap in the layout and reports no click.
    if (!shown) return false;
    HoverButton cross;
    // Not painted, as the button shows only the icon; it serves as tooltip and accessibility
    // label.
    cross.label = label;
    cross.icon = icons::Close;
    cross.variant = ButtonVariant::Ghost;
    cross.size = HoverButtonSize::Small;
    return hover_button(ui, cross).clicked();
}

Response small_button(Ui& ui, std::string_view label, Tone tone, float min_width) {
    KitButton b;
    b.label = label;
    // Infinite, NaN and negative widths all become 0, meaning no minimum. An infinite value would
    // otherwise pass through button_metrics into the allocated width.
    b.min_width = std::isfinite(min_width) && min_width > 0.0f ? min_width : 0.0f;
    // Danger is the only tone that changes the look; the others share the Secondary variant.
    b.variant = tone == Tone::Danger ? ButtonVariant::DangerSoft : ButtonVariant::Secondary;
    b.size = ControlSize::Medium;
    return kit_button(ui, b);
}

}  // namespace quorv_kit
