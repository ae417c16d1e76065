/*
 * Turns the toolkit's persisted entries into a JSON document and back, and moves that document
 * between the store and the data folder. Loading clears stale temporaries, reads the file, decodes
 * it and inserts each entry; saving takes the persisted entries, encodes them and writes only when
 * the text differs from the caller's `last_written`. Decoding is strict about the document and
 * lenient about entries: a broken document gives nothing, while a bad entry is dropped alone.
 */
#include "shell/ui_state.hpp"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <optional>

#include "bv_engine/voice_files.hpp"
#include "bv_storage/file_io.hpp"
#include "json_core/reader.hpp"
#include "platform/files.hpp"

namespace brontavale {
namespace {

using json_core::Reader;

// Written on save and required to match on load, so raising it discards files of the old number.
// It can't be 0, which decoding uses for a missing or unusable version.
constexpr std::uint32_t SCHEMA_VERSION = 1;

// Fills the digits from the right and keeps leading zeros, so 0x2a gives "000000000000002a";
// parse_hex accepts no other length.
std::string hex(std::uint64_t value) {
    char digits[16];
    for (int i = 15; i >= 0; --i) {
        digits[i] = "0123456789abcdef"[value & 0xf];
        value >>= 4;
    }
    return std::string(digits, 16);
}

std::optional<std::uint64_t> parse_hex(std::string_view text) {
    if (text.size() != 16) return std::nullopt;
    std::uint64_t out = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out, 16);
    // from_chars stops at the first non-digit without an error, so the end check is what refuses
    // text with 15 digits and a trailing "g".
    if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return out;
}

// The readers below take one value each. A value of another type than the
// one wanted is read through and leaves nothing, so a malformed entry is
// skipped rather than failing the file; a repeated key keeps its last value.
bool read_text(Reader& r, std::optional<std::string>& out) {
    // Cleared before the type check, so a repeated key with a wrong-typed value also erases the
    // earlier one.
    out.reset();
    if (r.peek() != '"') return r.skip_value();
    std::string text;
    if (!r.parse_string(text)) return false;
    out = std::move(text);
    return true;
}

bool read_hex(Reader& r, std::optional<std::uint64_t>& out) {
    std::optional<std::string> text;
    // False means the reader itself failed; a string that isn't 16 hex digits returns true with
    // `out` empty.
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
    // "1.0" stops at the point, and a number past 64 bits reports an error; both leave 0.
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
    // An entry lacking any of the three is dropped, yet `ok` is still returned so that the rest of
    // the array is read.
    if (ok && id && type && value) out.push_back({toolkit::Id::from_u64(*id), *type, std::move(*value)});
    return ok;
}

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
        if (bv_engine::is_valid_utf8(entry.text)) sorted.push_back(&entry);
    }
    // The type breaks ties, as one id can appear with several types.
    std::sort(sorted.begin(), sorted.end(), [](const UiStateEntry* a, const UiStateEntry* b) {
        return a->id.value != b->id.value ? a->id.value < b->id.value : a->type < b->type;
    });
    std::string out = "{\n  \"schemaVersion\": " + std::to_string(SCHEMA_VERSION) + ",\n  \"entries\": [";
    for (std::size_t i = 0; i < sorted.size(); ++i) {
        out += i == 0 ? "\n    {\n" : ",\n    {\n";
        append_member(out, "id", hex(sorted[i]->id.value), false);
        append_member(out, "type", hex(sorted[i]->type), false);
        append_member(out, "value", sorted[i]->text, true);
        out += "    }";
    }
    // No entries gives "[]" on one line.
    out += sorted.empty() ? "]\n}" : "\n  ]\n}";
    return out;
}

std::vector<UiStateEntry> decode_ui_state(std::string_view text) {
    Reader r(text);
    if (r.peek() != '{') return {};
    std::uint64_t version = 0;
    bool listed = false;
    std::vector<UiStateEntry> out;
    const bool ok = r.read_object([&](const std::string& key, std::size_t) {
        if (!r.expect_colon()) return false;
        if (key == "schemaVersion") return read_unsigned(r, version);
        if (key != "entries") return r.skip_value();
        // A second "entries" key replaces the first list rather than adding to it.
        out.clear();
        listed = r.peek() == '[';
        if (!listed) return r.skip_value();
        return r.read_array([&](std::size_t) { return read_entry(r, out); });
    });
    // Checked after the whole object, since the version may follow the entries. Content after the
    // closing brace also rejects the document.
    if (!ok || r.peek() != json_core::END || version != SCHEMA_VERSION || !listed) return {};
    return out;
}

void load_ui_state(const toolkit::Context& ctx, const std::filesystem::path& data_dir) {
    // Only the program writes this file and it takes no lock for it: the
    // minute's age keeps a write another instance runs now.
    platform::remove_stale_temporaries(data_dir, [](std::string_view name) {
        return platform::is_writing_temporary_of(name, UI_STATE_FILE);
    });
    const auto bytes = platform::read_regular_file(data_dir / UI_STATE_FILE, platform::DOCUMENT_CAP);
    if (!bytes) return;
    const std::vector<UiStateEntry> entries = decode_ui_state(*bytes);
    ctx.data_mut([&](toolkit::IdTypeMap& data) {
        for (const UiStateEntry& entry : entries) data.insert_saved(entry.id, entry.type, entry.text);
    });
}

std::expected<void, bv_engine::StorageError> save_ui_state(const toolkit::Context& ctx,
                                                           const std::filesystem::path& data_dir,
                                                           std::string& last_written) {
    // The entries are returned by value, so encoding and the file write run outside the store's
    // callback.
    const std::vector<UiStateEntry> entries =
        ctx.data([](const toolkit::IdTypeMap& data) { return data.persisted_entries(); });
    std::string text = encode_ui_state(entries);
    if (text == last_written) return {};
    if (auto written = bv_storage::write_file_atomically(data_dir / UI_STATE_FILE, text); !written) {
        return std::unexpected(written.error());
    }
    // Updated only after a successful write, so a failed save is tried again on the next call even
    // if nothing changed.
    last_written = std::move(text);
    return {};
}

}  // namespace brontavale
