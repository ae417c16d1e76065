#include "shell/ui_state.hpp"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <optional>

#include <nlohmann/json.hpp>

#include "bv_engine/voice_files.hpp"
#include "bv_storage/file_io.hpp"
#include "platform/files.hpp"

namespace brontavale {
namespace {

constexpr std::uint32_t SCHEMA_VERSION = 1;

std::string hex(std::uint64_t value) {
    char digits[16];
    for (int i = 15; i >= 0; --i) {
        digits[i] = "0123456789abcdef"[value & 0xf];
        value >>= 4;
    }
    return std::string(digits, 16);
}

std::optional<std::uint64_t> parse_hex(const nlohmann::json& value) {
    if (!value.is_string()) return std::nullopt;
    const std::string& text = value.get_ref<const std::string&>();
    if (text.size() != 16) return std::nullopt;
    std::uint64_t out = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out, 16);
    if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return out;
}

}  // namespace

std::string encode_ui_state(std::span<const UiStateEntry> entries) {
    // A stable order, so an unchanged store gives the same bytes.
    std::vector<const UiStateEntry*> sorted;
    for (const UiStateEntry& entry : entries) {
        if (bv_engine::is_valid_utf8(entry.text)) sorted.push_back(&entry);
    }
    std::sort(sorted.begin(), sorted.end(), [](const UiStateEntry* a, const UiStateEntry* b) {
        return a->id.value != b->id.value ? a->id.value < b->id.value : a->type < b->type;
    });
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const UiStateEntry* entry : sorted) {
        nlohmann::ordered_json item;
        item["id"] = hex(entry->id.value);
        item["type"] = hex(entry->type);
        item["value"] = entry->text;
        list.push_back(std::move(item));
    }
    nlohmann::ordered_json document;
    document["schemaVersion"] = SCHEMA_VERSION;
    document["entries"] = std::move(list);
    return document.dump(2);
}

std::vector<UiStateEntry> decode_ui_state(std::string_view text) {
    const nlohmann::json document = nlohmann::json::parse(text, nullptr, false);
    if (!document.is_object()) return {};
    const auto version = document.find("schemaVersion");
    const auto entries = document.find("entries");
    if (version == document.end() || !version->is_number_unsigned() || version->get<std::uint64_t>() != SCHEMA_VERSION ||
        entries == document.end() || !entries->is_array()) {
        return {};
    }
    std::vector<UiStateEntry> out;
    for (const nlohmann::json& item : *entries) {
        if (!item.is_object()) continue;
        const auto value = item.find("value");
        const auto id = item.contains("id") ? parse_hex(item["id"]) : std::nullopt;
        const auto type = item.contains("type") ? parse_hex(item["type"]) : std::nullopt;
        if (!id || !type || value == item.end() || !value->is_string()) continue;
        out.push_back({toolkit::Id::from_u64(*id), *type, value->get<std::string>()});
    }
    return out;
}

void load_ui_state(const toolkit::Context& ctx, const std::filesystem::path& data_dir) {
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
    const std::vector<UiStateEntry> entries =
        ctx.data([](const toolkit::IdTypeMap& data) { return data.persisted_entries(); });
    std::string text = encode_ui_state(entries);
    if (text == last_written) return {};
    if (auto written = bv_storage::write_file_atomically(data_dir / UI_STATE_FILE, text); !written) {
        return std::unexpected(written.error());
    }
    last_written = std::move(text);
    return {};
}

}  // namespace brontavale
