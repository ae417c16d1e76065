/*
 * Sets the style menus share and lays out, registers and paints a single menu row. A row measures
 * its label and shortcut, reports the width it wants to the enclosing menu's navigation record,
 * and registers its id and enabled state there for the keyboard code to step through. Painting
 * comes last and is skipped for rows out of view, so those still count for width and focus.
 */
#include <cmath>

#include "menu_frames.hpp"
#include "numeric_core/numeric.hpp"
#include "quorv_kit/animation.hpp"
#include "quorv_kit/fields.hpp"
#include "quorv_kit/input.hpp"
#include "quorv_kit/line_layout.hpp"
#include "quorv_kit/menus.hpp"
#include "quorv_kit/widget_info.hpp"
#include "toolkit/focus.hpp"

namespace quorv_kit {
namespace {

using toolkit::Color32;
using toolkit::CornerRadius;
using toolkit::FontFamily;
using toolkit::Rect;
using toolkit::Stroke;

constexpr Color32 WARNING_TEXT_LIGHT = Color32::from_rgb(0xC2, 0x41, 0x0C);
constexpr Color32 WARNING_TEXT_DARK = Color32::from_rgb(0xFB, 0x92, 0x3C);

std::uint8_t scaled(std::uint8_t channel, float t) { return numeric_core::saturating_byte(float(channel) * t); }

// The colour is premultiplied, so all four channels shrink together; halving alpha alone would
// leave the colour channels too bright for it. A full channel of 255 ends up near 128.
Color32 halved(Color32 c) { return Color32::from_rgba_premultiplied(scaled(c.r(), 0.5f), scaled(c.g(), 0.5f), scaled(c.b(), 0.5f), scaled(c.a(), 0.5f)); }

}  // namespace

void apply_menu_style(toolkit::Style& style, const Theme& theme) {
    toolkit::Widgets& w = style.visuals.widgets;
    for (toolkit::WidgetVisuals* v : {&w.inactive, &w.hovered, &w.active, &w.open}) v->bg_stroke = Stroke{};
    w.inactive.bg_fill = Color32::TRANSPARENT;
    w.inactive.weak_bg_fill = Color32::TRANSPARENT;
    // Hovered and open share one fill, so a title whose menu is open keeps the highlighted look
    // after the pointer leaves it.
    for (toolkit::WidgetVisuals* v : {&w.hovered, &w.open}) {
        v->bg_fill = theme.accent_soft;
        v->weak_bg_fill = theme.accent_soft;
    }
    w.hovered.corner_radius = CornerRadius::same(6);

    style.visuals.window_fill = theme.surface_raised;
    style.visuals.window_stroke = Stroke{1.0f, theme.border};
    style.visuals.menu_corner_radius = CornerRadius::same(10);
    style.visuals.popup_shadow = theme.dark ? toolkit::Shadow{{0, 14}, 34, 0, Color32::from_black_alpha(145)}
                                            : toolkit::Shadow{{0, 10}, 28, 0, Color32::from_black_alpha(38)};
    style.spacing.menu_margin = toolkit::Margin::same(6.0f);
    style.spacing.button_padding = {8.0f, 4.0f};
    style.spacing.item_spacing.y = 2.0f;
    // Gives stock widgets placed in a menu the same height as the rows menu_row allocates.
    style.spacing.interact_size.y = MENU_ROW_HEIGHT;
    style.spacing.menu_width = MENU_MIN_WIDTH;
}

MenuRow menu_label_text(std::string_view text) {
    MenuRow row;
    row.label = std::string(text);
    return row;
}

void register_menu_row(Ui& ui, const Response& response) {
    const detail::EnclosingMenu menu = detail::enclosing_menu(ui);
    // Rows in a bar or outside any menu are not registered, so the keyboard scope cannot step to
    // them.
    if (!menu.in_menu) return;
    store_menu_navigation_b(ui.ctx(), menu_navigation_id(menu.id), current_pass_number(ui.ctx()), response.id, response.enabled);
}

Response menu_row(Ui& ui, const MenuRow& row) {
    const Context& ctx = ui.ctx();
    const Theme th = scoped_theme(ui);
    const Galley label = layout_single_line(ctx, row.label, {13.0f, FontFamily::proportional()});
    const std::string shortcut_label = row.shortcut ? shortcut_text(ctx, *row.shortcut) : std::string();
    const Galley shortcut = layout_single_line(ctx, shortcut_label, {12.0f, FontFamily::proportional()});
    // The 64 covers the 30 before the label, the 9 after the shortcut and a gap of 25. A label of
    // 80 and a shortcut of 40 want 184: the label ends at 110 and the shortcut starts at 135.
    const float wanted = std::fmax(label->rect.width() + shortcut->rect.width() + 64.0f, MENU_ROW_MIN_WIDTH);

    const detail::EnclosingMenu menu = detail::enclosing_menu(ui);
    // A width that is not finite is kept out of the record, since the widest row sets the width of
    // the whole menu.
    if (menu.in_menu && std::isfinite(wanted)) {
        store_menu_navigation_d(ctx, menu_navigation_id(menu.id), current_pass_number(ctx), wanted);
    }

    // A disabled row senses and describes itself from a disabled scope but is
    // painted here, so its halved colours are the only fade.
    std::optional<Ui> disabled;
    if (!row.enabled) disabled.emplace(ui.new_child(toolkit::UiBuilder{}.disable()));
    // Bound to the disabled child or to the ui itself, so disabled has to stay alive as long as
    // sensing is used.
    Ui& sensing = disabled ? *disabled : ui;
    const float spans = ui.min_rect().width();
    // The row stretches to what the ui already spans, so highlight and click area reach across the
    // menu: 184 wanted in a ui spanning 200 gives 200. A NaN span falls back to the wanted width.
    const float width = std::isnan(spans) ? wanted : std::fmax(wanted, spans);
    const Id id = ui.next_auto_id();
    // Space comes from the outer ui even for a disabled row, so the layout advances past it as
    // past any other.
    const Rect rect = ui.allocate_space({width, MENU_ROW_HEIGHT});
    const Response response = sensing.interact(rect, id, toolkit::Sense::click_only());
    // Done before the visibility test below, or rows scrolled out of view could not be reached by
    // keyboard.
    register_menu_row(ui, response);
    menu_row_widget_info(response, sensing, row.label, row.checked);
    if (!ui.is_rect_visible(rect)) return response;

    const toolkit::Painter& painter = ui.painter();
    const bool focused = toolkit::window_focused(ctx) && response.has_focus();
    const float t = transition_value(0.1f, Easing::EaseOutCubic, ctx, response.id.with("hover"),
                                     response.hovered || focused ? 1.0f : 0.0f, th.reduced_motion, true);
    if (t > 0.0f) {
        const Rect highlight = Rect::from_min_max({rect.left() + 4.0f, rect.top() + 1.0f}, {rect.right() - 4.0f, rect.bottom() - 1.0f});
        const Color32 soft = th.accent_soft;
        // The warning colour is not premultiplied, so fading its alpha is enough: 34 at full, 17
        // halfway. The soft accent is premultiplied and needs every channel scaled.
        const Color32 fill = row.warning
                                 ? Color32::from_srgba_unmultiplied(0xF5, 0x9E, 0x0B, numeric_core::saturating_byte(34.0f * t))
                                 : Color32::from_rgba_premultiplied(scaled(soft.r(), t), scaled(soft.g(), t), scaled(soft.b(), t), scaled(soft.a(), t));
        if (!fill.is_transparent()) painter.rect_filled(highlight, CornerRadius::same(6), fill);
    }
    if (focused) {
        painter.rect_stroke(rect.shrink(0.5f), CornerRadius::same(4), Stroke{1.0f, th.accent}, toolkit::StrokeKind::Middle);
    }

    const bool enabled = response.enabled;
    // Disabled outranks danger, and danger outranks warning, so a disabled dangerous row shows
    // muted ink.
    const Color32 ink = !enabled       ? halved(th.text_muted)
                        : row.danger  ? th.danger
                        : row.warning ? (th.dark ? WARNING_TEXT_DARK : WARNING_TEXT_LIGHT)
                                      : th.text;
    const float cy = rect.center().y;
    // The check mark replaces the icon because both use the same slot, 7 to 23 from the left edge,
    // clear of the label at 30.
    paint_icon(row.checked ? icons::Check : row.icon, painter, Rect::from_center_size({rect.left() + 15.0f, cy}, {16.0f, 16.0f}), ink);
    paint_text_layout(painter, rect.left() + 30.0f, cy - 0.5f * label->rect.height(), label, ink);
    if (!shortcut_label.empty()) {
        paint_text_layout(painter, rect.right() - 9.0f - shortcut->rect.width(), cy - 0.5f * shortcut->rect.height(), shortcut,
                          enabled ? th.text_muted : halved(th.text_muted));
    }
    return response;
}

}  // namespace quorv_kit
