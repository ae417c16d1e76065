#pragma once
// The user voice bank: the voice files in the "presets" folder of the data
// directory, listed in name order, and reading one of them.
#include "bv_engine/presets.hpp"
#include "bv_engine/storage_error.hpp"

#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace bv_storage {

struct BankEntry {
    std::string name;  // the file name without ".bvpreset.json"
    std::filesystem::path path;
    bool operator==(const BankEntry&) const = default;
};

std::filesystem::path voice_folder();

// The voice files of a folder, sorted by their lowercased names and then by
// the names themselves, byte by byte. Names that are not valid UTF-8, files
// without the exact extension and anything but a regular file (or a link to
// one) are not voices.
std::expected<std::vector<BankEntry>, bv_engine::StorageError> list_voice_files(const std::filesystem::path& folder);

// The bank as it is on disk now; a folder that cannot be listed is empty.
// The listing is kept between calls and made again only when the folder
// changed (another folder, or a new modification time), so a host walking a
// bank of thousands of voices name by name lists it once. Safe to call from
// any thread; the list returned never changes.
std::shared_ptr<const std::vector<BankEntry>> list_user_voices();

std::expected<bv_engine::PresetDocument, bv_engine::StorageError> read_voice_file(const std::filesystem::path& path);

}  // namespace bv_storage
