#pragma once
// Menu bars: a horizontal region of menu kind whose stack frame carries the
// menu configuration (style modifier, close behaviour, bar flag) that the
// menus opened from it copy; and the hover query a bar asks before its
// titles are drawn in the current pass.

#include <functional>
#include <string_view>
#include <utility>

#include "toolkit/memory.hpp"
#include "toolkit/ui.hpp"

namespace toolkit {

// Changes a copy of the style before a menu's content uses it.
using StyleModifier = std::function<void(Style&)>;

struct MenuConfig {
    StyleModifier style;  // empty: the style is used as it is
    PopupCloseBehavior close = PopupCloseBehavior::CloseOnClick;
    bool bar = false;  // the frame is a menu bar, not a menu
};

// The tag name a frame's menu configuration is stored under.
inline constexpr std::string_view MENU_CONFIG_TAG = "menu_config";

// The configuration the frame carries itself, if any.
inline const MenuConfig* frame_menu_config(const UiStack& frame) { return frame.tags.get_as<MenuConfig>(MENU_CONFIG_TAG); }

// A bar of menu titles laid out left to right in a child of the ui, of menu
// kind and tagged with `config` marked as a bar. The child is allocated in
// the ui; the content gets it.
template <class F>
auto menu_bar_frame(Ui& ui, MenuConfig config, F&& add_contents) {
    config.bar = true;
    UiBuilder b = UiBuilder{}.with_layout(Layout::left_to_right(Align::Center)).with_kind(UiKind::Menu);
    b.tags.insert(std::string(MENU_CONFIG_TAG), std::move(config));
    return ui.scope_builder(std::move(b), std::forward<F>(add_contents));
}

// Whether the widget registered under `id` in the previous pass is under this
// pass's pointer as that pass would have reported it hovered: false when it
// was not registered. Lets code decide before the widget is drawn again.
bool hovered_in_previous_pass(const Context& ctx, Id id);

}  // namespace toolkit
