#pragma once
// The kit's menus: the keyboard navigation wrapped around every open menu's
// rows, the menu row and the menu style, the menu title with its popup (a bar
// title, or a submenu row inside a menu) and the menu bar around the titles.
//
// A menu keeps its navigation record (records.hpp) under its popup id; the
// rows register themselves in it while they are drawn, so the menu can give
// every row the width of the widest one and move keyboard focus among the
// enabled ones. The bar keeps its own record under its frame's id: the titles
// register there, and pointer motion onto another title moves an open menu.
//
// UI thread only.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quorv_kit/icons.hpp"
#include "quorv_kit/records.hpp"
#include "quorv_kit/theme.hpp"
#include "toolkit/menu_bar.hpp"
#include "toolkit/shortcut.hpp"
#include "toolkit/ui.hpp"

namespace quorv_kit {

using toolkit::Context;
using toolkit::Id;
using toolkit::Key;
using toolkit::Response;
using toolkit::Ui;

// A callable borrowed for the length of one call (the caller's lambda); named
// apart from the dialogs' content reference so both headers can be included.
template <class... Args>
class MenuContentRef {
public:
    template <class F>
    MenuContentRef(F&& f)  // NOLINT: lambdas convert
        : self_(const_cast<void*>(static_cast<const void*>(&f))),
          call_([](void* self, Args... args) { (*static_cast<std::remove_reference_t<F>*>(self))(args...); }) {}
    void operator()(Args... args) const { call_(self_, args...); }

private:
    void* self_;
    void (*call_)(void*, Args...);
};

// --- Navigation ------------------------------------------------------------------

// What a menu's content learns about the menu it is in.
struct MenuContext {
    Id title;   // the title (bar title or submenu row) that opened the menu
    Id popup;   // the menu's popup id
    Id parent;  // the enclosing menu's id for a submenu; null for a bar title's menu
    Id bar;     // the bar the chain of menus belongs to; null for none
};

enum class MenuFocusMove : std::uint8_t { First = 0, Last = 1, Step = 2 };

// The next enabled entry: first, last, or a step from `current` (wrapping;
// from a current that is none or not enabled: the first forwards, the last
// backwards). None when no entry is enabled.
std::optional<Id> menu_focus_step(const std::vector<MenuRowEntry>& rows, std::optional<Id> current, MenuFocusMove move,
                                  bool backwards);
void focus_menu_item(const Context& ctx, Id id);
// Takes one press of the key without modifiers.
bool take_menu_key(const Context& ctx, Key key);

// The behaviour around an open menu's rows, once per frame: records the rows
// and aligns their widths, moves focus with the arrow keys, Home and End,
// closes with Escape and hands Left and Right to the menu bar.
void menu_keyboard_scope(Ui& ui, const MenuContext& menu, MenuContentRef<Ui&> rows);
// Closes the menu (a submenu from its parent, a bar title's popup) and gives
// its title keyboard focus, remembering that the keyboard closed it.
void close_menu_to_opener(Ui& ui, const MenuContext& menu);
// Marks the chain of open submenus from `popup` as shown in this pass and
// brings each to the top.
void keep_open_submenus_shown(const Context& ctx, Id popup);

// The title's keyboard opening (ArrowDown, ArrowUp on a bar title; ArrowRight
// on a submenu row) when the title is enabled and focused in a focused
// window; returns whether the last row is to get focus.
bool menu_open_keys(Ui& ui, const Response& title, bool in_menu, bool& open_now);
void open_menu_from_keys(Ui& ui, const Response& title, bool in_menu, Id popup, bool open_now);
// Keeps a keyboard-driven submenu open while the pointer is elsewhere.
void focus_submenu_row(Ui& ui, Id submenu_popup, bool keyboard_activated, bool was_open);
// A clicked title that closed its menu gives up focus; a focused title that is
// not hovered shows its ring.
void title_focus_ring(Ui& ui, const Response& title, const Theme& theme, bool was_open);

// --- Rows and style ---------------------------------------------------------------

struct MenuRow {
    std::string label;
    // Shown at the right end as the kit's shortcut text; none shows nothing.
    std::optional<toolkit::KeyboardShortcut> shortcut;
    bool enabled = true;
    bool checked = false;  // the icon slot shows Check
    bool danger = false;
    bool warning = false;
    Icon icon = NO_ICON;
};

inline constexpr float MENU_ROW_HEIGHT = 28.0f;
inline constexpr float MENU_ROW_MIN_WIDTH = 200.0f;

// The menu look of the toolkit style: rows, the menu frame, spacing.
void apply_menu_style(toolkit::Style& style, const Theme& theme);
MenuRow menu_label_text(std::string_view text);
// One 28-point row; inside a menu it reports its width and registers itself.
Response menu_row(Ui& ui, const MenuRow& row);
void register_menu_row(Ui& ui, const Response& response);

// --- Titles and popups ------------------------------------------------------------

struct MenuButtonOutput {
    Response response;
    bool shown = false;  // the popup or submenu was shown in this frame
};

// A style modifier owning a copy of the theme: theme visuals, then the menu style.
toolkit::StyleModifier menu_popup_style(const Theme& theme);

// A menu title and, while it is open, its menu: a bar title when placed in a
// menu bar (or alone), a submenu row when placed inside a menu.
MenuButtonOutput menu_button(Ui& ui, std::string_view title, MenuContentRef<Ui&, const MenuContext&> content);

// --- Bar --------------------------------------------------------------------------

// A full-width bar whose closure draws the titles (menu_button each).
void menu_bar(Ui& ui, toolkit::MenuConfig config, MenuContentRef<Ui&> titles);
// Left (backwards) or Right from inside an open menu: the neighbouring enabled
// title of the bar opens and takes focus.
void menu_bar_step(Ui& ui, const MenuContext& menu, bool backwards);

}  // namespace quorv_kit
