/*
 * Moves keyboard focus among the rows of an open menu and opens or closes menus from keys. The
 * scope starts a fresh navigation record for the pass, carries over the row width and keyboard
 * mode, runs the caller's rows so that they can register in it, and then matches keys against the
 * registered rows. Handled keys are removed from the shared input events, so whoever asks first
 * gets the key. Helpers for menu titles cover the other side: opening from a focused title,
 * keeping submenus open and drawing the focus ring.
 */
#include <algorithm>
#include <array>
#include <cmath>

#include "menu_frames.hpp"
#include "quorv_kit/input.hpp"
#include "quorv_kit/menus.hpp"
#include "quorv_kit/scopes.hpp"
#include "toolkit/area.hpp"
#include "toolkit/focus.hpp"
#include "toolkit/popup.hpp"

namespace quorv_kit {

// Skips disabled rows and wraps at both ends; nullopt means that no row is enabled. With A
// enabled, B disabled and C enabled, a forward step from A gives C, and one from C finds nothing
// further and returns to A.
std::optional<Id> menu_focus_step(const std::vector<MenuRowEntry>& rows, std::optional<Id> current, MenuFocusMove move,
                                  bool backwards) {
    const auto first = std::find_if(rows.begin(), rows.end(), [](const MenuRowEntry& e) { return e.enabled; });
    if (first == rows.end()) return std::nullopt;
    const auto last = std::find_if(rows.rbegin(), rows.rend(), [](const MenuRowEntry& e) { return e.enabled; });
    if (move == MenuFocusMove::First) return first->id;
    if (move == MenuFocusMove::Last) return last->id;
    const auto at = current ? std::find_if(rows.begin(), rows.end(),
                                           [&](const MenuRowEntry& e) { return e.enabled && e.id == *current; })
                            : rows.end();
    // A current id that is missing or belongs to a disabled row counts as no position: forwards
    // enters at the first enabled row, backwards at the last.
    if (at == rows.end()) return backwards ? last->id : first->id;
    if (backwards) {
        // A reverse iterator made from a position refers to the element before it, so the search
        // starts at the row above the current one.
        const auto prev = std::find_if(std::make_reverse_iterator(at), rows.rend(), [](const MenuRowEntry& e) { return e.enabled; });
        return prev != rows.rend() ? prev->id : last->id;
    }
    const auto next = std::find_if(std::next(at), rows.end(), [](const MenuRowEntry& e) { return e.enabled; });
    return next != rows.end() ? next->id : first->id;
}

void focus_menu_item(const Context& ctx, Id id) {
    toolkit::request_focus(ctx, id);
    ctx.request_repaint();
}

// Matches an unmodified press and erases that single event. A second press of the same key in the
// same pass stays in the list for a later call.
bool take_menu_key(const Context& ctx, Key key) {
    return ctx.input_mut([&](toolkit::InputState& in) {
        const auto it = std::find_if(in.events.begin(), in.events.end(), [&](const toolkit::Event& e) {
            const auto* k = std::get_if<toolkit::event::KeyEvent>(&e);
            return k != nullptr && k->pressed && k->key == key && k->modifiers.is_none();
        });
        if (it == in.events.end()) return false;
        in.events.erase(it);
        return true;
    });
}

// A null parent marks a top-level menu, whose popup is closed directly; a submenu is closed
// through its parent. Either way focus returns to the title that opened it, so keyboard use
// continues from there.
void close_menu_to_opener(Ui& ui, const MenuContext& menu) {
    const Context& ctx = ui.ctx();
    if (!menu.parent.is_null()) toolkit::close_submenu(ctx, menu.parent);
    else toolkit::close_popup_if_open(ctx, menu.popup);
    store_menu_navigation_c(ctx, menu.popup);
    focus_menu_item(ctx, menu.title);
}

void menu_keyboard_scope(Ui& ui, const MenuContext& menu, MenuContentRef<Ui&> rows) {
    const Context& ctx = ui.ctx();
    const Id nav = menu_navigation_id(menu.popup);
    const std::optional<MenuNavigation> previous = read_menu_navigation(ctx, nav);
    const float used_width = std::fmax(previous ? previous->row_width : 0.0f, MENU_MIN_WIDTH);
    const PendingFocus pending = previous ? previous->pending_focus : PendingFocus::None;

    MenuNavigation fresh;
    fresh.pass = ctx.cumulative_pass_nr();
    fresh.bar = menu.bar;
    if (previous) {
        fresh.row_width = previous->row_width;
        // Pointer movement ends keyboard mode, which lasts until a handled key or a pending focus
        // sets it again at the end of the scope.
        fresh.keyboard_active = previous->keyboard_active && !pointer_moved(ctx);
    }
    // Must be stored before the rows run, because they add their ids and widths to the record kept
    // under this id.
    store_menu_navigation(ctx, nav, std::move(fresh));
    const Id root = menu.parent.is_null() ? menu.title : read_root_heading(ctx, menu.parent).value_or(menu.title);
    store_root_heading(ctx, nav, root);

    rows(ui);

    // Every row gets the widest row's width, one measurement behind.
    std::optional<MenuNavigation> current = read_menu_navigation(ctx, nav);
    const float width = std::fmax(current ? current->widest_row : 0.0f, MENU_MIN_WIDTH);
    // The half-unit tolerance keeps tiny measuring differences from requesting pass after pass:
    // 200 against 200.3 changes nothing, 200 against 212 does.
    if (std::fabs(width - used_width) > 0.5f) {
        set_menu_row_width(ctx, nav, width);
        if (ui.is_sizing_pass()) ctx.request_discard("align menu row widths");
        else ctx.request_repaint();
    }
    // A pass that is hidden or thrown away must not use up input. Keys stay in the event list, and
    // the pending focus is written back because the fresh record was stored without it.
    if (ui.is_sizing_pass() || !ui.is_visible() || ctx.will_discard()) {
        set_menu_pending_focus(ctx, nav, pending);
        return;
    }
    // Taken before the focus check below, so Escape closes the menu even while another widget
    // holds the focus.
    if (take_menu_key(ctx, Key::Escape)) {
        close_menu_to_opener(ui, menu);
        return;
    }

    current = read_menu_navigation(ctx, nav);
    // A named empty list lets the conditional below yield a reference without copying; it and
    // current must outlive registered.
    const std::vector<MenuRowEntry> no_rows;
    const std::vector<MenuRowEntry>& registered = current ? current->rows : no_rows;
    const Id focused = toolkit::focused_id(ctx);
    // No focus at all also counts as ours, so arrow keys work before any row has been focused.
    const bool ours = focused.is_null() || focused == menu.title ||
                      std::any_of(registered.begin(), registered.end(), [&](const MenuRowEntry& e) { return e.id == focused; });
    if (!ours) return;  // the keyboard belongs to another widget

    MenuFocusMove move = MenuFocusMove::Step;
    bool backwards = false;
    // A pending focus goes first and consumes no key. The chain then takes at most one key per
    // pass.
    if (pending == PendingFocus::FirstEnabled) move = MenuFocusMove::First;
    else if (pending == PendingFocus::LastEnabled) move = MenuFocusMove::Last;
    else if (take_menu_key(ctx, Key::Home)) move = MenuFocusMove::First;
    else if (take_menu_key(ctx, Key::End)) move = MenuFocusMove::Last;
    else if (take_menu_key(ctx, Key::ArrowUp)) backwards = true;
    else if (take_menu_key(ctx, Key::ArrowDown)) backwards = false;
    else if (take_menu_key(ctx, Key::ArrowLeft)) {
        toolkit::cancel_focus_move(ctx);
        if (!menu.parent.is_null()) close_menu_to_opener(ui, menu);
        else menu_bar_step(ui, menu, true);
        return;
    } else if (take_menu_key(ctx, Key::ArrowRight)) {
        toolkit::cancel_focus_move(ctx);
        // A submenu title that called menu_open_keys while the rows ran has already taken its
        // ArrowRight, so a press found here is left for the bar.
        menu_bar_step(ui, menu, false);
        return;
    } else {
        return;
    }

    // The toolkit's own arrow navigation must not move focus as well.
    toolkit::cancel_focus_move(ctx);
    // Focus on the menu's title matches no registered row, so ArrowDown from it enters at the
    // first enabled row and ArrowUp at the last.
    const std::optional<Id> target =
        menu_focus_step(registered, focused.is_null() ? std::nullopt : std::optional<Id>(focused), move, backwards);
    if (target) focus_menu_item(ctx, *target);
    else set_menu_pending_focus(ctx, nav, pending);  // no enabled row yet: the next pass tries again
    set_menu_keyboard_active(ctx, nav);
}

// Walks from the popup through each open submenu, raising the parent before the child so that the
// child ends up above it. The visited list stops the walk if the links form a loop.
void keep_open_submenus_shown(const Context& ctx, Id popup) {
    std::vector<Id> visited;
    for (Id id = popup; !id.is_null() && std::find(visited.begin(), visited.end(), id) == visited.end();
         id = toolkit::menu_state(ctx, id).open_submenu) {
        visited.push_back(id);
        toolkit::mark_menu_shown(ctx, id);
        toolkit::move_to_top(ctx, {toolkit::Order::Foreground, id});
    }
}

// Returns true just for ArrowUp outside a menu, which lets the caller tell that opening apart from
// the others. open_now is raised but never cleared here. Inside a menu ArrowUp and ArrowDown are
// left for moving between rows.
bool menu_open_keys(Ui& ui, const Response& title, bool in_menu, bool& open_now) {
    const Context& ctx = ui.ctx();
    if (!title.enabled || !toolkit::window_focused(ctx) || !toolkit::has_focus(ctx, title.id)) return false;
    if (in_menu) {
        if (take_menu_key(ctx, Key::ArrowRight)) open_now = true;
        return false;
    }
    if (take_menu_key(ctx, Key::ArrowUp)) {
        open_now = true;
        return true;
    }
    if (take_menu_key(ctx, Key::ArrowDown)) open_now = true;
    return false;
}

void open_menu_from_keys(Ui& ui, const Response& title, bool in_menu, Id popup, bool open_now) {
    if (!open_now) return;
    const Context& ctx = ui.ctx();
    focus_menu_item(ctx, title.id);
    if (in_menu) menu_state_for_open(ctx, detail::enclosing_menu(ui).id, popup);
    else toolkit::open_popup(ctx, popup);
}

// Opens the submenu again while its own record is in keyboard mode. Skipped when it was closed
// from the keyboard, or when a keyboard activation hit a submenu that was already open.
void focus_submenu_row(Ui& ui, Id submenu_popup, bool keyboard_activated, bool was_open) {
    const Context& ctx = ui.ctx();
    const std::optional<MenuNavigation> m = read_menu_navigation(ctx, menu_navigation_id(submenu_popup));
    if (!m || (keyboard_activated && was_open) || !m->keyboard_active || m->closed_by_keyboard) return;
    toolkit::open_submenu(ctx, detail::enclosing_menu(ui).id, submenu_popup);
}

void title_focus_ring(Ui& ui, const Response& title, const Theme& theme, bool was_open) {
    const Context& ctx = ui.ctx();
    // Focus is given up before it is tested, so clicking the title of an open menu leaves no ring
    // behind.
    if (was_open && title.clicked_with(toolkit::PointerButton::Primary)) toolkit::surrender_focus(ctx, title.id);
    if (!toolkit::window_focused(ctx) || !toolkit::has_focus(ctx, title.id) || title.hovered) return;
    ui.painter().rect_stroke(title.rect.shrink(0.75f), toolkit::CornerRadius::same(5), toolkit::Stroke{1.0f, theme.accent_strong},
                             toolkit::StrokeKind::Middle);
}

}  // namespace quorv_kit
