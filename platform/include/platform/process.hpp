// Starting other programs: the one launcher every child of ours goes
// through, and on top of it the start of a desktop program (xdg-open) whose
// end is learned without the caller waiting for it.
#pragma once

#include "platform/files.hpp"

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// A descriptor handed to the child on purpose: our `fd` is its `as` (1 or more).
struct PassedFd {
    int fd = -1;
    int as = -1;
};

struct LaunchSpec {
    // argv[0] is the program: a path when it holds a "/", else a name looked
    // up in PATH's absolute folders only (an empty or relative entry would run
    // whatever lies in the current folder).
    std::vector<std::string> argv;
    // The child's environment ("NAME=value"); none: ours.
    std::optional<std::vector<std::string>> environment;
    std::vector<PassedFd> passed;
    bool errors_to_null = false;  // standard error to /dev/null instead of ours
    // A child that outlives its purpose for us: a session of its own (a
    // terminal's signals and hang-up do not reach it) and the working folder
    // "/" (it pins no mount and resolves nothing against our folder).
    bool detached = false;
};

// Starts a child that inherits nothing by accident: standard input from
// /dev/null, every descriptor from 3 up closed except those passed, the
// signal mask emptied and every disposition reset to its default. Gives
// the child's process id; the caller reaps it. Failures: step "spawn".
std::expected<int, OsError> launch_program(const LaunchSpec& spec);

// Our own environment as "NAME=value" texts, and our process id.
std::vector<std::string> current_environment();
int current_process_id();

// Sets `name` to `value` in our environment unless it is already set (the
// user's choice wins). Only while no other thread exists: another thread
// reading the environment meanwhile is undefined behaviour.
void set_environment_default(const char* name, const char* value);

// A pipe, both ends close-on-exec (step "pipe").
struct Pipe {
    OwnedFd read;
    OwnedFd write;
};
std::expected<Pipe, OsError> make_pipe();

// The program `name` on PATH's absolute folders: a regular, executable file.
std::optional<std::filesystem::path> find_program(std::string_view name);

// How a started program ended: its exit code, or the signal that stopped it.
struct ProgramEnd {
    bool exited = true;
    int exit_code = 0;
    int signal = 0;
    bool operator==(const ProgramEnd&) const = default;
};

using ProgramEndHandler = std::function<void(const ProgramEnd&)>;

// Starts `argv[0]` with `argv` as its arguments and the caller's environment,
// detached (see LaunchSpec), through launch_program. A detached thread named `waiter_name` starts the program, reaps it and then
// hands its end to `on_end` (when given), so nothing is left a zombie and
// the caller waits only until the program runs. Failures: step "thread"
// (no thread could be made) or "spawn" (the program could not be started).
std::expected<void, OsError> start_program(std::vector<std::string> argv, std::string_view waiter_name,
                                           ProgramEndHandler on_end = {});

// The "file://" URI of a path made absolute, every byte but the unreserved
// ones and "/" percent-encoded, so spaces, "#", "%" and non-ASCII names
// survive the desktop's parsing.
std::string file_uri(const std::filesystem::path& path);

}  // namespace platform
