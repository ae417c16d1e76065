// Page "select": closed select fields (prompt, a chosen option with its
// icon, a description, every size, disabled) on the light and the dark
// theme, and on the first frame the popup of the first one opened with a
// query, so its search box, filtered rows, check mark and a disabled row show.
#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "input_pages.hpp"
#include "kit_gallery.hpp"
#include "quorv_kit/catalog.hpp"
#include "quorv_kit/language.hpp"
#include "quorv_kit/select.hpp"
#include "toolkit/popup.hpp"

namespace select_page {

using namespace toolkit;
namespace qk = quorv_kit;

namespace {

// Lays out select fields in two themed columns over the same device list, picked by the active
// language. page gives each column its own Values, whose numbers are positions in that list. Only
// the light column opens a popup: on its first frame column fills in the query, opens the popup by
// an id it works out beforehand, and then draws the field that owns it. The opened flag keeps this
// from happening again, so later frames follow the user.
constexpr float COLUMN_WIDTH = 540.0f;
// Used twice, as the first field's salt and in the popup id worked out for it. The two must agree,
// or the popup opened on the first frame would not be that field's.
constexpr std::uint64_t OPEN_SALT = 1;

// The devices in each interface language, in the languages' order, and a
// query that filters each list to a few rows, the chosen and the disabled one among them.
struct Devices {
    std::string_view query;
    // Each entry gives an optional description, the label, an icon and whether it is enabled. The
    // order must be the same in each language, since Values stores positions: 0 is the preselected
    // USB interface and 3 the disabled HDMI input.
    std::array<qk::SelectOption, 8> options;
};
// Rows follow the order of the language enum, and a missing row would compile as an empty list.
// When rewording, check the query against options 0 and 3: in several languages option 0 holds it
// only in its description, as in German, where "ein" matches "2 Ein" but not
// "USB-Audio-Interface".
const std::array<Devices, qk::LANGUAGE_COUNT> DEVICES{{
    {"in",
     {{
         qk::SelectOption{"2 in · 2 out · 48 kHz", "USB Audio Interface", qk::icons::Cable},
         qk::SelectOption{std::nullopt, "Built-in Microphone", qk::icons::Microphone},
         qk::SelectOption{"Rear panel", "Line In", qk::icons::Waveform},
         qk::SelectOption{"Needs a display", "HDMI Audio In", qk::icons::Monitor, false},
         qk::SelectOption{std::nullopt, "Bluetooth Headset", qk::icons::Headphones},
         qk::SelectOption{std::nullopt, "Monitor Speakers (Studio Interface Channels 3 and 4)", qk::icons::Speaker},
         qk::SelectOption{std::nullopt, "Loopback"},
         qk::SelectOption{std::nullopt, "System Default"},
     }}},
    {"入",
     {{
         qk::SelectOption{"2 入 · 2 出 · 48 kHz", "USB 音频接口", qk::icons::Cable},
         qk::SelectOption{std::nullopt, "内置麦克风", qk::icons::Microphone},
         qk::SelectOption{"后面板", "线路输入", qk::icons::Waveform},
         qk::SelectOption{"需要显示器", "HDMI 音频输入", qk::icons::Monitor, false},
         qk::SelectOption{std::nullopt, "蓝牙耳机", qk::icons::Headphones},
         qk::SelectOption{std::nullopt, "监听音箱（录音接口 3、4 声道）", qk::icons::Speaker},
         qk::SelectOption{std::nullopt, "环回"},
         qk::SelectOption{std::nullopt, "系统默认"},
     }}},
    {"入",
     {{
         qk::SelectOption{"2 入 · 2 出 · 48 kHz", "USB 音訊介面", qk::icons::Cable},
         qk::SelectOption{std::nullopt, "內建麥克風", qk::icons::Microphone},
         qk::SelectOption{"後面板", "線路輸入", qk::icons::Waveform},
         qk::SelectOption{"需要顯示器", "HDMI 音訊輸入", qk::icons::Monitor, false},
         qk::SelectOption{std::nullopt, "藍牙耳機", qk::icons::Headphones},
         qk::SelectOption{std::nullopt, "監聽喇叭（錄音介面 3、4 聲道）", qk::icons::Speaker},
         qk::SelectOption{std::nullopt, "回送"},
         qk::SelectOption{std::nullopt, "系統預設"},
     }}},
    {"入力",
     {{
         qk::SelectOption{"2 入力 · 2 出力 · 48 kHz", "USB オーディオインターフェース", qk::icons::Cable},
         qk::SelectOption{std::nullopt, "内蔵マイク", qk::icons::Microphone},
         qk::SelectOption{"背面パネル", "ライン入力", qk::icons::Waveform},
         qk::SelectOption{"ディスプレイが必要", "HDMI オーディオ入力", qk::icons::Monitor, false},
         qk::SelectOption{std::nullopt, "Bluetooth ヘッドセット", qk::icons::Headphones},
         qk::SelectOption{std::nullopt, "モニタースピーカー（スタジオインターフェースのチャンネル 3・4）", qk::icons::Speaker},
         qk::SelectOption{std::nullopt, "ループバック"},
         qk::SelectOption{std::nullopt, "システムの既定"},
     }}},
    {"입력",
     {{
         qk::SelectOption{"2 입력 · 2 출력 · 48 kHz", "USB 오디오 인터페이스", qk::icons::Cable},
         qk::SelectOption{std::nullopt, "내장 마이크", qk::icons::Microphone},
         qk::SelectOption{"후면 패널", "라인 입력", qk::icons::Waveform},
         qk::SelectOption{"디스플레이 필요", "HDMI 오디오 입력", qk::icons::Monitor, false},
         qk::SelectOption{std::nullopt, "블루투스 헤드셋", qk::icons::Headphones},
         qk::SelectOption{std::nullopt, "모니터 스피커(스튜디오 인터페이스 채널 3, 4)", qk::icons::Speaker},
         qk::SelectOption{std::nullopt, "루프백"},
         qk::SelectOption{std::nullopt, "시스템 기본값"},
     }}},
    {"ein",
     {{
         qk::SelectOption{"2 Ein · 2 Aus · 48 kHz", "USB-Audio-Interface", qk::icons::Cable},
         qk::SelectOption{std::nullopt, "Eingebautes Mikrofon", qk::icons::Microphone},
         qk::SelectOption{"Rückseite", "Line-Eingang", qk::icons::Waveform},
         qk::SelectOption{"Braucht einen Bildschirm", "HDMI-Audioeingang", qk::icons::Monitor, false},
         qk::SelectOption{std::nullopt, "Bluetooth-Headset", qk::icons::Headphones},
         qk::SelectOption{std::nullopt, "Abhörlautsprecher (Studio-Interface, Kanäle 3 und 4)", qk::icons::Speaker},
         qk::SelectOption{std::nullopt, "Loopback"},
         qk::SelectOption{std::nullopt, "Systemstandard"},
     }}},
    {"entr",
     {{
         qk::SelectOption{"2 entrées · 2 sorties · 48 kHz", "Interface audio USB", qk::icons::Cable},
         qk::SelectOption{std::nullopt, "Micro intégré", qk::icons::Microphone},
         qk::SelectOption{"Panneau arrière", "Entrée ligne", qk::icons::Waveform},
         qk::SelectOption{"Nécessite un écran", "Entrée audio HDMI", qk::icons::Monitor, false},
         qk::SelectOption{std::nullopt, "Casque Bluetooth", qk::icons::Headphones},
         qk::SelectOption{std::nullopt, "Enceintes de monitoring (interface studio, canaux 3 et 4)", qk::icons::Speaker},
         qk::SelectOption{std::nullopt, "Bouclage"},
         qk::SelectOption{std::nullopt, "Valeur par défaut du système"},
     }}},
    {"entr",
     {{
         qk::SelectOption{"2 entradas · 2 salidas · 48 kHz", "Interfaz de audio USB", qk::icons::Cable},
         qk::SelectOption{std::nullopt, "Micrófono integrado", qk::icons::Microphone},
         qk::SelectOption{"Panel trasero", "Entrada de línea", qk::icons::Waveform},
         qk::SelectOption{"Necesita una pantalla", "Entrada de audio HDMI", qk::icons::Monitor, false},
         qk::SelectOption{std::nullopt, "Auriculares Bluetooth", qk::icons::Headphones},
         qk::SelectOption{std::nullopt, "Monitores de estudio (interfaz, canales 3 y 4)", qk::icons::Speaker},
         qk::SelectOption{std::nullopt, "Bucle interno"},
         qk::SelectOption{std::nullopt, "Predeterminado del sistema"},
     }}},
    {"entr",
     {{
         qk::SelectOption{"2 entradas · 2 saídas · 48 kHz", "Interface de áudio USB", qk::icons::Cable},
         qk::SelectOption{std::nullopt, "Microfone embutido", qk::icons::Microphone},
         qk::SelectOption{"Painel traseiro", "Entrada de linha", qk::icons::Waveform},
         qk::SelectOption{"Precisa de uma tela", "Entrada de áudio HDMI", qk::icons::Monitor, false},
         qk::SelectOption{std::nullopt, "Headset Bluetooth", qk::icons::Headphones},
         qk::SelectOption{std::nullopt, "Monitores de estúdio (interface, canais 3 e 4)", qk::icons::Speaker},
         qk::SelectOption{std::nullopt, "Loopback"},
         qk::SelectOption{std::nullopt, "Padrão do sistema"},
     }}},
    {"вх",
     {{
         qk::SelectOption{"2 вх. · 2 вых. · 48 кГц", "USB-аудиоинтерфейс", qk::icons::Cable},
         qk::SelectOption{std::nullopt, "Встроенный микрофон", qk::icons::Microphone},
         qk::SelectOption{"Задняя панель", "Линейный вход", qk::icons::Waveform},
         qk::SelectOption{"Нужен дисплей", "Аудиовход HDMI", qk::icons::Monitor, false},
         qk::SelectOption{std::nullopt, "Bluetooth-гарнитура", qk::icons::Headphones},
         qk::SelectOption{std::nullopt, "Студийные мониторы (аудиоинтерфейс, каналы 3 и 4)", qk::icons::Speaker},
         qk::SelectOption{std::nullopt, "Петля"},
         qk::SelectOption{std::nullopt, "Системное устройство"},
     }}},
}};

// The state of one column, kept between frames. All choices are positions in Devices::options, so
// each must stay below 8.
struct Values {
    std::string query;
    // Preset to the first option, so the opened popup has a chosen row to mark.
    std::optional<std::size_t> open_choice = 0;
    // Left without a value so that its field shows the prompt instead of an option.
    std::optional<std::size_t> prompt;
    // Position 2 is the line input, one of the options with a description.
    std::size_t described = 2;
    // For the small, medium and large fields in turn: the built-in microphone, the Bluetooth
    // headset and the system default, the last of which has no icon.
    std::size_t sized[3] = {1, 4, 7};
    std::size_t disabled = 6;
    // Set on the first frame of the column with the popup; in the other column it stays false and
    // unused.
    bool opened = false;
};
// Light column first, dark second. Static storage matters here beyond keeping choices, because the
// searchable field is given a pointer to the query string inside.
std::array<Values, 2> values;

// Draws one column from top to bottom. with_popup decides both whether the first field is opened
// and whether room is kept beneath it.
void column(Ui& ui, const qk::Theme& theme, Values& v, bool with_popup) {
    input_pages::theme_column(ui, theme, COLUMN_WIDTH, [&](Ui& inner, const qk::Theme& th) {
        inner.set_item_spacing({10.0f, 10.0f});
        qk::Language language = qk::active_language(inner.ctx());
        // Only the catalog lookup for the placeholder uses this value, with English standing in
        // when no language is active; the device list is chosen separately from the context.
        if (language == qk::Language::None) language = qk::Language::English;
        const Devices& devices = kit_gallery::in_language(inner.ctx(), DEVICES);
        qk::Select searchable;
        searchable.id_salt = OPEN_SALT;
        searchable.width = 260.0f;
        // The search text lives in Values, not in the short-lived Select, so what is typed
        // survives to the next frame, and the preset query below can reach the field through the
        // same string.
        searchable.query = &v.query;
        searchable.search_placeholder = qk::kit_catalog_lookup(language, "search.placeholder");
        input_pages::heading(inner, th, "Searchable, with icons and descriptions");
        if (with_popup && !v.opened) {
            // Open on the very first frame, already filtered.
            v.opened = true;
            // The query is copied in before the field is drawn, so the list is already filtered on
            // the frame that opens it. After that the string belongs to the search box and is not
            // reset.
            v.query = std::string(devices.query);
            // Rebuilds the id the field will use for its popup: this Ui's id, then the salt, then
            // "popup". The field must therefore be drawn straight into inner, as it is below;
            // putting it in a nested row would change the parent id and the popup would not open.
            toolkit::open_popup(inner.ctx(), inner.id().with_index(OPEN_SALT).with("popup"));
        }
        qk::select_widget(inner, searchable, v.open_choice, devices.options);
        // The popup hangs below the first field; keep its room free.
        if (with_popup) inner.add_space(250.0f);
        input_pages::heading(inner, th, "Prompt, described option, sizes, disabled");
        inner.horizontal_wrapped([&](Ui& row) {
            row.set_item_spacing({10.0f, 10.0f});
            qk::Select plain;
            plain.id_salt = 2;
            plain.icon = qk::icons::Settings;
            // select_widget takes an optional position and so can show a field with nothing
            // chosen; select_field, used for the others, takes a plain one and always has a
            // choice.
            qk::select_widget(row, plain, v.prompt, devices.options);
            // The same Select is reused with a new salt and width, so the settings icon set above
            // carries over to this field too.
            plain.id_salt = 3;
            plain.width = 240.0f;
            qk::select_field(row, plain, v.described, devices.options);
        });
        inner.horizontal_wrapped([&](Ui& row) {
            row.set_item_spacing({10.0f, 10.0f});
            const qk::ControlSize sizes[] = {qk::ControlSize::Small, qk::ControlSize::Medium, qk::ControlSize::Large};
            for (int i = 0; i < 3; ++i) {
                qk::Select sized;
                // Salts 10 to 12, clear of 1 to 3 above and 20 below, so no two fields in a column
                // share one.
                sized.id_salt = std::uint64_t(10 + i);
                sized.size = sizes[i];
                sized.width = 160.0f;
                qk::select_field(row, sized, v.sized[i], devices.options);
            }
        });
        // Disabled through the surrounding scope rather than a setting on the Select itself. It
        // shows position 6, the loopback entry, which has neither icon nor description.
        inner.add_enabled_ui(false, [&](Ui& off) {
            qk::Select disabled;
            disabled.id_salt = 20;
            qk::select_field(off, disabled, v.disabled, devices.options);
        });
    });
}

// Only the light column asks for the popup, so a single list is open when the page first appears
// and the dark column's query starts empty.
void page(Ui& ui) {
    ui.horizontal([&](Ui& row) {
        row.set_item_spacing({12.0f, 0.0f});
        row.vertical([&](Ui& col) { column(col, qk::light_theme(), values[0], true); });
        row.vertical([&](Ui& col) { column(col, qk::dark_theme(), values[1], false); });
    });
}

// Defined at namespace scope, so its constructor hands page over during static initialisation and
// nothing else in the code here needs to call it.
const kit_gallery::PageRegistration registration{{"select", 61, page}};

}  // namespace

}  // namespace select_page
