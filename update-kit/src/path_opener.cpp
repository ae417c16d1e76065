#include "update_kit/path_opener.hpp"

#include "platform/file_manager.hpp"
#include "platform/files.hpp"
#include "platform/process.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>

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
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return std::unexpected(PathOpenError{PathOpenError::Variant::Missing, path, kind, {}});
    if (!S_ISREG(info.st_mode)) return std::unexpected(PathOpenError{PathOpenError::Variant::NotAFile, path, kind, {}});
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (!resolved) {
        return std::unexpected(
            PathOpenError{PathOpenError::Variant::Unresolved, path, kind, platform::OsError{"realpath", errno}.text()});
    }
    const std::filesystem::path canonical(resolved);
    std::free(resolved);
    if (auto opened = open_or_reveal_path({canonical, kind}); !opened) {
        return std::unexpected(PathOpenError{PathOpenError::Variant::LaunchFailed, canonical, kind, opened.error()});
    }
    return {};
}

std::expected<void, std::string> open_or_reveal_path(const PathOpenRequest& request) {
    const auto started = request.kind == PathOpenKind::Reveal
                             ? platform::reveal_file(request.path)
                             : platform::start_program({"xdg-open", request.path.string()}, "path-opener");
    if (!started) return std::unexpected(started.error().text());
    return {};
}

}  // namespace update_kit
