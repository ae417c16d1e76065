// Page "buttons": the hover button and the kit button in every variant, size
// and state (rest, hovered, pressed, focused, disabled) on the light and the
// dark theme; chips, icon tiles, tone glyphs and badges; notices and a toast
// card; kit buttons labelled in every interface language.
#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kit_gallery.hpp"
#include "quorv_kit/buttons.hpp"
#include "quorv_kit/catalog.hpp"
#include "quorv_kit/dialog_texts.hpp"
#include "quorv_kit/language.hpp"
#include "quorv_kit/notice.hpp"
#include "quorv_kit/theme.hpp"
#include "quorv_kit/tone.hpp"
#include "themed_frame.hpp"

namespace buttons_page {

using namespace toolkit;
namespace qk = quorv_kit;
using kit_gallery::on_theme;

namespace {

// Rest and Disabled are shown with real widgets, the other three with painted looks; in_state
// makes the split.
enum class State { Rest, Hovered, Pressed, Focused, Disabled };
constexpr std::array STATES{State::Rest, State::Hovered, State::Pressed, State::Focused, State::Disabled};
// Matches STATES by position. The header prints these names while the grids walk STATES, so a
// change to one list has to be made in the other.
constexpr std::array STATE_NAMES{"rest", "hovered", "pressed", "focused", "disabled"};
// The row number does more than pick a name: hover_grid also derives the icon, the dot's tone and
// the selected cell from it, so reordering the variants changes those too.
constexpr std::array VARIANTS{qk::ButtonVariant::Primary, qk::ButtonVariant::Secondary, qk::ButtonVariant::Ghost,
                              qk::ButtonVariant::DangerSoft, qk::ButtonVariant::Danger};
// In the hover grid these serve both as row captions and as button labels; the kit grid uses them
// as captions only.
constexpr std::array VARIANT_NAMES{"Primary", "Secondary", "Ghost", "DangerSoft", "Danger"};
// Position counts here as well: entry 0 is the size that gets a tone dot, and entry 4 the one
// shown selected.
constexpr std::array HOVER_SIZES{qk::HoverButtonSize::Auto, qk::HoverButtonSize::Small, qk::HoverButtonSize::Medium,
                                 qk::HoverButtonSize::Wide, qk::HoverButtonSize::Large};
constexpr std::array KIT_SIZES{qk::ControlSize::Auto, qk::ControlSize::Small, qk::ControlSize::Medium, qk::ControlSize::Large};
// Where the first control of a row starts. Captions are made narrower by the row's item spacing,
// so caption and gap together come to 74 whatever the spacing: 70 + 4, 66 + 8, 64 + 10 or 68 + 6.
constexpr float NAME_WIDTH = 74.0f;
constexpr float GROUP_GAP = 14.0f;

// The page's own sample texts in each interface language, in the languages'
// order; Retry, Delete and Close come from the kit's dialog texts.
struct Samples {
    // Apart from the tones all members are plain views filled by position, so two texts swapped
    // within a row compile and turn up in the wrong control.
    std::string_view ok, live, add_effect, voice, save_voice;
    std::string_view reverb, remove, octave, tuner, read_only, small, large;
    // Indexed with the number that is cast to qk::Tone for the badges, so the order has to follow
    // that enumeration.
    std::array<std::string_view, 5> tones;  // neutral, info, success, warning, danger
    std::string_view update_ready, update_body, restart, download_failed, download_body, no_input, dismiss;
    // The body carries CRLF line ends, a blank line and a trailing line break, so the toast is
    // shown with such a text too.
    std::string_view device_lost, device_body;
};
// One row per language, found by the language's number, so the rows have to keep the order of the
// language enumeration.
constexpr std::array<Samples, qk::LANGUAGE_COUNT> SAMPLES{{
    {"OK", "Live", "Add effect", "Voice", "Save voice",
     "Reverb", "Remove", "Octave", "Tuner", "Read only", "Small", "Large",
     {"Neutral", "Info", "Success", "Warning", "Danger"},
     "Update ready", "Version 2.4 was downloaded and checked.", "Restart", "Download failed",
     "The installer's checksum did not match.", "No input device", "Dismiss",
     "Audio device lost", "The interface was unplugged.\r\n\r\nPlug it in to carry on.\r\n"},
    {"确定", "实时", "添加效果", "音色", "保存音色",
     "混响", "移除", "八度", "调音器", "只读", "小", "大",
     {"中性", "信息", "成功", "警告", "危险"},
     "更新已就绪", "2.4 版已下载并通过校验。", "重新启动", "下载失败",
     "安装程序的校验和不匹配。", "无输入设备", "关闭",
     "音频设备已断开", "音频接口已被拔出。\r\n\r\n重新插入即可继续。\r\n"},
    {"確定", "即時", "新增效果", "音色", "儲存音色",
     "殘響", "移除", "八度", "調音器", "唯讀", "小", "大",
     {"中性", "資訊", "成功", "警告", "危險"},
     "更新已就緒", "2.4 版已下載並通過驗證。", "重新啟動", "下載失敗",
     "安裝程式的校驗和不符。", "無輸入裝置", "關閉",
     "音訊裝置已中斷", "音訊介面已被拔除。\r\n\r\n重新插上即可繼續。\r\n"},
    {"OK", "ライブ", "エフェクトを追加", "ボイス", "ボイスを保存",
     "リバーブ", "削除", "オクターブ", "チューナー", "読み取り専用", "小", "大",
     {"標準", "情報", "成功", "警告", "危険"},
     "アップデートの準備完了", "バージョン 2.4 をダウンロードして確認しました。", "再起動", "ダウンロードに失敗しました",
     "インストーラーのチェックサムが一致しません。", "入力デバイスなし", "閉じる",
     "オーディオデバイスが失われました", "インターフェースが取り外されました。\r\n\r\n接続し直すと続行できます。\r\n"},
    {"확인", "라이브", "이펙트 추가", "보이스", "보이스 저장",
     "리버브", "제거", "옥타브", "튜너", "읽기 전용", "작게", "크게",
     {"중립", "정보", "성공", "경고", "위험"},
     "업데이트 준비됨", "버전 2.4를 내려받아 확인했습니다.", "다시 시작", "다운로드 실패",
     "설치 프로그램의 체크섬이 일치하지 않습니다.", "입력 장치 없음", "닫기",
     "오디오 장치 연결 끊김", "인터페이스가 분리되었습니다.\r\n\r\n다시 연결하면 계속할 수 있습니다.\r\n"},
    {"OK", "Live", "Effekt hinzufügen", "Voice", "Voice speichern",
     "Hall", "Entfernen", "Oktave", "Stimmgerät", "Schreibgeschützt", "Klein", "Groß",
     {"Neutral", "Info", "Erfolg", "Warnung", "Gefahr"},
     "Update bereit", "Version 2.4 wurde geladen und geprüft.", "Neu starten", "Download fehlgeschlagen",
     "Die Prüfsumme des Installers stimmt nicht.", "Kein Eingabegerät", "Schließen",
     "Audiogerät getrennt", "Das Interface wurde abgezogen.\r\n\r\nSchließen Sie es wieder an, um fortzufahren.\r\n"},
    {"OK", "En direct", "Ajouter un effet", "Voix", "Enregistrer la voix",
     "Réverb", "Retirer", "Octave", "Accordeur", "Lecture seule", "Petit", "Grand",
     {"Neutre", "Info", "Succès", "Avertissement", "Danger"},
     "Mise à jour prête", "La version 2.4 a été téléchargée et vérifiée.", "Redémarrer", "Échec du téléchargement",
     "La somme de contrôle du programme d’installation ne correspond pas.", "Aucun périphérique d’entrée", "Fermer",
     "Périphérique audio perdu", "L’interface a été débranchée.\r\n\r\nRebranchez-la pour continuer.\r\n"},
    {"Aceptar", "En vivo", "Añadir efecto", "Voz", "Guardar voz",
     "Reverb", "Quitar", "Octava", "Afinador", "Solo lectura", "Pequeño", "Grande",
     {"Neutro", "Info", "Éxito", "Aviso", "Peligro"},
     "Actualización lista", "La versión 2.4 se descargó y se comprobó.", "Reiniciar", "Error de descarga",
     "La suma de comprobación del instalador no coincide.", "Sin dispositivo de entrada", "Cerrar",
     "Dispositivo de audio perdido", "La interfaz se desconectó.\r\n\r\nVuelve a conectarla para continuar.\r\n"},
    {"OK", "Ao vivo", "Adicionar efeito", "Voz", "Salvar voz",
     "Reverb", "Remover", "Oitava", "Afinador", "Somente leitura", "Pequeno", "Grande",
     {"Neutro", "Info", "Sucesso", "Aviso", "Perigo"},
     "Atualização pronta", "A versão 2.4 foi baixada e verificada.", "Reiniciar", "Falha no download",
     "A soma de verificação do instalador não confere.", "Sem dispositivo de entrada", "Fechar",
     "Dispositivo de áudio perdido", "A interface foi desconectada.\r\n\r\nConecte-a de novo para continuar.\r\n"},
    {"ОК", "В эфире", "Добавить эффект", "Голос", "Сохранить голос",
     "Реверб", "Убрать", "Октава", "Тюнер", "Только чтение", "Малый", "Большой",
     {"Нейтрально", "Инфо", "Успех", "Внимание", "Опасно"},
     "Обновление готово", "Версия 2.4 загружена и проверена.", "Перезапустить", "Ошибка загрузки",
     "Контрольная сумма установщика не совпала.", "Нет устройства ввода", "Закрыть",
     "Аудиоустройство потеряно", "Интерфейс отключён.\r\n\r\nПодключите его снова, чтобы продолжить.\r\n"},
}};

// Asked for again on each draw, so a change of language shows in the next frame.
const Samples& samples(const Context& ctx) { return kit_gallery::in_language(ctx, SAMPLES); }

// Gives the look to paint for a state that is not shown by a real widget. Pressed keeps the first
// value at 1 like Hovered, since a pointer that presses a button is also over it; Focused leaves
// it at 0, as focus needs no pointer. The default branch covers Rest and Disabled, which in_state
// does not send here.
qk::ButtonLook look_of(State s) {
    switch (s) {
        case State::Hovered: return {1.0f, false, false};
        case State::Pressed: return {1.0f, true, false};
        case State::Focused: return {0.0f, false, true};
        default: return {};
    }
}

// Takes the width it is given and not the width of its text, so the controls after it line up from
// row to row. An empty caption still holds its column open, which state_header relies on.
void caption(Ui& ui, const char* text, float width) {
    auto [rect, response] = ui.allocate_exact_size({width, 16.0f}, Sense::hover());
    const qk::Theme th = qk::scoped_theme(ui);
    // Painted straight into the reserved rect without wrapping to it, so a text wider than `width`
    // would run on into the next column.
    ui.painter().galley(rect.left_top(), ui.ctx().layout_text(text, FontId{11.0f, FontFamily::proportional()}, th.text_muted));
}

// A button in one state: real widgets at rest and disabled, painted looks otherwise.
template <class Real, class Paint>
void in_state(Ui& row, State state, Vec2 size, Real&& real, Paint&& paint) {
    // At rest the widget is live and answers to the pointer, so a hover or a press can be tried on
    // it and compared with the painted states.
    if (state == State::Rest) {
        real(row);
    } else if (state == State::Disabled) {
        // The same widget in a disabled ui, so the disabled look is the kit's own.
        row.add_enabled_ui(false, [&](Ui& off) { real(off); });
    } else {
        // One pointer cannot hover and press a whole grid at once, so these states are painted
        // into reserved room. `size` has to be what the real widget would take, or the columns
        // shift between states. Sensing hover only makes the cell no click target.
        auto [rect, response] = row.allocate_exact_size(size, Sense::hover());
        paint(row, rect, look_of(state));
    }
}

void state_header(Ui& ui, float group_width) {
    ui.horizontal([&](Ui& row) {
        row.set_item_spacing({GROUP_GAP, 0.0f});
        // The empty caption is 74 - 14 = 60 points wide and the row's spacing adds 14, so the
        // first state name starts at 74, above the first button.
        caption(row, "", NAME_WIDTH - GROUP_GAP);
        for (const char* name : STATE_NAMES) caption(row, name, group_width);
    });
}

// One row per variant and, within it, one group of five sizes per state: 5 x 5 x 5 = 125 cells.
void hover_grid(Ui& ui) {
    const qk::Theme th = qk::scoped_theme(ui);
    float group = 0.0f, tallest = 0.0f;
    for (const auto size : HOVER_SIZES) {
        // Adds the width of each size and the 4-point gap after it. Widths of 20 and 30 would give
        // 24 + 34 = 58.
        group += qk::hover_button_geometry(th, size).width + 4.0f;
        // The tallest size sets the row height, as centred_row has to know it before the buttons
        // are placed.
        tallest = std::max(tallest, qk::hover_button_geometry(th, size).height);
    }
    // The last size has no gap after it within its group, so 4 comes off again: 58 becomes 54,
    // which is 20 + 4 + 30.
    state_header(ui, group - 4.0f);
    for (std::size_t v = 0; v < VARIANTS.size(); ++v) {
        kit_gallery::centred_row(ui, tallest, [&](Ui& row) {
            row.set_item_spacing({4.0f, 0.0f});
            caption(row, VARIANT_NAMES[v], NAME_WIDTH - 4.0f);
            for (const State state : STATES) {
                for (std::size_t s = 0; s < HOVER_SIZES.size(); ++s) {
                    qk::HoverButton b;
                    b.label = VARIANT_NAMES[v];
                    // Primary and Secondary rows get the plus, Ghost the settings icon, and
                    // DangerSoft and Danger the trash.
                    b.icon = v == 2 ? qk::icons::Settings : v >= 3 ? qk::icons::Trash : qk::icons::Plus;
                    b.variant = VARIANTS[v];
                    b.size = HOVER_SIZES[s];
                    // Selected is shown on one cell per state only, the Large size of the
                    // Secondary row.
                    b.selected = v == 1 && s == 4;
                    // Only the Auto size carries a dot. Its tone is the row number, so the five
                    // rows go through the tone values 0 to 4.
                    if (s == 0) b.dot = qk::Tone(v);
                    const qk::HoverButtonGeometry g = qk::hover_button_geometry(th, b.size);
                    // Both callables draw the same `b`, so real and painted cells differ in state
                    // only. They capture by reference, which holds because in_state calls them
                    // before it returns.
                    in_state(
                        row, state, {g.width, g.height}, [&](Ui& r) { qk::hover_button(r, b); },
                        [&](Ui& r, Rect rect, qk::ButtonLook look) { qk::paint_hover_button(r, th, b, rect, look); });
                }
                row.add_space(GROUP_GAP - 8.0f);
            }
        });
    }
}

// kit_grid measures and draws with buttons made here, so the header and the cells work from the
// same label. The label is translated, so its width can change with the language.
qk::KitButton grid_button(const Context& ctx, qk::ButtonVariant variant, qk::ControlSize size) {
    qk::KitButton b;
    b.label = samples(ctx).ok;
    b.variant = variant;
    b.size = size;
    return b;
}

void kit_grid(Ui& ui) {
    const qk::Theme th = qk::scoped_theme(ui);
    float group = 0.0f, tallest = 0.0f;
    for (const auto size : KIT_SIZES) {
        // A kit button's size depends on its label, so it takes the ui to measure it; the hover
        // button needs only theme and size. The Primary variant stands for all rows, so the header
        // fits as long as the variants of one size are equally wide.
        const Vec2 button = qk::kit_button_size(ui, grid_button(ui.ctx(), qk::ButtonVariant::Primary, size));
        group += button.x + 4.0f;
        tallest = std::max(tallest, button.y);
    }
    state_header(ui, group - 4.0f);
    for (std::size_t v = 0; v < VARIANTS.size(); ++v) {
        kit_gallery::centred_row(ui, tallest, [&](Ui& row) {
            row.set_item_spacing({4.0f, 0.0f});
            caption(row, VARIANT_NAMES[v], NAME_WIDTH - 4.0f);
            for (const State state : STATES) {
                for (std::size_t s = 0; s < KIT_SIZES.size(); ++s) {
                    const qk::KitButton b = grid_button(row.ctx(), VARIANTS[v], KIT_SIZES[s]);
                    // The painted states get the measured size of this very button, so each takes
                    // the room the real one beside it does.
                    in_state(
                        row, state, qk::kit_button_size(row, b), [&](Ui& r) { qk::kit_button(r, b); },
                        [&](Ui& r, Rect rect, qk::ButtonLook look) { qk::paint_kit_button(r, th, b, rect, look); });
                }
                row.add_space(GROUP_GAP - 8.0f);
            }
        });
    }
}

// Parts: a tone dot, icons, a shortcut, a minimum width, selected; the wrappers.
void kit_parts(Ui& ui) {
    // The row height is that of a default-size button, measured beforehand because centred_row
    // needs it up front. The smaller wrapper buttons then sit on the same centre line.
    kit_gallery::centred_row(ui, qk::kit_button_size(ui, grid_button(ui.ctx(), qk::ButtonVariant::Primary, qk::ControlSize::Auto)).y, [&](Ui& row) {
        row.set_item_spacing({8.0f, 0.0f});
        caption(row, "parts", NAME_WIDTH - 8.0f);
        const Samples& t = samples(row.ctx());
        const qk::DialogTexts texts = qk::dialog_texts(row.ctx());
        qk::KitButton dot;
        dot.label = t.live;
        dot.tone_dot = qk::Tone::Success;
        qk::kit_button(row, dot);
        qk::KitButton lead;
        lead.label = t.add_effect;
        lead.leading_icon = qk::icons::Plus;
        lead.variant = qk::ButtonVariant::Primary;
        qk::kit_button(row, lead);
        qk::KitButton trail;
        trail.label = t.voice;
        trail.trailing_icon = qk::icons::ChevronDown;
        // A lower bound, so the button is at least 120 points wide even for a short label, while a
        // longer translation can still widen it.
        trail.min_width = 120;
        qk::kit_button(row, trail);
        qk::KitButton shortcut;
        shortcut.label = t.save_voice;
        shortcut.shortcut = "Ctrl+S";
        shortcut.leading_icon = 57;  // save
        qk::kit_button(row, shortcut);
        qk::KitButton icon;
        // No label is set, which shows the button with an icon alone.
        icon.leading_icon = qk::icons::Refresh;
        qk::kit_button(row, icon);
        qk::KitButton selected;
        selected.label = "A/B";
        selected.selected = true;
        selected.variant = qk::ButtonVariant::Ghost;
        qk::kit_button(row, selected);
        // These wrappers draw and report clicks in one call; the page has no use for the clicks,
        // so the results are dropped.
        qk::small_button(row, texts[qk::DialogText::Retry], qk::Tone::Neutral, 0);
        qk::small_button(row, texts[qk::DialogText::Delete], qk::Tone::Danger, 0);
        qk::hover_button_clicked(row, true, texts[qk::DialogText::Close]);
    });
}

void chips_and_tiles(Ui& ui) {
    const qk::Theme th = qk::scoped_theme(ui);
    kit_gallery::centred_row(ui, 34.0f, [&](Ui& row) {
        row.set_item_spacing({8.0f, 0.0f});
        caption(row, "chips", NAME_WIDTH - 8.0f);
        const Samples& t = samples(row.ctx());
        qk::Chip plain;
        plain.label = t.reverb;
        plain.remove_label = t.remove;
        plain.removable = true;
        qk::removable_chip(row, plain);
        // The chips below are built from copies, so each keeps whatever it does not override. This
        // one stays removable and keeps the translated remove label.
        qk::Chip sel = plain;
        sel.label = t.octave;
        sel.selected = true;
        sel.dot = th.accent;
        qk::removable_chip(row, sel);
        qk::Chip icon = plain;
        icon.label = t.tuner;
        icon.leading_icon = qk::icons::TuningFork;
        // The copy of `plain` brought removable = true with it, so it is switched off here.
        icon.removable = false;
        qk::removable_chip(row, icon);
        // Copied from the selected chip, so it is selected and has the accent dot as well as being
        // read only.
        qk::Chip fixed = sel;
        fixed.label = t.read_only;
        fixed.read_only = true;
        fixed.removable = false;
        qk::removable_chip(row, fixed);
        for (const qk::ControlSize size : {qk::ControlSize::Small, qk::ControlSize::Large}) {
            // Starts from `plain` again, so the two sizes differ from the first chip only in label
            // and size.
            qk::Chip sized = plain;
            sized.label = size == qk::ControlSize::Small ? t.small : t.large;
            sized.size = size;
            qk::removable_chip(row, sized);
        }
        row.add_space(10.0f);
        // The one number picks both the text and the tone, which keeps the two in step.
        for (int tone = 0; tone < 5; ++tone) qk::badge(row, {t.tones[std::size_t(tone)], qk::Tone(tone)});
        // A badge without a text, the empty case.
        qk::badge(row, {"", qk::Tone::Info});
    });
    ui.add_space(4.0f);
    // As high as the largest tile, 66, so the smaller tiles are centred beside it.
    kit_gallery::centred_row(ui, 66.0f, [&](Ui& row) {
        row.set_item_spacing({8.0f, 0.0f});
        caption(row, "tiles", NAME_WIDTH - 8.0f);
        const float sizes[] = {20, 38, 42, 66};
        for (int t = 0; t < 5; ++t) {
            const auto tone = qk::Tone(t);
            // Four sizes for five tones, so the index wraps round: the tiles are 20, 38, 42, 66
            // and again 20 points.
            qk::icon_tile(row, th, qk::tone_icon(tone), sizes[t % 4], tone);
        }
        qk::icon_tile(row, th, qk::icons::Music, 66, qk::Tone::Info, 0.125f);
        row.add_space(10.0f);
        for (int t = 0; t < 5; ++t) qk::tone_glyph(row, th, qk::tone_icon(qk::Tone(t)), qk::Tone(t));
    });
}

void notices(Ui& ui) {
    ui.horizontal([&](Ui& row) {
        row.set_item_spacing({10.0f, 0.0f});
        caption(row, "notices", NAME_WIDTH - 10.0f);
        const Samples& t = samples(row.ctx());
        // Draws one banner in a cell of its own. It captures the row and the texts by reference
        // and is used only within this row.
        const auto notice = [&](qk::Tone tone, std::string_view title, std::string_view body,
                                std::optional<std::string_view> action, bool dismissible) {
            row.allocate_ui_with_layout({300.0f, 120.0f}, Layout::top_down(), [&](Ui& col) {
                // Fixes the width even when the texts are short, so the three banners stay equally
                // wide.
                col.set_width(300.0f);
                qk::NoticeBanner n;
                n.title = title;
                n.body = body;
                // Without an action the label keeps its default, which is how the last notice goes
                // without a button.
                if (action) n.action_label = *action;
                n.dismiss_label = t.dismiss;
                // The tone doubles as the salt. The three notices have three different tones, so
                // their ids differ; a second notice in one of these tones would need another salt.
                n.id_salt = std::uint64_t(tone);
                n.tone = tone;
                n.dismissible = dismissible;
                qk::notice_banner(col, n);
            });
        };
        notice(qk::Tone::Success, t.update_ready, t.update_body, t.restart, true);
        notice(qk::Tone::Danger, t.download_failed, t.download_body, qk::dialog_texts(row.ctx())[qk::DialogText::Retry], true);
        // The smallest banner: a title with no body, no action and no way to dismiss it.
        notice(qk::Tone::Neutral, t.no_input, "", std::nullopt, false);
    });
    ui.add_space(4.0f);
    ui.horizontal([&](Ui& row) {
        row.set_item_spacing({10.0f, 0.0f});
        caption(row, "toast", NAME_WIDTH - 10.0f);
        row.allocate_ui_with_layout({360.0f, 90.0f}, Layout::top_down(), [&](Ui& col) {
            const qk::Theme th = qk::scoped_theme(col);
            // The frame is built by hand here, as toast_row is used to draw only the contents of
            // the card.
            Frame card;
            card.fill = th.surface_raised;
            card.stroke = Stroke{1.0f, th.border};
            card.corner_radius = CornerRadius::same(10);
            card.inner_margin = Margin::same(12.0f);
            card.show(col, [&](Ui& inner) {
                const Samples& t = samples(inner.ctx());
                qk::Toast toast;
                toast.title = t.device_lost;
                toast.message = t.device_body;
                toast.action_label = qk::dialog_texts(inner.ctx())[qk::DialogText::Retry];
                toast.tone = qk::Tone::Warning;
                toast.dismissible = true;
                // toast_row reports what was pressed through this list. It is dropped at the end
                // of the frame, so the toast stays on the page after a press on Retry or Dismiss.
                std::vector<qk::ToastEvent> events;
                qk::toast_row(inner, toast, 0, t.dismiss, 360.0f, events);
            });
        });
    });
}

// "Save" in each interface language, from the kit's catalog.
void languages(Ui& ui) {
    ui.horizontal([&](Ui& row) {
        row.set_item_spacing({6.0f, 0.0f});
        caption(row, "languages", NAME_WIDTH - 6.0f);
        // The number is cast to a language, so this counts on the languages being numbered from 0
        // without gaps, as the sample table does.
        for (std::size_t l = 0; l < qk::LANGUAGE_COUNT; ++l) {
            qk::KitButton b;
            // The language is named in the lookup, so these labels stay the same whatever the
            // interface language is.
            b.label = qk::kit_catalog_lookup(qk::Language(l), "action.save");
            // The first language alone is Primary, which marks where the row begins.
            b.variant = l == 0 ? qk::ButtonVariant::Primary : qk::ButtonVariant::Secondary;
            qk::kit_button(row, b);
        }
        qk::Chip chip;
        chip.label = qk::kit_catalog_lookup(qk::Language::Japanese, "action.retry");
        // The label above is fixed to Japanese while this one follows the interface language, so
        // the chip can hold two languages at once.
        chip.remove_label = samples(row.ctx()).remove;
        chip.removable = true;
        qk::removable_chip(row, chip);
    });
}

void draw(Ui& ui) {
    ui.set_item_spacing({8.0f, 4.0f});
    // Two passes over both themes: first the grids on light and then dark, after them the parts,
    // chips, notices and languages on light and then dark. The two copies of a section thus stand
    // close together for comparison.
    for (const qk::Theme& theme : {qk::light_theme(), qk::dark_theme()}) {
        // on_theme tags the ui with the theme, and the functions called inside read it back
        // through scoped_theme, so no theme is passed to them.
        kit_gallery::on_theme(ui, theme, [&](Ui& inner) {
            inner.set_item_spacing({8.0f, 3.0f});
            hover_grid(inner);
            inner.add_space(4.0f);
            kit_grid(inner);
        });
    }
    for (const qk::Theme& theme : {qk::light_theme(), qk::dark_theme()}) {
        kit_gallery::on_theme(ui, theme, [&](Ui& inner) {
            inner.set_item_spacing({8.0f, 3.0f});
            kit_parts(inner);
            inner.add_space(4.0f);
            chips_and_tiles(inner);
            inner.add_space(4.0f);
            notices(inner);
            inner.add_space(4.0f);
            languages(inner);
        });
    }
}

// Constructing this static registers the page. Its order of 40 puts the tab before "about", which
// has 90, whichever of the two registers first.
const kit_gallery::PageRegistration page{{"buttons", 40, draw}};

}  // namespace

}  // namespace buttons_page
