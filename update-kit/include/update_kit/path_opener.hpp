#pragma once
// Shows a file on the desktop: opens it, or opens its folder, through
// xdg-open. The opener runs on a short-lived worker thread that also reaps
// it; the caller waits only until the process exists or failed to start.
#include "platform/files.hpp"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace update_kit {

enum class PathOpenKind : std::uint8_t { Open = 0, Reveal = 1 };

std::string_view path_open_kind_text(PathOpenKind kind);  // "open", "reveal"

struct PathOpenRequest {
    std::filesystem::path path;
    PathOpenKind kind = PathOpenKind::Reveal;
};

struct PathOpenError {
    enum class Variant : std::uint8_t { Missing, NotAFile, Unresolved, LaunchFailed };
    Variant variant = Variant::Missing;
    std::filesystem::path path;  // as passed in; the canonical one for LaunchFailed
    PathOpenKind kind = PathOpenKind::Reveal;
    std::string error;  // the system's text, for Unresolved and LaunchFailed

    std::string text() const;
};

// Checks that `path` names an existing regular file (links followed),
// resolves it with realpath and opens it (Open) or its folder (Reveal).
std::expected<void, PathOpenError> reveal_installer(const std::filesystem::path& path, PathOpenKind kind);

// Starts xdg-open for the request with one argument; returns once the process
// exists.
std::expected<void, platform::OsError> open_or_reveal_path(const PathOpenRequest& request);

}  // namespace update_kit
