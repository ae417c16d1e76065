/*
 * Checks that reveal_installer accepts only an existing file, hands its canonical path or folder
 * to xdg-open as one argument, and reports an opener that cannot start. FakeOpener replaces
 * xdg-open with a shell script that leaves its arguments in a scratch file, and arguments() waits
 * for that file before reading it. The opener must therefore be constructed before the call under
 * test.
 */
#include "update_kit/path_opener.hpp"

#include "scratch.hpp"
#include "test_support/environment.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <thread>

namespace update_kit::path_opener_test {
namespace {

using namespace std::chrono_literals;
using bv_test::ScratchDir;
using bv_test::read_text;
using bv_test::write_text;

// Puts a stand-in xdg-open first on PATH that records its arguments.
class FakeOpener {
public:
    // With false no script is supplied, and the last test then expects starting the opener to fail
    // with error 2.
    explicit FakeOpener(bool present = true)
        : program_("xdg-open", present ? std::optional<std::string>(script()) : std::nullopt) {}

    // "<argument count>|<first argument>", once the opener has run.
    std::string arguments() const {
        // The script is a separate process that may still be running when the call under test
        // returns, so its record is polled for, with a bound so that a lost opener cannot hang the
        // test.
        const auto end = std::chrono::steady_clock::now() + 10s;
        while (!std::filesystem::exists(args()) && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(10ms);
        return read_text(args());
    }

private:
    std::string script() const {
        // The record is written under another name and then renamed, so arguments() can never find
        // a half-written file.
        const std::string temporary = (records_ / "args.tmp").string();
        return "printf '%s|%s' \"$#\" \"$1\" > '" + temporary + "'\nmv '" + temporary + "' '" + args().string() + "'";
    }
    std::filesystem::path args() const { return records_ / "args"; }

    ScratchDir records_;  // made before the stand-in that writes into it
    bv_test::ProgramOnPath program_;
    // No file manager to ask, so a reveal reaches the opener.
    test_support::ScopedEnvironment no_bus_{{"DBUS_SESSION_BUS_ADDRESS", nullptr}, {"XDG_RUNTIME_DIR", nullptr}};
};

TEST(PathOpener, OnlyAnExistingFileIsShown) {
    ScratchDir dir;
    std::filesystem::create_directory(dir / "folder");
    struct Case {
        std::filesystem::path path;
        std::string text;
    };
    const Case cases[] = {
        {dir / "absent", "desktop delivery path does not exist: " + (dir / "absent").string()},
        {dir / "folder", "desktop delivery path is not a file: " + (dir / "folder").string()},
    };
    for (const Case& c : cases) {
        const auto shown = reveal_installer(c.path, PathOpenKind::Reveal);
        ASSERT_FALSE(shown.has_value());
        EXPECT_EQ(shown.error().text(), c.text);
    }
}

TEST(PathOpener, OpensTheCanonicalFileOrItsFolderAsOneArgument) {
    ScratchDir dir;
    // Spaces, quotes and $(x) would be split or expanded if the path went through a shell
    // unquoted; the recorded count of 1 rules out splitting.
    const std::filesystem::path folder = dir / "a folder with 'quotes' and $(x)";
    std::filesystem::create_directory(folder);
    write_text(folder / "-installer.AppImage", "x");
    std::filesystem::create_directory_symlink(folder, dir / "link");
    // The route through the symlink and "." matches the expected text only if the path is resolved
    // first. Being absolute, the result also keeps the leading dash of the file name from looking
    // like an option.
    const std::filesystem::path via_link = dir / "link" / "." / "-installer.AppImage";
    const std::filesystem::path canonical = std::filesystem::canonical(folder / "-installer.AppImage");
    struct Case {
        PathOpenKind kind;
        std::filesystem::path expected;
    };
    for (const Case& c : {Case{PathOpenKind::Open, canonical}, Case{PathOpenKind::Reveal, canonical.parent_path()}}) {
        // A fresh opener for each case brings a fresh records folder, so the first case's record
        // cannot satisfy the second wait.
        FakeOpener opener;
        const auto shown = reveal_installer(via_link, c.kind);
        ASSERT_TRUE(shown.has_value()) << shown.error().text();
        EXPECT_EQ(opener.arguments(), "1|" + c.expected.string());
    }
}

TEST(PathOpener, AnOpenerThatCannotStartIsReported) {
    ScratchDir dir;
    write_text(dir / "installer", "x");
    const std::filesystem::path canonical = std::filesystem::canonical(dir / "installer");
    FakeOpener missing(false);
    const auto shown = reveal_installer(dir / "installer", PathOpenKind::Reveal);
    ASSERT_FALSE(shown.has_value());
    EXPECT_EQ(shown.error().text(),
              "could not reveal desktop delivery " + canonical.string() + ": No such file or directory (os error 2)");
    // The lower-level call gives the bare system text; the prefix with the path comes from
    // reveal_installer.
    const auto opened = open_or_reveal_path({canonical, PathOpenKind::Open});
    ASSERT_FALSE(opened.has_value());
    EXPECT_EQ(opened.error().text(), "No such file or directory (os error 2)");
}

}  // namespace
}  // namespace update_kit::path_opener_test
