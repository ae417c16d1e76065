/*
 * Answers voice requests by calling the storage functions on one data folder, with the factory
 * voices taken from the engine. Most calls pass straight through and hand storage's result back;
 * resolving a voice is the one with several steps of its own. No listing is kept between calls, so
 * each request sees the folder as it is at that moment.
 */
#include "brontavale/state/bank_store.hpp"

#include "brontavale/storage/folder_opener.hpp"
#include "brontavale/storage/voice_bank.hpp"

#include <utility>

namespace brontavale {

// The lock wait goes to saving, deleting and importing, the calls that change the bank's voices;
// listing, lookup and export are called without it.
BankVoiceStore::BankVoiceStore(std::filesystem::path data_dir, std::string export_fallback_name,
                               std::chrono::milliseconds lock_wait)
    : data_dir_(std::move(data_dir)), export_fallback_name_(std::move(export_fallback_name)), lock_wait_(lock_wait) {}

std::vector<std::string> BankVoiceStore::list_bank() {
    std::vector<std::string> names;
    const auto listed = brontavale::storage::list_bank(data_dir_);
    // A failed listing gives the same empty result as an empty bank, so callers cannot tell the
    // two apart.
    if (!listed) return names;
    names.reserve(listed->size());
    for (const brontavale::storage::BankEntry& entry : *listed) names.push_back(entry.name);
    return names;
}

std::expected<std::string, bv_engine::StorageError> BankVoiceStore::bank_save(std::string_view name,
                                                                              const bv_engine::RackState& rack) {
    return brontavale::storage::bank_save(data_dir_, name, rack, lock_wait_);
}

std::optional<std::string> BankVoiceStore::find_existing_voice(std::string_view name) {
    return brontavale::storage::find_existing_voice(data_dir_, name);
}

// A factory voice comes from the engine without touching the folder. A user voice is listed,
// found, read and converted, and the first step that fails decides the notice.
std::expected<ResolvedVoice, std::string> BankVoiceStore::resolve_voice(std::string_view name,
                                                                        bv_engine::BankKind bank) {
    const std::string shown(name);
    if (bank == bv_engine::BankKind::Factory) {
        // A factory name that is not found ends here; the bank is not tried, even if it holds a
        // voice of that name.
        if (auto rack = bv_engine::factory_voice_rack(name)) return ResolvedVoice{*rack, shown};
        return std::unexpected("No factory voice named " + shown);
    }
    const auto listed = brontavale::storage::list_bank(data_dir_);
    // The entry is looked up in the listing, which therefore has to stay alive until the return
    // below. A failed listing and an absent name both leave null and share one notice.
    const brontavale::storage::BankEntry* entry = listed ? brontavale::storage::find_bank_entry(*listed, name) : nullptr;
    if (!entry) return std::unexpected("The file for " + shown + " is no longer in the folder");
    // Reading and converting fail with the same wording, the storage error's text put after the
    // voice's name.
    const auto failed = [&](const bv_engine::StorageError& error) {
        return std::unexpected("Could not open " + shown + ": " + bv_engine::preset_error_text(error));
    };
    const auto document = brontavale::storage::read_voice_file(entry->path);
    if (!document) return failed(document.error());
    // A file that could be read may still hold a document that makes no rack, so the conversion
    // has its own check.
    const auto rack = document->to_rack();
    if (!rack) return failed(rack.error());
    // The name given back is the bank entry's, which need not be the text the caller passed.
    return ResolvedVoice{*rack, entry->name};
}

std::expected<bool, bv_engine::StorageError> BankVoiceStore::delete_voice(std::string_view name) {
    return brontavale::storage::delete_voice(data_dir_, name, lock_wait_);
}

std::expected<ImportedVoice, bv_engine::StorageError> BankVoiceStore::import_voice_file(
    const std::filesystem::path& path) {
    return brontavale::storage::import_voice_file(data_dir_, path, lock_wait_);
}

std::expected<void, bv_engine::StorageError> BankVoiceStore::export_voice_file(const std::filesystem::path& path,
                                                                               std::string_view voice_name,
                                                                               const bv_engine::RackState& rack) {
    // The fallback name was fixed at construction, so callers pass only the voice's own name, even
    // when it is empty.
    return brontavale::storage::export_voice_file(data_dir_, path, voice_name, export_fallback_name_, rack);
}

std::expected<void, bv_engine::StorageError> BankVoiceStore::open_voice_folder() {
    return brontavale::storage::open_voice_folder(data_dir_);
}

}  // namespace brontavale
