/*
 * Checks the command line and the failure path of starting the shell. Arguments go through
 * parse_command_line into a CommandLine, whose apply then copies what it holds into the Options
 * that run takes. Bad input and a missing display both come back as error values in a
 * std::expected, not as exceptions or an exit.
 */
#include "toolkit/shell/shell.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <vector>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace platform_test {

using namespace toolkit;
using namespace toolkit::shell;

namespace {

std::expected<CommandLine, std::string> parse(std::vector<const char*> args) {
    // The parser expects argv as main gets it, with the program's name in front.
    args.insert(args.begin(), "program");
    return parse_command_line(int(args.size()), args.data());
}

}  // namespace

TEST(CommandLine, ScreenshotFlagsAndTheRestForTheProgram) {
    const auto cl = parse({"--borderless", "--screenshot", "out.png", "--frames", "4", "--size", "800x600",
                           "--pointer", "10.5,20", "--click", "--type", "sub"});
    ASSERT_TRUE(cl.has_value()) << cl.error();
    EXPECT_EQ(cl->screenshot_path, "out.png");
    EXPECT_EQ(cl->frames, 4);
    EXPECT_EQ(cl->size, (Vec2{800, 600}));
    EXPECT_EQ(cl->pointer, (Pos2{10.5f, 20}));
    EXPECT_EQ(cl->rest, std::vector<std::string>{"--borderless"});

    Options options;
    cl->apply(options);
    EXPECT_EQ(options.screenshot_path, "out.png");
    EXPECT_EQ(options.screenshot_frames, 4);
    EXPECT_EQ(options.viewport.inner_size, (Vec2{800, 600}));
    EXPECT_TRUE(options.initial_click);
    EXPECT_EQ(options.initial_text, "sub");
    // The largest side that is accepted; 16385 is among the rejected values below.
    EXPECT_EQ(parse({"--size", "16384x1"})->size, (Vec2{16384, 1}));

    // A click needs a place to click.
    Options unplaced;
    parse({"--click"})->apply(unplaced);
    EXPECT_FALSE(unplaced.initial_click);
}

TEST(CommandLine, RejectsMissingOrUnusableValues) {
    for (const auto& args : std::vector<std::vector<const char*>>{
             {"--screenshot"}, {"--frames", "0"}, {"--frames", "2x"}, {"--size", "800"}, {"--size", "0x600"},
             {"--size", "nanx600"}, {"--size", "3e38x3e38"}, {"--size", "1e10x1"}, {"--size", "16385x600"},
             {"--size", "800.5x600"}, {"--size", "-800x600"}, {"--size", "800x"}, {"--pointer", "3"}, {"--type"}}) {
        EXPECT_FALSE(parse(args).has_value()) << args.front() << " " << (args.size() > 1 ? args[1] : "");
    }
}

TEST(Run, WithoutADisplayTheFailureComesBackAsAValue) {
    // The shell prints nothing itself: the program words the failure.
    const char* const names[] = {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"};
    // The values are copied into strings because a pointer from getenv may not outlive the
    // unsetenv that follows.
    std::vector<std::optional<std::string>> saved;
    for (const char* name : names) {
        const char* value = std::getenv(name);
        saved.push_back(value ? std::optional<std::string>(value) : std::nullopt);
        unsetenv(name);
    }
    int frames = 0;
    int saves = 0;
    const auto ran = run(Options{}, Context{}, [&](const Context&) { ++frames; }, [&](const Context&) { ++saves; });
    // The environment is put back before the first ASSERT, which would leave the test at once and
    // hand later tests a process without its display. A variable that was unset before needs no
    // step.
    for (std::size_t i = 0; i < saved.size(); ++i) {
        if (saved[i]) setenv(names[i], saved[i]->c_str(), 1);
    }
    ASSERT_FALSE(ran.has_value());
    EXPECT_EQ(ran.error().kind, ShellErrorKind::WindowSystem);
    EXPECT_TRUE(ran.error().text().starts_with("cannot open a window: ")) << ran.error().text();
    // The failure comes before any frame is drawn, and state that was never shown is not saved
    // either.
    EXPECT_EQ(frames, 0);
    EXPECT_EQ(saves, 0);
}

}  // namespace platform_test
