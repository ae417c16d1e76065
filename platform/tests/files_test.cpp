/*
 * Exercises the file helpers of the platform namespace on a real file system: locks, capped reads,
 * temporary names, atomic replacement, clean-up of old temporaries and folder creation. Tests work
 * in a ScratchDir and judge a call by its result and by what it leaves on disk, such as contents,
 * modes and stray names. Where a case needs a rival lock holder, a lowered limit, fewer privileges
 * or protection from a blocking call, it runs in a forked child that answers through a pipe or its
 * exit code. The AtomicWrite fixture pins the umask so that expected modes do not depend on the
 * caller's environment.
 */
#include "platform/files.hpp"

#include "scratch.hpp"

#include <gtest/gtest.h>

#include "test_support/no_hang.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <set>
#include <thread>

namespace files_test {

namespace {

using bv_test::ScratchDir;
namespace fs = std::filesystem;

// Uses lstat, so a link would report its own mode and not its target's. The mask drops the file
// type and keeps the permission, set-id and sticky bits. If lstat fails, the zeroed struct gives 0
// and the failure is recorded.
unsigned file_mode(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

TEST(OsError, TextIsTheSystemMessageAndTheNumber) {
    EXPECT_EQ((platform::OsError{"open", ENOENT}.text()), "No such file or directory (os error 2)");
    // EWOULDBLOCK and EAGAIN are the same number on Linux, 11, hence this wording.
    EXPECT_EQ((platform::OsError{"lock", EWOULDBLOCK}.text()), "Resource temporarily unavailable (os error 11)");
}

// A holder in another process that never lets go: the wait ends at its bound
// with EWOULDBLOCK, and the lock is free once the holder is gone.
TEST(FileLock, WaitIsBoundedAgainstAnotherProcessHoldingIt) {
    ScratchDir dir;
    const fs::path lock_path = dir / ".test.lock";
    int ready[2];
    int release[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(release), 0);
    const pid_t child = ::fork();
    // The child closes the pipe ends it does not use; if it kept its copy of release[1], its own
    // read would never see the end of the pipe. It leaves through _Exit, so the ScratchDir
    // destructor does not delete the folder under the parent.
    if (child == 0) {
        ::close(ready[0]);
        ::close(release[1]);
        auto lock = platform::lock_file(lock_path, std::chrono::milliseconds(0));
        // Reports failure too, so the parent stops at its assertion and does not go on to test
        // against a free lock.
        const char held = lock ? 'y' : 'n';
        (void)!::write(ready[1], &held, 1);
        char ignored;
        (void)!::read(release[0], &ignored, 1);  // until the parent closes its end
        std::_Exit(0);
    }
    ASSERT_GT(child, 0);
    ::close(ready[1]);
    ::close(release[0]);
    char held = 0;
    // The parent has closed its own write end, so if the child died early this read returns 0 and
    // does not block.
    ASSERT_EQ(::read(ready[0], &held, 1), 1);
    ASSERT_EQ(held, 'y');

    const auto bound = std::chrono::milliseconds(300);
    // Given the same bound as the lock call, it checks both sides: the wait must not give up
    // before 300 ms, nor run on well past them.
    const test_support::HangWatch watch(bound);
    const auto blocked = platform::lock_file(lock_path, bound, std::chrono::milliseconds(50));
    EXPECT_TRUE(watch.lasted_at_least(bound));
    EXPECT_TRUE(watch.returned()) << "the wait overran its bound";
    ASSERT_FALSE(blocked.has_value());
    EXPECT_EQ(blocked.error(), (platform::OsError{"lock", EWOULDBLOCK}));

    ::close(release[1]);
    int status = 0;
    ::waitpid(child, &status, 0);
    ::close(ready[0]);
    // The child has been reaped, so its descriptors are closed and a single try without waiting
    // must succeed.
    EXPECT_TRUE(platform::lock_file(lock_path, std::chrono::milliseconds(0)).has_value());
}

// A writer in another process that takes the lock again the moment it lets
// go leaves it free only for microseconds; a waiter that merely probes now
// and then would almost never see it free. The waiter must get its turn
// after one of the writer's holds, long before its bound.
TEST(FileLock, AWaiterGetsItsTurnAgainstAWriterThatRetakesAtOnce) {
    ScratchDir dir;
    const fs::path lock_path = dir / ".test.lock";
    int ready[2];
    int stop[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(stop), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(ready[0]);
        ::close(stop[1]);
        ::fcntl(stop[0], F_SETFL, O_NONBLOCK);
        // The parent is told once, on the first hold, so its own wait starts while the writer
        // really has the lock.
        bool told = false;
        // Bounded, so a parent that dies cannot leave it running.
        for (int round = 0; round < 2000; ++round) {
            // Lives until the end of the round, so the sleep below happens with the lock held and
            // the next round takes it again straight away.
            auto lock = platform::lock_file(lock_path, std::chrono::seconds(10));
            if (!lock) std::_Exit(1);
            if (!told) {
                const char held = 'y';
                (void)!::write(ready[1], &held, 1);
                told = true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            char ignored;
            // The pipe is non-blocking: while the parent keeps its end open the read gives -1 and
            // the loop goes on, and 0 means the end was closed.
            if (::read(stop[0], &ignored, 1) == 0) std::_Exit(0);  // the parent closed its end
        }
        std::_Exit(2);
    }
    ASSERT_GT(child, 0);
    ::close(ready[1]);
    ::close(stop[0]);
    char held = 0;
    ASSERT_EQ(::read(ready[0], &held, 1), 1);
    ::close(ready[0]);

    auto turn = platform::lock_file(lock_path);
    // The writer is still at it: the lock was won against it, not after it.
    int status = 0;
    // With WNOHANG, 0 means the child is still running.
    EXPECT_EQ(::waitpid(child, &status, WNOHANG), 0) << "the writer stopped before the waiter got its turn";
    EXPECT_TRUE(turn.has_value()) << "starved for the whole bound by a writer that retakes the lock at once";
    // Let go before the pipe is closed and the child awaited: the writer may be waiting for the
    // lock, and would exit with 1 after its 10 seconds instead of seeing the closed pipe.
    if (turn) turn->release();
    ::close(stop[1]);
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the writer lost its own lock";
}

// Ours (or root's) and writable by nobody else, read through links; a file
// others may write, or none at all, is not.
TEST(OwnedSafely, OnlyFilesNobodyElseMayWrite) {
    ScratchDir dir;
    struct Case {
        const char* name;
        fs::perms perms;
        bool safe;
    };
    const Case cases[] = {
        {"owner only", fs::perms::owner_read | fs::perms::owner_write, true},
        {"readable by all", fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read, true},
        {"group may write", fs::perms::owner_all | fs::perms::group_write, false},
        {"others may write", fs::perms::owner_all | fs::perms::others_write, false},
    };
    for (const Case& c : cases) {
        const fs::path file = dir / c.name;
        bv_test::write_text(file, "x");
        fs::permissions(file, c.perms);
        EXPECT_EQ(platform::owned_safely(file), c.safe) << c.name;
        const fs::path link = dir / (std::string(c.name) + " link");
        fs::create_symlink(file, link);
        // The answer must be the target's. On Linux a link's own mode is 0777, so judging the link
        // itself would turn down the two good cases.
        EXPECT_EQ(platform::owned_safely(link), c.safe) << c.name << ", through a link";
    }
    EXPECT_FALSE(platform::owned_safely(dir / "missing"));
}

// Two holders in one process (two plug-in instances in one host) exclude each
// other, and releasing the first frees the lock.
TEST(FileLock, ExcludesASecondDescriptorOfTheSameProcess) {
    ScratchDir dir;
    const fs::path lock_path = dir / ".test.lock";
    auto first = platform::lock_file(lock_path);
    ASSERT_TRUE(first.has_value());
    EXPECT_TRUE(first->held());
    // Tried while first is still held. Record locks taken with fcntl belong to the process and
    // would let this second attempt through, so the lock has to be tied to the open file.
    const auto second = platform::lock_file(lock_path, std::chrono::milliseconds(0));
    ASSERT_FALSE(second.has_value());
    EXPECT_EQ(second.error().code, EWOULDBLOCK);
    first->release();
    EXPECT_FALSE(first->held());
    EXPECT_TRUE(platform::lock_file(lock_path, std::chrono::milliseconds(0)).has_value());
    // The lock file stays behind after release, readable and writable by its owner alone.
    EXPECT_EQ(file_mode(lock_path), 0600u);
}

TEST(FileLock, RefusesALinkAtTheLockPath) {
    ScratchDir dir;
    // The link's target exists, so following it would succeed; the ELOOP expected below is what
    // open reports when told not to follow a final link.
    bv_test::write_text(dir / "elsewhere", "");
    fs::create_symlink(dir / "elsewhere", dir / ".test.lock");
    const auto lock = platform::lock_file(dir / ".test.lock", std::chrono::milliseconds(0));
    ASSERT_FALSE(lock.has_value());
    EXPECT_EQ(lock.error(), (platform::OsError{"open", ELOOP}));
}

TEST(ReadRegularFile, ReadsRegularFilesWithinTheCapOnly) {
    ScratchDir dir;
    // The cap is inclusive: 64 bytes are read whole, while 65 are refused as TooLarge and not cut
    // short.
    constexpr std::size_t CAP = 64;
    bv_test::write_text(dir / "exact", std::string(CAP, 'x'));
    bv_test::write_text(dir / "over", std::string(CAP + 1, 'x'));
    bv_test::write_text(dir / "empty", "");
    fs::create_symlink(dir / "exact", dir / "link");
    fs::create_symlink(dir / "absent", dir / "dangling");
    // A device that never reaches its end, so it has to be refused by its type and not by its
    // size.
    fs::create_symlink("/dev/zero", dir / "zero");
    fs::create_directory(dir / "folder");
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);

    // A set size means the read must succeed with that many bytes, and kind is ignored. With no
    // size the read must fail with exactly that kind.
    struct Case {
        const char* name;
        bool follow_links;
        std::optional<std::size_t> size;  // read, or the failure below
        platform::ReadErrorKind kind;
    };
    using K = platform::ReadErrorKind;
    const Case cases[] = {
        {"exact", true, CAP, {}},
        {"empty", true, 0, {}},
        {"link", true, CAP, {}},
        {"over", true, std::nullopt, K::TooLarge},
        {"absent", true, std::nullopt, K::NotFound},
        {"dangling", true, std::nullopt, K::NotFound},
        {"link", false, std::nullopt, K::NotRegular},
        {"zero", true, std::nullopt, K::NotRegular},
        {"folder", true, std::nullopt, K::NotRegular},
        {"fifo", true, std::nullopt, K::NotRegular},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.follow_links ? "" : " (links refused)"));
        // In a child with an alarm: an open or read that blocks (a FIFO
        // without a writer) or never ends (/dev/zero) fails the case.
        const int result = bv_test::run_in_child(
            [&] {
                const auto read = platform::read_regular_file(dir / c.name, CAP, c.follow_links);
                // The content is checked as well as the length: nothing but 'x' may appear, which
                // also holds for the empty file.
                if (c.size) return read && read->size() == *c.size && read->find_first_not_of('x') == std::string::npos ? 0 : 1;
                return !read && read.error().kind == c.kind ? 0 : 2;
            },
            5);
        EXPECT_EQ(result, 0);
    }
}

TEST(ReadRegularFile, ErrorTextsSayWhatWasRefused) {
    ScratchDir dir;
    bv_test::write_text(dir / "big", std::string(2000, 'x'));
    const auto big = platform::read_regular_file(dir / "big", 1024);
    ASSERT_FALSE(big.has_value());
    // The text names the cap that was passed in, 1024, and not the file's 2000 bytes.
    EXPECT_EQ(big.error().text(), "the file is larger than 1024 bytes");
    const auto folder = platform::read_regular_file(dir.path(), 1024);
    ASSERT_FALSE(folder.has_value());
    EXPECT_EQ(folder.error().text(), "not a regular file");
    const auto absent = platform::read_regular_file(dir / "absent", 1024);
    ASSERT_FALSE(absent.has_value());
    EXPECT_EQ(absent.error().text(), "No such file or directory (os error 2)");
}

TEST(UniqueTemporary, NamesArePrefixAndRandomCharactersAndNeverReused) {
    ScratchDir dir;
    const std::string_view prefix = "settings.writing-";
    // Accepts the prefix followed by exactly six letters or digits: the prefix is 17 characters,
    // so a name has 23. The length is tested first, which keeps the iterator offset below in
    // range. The cast matters because isalnum is undefined for negative char values.
    const auto shaped = [&](std::string_view name) {
        if (name.size() != prefix.size() + 6 || !name.starts_with(prefix)) return false;
        return std::all_of(name.begin() + prefix.size(), name.end(),
                           [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; });
    };
    std::set<std::string> names;
    for (int i = 0; i < 200; ++i) {
        // The result carries an open descriptor that the caller has to close. The files are left
        // in place, so later names are chosen in a folder that already holds the earlier ones.
        auto temp = platform::create_unique_temporary(dir.path(), prefix);
        ASSERT_TRUE(temp.has_value());
        ::close(temp->fd);
        const std::string name = temp->path.filename();
        EXPECT_TRUE(shaped(name)) << name;
        names.insert(name);
        EXPECT_EQ(file_mode(temp->path), 0600u);
    }
    // The set drops duplicates, so 200 entries mean that no name came up twice.
    EXPECT_EQ(names.size(), 200u);
    EXPECT_EQ(platform::random_name_chars(40).size(), 40u);
}

// The umask belongs to the whole process, so it is saved and put back around each test. With 022
// in force, expected modes such as 0644 are the same wherever the tests run.
class AtomicWrite : public ::testing::Test {
protected:
    void SetUp() override { old_umask_ = ::umask(022); }
    void TearDown() override { ::umask(old_umask_); }
    ScratchDir dir_;
    mode_t old_umask_ = 0;
};

TEST_F(AtomicWrite, ReplacesContentsAndLeavesNoTemporary) {
    const fs::path target = dir_ / "settings.json";
    ASSERT_TRUE(platform::write_file_atomically(target, "first").has_value());
    ASSERT_TRUE(platform::write_file_atomically(target, "second").has_value());
    EXPECT_EQ(bv_test::read_text(target), "second");
    // Comparing the whole listing also catches a leftover temporary under a name the test could
    // not predict.
    EXPECT_EQ(bv_test::folder_names(dir_.path()), std::vector<std::string>{"settings.json"});
}

TEST_F(AtomicWrite, ANewFileGetsItsModeLessTheUmaskAndAReplacedOneKeepsItsOwn) {
    const fs::path fresh = dir_ / "fresh.json";
    ASSERT_TRUE(platform::write_file_atomically(fresh, "x").has_value());
    EXPECT_EQ(file_mode(fresh), 0644u);

    const fs::path secret = dir_ / "secret.json";
    bv_test::write_text(secret, "old");
    // Differs from the 0644 a new file gets above, so a replacement that lost the old mode would
    // show.
    ASSERT_EQ(::chmod(secret.c_str(), 0600), 0);
    ASSERT_TRUE(platform::write_file_atomically(secret, "new").has_value());
    EXPECT_EQ(file_mode(secret), 0600u);
    EXPECT_EQ(bv_test::read_text(secret), "new");
}

TEST_F(AtomicWrite, ALinkAtTheTargetIsReplacedNotWrittenThrough) {
    const fs::path elsewhere = dir_ / "elsewhere.txt";
    bv_test::write_text(elsewhere, "keep me");
    const fs::path target = dir_ / "settings.json";
    fs::create_symlink(elsewhere, target);
    ASSERT_TRUE(platform::write_file_atomically(target, "new").has_value());
    EXPECT_FALSE(fs::is_symlink(target));
    EXPECT_EQ(bv_test::read_text(target), "new");
    // The old target keeps its text, which proves that the new bytes went into a separate file.
    EXPECT_EQ(bv_test::read_text(elsewhere), "keep me");
}

TEST_F(AtomicWrite, AFailedRenameRemovesTheTemporary) {
    // A folder in the target's place cannot be renamed over.
    const fs::path target = dir_ / "settings.json";
    // A plain file cannot be renamed over a folder, so creating and writing the temporary succeed
    // and the last step fails. The listing below then shows whether the temporary was cleaned up.
    fs::create_directories(target / "inside");
    const auto written = platform::write_file_atomically(target, "bytes");
    ASSERT_FALSE(written.has_value());
    EXPECT_EQ(written.error().step, "rename");
    EXPECT_EQ(bv_test::folder_names(dir_.path()), std::vector<std::string>{"settings.json"});
}

TEST_F(AtomicWrite, AFailedWriteRemovesTheTemporaryAndKeepsTheOldFile) {
    const fs::path target = dir_ / "settings.json";
    bv_test::write_text(target, "old");
    // A file-size limit makes the write fail part way, as a full disk would.
    const int result = bv_test::run_in_child([&] {
        ::signal(SIGXFSZ, SIG_IGN);
        // The first 16 bytes fit and the rest of the 4096 fail with EFBIG. SIGXFSZ is ignored
        // above because by default it would kill the process before the error could be returned.
        // The limit is set in a child since it would otherwise hit later tests too.
        const rlimit limit{16, 16};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 3;
        const auto written = platform::write_file_atomically(target, std::string(4096, 'n'));
        if (written) return 1;
        return written.error() == platform::OsError{"write", EFBIG} ? 0 : 2;
    });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(bv_test::read_text(target), "old");
    EXPECT_EQ(bv_test::folder_names(dir_.path()), std::vector<std::string>{"settings.json"});
}

TEST_F(AtomicWrite, AReadOnlyFolderFailsAtCreationAndChangesNothing) {
    const fs::path folder = dir_ / "locked";
    fs::create_directory(folder);
    bv_test::write_text(folder / "settings.json", "old");
    // The unprivileged child has to pass through the scratch folder to reach the locked one.
    ASSERT_EQ(::chmod(dir_.path().c_str(), 0755), 0);
    // Without write permission no temporary can be created beside the target, so the error must
    // come from the create step, before the old file is touched.
    ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
    const int result = bv_test::run_in_child([&] {
        // Root is not held back by permission bits, so the case means nothing unless privileges
        // are really dropped. Code 3 turns into a skip below.
        if (!bv_test::drop_to_unprivileged()) return 3;
        const auto written = platform::write_file_atomically(folder / "settings.json", "new");
        if (written) return 1;
        return written.error() == platform::OsError{"create", EACCES} ? 0 : 2;
    });
    if (result == 3) GTEST_SKIP() << "cannot run unprivileged here";
    EXPECT_EQ(result, 0);
    EXPECT_EQ(bv_test::read_text(folder / "settings.json"), "old");
    EXPECT_EQ(bv_test::folder_names(folder), std::vector<std::string>{"settings.json"});
}

TEST_F(AtomicWrite, AStreamedFileAppearsWholeOnCommitAndAnUncommittedOneLeavesNothing) {
    const fs::path target = dir_ / "installer";
    bv_test::write_text(target, "old");
    {
        // The finished file must end up with the second mode, 0700, and not with 0600 or the mode
        // of the file it replaces.
        auto file = platform::AtomicFile::create(target, {0600, 0700, ".tmp"});
        ASSERT_TRUE(file.has_value());
        EXPECT_TRUE(platform::is_unique_temporary(file->temporary().filename().string(), ".tmp"));
        ASSERT_TRUE(file->write(std::string_view("first ")).has_value());
        ASSERT_TRUE(file->write(std::string_view("second")).has_value());
        // Both writes are done, yet readers of the target still see the old contents until commit.
        EXPECT_EQ(bv_test::read_text(target), "old");
        ASSERT_TRUE(file->commit().has_value());
    }
    EXPECT_EQ(bv_test::read_text(target), "first second");
    EXPECT_EQ(file_mode(target), 0700u);
    {
        // Goes out of scope without a commit, so its destructor has to discard the temporary. The
        // checks after the block rely on that.
        auto abandoned = platform::AtomicFile::create(target);
        ASSERT_TRUE(abandoned.has_value());
        ASSERT_TRUE(abandoned->write(std::string_view("never")).has_value());
    }
    EXPECT_EQ(bv_test::read_text(target), "first second");
    EXPECT_EQ(bv_test::folder_names(dir_.path()), std::vector<std::string>{"installer"});
}

TEST(StaleTemporaries, OnlyOurOwnOlderThanAMinuteAreRemoved) {
    ScratchDir dir;
    // Moves the modification time back, since age is what separates a stale temporary from one
    // still being written.
    const auto age = [&](const std::string& name, std::chrono::seconds old) {
        fs::last_write_time(dir / name, fs::file_time_type::clock::now() - old);
    };
    struct Entry {
        std::string name;
        std::chrono::seconds old;
        bool removed;
    };
    // Names and ages vary separately: 61 seconds is just past the minute and goes, 5 seconds with
    // a good name stays, and a wrong name stays however old it is.
    const Entry entries[] = {
        {"settings.writing-Ab3dE9", std::chrono::seconds(120), true},
        {"Deep Sub.bvpreset.writing-000000", std::chrono::seconds(61), true},
        {".writing-zzzzzz", std::chrono::seconds(3600), true},
        {"ui-state.writing-Ab3dE9", std::chrono::seconds(5), false},      // a write still running
        {"settings.writing-Ab3dE", std::chrono::seconds(120), false},     // not our name: five characters
        {"settings.writing-Ab3dE9x", std::chrono::seconds(120), false},
        {"settings.writing-Ab-dE9", std::chrono::seconds(120), false},
        {"settings.json", std::chrono::seconds(120), false},
        {".tmpAb3dE9", std::chrono::seconds(120), false},                 // the updater's, not this writer's
    };
    for (const Entry& e : entries) {
        bv_test::write_text(dir / e.name, "x");
        age(e.name, e.old);
    }
    // A link and a folder named like ours are never followed or removed.
    fs::create_directory(dir / "old.writing-AAAAAA");
    fs::create_symlink(dir / "settings.json", dir / "link.writing-BBBBBB");
    // Aged so that its being a folder, and not its youth, is the reason it stays.
    age("old.writing-AAAAAA", std::chrono::seconds(120));
    const timespec long_ago[2] = {{::time(nullptr) - 120, 0}, {::time(nullptr) - 120, 0}};
    // fs::last_write_time would follow the link and age settings.json. Setting the time on the
    // link itself makes it old enough that only its type can save it.
    ASSERT_EQ(::utimensat(AT_FDCWD, (dir / "link.writing-BBBBBB").c_str(), long_ago, AT_SYMLINK_NOFOLLOW), 0);

    // Three entries in the table are marked for removal; the aged folder and link must not add to
    // the count.
    EXPECT_EQ(platform::remove_stale_temporaries(dir.path(), platform::is_writing_temporary), 3u);
    for (const Entry& e : entries) EXPECT_EQ(fs::exists(dir / e.name), !e.removed) << e.name;
    EXPECT_TRUE(fs::is_directory(dir / "old.writing-AAAAAA"));
    EXPECT_TRUE(fs::is_symlink(dir / "link.writing-BBBBBB"));
    // A folder that does not exist gives a count of zero, not a failure.
    EXPECT_EQ(platform::remove_stale_temporaries(dir / "missing", platform::is_writing_temporary), 0u);
}

TEST(EnsureDir, CreatesMissingParentsAndAcceptsOnlyFolders) {
    ScratchDir dir;
    bv_test::write_text(dir / "file", "");
    struct Case {
        fs::path path;
        bool ok;
    };
    // The cases share one tree and run in order, so the second finds the folders the first one
    // made. In the last, a plain file stands where a parent folder is needed.
    const Case cases[] = {
        {dir / "a" / "b" / "c", true},
        {dir / "a" / "b" / "c", true},  // already there
        {dir / "t" / "u" / "", true},   // trailing separator
        {dir / "file", false},
        {dir / "file" / "below", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.string());
        const auto made = platform::ensure_dir(c.path);
        EXPECT_EQ(made.has_value(), c.ok);
        if (c.ok) {
            EXPECT_TRUE(fs::is_directory(c.path));
        } else if (!made) {
            // Both refusals, for an existing file and for a path below it, must be reported under
            // the same step.
            EXPECT_EQ(made.error().step, "mkdir");
        }
    }
    // Uses the folder left by the first case above, so it depends on the loop having run.
    EXPECT_TRUE(platform::sync_dir(dir / "a").has_value());
    const auto absent = platform::sync_dir(dir / "absent");
    ASSERT_FALSE(absent.has_value());
    EXPECT_EQ(absent.error(), (platform::OsError{"sync folder", ENOENT}));
}

}  // namespace

}  // namespace files_test
