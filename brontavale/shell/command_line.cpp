/*
 * Turns the program's arguments into a Command and carries that out, handing back the output texts
 * and exit code in a CommandResult instead of printing them. Parsing looks at the first argument
 * and does no work itself; a malformed acceptance call becomes a command of its own, so its usage
 * error is also reported by run_command.
 */
#include "shell/command_line.hpp"

#include "bv_engine/acceptance.hpp"

namespace brontavale {

Command parse_command_line(std::span<const std::string_view> arguments) {
    if (arguments.empty()) return {};
    const std::string_view first = arguments[0];
    // An extra argument after --help or --version gives the default Command, the same as an
    // unknown first argument.
    if (first == "--help") return arguments.size() == 1 ? Command{CommandKind::Help, {}} : Command{};
    if (first == "--version") return arguments.size() == 1 ? Command{CommandKind::Version, {}} : Command{};
    if (first == "--acceptance-smoke") {
        // The count is tested first, so arguments[1] is read only when it exists.
        if (arguments.size() != 3 || arguments[1] != "--output-dir") return {CommandKind::AcceptanceUsage, {}};
        return {CommandKind::AcceptanceSmoke, std::filesystem::path(std::string(arguments[2]))};
    }
    return {};
}

CommandResult run_command(const Command& command) {
    CommandResult result;
    switch (command.kind) {
        case CommandKind::Help:
            result.standard_output = HELP_TEXT;
            break;
        case CommandKind::Version:
            result.standard_output = std::string(PROGRAM_NAME) + " " + std::string(bv_engine::PROGRAM_VERSION) + "\n";
            break;
        case CommandKind::AcceptanceSmoke: {
            // A failed render exits with 1 and its reason on standard error, while a wrongly
            // written call exits with 2.
            const auto report = bv_engine::render_acceptance(command.output_dir);
            if (report) {
                result.standard_output = *report + "\n";
            } else {
                result.standard_error = std::string(ACCEPTANCE_FAILURE_PREFIX) + report.error() + "\n";
                result.exit_code = 1;
            }
            break;
        }
        case CommandKind::AcceptanceUsage:
            result.standard_error = ACCEPTANCE_USAGE_TEXT;
            result.exit_code = 2;
            break;
        case CommandKind::OpenWindow:
            result.standard_error = NO_WINDOW_TEXT;
            result.exit_code = 1;
            break;
    }
    return result;
}

}  // namespace brontavale
