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
#include <functional>
#include <optional>
#include <span>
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

// An open descriptor of any kind, closed at destruction.
class OwnedFd {
public:
    OwnedFd() = default;
    explicit OwnedFd(int fd) : fd_(fd) {}
    OwnedFd(OwnedFd&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    OwnedFd& operator=(OwnedFd&& other) noexcept;
    OwnedFd(const OwnedFd&) = delete;
    OwnedFd& operator=(const OwnedFd&) = delete;
    ~OwnedFd();

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    // Gives up ownership: the descriptor stays open and is the caller's.
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }

private:
    int fd_ = -1;
};

// A folder held open. Operations made relative to it (the *_at functions)
// reach that folder even when a link is swapped into its path meanwhile, and
// with links refused at each name they cannot be sent anywhere else.
class DirFd {
public:
    DirFd() = default;

    // Takes over an open descriptor of a folder.
    static DirFd adopt(int fd) { return DirFd(fd); }
    int get() const { return fd_.get(); }
    bool valid() const { return fd_.valid(); }

private:
    explicit DirFd(int fd) : fd_(fd) {}
    OwnedFd fd_;
};


using BlockHandler = std::function<void(std::span<const std::byte>)>;

// Reads the regular file at `path` in 64 KiB blocks through one buffer,
// handing each to `on_block`, once it is known to hold exactly `size` bytes.
// A link at `path` is refused (step "open", ELOOP) and a FIFO never waited
// for; anything but a regular file is step "stat" (EISDIR or EINVAL), another
// size step "stat" EFBIG, and a file whose length changes while it is read
// step "read" EIO.
std::expected<void, OsError> read_file_blocks(const std::filesystem::path& path, std::uint64_t size,
                                              const BlockHandler& on_block);

// The same read, copying the blocks into a new memory file that is then
// sealed against every change (write, grow, shrink, new seals). What the
// caller checked in the blocks is then exactly what any later reader or exec
// of the copy gets, whatever happens to the file afterwards. The copy is
// close-on-exec; pass it to a child on purpose. Further steps "create",
// "write", "seal".
std::expected<OwnedFd, OsError> sealed_copy(const std::filesystem::path& path, std::uint64_t size,
                                            const BlockHandler& on_block);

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

// unlink(): removes a name that is not a folder (a link itself, never its
// target). False when nothing was there; step "remove" otherwise.
std::expected<bool, OsError> remove_file(const std::filesystem::path& path);

// What tells one state of a folder from another: the folder itself (device
// and inode) and the time its list of names last changed.
struct FolderStamp {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t mtime_seconds = 0;  // since the epoch, the system clock's
    std::int64_t mtime_nanoseconds = 0;
    bool operator==(const FolderStamp&) const = default;
};

// The stamp of the folder at `path` (links followed); none when it is no folder.
std::optional<FolderStamp> folder_stamp(const std::filesystem::path& path);

// Whether the file or folder at `path` (links followed: what would be read)
// belongs to this user or to root and nobody else may write it; false when
// it cannot be looked at.
bool owned_safely(const std::filesystem::path& path);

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
    // The mode the file gets when committed, whatever it replaced.
    std::optional<unsigned> final_mode;
    // The temporary's name: this prefix and six random characters. Empty:
    // the target's name with its last extension replaced by "writing", and
    // "-" (see is_writing_temporary).
    std::string temporary_prefix;
};

// A file written in place of `target` so that a crash or power cut leaves
// either the old or the new contents, never a mix: a unique O_EXCL temporary
// beside the target, streamed to, then on commit fsynced, renamed over the
// target and the folder fsynced. A link at the target is replaced, never
// written through. A temporary that is not committed, or whose commit fails,
// is removed, so no failure leaves one behind.
class AtomicFile {
public:
    AtomicFile(AtomicFile&& other) noexcept;
    AtomicFile& operator=(AtomicFile&& other) noexcept;
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;
    ~AtomicFile();

    // Step "create".
    static std::expected<AtomicFile, OsError> create(const std::filesystem::path& target,
                                                     const AtomicWriteOptions& options = {});

    const std::filesystem::path& temporary() const { return temporary_; }

    // Appends all of `bytes` (step "write").
    std::expected<void, OsError> write(std::string_view bytes);
    std::expected<void, OsError> write(std::span<const std::byte> bytes) {
        return write(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    }

    // Steps "write" (the mode or the close), "sync", "rename", "sync folder".
    // Only a failure of the last leaves the new file in place.
    std::expected<void, OsError> commit();

private:
    AtomicFile() = default;
    void discard() noexcept;

    int fd_ = -1;
    std::filesystem::path target_;
    std::filesystem::path temporary_;
    std::optional<unsigned> final_mode_;
};

// The whole-buffer form: create, write and commit.
std::expected<void, OsError> write_file_atomically(const std::filesystem::path& target,
                                                   std::string_view bytes,
                                                   const AtomicWriteOptions& options = {});

// Whether `name` is a temporary of the default naming above:
// "<stem>.writing-" or ".writing-", then six characters of [A-Za-z0-9].
bool is_writing_temporary(std::string_view name);

// Whether `name` is a temporary of the default naming written for `target`.
bool is_writing_temporary_of(std::string_view name, const std::filesystem::path& target);

// Whether `name` is `prefix` followed by exactly `random_chars` characters of
// [A-Za-z0-9], as create_unique_temporary names them.
bool is_unique_temporary(std::string_view name, std::string_view prefix, int random_chars = 6);

// How old a temporary must be before it counts as left by a crash: no write
// of ours stays open that long.
inline constexpr std::chrono::seconds STALE_TEMPORARY_AGE{60};

// Removes from `dir` the regular files whose names `ours` accepts and that
// nothing has changed for `age`: temporaries a killed writer left behind.
// Call it holding the lock that guards the folder's writers, so a running
// writer's temporary is never taken; the age covers one that holds no lock.
// Links, folders and every other name are left alone; failures are ignored
// (the next call tries again). Gives how many were removed.
std::size_t remove_stale_temporaries(const std::filesystem::path& dir,
                                     const std::function<bool(std::string_view)>& ours,
                                     std::chrono::seconds age = STALE_TEMPORARY_AGE);

// Creates `dir` and any missing parents with `mode` (less the umask); an
// existing folder is fine, anything else at the path is an error (step "mkdir").
std::expected<void, OsError> ensure_dir(const std::filesystem::path& dir, unsigned mode = 0755);

// ensure_dir with mode 0700, then the folder itself must be a folder (not a
// link) owned by this user that no one else may enter: an existing one made
// or loosened by someone else is refused (step "mkdir", EACCES), never used.
std::expected<void, OsError> ensure_private_dir(const std::filesystem::path& dir);

// fsync() of a folder, so a rename inside it is durable (step "sync folder").
std::expected<void, OsError> sync_dir(const std::filesystem::path& dir);

}  // namespace platform
