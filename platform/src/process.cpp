#include "platform/process.hpp"

#include <pthread.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <future>
#include <system_error>
#include <thread>

extern char** environ;

namespace platform {
namespace {

// Thread names are at most 15 bytes.
constexpr std::size_t THREAD_NAME_MAX = 15;

// Spawns the program: 0 and its pid, or the spawn error.
int spawn(std::vector<std::string>& argv, pid_t& pid) {
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (std::string& arg : argv) args.push_back(arg.data());
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    int error = posix_spawn_file_actions_init(&actions);
    if (error) return error;
    // The program must not inherit the caller's files (lock files, sockets).
    error = posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    if (!error) error = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return error;
}

ProgramEnd wait_for(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return {};  // reaped elsewhere: nothing is known of its end
    }
    if (WIFSIGNALED(status)) return {false, 0, WTERMSIG(status)};
    return {true, WIFEXITED(status) ? WEXITSTATUS(status) : 0, 0};
}

}  // namespace

std::expected<void, OsError> start_program(std::vector<std::string> argv, std::string_view waiter_name,
                                           ProgramEndHandler on_end) {
    if (argv.empty() || argv.front().empty()) return std::unexpected(OsError{"spawn", ENOENT});
    // One message: 0 once the program runs, else the spawn error.
    std::promise<int> started;
    std::future<int> message = started.get_future();
    std::string name(waiter_name.substr(0, THREAD_NAME_MAX));
    try {
        std::thread waiter([argv = std::move(argv), name = std::move(name), started = std::move(started),
                            on_end = std::move(on_end)]() mutable {
            ::pthread_setname_np(::pthread_self(), name.c_str());
            pid_t pid = 0;
            const int error = spawn(argv, pid);
            started.set_value(error);
            if (error) return;
            const ProgramEnd end = wait_for(pid);
            if (on_end) on_end(end);
        });
        waiter.detach();
    } catch (const std::system_error& e) {
        return std::unexpected(OsError{"thread", e.code().value()});
    }
    if (const int error = message.get(); error != 0) return std::unexpected(OsError{"spawn", error});
    return {};
}

std::string file_uri(const std::filesystem::path& path) {
    std::error_code ignored;
    std::filesystem::path absolute = std::filesystem::absolute(path, ignored);
    if (absolute.empty()) absolute = path;
    constexpr char HEX[] = "0123456789ABCDEF";
    std::string uri = "file://";
    for (const char ch : absolute.native()) {
        const auto byte = static_cast<unsigned char>(ch);
        const bool plain = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') ||
                           byte == '-' || byte == '.' || byte == '_' || byte == '~' || byte == '/';
        if (plain) {
            uri += ch;
        } else {
            uri += '%';
            uri += HEX[byte >> 4];
            uri += HEX[byte & 0xF];
        }
    }
    return uri;
}

}  // namespace platform
