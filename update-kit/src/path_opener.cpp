/*
 * Opens a file, or shows it in the file manager, by way of the desktop. reveal_installer checks
 * that the path names an existing regular file, resolves it and hands the result to
 * open_or_reveal_path, which chooses between the file manager and xdg-open. Failures come back as
 * a PathOpenError that words its own message.
 */
#include "update_kit/path_opener.hpp"

#include "platform/file_manager.hpp"
#include "platform/files.hpp"
#include "platform/process.hpp"

#include <system_error>

namespace update_kit {

std::string_view path_open_kind_text(PathOpenKind kind) { return kind == PathOpenKind::Open ? "open" : "reveal"; }

std::string PathOpenError::text() const {
    switch (variant) {
        case Variant::Missing: return "desktop delivery path does not exist: " + path.string();
        case Variant::NotAFile: return "desktop delivery path is not a file: " + path.string();
        case Variant::Unresolved: return "could not resolve desktop delivery path " + path.string() + ": " + error;
        case Variant::LaunchFailed:
            return "could not " + std::string(path_open_kind_text(kind)) + " desktop delivery " + path.string() + ": " + error;
    }
    return {};
}

std::expected<void, PathOpenError> reveal_installer(const std::filesystem::path& path, PathOpenKind kind) {
    std::error_code error;
    // Follows symlinks: a link to a regular file passes, a dangling one counts as missing. A path
    // that cannot be examined is reported as Missing too.
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    if (error || !std::filesystem::exists(status)) {
        return std::unexpected(PathOpenError{PathOpenError::Variant::Missing, path, kind, {}});
    }
    if (!std::filesystem::is_regular_file(status)) {
        return std::unexpected(PathOpenError{PathOpenError::Variant::NotAFile, path, kind, {}});
    }
    const std::filesystem::path canonical = std::filesystem::canonical(path, error);
    if (error) {
        return std::unexpected(
            PathOpenError{PathOpenError::Variant::Unresolved, path, kind, platform::OsError{"realpath", error.value()}.text()});
    }
    // From here on the resolved path is used, in the launch and in its error; the errors above
    // name the path as given.
    if (auto opened = open_or_reveal_path({canonical, kind}); !opened) {
        return std::unexpected(PathOpenError{PathOpenError::Variant::LaunchFailed, canonical, kind, opened.error().text()});
    }
    return {};
}

std::expected<void, platform::OsError> open_or_reveal_path(const PathOpenRequest& request) {
    return request.kind == PathOpenKind::Reveal
               ? platform::reveal_file(request.path)
               : platform::start_program({"xdg-open", request.path.string()}, "path-opener");
}

}  // namespace update_kit
