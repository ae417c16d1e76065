#include "brontavale/storage/voice_bank.hpp"

#include "bv_engine/voice_files.hpp"
#include "brontavale/storage/data_dir.hpp"
#include "brontavale/storage/file_io.hpp"
#include "platform/files.hpp"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <optional>
#include <chrono>
#include <system_error>

namespace brontavale::storage {
namespace {


// File systems stamp changes with a coarse clock (a timer tick, or whole
// seconds), so two changes close together can leave one modification time. A
// listing taken while the folder's time is that recent may miss the second
// change and is made again on the next call; one taken later is kept.
bool is_settled(const platform::FolderStamp& stamp) {
    const auto now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    return now - stamp.mtime_seconds > 2;
}

struct ListingCache {
    std::filesystem::path folder;
    platform::FolderStamp stamp;
    bool trusted = false;
    std::shared_ptr<const std::vector<BankEntry>> entries;
};

// The first entry that is the same voice as `name` once both are cleaned
// and lowercased: names that differ only by case are one voice.
const BankEntry* find_case_match(const std::vector<BankEntry>& entries, std::string_view name) {
    const std::string wanted = lower_case(bv_engine::clean_voice_name(name));
    for (const BankEntry& entry : entries) {
        if (lower_case(entry.name) == wanted) return &entry;
    }
    return nullptr;
}

std::string without_suffix(const std::string& text, std::string_view suffix) {
    return text.ends_with(suffix) ? text.substr(0, text.size() - suffix.size()) : text;
}

}  // namespace

std::filesystem::path bank_dir(const std::filesystem::path& data_dir) { return data_dir / BANK_FOLDER; }

std::filesystem::path voice_folder() { return bank_dir(data_home()); }

std::filesystem::path voice_file_path(const std::filesystem::path& data_dir, std::string_view name) {
    return bank_dir(data_dir) / (bv_engine::clean_voice_name(name) + std::string(bv_engine::VOICE_FILE_EXTENSION));
}

std::expected<std::vector<BankEntry>, bv_engine::StorageError> list_voice_files(const std::filesystem::path& folder) {
    std::error_code error;
    std::filesystem::directory_iterator it(folder, error);
    const auto failure = [&](const std::error_code& e) {
        return std::unexpected(bv_engine::StorageError::io("list", folder.string(), platform::OsError{"list", e.value()}.text()));
    };
    if (error) return failure(error);
    struct Keyed {
        std::string key;
        BankEntry entry;
    };
    std::vector<Keyed> found;
    const std::string_view extension = bv_engine::VOICE_FILE_EXTENSION;
    for (; it != std::filesystem::directory_iterator(); it.increment(error)) {
        if (error) return failure(error);
        const std::string file_name = it->path().filename().string();
        if (!bv_engine::is_valid_utf8(file_name) || !file_name.ends_with(extension)) continue;
        // Only a regular file (or a link to one) is a voice: a FIFO or a
        // device named like one would hang or flood whoever reads it.
        std::error_code type_error;
        if (!it->is_regular_file(type_error)) continue;
        // No voice is that large, and reading one would be refused.
        const std::uintmax_t size = it->file_size(type_error);
        if (type_error || size > platform::DOCUMENT_CAP) continue;
        std::string name = file_name.substr(0, file_name.size() - extension.size());
        std::string key = lower_case(name);
        found.push_back({std::move(key), BankEntry{std::move(name), it->path()}});
    }
    if (error) return failure(error);
    std::stable_sort(found.begin(), found.end(), [](const Keyed& a, const Keyed& b) {
        if (a.key != b.key) return a.key < b.key;
        return a.entry.name < b.entry.name;
    });
    std::vector<BankEntry> entries;
    entries.reserve(found.size());
    // Names equal once lowercased are one voice to a save, which writes into
    // the first of them: that one is listed, the others are not.
    for (std::size_t i = 0; i < found.size(); ++i) {
        if (i > 0 && found[i].key == found[i - 1].key) continue;
        entries.push_back(std::move(found[i].entry));
    }
    return entries;
}

std::shared_ptr<const std::vector<BankEntry>> list_user_voices() {
    static std::mutex mutex;
    static ListingCache cache;
    const std::filesystem::path folder = voice_folder();
    const std::lock_guard lock(mutex);
    const auto stamp = platform::folder_stamp(folder);
    if (!stamp) {
        cache = {};
        return std::make_shared<const std::vector<BankEntry>>();
    }
    if (cache.entries && cache.trusted && cache.folder == folder && cache.stamp == *stamp) return cache.entries;
    auto listed = list_voice_files(folder);
    cache.folder = folder;
    cache.stamp = *stamp;
    cache.trusted = is_settled(*stamp);
    cache.entries = std::make_shared<const std::vector<BankEntry>>(listed ? std::move(*listed) : std::vector<BankEntry>{});
    return cache.entries;
}

std::expected<bv_engine::PresetDocument, bv_engine::StorageError> read_voice_file(const std::filesystem::path& path) {
    return bv_engine::read_voice_file(path);
}

std::expected<std::vector<BankEntry>, bv_engine::StorageError> list_bank(const std::filesystem::path& data_dir) {
    return list_voice_files(bank_dir(data_dir));
}

const BankEntry* find_bank_entry(const std::vector<BankEntry>& entries, std::string_view name) {
    const auto found = std::find_if(entries.begin(), entries.end(), [&](const BankEntry& e) { return e.name == name; });
    return found == entries.end() ? nullptr : &*found;
}

std::expected<std::string, bv_engine::StorageError> bank_save(const std::filesystem::path& data_dir,
                                                              std::string_view name, const bv_engine::RackState& rack,
                                                              std::chrono::milliseconds lock_wait) {
    if (auto made = ensure_dir(bank_dir(data_dir)); !made) return std::unexpected(made.error());
    // Held until the save returns. Without it two programs could both miss
    // the other's new file and save one voice twice in two spellings.
    const auto lock = lock_storage(data_dir / BANK_LOCK_FILE, BANK_BUSY, lock_wait);
    if (!lock) return std::unexpected(lock.error());
    // Voices are written only under this lock: a temporary left is a killed save's.
    platform::remove_stale_temporaries(bank_dir(data_dir), platform::is_writing_temporary);
    const auto listed = list_bank(data_dir);
    if (!listed) return std::unexpected(listed.error());

    std::string saved = bv_engine::clean_voice_name(name);
    std::filesystem::path target = voice_file_path(data_dir, saved);
    if (const BankEntry* same = find_case_match(*listed, saved)) {
        saved = same->name;
        target = same->path;
    }
    const auto written = write_voice_document(data_dir, target, bv_engine::PresetDocument::from_rack(saved, rack));
    if (!written) return std::unexpected(written.error());
    return saved;
}

void remove_stale_bank_temporaries(const std::filesystem::path& data_dir) {
    remove_stale_temporaries_at_start(bank_dir(data_dir), data_dir / BANK_LOCK_FILE, platform::is_writing_temporary);
}

std::optional<std::string> find_existing_voice(const std::filesystem::path& data_dir, std::string_view name) {
    const auto listed = list_bank(data_dir);
    if (!listed) return std::nullopt;
    if (const BankEntry* same = find_case_match(*listed, name)) return same->name;
    return std::nullopt;
}

std::expected<bool, bv_engine::StorageError> delete_voice(const std::filesystem::path& data_dir, std::string_view name,
                                                          std::chrono::milliseconds lock_wait) {
    // Nothing to remove needs no lock, and must not create the lock file.
    if (const auto listed = list_bank(data_dir); !listed || !find_bank_entry(*listed, name)) return false;
    // A save in the other program must not see the file half gone, nor
    // this delete remove the voice that save has just written.
    const auto lock = lock_storage(data_dir / BANK_LOCK_FILE, BANK_BUSY, lock_wait);
    if (!lock) return std::unexpected(lock.error());
    const auto listed = list_bank(data_dir);
    const BankEntry* entry = listed ? find_bank_entry(*listed, name) : nullptr;
    if (!entry) return false;
    std::error_code error;
    const bool removed = std::filesystem::remove(entry->path, error);
    if (error) return std::unexpected(storage_io_error("delete", entry->path, platform::OsError{"delete", error.value()}));
    return removed;
}

std::string import_name(const bv_engine::PresetDocument& document, const std::filesystem::path& file) {
    const std::string_view named = bv_engine::trim_white_space(document.name);
    if (!named.empty()) return std::string(named);
    const std::string file_name = file.filename().string();
    if (!bv_engine::is_valid_utf8(file_name)) return std::string(IMPORTED_VOICE_NAME);
    if (file_name.ends_with(bv_engine::VOICE_FILE_EXTENSION)) return without_suffix(file_name, bv_engine::VOICE_FILE_EXTENSION);
    return without_suffix(file_name, ".json");
}

std::expected<ImportedVoice, bv_engine::StorageError> import_voice_file(const std::filesystem::path& data_dir,
                                                                        const std::filesystem::path& file,
                                                                        std::chrono::milliseconds lock_wait) {
    const auto document = read_voice_file(file);
    if (!document) return std::unexpected(document.error());
    auto rack = document->to_rack();
    if (!rack) return std::unexpected(rack.error());
    auto saved = bank_save(data_dir, import_name(*document, file), *rack, lock_wait);
    if (!saved) return std::unexpected(saved.error());
    return ImportedVoice{std::move(*saved), *rack};
}

std::expected<void, bv_engine::StorageError> write_voice_document(const std::filesystem::path& data_dir,
                                                                  const std::filesystem::path& target,
                                                                  const bv_engine::PresetDocument& document) {
    if (auto made = ensure_dir(bank_dir(data_dir)); !made) return made;
    return bv_engine::write_voice_file(target, document);
}

std::expected<void, bv_engine::StorageError> export_voice_file(const std::filesystem::path& data_dir,
                                                               const std::filesystem::path& target,
                                                               std::string_view voice_name,
                                                               std::string_view fallback_name,
                                                               const bv_engine::RackState& rack) {
    std::string_view name = bv_engine::trim_white_space(voice_name);
    if (name.empty()) name = fallback_name;
    return write_voice_document(data_dir, target, bv_engine::PresetDocument::from_rack(name, rack));
}

std::string lower_case(std::string_view text) {
    std::string out;
    icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), std::int32_t(std::min<std::size_t>(text.size(), INT32_MAX))))
        .toLower(icu::Locale::getRoot())
        .toUTF8String(out);
    return out;
}

}  // namespace brontavale::storage
