/*
 * Answers the voice store's calls with errors built on the spot. Calls that act on the bank name
 * the stored folder in their error, while import and export name the caller's file. Resolving a
 * voice returns plain text instead of a storage error.
 */
#include "shell/stand_ins.hpp"

namespace brontavale {
namespace {

// The result converts to an `expected` of any value type with this error, so one helper serves the
// string, bool and void returns below.
std::unexpected<bv_engine::StorageError> unavailable(std::string_view operation, const std::filesystem::path& path) {
    return std::unexpected(bv_engine::StorageError::io(operation, path.string(), VOICE_BANK_UNAVAILABLE));
}

}  // namespace

std::expected<std::string, bv_engine::StorageError> UnavailableVoiceStore::bank_save(std::string_view,
                                                                                     const bv_engine::RackState&) {
    return unavailable("save", folder_);
}

// For the name "Lead" the text is "Could not open Lead: the voice bank is not available in this
// build".
std::expected<ResolvedVoice, std::string> UnavailableVoiceStore::resolve_voice(std::string_view name,
                                                                               bv_engine::BankKind) {
    return std::unexpected("Could not open " + std::string(name) + ": " + std::string(VOICE_BANK_UNAVAILABLE));
}

// Returns an error, not a `false` value.
std::expected<bool, bv_engine::StorageError> UnavailableVoiceStore::delete_voice(std::string_view) {
    return unavailable("delete", folder_);
}

std::expected<ImportedVoice, bv_engine::StorageError> UnavailableVoiceStore::import_voice_file(
    const std::filesystem::path& path) {
    return unavailable("read", path);
}

std::expected<void, bv_engine::StorageError> UnavailableVoiceStore::export_voice_file(const std::filesystem::path& path,
                                                                                      std::string_view,
                                                                                      const bv_engine::RackState&) {
    return unavailable("save", path);
}

std::expected<void, bv_engine::StorageError> UnavailableVoiceStore::open_voice_folder() {
    return unavailable("open", folder_);
}

}  // namespace brontavale
