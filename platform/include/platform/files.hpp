// Files and locks: the few file-system operations the program, the plug-in
// and the updater share. Nothing above this layer calls open/flock/rename
// itself, so every caller gets the same bounded waits, the same refusal of
// FIFOs and devices, and the same crash-safe replacement of a file.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// A failed system call: the step that failed ("lock", "open", "create",
// "write", "sync", "rename", "read", ...) and its errno.
struct OsError {
    std::string step;
    int code = 0;

    // "<strerror text> (os error N)", the form the notices show.
    std::string text() const;
    bool operator==(const OsError&) const = default;
};

// A folder held open. Operations made relative to it (the *_at functions)
// reach that folder even when a link is swapped into its path meanwhile, and
// with links refused at each name they cannot be sent anywhere else.
class DirFd {
public:
    DirFd() = default;
    DirFd(DirFd&& other) noexcept;
    DirFd& operator=(DirFd&& other) noexcept;
    DirFd(const DirFd&) = delete;
    DirFd& operator=(const DirFd&) = delete;
    ~DirFd();

    // Takes over an open descriptor of a folder.
    static DirFd adopt(int fd) { return DirFd(fd); }
    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }

private:
    explicit DirFd(int fd) : fd_(fd) {}
    int fd_ = -1;
};

// Opens a folder (O_DIRECTORY). With `follow_links` false a link at the last
// component is refused (ELOOP or ENOTDIR, step "open").
std::expected<DirFd, OsError> open_dir(const std::filesystem::path& path, bool follow_links = true);

// Opens the folder `name` inside `dir`, never following a link at `name`.
std::expected<DirFd, OsError> open_dir_at(const DirFd& dir, const std::string& name);

// What a name inside a folder is, without following a link (lstat).
enum class EntryKind : std::uint8_t { Missing, Folder, Regular, Link, Other };
std::expected<EntryKind, OsError> entry_kind_at(const DirFd& dir, const std::string& name);

// mkdirat (step "mkdir"); an existing entry is EEXIST.
std::expected<void, OsError> make_dir_at(const DirFd& dir, const std::string& name, unsigned mode = 0755);

// renameat within one folder (step "rename").
std::expected<void, OsError> rename_at(const DirFd& dir, const std::string& from, const std::string& to);

// A new file `name` in `dir` (O_EXCL, never through a link) holding `bytes`,
// fsynced before it is closed (steps "create", "write", "sync").
std::expected<void, OsError> write_new_file_at(const DirFd& dir, const std::string& name, std::string_view bytes,
                                               unsigned mode = 0644);

// The names in a folder, without "." and ".." (step "list").
std::expected<std::vector<std::string>, OsError> list_dir(const DirFd& dir);

// fsync() of an open folder (step "sync folder").
std::expected<void, OsError> sync_dir(const DirFd& dir);

// An exclusive advisory lock on a lock file, held until destruction.
// flock() rather than fcntl() locks: flock excludes two descriptors of one
// process (two plug-in instances in one host) and is not dropped when some
// other descriptor of the same file is closed.
class FileLock {
public:
    FileLock() = default;
    FileLock(FileLock&& other) noexcept;
    FileLock& operator=(FileLock&& other) noexcept;
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    ~FileLock();

    bool held() const { return fd_ >= 0; }
    void release();

private:
    explicit FileLock(int fd) : fd_(fd) {}
    friend struct LockOpener;
    int fd_ = -1;
};

// Opens (creating, mode 0600) `lock_path` with O_RDWR|O_CREAT|O_CLOEXEC|O_NOFOLLOW
// and takes flock(LOCK_EX|LOCK_NB), retrying about every `retry` for at most
// `max_wait`. A holder that never lets go gives OsError{"lock", EWOULDBLOCK}
// after the bound instead of freezing the caller. max_wait 0 tries once.
// The wait is fair: a waiter first takes the turn (an open-file-description
// lock on the same file), which a holder that lets go must also take before
// it can lock again, so the waiter is next.
std::expected<FileLock, OsError> lock_file(const std::filesystem::path& lock_path,
                                           std::chrono::milliseconds max_wait = std::chrono::seconds(2),
                                           std::chrono::milliseconds retry = std::chrono::milliseconds(50));

// The same for the lock file `name` inside `dir`; a link there is refused
// (ELOOP, step "open").
std::expected<FileLock, OsError> lock_file_at(const DirFd& dir, const std::string& name,
                                              std::chrono::milliseconds max_wait = std::chrono::seconds(2),
                                              std::chrono::milliseconds retry = std::chrono::milliseconds(50));

enum class ReadErrorKind {
    NotFound,    // ENOENT (also a dangling link)
    NotRegular,  // a folder, FIFO, socket or device (also through a link)
    TooLarge,    // more than the cap
    Os,          // any other failure; `os` holds it
};

struct ReadError {
    ReadErrorKind kind = ReadErrorKind::Os;
    OsError os;  // step "open", "stat" or "read" and errno (EFBIG for TooLarge)
    std::size_t cap = 0;  // the read's cap, named by the TooLarge text

    std::string text() const;
};

// Caps for the bounded reads.
inline constexpr std::size_t SMALL_RECORD_CAP = 64 * 1024;
inline constexpr std::size_t DOCUMENT_CAP = 1024 * 1024;  // settings and voices

// Reads a whole regular file of at most `cap` bytes. The open is non-blocking
// (a FIFO never blocks), the type is checked with fstat on the descriptor that
// was opened (a link swapped in between cannot redirect the read), and reading
// stops one byte past the cap, so /dev/zero or a growing file cannot exhaust
// memory. Links are followed only when `follow_links`.
std::expected<std::string, ReadError> read_regular_file(const std::filesystem::path& path,
                                                        std::size_t cap,
                                                        bool follow_links = true);

// The same for `name` inside `dir`.
std::expected<std::string, ReadError> read_regular_file_at(const DirFd& dir, const std::string& name,
                                                           std::size_t cap, bool follow_links = true);

// A freshly created file with a unique name in `dir`: prefix followed by
// `random_chars` characters of [A-Za-z0-9] from getrandom(), opened
// O_WRONLY|O_CREAT|O_EXCL|O_CLOEXEC|O_NOFOLLOW with `mode` (less the umask).
struct TempFile {
    int fd = -1;
    std::filesystem::path path;
};
std::expected<TempFile, OsError> create_unique_temporary(const std::filesystem::path& dir,
                                                         std::string_view prefix,
                                                         int random_chars = 6,
                                                         unsigned mode = 0600);

// `count` random characters of [A-Za-z0-9] from the system's generator.
std::string random_name_chars(int count);

struct AtomicWriteOptions {
    // Mode of a new file, less the umask. A file that is replaced keeps its
    // own mode instead (a 0600 file is never widened).
    unsigned new_file_mode = 0666;
};

// Replaces `target` with `bytes` so that a crash or power cut leaves either the
// old or the new contents, never a mix: a unique O_EXCL temporary beside the
// target, write, fsync, rename over the target, fsync the folder. A link at the
// target is replaced, never written through. On failure the temporary is
// removed and the error names the step ("create", "write", "sync", "rename",
// "sync folder").
std::expected<void, OsError> write_file_atomically(const std::filesystem::path& target,
                                                   std::string_view bytes,
                                                   const AtomicWriteOptions& options = {});

// Creates `dir` and any missing parents with `mode` (less the umask); an
// existing folder is fine, anything else at the path is an error (step "mkdir").
std::expected<void, OsError> ensure_dir(const std::filesystem::path& dir, unsigned mode = 0755);

// fsync() of a folder, so a rename inside it is durable (step "sync folder").
std::expected<void, OsError> sync_dir(const std::filesystem::path& dir);

}  // namespace platform
