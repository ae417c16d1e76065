/*
 * Checks what programs started by the platform code inherit, and that a sealed copy of a file
 * cannot change. The fixture puts the test process into a leaky state, then each launcher starts a
 * script that writes down its process id and becomes sleep, which is examined through /proc. A
 * further test follows chosen descriptors through pipes into a shell. The sealed copy is compared
 * with its source after the source has been overwritten.
 */
#include "platform/dialogs.hpp"
#include "platform/files.hpp"
#include "platform/process.hpp"

#include "scratch.hpp"

#include <gtest/gtest.h>

#include "test_support/no_hang.hpp"
#include "test_support/proc.hpp"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <thread>

namespace launch_test {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;


// What a started child inherited, read from outside once it has become sleep.
struct Inherited {
    std::set<std::string> fds;
    std::string input;
    std::string cwd;
    std::string blocked;  // SigBlk
    std::string ignored;  // SigIgn
};

// Waits until the process sleeps as "sleep", because before that /proc would still show the
// launcher or the shell. Gives none when that state is not reached.
std::optional<Inherited> inspect(int pid) {
    const std::string proc = "/proc/" + std::to_string(pid);
    if (!test_support::wait_until([&] { return test_support::asleep_in(pid, "sleep"); })) return std::nullopt;
    Inherited seen;
    // The entries of /proc/<pid>/fd are named after the open descriptor numbers, so the names
    // alone form the set to compare.
    for (const auto& entry : fs::directory_iterator(proc + "/fd")) seen.fds.insert(entry.path().filename());
    seen.input = test_support::proc_link(pid, "fd/0");
    seen.cwd = test_support::proc_link(pid, "cwd");
    std::ifstream status(proc + "/status");
    for (std::string line; std::getline(status, line);) {
        // The search starts at 7, the length of "SigBlk:", and skips the blanks, so
        // "SigBlk:\t0000000000000000" leaves just the 16 digits.
        if (line.starts_with("SigBlk:")) seen.blocked = line.substr(line.find_first_not_of(" \t", 7));
        if (line.starts_with("SigIgn:")) seen.ignored = line.substr(line.find_first_not_of(" \t", 7));
    }
    return seen;
}

// Leaves this thread with a descriptor open without close-on-exec, a blocked
// and an ignored signal, the state a careless launcher would pass on.
class LeakyParent : public ::testing::Test {
protected:
    // Blocked signals and ignored ones both survive fork and exec, unlike handlers, which exec
    // resets. A launcher therefore has to undo them itself for the child to start with defaults.
    LeakyParent() {
        leaked_ = ::open("/dev/null", O_RDONLY);
        sigset_t usr1;
        sigemptyset(&usr1);
        sigaddset(&usr1, SIGUSR1);
        ::pthread_sigmask(SIG_BLOCK, &usr1, &old_mask_);
        old_usr2_ = ::signal(SIGUSR2, SIG_IGN);
        fs::create_directory(dir_ / "bin");
    }
    ~LeakyParent() override {
        ::signal(SIGUSR2, old_usr2_);
        ::pthread_sigmask(SIG_SETMASK, &old_mask_, nullptr);
        ::close(leaked_);
    }

    // A program that records its process id and becomes sleep.
    void install(const std::string& name) {
        const fs::path program = dir_ / "bin" / name;
        // exec keeps the process id, so the id the shell writes as $$ is also that of the later
        // sleep.
        bv_test::write_text(program, "#!/bin/sh\necho $$ > '" + pid_file().string() + "'\nexec /bin/sleep 60\n");
        fs::permissions(program, fs::perms::owner_all);
    }
    fs::path pid_file() const { return dir_ / "pid"; }
    // The shell creates the file before echo has written to it, so an empty file counts as not
    // ready and is read again. The result stays -1 if no number ever arrives, which the caller
    // rejects.
    int started_pid() const {
        int pid = -1;
        test_support::wait_until([&] {
            std::ifstream in(pid_file());
            return static_cast<bool>(in >> pid);
        });
        return pid;
    }

    bv_test::ScratchDir dir_;
    int leaked_ = -1;
    sigset_t old_mask_{};
    sighandler_t old_usr2_ = SIG_DFL;
};

TEST_F(LeakyParent, EveryLauncherStartsAChildWithOnlyItsStandardDescriptorsAndDefaultSignals) {
    install("bv-child");
    install("zenity");
    // The scratch folder comes first in PATH, so its "zenity" is found ahead of an installed one.
    const bv_test::ScopedEnv path{"PATH", ((dir_ / "bin").string() + ":/usr/bin:/bin").c_str()};
    struct Case {
        const char* name;
        std::function<void()> start;
        std::function<void(int)> stop;
        std::string cwd;
    };
    std::optional<platform::DialogJob> dialog;
    const Case cases[] = {
        {"start_program",
         [] { ASSERT_TRUE(platform::start_program({"bv-child"}, "test-waiter").has_value()); },
         [](int pid) { ::kill(pid, SIGKILL); }, "/"},
        {"dialog",
         [&] {
             auto job = platform::DialogJob::start({platform::DialogKind::OpenFile, "Open", "", "", "", {}});
             ASSERT_TRUE(job.has_value()) << job.error();
             // The job moves to the outer optional so that it outlives this lambda. The stop step
             // ends it by destroying it.
             dialog = std::move(*job);
         },
         [&](int) { dialog.reset(); }, fs::current_path().string()},
    };
    for (const Case& c : cases) {
        // Without this the second case would read the process id left by the first one and inspect
        // the wrong process.
        fs::remove(pid_file());
        c.start();
        const int pid = started_pid();
        ASSERT_GT(pid, 0) << c.name;
        const auto seen = inspect(pid);
        ASSERT_TRUE(seen.has_value()) << c.name;
        // The whole set is compared, so the descriptor opened by the fixture would show up as an
        // extra number.
        EXPECT_EQ(seen->fds, (std::set<std::string>{"0", "1", "2"})) << c.name;
        EXPECT_EQ(seen->input, "/dev/null") << c.name;
        // Each signal is one bit in a hexadecimal mask. Where SIGUSR1 is 10, as on x86 Linux, it
        // would appear as ...0200, and an ignored SIGUSR2, 12, as ...0800.
        EXPECT_EQ(seen->blocked, "0000000000000000") << c.name;
        EXPECT_EQ(seen->ignored, "0000000000000000") << c.name;
        EXPECT_EQ(seen->cwd, c.cwd) << c.name;
        c.stop(pid);
    }
}

TEST(Launch, PassedDescriptorsArriveWhereAskedAndNothingElse) {
    bv_test::ScratchDir dir;
    auto first = platform::make_pipe();
    auto second = platform::make_pipe();
    ASSERT_TRUE(first && second);
    // Sources that collide with the targets: 4 must become 3 and 3 become 4.
    ASSERT_GE(::dup2(first->write.get(), 40), 0);
    ASSERT_GE(::dup2(second->write.get(), 41), 0);
    platform::LaunchSpec spec;
    // The shell groups || and && from the left, so the child exits with 3 if either descriptor 5
    // or 40 is open in it, and with 0 otherwise.
    spec.argv = {"/bin/sh", "-c", "echo a >&3; echo b >&4; [ -e /proc/self/fd/5 ] || [ -e /proc/self/fd/40 ] && exit 3; exit 0"};
    spec.passed = {{40, 3}, {41, 4}};
    const auto pid = platform::launch_program(spec);
    ::close(40);
    ::close(41);
    ASSERT_TRUE(pid.has_value()) << pid.error().text();
    // The parent must drop its own write ends, or the reads below would wait forever for an end of
    // file that comes only when no writer is left.
    first->write = {};
    second->write = {};
    const auto read_all = [](int fd) {
        std::string text;
        char buffer[64];
        for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
        return text;
    };
    EXPECT_EQ(read_all(first->read.get()), "a\n");
    EXPECT_EQ(read_all(second->read.get()), "b\n");
    int status = 0;
    // The child is reaped here by the test. Its exit status 0 also tells that neither 5 nor 40 was
    // open in it.
    ASSERT_EQ(::waitpid(*pid, &status, 0), *pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST(SealedCopy, HoldsWhatWasCheckedWhateverTheFileBecomes) {
    bv_test::ScratchDir dir;
    const fs::path file = dir / "installer";
    bv_test::write_text(file, "checked bytes");
    std::string seen;
    // 13 is the length of "checked bytes". The callback appends, so the check holds however many
    // blocks the content arrives in.
    auto copy = platform::sealed_copy(file, 13, [&](std::span<const std::byte> block) {
        seen.append(reinterpret_cast<const char*>(block.data()), block.size());
    });
    ASSERT_TRUE(copy.has_value()) << copy.error().text();
    EXPECT_EQ(seen, "checked bytes");
    bv_test::write_text(file, "swapped bytes");
    // Opening the descriptor again through /proc gives a new read position at the start, whatever
    // position the copy itself was left at.
    const std::string reopened = "/proc/self/fd/" + std::to_string(copy->get());
    EXPECT_EQ(bv_test::read_text(reopened), "checked bytes");
    // Sealed: neither written, grown nor shrunk, by us or anyone it is passed to.
    EXPECT_LT(::write(copy->get(), "x", 1), 0);
    EXPECT_EQ(errno, EPERM);
    EXPECT_NE(::ftruncate(copy->get(), 1), 0);

    fs::create_symlink(file, dir / "link");
    fs::create_directory(dir / "folder");
    // A link is refused with ELOOP instead of being followed, even though its target is a regular
    // file of the right size.
    EXPECT_EQ(platform::sealed_copy(dir / "link", 13, {}).error().code, ELOOP);
    EXPECT_EQ(platform::sealed_copy(dir / "folder", 13, {}).error().code, EISDIR);
    // Another size is refused before a byte is copied.
    EXPECT_EQ(platform::sealed_copy(file, 12, {}).error(), (platform::OsError{"stat", EFBIG}));
}

}  // namespace
}  // namespace launch_test
