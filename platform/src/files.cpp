/*
 * Wraps the POSIX file calls used for locking, capped reading, atomic replacement, folder upkeep
 * and sealed in-memory copies, and turns errno into an error that names the failing step.
 * Descriptors sit in move-only owners where -1 means none, so leaving a scope closes them. A
 * replacement goes through a temporary beside its target: create it, write to it, commit it, and a
 * file dropped before the commit removes its temporary. The helpers that make temporary names and
 * those that recognise them share one alphabet and one prefix rule, which lets a later cleanup
 * find strays. Many calls come in two forms, by path or relative to an open folder, over one
 * shared body.
 */
#include "platform/files.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <random>
#include <thread>
#include <utility>

namespace platform {
namespace {

// Random names are drawn from these 62 characters and is_unique_temporary accepts no others, so a
// change here also changes which strays are recognised. The redraw limit in random_name_chars
// depends on the count as well.
constexpr std::string_view NAME_CHARS = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

std::unexpected<OsError> os_failure(std::string_view step, int code) { return std::unexpected(OsError{std::string(step), code}); }

// A bare name such as "a.json" has an empty parent, which open would refuse; "." stands for the
// same folder.
std::filesystem::path parent_or_dot(const std::filesystem::path& path) {
    const std::filesystem::path parent = path.parent_path();
    return parent.empty() ? std::filesystem::path(".") : parent;
}

// Writes everything or gives the errno of the failing write.
int write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        // A write may take less than it was given: if 4 of 10 bytes went out, the next round sends
        // the remaining 6.
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return 0;
}

// The temporary's prefix: the target's name with its last extension replaced
// by "writing", so a stray one is recognisable beside its target and never
// matches the target's own pattern (".bvpreset.json", ".json").
std::string temporary_prefix(const std::filesystem::path& target) {
    std::filesystem::path name = target.filename();
    // Only the last extension goes: "a.bvpreset.json" gives "a.bvpreset.writing-", and a name
    // without an extension gets ".writing-" appended.
    name.replace_extension("writing");
    std::string prefix = name.string() + "-";
    // A name near the limit would make the temporary fail where the target
    // itself could be written.
    constexpr std::size_t RANDOM_CHARS = 6;
    // With a NAME_MAX of 255, a prefix of 249 bytes still fits with its 6 random characters; from
    // 250 on the short common prefix is used.
    if (prefix.size() + RANDOM_CHARS > NAME_MAX) prefix = ".writing-";
    return prefix;
}

}  // namespace

std::string OsError::text() const {
    char buffer[256] = {};
    // GNU strerror_r may return a static text instead of filling the buffer.
    const char* message = ::strerror_r(code, buffer, sizeof buffer);
    // Code 2, for example, reads "No such file or directory (os error 2)". The text is copied
    // here, before the local buffer goes away.
    return std::string(message) + " (os error " + std::to_string(code) + ")";
}

std::string ReadError::text() const {
    switch (kind) {
        case ReadErrorKind::NotRegular: return "not a regular file";
        case ReadErrorKind::TooLarge:
            // A cap of 0 is taken as not known, and the text then leaves the number out.
            return cap ? "the file is larger than " + std::to_string(cap) + " bytes" : "the file is too large";
        case ReadErrorKind::NotFound:
        case ReadErrorKind::Os: break;
    }
    return os.text();
}

// The source is set to -1 so that its destructor does not close the descriptor, which would drop
// the lock under the new owner.
FileLock::FileLock(FileLock&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }

// Whatever lock this object held is released before the other is taken over. Without the self
// check, assigning an object to itself would release its own lock.
FileLock& FileLock::operator=(FileLock&& other) noexcept {
    if (this != &other) {
        release();
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

FileLock::~FileLock() { release(); }

void FileLock::release() {
    // Closing the only descriptor of the open file drops the flock.
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

namespace {

// The turn: an open-file-description lock over the whole file, beside the
// flock that is the lock proper (Linux keeps the two kinds apart). Whoever
// holds the turn is the next to take the lock; a holder that lets go and at
// once wants it again must first wait for the turn, so a waiter is never
// starved however quickly the holder comes back.
int set_turn(int fd, short type) {
    // The braces zero l_pid, which the kernel requires for open-file-description locks. Start 0
    // with length 0 covers the file to its end, however large it grows.
    struct flock turn {};
    turn.l_type = type;
    turn.l_whence = SEEK_SET;
    turn.l_start = 0;
    turn.l_len = 0;
    for (;;) {
        if (::fcntl(fd, F_OFD_SETLK, &turn) == 0) return 0;
        // A turn held elsewhere may be reported as EACCES or EAGAIN. Both leave here as
        // EWOULDBLOCK, which has the value of EAGAIN on Linux and is the one code the waiting loop
        // retries.
        if (errno != EINTR) return errno == EACCES ? EWOULDBLOCK : errno;
    }
}

int try_flock(int fd) {
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return 0;
        if (errno != EINTR) return errno;
    }
}

// Between half the retry and the whole of it: waiters that started together
// drift apart instead of probing in step.
std::chrono::steady_clock::duration jittered(std::chrono::milliseconds retry) {
    thread_local std::minstd_rand random{std::random_device{}()};
    const auto whole = std::chrono::duration_cast<std::chrono::microseconds>(retry).count();
    // A retry of 100 ms gives a pause between 50000 and 100000 microseconds. The generator is per
    // thread, so threads neither share its state nor need a lock around it.
    std::uniform_int_distribution<long long> pick(whole / 2, whole);
    return std::chrono::microseconds(pick(random));
}

}  // namespace

// Opens and locks a lock file relative to a folder descriptor (AT_FDCWD for
// a path); the one place FileLock descriptors are made.
struct LockOpener {
    static std::expected<FileLock, OsError> open(int dir_fd, const char* name, std::chrono::milliseconds max_wait,
                                                 std::chrono::milliseconds retry) {
        // The file is created when absent and never truncated, and it stays behind when the lock
        // is released. O_CLOEXEC matters for the lock itself: a started program that inherited the
        // descriptor would keep the flock held after this process closed its own.
        const int fd = ::openat(dir_fd, name, O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) return os_failure("open", errno);
        using Clock = std::chrono::steady_clock;
        // One deadline covers both the turn and the lock, so the two waits together stay within
        // max_wait. A negative wait counts as 0, which still allows one try of each step.
        const auto deadline = Clock::now() + std::max(max_wait, std::chrono::milliseconds(0));
        // A retry of 0 would make the loop spin without sleeping.
        const auto pause = std::max(retry, std::chrono::milliseconds(1));
        const auto fail = [fd](int error) {
            ::close(fd);  // drops the turn as well
            return os_failure("lock", error);
        };
        // Each step is retried until the deadline: first the turn, then,
        // holding it, the lock.
        const auto wait_for = [&](auto step) -> int {
            for (;;) {
                // The step runs before the clock is looked at, and the sleep is cut to the time
                // left. With 30 ms to go and a pause of 75 ms, it sleeps 30 ms and tries once more
                // before giving up. Errors other than EWOULDBLOCK end the wait at once.
                const int error = step();
                if (error != EWOULDBLOCK) return error;
                const auto now = Clock::now();
                if (now >= deadline) return EWOULDBLOCK;
                std::this_thread::sleep_for(std::min<Clock::duration>(jittered(pause), deadline - now));
            }
        };
        const int turn = wait_for([fd] { return set_turn(fd, F_WRLCK); });
        // Only a turn that stayed busy ends the attempt here; other errors go on to the flock.
        if (turn == EWOULDBLOCK) return fail(turn);
        // A file system without record locks still gets the lock, only
        // without the turn.
        const bool has_turn = turn == 0;
        if (const int error = wait_for([fd] { return try_flock(fd); }); error != 0) return fail(error);
        // Should the turn stay held, it only goes with the lock itself.
        if (has_turn) (void)set_turn(fd, F_UNLCK);
        return FileLock(fd);
    }
};

std::expected<FileLock, OsError> lock_file(const std::filesystem::path& lock_path, std::chrono::milliseconds max_wait,
                                           std::chrono::milliseconds retry) {
    return LockOpener::open(AT_FDCWD, lock_path.c_str(), max_wait, retry);
}

// The name is resolved from the open folder, so renaming or replacing that folder's path meanwhile
// does not lead the lock elsewhere.
std::expected<FileLock, OsError> lock_file_at(const DirFd& dir, const std::string& name,
                                              std::chrono::milliseconds max_wait, std::chrono::milliseconds retry) {
    return LockOpener::open(dir.get(), name.c_str(), max_wait, retry);
}

namespace {

// Reads a whole regular file of at most cap bytes, judging type and size on the opened descriptor
// rather than on the path. The size from fstat is no more than a first guess for the buffer; the
// loop reads until the end of the file and enforces the cap itself. A file that shrinks meanwhile
// simply gives fewer bytes.
std::expected<std::string, ReadError> read_regular_file_in(int dir_fd, const char* path, std::size_t cap,
                                                           bool follow_links) {
    const auto failure = [cap](ReadErrorKind kind, std::string_view step, int code) {
        return std::unexpected(ReadError{kind, OsError{std::string(step), code}, cap});
    };
    // Without O_NONBLOCK, opening a FIFO that has no writer would hang before its type could be
    // checked. O_NOCTTY keeps a terminal opened by mistake from becoming the controlling one.
    // O_NOFOLLOW refuses a link as the last part of the path, while links in earlier parts are
    // still followed.
    const int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | (follow_links ? 0 : O_NOFOLLOW);
    const int fd = ::openat(dir_fd, path, flags);
    if (fd < 0) {
        const int error = errno;
        if (error == ENOENT) return failure(ReadErrorKind::NotFound, "open", error);
        // ELOOP: a link where links are refused; ENXIO: a socket or a FIFO
        // without a writer on some systems.
        if ((error == ELOOP && !follow_links) || error == ENXIO) return failure(ReadErrorKind::NotRegular, "open", error);
        return failure(ReadErrorKind::Os, "open", error);
    }
    // Closes the descriptor on each of the returns below.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};

    struct stat info {};
    if (::fstat(fd, &info) != 0) return failure(ReadErrorKind::Os, "stat", errno);
    if (!S_ISREG(info.st_mode)) {
        return failure(ReadErrorKind::NotRegular, "stat", S_ISDIR(info.st_mode) ? EISDIR : EINVAL);
    }
    if (info.st_size > 0 && static_cast<std::uintmax_t>(info.st_size) > cap) {
        return failure(ReadErrorKind::TooLarge, "read", EFBIG);
    }

    // Read one byte past the cap: a file that grew since fstat still stops there.
    std::string bytes;
    // The extra byte lets the end of the file show without growing the buffer: a size of 10 under
    // a cap of 100 gives 11 bytes, the first read fills 10 and the next returns 0.
    bytes.resize(std::min<std::size_t>(static_cast<std::size_t>(info.st_size), cap) + 1);
    std::size_t used = 0;
    for (;;) {
        if (used == bytes.size()) {
            if (used > cap) return failure(ReadErrorKind::TooLarge, "read", EFBIG);
            // A file that reports size 0 but has content, as many under /proc do, starts with 1
            // byte and grows to 4096, then 8192, never beyond cap + 1.
            bytes.resize(std::min(cap + 1, std::max<std::size_t>(used * 2, 4096)));
        }
        const ssize_t n = ::read(fd, bytes.data() + used, bytes.size() - used);
        if (n < 0) {
            if (errno == EINTR) continue;
            return failure(ReadErrorKind::Os, "read", errno);
        }
        if (n == 0) break;
        used += static_cast<std::size_t>(n);
    }
    if (used > cap) return failure(ReadErrorKind::TooLarge, "read", EFBIG);
    bytes.resize(used);
    return bytes;
}

}  // namespace

std::expected<std::string, ReadError> read_regular_file(const std::filesystem::path& path, std::size_t cap,
                                                        bool follow_links) {
    return read_regular_file_in(AT_FDCWD, path.c_str(), cap, follow_links);
}

std::expected<std::string, ReadError> read_regular_file_at(const DirFd& dir, const std::string& name,
                                                           std::size_t cap, bool follow_links) {
    return read_regular_file_in(dir.get(), name.c_str(), cap, follow_links);
}

std::string random_name_chars(int count) {
    std::string out;
    if (count <= 0) return out;
    out.reserve(static_cast<std::size_t>(count));
    // 248 is the largest multiple of 62 below 256: bytes from there on are
    // redrawn so every character is equally likely.
    constexpr unsigned LIMIT = 248;
    unsigned char pool[64];
    std::random_device fallback;
    while (out.size() < static_cast<std::size_t>(count)) {
        // The call may fill less than the pool, so the loop below uses just the n bytes it
        // returned.
        ssize_t n = ::getrandom(pool, sizeof pool, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            // Kernels without getrandom: the library's generator reads the
            // same system source.
            for (unsigned char& b : pool) b = static_cast<unsigned char>(fallback());
            n = sizeof pool;
        }
        for (ssize_t i = 0; i < n && out.size() < static_cast<std::size_t>(count); ++i) {
            // Byte 61 gives '9', 62 starts over at 'A', and 247 is again '9', the end of the
            // fourth full round. Bytes 248 to 255 would favour the first eight letters, so they
            // are skipped.
            if (pool[i] < LIMIT) out += NAME_CHARS[pool[i] % NAME_CHARS.size()];
        }
    }
    return out;
}

// Makes a new file under a random name and hands the caller both the open descriptor and the path;
// closing the one and removing the other is then the caller's job.
std::expected<TempFile, OsError> create_unique_temporary(const std::filesystem::path& dir, std::string_view prefix,
                                                         int random_chars, unsigned mode) {
    // 62^6 names: a clash is rare, a hundred clashes in a row means the
    // folder refuses every name.
    constexpr int ATTEMPTS = 100;
    int error = EEXIST;
    for (int attempt = 0; attempt < ATTEMPTS; ++attempt) {
        std::filesystem::path path = dir / (std::string(prefix) + random_name_chars(random_chars));
        // O_EXCL makes the check for an existing name and the creation one step, so two processes
        // that draw the same name cannot both get the file.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
        if (fd >= 0) return TempFile{fd, std::move(path)};
        error = errno;
        // A clash or an interruption draws another name. An error such as EACCES would meet the
        // next name too, so it ends the loop.
        if (error != EEXIST && error != EINTR) break;
    }
    return os_failure("create", error);
}

// A path that was moved from has an unspecified value, so the temporary's name is exchanged for an
// empty one. If it stayed, the source's destructor would unlink the file this object now owns.
AtomicFile::AtomicFile(AtomicFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      target_(std::move(other.target_)),
      temporary_(std::exchange(other.temporary_, {})),
      final_mode_(other.final_mode_) {}

AtomicFile& AtomicFile::operator=(AtomicFile&& other) noexcept {
    if (this != &other) {
        discard();
        fd_ = std::exchange(other.fd_, -1);
        target_ = std::move(other.target_);
        temporary_ = std::exchange(other.temporary_, {});
        final_mode_ = other.final_mode_;
    }
    return *this;
}

AtomicFile::~AtomicFile() { discard(); }

// Closes and removes what is still there, then clears both members, so a second call does nothing.
// After a successful rename the name is already empty and the target is left alone.
void AtomicFile::discard() noexcept {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
    temporary_.clear();
}

std::expected<AtomicFile, OsError> AtomicFile::create(const std::filesystem::path& target,
                                                      const AtomicWriteOptions& options) {
    // A regular file being replaced keeps its mode; anything else at the
    // target (nothing, a link) gets a new file's mode, the umask applied by
    // the kernel at creation.
    struct stat existing {};
    const bool keep_mode = ::lstat(target.c_str(), &existing) == 0 && S_ISREG(existing.st_mode);
    const std::string prefix = options.temporary_prefix.empty() ? temporary_prefix(target) : options.temporary_prefix;
    // The temporary sits in the target's folder because rename cannot cross file systems. When an
    // existing mode is to be kept, it starts as 0600, so nobody else can open the content before
    // commit sets the mode.
    auto temp = create_unique_temporary(parent_or_dot(target), prefix, 6, keep_mode ? 0600 : options.new_file_mode);
    if (!temp) return std::unexpected(temp.error());
    AtomicFile file;
    file.fd_ = temp->fd;
    file.target_ = target;
    file.temporary_ = std::move(temp->path);
    file.final_mode_ = options.final_mode;
    // A final mode given in the options wins over the old one. The mask drops the set-id and
    // sticky bits: 04755 becomes 0755. With neither, the mode from creation stays.
    if (!file.final_mode_ && keep_mode) file.final_mode_ = existing.st_mode & 0777;
    return file;
}

// Can be called repeatedly; the bytes are appended in order. After a failure the temporary may
// hold part of them and commit does not know of it, so the caller must drop the object instead of
// committing, as write_file_atomically does.
std::expected<void, OsError> AtomicFile::write(std::string_view bytes) {
    if (fd_ < 0) return os_failure("write", EBADF);
    if (const int error = write_all(fd_, bytes)) return os_failure("write", error);
    return {};
}

std::expected<void, OsError> AtomicFile::commit() {
    if (fd_ < 0) return os_failure("write", EBADF);
    const auto abandon = [this](std::string_view step, int error) {
        discard();
        return os_failure(step, error);
    };
    if (final_mode_ && ::fchmod(fd_, *final_mode_) != 0) return abandon("write", errno);
    // The content has to reach the disk before the rename. In the other order, a crash could leave
    // the target's name on a file whose data was never written.
    if (::fsync(fd_) != 0) return abandon("sync", errno);
    // The member is cleared first because Linux frees the descriptor even when close fails;
    // discard would otherwise close that number again, which another thread may have reused.
    const int fd = std::exchange(fd_, -1);
    if (::close(fd) != 0) return abandon("write", errno);
    if (::rename(temporary_.c_str(), target_.c_str()) != 0) return abandon("rename", errno);
    temporary_.clear();  // it is the target now
    // Syncing the folder makes the rename itself last through a crash. An error from here comes
    // after the target was replaced, so the new content is already in place.
    return sync_dir(parent_or_dot(target_));
}

std::expected<void, OsError> write_file_atomically(const std::filesystem::path& target, std::string_view bytes,
                                                   const AtomicWriteOptions& options) {
    auto file = AtomicFile::create(target, options);
    if (!file) return std::unexpected(file.error());
    // Returning early destroys the file object, which removes the temporary and leaves the old
    // target as it was.
    if (auto written = file->write(bytes); !written) return written;
    return file->commit();
}

bool is_unique_temporary(std::string_view name, std::string_view prefix, int random_chars) {
    if (!name.starts_with(prefix)) return false;
    const std::string_view rest = name.substr(prefix.size());
    // The length has to match exactly: after the prefix "a.writing-" with 6 characters asked for,
    // "x7Kq2Z" passes, while "x7Kq2" and "x7Kq-Z" do not.
    return rest.size() == static_cast<std::size_t>(random_chars) &&
           rest.find_first_not_of(NAME_CHARS) == std::string_view::npos;
}

bool is_writing_temporary(std::string_view name) {
    constexpr std::string_view MARK = ".writing-";
    // The last mark counts, since a target's own name may contain one: in
    // "b.writing-c.writing-x7Kq2Z" the part to check starts at the second.
    const auto at = name.rfind(MARK);
    return at != std::string_view::npos && is_unique_temporary(name.substr(at), MARK);
}

// Works the prefix out anew from the target, so it does not find temporaries made with a prefix
// from the options. Targets with names too long for their own prefix share ".writing-" and match
// each other's.
bool is_writing_temporary_of(std::string_view name, const std::filesystem::path& target) {
    return is_unique_temporary(name, temporary_prefix(target));
}

std::size_t remove_stale_temporaries(const std::filesystem::path& dir, const std::function<bool(std::string_view)>& ours,
                                     std::chrono::seconds age) {
    auto opened = open_dir(dir);
    if (!opened) return 0;
    auto names = list_dir(*opened);
    if (!names) return 0;
    timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    std::size_t removed = 0;
    for (const std::string& name : *names) {
        if (!ours(name)) continue;
        struct stat info {};
        // The entry itself is examined, not what a link points to, and anything but a regular file
        // is left in place.
        if (::fstatat(opened->get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode)) continue;
        // A recent change may mean that another process is still writing, so the file stays. A
        // time in the future gives a negative age and is kept too.
        if (now.tv_sec - info.st_mtim.tv_sec < age.count()) continue;
        if (::unlinkat(opened->get(), name.c_str(), 0) == 0) ++removed;
    }
    return removed;
}

// Makes the folder and whatever parents are missing, each with the given mode less the umask.
// Folders that exist keep the mode they have, and an empty path succeeds without doing anything.
std::expected<void, OsError> ensure_dir(const std::filesystem::path& dir, unsigned mode) {
    std::filesystem::path path = dir.lexically_normal();
    if (path.has_relative_path() && !path.has_filename()) path = path.parent_path();  // "a/b/" -> "a/b"
    if (path.empty()) return {};
    const auto existing_dir = [&]() -> std::expected<void, OsError> {
        struct stat info {};
        // stat follows links, so a link to a folder counts as the folder.
        if (::stat(path.c_str(), &info) != 0) return os_failure("mkdir", errno);
        if (!S_ISDIR(info.st_mode)) return os_failure("mkdir", ENOTDIR);
        return {};
    };
    if (::mkdir(path.c_str(), mode) == 0) return {};
    int error = errno;
    if (error == EEXIST) return existing_dir();
    if (error != ENOENT) return os_failure("mkdir", error);
    // With only "/x" there, "/x/a/b" fails with ENOENT, the call for "/x/a" makes that one, and
    // the mkdir below makes "b". A path with no parent, or one that is its own parent, ends the
    // recursion.
    const std::filesystem::path parent = path.parent_path();
    if (parent.empty() || parent == path) return os_failure("mkdir", error);
    if (auto made = ensure_dir(parent, mode); !made) return made;
    if (::mkdir(path.c_str(), mode) == 0) return {};
    error = errno;
    // Another process may have made it in between.
    if (error == EEXIST) return existing_dir();
    return os_failure("mkdir", error);
}

// True means that this call removed the file, false that there was none; both count as success.
std::expected<bool, OsError> remove_file(const std::filesystem::path& path) {
    if (::unlink(path.c_str()) == 0) return true;
    if (errno == ENOENT) return false;
    return os_failure("remove", errno);
}

std::optional<FolderStamp> folder_stamp(const std::filesystem::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return std::nullopt;
    // Device and inode tell whether another folder took the path, and the modification time moves
    // when entries are added, removed or renamed. Editing a file inside in place does not change
    // the stamp.
    return FolderStamp{info.st_dev, info.st_ino, info.st_mtim.tv_sec, info.st_mtim.tv_nsec};
}

// Accepts a path owned by the effective user or root that neither group nor others may write: 0755
// passes, 0775 does not. Links are followed and the folders above are not looked at; a failing
// stat gives false.
bool owned_safely(const std::filesystem::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return false;
    if (info.st_uid != ::geteuid() && info.st_uid != 0) return false;
    return (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

std::expected<void, OsError> ensure_private_dir(const std::filesystem::path& dir) {
    if (auto made = ensure_dir(dir, 0700); !made) return made;
    auto opened = open_dir(dir, false);
    if (!opened) return os_failure("mkdir", opened.error().code);
    struct stat info {};
    if (::fstat(opened->get(), &info) != 0) return os_failure("mkdir", errno);
    // An existing folder is checked but never changed: one with mode 0750 or another owner is
    // refused with EACCES. The check runs on the opened descriptor, and a link in the folder's
    // place already failed to open.
    if (info.st_uid != ::geteuid() || (info.st_mode & 077) != 0) return os_failure("mkdir", EACCES);
    return {};
}

std::expected<void, OsError> sync_dir(const std::filesystem::path& dir) {
    auto opened = open_dir(dir);
    if (!opened) return os_failure("sync folder", opened.error().code);
    return sync_dir(*opened);
}

std::expected<void, OsError> sync_dir(const DirFd& dir) {
    // EINVAL: a file system that cannot sync folders; nothing more can be done.
    if (::fsync(dir.get()) != 0 && errno != EINVAL) return os_failure("sync folder", errno);
    return {};
}

OwnedFd& OwnedFd::operator=(OwnedFd&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

OwnedFd::~OwnedFd() {
    if (fd_ >= 0) ::close(fd_);
}

// Hands the file to the handler block by block and succeeds if it held exactly size bytes. The
// handler may have seen blocks before a failure is found, so its result counts only once this
// returns success.
std::expected<void, OsError> read_file_blocks(const std::filesystem::path& path, std::uint64_t size,
                                              const BlockHandler& on_block) {
    // O_NONBLOCK: opening a FIFO returns at once. fstat on what was opened:
    // nothing swapped in after the check can be read instead.
    OwnedFd source(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (!source.valid()) return os_failure("open", errno);
    struct stat info {};
    if (::fstat(source.get(), &info) != 0) return os_failure("stat", errno);
    if (!S_ISREG(info.st_mode)) return os_failure("stat", S_ISDIR(info.st_mode) ? EISDIR : EINVAL);
    if (static_cast<std::uint64_t>(info.st_size) != size) return os_failure("stat", EFBIG);
    ::posix_fadvise(source.get(), 0, 0, POSIX_FADV_SEQUENTIAL);

    std::vector<std::byte> block(65536);
    std::uint64_t total = 0;
    for (;;) {
        const ssize_t n = ::read(source.get(), block.data(), block.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return os_failure("read", errno);
        }
        if (n == 0) break;
        total += static_cast<std::uint64_t>(n);
        // Checked before the handler runs, so a file that grows never passes it more than size
        // bytes.
        if (total > size) return os_failure("read", EIO);
        // The buffer is reused for the next read, so the span holds its bytes only during the
        // call.
        if (on_block) on_block(std::span<const std::byte>(block.data(), static_cast<std::size_t>(n)));
    }
    if (total != size) return os_failure("read", EIO);
    return {};
}

// Copies the file into anonymous memory and then forbids changes, so later edits to the file on
// disk do not reach the copy. The descriptor's position is left at the end: a reader using read
// must seek to the start first.
std::expected<OwnedFd, OsError> sealed_copy(const std::filesystem::path& path, std::uint64_t size,
                                            const BlockHandler& on_block) {
    OwnedFd copy(::memfd_create(path.filename().c_str(), MFD_CLOEXEC | MFD_ALLOW_SEALING));
    if (!copy.valid()) return os_failure("create", errno);
    int write_error = 0;
    auto read = read_file_blocks(path, size, [&](std::span<const std::byte> piece) {
        // The handler cannot stop the reading, so after a failed write the remaining pieces are
        // just skipped and the error is reported afterwards.
        if (write_error) return;
        write_error = write_all(copy.get(), {reinterpret_cast<const char*>(piece.data()), piece.size()});
        if (!write_error && on_block) on_block(piece);
    });
    if (!read) return std::unexpected(read.error());
    if (write_error) return os_failure("write", write_error);
    // The seals forbid writing and resizing, and the last one forbids adding further seals. They
    // apply to the memory file itself, whichever descriptor is used, and come last because the
    // copy has to be filled first.
    if (::fcntl(copy.get(), F_ADD_SEALS, F_SEAL_WRITE | F_SEAL_GROW | F_SEAL_SHRINK | F_SEAL_SEAL) != 0) {
        return os_failure("seal", errno);
    }
    return copy;
}

namespace {

std::expected<DirFd, OsError> open_dir_in(int dir_fd, const char* name, bool follow_links) {
    const int fd = ::openat(dir_fd, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC | (follow_links ? 0 : O_NOFOLLOW));
    if (fd < 0) return os_failure("open", errno);
    return DirFd::adopt(fd);
}

}  // namespace

std::expected<DirFd, OsError> open_dir(const std::filesystem::path& path, bool follow_links) {
    return open_dir_in(AT_FDCWD, path.c_str(), follow_links);
}

std::expected<DirFd, OsError> open_dir_at(const DirFd& dir, const std::string& name) {
    return open_dir_in(dir.get(), name.c_str(), false);
}

// A missing entry is a result here and not an error. A link is reported as a link, even when it
// points to a folder.
std::expected<EntryKind, OsError> entry_kind_at(const DirFd& dir, const std::string& name) {
    struct stat info {};
    if (::fstatat(dir.get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) return EntryKind::Missing;
        return os_failure("stat", errno);
    }
    if (S_ISDIR(info.st_mode)) return EntryKind::Folder;
    if (S_ISREG(info.st_mode)) return EntryKind::Regular;
    if (S_ISLNK(info.st_mode)) return EntryKind::Link;
    return EntryKind::Other;
}

// Unlike ensure_dir, this fails with EEXIST when the name is taken and makes no parents.
std::expected<void, OsError> make_dir_at(const DirFd& dir, const std::string& name, unsigned mode) {
    if (::mkdirat(dir.get(), name.c_str(), mode) != 0) return os_failure("mkdir", errno);
    return {};
}

// Both names are in the same folder. An existing file under the new name is replaced without
// notice.
std::expected<void, OsError> rename_at(const DirFd& dir, const std::string& from, const std::string& to) {
    if (::renameat(dir.get(), from.c_str(), dir.get(), to.c_str()) != 0) return os_failure("rename", errno);
    return {};
}

// Refuses a name that exists, a link included. If a later step fails, the new file stays behind
// with what was written, and the caller has to remove it. The folder is not synced here.
std::expected<void, OsError> write_new_file_at(const DirFd& dir, const std::string& name, std::string_view bytes,
                                               unsigned mode) {
    const int fd = ::openat(dir.get(), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
    if (fd < 0) return os_failure("create", errno);
    int error = write_all(fd, bytes);
    const char* step = "write";
    if (!error && ::fsync(fd) != 0) {
        error = errno;
        step = "sync";
    }
    // The descriptor is closed in every case, but an earlier error is the one reported.
    if (::close(fd) != 0 && !error) error = errno;
    if (error) return os_failure(step, error);
    return {};
}

std::expected<std::vector<std::string>, OsError> list_dir(const DirFd& dir) {
    // fdopendir takes the descriptor it is given, so it gets a copy of ours.
    const int copy = ::fcntl(dir.get(), F_DUPFD_CLOEXEC, 0);
    if (copy < 0) return os_failure("list", errno);
    DIR* stream = ::fdopendir(copy);
    if (!stream) {
        const int error = errno;
        ::close(copy);
        return os_failure("list", error);
    }
    // The copy shares the read position with ours: start from the top.
    ::rewinddir(stream);
    std::vector<std::string> names;
    for (;;) {
        // readdir returns null both at the end and on an error, and sets errno only for the
        // latter, so it is cleared before each call.
        errno = 0;
        const dirent* entry = ::readdir(stream);
        if (!entry) break;
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") names.emplace_back(name);
    }
    // Saved before closedir, which may change errno. On an error the names gathered so far are
    // dropped.
    const int error = errno;
    ::closedir(stream);
    if (error) return os_failure("list", error);
    return names;
}

}  // namespace platform
