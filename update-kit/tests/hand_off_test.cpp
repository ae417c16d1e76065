#include "update_kit/hand_off.hpp"

#include "scratch.hpp"
#include "update_kit/sha256.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace update_kit::hand_off_test {
namespace {

using namespace std::chrono_literals;
using bv_test::ScratchDir;
using bv_test::folder_names;
using bv_test::write_text;

std::string sha_of(std::string_view bytes) {
    Sha256 h;
    h.update(bytes);
    return h.hex_digest();
}

bool wait_for(const std::filesystem::path& path, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (std::filesystem::exists(path)) return true;
        std::this_thread::sleep_for(20ms);
    }
    return std::filesystem::exists(path);
}

// A stand-in for the program: a child that hands off and then runs until
// told to exit. The hand-off's outcome comes back over a pipe.
class ProgramChild {
public:
    ProgramChild(const std::filesystem::path& installer, const Download& record) {
        int result_pipe[2];
        int exit_pipe[2];
        if (::pipe(result_pipe) != 0 || ::pipe(exit_pipe) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(result_pipe[0]);
            ::close(exit_pipe[1]);
            ::alarm(30);
            const auto handed = hand_off_installer(installer, record);
            const std::string text = handed ? "ok" : handed.error();
            [[maybe_unused]] const auto w = ::write(result_pipe[1], text.data(), text.size());
            ::close(result_pipe[1]);
            char byte;
            [[maybe_unused]] const auto r = ::read(exit_pipe[0], &byte, 1);
            std::_Exit(0);
        }
        ::close(result_pipe[1]);
        ::close(exit_pipe[0]);
        exit_fd_ = exit_pipe[1];
        char buffer[512];
        ssize_t n = 0;
        while ((n = ::read(result_pipe[0], buffer, sizeof buffer)) > 0) result_.append(buffer, static_cast<std::size_t>(n));
        ::close(result_pipe[0]);
    }
    ~ProgramChild() { exit(); }

    const std::string& result() const { return result_; }

    void exit() {
        if (exit_fd_ >= 0) ::close(exit_fd_);
        exit_fd_ = -1;
        if (pid_ > 0) {
            int status = 0;
            ::waitpid(pid_, &status, 0);
        }
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
    int exit_fd_ = -1;
    std::string result_;
};

class HandOffTest : public ::testing::Test {
protected:
    HandOffTest() {
        // Quotes, a command substitution, backticks, a newline and a leading
        // "-x" in the folder name: none of it may run or reach an argument.
        folder_ = scratch_ / "-x 'q\" $(touch pwned1) `touch pwned2`\nline";
        std::filesystem::create_directories(folder_);
        installer_ = folder_ / "brontavale-0.1.6-linux-x64.AppImage";
        marker_ = scratch_ / "installer-ran";
        install_script("#!/bin/sh\necho \"$#\" > '" + marker_.string() + "'\n");
    }

    void install_script(const std::string& text) {
        write_text(installer_, text);
        ::chmod(installer_.c_str(), 0700);
        record_ = {"0.1.6", installer_.filename(), text.size(), sha_of(text), "", "linux-x64", "x86_64", "appimage"};
    }

    void expect_nothing_injected() const {
        for (const char* name : {"pwned1", "pwned2"}) {
            EXPECT_FALSE(std::filesystem::exists(scratch_ / name)) << name;
            EXPECT_FALSE(std::filesystem::exists(std::filesystem::current_path() / name)) << name;
        }
    }

    ScratchDir scratch_;
    std::filesystem::path folder_;
    std::filesystem::path installer_;
    std::filesystem::path marker_;
    Download record_;
};

TEST_F(HandOffTest, TheInstallerStartsOnlyAfterTheProgramExits) {
    ProgramChild program(installer_, record_);
    ASSERT_EQ(program.result(), "ok");
    std::this_thread::sleep_for(300ms);
    EXPECT_FALSE(std::filesystem::exists(marker_)) << "started while the program runs";
    program.exit();
    ASSERT_TRUE(wait_for(marker_, 10s));
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(bv_test::read_text(marker_), "0\n") << "started with no arguments";
    expect_nothing_injected();
}

TEST_F(HandOffTest, AnInstallerReplacedBeforeTheExitDoesNotStart) {
    ProgramChild program(installer_, record_);
    ASSERT_EQ(program.result(), "ok");
    const std::string other = "#!/bin/sh\necho other > '" + marker_.string() + "'\n";
    write_text(installer_, other);
    program.exit();
    // The script hashes a file of a few bytes; by then it has long decided.
    std::this_thread::sleep_for(1500ms);
    EXPECT_FALSE(std::filesystem::exists(marker_));
    expect_nothing_injected();
}

TEST_F(HandOffTest, AnInstallerThatFailsVerificationStartsNothing) {
    struct Case {
        const char* name;
        std::function<std::filesystem::path()> prepare;
    };
    const Case cases[] = {
        {"changed on disk", [&] { write_text(installer_, "#!/bin/sh\necho changed > /dev/null\n"); return installer_; }},
        {"relative path", [&] {
             std::filesystem::current_path(folder_);
             return std::filesystem::path(installer_.filename());
         }},
        {"missing", [&] { return folder_ / "absent"; }},
    };
    const auto cwd = std::filesystem::current_path();
    for (const Case& c : cases) {
        install_script("#!/bin/sh\necho \"$#\" > '" + marker_.string() + "'\n");
        const std::filesystem::path path = c.prepare();
        const auto handed = hand_off_installer(path, record_);
        std::filesystem::current_path(cwd);
        ASSERT_FALSE(handed.has_value()) << c.name;
        EXPECT_EQ(handed.error(), INSTALLER_UNVERIFIED) << c.name;
    }
    std::this_thread::sleep_for(300ms);
    EXPECT_FALSE(std::filesystem::exists(marker_));
}

}  // namespace
}  // namespace update_kit::hand_off_test
