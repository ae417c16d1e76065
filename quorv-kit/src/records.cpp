/*
 * Keeps the state of menus and menu bars in the context's store, one record per id, so that
 * separate calls can share it. Writers that may come first create a default record, while row
 * writers tied to a pass drop their data unless the record already belongs to that pass. A bar's
 * titles are collected by appending to its record; storing a new pass empties that list, and the
 * finished list is published under a separate id, where readers find it unaffected by the
 * collecting. Some functions take a popup or bar frame id and derive the record's id themselves,
 * others expect the derived id.
 */
#include "quorv_kit/records.hpp"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "quorv_kit/state.hpp"

namespace quorv_kit {
namespace {

// `f(record&)` on the record, or on the defaults when it is absent; stored.
template <class T, class F>
auto update_or_default(const Context& ctx, Id id, F&& f) {
    return update_record<T>(ctx, id, [&](std::optional<T>& slot) {
        if (!slot) slot.emplace();
        return f(*slot);
    });
}

// `f(record&)` only when the record exists and belongs to `pass`.
template <class F>
void update_in_pass(const Context& ctx, Id navigation_id, std::uint64_t pass, F&& f) {
    update_record<MenuNavigation>(ctx, navigation_id, [&](std::optional<MenuNavigation>& slot) {
        if (slot && slot->pass == pass) f(*slot);
    });
}

}  // namespace

std::optional<MenuNavigation> read_menu_navigation(const Context& ctx, Id navigation_id) {
    return read_record<MenuNavigation>(ctx, navigation_id);
}

void store_menu_navigation(const Context& ctx, Id navigation_id, MenuNavigation record) {
    store_record(ctx, navigation_id, std::move(record));
}

// Unlike the overload above, which replaces the whole record, this changes three fields and leaves
// the rows and widths already gathered in place.
void store_menu_navigation(const Context& ctx, Id navigation_id, PendingFocus pending) {
    update_or_default<MenuNavigation>(ctx, navigation_id, [&](MenuNavigation& m) {
        m.keyboard_active = true;
        m.closed_by_keyboard = false;
        m.pending_focus = pending;
    });
}

// Takes the popup's id, not the navigation id, and derives the latter itself; passing an already
// derived id would write to a different record.
void store_menu_navigation_c(const Context& ctx, Id popup) {
    update_or_default<MenuNavigation>(ctx, menu_navigation_id(popup), [](MenuNavigation& m) {
        m.keyboard_active = false;
        m.closed_by_keyboard = true;
    });
}

void store_menu_navigation_b(const Context& ctx, Id navigation_id, std::uint64_t pass, Id row, bool enabled) {
    update_in_pass(ctx, navigation_id, pass, [&](MenuNavigation& m) {
        // Rows are unique by id: a repeated row only updates its enabled flag and keeps its place,
        // so the order stays that of first registration.
        const auto it = std::find_if(m.rows.begin(), m.rows.end(), [&](const MenuRowEntry& e) { return e.id == row; });
        if (it != m.rows.end()) it->enabled = enabled;
        else m.rows.push_back({row, enabled});
    });
}

void store_menu_navigation_d(const Context& ctx, Id navigation_id, std::uint64_t pass, float width) {
    update_in_pass(ctx, navigation_id, pass, [&](MenuNavigation& m) {
        // NaN stands for no row measured yet. It needs its own test because std::max(NaN, 80)
        // compares false and returns NaN for good. From NaN, widths 80, 64 and 120 give 80, 80 and
        // 120.
        m.widest_row = std::isnan(m.widest_row) ? width : std::max(m.widest_row, width);
    });
}

void set_menu_row_width(const Context& ctx, Id navigation_id, float width) {
    update_or_default<MenuNavigation>(ctx, navigation_id, [&](MenuNavigation& m) { m.row_width = width; });
}

void set_menu_keyboard_active(const Context& ctx, Id navigation_id) {
    update_or_default<MenuNavigation>(ctx, navigation_id, [](MenuNavigation& m) { m.keyboard_active = true; });
}

void set_menu_pending_focus(const Context& ctx, Id navigation_id, PendingFocus pending) {
    update_or_default<MenuNavigation>(ctx, navigation_id, [&](MenuNavigation& m) { m.pending_focus = pending; });
}

float menu_min_width(const Context& ctx, Id popup) {
    const std::optional<MenuNavigation> m = read_menu_navigation(ctx, menu_navigation_id(popup));
    // fmax ignores a NaN operand, so a missing record, an unset NaN width and a too small width
    // all end at MENU_MIN_WIDTH.
    return std::fmax(m ? m->row_width : 0.0f, MENU_MIN_WIDTH);
}

std::optional<Id> read_root_heading(const Context& ctx, Id popup) {
    // The heading's id is derived in two steps, popup to navigation id to heading id.
    // store_root_heading does only the second step, so its caller must pass the navigation id.
    const std::optional<MenuRootHeading> h = read_record<MenuRootHeading>(ctx, root_heading_id(menu_navigation_id(popup)));
    if (!h) return std::nullopt;
    return h->title;
}

void store_root_heading(const Context& ctx, Id navigation_id, Id root) {
    store_record(ctx, root_heading_id(navigation_id), MenuRootHeading{root});
}

std::optional<MenuBarNavigation> read_menu_bar_state(const Context& ctx, Id bar_navigation_id) {
    return read_record<MenuBarNavigation>(ctx, bar_navigation_id);
}

void store_menu_bar_navigation(const Context& ctx, Id bar_navigation_id, MenuBarNavigation record) {
    store_record(ctx, bar_navigation_id, std::move(record));
}

void read_menu_bar_state_into(const Context& ctx, Id bar_navigation_id, MenuBarNavigation& out) {
    ctx.data_mut([&](toolkit::IdTypeMap& d) {
        if (const MenuBarNavigation* stored = d.get_temp_mut<MenuBarNavigation>(bar_navigation_id)) {
            out = *stored;  // copy-assigned: the list reuses out's storage
            return;
        }
        // With no record stored, every field goes back to its default, but the list's allocation
        // is carried across the reset so a caller reusing `out` needn't allocate again.
        std::vector<MenuRowEntry> titles = std::move(out.titles);
        titles.clear();
        out = MenuBarNavigation{};
        out.titles = std::move(titles);
    });
}

void read_bar_titles_into(const Context& ctx, Id bar_navigation_id, std::vector<MenuRowEntry>& titles) {
    ctx.data_mut([&](toolkit::IdTypeMap& d) {
        if (const MenuBarNavigation* stored = d.get_temp_mut<MenuBarNavigation>(bar_navigation_id)) {
            titles = stored->titles;
        } else {
            titles.clear();
        }
    });
}

void store_menu_bar_pass(const Context& ctx, Id bar_navigation_id, const MenuBarNavigation& record) {
    // Titles come only from register_bar_title. A list passed in here would be thrown away below,
    // so in builds without asserts it would vanish silently.
    assert(record.titles.empty());
    update_or_default<MenuBarNavigation>(ctx, bar_navigation_id, [&](MenuBarNavigation& b) {
        // The stored list is moved aside before the assignment, then emptied and put back: old
        // titles go, the allocation stays for the next registrations.
        std::vector<MenuRowEntry> titles = std::move(b.titles);
        b = record;
        titles.clear();
        b.titles = std::move(titles);
    });
}

void store_menu_bar_state(const Context& ctx, Id bar_navigation_id, Id open_request) {
    update_or_default<MenuBarNavigation>(ctx, bar_navigation_id, [&](MenuBarNavigation& b) { b.open_request = open_request; });
}

void register_bar_title(const Context& ctx, Id bar_frame, Id title, bool enabled) {
    // Appends without looking for the id, so list order is call order and a title registered twice
    // is listed twice.
    update_or_default<MenuBarNavigation>(ctx, menu_bar_navigation_id(bar_frame),
                                         [&](MenuBarNavigation& b) { b.titles.push_back({title, enabled}); });
}

bool take_open_request(const Context& ctx, Id bar_frame, Id title, bool blocked) {
    return update_record<MenuBarNavigation>(ctx, menu_bar_navigation_id(bar_frame), [&](std::optional<MenuBarNavigation>& b) {
        // A request is handed out once: the matching title clears it and later calls get false.
        // While blocked, the request stays stored and can still be taken afterwards.
        if (blocked || !b || b->open_request.is_null() || b->open_request != title) return false;
        b->open_request = Id::null();
        return true;
    });
}

std::pair<Id, SwitchKind> bar_switch_state(const Context& ctx, Id bar_frame) {
    // Although it only reads, this creates a default bar record when none exists.
    return update_or_default<MenuBarNavigation>(ctx, menu_bar_navigation_id(bar_frame), [](MenuBarNavigation& b) {
        return std::pair{b.switch_target, b.switch_kind};
    });
}

void set_bar_focus_request(const Context& ctx, Id bar_navigation_id, Id menu, Id target) {
    update_or_default<MenuBarNavigation>(ctx, bar_navigation_id, [&](MenuBarNavigation& b) {
        b.focus_menu = menu;
        b.focus_target = target;
    });
}

std::optional<std::vector<MenuRowEntry>> read_completion_state(const Context& ctx, Id bar_navigation_id) {
    std::optional<CompletedMenuList> list = read_record<CompletedMenuList>(ctx, completed_menu_list_id(bar_navigation_id));
    // No value means nothing was published yet; an empty vector means a bar without titles was
    // published.
    if (!list) return std::nullopt;
    return std::move(list->titles);
}

// Assigned into the published list, which keeps its storage.
void publish_completed_menus(const Context& ctx, Id bar_navigation_id, const std::vector<MenuRowEntry>& titles) {
    ctx.data_mut([&](toolkit::IdTypeMap& d) {
        d.get_temp_mut_or_default<CompletedMenuList>(completed_menu_list_id(bar_navigation_id)).titles = titles;
    });
}

void publish_completed_menus_at_end(const Context& ctx, Id bar_navigation_id, const std::vector<MenuRowEntry>& titles) {
    ctx.data_mut([&](toolkit::IdTypeMap& d) {
        d.get_temp_mut_or_default<CompletedMenuList>(completed_menu_list_id(bar_navigation_id)).titles = titles;
        // Ending the switch in the same locked update as the publishing means no reader sees the
        // new list with the old kind. The switch target is left as it was.
        d.get_temp_mut_or_default<MenuBarNavigation>(bar_navigation_id).switch_kind = SwitchKind::None;
    });
}

}  // namespace quorv_kit
