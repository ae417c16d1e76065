/*
 * Joins the toolkit's menu, popup and focus functions to the kit, and draws the slider cap and
 * labelled rows. The menu helpers keep no state of their own; they read and change the toolkit's
 * records by id, so the same ids must be used for opening and for lookup. The row functions share
 * one pattern: the label goes in from the left, then optional trailing content fills the rest from
 * the right edge. Trailing content runs before the row function returns, so it may refer to the
 * caller's locals.
 */
#include "quorv_kit/scopes.hpp"

#include <algorithm>
#include <string>

#include "quorv_kit/color.hpp"
#include "quorv_kit/geometry.hpp"
#include "quorv_kit/input.hpp"
#include "quorv_kit/input_painters.hpp"
#include "quorv_kit/line_layout.hpp"
#include "toolkit/focus.hpp"
#include "toolkit/widgets.hpp"
#include "unicode_text.hpp"

namespace quorv_kit {
namespace {

using toolkit::Align;
using toolkit::Color32;
using toolkit::CornerRadius;
using toolkit::FontFamily;
using toolkit::FontId;
using toolkit::Layout;
using toolkit::Pos2;
using toolkit::Rect;
using toolkit::RichText;
using toolkit::Sense;
using toolkit::Stroke;
using toolkit::StrokeKind;

// A label in the proportional font, one line.
void plain_label(Ui& ui, std::string_view text, float size, Color32 color, bool wrap = false) {
    toolkit::label(ui, RichText(std::string(text)).with_size(size).with_family(FontFamily::proportional()).with_color(color).with_wrap(wrap));
}

// The rest of the row, laid out from its right edge.
void trailing_area(Ui& row, BoxedContent<void>* trailing) {
    if (trailing == nullptr || trailing->empty()) return;
    // Right to left means the first widget the content adds is the outermost one.
    row.scope_with_layout(Layout::right_to_left(Align::Center), [&](Ui& right) { trailing->call(right); });
}

// The row of a label row: the label, then the trailing content from the right.
void label_row_contents(Ui& ui, float height, std::string_view label, Color32 color, BoxedContent<void>* trailing) {
    ui.allocate_ui_with_layout({ui.available_width(), height}, Layout::left_to_right(Align::Center), [&](Ui& row) {
        row.set_min_height(height);
        plain_label(row, label, 12.5f, color);
        trailing_area(row, trailing);
    });
}

// A full-width 1-point strip with a 1-point line through its middle.
void divider_line(Ui& ui, Color32 color) {
    auto [strip, response] = ui.allocate_exact_size({ui.available_width(), 1.0f}, Sense::hover());
    const float y = strip.center().y;
    ui.painter().line_segment({strip.left(), y}, {strip.right(), y}, Stroke{1.0f, color});
}

}  // namespace

// --- Menu glue --------------------------------------------------------------------

void menu_state_for_open(const Context& ctx, Id menu, Id submenu) {
    toolkit::mark_menu_shown(ctx, submenu);
    toolkit::open_submenu(ctx, menu, submenu);
}

void menu_state_for_ancestors(const Context& ctx, Id menu) { toolkit::mark_menu_shown(ctx, menu); }

bool menu_state_lookup(const Ui& ui, Id submenu) {
    const toolkit::UiStack* menu = ui.stack()->find([](const toolkit::UiStack& s) { return s.kind == toolkit::UiKind::Menu; });
    // A null submenu never counts as open, and neither does anything asked about from outside a
    // menu.
    if (menu == nullptr || submenu.is_null()) return false;
    // A menu's area builds its menu frame inside a ui carrying the area's own
    // id, the id its record is kept under.
    const Id menu_id = menu->parent ? menu->parent->id : menu->id;
    return toolkit::read_open_submenu(ui.ctx(), menu_id) == submenu;
}

// Opens, or keeps open, the popup for a menu item and returns it ready to show. On the call that
// opens it the caller's close behaviour is replaced by IgnoreClicks, because the click that opened
// the popup would otherwise be able to close it at once; later calls use the caller's choice
// again.
toolkit::Popup menu_item_response(const Context& ctx, const Response& item, Id popup, toolkit::PopupCloseBehavior close) {
    // Tested before the pointer click, so a synthetic click opens without a pointer position.
    if (item.fake_primary_click) {
        toolkit::open_popup_at(ctx, popup, std::nullopt);
        close = toolkit::PopupCloseBehavior::IgnoreClicks;
    } else if (item.clicked_with(toolkit::PointerButton::Primary)) {
        toolkit::open_popup(ctx, popup);
        close = toolkit::PopupCloseBehavior::IgnoreClicks;
    } else if (toolkit::is_popup_open(ctx, popup)) {
        // Renewed on every call while the popup is open, with nothing pressed.
        toolkit::keep_popup_open(ctx, popup);
    }
    return toolkit::Popup(popup, item.rect).kind(toolkit::UiKind::Menu).close_behavior(close);
}

// --- Activation keys --------------------------------------------------------------

void swallow_activation_keys(const Context& ctx, const Response& widget) {
    // Only a clicked widget that holds focus can have been triggered by a key press. A pointer
    // click on a focused widget passes too, and then also discards any activation keys waiting.
    if (!widget.clicked() || !widget.has_focus()) return;
    if (!toolkit::window_focused(ctx)) return;
    discard_activation_keys(ctx);
}

// --- Slider cap -------------------------------------------------------------------

void paint_slider_cap(const toolkit::Painter& painter, const Theme& th, Rect track, float center_y, float value_x,
                      const Response& slider) {
    // Keeps the 18-point cap inside the track: on a track from 0 to 100, a value at 3 is drawn at
    // 9 and one at 97 at 91. The inner max matters on tracks narrower than 18 points, since
    // std::clamp is undefined when its upper bound is below the lower; a track from 0 to 10 gives
    // 9 for both.
    const float cx = std::clamp(value_x, track.left() + 9.0f, std::max(track.left() + 9.0f, track.right() - 9.0f));
    const Rect cap = Rect::from_min_max({cx - 9.0f, center_y - 8.5f}, {cx + 9.0f, center_y + 8.5f});
    const bool dragged = slider.dragged();
    const bool hovered = slider.hovered;
    const Color32 fill = th.dark ? mix_color(th.surface_raised, th.fill_subtle, hovered || dragged ? 0.85f : 0.55f)
                                 : th.surface_raised;
    // Dragging outranks hovering, here and for the indicator, since a dragged cap is usually
    // hovered as well.
    const Color32 outline = dragged ? th.accent : hovered ? th.accent.linear_multiply(0.82f) : mix_color(fill, th.border, 0.8f);
    const CornerRadius r3 = CornerRadius::same(3);

    // Painted from back to front: shadow, body, groove, grips, highlight, outline, then the
    // indicator. Moving the body later would cover the details.
    paint_shadow(painter, cap, r3, standard_shadow(th));
    painter.rect_filled(cap, r3, fill);
    painter.rect_filled(Rect::from_center_size(cap.center(), {7.0f, 14.0f}), CornerRadius::same(2),
                        Color32::from_black_alpha(th.dark ? 52 : 18));
    const Color32 grip = th.dark ? Color32::from_white_alpha(26) : Color32::from_black_alpha(28);
    for (const float dx : {-5.0f, 5.0f}) {
        painter.line_segment({cx + dx, cap.top() + 3.0f}, {cx + dx, cap.bottom() - 3.0f}, Stroke{1.0f, grip});
    }
    paint_edge_highlight(painter, cap, r3, Color32::from_white_alpha(th.dark ? 28 : 120));
    // An inside stroke keeps the outline within the cap's 18 by 17 points.
    painter.rect_stroke(cap, r3, Stroke{1.0f, outline}, StrokeKind::Inside);

    const Color32 indicator = dragged   ? th.accent
                              : hovered ? (th.dark ? mix_color(th.accent, Color32::WHITE, 0.35f) : th.accent)
                              : th.dark ? Color32::from_srgba_unmultiplied(0xF5, 0xF8, 0xFC, 235)
                                        : th.text;
    painter.line_segment({cx, cap.top() + 2.0f}, {cx, cap.bottom() - 2.0f}, Stroke{1.8f, indicator});
}

// --- Rows -------------------------------------------------------------------------

void label_row(Ui& ui, std::string_view label, bool divider, BoxedContent<void> trailing) {
    const Theme th = scoped_theme(ui);
    const float height = th.comfortable ? 30.0f : 26.0f;
    ui.scope([&](Ui& scope) {
        // The content is passed by pointer into this call's own parameter, which outlives the
        // scope.
        label_row_contents(scope, height, label, th.text, &trailing);
        if (divider) divider_line(scope, th.border.linear_multiply(0.75f));
    });
}

void label_value_row(Ui& ui, std::string_view label, std::string_view value, Color32 value_color, bool divider) {
    // The lambda holds only a view of `value`; that is enough because label_row calls it before
    // returning.
    label_row(ui, label, divider, box_content([value, value_color](Ui& right) { plain_label(right, value, 12.5f, value_color); }));
}

void caption_row(Ui& ui, const CaptionRow& row, std::optional<BoxedContent<void>> trailing) {
    const Theme th = scoped_theme(ui);
    const float width = ui.available_width();
    ui.vertical([&](Ui& col) {
        col.set_min_width(width);
        col.set_max_width(width);
        col.set_item_spacing({col.item_spacing().x, row.quiet ? 4.0f : 2.0f});
        if (row.eyebrow) plain_label(col, detail::unicode_upper(*row.eyebrow), 10.5f, row.quiet ? th.text_muted : th.accent_strong);
        col.horizontal([&](Ui& title) {
            if (row.icon != NO_ICON) {
                auto [square, response] = title.allocate_exact_size({14.0f, 14.0f}, Sense::hover());
                paint_icon(row.icon, title.painter(), square, th.accent_strong);
                // The row already adds its item spacing after the icon, so this takes it off again
                // and leaves 2 points: with a spacing of 8 it adds -6.
                title.add_space(2.0f - title.item_spacing().x);
            }
            const FontId font = heading_font(*title.style(), row.quiet ? 22.0f : 15.5f);
            toolkit::label(title, RichText(std::string(row.title)).with_size(font.size).with_family(font.family).with_color(th.text).with_wrap(false));
            // An absent optional becomes a null pointer, which trailing_area treats as nothing to
            // draw.
            trailing_area(title, trailing ? &*trailing : nullptr);
        });
        if (row.description) plain_label(col, *row.description, 12.5f, th.text_muted, true);
        if (row.divider) {
            col.add_space(6.0f);
            divider_line(col, th.border);
        }
    });
}

void busy_line(Ui& ui, std::string_view status, Color32 spinner_color, Color32 text_color) {
    ui.horizontal([&](Ui& row) {
        row.set_item_spacing({8.0f, row.item_spacing().y});
        toolkit::spinner(row, 14.0f, spinner_color);
        plain_label(row, status, 12.0f, text_color);
    });
}

}  // namespace quorv_kit
