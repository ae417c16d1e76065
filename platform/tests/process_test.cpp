/*
 * Starts real programs and checks how their end, their arguments and their failures are reported.
 * run_to_end turns the end callback into a value that the tests can wait for and compare. The
 * remaining tests cover file URIs and environment defaults, which start nothing.
 */
#include "platform/process.hpp"

#include "scratch.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <future>
#include <optional>

namespace process_test {

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Starts the program and gives how it ended (none when it did not end in 10 s).
std::optional<platform::ProgramEnd> run_to_end(std::vector<std::string> argv) {
    // The callback shares ownership of the promise, so a program that ends after the 10 s wait
    // still finds it alive although this function has returned.
    auto ended = std::make_shared<std::promise<platform::ProgramEnd>>();
    std::future<platform::ProgramEnd> end = ended->get_future();
    const auto started = platform::start_program(std::move(argv), "test-waiter",
                                                 [ended](const platform::ProgramEnd& e) { ended->set_value(e); });
    EXPECT_TRUE(started.has_value()) << (started ? "" : started.error().text());
    if (!started || end.wait_for(10s) != std::future_status::ready) return std::nullopt;
    return end.get();
}

TEST(Programs, TheEndOfAStartedProgramIsReported) {
    struct Case {
        std::vector<std::string> argv;
        platform::ProgramEnd end;
    };
    // A normal end gives true and the exit code, here 4 for "exit 4". Death by a signal gives
    // false, code 0 and the signal's number, here 9.
    const Case cases[] = {
        {{"sh", "-c", "exit 0"}, {true, 0, 0}},
        {{"sh", "-c", "exit 4"}, {true, 4, 0}},
        {{"sh", "-c", "kill -9 $$"}, {false, 0, 9}},
    };
    for (const Case& c : cases) EXPECT_EQ(run_to_end(c.argv), c.end) << c.argv.back();
}

// Each argument reaches the program as it is: no shell splits or expands it,
// and one that starts with "-" stays an argument.
TEST(Programs, ArgumentsAreAVectorAndInheritedFilesAreClosed) {
    bv_test::ScratchDir dir;
    const fs::path out = dir / "args";
    // Descriptor 5 is open here, not close-on-exec; the child must not see it.
    const int kept = ::open("/dev/null", O_RDONLY);
    // A descriptor made by dup2 never carries close-on-exec, so 5 would reach the child unless the
    // launcher closes it.
    ASSERT_GE(::dup2(kept, 5), 0);
    // The "sh" after the script becomes $0, so $# counts the four arguments behind it. printf
    // repeats its format for each value, which gives "4|a b|-x|" and so on. Exit code 7 would mean
    // that descriptor 5 was open in the child.
    const std::string script = "printf '%s|' \"$#\" \"$@\" > '" + out.string() + "'; [ -e /proc/self/fd/5 ] && exit 7; exit 0";
    const auto end = run_to_end({"sh", "-c", script, "sh", "a b", "-x", "$(touch nope)", "'"});
    ::close(5);
    ::close(kept);
    EXPECT_EQ(end, (platform::ProgramEnd{true, 0, 0}));
    EXPECT_EQ(bv_test::read_text(out), "4|a b|-x|$(touch nope)|'|");
    EXPECT_FALSE(fs::exists("nope"));
}

TEST(Programs, AProgramThatCannotStartIsAnError) {
    bv_test::ProgramOnPath nothing("bv-no-such-program", std::nullopt);
    const auto started = platform::start_program({"bv-no-such-program"}, "test-waiter");
    ASSERT_FALSE(started.has_value());
    EXPECT_EQ(started.error(), (platform::OsError{"spawn", ENOENT}));
    // An empty argument list is reported as an error of the same step, not as a crash.
    EXPECT_EQ(platform::start_program({}, "test-waiter").error().step, "spawn");
}

TEST(Programs, FileUris) {
    // Slashes, letters, digits and the marks - . _ ~ stay, other bytes become % and two
    // hexadecimal digits. Encoding goes by UTF-8 byte, so the single letter Б turns into %D0%91.
    const std::pair<fs::path, std::string> cases[] = {
        {"/home/b/presets", "file:///home/b/presets"},
        {"/a b/#1/100%/~x_y-z.", "file:///a%20b/%231/100%25/~x_y-z."},
        {"/Varnok Software/Басс", "file:///Varnok%20Software/%D0%91%D0%B0%D1%81%D1%81"},
        {"/q'\"?&=;", "file:///q%27%22%3F%26%3D%3B"},
    };
    for (const auto& [path, uri] : cases) EXPECT_EQ(platform::file_uri(path), uri) << path;
    // A relative path is made absolute first.
    EXPECT_EQ(platform::file_uri("x"), platform::file_uri(fs::current_path() / "x"));
}

}  // namespace

}  // namespace process_test

// Both variables are first brought into a known state, then offered the same default "2": the
// unset one takes it, the other keeps "mine". They are removed afterwards so that later tests do
// not see them.
TEST(Environment, ADefaultIsSetOnlyWhereTheUserSetNothing) {
    ::unsetenv("BV_TEST_DEFAULT_UNSET");
    ::setenv("BV_TEST_DEFAULT_SET", "mine", 1);
    platform::set_environment_default("BV_TEST_DEFAULT_UNSET", "2");
    platform::set_environment_default("BV_TEST_DEFAULT_SET", "2");
    EXPECT_STREQ(std::getenv("BV_TEST_DEFAULT_UNSET"), "2");
    EXPECT_STREQ(std::getenv("BV_TEST_DEFAULT_SET"), "mine");
    ::unsetenv("BV_TEST_DEFAULT_UNSET");
    ::unsetenv("BV_TEST_DEFAULT_SET");
}
