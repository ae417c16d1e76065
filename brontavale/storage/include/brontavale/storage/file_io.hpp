#pragma once
// File operations of the application's storage, their failures as the
// storage error the notices show. Settings, voice files and exports all
// write through write_file_atomically.
#include "bv_engine/storage_error.hpp"
#include "platform/files.hpp"

#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <string_view>

namespace brontavale::storage {

// "could not <operation> `<path>`: <system message>".
bv_engine::StorageError storage_io_error(std::string_view operation, const std::filesystem::path& path,
                                         const platform::OsError& error);

// Takes the exclusive lock file, waiting at most `max_wait`. A failure
// to open it is operation "open"; a failure to lock it is operation "lock",
// with `busy_text` as the message when given and another holder kept the
// lock for the whole wait.
std::expected<platform::FileLock, bv_engine::StorageError> lock_storage(const std::filesystem::path& lock_path,
                                                                        std::string_view busy_text = {},
                                                                        std::chrono::milliseconds max_wait = std::chrono::seconds(2));

// At start: removes the temporaries `ours` accepts in `dir` that a killed
// writer left (the age rule of platform::remove_stale_temporaries), under
// the writers' lock at `lock_path`. The lock is taken only when such a name
// is there, and only when it is free at once: its holder is writing now and
// cleans up itself. Failures are the next call's to retry.
void remove_stale_temporaries_at_start(const std::filesystem::path& dir, const std::filesystem::path& lock_path,
                                       const std::function<bool(std::string_view)>& ours);

// Creates the folder and its missing parents; fails with operation "create".
std::expected<void, bv_engine::StorageError> ensure_dir(const std::filesystem::path& dir);

// Creates the target's folder, then replaces the target so that a crash
// leaves the old or the new contents (a unique temporary beside it, synced,
// renamed over it). A failure of the write itself is operation "save" on the
// target, and no temporary is left behind.
std::expected<void, bv_engine::StorageError> write_file_atomically(const std::filesystem::path& target,
                                                                   std::string_view bytes);

}  // namespace brontavale::storage
