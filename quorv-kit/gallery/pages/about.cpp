// Page "about": the About panel (diagnostics block with a working copy
// button, fact list and path row, explanatory note, footer links) on the
// light and the dark theme; tone pills, file cards and messages; the
// decision dialog and the typed confirmation with a prefix, a mismatch and
// the exact phrase typed, each on a small screen of its own.
#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <string_view>

#include "kit_gallery.hpp"
#include "platform/folders.hpp"
#include "quorv_kit/about.hpp"
#include "quorv_kit/cards.hpp"
#include "quorv_kit/confirm.hpp"
#include "quorv_kit/dialog_texts.hpp"
#include "quorv_kit/info.hpp"
#include "quorv_kit/theme.hpp"
#include "quorv_kit/tone.hpp"

namespace about_page {

using namespace toolkit;
namespace qk = quorv_kit;

namespace {

// Outer width of one About panel. on_theme takes its margins from this, so the content gets 372 -
// 24 = 348 points.
constexpr float COLUMN = 372.0f;
// Stages stand in for a screen a little larger than the dialog, so each is
// drawn at the width the program gives it: the typed confirmation 472, the
// decision dialog 496.
constexpr float TYPED_STAGE = 520.0f;
// Both stages are 48 points wider than their dialog: 520 - 472 and 544 - 496.
constexpr float DECISION_STAGE = 544.0f;
// One height for every stage, so the two stages of a row end level.
constexpr float STAGE_HEIGHT = 400.0f;

// The page's own sample texts in each interface language, in the languages'
// order; the labels of the panels and dialogs come from the kit's dialog texts.
struct Samples {
    // The views point at string literals, so they stay valid for the whole run and can be handed
    // on without copying.
    std::string_view description, audio, audio_value, voices, shared_note;
    // pills() pairs the first five with tones by index and takes entry 5 for the live pill, so the
    // order matters.
    std::array<std::string_view, 6> tones;  // idle, info, connected, clipping, no device, live
    std::string_view saved_ago, device_lost, rack_muted;
    // The phrase is cut in half for the typed confirmation; it may hold characters of several
    // bytes, so it is measured in characters.
    std::string_view phrase, voice_detail, voice_removed, modules_changed;
};
// Rows are found by the language's number and texts by their position in the row. A row left out
// at the end would still compile and leave that language with empty texts.
constexpr std::array<Samples, qk::LANGUAGE_COUNT> SAMPLES{{
    {"Split-band bass effects rack", "Audio", "48000 Hz \u00b7 256 frames", "Voices",
     "Voices and settings are shared by the program and the plug-in.",
     {"Idle", "Info", "Connected", "Clipping", "No device", "Live"},
     "Saved 2 minutes ago", "Input device lost", "The rack is muted",
     "DELETE", "Deep Sub (user voice)", "The voice is removed from the bank.", "3 modules changed"},
    {"分频贝斯效果器机架", "音频", "48000 Hz \u00b7 256 帧", "音色", "音色与设置由程序和插件共用。",
     {"空闲", "信息", "已连接", "削波", "无设备", "实时"},
     "2 分钟前已保存", "输入设备已断开", "机架已静音",
     "删除", "Deep Sub（用户音色）", "该音色将从音色库中移除。", "3 个模块已更改"},
    {"分頻貝斯效果器機架", "音訊", "48000 Hz \u00b7 256 幀", "音色", "音色與設定由程式和外掛共用。",
     {"閒置", "資訊", "已連線", "削波", "無裝置", "即時"},
     "2 分鐘前已儲存", "輸入裝置已中斷", "機架已靜音",
     "刪除", "Deep Sub（使用者音色）", "此音色將從音色庫中移除。", "3 個模組已變更"},
    {"帯域分割型ベースエフェクトラック", "オーディオ", "48000 Hz \u00b7 256 フレーム", "ボイス",
     "ボイスと設定はプログラムとプラグインで共有されます。",
     {"待機中", "情報", "接続済み", "クリップ", "デバイスなし", "ライブ"},
     "2 分前に保存", "入力デバイスが失われました", "ラックはミュート中です",
     "削除", "Deep Sub（ユーザーボイス）", "このボイスはバンクから削除されます。", "3 個のモジュールを変更"},
    {"대역 분할 베이스 이펙트 랙", "오디오", "48000 Hz \u00b7 256 프레임", "보이스",
     "보이스와 설정은 프로그램과 플러그인이 함께 사용합니다.",
     {"대기", "정보", "연결됨", "클리핑", "장치 없음", "라이브"},
     "2분 전에 저장됨", "입력 장치 연결 끊김", "랙이 음소거되었습니다",
     "삭제", "Deep Sub (사용자 보이스)", "이 보이스가 뱅크에서 삭제됩니다.", "모듈 3개 변경됨"},
    {"Bass-Effektrack mit getrennten Bändern", "Audio", "48000 Hz \u00b7 256 Frames", "Voices",
     "Voices und Einstellungen teilen sich Programm und Plug-in.",
     {"Leerlauf", "Info", "Verbunden", "Übersteuert", "Kein Gerät", "Live"},
     "Vor 2 Minuten gespeichert", "Eingabegerät getrennt", "Das Rack ist stummgeschaltet",
     "LÖSCHEN", "Deep Sub (Benutzer-Voice)", "Die Voice wird aus der Bank entfernt.", "3 Module geändert"},
    {"Rack d’effets basse multibande", "Audio", "48000 Hz \u00b7 256 trames", "Voix",
     "Les voix et les réglages sont partagés par le programme et le plug-in.",
     {"Inactif", "Info", "Connecté", "Saturation", "Aucun périphérique", "En direct"},
     "Enregistré il y a 2 minutes", "Périphérique d’entrée perdu", "Le rack est coupé",
     "SUPPRIMER", "Deep Sub (voix utilisateur)", "La voix est retirée de la banque.", "3 modules modifiés"},
    {"Rack de efectos de bajo multibanda", "Audio", "48000 Hz \u00b7 256 muestras", "Voces",
     "Las voces y los ajustes se comparten entre el programa y el plug-in.",
     {"Inactivo", "Info", "Conectado", "Saturación", "Sin dispositivo", "En vivo"},
     "Guardado hace 2 minutos", "Dispositivo de entrada perdido", "El rack está silenciado",
     "ELIMINAR", "Deep Sub (voz de usuario)", "La voz se elimina del banco.", "3 módulos cambiados"},
    {"Rack de efeitos de baixo multibanda", "Áudio", "48000 Hz \u00b7 256 amostras", "Vozes",
     "Vozes e configurações são compartilhadas pelo programa e pelo plug-in.",
     {"Ocioso", "Info", "Conectado", "Clipping", "Sem dispositivo", "Ao vivo"},
     "Salvo há 2 minutos", "Dispositivo de entrada perdido", "O rack está mudo",
     "EXCLUIR", "Deep Sub (voz do usuário)", "A voz é removida do banco.", "3 módulos alterados"},
    {"Басовый рэк эффектов с разделением полос", "Аудио", "48000 Гц \u00b7 256 кадров", "Голоса",
     "Голоса и настройки общие для программы и плагина.",
     {"Простой", "Инфо", "Подключено", "Перегрузка", "Нет устройства", "В эфире"},
     "Сохранено 2 минуты назад", "Устройство ввода потеряно", "Рэк заглушён",
     "УДАЛИТЬ", "Deep Sub (пользовательский голос)", "Голос будет удалён из банка.", "Изменено модулей: 3"},
}};

// The reference goes into the constant table, so callers may hold it; a language number beyond the
// table gets the first row.
const Samples& samples(const Context& ctx) { return kit_gallery::in_language(ctx, SAMPLES); }

// The first `count` characters of a UTF-8 text.
std::string first_characters(std::string_view text, std::size_t count) {
    // `end` counts bytes while `seen` counts characters; the cut is made at `end`.
    std::size_t end = 0;
    for (std::size_t seen = 0; end < text.size(); ++end) {
        // UTF-8 continuation bytes have the form 10xxxxxx and give 0x80 under the mask, so only
        // bytes that start a character are counted. The loop stops at the start of the character
        // after the last wanted one, which keeps the cut from splitting a character. For "LÖSCHEN"
        // and a count of 3 it stops at C with end = 4, giving "LÖS".
        if ((static_cast<unsigned char>(text[end]) & 0xC0) != 0x80 && seen++ == count) break;
    }
    // A text with fewer characters than asked for runs the loop to its end and comes back whole; a
    // count of 0 gives an empty string.
    return std::string(text.substr(0, end));
}

// Counts the bytes that start a character, by the same test as first_characters, so the two agree
// on what a character is. "LÖSCHEN" has 8 bytes and counts 7.
std::size_t character_count(std::string_view text) {
    std::size_t n = 0;
    for (const char c : text) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return n;
}

// The colour comes from the theme tagged on the ui, so the same call suits the light and the dark
// panels without a theme parameter.
void caption(Ui& ui, const char* text) {
    const qk::Theme th = qk::scoped_theme(ui);
    label(ui, RichText(text).with_size(11.0f).with_color(th.text_muted).with_wrap(false));
}

// A ui over `rect` with the theme's style and scoped-theme tag, on the theme's background.
template <class F>
void on_theme_at(Ui& ui, const qk::Theme& theme, Rect rect, F&& content) {
    // The style is a copy, so the theme's changes stay in this child and do not reach the parent
    // ui. The tag and the builder share the one copy.
    auto style = std::make_shared<Style>(copy_style(ui.style()));
    qk::apply_theme_visuals(theme, *style);
    UiBuilder builder;
    qk::tag_scoped_theme(builder, theme, style);
    builder.style = style;
    // The child is placed at a fixed rect instead of following the parent's layout, so the caller
    // has to reserve that room beforehand, as the `screen` helper in dialogs() does.
    builder.max_rect = rect;
    builder.layout = Layout::top_down();
    // Painted before the content runs, so the background lies underneath it.
    ui.painter().rect_filled(rect, CornerRadius::same(8), theme.background);
    Ui inner = ui.new_child(std::move(builder));
    // Clipping to the rect keeps a dialog from painting over the stage beside it. Intersecting
    // with the parent's clip also keeps a half-scrolled stage from showing outside the scroll
    // area.
    inner.set_clip_rect(rect.intersect(ui.clip_rect()));
    content(inner);
}

// The content on the theme's background, with the theme's style and its scoped-theme tag.
template <class F>
void on_theme(Ui& ui, const qk::Theme& theme, float width, F&& content) {
    // themed_scope sets style and tag; this adds the background and the margins, and passes the
    // theme on so the content need not look it up.
    kit_gallery::themed_scope(ui, theme, [&](Ui& scoped) {
        Frame frame;
        frame.fill = theme.background;
        frame.inner_margin = Margin::symmetric(12.0f, 10.0f);
        frame.corner_radius = CornerRadius::same(8);
        frame.show(scoped, [&](Ui& inner) {
            // `width` is the outer width, so the 12-point margin on either side comes off: 380
            // leaves 356. A change of the horizontal margin above has to be matched here.
            inner.set_width(width - 24.0f);
            content(inner, theme);
        });
    });
}

// Takes the motion setting from the theme in force on `ui`. The light and dark themes are made
// without reference to the gallery's appearance, where main turns reduced motion on for
// screenshots. It has to be given the ui outside the panel, since inside it scoped_theme would
// find the panel's own theme.
qk::Theme with_motion_of(qk::Theme theme, const Ui& ui) {
    theme.reduced_motion = qk::scoped_theme(ui).reduced_motion;
    return theme;
}

// The application's About panel: the block, a rule, the facts with the data
// folder, a rule and the note, then the footer line.
void about_panel(Ui& ui, const qk::Theme& th, Id id) {
    // Looked up on each frame, so the labels follow the interface language in force.
    const qk::DialogTexts texts = qk::dialog_texts(ui.ctx());
    ui.set_item_spacing({8.0f, 10.0f});
    qk::AboutInfo info;
    info.product = "Brontavale";
    info.version = "1.4.0";
    const Samples& t = samples(ui.ctx());
    info.description = t.description;
    // The page draws two of these panels in one frame, so the caller passes a different id for
    // each; the facts and the footer derive theirs from it below.
    info.copy_id = id;
    // A named local, so the row is still there when system_info_text reads `info` further down.
    const std::array<qk::AboutRow, 1> extra{{{t.audio, t.audio_value}}};
    info.extra_rows = extra;
    info.emblem = qk::icons::Waveform;
    const qk::AboutLabels labels{{texts[qk::DialogText::Build], texts[qk::DialogText::OfficialDirectRelease]},
                                 texts[qk::DialogText::Platform]};
    qk::system_info_text(ui, th, info, labels);
    qk::divider_rule(ui, th);
    const qk::Fact facts[] = {
        {texts[qk::DialogText::Version], "1.4.0 (2026-12-01)"},
        {texts[qk::DialogText::Build], "4f1c2a9e7b3d5c8a1f0e6b2d9c4a7e5f3b1d8c6a", true},
        {texts[qk::DialogText::Platform], qk::platform_text()},
    };
    // Under the user's home, so it shows shortened whoever runs the gallery.
    static const std::string voices = (platform::home_dir() / ".local/share/brontavale/voices").string();
    // `voices` is a static, so the home folder is looked up once, on the first draw, and the text
    // given here outlives the frame.
    const qk::PathFact path{t.voices, voices, texts[qk::DialogText::OpenFolder], 50};
    qk::inset_frame_show(ui, th, {id.with("facts"), facts, path});
    qk::divider_rule(ui, th);
    label(ui, RichText(std::string(t.shared_note)).with_size(12.0f).with_color(th.text_muted));
    // The footer call needs a place for its result; this page does not read it back.
    std::uint8_t result = 0;
    qk::product_homepage_link(ui, {"brontavale"},
                              {texts[qk::DialogText::MakerNotice], texts[qk::DialogText::Website],
                               texts[qk::DialogText::PrivacyPolicy], texts[qk::DialogText::Notices],
                               texts[qk::DialogText::Shortcuts]},
                              id.with("footer"), {th.accent_strong, th.text}, result);
}

void pills(Ui& ui, const qk::Theme& th) {
    caption(ui, "Tone pills");
    ui.horizontal_wrapped([&](Ui& row) {
        row.set_item_spacing({6.0f, 6.0f});
        // In step with the first five sample tones, in English: Neutral is "Idle", Info "Info",
        // Success "Connected", Warning "Clipping", Danger "No device".
        constexpr std::array<qk::Tone, 5> tones{qk::Tone::Neutral, qk::Tone::Info, qk::Tone::Success, qk::Tone::Warning,
                                                qk::Tone::Danger};
        const auto& names = samples(row.ctx()).tones;
        // Bounded by the five tones and not by the six names, since names[5] belongs to the live
        // pill.
        for (std::size_t i = 0; i < tones.size(); ++i) qk::tone_pill(row, th, {names[i], qk::NO_ICON, tones[i]});
        qk::tone_pill(row, th, {names[5], qk::NO_ICON, qk::Tone::Success, true, 0.5f});
        qk::tone_pill(row, th, {"48 kHz", qk::icons::Waveform, qk::Tone::Info});
        // Everything but the label is left at its default, and the one-letter label shows how
        // narrow a pill gets.
        qk::tone_pill(row, th, {"i"});
    });
}

void file_cards(Ui& ui, const qk::Theme& th) {
    caption(ui, "File cards");
    // One name with a double extension and one long name, to show how a card copes with both.
    for (const char* name : {"Deep Sub.bvpreset.json", "riff-take-03-with-a-long-name.wav"}) {
        const qk::FileCard card{name, "12 KB", samples(ui.ctx()).saved_ago, qk::file_kind_icon(name),
                                th.text_muted, th.text, th.text_muted};
        // The card is captured by value, so the callable has its own copy and does not depend on
        // the loop variable.
        qk::card_frame_a(ui, th, qk::box_content([card](Ui& inner) { qk::file_card_body(inner, card); }));
    }
}

void file_kinds(Ui& ui, const qk::Theme& th) {
    caption(ui, "File kinds");
    ui.horizontal_wrapped([&](Ui& row) {
        row.set_item_spacing({10.0f, 6.0f});
        // The icon is chosen from the name alone; none of these files has to exist.
        for (const char* name : {"riff.wav", "line.mid", "bass.json", "notes.pdf", "image.png"}) {
            // The inner row sets its own spacing, so an icon sits 4 points from its name while
            // neighbouring files are 10 apart.
            row.horizontal([&](Ui& item) {
                item.set_item_spacing({4.0f, 0.0f});
                // Painting an icon takes up no room, so the square is reserved first; the name
                // then starts after it.
                auto [square, response] = item.allocate_exact_size({14.0f, 14.0f}, Sense::hover());
                qk::paint_icon(qk::file_kind_icon(name), item.painter(), square, th.text_muted);
                label(item, RichText(name).with_size(11.5f).with_color(th.text).with_wrap(false));
            });
        }
    });
}

void messages(Ui& ui, const qk::Theme& th) {
    caption(ui, "Messages");
    // The same message twice, with room to spare and then squeezed, to show how its texts and
    // action fit.
    for (float width : {340.0f, 230.0f}) {
        Frame frame;
        frame.inner_margin = {13.0f, 13.0f, 10.0f, 10.0f};
        frame.corner_radius = CornerRadius::same(9);
        frame.fill = th.surface;
        frame.stroke = Stroke{1.0f, th.border};
        // The scope confines the width limit, so the 340 of the first pass does not carry over to
        // the second or to what follows.
        ui.scope([&](Ui& narrow) {
            narrow.set_max_width(width);
            frame.show(narrow, [&](Ui& inner) {
                const Samples& t = samples(inner.ctx());
                const qk::Message m{t.device_lost, t.rack_muted, qk::dialog_texts(inner.ctx())[qk::DialogText::Retry],
                                    std::nullopt, qk::icons::AlertCircle, th.danger};
                qk::message_body(inner, m, th, th.text_muted);
            });
        });
    }
}

// The dialogs, each drawn on a screen of its own: the typed confirmation with
// a start of its phrase, a mistyped phrase and the whole phrase, then the
// decision dialog, two to a row.
void dialogs(Ui& ui) {
    // Reserves a stage in the row and draws on it. The picture gets the rect as well, because the
    // previews take it as the screen they are laid out on.
    const auto screen = [](Ui& row, const qk::Theme& theme, float width, auto&& picture) {
        auto [rect, response] = row.allocate_exact_size({width, STAGE_HEIGHT}, Sense::hover());
        on_theme_at(row, theme, rect, [&](Ui& inner) { picture(inner, rect); });
    };
    const qk::Theme light = with_motion_of(qk::light_theme(), ui);
    const qk::Theme dark = with_motion_of(qk::dark_theme(), ui);
    const Samples& t = samples(ui.ctx());
    // One request serves all three typed stages; `typed` changes only its id before each use.
    qk::ConfirmRequest request;
    request.phrase = t.phrase;
    request.detail = t.voice_detail;
    request.message = t.voice_removed;
    request.kind = 5;
    // Half the characters, rounded down, but at least one, so the field is not empty even for a
    // one-character phrase. "DELETE" gives "DEL", "LÖSCHEN" gives "LÖS" and "删除" gives "删".
    const std::string start = first_characters(t.phrase, std::max<std::size_t>(character_count(t.phrase) / 2, 1));
    // In English the three fields hold "DEL", "DELX" and "DELETE". The array keeps pointers to
    // `light` and `dark`, so both have to outlive the rows below.
    const std::array<std::pair<std::string, const qk::Theme*>, 3> states{
        {{start, &light}, {start + "X", &dark}, {std::string(t.phrase), &light}}};
    const auto typed = [&](Ui& row, std::size_t i) {
        // Each stage gets an id of its own, so the three dialogs in one frame are not taken for
        // the same one.
        request.id = Id::from_text("gallery-typed").with_index(i);
        screen(row, *states[i].second, TYPED_STAGE,
               [&](Ui& inner, Rect rect) { qk::confirm_dialog_typed_preview(inner, request, states[i].first, rect); });
    };
    ui.horizontal([&](Ui& row) {
        row.set_item_spacing({10.0f, 10.0f});
        typed(row, 0);
        typed(row, 1);
    });
    // This row is the wider of the two: 520 + 10 + 544 = 1074 points, against 1050 above.
    ui.horizontal([&](Ui& row) {
        row.set_item_spacing({10.0f, 10.0f});
        typed(row, 2);
        qk::DecisionRequest quit{qk::decision::Closing{"Brontavale"}, Id::from_text("gallery-quit")};
        quit.detail_a = "Deep Sub";
        quit.detail_b = t.modules_changed;
        screen(row, dark, DECISION_STAGE, [&](Ui& inner, Rect rect) { qk::confirm_dialog_preview(inner, quit, rect); });
    });
}

void draw(Ui& ui) {
    ui.set_item_spacing({10.0f, 10.0f});
    dialogs(ui);
    // Three columns side by side: 372 + 10 + 372 + 10 + 380 = 1144 points, against the 1180 the
    // window opens with.
    ui.horizontal([&](Ui& row) {
        row.set_item_spacing({10.0f, 10.0f});
        for (bool dark : {false, true}) {
            row.vertical([&](Ui& col) {
                // Read from the column, before on_theme puts the panel's own theme in force.
                const qk::Theme theme = with_motion_of(dark ? qk::dark_theme() : qk::light_theme(), col);
                on_theme(col, theme, COLUMN, [&](Ui& inner, const qk::Theme& th) {
                    about_panel(inner, th, Id::from_text(dark ? "gallery-about-dark" : "gallery-about-light"));
                });
            });
        }
        row.vertical([&](Ui& col) {
            col.set_item_spacing({8.0f, 8.0f});
            // Here the themes are stacked in one column. Both show the pills; the rest is shared
            // out, cards and messages on light and file kinds on dark.
            for (bool dark : {false, true}) {
                const qk::Theme theme = with_motion_of(dark ? qk::dark_theme() : qk::light_theme(), col);
                on_theme(col, theme, 380.0f, [&](Ui& inner, const qk::Theme& th) {
                    inner.set_item_spacing({8.0f, 8.0f});
                    pills(inner, th);
                    if (dark) {
                        file_kinds(inner, th);
                    } else {
                        file_cards(inner, th);
                        messages(inner, th);
                    }
                });
            }
        });
    });
}

// Constructing this static adds the page to the gallery before main looks pages up. The name is
// also what --page matches, and 90 sets the tab's place among the others.
const kit_gallery::PageRegistration registration{{"about", 90, draw}};

}  // namespace

}  // namespace about_page
