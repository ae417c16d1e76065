/*
 * Removes, copies and compares folder trees, naming each entry relative to an open folder
 * descriptor, so renaming a parent folder midway does not redirect the work. The three tree
 * functions list a folder, check each entry's kind and call themselves for subfolders, holding
 * descriptors open at each level. Entries can change between the check and the open, so removal
 * and copying also handle what the open finds. Copying stops at the first failure and leaves what
 * it has made so far; clearing that away is up to the caller.
 */
#include "platform/dir_tree.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace platform {
namespace {

std::unexpected<OsError> tree_failure(std::string_view step, int code) { return std::unexpected(OsError{std::string(step), code}); }

std::unexpected<CopyError> copy_failure(const OsError& error) { return std::unexpected(CopyError{CopyErrorKind::Os, error}); }

std::unexpected<CopyError> not_regular() { return std::unexpected(CopyError{CopyErrorKind::NotRegular, {"copy", EINVAL}}); }

// An entry that is already gone counts as removed. `flags` is 0 for anything but a folder and
// AT_REMOVEDIR for an empty folder.
std::expected<void, OsError> unlink_entry(const DirFd& dir, const std::string& name, int flags) {
    if (::unlinkat(dir.get(), name.c_str(), flags) != 0 && errno != ENOENT) return tree_failure("remove", errno);
    return {};
}

// Sole owner of a descriptor; copying is deleted because two owners would close the same number
// twice.
class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }
    // Closes now, so a failing close is seen (a full disk can report there).
    int close() {
        const int result = ::close(fd_);
        // Forgotten even when the close failed: Linux has released the number by then, and closing
        // it again could hit a descriptor opened elsewhere meanwhile.
        fd_ = -1;
        return result;
    }

private:
    int fd_;
};

// Copies the rest of `from` into `to`: copy_file_range where the file
// systems allow it, else plain reads and writes.
int copy_bytes(int from, int to) {
    // Gives 0 or an errno value. Both ways of copying move the descriptors' own file positions, so
    // a switch to plain reads carries on where the ranges stopped.
    bool ranges = true;
    char buffer[64 * 1024];
    for (;;) {
        if (ranges) {
            const ssize_t n = ::copy_file_range(from, nullptr, to, nullptr, 1 << 30, 0);
            if (n > 0) continue;
            if (n == 0) return 0;
            if (errno == EINTR) continue;
            // These codes mean the call does not work for this pair of files, so the plain loop
            // takes over. Others, such as a full disk, are real failures and end the copy.
            if (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP) return errno;
            ranges = false;
        }
        const ssize_t n = ::read(from, buffer, sizeof buffer);
        if (n == 0) return 0;
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        // A write may take less than it was given: of 65536 bytes, 40000 may go first, and the
        // next round writes the remaining 25536 from offset 40000.
        for (ssize_t done = 0; done < n;) {
            const ssize_t written = ::write(to, buffer + done, static_cast<std::size_t>(n - done));
            if (written < 0) {
                if (errno == EINTR) continue;
                return errno;
            }
            done += written;
        }
    }
}

std::expected<void, CopyError> copy_file(const DirFd& from, const DirFd& to, const std::string& name) {
    // O_NOFOLLOW refuses a link in the last step of the name, O_NONBLOCK keeps the open from
    // hanging on a FIFO, and O_NOCTTY keeps a terminal from becoming ours.
    Fd source(::openat(from.get(), name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY));
    if (source.get() < 0) {
        // A link swapped in after the listing, or a FIFO without a writer.
        if (errno == ELOOP || errno == ENXIO) return not_regular();
        return copy_failure({"open", errno});
    }
    struct stat info {};
    if (::fstat(source.get(), &info) != 0) return copy_failure({"stat", errno});
    // Checked on the open descriptor, so the file tested is the very one copied, even if the name
    // is replaced meanwhile.
    if (!S_ISREG(info.st_mode)) return not_regular();
    // The source was opened non-blocking for the type check only.
    if (::fcntl(source.get(), F_SETFL, 0) != 0) return copy_failure({"open", errno});

    // O_EXCL makes an existing target a failure instead of overwriting it. The mask keeps the
    // permission bits and drops set-user-ID and the like: 04755 becomes 0755, which the umask may
    // narrow further.
    Fd target(::openat(to.get(), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                       info.st_mode & 0777));
    if (target.get() < 0) return copy_failure({"create", errno});
    if (const int error = copy_bytes(source.get(), target.get())) return copy_failure({"write", error});
    if (::fsync(target.get()) != 0) return copy_failure({"sync", errno});
    // Closed by hand because the destructor would discard an error reported here.
    if (target.close() != 0) return copy_failure({"write", errno});
    return {};
}

}  // namespace

std::expected<void, OsError> remove_tree_at(const DirFd& dir, const std::string& name, const std::string& last) {
    auto kind = entry_kind_at(dir, name);
    if (!kind) return std::unexpected(kind.error());
    if (*kind == EntryKind::Missing) return {};
    // Unlinking acts on the name itself, so a symbolic link goes and its target stays.
    if (*kind != EntryKind::Folder) return unlink_entry(dir, name, 0);

    auto folder = open_dir_at(dir, name);
    if (!folder) {
        // Replaced by a link or a file since the check: remove that instead.
        if (folder.error().code == ENOTDIR || folder.error().code == ELOOP) return unlink_entry(dir, name, 0);
        if (folder.error().code == ENOENT) return {};
        return std::unexpected(folder.error());
    }
    auto names = list_dir(*folder);
    if (!names) return std::unexpected(names.error());
    // The entry to keep for the end goes to the back of the list.
    std::stable_partition(names->begin(), names->end(), [&](const std::string& n) { return last.empty() || n != last; });
    // With entries a, m, b and `last` m, the order is a, b, m, so m is still there if removing a
    // or b fails. The nested calls do not pass `last` on: it applies to the top folder alone.
    for (const std::string& entry : *names) {
        if (auto removed = remove_tree_at(*folder, entry); !removed) return removed;
    }
    // Works only on an empty folder, so an entry added since the listing makes this fail rather
    // than vanish unseen.
    return unlink_entry(dir, name, AT_REMOVEDIR);
}

std::expected<void, CopyError> copy_tree(const DirFd& from, const DirFd& to) {
    auto names = list_dir(from);
    if (!names) return copy_failure(names.error());
    // Sorting makes the order, and so the entry at which a failing copy stops, independent of how
    // the file system lists names.
    std::sort(names->begin(), names->end());
    for (const std::string& name : *names) {
        auto kind = entry_kind_at(from, name);
        if (!kind) return copy_failure(kind.error());
        if (*kind == EntryKind::Missing) continue;  // removed since the listing
        if (*kind == EntryKind::Regular) {
            if (auto copied = copy_file(from, to, name); !copied) return copied;
            continue;
        }
        // Links, devices and the like fail the whole copy instead of being skipped, so a success
        // never hides an entry left out for its kind.
        if (*kind != EntryKind::Folder) return not_regular();
        auto source = open_dir_at(from, name);
        if (!source) {
            if (source.error().code == ENOTDIR || source.error().code == ELOOP) return not_regular();
            return copy_failure(source.error());
        }
        if (auto made = make_dir_at(to, name); !made) return copy_failure(made.error());
        auto target = open_dir_at(to, name);
        if (!target) return copy_failure(target.error());
        if (auto copied = copy_tree(*source, *target); !copied) return copied;
    }
    // Comes after the entries exist, so their names are synced too. Subfolders have done the same
    // in their own call, which makes the order bottom-up.
    if (auto synced = sync_dir(to); !synced) return copy_failure(synced.error());
    return {};
}

// Any failure to list, open or read gives false, so true means that names, kinds and file contents
// were all compared and found equal. Permissions and times are not looked at.
bool same_tree(const DirFd& original, const DirFd& copy, const std::string& extra, std::size_t file_cap) {
    auto names = list_dir(original);
    auto copied = list_dir(copy);
    if (!names || !copied) return false;
    // `extra` may be present in the copy's top folder without counting as a difference; nested
    // folders get no such exception.
    std::erase(*copied, extra);
    std::sort(names->begin(), names->end());
    std::sort(copied->begin(), copied->end());
    if (*names != *copied) return false;
    for (const std::string& name : *names) {
        const auto kind = entry_kind_at(original, name);
        const auto copy_kind = entry_kind_at(copy, name);
        if (!kind || !copy_kind || *kind != *copy_kind) return false;
        if (*kind == EntryKind::Folder) {
            auto from = open_dir_at(original, name);
            auto to = open_dir_at(copy, name);
            if (!from || !to || !same_tree(*from, *to, {}, file_cap)) return false;
            continue;
        }
        // Two links or two devices count as different even when alike, as there is no comparison
        // for them here.
        if (*kind != EntryKind::Regular) return false;
        const auto a = read_regular_file_at(original, name, file_cap, false);
        const auto b = read_regular_file_at(copy, name, file_cap, false);
        if (!a || !b || *a != *b) return false;
    }
    return true;
}

}  // namespace platform
