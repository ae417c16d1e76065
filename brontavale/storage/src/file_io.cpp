/*
 * Wraps the platform's file calls so that their OS errors come back as StorageError values naming
 * the operation and the path. Writers take lock_storage first and hold the returned lock while
 * they read and replace files. The clean-up at start uses the same lock file, but gives up quietly
 * when it is busy.
 */
#include "brontavale/storage/file_io.hpp"

#include <cerrno>

namespace brontavale::storage {

bv_engine::StorageError storage_io_error(std::string_view operation, const std::filesystem::path& path,
                                         const platform::OsError& error) {
    return bv_engine::StorageError::io(operation, path.string(), error.text());
}

// Looks without the lock first, so a directory with nothing to remove, or one that cannot be
// listed, never touches the lock file.
void remove_stale_temporaries_at_start(const std::filesystem::path& dir, const std::filesystem::path& lock_path,
                                       const std::function<bool(std::string_view)>& ours) {
    std::error_code error;
    bool any = false;
    for (std::filesystem::directory_iterator it(dir, error), end; !error && it != end; it.increment(error)) {
        if (ours(it->path().filename().string())) {
            any = true;
            break;
        }
    }
    if (!any) return;
    // A zero wait keeps start-up from stalling; whoever holds the lock may be writing one of these
    // temporaries right now.
    const auto lock = platform::lock_file(lock_path, std::chrono::milliseconds(0));
    if (!lock) return;
    platform::remove_stale_temporaries(dir, ours);
}

std::expected<platform::FileLock, bv_engine::StorageError> lock_storage(const std::filesystem::path& lock_path,
                                                                        std::string_view busy_text,
                                                                        std::chrono::milliseconds max_wait) {
    auto lock = platform::lock_file(lock_path, max_wait);
    if (lock) return std::move(*lock);
    const platform::OsError& error = lock.error();
    // Failing to open the lock file is told apart from failing to get the lock; busy_text replaces
    // the OS text for EWOULDBLOCK alone, and an empty one keeps the OS text.
    if (error.step == "open") return std::unexpected(storage_io_error("open", lock_path, error));
    if (error.code == EWOULDBLOCK && !busy_text.empty()) {
        return std::unexpected(bv_engine::StorageError::io("lock", lock_path.string(), busy_text));
    }
    return std::unexpected(storage_io_error("lock", lock_path, error));
}

std::expected<void, bv_engine::StorageError> ensure_dir(const std::filesystem::path& dir) {
    if (auto made = platform::ensure_dir(dir); !made) return std::unexpected(storage_io_error("create", dir, made.error()));
    return {};
}

std::expected<void, bv_engine::StorageError> write_file_atomically(const std::filesystem::path& target,
                                                                   std::string_view bytes) {
    const std::filesystem::path parent = target.parent_path();
    // A bare file name has an empty parent path, which stands for the current directory.
    if (auto made = ensure_dir(parent.empty() ? std::filesystem::path(".") : parent); !made) return made;
    if (auto written = platform::write_file_atomically(target, bytes); !written) {
        return std::unexpected(storage_io_error("save", target, written.error()));
    }
    return {};
}

}  // namespace brontavale::storage
