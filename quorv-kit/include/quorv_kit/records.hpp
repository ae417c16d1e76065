#pragma once
// The menus' records in the state store (temporary): the navigation record of
// each open menu, its root heading, the menu bar's record and the bar's
// completed title list, with their ids and accessors. The menu behaviour that
// writes them lives with the menus; the per-menu open-submenu record is the
// toolkit's (read_open_submenu, open_submenu, close_submenu, mark_menu_shown).
//
// Ids: navigation id = popup id + "quorv-menu-navigation"; root heading id =
// navigation id + "root-heading"; bar navigation id = bar frame id +
// "quorv-menu-bar-navigation"; completed list id = bar navigation id +
// "complete". Each accessor says which id it takes; the helpers below derive
// them, so no caller spells a salt.

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "toolkit/context.hpp"
#include "toolkit/geometry.hpp"
#include "toolkit/id.hpp"

namespace quorv_kit {

using toolkit::Context;
using toolkit::Id;

struct MenuRowEntry {
    Id id;
    bool enabled = false;
    friend bool operator==(const MenuRowEntry&, const MenuRowEntry&) = default;
};

// Where keyboard focus goes when the menu's next pass begins.
enum class PendingFocus : std::uint8_t { FirstEnabled = 0, LastEnabled = 1, None = 2 };

// Menus are at least this wide.
inline constexpr float MENU_MIN_WIDTH = 232.0f;

// Missing reads as these defaults.
struct MenuNavigation {
    std::vector<MenuRowEntry> rows;  // registered in pass `pass`, in drawing order, each id once
    std::uint64_t pass = 0;
    Id bar;                    // the bar of the title that opened the menu; null for none
    float widest_row = 0.0f;   // widest row asked for in this pass
    float row_width = 0.0f;    // width the rows get in this pass (the previous pass's measurement)
    bool keyboard_active = false;
    bool closed_by_keyboard = false;  // last closed with Escape or Left
    PendingFocus pending_focus = PendingFocus::None;
    friend bool operator==(const MenuNavigation&, const MenuNavigation&) = default;
};

// The bar title at the root of the chain of open menus.
struct MenuRootHeading {
    Id title;
};

// 0: a hover switch is wanted but no pass is left in the frame, so it is made
// after the titles; 1: the switch was made before the titles; 2: none.
enum class SwitchKind : std::uint8_t { AfterTitles = 0, Made = 1, None = 2 };

struct MenuBarNavigation {
    std::vector<MenuRowEntry> titles;  // registered in the bar's current pass
    Id switch_target;
    SwitchKind switch_kind = SwitchKind::None;
    std::uint64_t pass = 0;
    Id open_request;  // the title whose menu opens when it is drawn
    Id focus_menu;    // when this title's popup is open at a later pass start, focus_target gets focus
    Id focus_target;
    std::optional<toolkit::Pos2> last_pointer;
    friend bool operator==(const MenuBarNavigation&, const MenuBarNavigation&) = default;
};

// The bar's titles as they stood when its last pass finished.
struct CompletedMenuList {
    std::vector<MenuRowEntry> titles;
};

inline Id menu_navigation_id(Id popup) { return popup.with("quorv-menu-navigation"); }
inline Id root_heading_id(Id navigation_id) { return navigation_id.with("root-heading"); }
inline Id menu_bar_navigation_id(Id bar_frame) { return bar_frame.with("quorv-menu-bar-navigation"); }
inline Id completed_menu_list_id(Id bar_navigation_id) { return bar_navigation_id.with("complete"); }

// --- Menu navigation (by navigation id unless noted) ----------------------------

std::optional<MenuNavigation> read_menu_navigation(const Context& ctx, Id navigation_id);
// Replaces the record.
void store_menu_navigation(const Context& ctx, Id navigation_id, MenuNavigation record);
// The title opened the menu from the keyboard: keyboard driven, not closed by
// the keyboard, focus pending as given (from the defaults when absent).
void store_menu_navigation(const Context& ctx, Id navigation_id, PendingFocus pending);
// The menu was closed from the keyboard (by popup id): no longer keyboard
// driven, closed by the keyboard (from the defaults when absent).
void store_menu_navigation_c(const Context& ctx, Id popup);
// Registers a row of pass `pass`: its enabled flag is updated or it is
// appended. Nothing for an absent record or one of another pass.
void store_menu_navigation_b(const Context& ctx, Id navigation_id, std::uint64_t pass, Id row, bool enabled);
// Widens this pass's widest row; same guards.
void store_menu_navigation_d(const Context& ctx, Id navigation_id, std::uint64_t pass, float width);
// One field each, from the defaults when absent.
void set_menu_row_width(const Context& ctx, Id navigation_id, float width);
void set_menu_keyboard_active(const Context& ctx, Id navigation_id);
void set_menu_pending_focus(const Context& ctx, Id navigation_id, PendingFocus pending);
// The width a menu's content gets (by popup id): its row width, at least MENU_MIN_WIDTH.
float menu_min_width(const Context& ctx, Id popup);

// The root heading of the menu with this popup id (both salts added here).
std::optional<Id> read_root_heading(const Context& ctx, Id popup);
void store_root_heading(const Context& ctx, Id navigation_id, Id root);

// --- Menu bar -------------------------------------------------------------------

std::optional<MenuBarNavigation> read_menu_bar_state(const Context& ctx, Id bar_navigation_id);
void store_menu_bar_navigation(const Context& ctx, Id bar_navigation_id, MenuBarNavigation record);
// The bar's own frame: the record copied into `out` (the defaults when
// absent) and the titles registered so far copied into `titles`, each list
// assigned in place; and the record's fields stored with an empty title list
// that keeps its storage (`record.titles` must be empty). A bar drawn every
// frame then takes no memory from the heap for its lists.
void read_menu_bar_state_into(const Context& ctx, Id bar_navigation_id, MenuBarNavigation& out);
void read_bar_titles_into(const Context& ctx, Id bar_navigation_id, std::vector<MenuRowEntry>& titles);
void store_menu_bar_pass(const Context& ctx, Id bar_navigation_id, const MenuBarNavigation& record);
// Sets the open request (from the defaults when absent).
void store_menu_bar_state(const Context& ctx, Id bar_navigation_id, Id open_request);
// By bar frame id: appends the title (from the defaults when absent).
void register_bar_title(const Context& ctx, Id bar_frame, Id title, bool enabled);
// By bar frame id: when not blocked and the open request names the title,
// clears it and returns true; otherwise changes nothing.
bool take_open_request(const Context& ctx, Id bar_frame, Id title, bool blocked);
// By bar frame id: the switch target and kind, storing the default record when absent.
std::pair<Id, SwitchKind> bar_switch_state(const Context& ctx, Id bar_frame);
void set_bar_focus_request(const Context& ctx, Id bar_navigation_id, Id menu, Id target);

// The completed list (salt added here).
std::optional<std::vector<MenuRowEntry>> read_completion_state(const Context& ctx, Id bar_navigation_id);
void publish_completed_menus(const Context& ctx, Id bar_navigation_id, const std::vector<MenuRowEntry>& titles);
// At the end of the bar's pass: publishes the list and, under the same lock,
// resets the bar's switch kind to none (from the defaults when absent).
void publish_completed_menus_at_end(const Context& ctx, Id bar_navigation_id, const std::vector<MenuRowEntry>& titles);

}  // namespace quorv_kit
