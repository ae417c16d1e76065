#pragma once
// The program's command line: three console commands, everything else is
// the desktop window. Parsing and running are apart from main so the exact
// texts and exit codes can be checked without a process.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace brontavale {

inline constexpr std::string_view PROGRAM_NAME = "brontavale";
inline constexpr std::string_view HELP_TEXT =
    "Brontavale\n\nUsage: brontavale [--acceptance-smoke --output-dir <directory> | --version | --help]\n";
inline constexpr std::string_view ACCEPTANCE_USAGE_TEXT =
    "Usage: brontavale --acceptance-smoke --output-dir <existing-directory>\n";
inline constexpr std::string_view ACCEPTANCE_FAILURE_PREFIX = "Brontavale acceptance smoke failed: ";
inline constexpr std::string_view OUTPUT_FAILURE_PREFIX = "Brontavale could not write to standard output: ";

enum class CommandKind : std::uint8_t { Help, Version, AcceptanceSmoke, AcceptanceUsage, OpenWindow };

struct Command {
    CommandKind kind = CommandKind::OpenWindow;
    std::filesystem::path output_dir;  // AcceptanceSmoke only, taken unchanged
};

// The arguments after the program's own name, as the system gave them (any
// bytes). Names match byte for byte: no abbreviations, no "=" forms.
Command parse_command_line(std::span<const std::string_view> arguments);

struct CommandResult {
    std::uint8_t exit_code = 0;
    std::string standard_output;  // each written in one piece
    std::string standard_error;
};

// Runs a console command; OpenWindow is none and gives an empty result (the
// caller opens the window).
CommandResult run_command(const Command& command);

// Writes the result's texts and gives the process exit code: a write or flush
// of standard output that fails (a full disk, a closed descriptor) turns a
// success into 1, with the system's reason on standard error, so a caller
// never takes a lost report or version for a printed one.
std::uint8_t write_command_result(const CommandResult& result, std::FILE* standard_output, std::FILE* standard_error);

}  // namespace brontavale
