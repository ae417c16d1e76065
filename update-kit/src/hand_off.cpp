#include "update_kit/hand_off.hpp"

#include "platform/files.hpp"
#include "update_kit/download.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <unistd.h>

#include <string>
#include <vector>

extern char** environ;

namespace update_kit {
namespace {

constexpr int EXIT_PIPE_FD = 3;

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
};

}  // namespace

std::expected<void, std::string> hand_off_installer(const std::filesystem::path& installer, const Download& download) {
    if (!installer.is_absolute() || !installer_matches(installer, download)) {
        return std::unexpected(std::string(INSTALLER_UNVERIFIED));
    }

    // The write end stays open, close-on-exec, for the rest of the program's
    // life and is closed only by its exit; the kernel does that however the
    // program ends, and no process id is ever looked up.
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return std::unexpected(platform::OsError{"pipe", errno}.text());
    // Keep the read end clear of descriptor 3 itself, so the dup2 below
    // always makes a fresh descriptor without close-on-exec.
    const int read_end = ::fcntl(ends[0], F_DUPFD_CLOEXEC, 10);
    const int dup_error = errno;
    ::close(ends[0]);
    if (read_end < 0) {
        ::close(ends[1]);
        return std::unexpected(platform::OsError{"pipe", dup_error}.text());
    }

    std::vector<std::string> variables;
    for (char** e = environ; e && *e; ++e) {
        if (!std::string_view(*e).starts_with("VARNOK_UPDATE_")) variables.emplace_back(*e);
    }
    variables.push_back("VARNOK_UPDATE_PARENT=" + std::to_string(::getpid()));
    variables.push_back("VARNOK_UPDATE_INSTALLER=" + installer.string());
    variables.push_back("VARNOK_UPDATE_SHA=" + download.sha256);
    std::vector<char*> envp;
    for (std::string& v : variables) envp.push_back(v.data());
    envp.push_back(nullptr);

    std::string script(HAND_OFF_SCRIPT);
    char sh[] = "/bin/sh";
    char dash_c[] = "-c";
    char name[] = "bv-update";
    char* argv[] = {sh, dash_c, script.data(), name, nullptr};

    SpawnSetup setup;
    sigset_t none;
    sigemptyset(&none);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    int error = posix_spawn_file_actions_addopen(&setup.actions, 0, "/dev/null", O_RDONLY, 0);
    if (!error) error = posix_spawn_file_actions_adddup2(&setup.actions, read_end, EXIT_PIPE_FD);
    if (!error) error = posix_spawn_file_actions_addclosefrom_np(&setup.actions, EXIT_PIPE_FD + 1);
    // A session of its own: the terminal or desktop session that ends with
    // the program takes nothing of the shell with it.
    if (!error) error = posix_spawnattr_setflags(&setup.attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    if (!error) error = posix_spawnattr_setsigmask(&setup.attributes, &none);
    if (!error) error = posix_spawnattr_setsigdefault(&setup.attributes, &defaults);
    pid_t pid = 0;
    if (!error) error = posix_spawn(&pid, sh, &setup.actions, &setup.attributes, argv, envp.data());
    ::close(read_end);
    if (error) {
        ::close(ends[1]);
        return std::unexpected(platform::OsError{"spawn", error}.text());
    }
    // ends[1] is deliberately kept: its closing at exit is the signal.
    return {};
}

}  // namespace update_kit
