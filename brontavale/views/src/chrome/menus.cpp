/*
 * Builds the Voice, Edit, View and Help menus and draws them as a menu bar. menu_bar_input
 * condenses the view and state into a MenuBarInput, app_menu turns that into one menu, and
 * app_menu_bar draws the titles and builds rows inside the popup callback. A clicked row either
 * queues its UiAction or picks a side panel page, which is written back after the bar is done. An
 * embedded view gets shorter Voice and Edit menus.
 */
#include <cmath>
#include <utility>

#include "brontavale/views/chrome.hpp"
#include "quorv_kit/icons.hpp"
#include "quorv_kit/records.hpp"
#include "quorv_kit/theme.hpp"
#include "toolkit/popup.hpp"
#include "toolkit/widgets.hpp"

namespace brontavale {
namespace {

using quorv_kit::Icon;
using toolkit::Key;
using toolkit::KeyboardShortcut;

constexpr float MENU_MIN_WIDTH = 232.0f;

constexpr Icon SAVE = 65, IMPORT = 63, EXPORT = 64, TRASH = 81, FOLDER = 51, SIGN_OUT = 28, UNDO = 77, REDO = 78,
               REFRESH = 93, COPY = 79, POWER = 211, BOOKMARK = 73, SLIDERS = 100, SETTINGS = 195, INFO = 132;

// Sets ctrl along with command. The result is attached to a row as its shortcut; the menus here
// act on clicks and do not listen for the keys.
KeyboardShortcut command(Key key, bool shift = false) {
    toolkit::Modifiers m;
    m.command = true;
    m.ctrl = true;
    m.shift = shift;
    return {m, key};
}

struct Label {
    std::string_view en, zh;
};

// An entry without an action is allowed: the page rows of the View menu set side_page instead, and
// a disabled delete row has nothing to do.
AppMenuEntry entry(Label label, bool chinese, Icon icon, std::optional<UiAction> action) {
    AppMenuEntry e;
    e.row = quorv_kit::menu_label_text(chinese ? label.zh : label.en);
    e.row.icon = icon;
    e.action = std::move(action);
    return e;
}

// Marks the entry in place and returns the same one, so a caller can mark the last row of a list
// or move the result straight into it.
AppMenuEntry& with_separator(AppMenuEntry& e) {
    e.separator_before = true;
    return e;
}

std::vector<AppMenuEntry> voice_menu(const MenuBarInput& in, bool zh) {
    std::vector<AppMenuEntry> rows;
    rows.push_back(entry({"Save voice…", "保存音色…"}, zh, SAVE, UiAction::of(UiActionKind::OpenSaveSheet)));
    rows.push_back(entry({"Import preset…", "导入预设…"}, zh, IMPORT, UiAction::of(UiActionKind::ImportVoice)));
    rows.push_back(entry({"Export preset…", "导出预设…"}, zh, EXPORT, UiAction::of(UiActionKind::ExportVoice)));
    // Only a user voice can be deleted. Otherwise the row stays in the menu, disabled and without
    // an action, so the rows below keep their places. The action gets its own copy of the name.
    AppMenuEntry remove = entry({"Delete this voice", "删除当前音色"}, zh, TRASH,
                                in.user_voice_name ? std::optional(UiAction::ask_delete_voice(std::string(*in.user_voice_name)))
                                                   : std::nullopt);
    remove.row.enabled = in.user_voice_name.has_value();
    remove.row.danger = true;
    rows.push_back(std::move(remove));
    rows.push_back(entry({"Open preset folder", "打开预设目录"}, zh, FOLDER, UiAction::of(UiActionKind::OpenVoiceFolder)));
    with_separator(rows.back());
    if (in.reduced_menus) return rows;
    // The plug-in's export has no other way in.
    rows.push_back(entry({"Install VST3 plug-in…", "安装 VST3 插件…"}, zh, quorv_kit::icons::Package,
                         UiAction::of(UiActionKind::ExportVst3Bundle)));
    AppMenuEntry quit = entry({"Quit", "退出"}, zh, SIGN_OUT, UiAction::of(UiActionKind::RequestQuit));
    quit.row.danger = true;
    rows.push_back(std::move(with_separator(quit)));
    return rows;
}

std::vector<AppMenuEntry> edit_menu(const MenuBarInput& in, bool zh) {
    std::vector<AppMenuEntry> rows;
    if (!in.reduced_menus) {
        AppMenuEntry undo = entry({"Undo", "撤销"}, zh, UNDO, UiAction::of(UiActionKind::Undo));
        undo.row.shortcut = command(Key::Z);
        undo.row.enabled = in.can_undo;
        rows.push_back(std::move(undo));
        AppMenuEntry redo = entry({"Redo", "重做"}, zh, REDO, UiAction::of(UiActionKind::Redo));
        redo.row.shortcut = command(Key::Z, true);
        redo.row.enabled = in.can_redo;
        rows.push_back(std::move(redo));
    }
    rows.push_back(entry({"Toggle A/B Compare", "切换 A/B 对比"}, zh, REFRESH, UiAction::of(UiActionKind::SwapCompareSlots)));
    // Without undo and redo above it this is the first row, and a separator there would open the
    // menu with a line.
    if (!in.reduced_menus) with_separator(rows.back());
    rows.push_back(entry({"Copy Active to Other Slot", "复制到另一槽位"}, zh, COPY, UiAction::of(UiActionKind::CopyToOtherSlot)));
    rows.push_back(entry({"Reset Bass Rig", "重置贝斯音色链"}, zh, UNDO, UiAction::of(UiActionKind::ResetRack)));
    // The reduced menu ends here with three rows, the line standing before the reset; the full one
    // has six.
    if (in.reduced_menus) {
        with_separator(rows.back());
        return rows;
    }
    AppMenuEntry bypass = entry({"Bypass", "旁通"}, zh, POWER, UiAction::of(UiActionKind::ToggleBypass));
    bypass.row.shortcut = KeyboardShortcut{{}, Key::Space};
    bypass.row.checked = in.bypass;
    rows.push_back(std::move(with_separator(bypass)));
    return rows;
}

// Voices and Modules choose page 0 or 1 of the side panel and carry no action. Settings asks for
// the opposite of what is shown, so the same row opens and closes it.
std::vector<AppMenuEntry> view_menu(const MenuBarInput& in, std::uint8_t side_page, bool zh) {
    std::vector<AppMenuEntry> rows;
    AppMenuEntry voices = entry({"Voices", "音色"}, zh, BOOKMARK, std::nullopt);
    voices.side_page = 0;
    voices.row.checked = side_page == 0;
    rows.push_back(std::move(voices));
    AppMenuEntry modules = entry({"Modules", "模块"}, zh, SLIDERS, std::nullopt);
    modules.side_page = 1;
    modules.row.checked = side_page == 1;
    rows.push_back(std::move(modules));
    AppMenuEntry settings = entry({"Settings…", "设置…"}, zh, SETTINGS, UiAction::set_settings_open(!in.settings_shown));
    settings.row.shortcut = command(Key::Comma);
    settings.row.checked = in.settings_shown;
    rows.push_back(std::move(settings));
    return rows;
}

}  // namespace

MenuBarInput menu_bar_input(const ShellView& view, const ViewState& state) {
    MenuBarInput in;
    // The name is passed on for user voices alone; its absence is what disables deleting in
    // voice_menu.
    if (view.voice_origin == VoiceOrigin::UserVoice) in.user_voice_name = view.voice_name;
    in.can_undo = view.can_undo;
    in.can_redo = view.can_redo;
    in.bypass = view.bypass;
    in.reduced_menus = view.embedded;
    in.settings_shown = state.settings_open;
    in.software_update_row = view.software_update_row;
    return in;
}

namespace {

// Must match the cases of app_menu: a higher count would repeat Help, since its branch is the
// default.
constexpr std::size_t APP_MENU_COUNT = 4;

// Menu `i` of app_menus; its rows are built only where they are drawn, so a
// frame with every menu closed builds none.
AppMenu app_menu(std::size_t i, const MenuBarInput& input, std::uint8_t side_page, bool zh, bool with_rows) {
    switch (i) {
        case 0: return {zh ? "音色" : "Voice", with_rows ? voice_menu(input, zh) : std::vector<AppMenuEntry>{}};
        case 1: return {zh ? "编辑" : "Edit", with_rows ? edit_menu(input, zh) : std::vector<AppMenuEntry>{}};
        case 2: return {zh ? "视图" : "View", with_rows ? view_menu(input, side_page, zh) : std::vector<AppMenuEntry>{}};
        default: {
            // The true marks this as the menu that also takes the software update row.
            AppMenu help{zh ? "帮助" : "Help", {}, true};
            if (with_rows) help.entries.push_back(entry({"About Brontavale", "关于 Brontavale"}, zh, INFO, UiAction::set_about_open(true)));
            return help;
        }
    }
}

}  // namespace

// Builds the rows of all four menus at once, unlike the bar.
std::vector<AppMenu> app_menus(const MenuBarInput& input, std::uint8_t side_page, bool zh) {
    std::vector<AppMenu> menus;
    for (std::size_t i = 0; i < APP_MENU_COUNT; ++i) menus.push_back(app_menu(i, input, side_page, zh, true));
    return menus;
}

toolkit::Rect app_menu_bar(Ui& ui, const MenuBarInput& input, std::uint8_t& side_page, ActionList& actions) {
    const bool zh = ui_is_chinese(ui.ctx());
    const quorv_kit::Theme theme = quorv_kit::scoped_theme(ui);
    // Held back until the bar is drawn, because side_page is still read for the menus that follow;
    // changing it midway would give one frame two answers.
    std::optional<std::uint8_t> chosen_page;
    toolkit::Rect covered = toolkit::Rect::nothing();
    quorv_kit::menu_bar(ui, toolkit::MenuConfig{quorv_kit::menu_popup_style(theme)}, [&](Ui& titles) {
        for (std::size_t i = 0; i < APP_MENU_COUNT; ++i) {
            const AppMenu heading = app_menu(i, input, side_page, zh, false);
            const auto title = quorv_kit::menu_button(titles, heading.title, [&](Ui& popup, const quorv_kit::MenuContext& context) {
                const AppMenu menu = app_menu(i, input, side_page, zh, true);
                // As wide as the widest row the kit measured, so the separators
                // span the menu and not all the room a popup could take.
                popup.set_width(std::fmax(quorv_kit::menu_min_width(popup.ctx(), context.popup), MENU_MIN_WIDTH));
                quorv_kit::menu_keyboard_scope(popup, context, [&](Ui& rows) {
                    if (menu.software_update && input.software_update_row) input.software_update_row(rows);
                    for (const AppMenuEntry& e : menu.entries) {
                        if (e.separator_before) toolkit::separator(rows);
                        const toolkit::Response r = quorv_kit::menu_row(rows, e.row);
                        // A disabled row is passed over even if its response reports a click.
                        if (!e.row.enabled || !r.clicked()) continue;
                        toolkit::close_popup(rows.ctx());
                        if (e.action) push_action(actions, *e.action);
                        if (e.side_page) chosen_page = e.side_page;
                    }
                });
            });
            // Starts from an empty rectangle and grows by each title, so the result is the area
            // the titles take up, without the popups.
            covered = covered.union_with(title.response.rect);
        }
    });
    if (chosen_page) side_page = *chosen_page;
    return covered;
}

// The page goes straight into the view state by reference, while the other choices travel through
// the action list.
toolkit::Rect menu_bar_area(Ui& ui, const ShellView& view, ViewState& state, ActionList& actions) {
    return app_menu_bar(ui, menu_bar_input(view, state), state.side_panel_tab, actions);
}

}  // namespace brontavale
