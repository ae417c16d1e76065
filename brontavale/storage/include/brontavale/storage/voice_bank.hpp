#pragma once
// The user voice bank: the voice files in the "presets" folder of the data
// directory, listed in name order; saving into it under the bank lock,
// finding, reading and deleting its voices; importing a voice file into it
// and exporting a rack to a file. The standalone program and the plug-in
// share the bank: saves and deletes of both are serialised by the exclusive
// lock ".bank.lock" in the data directory; listing and reading take no lock
// and rely on the atomic rename, so a reader sees the old file or the new
// one.
#include "bv_engine/presets.hpp"
#include "bv_engine/rack.hpp"
#include "bv_engine/storage_error.hpp"

#include <chrono>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brontavale::storage {

inline constexpr std::string_view BANK_FOLDER = "presets";
inline constexpr std::string_view BANK_LOCK_FILE = ".bank.lock";
// The message of a save that found the lock held for the whole bounded wait.
inline constexpr std::string_view BANK_BUSY = "the voice bank is busy in another program";
// How long a save or a delete waits for the bank lock.
inline constexpr std::chrono::milliseconds BANK_LOCK_WAIT{2000};
// The name of an imported voice whose file name is not text.
inline constexpr std::string_view IMPORTED_VOICE_NAME = "Imported Voice";

struct BankEntry {
    std::string name;  // the file name without ".bvpreset.json"
    std::filesystem::path path;
    bool operator==(const BankEntry&) const = default;
};

// The full Unicode lower case of a name (the root locale): the bank's
// case-blind comparisons and the browser's filter go by it.
std::string lower_case(std::string_view text);

// The bank folder of a data directory.
std::filesystem::path bank_dir(const std::filesystem::path& data_dir);
// The bank folder of data_home().
std::filesystem::path voice_folder();
// The file a voice of that name is saved in: the cleaned name and
// ".bvpreset.json" in the bank folder.
std::filesystem::path voice_file_path(const std::filesystem::path& data_dir, std::string_view name);

// The voice files of a folder, sorted by their lowercased names and then by
// the names themselves, byte by byte. Of names equal once lowercased only the
// first is listed ("Good-0" before "good-0"): a save of either spelling
// writes into that file, so they are one voice. Names that are not valid UTF-8, files
// without the exact extension, files larger than a voice may be (1 MiB) and
// anything but a regular file (or a link to one) are not voices. Fails with
// operation "list".
std::expected<std::vector<BankEntry>, bv_engine::StorageError> list_voice_files(const std::filesystem::path& folder);

// list_voice_files of the bank folder, read afresh.
std::expected<std::vector<BankEntry>, bv_engine::StorageError> list_bank(const std::filesystem::path& data_dir);

// The first entry whose name is exactly `name`.
const BankEntry* find_bank_entry(const std::vector<BankEntry>& entries, std::string_view name);

// Saves the rack as a user voice under the bank lock (a wait bounded by
// `lock_wait`: a holder that never lets go gives `Io` "lock" with BANK_BUSY)
// and gives the
// name it was saved under: the cleaned name, or the spelling of a bank voice
// equal to it in lowercase. Failures: `Io` "create" (the bank folder),
// "open" or "lock" (the lock file), "list", "encode", "save".
std::expected<std::string, bv_engine::StorageError> bank_save(const std::filesystem::path& data_dir,
                                                              std::string_view name, const bv_engine::RackState& rack,
                                                              std::chrono::milliseconds lock_wait = BANK_LOCK_WAIT);

// At start: the temporaries of voice saves a kill cut short, which the next
// save would otherwise be the first to remove.
void remove_stale_bank_temporaries(const std::filesystem::path& data_dir);

// The bank voice whose file is the name's file when both are lowercased,
// looked up in a fresh listing (the plug-in may have saved one meanwhile);
// nothing when there is none or the bank cannot be listed.
std::optional<std::string> find_existing_voice(const std::filesystem::path& data_dir, std::string_view name);

// Removes the file of the bank voice named exactly `name` under the bank lock,
// as a save holds it: true when it was removed, false when the bank holds no
// such voice; `Io` "open" or "lock" (BANK_BUSY) for the lock, "delete".
std::expected<bool, bv_engine::StorageError> delete_voice(const std::filesystem::path& data_dir, std::string_view name,
                                                          std::chrono::milliseconds lock_wait = BANK_LOCK_WAIT);

// The name an imported document is saved under: its "name" trimmed; else the
// file's name without ".bvpreset.json", else without ".json", else whole;
// IMPORTED_VOICE_NAME when the file name is not valid UTF-8.
std::string import_name(const bv_engine::PresetDocument& document, const std::filesystem::path& file);

struct ImportedVoice {
    std::string name;  // the name it was saved under in the bank
    bv_engine::RackState rack;
};

// Reads a chosen voice file (a regular file within the cap only) and saves
// it into the bank with bank_save under import_name; a voice of the same
// cleaned name, in any case, is replaced.
std::expected<ImportedVoice, bv_engine::StorageError> import_voice_file(
    const std::filesystem::path& data_dir, const std::filesystem::path& file,
    std::chrono::milliseconds lock_wait = BANK_LOCK_WAIT);

// Writes the document to `target` through the atomic writer, after creating
// the bank folder; `Io` "create", "encode" or "save".
std::expected<void, bv_engine::StorageError> write_voice_document(const std::filesystem::path& data_dir,
                                                                  const std::filesystem::path& target,
                                                                  const bv_engine::PresetDocument& document);

// Writes the rack to `target` as a voice document named by the voice name
// trimmed, or by the deliverable's `fallback_name` when that is empty.
std::expected<void, bv_engine::StorageError> export_voice_file(const std::filesystem::path& data_dir,
                                                               const std::filesystem::path& target,
                                                               std::string_view voice_name,
                                                               std::string_view fallback_name,
                                                               const bv_engine::RackState& rack);

// The bank as it is on disk now; a folder that cannot be listed is empty.
// The listing is kept between calls and made again only when the folder
// changed (another folder, or a new modification time), so a host walking a
// bank of thousands of voices name by name lists it once. Safe to call from
// any thread; the list returned never changes.
std::shared_ptr<const std::vector<BankEntry>> list_user_voices();

std::expected<bv_engine::PresetDocument, bv_engine::StorageError> read_voice_file(const std::filesystem::path& path);

}  // namespace brontavale::storage
