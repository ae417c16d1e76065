/*
 * Turns the program's arguments into a Command, runs the console ones and writes their result out.
 * Parsing does no I/O; run_command gathers text and an exit code in a CommandResult, and only
 * write_command_result touches the streams, so a failed write can still change the exit code.
 */
#include "brontavale/shell/command_line.hpp"

#include "bv_engine/acceptance.hpp"

#include <cerrno>
#include <cstring>

namespace brontavale {

Command parse_command_line(std::span<const std::string_view> arguments) {
    if (arguments.empty()) return {};
    const std::string_view first = arguments[0];
    // An extra argument, as in "--help x", gives the default Command instead of the help text.
    if (first == "--help") return arguments.size() == 1 ? Command{CommandKind::Help, {}} : Command{};
    if (first == "--version") return arguments.size() == 1 ? Command{CommandKind::Version, {}} : Command{};
    if (first == "--acceptance-smoke") {
        // Needs exactly three arguments in this order; "--acceptance-smoke out" alone becomes a
        // usage error, which run_command answers with exit code 2.
        if (arguments.size() != 3 || arguments[1] != "--output-dir") return {CommandKind::AcceptanceUsage, {}};
        return {CommandKind::AcceptanceSmoke, std::filesystem::path(std::string(arguments[2]))};
    }
    return {};
}

namespace {

// Returns 0 on success, else the errno of the failing write or flush.
int write_text(std::FILE* stream, std::string_view text) {
    if (text.empty()) return 0;
    // Cleared so that a stale errno is not reported; EIO stands in when the stream fails without
    // setting one, since 0 would read as success.
    errno = 0;
    if (std::fwrite(text.data(), 1, text.size(), stream) != text.size()) return errno != 0 ? errno : EIO;
    errno = 0;
    // fwrite may only fill the buffer, so an error such as a full disk can first show here.
    if (std::fflush(stream) != 0) return errno != 0 ? errno : EIO;
    return 0;
}

}  // namespace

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
            const auto report = bv_engine::render_acceptance(command.output_dir);
            if (report) {
                result.standard_output = *report + "\n";
            } else {
                result.standard_error = std::string(ACCEPTANCE_FAILURE_PREFIX) + report.error().text() + "\n";
                result.exit_code = 1;
            }
            break;
        }
        case CommandKind::AcceptanceUsage:
            result.standard_error = ACCEPTANCE_USAGE_TEXT;
            result.exit_code = 2;
            break;
        case CommandKind::OpenWindow: break;
    }
    return result;
}

std::uint8_t write_command_result(const CommandResult& result, std::FILE* standard_output, std::FILE* standard_error) {
    std::uint8_t exit_code = result.exit_code;
    if (const int error = write_text(standard_output, result.standard_output); error != 0) {
        (void)write_text(standard_error, std::string(OUTPUT_FAILURE_PREFIX) + std::strerror(error) + "\n");
        // Replaces whatever code the command gave.
        exit_code = 1;
    }
    // Nothing is left to tell a failure of standard error to.
    (void)write_text(standard_error, result.standard_error);
    return exit_code;
}

}  // namespace brontavale
