#pragma once
// Where a ui sits among menus: the nearest frame outwards that carries a
// menu configuration or is of menu or popup kind.

#include "toolkit/menu_bar.hpp"
#include "toolkit/ui.hpp"

namespace quorv_kit::detail {

struct EnclosingMenu {
    const toolkit::UiStack* frame = nullptr;
    bool in_menu = false;  // a menu, not a bar (a menu frame without configuration counts as a menu)
    bool bar = false;
    toolkit::Id id;  // the menu's popup id, or the bar frame's own id
};

inline EnclosingMenu enclosing_menu(const toolkit::Ui& ui) {
    using toolkit::UiKind;
    EnclosingMenu out;
    out.frame = ui.stack()->find([](const toolkit::UiStack& s) {
        return toolkit::frame_menu_config(s) != nullptr || s.kind == UiKind::Menu || s.kind == UiKind::Popup;
    });
    if (out.frame == nullptr) return out;
    const toolkit::MenuConfig* config = toolkit::frame_menu_config(*out.frame);
    out.bar = config != nullptr && config->bar;
    out.in_menu = !out.bar;
    // A popup's area builds its menu frame in a root ui of the popup's own id,
    // the id its records are kept under.
    const bool area_frame = out.in_menu && out.frame->parent && out.frame->parent->is_root();
    out.id = area_frame ? out.frame->parent->id : out.frame->id;
    return out;
}

}  // namespace quorv_kit::detail
