/*
 * Keeps the toolkit's persisted UI state in a versioned JSON file and words the notice shown when
 * that file cannot be used. Saving takes the entries from the context, encodes them in a fixed
 * order and writes the file only when the text differs from the last one written. Loading parses
 * the whole file before it puts anything into the context, and an unusable file is renamed aside.
 * The outcome comes back as a UiStateStart, which ui_state_notice turns into a message in the
 * chosen language.
 */
#include "brontavale/shell/ui_state.hpp"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <optional>

#include "bv_engine/voice_files.hpp"
#include "brontavale/storage/file_io.hpp"
#include "json_core/reader.hpp"
#include "platform/files.hpp"
#include "quorv_kit/catalog.hpp"

#include <array>
#include <system_error>

namespace brontavale {
namespace {

using json_core::Reader;

// Written into each file and compared for equality on reading, so raising it makes parse_ui_state
// reject files written before.
constexpr std::uint32_t SCHEMA_VERSION = 1;

// Fills the digits from the right, lowest four bits first, and keeps leading zeros: 255 becomes
// "00000000000000ff". The fixed width is what parse_hex requires. Ids go out as strings because
// many JSON readers lose precision in numbers above 2^53.
std::string hex(std::uint64_t value) {
    char digits[16];
    for (int i = 15; i >= 0; --i) {
        digits[i] = "0123456789abcdef"[value & 0xf];
        value >>= 4;
    }
    return std::string(digits, 16);
}

// Takes exactly 16 hex digits, in either case. from_chars stops at the first character that is no
// digit, so the end check is what turns away text such as "00000000000000fg"; 16 digits always fit
// 64 bits.
std::optional<std::uint64_t> parse_hex(std::string_view text) {
    if (text.size() != 16) return std::nullopt;
    std::uint64_t out = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out, 16);
    if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return out;
}

// The readers below take one value each. A value of another type than the
// one wanted is read through and leaves nothing, so a malformed entry is
// skipped rather than failing the file; a repeated key keeps its last value.
bool read_text(Reader& r, std::optional<std::string>& out) {
    out.reset();
    if (r.peek() != '"') return r.skip_value();
    std::string text;
    if (!r.parse_string(text)) return false;
    out = std::move(text);
    return true;
}

// False means the reader itself failed. A string that is not valid hex still returns true and
// leaves out empty, so only its entry is lost.
bool read_hex(Reader& r, std::optional<std::uint64_t>& out) {
    std::optional<std::string> text;
    if (!read_text(r, text)) return false;
    out = text ? parse_hex(*text) : std::nullopt;
    return true;
}

// A whole number, or 0 (no schema version) for anything else.
bool read_unsigned(Reader& r, std::uint64_t& out) {
    out = 0;
    const int c = r.peek();
    if (c != '-' && (c < '0' || c > '9')) return r.skip_value();
    json_core::NumberToken number;
    if (!r.scan_number(number)) return false;
    std::uint64_t value = 0;
    const char* last = number.text.data() + number.text.size();
    const auto [end, error] = std::from_chars(number.text.data(), last, value);
    // from_chars reports a number too large for 64 bits as an error, so out stays 0 and the
    // version check fails instead of meeting a wrapped value.
    if (number.integer && !number.negative && error == std::errc{} && end == last) out = value;
    return true;
}

bool read_entry(Reader& r, std::vector<UiStateEntry>& out) {
    if (r.peek() != '{') return r.skip_value();
    std::optional<std::uint64_t> id;
    std::optional<std::uint64_t> type;
    std::optional<std::string> value;
    const bool ok = r.read_object([&](const std::string& key, std::size_t) {
        if (!r.expect_colon()) return false;
        if (key == "id") return read_hex(r, id);
        if (key == "type") return read_hex(r, type);
        if (key == "value") return read_text(r, value);
        return r.skip_value();
    });
    // An entry counts only with all three members present and well formed. Unknown members were
    // skipped above, and an incomplete entry is dropped while ok still lets the array go on.
    if (ok && id && type && value) out.push_back({toolkit::Id::from_u64(*id), *type, std::move(*value)});
    return ok;
}

// Key and value both go through append_string, so quotes and control characters in a value cannot
// break the document. The last member takes no comma, which JSON forbids there.
void append_member(std::string& out, std::string_view key, std::string_view value, bool last) {
    out += "      ";
    json_core::append_string(out, key);
    out += ": ";
    json_core::append_string(out, value);
    out += last ? "\n" : ",\n";
}

}  // namespace

std::string encode_ui_state(std::span<const UiStateEntry> entries) {
    // A stable order, so an unchanged store gives the same bytes.
    std::vector<const UiStateEntry*> sorted;
    for (const UiStateEntry& entry : entries) {
        // JSON text has to be UTF-8, so an entry with other bytes is left out and the rest are
        // still saved.
        if (bv_engine::is_valid_utf8(entry.text)) sorted.push_back(&entry);
    }
    // Orders by id, then by type, since one id may hold values of several types. Sorting pointers
    // avoids copying the texts.
    std::sort(sorted.begin(), sorted.end(), [](const UiStateEntry* a, const UiStateEntry* b) {
        return a->id.value != b->id.value ? a->id.value < b->id.value : a->type < b->type;
    });
    std::string out = "{\n  \"schemaVersion\": " + std::to_string(SCHEMA_VERSION) + ",\n  \"entries\": [";
    for (std::size_t i = 0; i < sorted.size(); ++i) {
        // The comma goes before each entry but the first, so no trailing one needs removing.
        out += i == 0 ? "\n    {\n" : ",\n    {\n";
        append_member(out, "id", hex(sorted[i]->id.value), false);
        append_member(out, "type", hex(sorted[i]->type), false);
        append_member(out, "value", sorted[i]->text, true);
        out += "    }";
    }
    // With no entries the bracket closes on its own line's start, giving "entries": [] instead of
    // an array with a blank line in it.
    out += sorted.empty() ? "]\n}" : "\n  ]\n}";
    return out;
}

// Returns nullopt for a file that cannot be used, and an empty vector for a valid one without
// usable entries; load_ui_state renames the file only in the first case.
std::optional<std::vector<UiStateEntry>> parse_ui_state(std::string_view text) {
    Reader r(text);
    if (r.peek() != '{') return std::nullopt;
    std::uint64_t version = 0;
    bool listed = false;
    std::vector<UiStateEntry> out;
    const bool ok = r.read_object([&](const std::string& key, std::size_t) {
        if (!r.expect_colon()) return false;
        if (key == "schemaVersion") return read_unsigned(r, version);
        if (key != "entries") return r.skip_value();
        // With a repeated "entries" key the last one counts: entries of the earlier one are
        // dropped, and a last value that is no array clears listed, so the file is rejected.
        out.clear();
        listed = r.peek() == '[';
        if (!listed) return r.skip_value();
        return r.read_array([&](std::size_t) { return read_entry(r, out); });
    });
    // Checked after the whole object, so the version may stand before or after the entries. The
    // END test rejects text following the closing brace.
    if (!ok || r.peek() != json_core::END || version != SCHEMA_VERSION || !listed) return std::nullopt;
    return out;
}

// For callers that need no difference between an unusable file and an empty one.
std::vector<UiStateEntry> decode_ui_state(std::string_view text) { return parse_ui_state(text).value_or(std::vector<UiStateEntry>{}); }

UiStateStart load_ui_state(const toolkit::Context& ctx, const std::filesystem::path& data_dir) {
    // Only the program writes this file and it takes no lock for it: the
    // minute's age keeps a write another instance runs now.
    platform::remove_stale_temporaries(data_dir, [](std::string_view name) {
        return platform::is_writing_temporary_of(name, UI_STATE_FILE);
    });
    const std::filesystem::path path = data_dir / UI_STATE_FILE;
    const auto bytes = platform::read_regular_file(path, platform::DOCUMENT_CAP);
    // Only a missing file is a fresh start. Any other read error leaves entries empty below and is
    // handled like text that does not parse.
    if (!bytes && bytes.error().kind == platform::ReadErrorKind::NotFound) return UiStateStart::Fresh;
    const std::optional<std::vector<UiStateEntry>> entries = bytes ? parse_ui_state(*bytes) : std::nullopt;
    if (!entries) {
        // Renamed, not copied: a link moves as a link, and its target is never written.
        std::error_code error;
        // The error_code overload reports failure without throwing. A file already kept under the
        // rejected name is replaced, so only the latest one remains.
        std::filesystem::rename(path, data_dir / REJECTED_UI_STATE_FILE, error);
        return error ? UiStateStart::LeftInPlace : UiStateStart::KeptAside;
    }
    // Reached only with a fully parsed file, so a rejected one puts nothing into the context.
    ctx.data_mut([&](toolkit::IdTypeMap& data) {
        for (const UiStateEntry& entry : *entries) data.insert_saved(entry.id, entry.type, entry.text);
    });
    return UiStateStart::Loaded;
}

namespace {

constexpr std::string_view KEPT_ASIDE_KEY = "ui-state.kept-aside";
constexpr std::string_view LEFT_IN_PLACE_KEY = "ui-state.left-in-place";

// Key order as in English in every table.
constexpr std::array<quorv_kit::CatalogEntry, 2> NOTICES_EN{{
    {KEPT_ASIDE_KEY, "Window state could not be read; started from defaults. The old file is kept as {file}"},
    {LEFT_IN_PLACE_KEY, "Window state could not be read; started from defaults. The file is left as it was and is not overwritten"},
}};
// {file} must stay as it is in each translation, because ui_state_notice fills it in by that name;
// the second message takes no value.
constexpr std::array<quorv_kit::CatalogEntry, 2> NOTICES_ZH_CN{{
    {KEPT_ASIDE_KEY, "无法读取窗口状态，已使用默认设置启动。旧文件已另存为 {file}"},
    {LEFT_IN_PLACE_KEY, "无法读取窗口状态，已使用默认设置启动。该文件保持原样，不会被覆盖"},
}};
constexpr std::array<quorv_kit::CatalogEntry, 2> NOTICES_ZH_HANT{{
    {KEPT_ASIDE_KEY, "無法讀取視窗狀態，已使用預設值啟動。舊檔案已另存為 {file}"},
    {LEFT_IN_PLACE_KEY, "無法讀取視窗狀態，已使用預設值啟動。該檔案保持原樣，不會被覆寫"},
}};
constexpr std::array<quorv_kit::CatalogEntry, 2> NOTICES_JA{{
    {KEPT_ASIDE_KEY, "ウィンドウの状態を読み込めなかったため、既定の設定で起動しました。古いファイルは {file} として保存されています"},
    {LEFT_IN_PLACE_KEY, "ウィンドウの状態を読み込めなかったため、既定の設定で起動しました。ファイルはそのまま残され、上書きされません"},
}};
constexpr std::array<quorv_kit::CatalogEntry, 2> NOTICES_KO{{
    {KEPT_ASIDE_KEY, "창 상태를 읽을 수 없어 기본값으로 시작했습니다. 이전 파일은 {file}(으)로 보관됩니다"},
    {LEFT_IN_PLACE_KEY, "창 상태를 읽을 수 없어 기본값으로 시작했습니다. 파일은 그대로 두며 덮어쓰지 않습니다"},
}};
constexpr std::array<quorv_kit::CatalogEntry, 2> NOTICES_DE{{
    {KEPT_ASIDE_KEY, "Fensterzustand konnte nicht gelesen werden; Start mit Standardwerten. Die alte Datei bleibt als {file} erhalten"},
    {LEFT_IN_PLACE_KEY, "Fensterzustand konnte nicht gelesen werden; Start mit Standardwerten. Die Datei bleibt unverändert und wird nicht überschrieben"},
}};
constexpr std::array<quorv_kit::CatalogEntry, 2> NOTICES_FR{{
    {KEPT_ASIDE_KEY, "Impossible de lire l’état de la fenêtre ; démarrage avec les valeurs par défaut. L’ancien fichier est conservé sous {file}"},
    {LEFT_IN_PLACE_KEY, "Impossible de lire l’état de la fenêtre ; démarrage avec les valeurs par défaut. Le fichier reste tel quel et ne sera pas écrasé"},
}};
constexpr std::array<quorv_kit::CatalogEntry, 2> NOTICES_ES{{
    {KEPT_ASIDE_KEY, "No se pudo leer el estado de la ventana; se inició con los valores predeterminados. El archivo anterior se conserva como {file}"},
    {LEFT_IN_PLACE_KEY, "No se pudo leer el estado de la ventana; se inició con los valores predeterminados. El archivo se deja tal cual y no se sobrescribirá"},
}};
constexpr std::array<quorv_kit::CatalogEntry, 2> NOTICES_PT{{
    {KEPT_ASIDE_KEY, "Não foi possível ler o estado da janela; iniciado com os valores padrão. O arquivo antigo foi mantido como {file}"},
    {LEFT_IN_PLACE_KEY, "Não foi possível ler o estado da janela; iniciado com os valores padrão. O arquivo foi mantido como estava e não será substituído"},
}};
constexpr std::array<quorv_kit::CatalogEntry, 2> NOTICES_RU{{
    {KEPT_ASIDE_KEY, "Не удалось прочитать состояние окна; запуск с настройками по умолчанию. Старый файл сохранён как {file}"},
    {LEFT_IN_PLACE_KEY, "Не удалось прочитать состояние окна; запуск с настройками по умолчанию. Файл оставлен без изменений и не будет перезаписан"},
}};

// English is not listed here, as ui_state_notice_catalog passes it separately. A new language
// needs its own table above, a row here and a larger array size.
constexpr std::array<quorv_kit::CatalogTable, 9> NOTICE_TRANSLATIONS{{
    {NOTICES_ZH_CN, quorv_kit::Language::ChineseSimplified},
    {NOTICES_ZH_HANT, quorv_kit::Language::ChineseTraditional},
    {NOTICES_JA, quorv_kit::Language::Japanese},
    {NOTICES_KO, quorv_kit::Language::Korean},
    {NOTICES_DE, quorv_kit::Language::German},
    {NOTICES_FR, quorv_kit::Language::French},
    {NOTICES_ES, quorv_kit::Language::Spanish},
    {NOTICES_PT, quorv_kit::Language::Portuguese},
    {NOTICES_RU, quorv_kit::Language::Russian},
}};

}  // namespace

quorv_kit::Catalog ui_state_notice_catalog(quorv_kit::Language language) {
    return {NOTICES_EN, NOTICE_TRANSLATIONS, language};
}

// Gives no text when there is nothing to tell the user: a missing file and a loaded one both start
// silently.
std::optional<std::string> ui_state_notice(UiStateStart start, quorv_kit::Language language) {
    const quorv_kit::Catalog catalog = ui_state_notice_catalog(language);
    switch (start) {
        case UiStateStart::Fresh:
        case UiStateStart::Loaded: return std::nullopt;
        case UiStateStart::KeptAside: {
            // The name must match the {file} placeholder in the tables.
            const quorv_kit::NamedValue file{"file", REJECTED_UI_STATE_FILE};
            return quorv_kit::format_catalog_text(quorv_kit::catalog_lookup(catalog, KEPT_ASIDE_KEY), {&file, 1});
        }
        case UiStateStart::LeftInPlace: return std::string(quorv_kit::catalog_lookup(catalog, LEFT_IN_PLACE_KEY));
    }
    // Reached only when start matches none of the cases above.
    return std::nullopt;
}

std::expected<void, bv_engine::StorageError> save_ui_state(const toolkit::Context& ctx,
                                                           const std::filesystem::path& data_dir,
                                                           std::string& last_written) {
    // The entries are collected into a local vector first, so encoding and the file write run
    // outside the data callback.
    const std::vector<UiStateEntry> entries =
        ctx.data([](const toolkit::IdTypeMap& data) { return data.persisted_entries(); });
    std::string text = encode_ui_state(entries);
    // Works because encode_ui_state sorts: the same entries in another order give the same text,
    // and the disk is left alone.
    if (text == last_written) return {};
    if (auto written = brontavale::storage::write_file_atomically(data_dir / UI_STATE_FILE, text); !written) {
        return std::unexpected(written.error());
    }
    // Updated only after the write succeeded. After a failure the old text stays, so the next call
    // with the same state tries again.
    last_written = std::move(text);
    return {};
}

}  // namespace brontavale
