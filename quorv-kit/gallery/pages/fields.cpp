// Page "fields": text fields by status (valid, error, disabled, secret hidden
// and shown, with prefix and suffix), the search field empty with its hint,
// typed and focused, key caps; settings rows, dividers, empty states, card
// frames, the tinted caption card, a framed card header and a caption row;
// on the light and the dark theme side by side.
#include <array>
#include <memory>
#include <string>
#include <string_view>

#include "kit_gallery.hpp"
#include "quorv_kit/cards.hpp"
#include "quorv_kit/catalog.hpp"
#include "quorv_kit/fields.hpp"
#include "quorv_kit/language.hpp"
#include "quorv_kit/rows.hpp"
#include "quorv_kit/scopes.hpp"
#include "quorv_kit/search_field.hpp"
#include "quorv_kit/state.hpp"
#include "quorv_kit/theme.hpp"

namespace fields_page {

using namespace toolkit;
namespace qk = quorv_kit;

namespace {

// Width of one column of samples. Each theme shows two of them side by side, and draw derives the
// panel width from this value.
constexpr float COLUMN = 268.0f;

// The page's own sample texts in each interface language, in the languages' order.
struct Samples {
    // Rows are filled by position, so a new member needs its text at the same place in every row.
    // Mind two names: query becomes the editable text of the second search field, while typed is
    // the word painted into the focused sample.
    std::string_view voice_name, name_taken, read_only_voice, token, shown_on_screen, gain, decibels, query, typed;
    std::string_view follows_desktop;
    std::array<std::string_view, 3> modules;  // gate, drive, octave
    std::string_view no_effects, add_to_start, generic_card, exported_today, delete_phrase;
    std::string_view save_voice, into_user_bank, rack, sixteen_modules, signal_chain, chain_empty, add_from_menu;
};
// Sized by the kit's language count: a row too many fails to compile, while a missing one would
// leave empty texts for its language. The inner braces in each row fill the three module names.
constexpr std::array<Samples, qk::LANGUAGE_COUNT> SAMPLES{{
    {"Voice name", "A voice with this name exists", "Read-only voice", "Token", "Shown on screen", "Gain", "dB", "octave", "bass",
     "Follows the desktop until you choose", {"Gate", "Drive", "Octave"},
     "No effects yet", "Add an effect to start the chain.", "Generic card content", "Exported today", "DELETE",
     "Save voice", "Into the user bank", "Rack", "Sixteen modules in your order", "Signal chain", "Bass chain is empty",
     "Add an effect from the rack's menu."},
    {"音色名称", "已有同名音色", "只读音色", "令牌", "显示在屏幕上", "增益", "dB", "八度", "贝斯",
     "在你选择之前跟随桌面设置", {"门限", "过载", "八度"},
     "尚无效果", "添加一个效果以开始效果链。", "通用卡片内容", "今天导出", "删除",
     "保存音色", "存入用户音色库", "机架", "按你的顺序排列的十六个模块", "信号链", "贝斯效果链为空",
     "从机架菜单中添加效果。"},
    {"音色名稱", "已有同名音色", "唯讀音色", "權杖", "顯示在螢幕上", "增益", "dB", "八度", "貝斯",
     "在你選擇之前跟隨桌面設定", {"門限", "過載", "八度"},
     "尚無效果", "新增一個效果以開始效果鏈。", "通用卡片內容", "今天匯出", "刪除",
     "儲存音色", "存入使用者音色庫", "機架", "依你的順序排列的十六個模組", "訊號鏈", "貝斯效果鏈是空的",
     "從機架選單中新增效果。"},
    {"ボイス名", "この名前のボイスはすでにあります", "読み取り専用ボイス", "トークン", "画面に表示中", "ゲイン", "dB", "オクターブ", "ベース",
     "選ぶまではデスクトップに合わせます", {"ゲート", "ドライブ", "オクターブ"},
     "エフェクトはまだありません", "エフェクトを追加してチェーンを始めましょう。", "汎用カードの内容", "今日書き出し", "削除",
     "ボイスを保存", "ユーザーバンクへ", "ラック", "好きな順に並ぶ 16 のモジュール", "シグナルチェーン", "ベースチェーンは空です",
     "ラックのメニューからエフェクトを追加してください。"},
    {"보이스 이름", "같은 이름의 보이스가 있습니다", "읽기 전용 보이스", "토큰", "화면에 표시됨", "게인", "dB", "옥타브", "베이스",
     "직접 고르기 전까지 데스크톱 설정을 따릅니다", {"게이트", "드라이브", "옥타브"},
     "아직 이펙트가 없습니다", "이펙트를 추가해 체인을 시작하세요.", "일반 카드 내용", "오늘 내보냄", "삭제",
     "보이스 저장", "사용자 뱅크에 저장", "랙", "원하는 순서의 모듈 16개", "신호 체인", "베이스 체인이 비어 있습니다",
     "랙 메뉴에서 이펙트를 추가하세요."},
    {"Voice-Name", "Eine Voice mit diesem Namen gibt es schon", "Schreibgeschützte Voice", "Token", "Auf dem Bildschirm sichtbar",
     "Gain", "dB", "oktave", "bass",
     "Folgt dem Desktop, bis Sie wählen", {"Gate", "Drive", "Oktave"},
     "Noch keine Effekte", "Fügen Sie einen Effekt hinzu, um die Kette zu beginnen.", "Allgemeiner Karteninhalt", "Heute exportiert",
     "LÖSCHEN", "Voice speichern", "In die Benutzerbank", "Rack", "Sechzehn Module in Ihrer Reihenfolge", "Signalkette",
     "Die Basskette ist leer", "Fügen Sie einen Effekt über das Menü des Racks hinzu."},
    {"Nom de la voix", "Une voix porte déjà ce nom", "Voix en lecture seule", "Jeton", "Affiché à l’écran", "Gain", "dB", "octave", "basse",
     "Suit le bureau jusqu’à ce que vous choisissiez", {"Gate", "Drive", "Octave"},
     "Aucun effet pour l’instant", "Ajoutez un effet pour commencer la chaîne.", "Contenu de carte générique", "Exporté aujourd’hui",
     "SUPPRIMER", "Enregistrer la voix", "Dans la banque utilisateur", "Rack", "Seize modules dans votre ordre", "Chaîne du signal",
     "La chaîne basse est vide", "Ajoutez un effet depuis le menu du rack."},
    {"Nombre de la voz", "Ya existe una voz con este nombre", "Voz de solo lectura", "Token", "Visible en pantalla", "Ganancia", "dB",
     "octava", "bajo",
     "Sigue al escritorio hasta que elijas", {"Puerta", "Drive", "Octava"},
     "Aún no hay efectos", "Añade un efecto para empezar la cadena.", "Contenido genérico de tarjeta", "Exportado hoy", "ELIMINAR",
     "Guardar voz", "En el banco de usuario", "Rack", "Dieciséis módulos en tu orden", "Cadena de señal", "La cadena de bajo está vacía",
     "Añade un efecto desde el menú del rack."},
    {"Nome da voz", "Já existe uma voz com este nome", "Voz somente leitura", "Token", "Visível na tela", "Ganho", "dB", "oitava", "baixo",
     "Segue a área de trabalho até você escolher", {"Gate", "Drive", "Oitava"},
     "Ainda não há efeitos", "Adicione um efeito para começar a cadeia.", "Conteúdo genérico do cartão", "Exportado hoje", "EXCLUIR",
     "Salvar voz", "No banco do usuário", "Rack", "Dezesseis módulos na sua ordem", "Cadeia de sinal", "A cadeia de baixo está vazia",
     "Adicione um efeito pelo menu do rack."},
    {"Имя голоса", "Голос с таким именем уже есть", "Голос только для чтения", "Токен", "Показан на экране", "Усиление", "дБ",
     "октава", "бас",
     "Следует настройкам рабочего стола, пока вы не выберете", {"Гейт", "Драйв", "Октава"},
     "Эффектов пока нет", "Добавьте эффект, чтобы начать цепочку.", "Содержимое карточки", "Экспортировано сегодня", "УДАЛИТЬ",
     "Сохранить голос", "В пользовательский банк", "Рэк", "Шестнадцать модулей в вашем порядке", "Цепочка сигнала",
     "Басовая цепочка пуста", "Добавьте эффект из меню рэка."},
}};

// Picks the row for the context's language. The result refers to constant data and is looked up
// again at each use, so just the editable texts need refilling when the language changes.
const Samples& samples(const Context& ctx) { return kit_gallery::in_language(ctx, SAMPLES); }

// The texts the fields edit, one set per theme column, filled in the page's
// language when it is first shown in it.
struct Texts {
    // None marks a set that has not been filled yet, so the first call of fill_in_language does
    // not return early.
    qk::Language language = qk::Language::None;
    std::string valid = "Deep Round Bass";
    std::string taken = "Factory Clean";
    std::string off;
    // The hidden and the shown field start with the same word, so side by side they differ in how
    // it is displayed.
    std::string hidden = "hunter2";
    std::string shown = "hunter2";
    std::string gain = "-3.5";
    // Starts blank so that the first search field shows its placeholder. It is still a real field
    // and keeps what is typed into it.
    std::string empty;
    std::string typed;
};
// Lives outside the draw functions because the fields edit these strings in place, and edits have
// to survive from frame to frame. Index 0 belongs to the light theme and 1 to the dark, so typing
// in one column leaves the other alone.
std::array<Texts, 2> texts;

// Runs at the start of each column_pair, but does its work just when the language differs from the
// one stored in the set.
void fill_in_language(const Context& ctx, Texts& t) {
    const qk::Language language = qk::active_language(ctx);
    // Without this return the texts would be reset in each frame and nothing typed into a field
    // would last.
    if (t.language == language) return;
    // Drops all edits, including those in texts that are not translated, so after a change of
    // language the column is back at its starting state.
    t = Texts{};
    // Has to follow the reset, which puts the language back to None; set earlier, it would be lost
    // and the set refilled in each frame.
    t.language = language;
    t.off = samples(ctx).read_only_voice;
    t.typed = samples(ctx).query;
}

// Small muted line above a group of samples. It finds the theme from the ui, so callers need not
// pass one.
void caption(Ui& ui, std::string_view text) {
    const qk::Theme th = qk::scoped_theme(ui);
    ui.add_space(4.0f);
    label(ui, RichText(std::string(text)).with_size(11.0f).with_color(th.text_muted));
}

// For words the kit has in its own catalog, looked up by key in the active language. Words made up
// for this page come from samples instead.
std::string_view kit_text(const Ui& ui, std::string_view key) {
    return qk::kit_catalog_lookup(qk::active_language(ui.ctx()), key);
}


// Each field has its own id_salt, 1 to 6 here and 10 and 11 in search_fields, so that fields in
// one column keep separate state. A field added to the column needs a salt not yet used.
void text_fields(Ui& ui, Texts& t) {
    caption(ui, "text fields: valid, error, disabled, secret hidden and shown, prefix and suffix");
    const std::string_view show = kit_text(ui, "password.show");
    const std::string_view hide = kit_text(ui, "password.hide");
    const Samples& w = samples(ui.ctx());
    // A status with an empty message: the variant alone is shown here, while the error field below
    // also carries a text.
    qk::text_field(ui, {.status = {qk::FieldVariant::Success, ""}, .id_salt = 1, .text = t.valid, .placeholder = w.voice_name});
    qk::text_field(ui, {.status = {qk::FieldVariant::Error, w.name_taken},
                        .id_salt = 2,
                        .text = t.taken,
                        .placeholder = w.voice_name});
    // The field has no disabled setting of its own here; the state comes from the surrounding ui,
    // so the call inside is an ordinary one.
    ui.add_enabled_ui(false, [&](Ui& off) {
        qk::text_field(off, {.id_salt = 3, .text = t.off, .placeholder = w.voice_name});
    });
    qk::text_field(ui, {.id_salt = 4, .text = t.hidden, .placeholder = w.token, .reveal_label = show, .hide_label = hide, .secret = true});
    // Shown: the reveal flag stands as if the eye had been clicked.
    qk::store_flag(ui.ctx(), qk::text_field_id(ui, 5).with("reveal-secret"), true);
    qk::text_field(ui, {.status = {qk::FieldVariant::Warning, w.shown_on_screen},
                        .id_salt = 5,
                        .text = t.shown,
                        .placeholder = w.token,
                        .reveal_label = show,
                        .hide_label = hide,
                        .secret = true,
                        .monospace = true});
    // Sets a width of its own and the large size. The prefix and suffix are separate from the
    // edited text, so t.gain holds just the number, -3.5 at first.
    qk::text_field(ui, {.width = 200.0f,
                        .id_salt = 6,
                        .text = t.gain,
                        .placeholder = "0",
                        .prefix = w.gain,
                        .suffix = w.decibels,
                        .size = qk::ControlSize::Large,
                        .leading_icon = qk::icons::SlidersHorizontal});
}

// Two real search fields and one that is painted by hand, followed by the key caps, which need the
// same theme and the Ctrl modifier set up here.
void search_fields(Ui& ui, Texts& t) {
    const qk::Theme th = qk::scoped_theme(ui);
    caption(ui, "search field: empty with a hint, typed, focused");
    Modifiers ctrl;
    ctrl.ctrl = true;
    // The hint goes through the kit's shortcut formatter instead of being written out, as do the
    // key caps further down.
    const std::string hint = qk::shortcut_text(ui.ctx(), {ctrl, Key::K});
    const std::string_view placeholder = kit_text(ui, "search.placeholder");
    const std::string_view clear = kit_text(ui, "search.clear");
    // This field has the shortcut hint and the next has none, so the pair shows the empty and the
    // filled look.
    qk::search_field(ui, {.width = COLUMN, .id_salt = 10, .query = t.empty, .placeholder = placeholder, .clear_label = clear,
                          .trailing_hint = hint});
    qk::search_field(ui, {.width = COLUMN, .id_salt = 11, .query = t.typed, .placeholder = placeholder, .clear_label = clear});
    // Focused, painted: one field per window can hold focus.
    const qk::FieldSizeMetrics size = qk::field_size_metrics(th, qk::ControlSize::Auto);
    auto [rect, response] = ui.allocate_exact_size({COLUMN, size.height}, Sense::hover());
    // Filled by hand, since no widget stands behind it to supply the state. focused and has_text
    // give the state, and focus at 1.0 gives the full strength, with no fade running.
    qk::SearchFrame frame;
    frame.rect = rect;
    frame.theme = th;
    frame.has_text = true;
    frame.focused = true;
    frame.focus = 1.0f;
    // The order counts: the slot is reserved before the frame is painted, and the text and caret
    // come last so that they lie on top of the frame.
    frame.slot = qk::reserve_field_frame(ui.painter());
    qk::paint_search_frame(ui, frame);
    // Laid out first and painted later, because the vertical position and the caret both depend on
    // the measured size.
    const qk::Galley typed = qk::layout_single_line(ui.ctx(), samples(ui.ctx()).typed, {size.font_size, FontFamily::proportional()});
    const float x = rect.left() + 32.0f;
    // Centres the text by its measured height: in a field 36 high, text 16 high starts 18 - 8 = 10
    // below the top.
    const float y = rect.center().y - 0.5f * typed->rect.height();
    qk::paint_text_layout(ui.painter(), x, y, typed, th.text);
    // One unit after the text's end: text 30 wide starts at 32 from the left edge, so the caret
    // stands at 32 + 30 + 1 = 63. It is a plain line that does not blink, so the picture stays the
    // same.
    const float caret = x + typed->rect.width() + 1.0f;
    ui.painter().line_segment({caret, y}, {caret, y + typed->rect.height()}, Stroke{1.5f, th.accent_strong});

    caption(ui, "key caps");
    auto [caps, r] = ui.allocate_exact_size({COLUMN, 22.0f}, Sense::hover());
    Modifiers shift;
    shift.shift = true;
    // The right edge of the next cap. Caps are placed from right to left, so the first in the list
    // ends up furthest right.
    float right = caps.right();
    // The elements of a braced list must share one type, so the catalog's text for Escape is
    // turned into a std::string like the others.
    for (const std::string& s : {qk::shortcut_text(ui.ctx(), {ctrl, Key::ArrowLeft}), qk::shortcut_text(ui.ctx(), {shift, Key::ArrowUp}),
                                 qk::shortcut_text(ui.ctx(), {ctrl, Key::Comma}), std::string(kit_text(ui, "keyboard.escape"))}) {
        // The call paints the cap and returns the width it took; 8 more is the gap. With a cap 40
        // wide at the column's right edge, 268, the next one ends at 268 - 48 = 220.
        right -= qk::paint_shortcut_keycap(ui.painter(), th, right, caps.center().y, s) + 8.0f;
    }
}

// Top of the right column. It edits nothing, so unlike the two field functions it needs no Texts.
void rows_and_states(Ui& ui) {
    const qk::Theme th = qk::scoped_theme(ui);
    caption(ui, "settings rows and separators");
    qk::settings_row(ui, th, qk::icons::Sun, kit_text(ui, "appearance.light"), samples(ui.ctx()).follows_desktop, COLUMN);
    qk::horizontal_separator(ui);
    // The bare form of the row, with neither icon nor description, to set against the full one
    // above.
    qk::settings_row(ui, th, qk::NO_ICON, kit_text(ui, "language.label"), "", COLUMN);
    qk::horizontal_separator(ui);
    ui.horizontal([&](Ui& row) {
        const auto& modules = samples(row.ctx()).modules;
        for (std::size_t i = 0; i < modules.size(); ++i) {
            // Draws a divider before each name except the first, so three names get two dividers
            // and none stands at either end.
            if (i > 0) qk::vertical_divider(row);
            label(row, RichText(std::string(modules[i])).with_size(12.0f).with_color(th.text));
        }
    });

    caption(ui, "empty state, compact");
    // The compact form; column_pair shows the full-size one at the foot of the left column.
    qk::empty_state(ui, {.title = samples(ui.ctx()).no_effects, .description = samples(ui.ctx()).add_to_start,
                         .icon = qk::icons::Layers, .compact = true});
}

// Each card takes its content as a callback. The plain one nests two: the frame receives the outer
// callback, and card_body inside it receives the inner one with the label.
void cards(Ui& ui) {
    const qk::Theme th = qk::scoped_theme(ui);
    caption(ui, "cards: plain, file, tinted caption");
    const Samples& w = samples(ui.ctx());
    qk::card_frame_b(ui, th, qk::box_content([th, &w](Ui& inner) {
                         qk::card_body(inner, qk::box_content([th, &w](Ui& body) {
                                           label(body, RichText(std::string(w.generic_card)).with_size(12.5f).with_color(th.text));
                                       }));
                     }));
    ui.add_space(4.0f);
    // The long file name has to share its line with the trailing size, so this card shows how the
    // row copes when space is short.
    qk::card_frame_a(ui, th, qk::box_content([th, &w](Ui& inner) {
                         qk::file_card_body(inner, {.name = "Deep Round Bass with a very long name.bvpreset.json",
                                                    .trailing = "12 KB",
                                                    .caption = w.exported_today,
                                                    .icon = qk::icons::Music,
                                                    .icon_color = th.text_muted,
                                                    .name_color = th.text,
                                                    .caption_color = th.text_muted});
                     }));
    ui.add_space(4.0f);
    // The phrase is a string_view, which cannot be joined with +, so it is copied into a string
    // first. The preset name after it is the same in all languages.
    qk::tone_caption_card(ui, th, qk::Tone::Warning, std::string(w.delete_phrase) + " Deep Round Bass");
}

void headers(Ui& ui) {
    const qk::Theme th = qk::scoped_theme(ui);
    caption(ui, "framed card header, caption row");
    const Samples& w = samples(ui.ctx());
    // Closable, so it needs a close label; that comes from the kit's catalog while the titles are
    // the page's own. Nothing reads a result here, so the button closes nothing.
    qk::framed_card_show(ui, th, COLUMN,
                         {.tone = qk::Tone::Info, .title = w.save_voice, .subtitle = w.into_user_bank, .closable = true,
                          .close_label = kit_text(ui, "window.close")});
    ui.add_space(4.0f);
    qk::caption_row(ui, {.eyebrow = w.rack, .description = w.sixteen_modules, .title = w.signal_chain,
                         .icon = qk::icons::Layers, .divider = true});
}

// Draws all samples for one theme. The texts are filled before anything is drawn, so the fields
// already show the new language in the frame where it changes.
void column_pair(Ui& ui, Texts& t) {
    fill_in_language(ui.ctx(), t);
    ui.horizontal([&](Ui& row) {
        // The 16 between the columns is also part of the width that draw passes to on_theme;
        // change both together.
        row.set_item_spacing({16.0f, 4.0f});
        row.vertical([&](Ui& left) {
            // Each column fixes its own width, so a long text in one cannot push the other aside.
            left.set_width(COLUMN);
            left.set_item_spacing({8.0f, 5.0f});
            text_fields(left, t);
            search_fields(left, t);
            caption(left, "empty state");
            qk::empty_state(left, {.title = samples(left.ctx()).chain_empty, .description = samples(left.ctx()).add_from_menu,
                                   .icon = qk::icons::Layers});
        });
        row.vertical([&](Ui& right) {
            right.set_width(COLUMN);
            right.set_item_spacing({8.0f, 5.0f});
            rows_and_states(right);
            cards(right);
            headers(right);
        });
    });
}

void draw(Ui& ui) {
    ui.horizontal([&](Ui& row) {
        row.set_item_spacing({10.0f, 0.0f});
        // The width is two columns and the gap between them: 2 * 268 + 16 = 552. Light and dark
        // get the same width and differ in theme and in the set of texts they edit.
        kit_gallery::on_theme(row, qk::light_theme(), [&](Ui& inner) { column_pair(inner, texts[0]); }, 2.0f * COLUMN + 16.0f);
        kit_gallery::on_theme(row, qk::dark_theme(), [&](Ui& inner) { column_pair(inner, texts[1]); }, 2.0f * COLUMN + 16.0f);
    });
}

// Passes draw to the gallery under the name "fields". Nothing else in this file calls draw, so
// without this object the page would not be reached.
const kit_gallery::PageRegistration page{{"fields", 50, draw}};

}  // namespace

}  // namespace fields_page
