// The Help-menu row, apart from the dialog: the kit's menu and dialog
// headers each declare a ContentRef of their own and cannot meet in one file.
#include "quorv_kit/menus.hpp"
#include "toolkit/popup.hpp"
#include "toolkit/ui.hpp"
#include "update_kit/update_controller.hpp"
#include "update_kit/update_texts.hpp"

namespace update_kit {
namespace {

namespace us = update_state;

constexpr quorv_kit::Icon MENU_ICON_DOWNLOAD = 61;
constexpr quorv_kit::Icon MENU_ICON_REFRESH = quorv_kit::icons::Refresh;

}  // namespace

bool update_menu_item(toolkit::Ui& ui) {
    const std::optional<SharedUpdateController> found = find_update_controller(ui.ctx());
    if (!found) return false;
    const UpdateState state = (*found)->with([](UpdateController::Fields& f) { return f.state; });
    const bool offers_release =
        std::holds_alternative<us::Available>(state) || std::holds_alternative<us::Downloaded>(state);
    quorv_kit::MenuRow row = quorv_kit::menu_label_text(update_texts(ui.ctx()).title);
    row.icon = offers_release ? MENU_ICON_DOWNLOAD : MENU_ICON_REFRESH;
    if (!quorv_kit::menu_row(ui, row).clicked()) return false;
    (*found)->with([](UpdateController::Fields& f) { f.dialog_open = true; });
    toolkit::close_popup(ui.ctx());
    ui.ctx().request_repaint();
    return true;
}

}  // namespace update_kit
