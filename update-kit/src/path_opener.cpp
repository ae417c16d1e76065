#include "update_kit/path_opener.hpp"

#include "platform/files.hpp"

#include <pthread.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <future>
#include <system_error>
#include <thread>

extern char** environ;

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
    // Reveal opens the folder: xdg-open has no way to select a file in it.
    std::string target = (request.kind == PathOpenKind::Open ? request.path : request.path.parent_path()).string();

    // One message: 0 once the process exists, else the spawn error.
    std::promise<int> started;
    std::future<int> message = started.get_future();
    try {
        std::thread worker([target = std::move(target), started = std::move(started)]() mutable {
            pthread_setname_np(pthread_self(), "path-opener");
            posix_spawn_file_actions_t actions;
            posix_spawn_file_actions_init(&actions);
            posix_spawn_file_actions_addclosefrom_np(&actions, 3);
            char program[] = "xdg-open";
            char* argv[] = {program, target.data(), nullptr};
            pid_t pid = 0;
            const int error = posix_spawnp(&pid, program, &actions, nullptr, argv, environ);
            posix_spawn_file_actions_destroy(&actions);
            started.set_value(error);
            if (error) return;
            int status = 0;
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
        });
        worker.detach();
    } catch (const std::system_error& e) {
        return std::unexpected(platform::OsError{"thread", e.code().value()}.text());
    }
    try {
        if (const int error = message.get(); error != 0) return std::unexpected(platform::OsError{"spawn", error}.text());
    } catch (const std::future_error&) {
        return std::unexpected(std::string("path opener worker exited"));
    }
    return {};
}

}  // namespace update_kit
