#include "update_kit/hand_off.hpp"

#include "scratch.hpp"
#include "update_kit/sha256.hpp"

#include <gtest/gtest.h>

#include "test_support/no_hang.hpp"
#include "test_support/proc.hpp"

#include <cerrno>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <thread>

namespace update_kit::hand_off_test {
namespace {

using namespace std::chrono_literals;
using bv_test::ScratchDir;
using bv_test::write_text;


std::string sha_of(std::string_view bytes) {
    Sha256 h;
    h.update(bytes);
    return h.hex_digest();
}

// The children of this process (all threads), as the kernel lists them.
std::string own_children() {
    std::string all;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream in(task.path() / "children");
        all += std::string(std::istreambuf_iterator<char>(in), {});
    }
    return all;
}

// How the script (or what it became) ended. It is ours to reap once the
// program child is gone, since this process is a subreaper.
std::optional<int> wait_for_end(pid_t pid) {
    int status = 0;
    std::optional<int> end;
    test_support::wait_until([&] {
        if (::waitpid(pid, &status, WNOHANG) == pid) end = status;
        return end.has_value();
    });
    return end;
}

// A stand-in for the program: a child that hands off (`attempts` times) and
// then runs until told to exit. Its environment is hostile: a fake
// sha256sum first in PATH and in its current folder, an AppImage's
// variables, and a descriptor left open without close-on-exec.
class ProgramChild {
public:
    ProgramChild(const std::filesystem::path& installer, const Download& record, const std::filesystem::path& fake_bin,
                 int attempts = 1) {
        int result_pipe[2];
        int exit_pipe[2];
        if (::pipe(result_pipe) != 0 || ::pipe(exit_pipe) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(result_pipe[0]);
            ::close(exit_pipe[1]);
            ::alarm(60);
            [[maybe_unused]] const int entered = ::chdir(fake_bin.c_str());
            ::setenv("PATH", (".:" + fake_bin.string() + ":/usr/bin:/bin").c_str(), 1);
            ::setenv("APPDIR", "/tmp/.mount_old", 1);
            ::setenv("APPIMAGE", "/tmp/old.AppImage", 1);
            ::setenv("LD_LIBRARY_PATH", "/tmp/.mount_old/usr/lib", 1);
            // Wherever it lands: a fixed number could be one of the pipes
            // above, when the test inherits descriptors of its own.
            [[maybe_unused]] const int stray = ::open("/dev/null", O_RDONLY);
            std::string text;
            for (int i = 0; i < attempts; ++i) {
                const auto handed = hand_off_installer(installer, record);
                text += (handed ? std::string("ok") : handed.error().text()) + "|";
            }
            std::ifstream children("/proc/self/task/" + std::to_string(::getpid()) + "/children");
            std::string script;
            children >> script;
            text += script;
            [[maybe_unused]] const auto w = ::write(result_pipe[1], text.data(), text.size());
            ::close(result_pipe[1]);
            // Only the end of the file (the test's close) ends the stand-in;
            // anything else is told by the exit code.
            char byte;
            ssize_t r = 0;
            while ((r = ::read(exit_pipe[0], &byte, 1)) < 0 && errno == EINTR) {
            }
            std::_Exit(r == 0 ? 0 : 3);
        }
        ::close(result_pipe[1]);
        ::close(exit_pipe[0]);
        exit_fd_ = exit_pipe[1];
        std::string reply;
        char buffer[512];
        ssize_t n = 0;
        while ((n = ::read(result_pipe[0], buffer, sizeof buffer)) > 0) reply.append(buffer, static_cast<std::size_t>(n));
        ::close(result_pipe[0]);
        const auto bar = reply.rfind('|');
        results_ = reply.substr(0, bar == std::string::npos ? 0 : bar + 1);
        if (bar != std::string::npos && bar + 1 < reply.size()) script_ = std::stoi(reply.substr(bar + 1));
    }
    ~ProgramChild() { exit(); }

    // "ok|" or the error texts, one per attempt, each followed by "|".
    const std::string& results() const { return results_; }
    pid_t script() const { return script_; }
    pid_t pid() const { return pid_; }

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
    pid_t script_ = -1;
    int exit_fd_ = -1;
    std::string results_;
};

class HandOffTest : public ::testing::Test {
protected:
    HandOffTest() {
        // Orphaned scripts come to this process, so their ends can be awaited.
        ::prctl(PR_SET_CHILD_SUBREAPER, 1);
        // Quotes, a command substitution, backticks, a newline and a leading
        // "-x" in the folder name: none of it may run or reach an argument.
        folder_ = scratch_ / "-x 'q\" $(touch pwned1) `touch pwned2`\nline";
        std::filesystem::create_directories(folder_);
        installer_ = folder_ / "brontavale-0.1.6-linux-x64.AppImage";
        marker_ = scratch_ / "installer-ran";
        // The installer reports its arguments, then stays (as sleep) so its
        // descriptors, folder and environment can be looked at.
        install_script("#!/bin/sh\necho \"$#\" > '" + marker_.string() + "'\nexec /bin/sleep 60\n");
        // A sha256sum that would vouch for anything, where a lookup on PATH
        // or in the current folder would find it.
        fake_bin_ = scratch_ / "fake-bin";
        std::filesystem::create_directories(fake_bin_);
        fake_ran_ = scratch_ / "fake-sha256sum-ran";
        write_text(fake_bin_ / "sha256sum",
                   "#!/bin/sh\ntouch '" + fake_ran_.string() + "'\necho '" + record_.sha256 + "  -'\n");
        ::chmod((fake_bin_ / "sha256sum").c_str(), 0755);
    }

    void install_script(const std::string& text) {
        write_text(installer_, text);
        ::chmod(installer_.c_str(), 0700);
        record_ = {"0.1.6", installer_.filename(), text.size(), sha_of(text), "", "linux-x64", "x86_64", "appimage"};
    }

    // Replaces the installer by another file of the same size (a rename, as
    // an attacker would swap it in).
    void swap_installer() {
        const std::string other = "#!/bin/sh\necho other > '" + marker_.string() + "'\n";
        const std::filesystem::path swapped = folder_ / "swapped";
        write_text(swapped, other + std::string(record_.size - std::min<std::size_t>(record_.size, other.size()), '#'));
        ::chmod(swapped.c_str(), 0700);
        std::filesystem::rename(swapped, installer_);
    }

    // The script is blocked reading its exit pipe: standard input is the
    // pipe and the process sleeps.
    static bool waiting_on_pipe(pid_t pid) {
        return test_support::proc_link(pid, "fd/0").starts_with("pipe:") && test_support::proc_state(pid) == 'S';
    }

    // What a process is doing, for a failure message.
    static std::string where_is(pid_t pid) {
        const std::string proc = "/proc/" + std::to_string(pid) + "/";
        std::ifstream stat(proc + "stat"), wchan(proc + "wchan");
        std::string line, channel;
        std::getline(stat, line);
        std::getline(wchan, channel);
        return "stat: " + line + "; wchan: " + channel + "; fd/0: " + test_support::proc_link(pid, "fd/0") +
               "; fd/3: " + test_support::proc_link(pid, "fd/3") + "; exe: " + test_support::proc_link(pid, "exe");
    }

    // How a child of this process ended, if it has (reaping it).
    static std::string end_of(pid_t pid) {
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) != pid) return "still running";
        if (WIFEXITED(status)) return "exited " + std::to_string(WEXITSTATUS(status));
        if (WIFSIGNALED(status)) return "killed by signal " + std::to_string(WTERMSIG(status));
        return "ended";
    }

    void expect_nothing_injected() const {
        for (const char* name : {"pwned1", "pwned2"}) {
            EXPECT_FALSE(std::filesystem::exists(scratch_ / name)) << name;
            EXPECT_FALSE(std::filesystem::exists(std::filesystem::current_path() / name)) << name;
        }
        EXPECT_FALSE(std::filesystem::exists(fake_ran_)) << "a sha256sum other than the system's ran";
    }

    ScratchDir scratch_;
    std::filesystem::path folder_;
    std::filesystem::path installer_;
    std::filesystem::path marker_;
    std::filesystem::path fake_bin_;
    std::filesystem::path fake_ran_;
    Download record_;
};

TEST_F(HandOffTest, TheVerifiedInstallerStartsOnlyAfterTheProgramExitsAndInheritsNothingElse) {
    ProgramChild program(installer_, record_, fake_bin_);
    ASSERT_EQ(program.results(), "ok|");
    const pid_t script = program.script();
    ASSERT_GT(script, 0);
    // Past its read already means the exit pipe's write end closed early:
    // say whether the program child still lives, and who this process is.
    ASSERT_TRUE(test_support::wait_until([&] { return waiting_on_pipe(script); }))
        << "script: " << where_is(script) << "\nprogram child " << program.pid() << ": " << where_is(program.pid())
        << "; " << end_of(program.pid()) << "\ntest process " << ::getpid();
    EXPECT_FALSE(std::filesystem::exists(marker_)) << "started while the program runs";
    const pid_t parent = program.pid();
    program.exit();

    const std::string proc = "/proc/" + std::to_string(script);
    ASSERT_TRUE(test_support::wait_until([&] { return test_support::asleep_in(script, "sleep"); }));
    EXPECT_EQ(bv_test::read_text(marker_), "0\n") << "started with no arguments";
    std::set<std::string> fds;
    for (const auto& entry : std::filesystem::directory_iterator(proc + "/fd")) fds.insert(entry.path().filename());
    // 0-2 and its own sealed image, which a script installer's interpreter reads.
    EXPECT_EQ(fds, (std::set<std::string>{"0", "1", "2", "4"}));
    EXPECT_TRUE(test_support::proc_link(script, "fd/4").starts_with("/memfd:")) << test_support::proc_link(script, "fd/4");
    EXPECT_EQ(test_support::proc_link(script, "cwd"), "/");
    std::ifstream environ_file(proc + "/environ");
    std::string variable;
    std::set<std::string> names;
    std::string parent_value;
    while (std::getline(environ_file, variable, '\0')) {
        const std::string name = variable.substr(0, variable.find('='));
        names.insert(name);
        if (name == "VARNOK_UPDATE_PARENT") parent_value = variable.substr(name.size() + 1);
    }
    for (const char* gone : {"APPDIR", "APPIMAGE", "LD_LIBRARY_PATH"}) EXPECT_EQ(names.count(gone), 0u) << gone;
    EXPECT_EQ(parent_value, std::to_string(parent));
    ::kill(script, SIGKILL);
    EXPECT_TRUE(wait_for_end(script).has_value());
    expect_nothing_injected();
}

TEST_F(HandOffTest, AnInstallerSwappedAfterVerificationNeverStarts) {
    ProgramChild program(installer_, record_, fake_bin_);
    ASSERT_EQ(program.results(), "ok|");
    ASSERT_GT(program.script(), 0);
    swap_installer();
    program.exit();
    const auto end = wait_for_end(program.script());
    ASSERT_TRUE(end.has_value());
    EXPECT_TRUE(WIFEXITED(*end) && WEXITSTATUS(*end) == 1) << "the script refuses the changed file";
    EXPECT_FALSE(std::filesystem::exists(marker_));
    expect_nothing_injected();
}

TEST_F(HandOffTest, OneHandOffPerRun) {
    ProgramChild program(installer_, record_, fake_bin_, 2);
    EXPECT_EQ(program.results(), "ok|" + std::string(HAND_OFF_ALREADY_STARTED) + "|");
    ASSERT_GT(program.script(), 0);
    program.exit();
    ASSERT_TRUE(test_support::wait_until([&] { return std::filesystem::exists(marker_); }));
    ::kill(program.script(), SIGKILL);
    EXPECT_TRUE(wait_for_end(program.script()).has_value());
    // The only other child of the program would have been a second script.
    EXPECT_EQ(own_children(), "");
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
        {"a link to a correct copy", [&] {
             std::filesystem::rename(installer_, folder_ / "copy");
             std::filesystem::create_symlink(folder_ / "copy", installer_);
             return installer_;
         }},
    };
    const auto cwd = std::filesystem::current_path();
    for (const Case& c : cases) {
        std::filesystem::remove(installer_);
        install_script("#!/bin/sh\necho \"$#\" > '" + marker_.string() + "'\n");
        const std::filesystem::path path = c.prepare();
        const auto handed = hand_off_installer(path, record_);
        std::filesystem::current_path(cwd);
        ASSERT_FALSE(handed.has_value()) << c.name;
        EXPECT_EQ(handed.error(), UpdateError::of(UpdateErrorKind::InstallerUnverified)) << c.name;
        // The spawn is synchronous: a refused hand-off has made no child.
        EXPECT_EQ(own_children(), "") << c.name;
    }
}

}  // namespace
}  // namespace update_kit::hand_off_test
