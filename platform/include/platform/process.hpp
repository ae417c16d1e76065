// Starting a program of the desktop (xdg-open) with an argument vector,
// never through a shell, and learning how it ended without the caller
// waiting for it.
#pragma once

#include "platform/files.hpp"

#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// How a started program ended: its exit code, or the signal that stopped it.
struct ProgramEnd {
    bool exited = true;
    int exit_code = 0;
    int signal = 0;
    bool operator==(const ProgramEnd&) const = default;
};

using ProgramEndHandler = std::function<void(const ProgramEnd&)>;

// Starts `argv[0]`, looked up on PATH, with `argv` as its arguments and the
// caller's environment; descriptors above 2 are closed in the child. A
// detached thread named `waiter_name` starts the program, reaps it and then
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
