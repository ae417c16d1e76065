#include "bv_storage/voice_bank.hpp"

#include "bv_engine/voice_files.hpp"
#include "bv_storage/data_dir.hpp"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <mutex>
#include <optional>
#include <system_error>

#include <sys/stat.h>
#include <time.h>

namespace bv_storage {
namespace {

std::string lowercase(const std::string& text) {
    std::string out;
    icu::UnicodeString::fromUTF8(text).toLower(icu::Locale::getRoot()).toUTF8String(out);
    return out;
}

// What tells one state of the folder from another: the folder itself and the
// time its list of names last changed.
struct FolderStamp {
    dev_t device = 0;
    ino_t inode = 0;
    timespec mtime{};
    bool operator==(const FolderStamp& o) const {
        return device == o.device && inode == o.inode && mtime.tv_sec == o.mtime.tv_sec && mtime.tv_nsec == o.mtime.tv_nsec;
    }
};

std::optional<FolderStamp> folder_stamp(const std::filesystem::path& folder) {
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return std::nullopt;
    return FolderStamp{st.st_dev, st.st_ino, st.st_mtim};
}

// File systems stamp changes with a coarse clock (a timer tick, or whole
// seconds), so two changes close together can leave one modification time. A
// listing taken while the folder's time is that recent may miss the second
// change and is made again on the next call; one taken later is kept.
bool is_settled(const timespec& mtime) {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return now.tv_sec - mtime.tv_sec > 2;
}

struct ListingCache {
    std::filesystem::path folder;
    FolderStamp stamp;
    bool trusted = false;
    std::shared_ptr<const std::vector<BankEntry>> entries;
};

}  // namespace

std::filesystem::path voice_folder() { return data_home() / "presets"; }

std::expected<std::vector<BankEntry>, bv_engine::StorageError> list_voice_files(const std::filesystem::path& folder) {
    std::error_code error;
    std::filesystem::directory_iterator it(folder, error);
    const auto failure = [&](const std::error_code& e) {
        return std::unexpected(bv_engine::StorageError::io("list", folder.string(), e.message()));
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
        std::string name = file_name.substr(0, file_name.size() - extension.size());
        std::string key = lowercase(name);
        found.push_back({std::move(key), BankEntry{std::move(name), it->path()}});
    }
    if (error) return failure(error);
    std::stable_sort(found.begin(), found.end(), [](const Keyed& a, const Keyed& b) {
        if (a.key != b.key) return a.key < b.key;
        return a.entry.name < b.entry.name;
    });
    std::vector<BankEntry> entries;
    entries.reserve(found.size());
    for (Keyed& k : found) entries.push_back(std::move(k.entry));
    return entries;
}

std::shared_ptr<const std::vector<BankEntry>> list_user_voices() {
    static std::mutex mutex;
    static ListingCache cache;
    const std::filesystem::path folder = voice_folder();
    const std::lock_guard lock(mutex);
    const auto stamp = folder_stamp(folder);
    if (!stamp) {
        cache = {};
        return std::make_shared<const std::vector<BankEntry>>();
    }
    if (cache.entries && cache.trusted && cache.folder == folder && cache.stamp == *stamp) return cache.entries;
    auto listed = list_voice_files(folder);
    cache.folder = folder;
    cache.stamp = *stamp;
    cache.trusted = is_settled(stamp->mtime);
    cache.entries = std::make_shared<const std::vector<BankEntry>>(listed ? std::move(*listed) : std::vector<BankEntry>{});
    return cache.entries;
}

std::expected<bv_engine::PresetDocument, bv_engine::StorageError> read_voice_file(const std::filesystem::path& path) {
    return bv_engine::read_voice_file(path);
}

}  // namespace bv_storage
