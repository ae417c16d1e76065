/*
 * Runs a bar of menu titles and moves the open menu between them by hover and by arrow keys. Each
 * pass loads the bar's stored record, decides hover switches and Left or Right steps from the
 * titles of the pass before, and stores the record with an emptied list. The titles callback then
 * draws the bar, and the list read back afterwards settles whether the switch stands. The store
 * has to come before the callback, because the titles look up their open request and switch state
 * while they are drawn.
 */
#include <algorithm>

#include "quorv_kit/input.hpp"
#include "quorv_kit/menus.hpp"
#include "toolkit/focus.hpp"
#include "toolkit/popup.hpp"

namespace quorv_kit {
namespace {

// Must derive the same id as menu_button does for a bar title, or the open checks here would ask
// about a popup that nobody shows.
Id popup_of(Id title) { return title.with("popup"); }

// The result points into the list and is valid only until the list changes.
const MenuRowEntry* find_entry(const std::vector<MenuRowEntry>& list, Id id) {
    const auto it = std::find_if(list.begin(), list.end(), [&](const MenuRowEntry& e) { return e.id == id; });
    return it != list.end() ? &*it : nullptr;
}

bool enabled_in(const std::vector<MenuRowEntry>& list, Id id) {
    const MenuRowEntry* e = find_entry(list, id);
    return e != nullptr && e->enabled;
}

// What hover switching remembers between the switch and the titles' pass.
struct Switch {
    SwitchKind kind = SwitchKind::None;
    Id target;
    Id previously_open;
    Id focused_before;
    Id open_submenu;  // of the previously open menu
};

// Switches when one title's popup is open and the pointer was over another, enabled title. If the
// frame has a pass left, the switch is made now, since finish_switch can still discard this pass;
// otherwise it waits until the titles are drawn. With max_passes 2, pass index 0 gives Made and
// index 1 gives AfterTitles.
Switch hover_switch(Ui& bar, MenuBarNavigation& record) {
    const Context& ctx = bar.ctx();
    Switch s;
    const auto open = std::find_if(record.titles.begin(), record.titles.end(),
                                   [&](const MenuRowEntry& e) { return toolkit::is_popup_open(ctx, popup_of(e.id)); });
    const auto candidate = std::find_if(record.titles.begin(), record.titles.end(), [&](const MenuRowEntry& e) {
        return e.enabled && toolkit::hovered_in_previous_pass(ctx, e.id);
    });
    if (open == record.titles.end() || candidate == record.titles.end() || open->id == candidate->id) return s;
    // The open title and the focus are noted before anything moves, as finish_switch needs them to
    // go back.
    s.previously_open = open->id;
    s.focused_before = toolkit::focused_id(ctx);
    s.target = candidate->id;
    const int max_passes = ctx.read([](const toolkit::ContextState& st) { return st.max_passes; });
    if (ctx.current_pass_index() + 1 < max_passes) {
        s.open_submenu = toolkit::menu_state(ctx, popup_of(open->id)).open_submenu;
        // Drops an open request left by an arrow key, so that no other title opens in competition
        // with the hovered one.
        record.open_request = Id::null();
        toolkit::open_popup(ctx, popup_of(candidate->id));  // one popup per window: the old one closes
        focus_menu_item(ctx, candidate->id);
        s.kind = SwitchKind::Made;
    } else {
        s.kind = SwitchKind::AfterTitles;
    }
    return s;
}

// Checks the switch against the titles just drawn. A title missing from the list counts as
// disabled.
void finish_switch(Ui& bar, const Switch& s, Id nav, const std::vector<MenuRowEntry>& titles) {
    const Context& ctx = bar.ctx();
    if (s.kind == SwitchKind::Made) {
        if (enabled_in(titles, s.target)) return;
        // The hovered title turned disabled in this very pass: back to the menu that was open.
        toolkit::close_popup_if_open(ctx, popup_of(s.target));
        toolkit::surrender_focus(ctx, s.target);
        // The old menu comes back only if its title is still enabled and no other popup has opened
        // meanwhile.
        if (enabled_in(titles, s.previously_open) && !toolkit::any_popup_open(ctx)) {
            const Id previous = popup_of(s.previously_open);
            if (!s.open_submenu.is_null()) toolkit::open_submenu(ctx, previous, s.open_submenu);
            keep_open_submenus_shown(ctx, previous);
            toolkit::open_popup(ctx, previous);
            if (!s.focused_before.is_null()) set_bar_focus_request(ctx, nav, s.previously_open, s.focused_before);
        }
        // This pass was drawn with the wrong menu open, so it is not to be shown.
        ctx.request_discard("menu hover target became disabled this pass");
        ctx.request_repaint();
    } else if (s.kind == SwitchKind::AfterTitles) {
        // Drawing the titles may have disabled the target or closed the old menu; either one
        // cancels the delayed switch.
        if (!enabled_in(titles, s.target) || !toolkit::is_popup_open(ctx, popup_of(s.previously_open))) return;
        toolkit::close_submenu(ctx, popup_of(s.previously_open));
        toolkit::open_popup(ctx, popup_of(s.target));
        focus_menu_item(ctx, s.target);
    }
}

}  // namespace

void menu_bar(Ui& ui, toolkit::MenuConfig config, MenuContentRef<Ui&> titles) {
    // The frame applies the configuration's style modifier.
    toolkit::menu_bar_frame(ui, std::move(config), [&](Ui& bar) {
        const Context& ctx = bar.ctx();
        bar.set_min_width(bar.available_width());
        bar.set_min_height(bar.spacing().interact_size.y);

        const Id nav = menu_bar_navigation_id(bar.id());
        // Kept per thread: the bar's lists are assigned into their storage.
        thread_local MenuBarNavigation record;
        thread_local std::vector<MenuRowEntry> drawn;
        read_menu_bar_state_into(ctx, nav, record);
        const std::uint64_t pass = ctx.cumulative_pass_nr();
        // A gap means the bar was not drawn in the pass before, so its titles are stale. A record
        // from pass 7 is still good in pass 8 but not in pass 9.
        if (record.pass + 1 < pass) {
            record.titles.clear();
            record.focus_menu = Id::null();
        } else if (const Id menu = std::exchange(record.focus_menu, Id::null()); !menu.is_null() &&
                                                                                  toolkit::is_popup_open(ctx, popup_of(menu))) {
            // The exchange above has already cleared the request, so focus is handed back once,
            // and only while that menu is open.
            focus_menu_item(ctx, record.focus_target);
        }

        const std::optional<toolkit::Pos2> pointer = pointer_position(ctx);
        const bool moved = pointer && (!record.last_pointer || *record.last_pointer != *pointer);
        record.last_pointer = pointer;

        // Requires real movement: a pointer resting on a title must not pull the menu back after
        // an arrow key has moved it.
        const Switch s = moved && bar.is_enabled() && only_pointer_motion(ctx) ? hover_switch(bar, record) : Switch{};

        // Left and Right walk the titles of the previous pass.
        publish_completed_menus(ctx, nav, record.titles);
        const Id focused = toolkit::focused_id(ctx);
        if (!focused.is_null() && find_entry(record.titles, focused) != nullptr) {
            std::optional<bool> backwards;
            if (take_menu_key(ctx, Key::ArrowLeft)) backwards = true;
            else if (take_menu_key(ctx, Key::ArrowRight)) backwards = false;
            const std::optional<Id> target =
                backwards ? menu_focus_step(record.titles, focused, MenuFocusMove::Step, *backwards) : std::nullopt;
            if (target) {
                toolkit::cancel_focus_move(ctx);
                if (toolkit::is_popup_open(ctx, popup_of(focused))) {
                    toolkit::close_popup_if_open(ctx, popup_of(focused));
                    // An open menu travels with the focus: the target title picks up this request
                    // when it is drawn below. If the menu was closed, only the focus moves.
                    record.open_request = *target;
                }
                focus_menu_item(ctx, *target);
            }
        }

        record.titles.clear();
        record.pass = pass;
        record.switch_target = s.target;
        record.switch_kind = s.kind;
        store_menu_bar_pass(ctx, nav, record);

        titles(bar);

        // Read into a separate list, because the record's own titles were emptied before the
        // callback.
        read_bar_titles_into(ctx, nav, drawn);
        finish_switch(bar, s, nav, drawn);
        publish_completed_menus_at_end(ctx, nav, drawn);
    });
}

// Steps to the neighbouring title from inside a menu or any submenu below it. A menu that belongs
// to no bar has a null bar id and is left alone.
void menu_bar_step(Ui& ui, const MenuContext& menu, bool backwards) {
    if (menu.bar.is_null()) return;
    const Context& ctx = ui.ctx();
    const Id nav = menu_bar_navigation_id(menu.bar);
    std::vector<MenuRowEntry> list;
    // The completed list is preferred, since the record's list is emptied at the start of each
    // pass and is still filling while titles are drawn.
    if (auto complete = read_completion_state(ctx, nav)) list = std::move(*complete);
    else if (auto record = read_menu_bar_state(ctx, nav)) list = std::move(record->titles);
    // Inside a submenu the step must start from the bar title at the root, not from the submenu's
    // own row.
    const Id current = menu.parent.is_null() ? menu.title : read_root_heading(ctx, menu.parent).value_or(menu.title);
    const std::optional<Id> target = menu_focus_step(list, current, MenuFocusMove::Step, backwards);
    if (!target) return;
    toolkit::close_popup_if_open(ctx, popup_of(current));
    store_menu_bar_state(ctx, nav, *target);
    focus_menu_item(ctx, *target);
}

}  // namespace quorv_kit
