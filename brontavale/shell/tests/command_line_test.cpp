/*
 * Checks the path from program arguments to console output in three stages. Parsing turns the
 * argument list into a command with a kind and a directory, running the command gives a result
 * with an exit code and two texts, and writing sends those texts to streams and settles the final
 * exit code. Most tests build the input of their stage by hand, while the missing-directory test
 * chains parsing and running. The tests share no state and can run in any order.
 */
#include "brontavale/shell/command_line.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace brontavale::command_line_test {
namespace {

// The vector parameter lets a test pass a braced list, even an empty one. The views don't own
// their characters, so the strings behind them must outlive the call.
Command parse(std::vector<std::string_view> arguments) { return parse_command_line(arguments); }

TEST(CommandLine, ArgumentListsChooseTheirCommand) {
    struct Case {
        std::vector<std::string_view> arguments;
        CommandKind kind;
    };
    const Case cases[] = {
        {{}, CommandKind::OpenWindow},
        {{"--help"}, CommandKind::Help},
        {{"--version"}, CommandKind::Version},
        {{"--acceptance-smoke", "--output-dir", "/tmp"}, CommandKind::AcceptanceSmoke},
        // A further argument after --help or --version opens the window.
        {{"--help", "--help"}, CommandKind::OpenWindow},
        {{"--version", "x"}, CommandKind::OpenWindow},
        // No case folding, no short forms, no "=".
        {{"--HELP"}, CommandKind::OpenWindow},
        {{"-h"}, CommandKind::OpenWindow},
        {{"-v"}, CommandKind::OpenWindow},
        {{"--help=1"}, CommandKind::OpenWindow},
        {{"--output-dir", "/tmp", "--acceptance-smoke"}, CommandKind::OpenWindow},
        // Anything else starting with the acceptance command is a usage error.
        {{"--acceptance-smoke"}, CommandKind::AcceptanceUsage},
        {{"--acceptance-smoke", "--output-dir"}, CommandKind::AcceptanceUsage},
        {{"--acceptance-smoke", "--output-dir=/tmp"}, CommandKind::AcceptanceUsage},
        {{"--acceptance-smoke", "/tmp", "--output-dir"}, CommandKind::AcceptanceUsage},
        {{"--acceptance-smoke", "--output-dir", "/tmp", "extra"}, CommandKind::AcceptanceUsage},
        {{"--acceptance-smoke", "--Output-dir", "/tmp"}, CommandKind::AcceptanceUsage},
    };
    for (const Case& c : cases) {
        std::string shown;
        // The list goes into the failure message, since the kind alone would not tell which row
        // failed.
        for (const auto a : c.arguments) shown += std::string(a) + " ";
        EXPECT_EQ(parse(c.arguments).kind, c.kind) << shown;
    }
}

TEST(CommandLine, DirectoryIsTakenUnchangedEvenWhenNotUnicode) {
    // In UTF-8, E9 must be followed by continuation bytes and FF never occurs, so a conversion to
    // Unicode on the way would change or reject this path.
    const std::string bytes = std::string("/tmp/caf\xE9 \xFF\x01", 11);
    const Command command = parse({"--acceptance-smoke", "--output-dir", bytes});
    EXPECT_EQ(command.kind, CommandKind::AcceptanceSmoke);
    EXPECT_EQ(command.output_dir.native(), bytes);
}

TEST(CommandLine, ConsoleTextsAndExitCodes) {
    struct Case {
        CommandKind kind;
        std::uint8_t exit_code;
        std::string out;
        std::string err;
    };
    const Case cases[] = {
        {CommandKind::Help, 0,
         "Brontavale\n\nUsage: brontavale [--acceptance-smoke --output-dir <directory> | --version | --help]\n", ""},
        {CommandKind::Version, 0, "brontavale 0.1.5\n", ""},
        {CommandKind::AcceptanceUsage, 2, "",
         "Usage: brontavale --acceptance-smoke --output-dir <existing-directory>\n"},
    };
    for (const Case& c : cases) {
        // The command is built directly with an empty directory, so these texts are checked
        // independently of the parser.
        const CommandResult result = run_command({c.kind, {}});
        EXPECT_EQ(result.exit_code, c.exit_code);
        EXPECT_EQ(result.standard_output, c.out);
        EXPECT_EQ(result.standard_error, c.err);
    }
}

TEST(CommandLine, AcceptanceIntoAMissingDirectoryFailsWithTheRenderText) {
    // The process id keeps test processes running at the same time from sharing a name.
    const auto missing = std::filesystem::temp_directory_path() / ("bv-no-such-dir-" + std::to_string(::getpid()));
    const CommandResult result = run_command(parse({"--acceptance-smoke", "--output-dir", missing.native()}));
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_TRUE(result.standard_output.empty());
    EXPECT_EQ(result.standard_error,
              "Brontavale acceptance smoke failed: output directory does not exist: " + missing.string() + "\n");
    // The failed run must not have created the directory it was given.
    EXPECT_FALSE(std::filesystem::exists(missing));
}

std::string contents(std::FILE* file) {
    // Writing left the position at the end, and C requires a reposition or flush between writing
    // and reading the same stream.
    std::rewind(file);
    std::string text;
    char buffer[256];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) text.append(buffer, n);
    return text;
}

TEST(CommandLine, AFailingStandardOutputTurnsTheExitCodeIntoOne) {
    struct Case {
        CommandResult result;
        bool output_fails;
        std::uint8_t exit_code;
        std::string err;
    };
    // /dev/full fails writes with ENOSPC, and this is the system's text for that error.
    const std::string lost = std::string(OUTPUT_FAILURE_PREFIX) + "No space left on device\n";
    const Case cases[] = {
        {{0, "brontavale 0.1.5\n", ""}, false, 0, ""},
        {{0, "brontavale 0.1.5\n", ""}, true, 1, lost},
        {{2, "", "usage\n"}, true, 2, "usage\n"},  // nothing was written to fail
        {{1, "partial\n", "failed\n"}, true, 1, lost + "failed\n"},
    };
    for (const Case& c : cases) {
        // Opening /dev/full succeeds and only writing fails. A short text fits in the stream's
        // buffer, so the error shows up only if the writer flushes before choosing its exit code.
        std::FILE* out = c.output_fails ? std::fopen("/dev/full", "w") : std::tmpfile();
        std::FILE* err = std::tmpfile();
        ASSERT_NE(out, nullptr);
        ASSERT_NE(err, nullptr);
        EXPECT_EQ(write_command_result(c.result, out, err), c.exit_code) << c.result.standard_output;
        EXPECT_EQ(contents(err), c.err);
        // The /dev/full stream is open for writing only, so there is nothing to read back.
        if (!c.output_fails) {
            EXPECT_EQ(contents(out), c.result.standard_output);
        }
        std::fclose(out);
        std::fclose(err);
    }
}

}  // namespace
}  // namespace brontavale::command_line_test
