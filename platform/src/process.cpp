/*
 * Starts other programs with posix_spawn and supplies what a launch needs, such as a PATH search,
 * pipes and environment copies. launch_program spawns and returns the process id, which its caller
 * then has to reap. start_program wraps it in a detached thread that launches, sends the spawn
 * result back once, waits for the program to end and calls the handler. No shell takes part, so
 * each argument arrives as it was given.
 */
#include "platform/process.hpp"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <future>
#include <system_error>
#include <thread>

extern char** environ;

namespace platform {
namespace {

// Thread names are at most 15 bytes.
constexpr std::size_t THREAD_NAME_MAX = 15;

// Releases both spawn objects on each early return of launch_program. Copying is disabled because
// two owners would destroy the same objects twice.
struct SpawnSetup {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    SpawnSetup() {
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attributes);
    }
    ~SpawnSetup() {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;
};

// The pointers lead into the given strings, which must outlive the result and stay unchanged. The
// closing null is how exec finds the end of the list.
std::vector<char*> pointers(std::vector<std::string>& texts) {
    std::vector<char*> out;
    out.reserve(texts.size() + 1);
    for (std::string& text : texts) out.push_back(text.data());
    out.push_back(nullptr);
    return out;
}

// Blocks until the process ends and reaps it. An exit with status 3 gives {true, 3, 0}, death by
// SIGKILL gives {false, 0, 9}.
ProgramEnd wait_for(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return {};  // reaped elsewhere: nothing is known of its end
    }
    if (WIFSIGNALED(status)) return {false, 0, WTERMSIG(status)};
    return {true, WIFEXITED(status) ? WEXITSTATUS(status) : 0, 0};
}

}  // namespace

std::vector<std::string> current_environment() {
    std::vector<std::string> out;
    // environ itself can be null, for example after clearenv.
    for (char** e = environ; e && *e; ++e) out.emplace_back(*e);
    return out;
}

int current_process_id() { return static_cast<int>(::getpid()); }

// The final 0 tells setenv to keep an existing value, even an empty one.
void set_environment_default(const char* name, const char* value) { (void)::setenv(name, value, 0); }

std::expected<Pipe, OsError> make_pipe() {
    int ends[2];
    // The flag is set in the same call that makes the pipe, so a program spawned by another thread
    // in between cannot inherit the ends. The first end reads, the second writes.
    if (::pipe2(ends, O_CLOEXEC) != 0) return std::unexpected(OsError{"pipe", errno});
    return Pipe{OwnedFd(ends[0]), OwnedFd(ends[1])};
}

std::optional<std::filesystem::path> find_program(std::string_view name) {
    const char* value = std::getenv("PATH");
    std::string_view rest = value ? value : "";
    while (!rest.empty()) {
        const auto end = rest.find(':');
        const std::filesystem::path dir(rest.substr(0, end));
        // "/usr/bin:/bin" yields "/usr/bin" and leaves "/bin"; the last entry has no colon and
        // leaves nothing, which ends the loop.
        rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
        // Empty and relative entries would mean the current folder or something below it, so they
        // are not searched.
        if (!dir.is_absolute()) continue;
        const std::filesystem::path candidate = dir / name;
        struct stat info {};
        // access also reports folders as executable, hence the test for a regular file.
        if (::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
    }
    return std::nullopt;
}

std::expected<int, OsError> launch_program(const LaunchSpec& spec) {
    const auto failure = [](int code) { return std::unexpected(OsError{"spawn", code}); };
    if (spec.argv.empty() || spec.argv.front().empty()) return failure(ENOENT);
    std::filesystem::path program = spec.argv.front();
    if (spec.argv.front().find('/') == std::string::npos) {
        auto found = find_program(spec.argv.front());
        if (!found) return failure(ENOENT);
        program = std::move(*found);
    }

    // Each passed descriptor is first copied above every target, so no
    // dup2 in the child overwrites a source still to be moved, and a source
    // equal to its target still loses close-on-exec. The copies are ours.
    int highest = 2;
    // Targets 3 and 5 make highest 5: the copies land at 6 or above, 4 is closed as a gap, and
    // everything from 6 up is closed last. Target 0 is rejected because standard input comes from
    // /dev/null.
    for (const PassedFd& p : spec.passed) {
        if (p.fd < 0 || p.as < 1) return failure(EBADF);
        highest = std::max(highest, p.as);
    }
    std::vector<int> copies;
    struct CopiesCloser {
        // A reference, so copies added later are closed too, on every way out of the function
        // including success.
        std::vector<int>& fds;
        ~CopiesCloser() {
            for (const int fd : fds) ::close(fd);
        }
    } closer{copies};
    for (const PassedFd& p : spec.passed) {
        const int copy = ::fcntl(p.fd, F_DUPFD_CLOEXEC, highest + 1);
        if (copy < 0) return failure(errno);
        copies.push_back(copy);
    }

    SpawnSetup setup;
    int error = posix_spawn_file_actions_addopen(&setup.actions, 0, "/dev/null", O_RDONLY, 0);
    // Comes before the dup2 actions, so a descriptor passed as 2 still replaces /dev/null.
    if (!error && spec.errors_to_null) error = posix_spawn_file_actions_addopen(&setup.actions, 2, "/dev/null", O_WRONLY, 0);
    for (std::size_t i = 0; !error && i < copies.size(); ++i) {
        error = posix_spawn_file_actions_adddup2(&setup.actions, copies[i], spec.passed[i].as);
    }
    // Targets above 2 leave gaps below the highest one: close those too.
    for (int fd = 3; !error && fd < highest; ++fd) {
        const bool target = std::any_of(spec.passed.begin(), spec.passed.end(), [fd](const PassedFd& p) { return p.as == fd; });
        if (!target) error = posix_spawn_file_actions_addclose(&setup.actions, fd);
    }
    // Must follow the dup2 actions, since it also closes the copies they read from.
    if (!error) error = posix_spawn_file_actions_addclosefrom_np(&setup.actions, highest + 1);
    if (!error && spec.detached) error = posix_spawn_file_actions_addchdir_np(&setup.actions, "/");

    sigset_t none;
    sigemptyset(&none);
    // Every signal, the C library's own two included: sigfillset leaves
    // those out, and posix_spawn then hands them over ignored, which exec
    // keeps. The child blocks everything until its exec, so the default
    // disposition cannot fire early.
    sigset_t all;
    std::memset(&all, 0xff, sizeof all);
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    // A session of its own keeps signals from this process's terminal away from the program.
    if (spec.detached) flags |= POSIX_SPAWN_SETSID;
    if (!error) error = posix_spawnattr_setflags(&setup.attributes, flags);
    if (!error) error = posix_spawnattr_setsigmask(&setup.attributes, &none);
    if (!error) error = posix_spawnattr_setsigdefault(&setup.attributes, &all);
    if (error) return failure(error);

    std::vector<std::string> args = spec.argv;
    std::vector<std::string> variables;
    // No environment means the program inherits ours; a given but empty one means it starts with
    // no variables at all.
    if (spec.environment) variables = *spec.environment;
    std::vector<char*> argv = pointers(args);
    std::vector<char*> envp = pointers(variables);
    pid_t pid = -1;
    error = posix_spawn(&pid, program.c_str(), &setup.actions, &setup.attributes, argv.data(),
                        spec.environment ? envp.data() : environ);
    if (error) return failure(error);
    return static_cast<int>(pid);
}

// Blocks until the spawn has succeeded or failed, but not until the program ends. on_end runs on
// the waiter thread, and only if the program started.
std::expected<void, OsError> start_program(std::vector<std::string> argv, std::string_view waiter_name,
                                           ProgramEndHandler on_end) {
    if (argv.empty() || argv.front().empty()) return std::unexpected(OsError{"spawn", ENOENT});
    // One message: 0 once the program runs, else the spawn error.
    std::promise<int> started;
    std::future<int> message = started.get_future();
    // Cut to fit, because pthread_setname_np rejects a longer name instead of shortening it.
    std::string name(waiter_name.substr(0, THREAD_NAME_MAX));
    try {
        std::thread waiter([argv = std::move(argv), name = std::move(name), started = std::move(started),
                            on_end = std::move(on_end)]() mutable {
            ::pthread_setname_np(::pthread_self(), name.c_str());
            LaunchSpec spec;
            spec.argv = std::move(argv);
            spec.detached = true;
            const auto launched = launch_program(spec);
            // Sent before the wait below, otherwise the caller would be held until the program
            // ends.
            started.set_value(launched ? 0 : launched.error().code);
            if (!launched) return;
            const ProgramEnd end = wait_for(*launched);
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
    // absolute gives an empty path on failure; the path as given is used then.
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
            // The upper four bits give the first digit and the lower four the second: 0xC3 becomes
            // "C3".
            uri += HEX[byte >> 4];
            uri += HEX[byte & 0xF];
        }
    }
    return uri;
}

}  // namespace platform
