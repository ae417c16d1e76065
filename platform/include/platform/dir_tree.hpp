// Whole folder trees, copied or removed relative to an open folder and
// never through a link, for installers that must not be redirected.
#pragma once

#include "platform/files.hpp"

#include <cstdint>
#include <expected>
#include <string>

namespace platform {

// Removes `name` inside `dir` with everything below it. Links are removed
// themselves, never followed, so a link planted inside cannot make the
// removal reach outside. `last`, when given, is an entry of the top folder
// that goes after all the others: a removal cut short leaves it in place (an
// ownership marker stays on a half-removed folder). A missing `name` is
// fine. Steps "stat", "open", "list", "remove".
std::expected<void, OsError> remove_tree_at(const DirFd& dir, const std::string& name, const std::string& last = {});

enum class CopyErrorKind : std::uint8_t {
    NotRegular,  // a link, FIFO, socket or device in the source
    Os,
};

struct CopyError {
    CopyErrorKind kind = CopyErrorKind::Os;
    OsError os;
};

// Copies every folder and regular file below `from` into the folder `to`,
// which should be empty (an existing name fails with EEXIST). Files keep
// their permission bits. Each file and each folder is fsynced before the copy
// returns, so the tree is on disk before the caller renames it into place.
// Sources are opened without following links and without blocking.
std::expected<void, CopyError> copy_tree(const DirFd& from, const DirFd& to);

// Whether `copy` holds exactly the folders and regular files of `original`,
// byte for byte, apart from the top-level entry `extra` (which may or may not
// be there). Files are read without following links, each up to `file_cap`
// bytes; anything unreadable, larger, or of another kind makes them differ.
bool same_tree(const DirFd& original, const DirFd& copy, const std::string& extra, std::size_t file_cap);

}  // namespace platform
