// Page "menus": a menu bar on the light theme with its Voice menu open
// (checked, danger, warning and disabled rows, shortcuts, an open submenu and
// a row holding keyboard focus), and the same bar and rows on the dark theme
// in a menu frame of the page.
#include <array>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "kit_gallery.hpp"
#include "quorv_kit/language.hpp"
#include "quorv_kit/menus.hpp"
#include "quorv_kit/theme.hpp"

namespace menus_page {

using namespace toolkit;
namespace qk = quorv_kit;

namespace {

// Shows one set of menu rows in two ways: inside a real popup on the light theme, and laid
// directly into the page on the dark one. draw loads a small Staged record from the context,
// passes it down through bar to voice_rows, and stores it again at the end. Those two methods use
// it to open the menu, open its submenu and focus a row once each. The dark copy gets a null
// stage, which switches all of that off.
struct Texts {
    // The first title carries the full set of voice rows; the other three each open a menu with a
    // single row repeating the title.
    std::array<const char*, 4> titles;
    const char* open;
    const char* save;
    const char* autosave;
    const char* recent;
    const char* reset;
    const char* remove;
    const char* revert;
    std::array<const char*, 3> voices;
};

// In each interface language, in the languages' order.
constexpr std::array<Texts, qk::LANGUAGE_COUNT> TEXTS{{
    {{"Voice", "Edit", "View", "Help"}, "Open voice…", "Save voice", "Save automatically", "Recent voices",
     "Reset all modules", "Delete voice", "Revert to saved", {"Warm fingerstyle", "Slap compressor", "Fuzz octave"}},
    {{"音色", "编辑", "视图", "帮助"}, "打开音色…", "保存音色", "自动保存", "最近的音色",
     "重置所有模块", "删除音色", "还原到已保存", {"温暖指弹", "拍弦压缩", "八度法兹"}},
    {{"音色", "編輯", "檢視", "說明"}, "開啟音色…", "儲存音色", "自動儲存", "最近的音色",
     "重設所有模組", "刪除音色", "還原為已儲存", {"溫暖指彈", "拍弦壓縮", "八度法茲"}},
    {{"ボイス", "編集", "表示", "ヘルプ"}, "ボイスを開く…", "ボイスを保存", "自動保存", "最近のボイス",
     "すべてのモジュールをリセット", "ボイスを削除", "保存時の状態に戻す", {"温かいフィンガー", "スラップ用コンプ", "ファズオクターブ"}},
    {{"보이스", "편집", "보기", "도움말"}, "보이스 열기…", "보이스 저장", "자동 저장", "최근 보이스",
     "모든 모듈 초기화", "보이스 삭제", "저장된 상태로 되돌리기", {"따뜻한 핑거스타일", "슬랩 컴프레서", "퍼즈 옥타브"}},
    {{"Voice", "Bearbeiten", "Ansicht", "Hilfe"}, "Voice öffnen…", "Voice speichern", "Automatisch speichern", "Letzte Voices",
     "Alle Module zurücksetzen", "Voice löschen", "Gespeicherte Fassung wiederherstellen",
     {"Warmes Fingerspiel", "Slap-Kompressor", "Fuzz-Oktave"}},
    {{"Voix", "Édition", "Affichage", "Aide"}, "Ouvrir une voix…", "Enregistrer la voix", "Enregistrer automatiquement",
     "Voix récentes", "Réinitialiser tous les modules", "Supprimer la voix", "Revenir à la version enregistrée",
     {"Doigts chaleureux", "Compresseur slap", "Octave fuzz"}},
    {{"Voz", "Edición", "Ver", "Ayuda"}, "Abrir voz…", "Guardar voz", "Guardar automáticamente", "Voces recientes",
     "Restablecer todos los módulos", "Eliminar voz", "Volver a lo guardado",
     {"Fingerstyle cálido", "Compresor de slap", "Octava fuzz"}},
    {{"Voz", "Editar", "Exibir", "Ajuda"}, "Abrir voz…", "Salvar voz", "Salvar automaticamente", "Vozes recentes",
     "Redefinir todos os módulos", "Excluir voz", "Reverter para o salvo",
     {"Fingerstyle quente", "Compressor de slap", "Oitava fuzz"}},
    {{"Голос", "Правка", "Вид", "Справка"}, "Открыть голос…", "Сохранить голос", "Сохранять автоматически", "Недавние голоса",
     "Сбросить все модули", "Удалить голос", "Вернуть сохранённое",
     {"Тёплый фингерстайл", "Компрессор для слэпа", "Фузз-октава"}},
}};

// The reference points into the static TEXTS table, so it stays valid for closures that hold it
// during the frame.
const Texts& texts(const Context& ctx) { return kit_gallery::in_language(ctx, TEXTS); }

// Starts from the kit's plain label row and adds icon and shortcut. Callers set checked, enabled,
// warning or danger on the returned copy before drawing it.
qk::MenuRow row(const char* label, qk::Icon icon, std::optional<toolkit::KeyboardShortcut> shortcut = std::nullopt) {
    qk::MenuRow r = qk::menu_label_text(label);
    r.icon = icon;
    r.shortcut = shortcut;
    return r;
}

toolkit::KeyboardShortcut ctrl(toolkit::Key key) { return {toolkit::Modifiers{.ctrl = true}, key}; }

// What the page sets up once: the open menu, its open submenu, the focused row.
struct Staged {
    // Three flags rather than one, because the steps depend on each other: the submenu and the
    // focused row can only be staged once the menu's contents are being drawn, which needs the
    // menu open first.
    bool menu = false;
    bool submenu = false;
    bool focus = false;
};

// Draws the rows for both themes. A null stage means draw only; popup is the id of the menu the
// rows sit in, and a null one also bars opening the submenu.
void voice_rows(Ui& ui, const Texts& t, Staged* stage, Id popup) {
    const Context& ctx = ui.ctx();
    qk::menu_row(ui, row(t.open, 50, ctrl(toolkit::Key::O)));
    // The response is kept because its id is the focus target further down.
    const Response save = qk::menu_row(ui, row(t.save, 57, ctrl(toolkit::Key::S)));
    qk::MenuRow autosave = row(t.autosave, qk::NO_ICON);
    autosave.checked = true;
    qk::menu_row(ui, autosave);
    // Must stay directly before the menu button for the recent voices: next_auto_id foretells the
    // id that the next widget will take, and the submenu id is built from it. A row placed between
    // them would take that id, and the wrong submenu would be asked to open.
    if (stage != nullptr && !stage->submenu && !popup.is_null()) {
        toolkit::open_submenu(ctx, popup, ui.next_auto_id().with("submenu"));
        stage->submenu = true;
    }
    qk::menu_button(ui, t.recent, [&](Ui& sub, const qk::MenuContext& m) {
        qk::menu_keyboard_scope(sub, m, [&](Ui& rows) {
            for (const char* v : t.voices) qk::menu_row(rows, row(v, qk::icons::Music));
        });
    });
    qk::MenuRow revert = row(t.revert, qk::icons::Refresh);
    revert.enabled = false;
    qk::menu_row(ui, revert);
    qk::MenuRow reset = row(t.reset, qk::icons::Warning);
    reset.warning = true;
    qk::menu_row(ui, reset);
    qk::MenuRow remove = row(t.remove, qk::icons::Trash, toolkit::KeyboardShortcut{{}, toolkit::Key::Delete});
    remove.danger = true;
    qk::menu_row(ui, remove);
    if (stage == nullptr) return;
    // Focus is requested on one frame only, so the keyboard can move away from the save row
    // afterwards instead of being pulled back each frame.
    if (!stage->focus) {
        toolkit::request_focus(ctx, save.id);
        stage->focus = true;
    }
}

void bar(Ui& ui, const qk::Theme& theme, const Texts& t, Staged* stage) {
    qk::menu_bar(ui, MenuConfig{qk::menu_popup_style(theme)}, [&](Ui& titles) {
        // The same foretelling as for the submenu: the popup id is derived from the id the first
        // title button is about to take, so this has to come before that button with no widget in
        // between.
        if (stage != nullptr && !stage->menu) {
            toolkit::open_popup(ui.ctx(), titles.next_auto_id().with("popup"));
            stage->menu = true;
        }
        qk::menu_button(titles, t.titles[0], [&](Ui& menu, const qk::MenuContext& m) {
            qk::menu_keyboard_scope(menu, m, [&](Ui& rows) { voice_rows(rows, t, stage, m.popup); });
        });
        // Starts at 1 because the first title was drawn above with the full rows.
        for (std::size_t i = 1; i < t.titles.size(); ++i) {
            qk::menu_button(titles, t.titles[i], [&](Ui& menu, const qk::MenuContext& m) {
                qk::menu_keyboard_scope(menu, m, [&](Ui& rows) { qk::menu_row(rows, row(t.titles[i], qk::NO_ICON)); });
            });
        }
    });
}

template <class F>
void on_theme(Ui& ui, const qk::Theme& theme, float height, F&& content) {
    kit_gallery::themed_scope(ui, theme, [&](Ui& scoped) {
        Frame frame;
        frame.fill = theme.background;
        frame.inner_margin = Margin::symmetric(10.0f, 8.0f);
        frame.corner_radius = CornerRadius::same(6);
        frame.show(scoped, [&](Ui& inner) {
            // Stretches the frame across the page, and the minimum height below keeps both theme
            // panels at least equally tall, though the light rows sit in a popup rather than in
            // the panel's own layout.
            inner.set_min_width(inner.available_width());
            inner.set_min_height(height);
            content(inner);
        });
    });
}

void draw(Ui& ui) {
    const Context& ctx = ui.ctx();
    const Texts& t = texts(ctx);
    const Id stage_id = Id::from_text("kit-gallery-menus-stage");
    // Works on a local copy; on the first frame nothing is stored, so the default with all flags
    // false is used and staging begins.
    Staged stage = ctx.data([&](const IdTypeMap& d) { return d.get_temp<Staged>(stage_id).value_or(Staged{}); });

    const qk::Theme light = qk::light_theme();
    on_theme(ui, light, 330.0f, [&](Ui& inner) { bar(inner, light, t, &stage); });
    ui.add_space(10.0f);

    // The dark theme: the bar, and the Voice rows in a menu frame of the page.
    const qk::Theme dark = qk::dark_theme();
    on_theme(ui, dark, 330.0f, [&](Ui& inner) {
        bar(inner, dark, t, nullptr);
        inner.add_space(4.0f);
        // The style is copied before the menu look is applied to it, so the bar above and the rest
        // of the page keep theirs.
        auto style = std::make_shared<Style>(copy_style(inner.style()));
        qk::menu_popup_style(dark)(*style);
        inner.scope_builder(UiBuilder{}.with_kind(UiKind::Menu).with_style(style), [&](Ui& menu) {
            menu.set_item_spacing(menu.spacing().item_spacing);
            Frame::menu(*style).show(menu, [&](Ui& rows) {
                rows.set_width(qk::menu_min_width(ctx, menu.id()));
                // No popup stands behind these rows, so the context names only the scope's own id
                // and leaves the others null.
                const qk::MenuContext m{Id::null(), menu.id(), Id::null(), Id::null()};
                qk::menu_keyboard_scope(rows, m, [&](Ui& r) { voice_rows(r, t, nullptr, Id::null()); });
            });
        });
    });
    // Stored only after both panels have run, so flags set during this frame are kept. Without
    // this the next frame would start from false again and reopen a menu the user had closed.
    ctx.data_mut([&](IdTypeMap& d) { d.insert_temp(stage_id, stage); });
}

const kit_gallery::PageRegistration registration{{"menus", 100, draw}};

}  // namespace

}  // namespace menus_page
