/*
 * Draws a button that opens a menu, either as a title or as a submenu row inside another menu, and
 * shows that menu's contents. The popup's id is worked out before the button is drawn, so the
 * button can already look open or focused. After drawing, the button registers itself with its
 * menu or bar, and keyboard, bar and pointer input decide whether the menu opens. Rows show their
 * submenu in an area beside them, while titles use a popup; both run the caller's content through
 * the same themed wrapper. Pending focus is stored before the content runs.
 */
#include <cmath>
#include <memory>

#include "menu_frames.hpp"
#include "quorv_kit/input.hpp"
#include "quorv_kit/line_layout.hpp"
#include "quorv_kit/menus.hpp"
#include "quorv_kit/widget_info.hpp"
#include "toolkit/area.hpp"
#include "toolkit/containers.hpp"
#include "toolkit/focus.hpp"
#include "toolkit/popup.hpp"

namespace quorv_kit {
namespace {

using toolkit::Color32;
using toolkit::CornerRadius;
using toolkit::FontFamily;
using toolkit::Rect;
using toolkit::Stroke;

const toolkit::FontId TITLE_FONT{13.0f, FontFamily::proportional()};

// Filled in before the button exists, so it describes the state from before this pass's click or
// hover on it.
struct TitleLook {
    bool in_menu = false;
    bool open = false;            // submenu row with its submenu open
    bool selected = false;        // bar title with its popup open
    bool transparent = false;     // bar title whose focus ring marks it instead
};

// The title's button: a bar title sized to its text, or a full-width submenu
// row with a chevron at its right end.
Response title_button(Ui& ui, const Theme& th, std::string_view text, const TitleLook& look) {
    const Context& ctx = ui.ctx();
    const Galley label = layout_single_line(ctx, text, TITLE_FONT);
    const toolkit::Spacing& sp = ui.spacing();
    const float height = std::fmax(sp.interact_size.y, label->rect.height() + 2.0f * sp.button_padding.y);
    // A row takes the menu's width so far, or its text plus 64. For a text 100 wide that is 164:
    // the text runs from 30 to 130 and the chevron from 142 to 156, leaving a gap of 12.
    const toolkit::Vec2 size = look.in_menu
                                   ? toolkit::Vec2{std::fmax(ui.min_rect().width(), label->rect.width() + 64.0f), MENU_ROW_HEIGHT}
                                   : toolkit::Vec2{label->rect.width() + 2.0f * sp.button_padding.x, height};
    auto [rect, response] = ui.allocate_exact_size(size, toolkit::Sense::click_only());
    // Reported before the visibility test, so a title scrolled out of view is still described.
    kit_button_widget_info(response, ui, text, look.selected);
    if (!ui.is_rect_visible(rect)) return response;

    const toolkit::Widgets& w = ui.visuals().widgets;
    const bool enabled = ui.is_enabled();
    // The first match wins: disabled hides every other state, and a press or hover shows over an
    // open submenu.
    const toolkit::WidgetVisuals& v = !enabled                             ? w.inactive
                                      : response.is_pointer_button_down_on ? w.active
                                      : response.hovered                   ? w.hovered
                                      : look.open                          ? w.open
                                                                           : w.inactive;
    const toolkit::Painter& painter = ui.painter();
    if (look.in_menu) {
        const Rect highlight = Rect::from_min_max({rect.left() + 4.0f, rect.top() + 1.0f}, {rect.right() - 4.0f, rect.bottom() - 1.0f});
        painter.rect(highlight, CornerRadius::same(6), v.weak_bg_fill, v.bg_stroke, toolkit::StrokeKind::Inside);
        if (toolkit::window_focused(ctx) && response.has_focus()) {
            painter.rect_stroke(rect.shrink(0.5f), CornerRadius::same(4), Stroke{1.0f, th.accent}, toolkit::StrokeKind::Middle);
        }
        const float cy = rect.center().y;
        paint_text_layout(painter, rect.left() + 30.0f, cy - 0.5f * label->rect.height(), label, th.text);
        paint_icon(icons::ChevronRight, painter, Rect::from_center_size({rect.right() - 15.0f, cy}, {14.0f, 14.0f}), th.text_muted);
        return response;
    }
    Color32 fill = v.weak_bg_fill;
    Stroke stroke = v.bg_stroke;
    // A disabled title with its popup open is not marked as selected; it keeps the plain inactive
    // look.
    if (look.selected && enabled) {
        fill = th.accent_soft;
        stroke = Stroke{1.0f, th.accent_strong};
    } else if (look.transparent) {
        fill = Color32::TRANSPARENT;
    }
    painter.rect(rect, v.corner_radius, fill, stroke, toolkit::StrokeKind::Inside);
    paint_text_layout(painter, rect.center().x - 0.5f * label->rect.width(), rect.center().y - 0.5f * label->rect.height(), label,
                      th.text);
    return response;
}

// Lives only for the show call: row points at a local of menu_button, so this must not be kept
// beyond it.
struct PopupContent {
    Theme theme;
    MenuContext menu;
    SwitchKind handed = SwitchKind::None;
    const Response* row = nullptr;  // the submenu row; null for a bar title
    MenuContentRef<Ui&, const MenuContext&> content;
};

void menu_popup_content(Ui& ui, const PopupContent& p) {
    const Context& ctx = ui.ctx();
    // A menu just opened by a hover switch is being measured for the first time, and this keeps
    // the measuring pass off the screen. AfterTitles needs no such step, as its menu opens after
    // the titles are drawn.
    if (p.handed == SwitchKind::Made && ui.is_sizing_pass()) ctx.request_discard("measure the newly hovered menu");
    // Pressing the row must not leave the submenu behind the menu that holds the row, so the
    // submenu is raised again.
    if (p.row != nullptr && (p.row->clicked() || p.row->is_pointer_button_down_on)) {
        toolkit::move_to_top(ctx, {toolkit::Order::Foreground, p.menu.popup});
    }
    toolkit::mark_menu_shown(ctx, p.menu.popup);
    with_scoped_theme(ui, p.theme, ui.style(), [&](Ui& child) {
        apply_menu_style(child.style_mut(), p.theme);
        child.set_item_spacing(child.spacing().item_spacing);
        child.set_min_width(menu_min_width(ctx, p.menu.popup));
        p.content(child, p.menu);
    });
}

}  // namespace

// The theme is captured by value because the modifier is stored in the menu's configuration and
// may run later. The menu style goes on last, so it wins where both set the same value.
toolkit::StyleModifier menu_popup_style(const Theme& theme) {
    return [theme](toolkit::Style& style) {
        apply_theme_visuals(theme, style);
        apply_menu_style(style, theme);
    };
}

MenuButtonOutput menu_button(Ui& ui, std::string_view title, MenuContentRef<Ui&, const MenuContext&> content) {
    const Context& ctx = ui.ctx();
    const Theme th = scoped_theme(ui);
    const detail::EnclosingMenu enclosing = detail::enclosing_menu(ui);
    const bool in_menu = enclosing.in_menu;
    const Id parent = in_menu ? enclosing.id : Id::null();
    Id bar;
    if (in_menu) {
        // A submenu learns its bar from its parent menu's record, which lets arrow keys in nested
        // menus still reach the bar. Without a record the bar stays null.
        if (const auto nav = read_menu_navigation(ctx, menu_navigation_id(parent))) bar = nav->bar;
    } else if (enclosing.bar) {
        bar = enclosing.id;
    }

    // This is the id the button will get in title_button, so nothing may be allocated in this ui
    // between here and there.
    const Id title_id = ui.next_auto_id();
    const Id popup = title_id.with(in_menu ? "submenu" : "popup");
    // Read before input is handled; later it tells a key press that opens the menu from one on a
    // menu already open.
    const bool was_open = in_menu ? toolkit::menu_state(ctx, parent).open_submenu == popup : toolkit::is_popup_open(ctx, popup);

    TitleLook look;
    look.in_menu = in_menu;
    look.open = in_menu && was_open;
    look.selected = !in_menu && was_open;
    // Applies to a closed title that holds the focus without being hovered or pressed. Focus and
    // hover come from earlier drawing, as this pass's response does not exist yet.
    look.transparent = !in_menu && !was_open && toolkit::window_focused(ctx) && toolkit::had_focus_last_frame(ctx, title_id) &&
                       !toolkit::hovered_in_previous_pass(ctx, title_id) && !is_pointer_button_held(ctx, toolkit::PointerButton::Primary);
    const Response response = title_button(ui, th, title, look);
    const bool enabled = response.enabled;

    if (in_menu) {
        register_menu_row(ui, response);
    } else {
        // A title that turns disabled must not keep its menu open.
        if (!enabled) toolkit::close_popup_if_open(ctx, popup);
        // Disabled titles are registered too: the bar checks this flag after drawing to undo a
        // hover switch onto one.
        if (!bar.is_null()) register_bar_title(ctx, bar, title_id, enabled);
    }
    // The request is taken even by a disabled title, where it opens nothing.
    const bool open_request = !in_menu && !bar.is_null() && take_open_request(ctx, bar, title_id, false);
    const bool pointer_click = response.clicked_with(toolkit::PointerButton::Primary);
    // A click that the primary button did not make is treated as coming from the keyboard.
    const bool keyboard_activated = response.clicked() && !pointer_click;

    bool open_now = open_request && enabled;
    const bool focus_last = menu_open_keys(ui, response, in_menu, open_now);
    // Opening from the keyboard also puts focus on an item, the last or the first enabled one. A
    // pointer click asks for no such focus, and neither does a key press on a menu already open.
    if (open_now || (keyboard_activated && !was_open)) {
        store_menu_navigation(ctx, menu_navigation_id(popup), focus_last ? PendingFocus::LastEnabled : PendingFocus::FirstEnabled);
    }
    open_menu_from_keys(ui, response, in_menu, popup, open_now);

    SwitchKind handed = SwitchKind::None;
    // Only the enabled target of the bar's hover switch is told about it, so other menus do not
    // discard the pass.
    if (!in_menu && !bar.is_null()) {
        const auto [target, kind] = bar_switch_state(ctx, bar);
        if (target == title_id && kind != SwitchKind::None && enabled) handed = kind;
    }

    MenuButtonOutput out{response, false};
    const toolkit::MenuConfig* enclosing_config = enclosing.frame ? toolkit::frame_menu_config(*enclosing.frame) : nullptr;
    toolkit::MenuConfig config;
    config.style = menu_popup_style(th);
    // A submenu follows the close behaviour of the menu around it; a menu with no such
    // configuration closes on a click.
    config.close = enclosing_config ? enclosing_config->close : toolkit::PopupCloseBehavior::CloseOnClick;
    // The menu style is applied to a copy, so the ui holding the button keeps its own look.
    auto style = toolkit::shared_style_copy(ui.style());
    config.style(*style);
    const toolkit::PopupCloseBehavior close = config.close;

    const MenuContext menu{title_id, popup, parent, bar};
    if (in_menu) {
        // A submenu closed from the keyboard stays closed under a resting pointer.
        const auto nav = read_menu_navigation(ctx, menu_navigation_id(popup));
        // Without this return, the hover test below would reopen the submenu at once. An opening
        // key, a click or a pointer movement ends the wait.
        if (!open_now && !response.clicked() && !pointer_moved(ctx) && nav && nav->closed_by_keyboard) return out;
        if (response.hovered || response.clicked()) toolkit::open_submenu(ctx, parent, popup);
        // Asked afresh, because the keys handled above or the line before may have just opened it.
        if (toolkit::menu_state(ctx, parent).is_open(popup)) {
            toolkit::mark_menu_shown(ctx, popup);
            const PopupContent p{th, menu, SwitchKind::None, &response, content};
            const toolkit::Frame frame = toolkit::Frame::menu(*style);
            // Placed from the row's rectangle in each pass, so it follows the row. A row whose top
            // right corner is at (200, 50) puts the submenu at (202, 44).
            toolkit::Area(popup)
                .order(toolkit::Order::Foreground)
                .fixed_pos(response.rect.right_top() + toolkit::Vec2{2.0f, -6.0f})
                .kind(toolkit::UiKind::Menu)
                .style(style)
                .tag(toolkit::MENU_CONFIG_TAG, config)
                .show(ctx, [&](Ui& area) { frame.show(area, [&](Ui& inner) { menu_popup_content(inner, p); }); });
            out.shown = true;
            focus_submenu_row(ui, popup, keyboard_activated, was_open);
        }
        return out;
    }

    const PopupContent p{th, menu, handed, nullptr, content};
    // In the pass of the click on the title, clicks are ignored, or the click that opens the menu
    // could also close it.
    out.shown = toolkit::Popup::menu(response, popup)
                    .close_behavior(response.clicked() ? toolkit::PopupCloseBehavior::IgnoreClicks : close)
                    .style(style)
                    .tag(toolkit::MENU_CONFIG_TAG, config)
                    .show(ctx, [&](Ui& inner) { menu_popup_content(inner, p); })
                    .has_value();
    // Tested after the popup has run, since showing it may have opened or closed it in this pass.
    if (!toolkit::is_popup_open(ctx, popup)) title_focus_ring(ui, response, th, was_open);
    return out;
}

}  // namespace quorv_kit
