/*
 * Checks the update settings: parsing and writing their JSON, changing the file under a lock,
 * granting one automatic check a day, and finding the configuration and cache folders. A test
 * reaches the file either through ConfigHome, which redirects XDG_CONFIG_HOME, or through a
 * PrefsTarget that names a file in a scratch folder. Most checks compare both the returned record
 * and the exact bytes on disk, so a needless rewrite, a changed field order or a leftover
 * temporary shows up. The concurrency tests let threads, forked processes and a held lock compete
 * for the same file.
 */
#include "update_kit/prefs.hpp"

#include "platform/files.hpp"
#include "scratch.hpp"
#include "update_kit/folders.hpp"

#include <gtest/gtest.h>

#include "test_support/no_hang.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <cstdlib>
#include <thread>

namespace update_kit::prefs_test {
namespace {

using bv_test::ScratchDir;
using bv_test::folder_names;
using bv_test::read_text;
using bv_test::write_text;

// Points the user's configuration folder at a scratch folder for one test.
class ConfigHome {
public:
    // The old value is copied into a string because setenv may invalidate the pointer that getenv
    // returned. An unset variable leaves old_ empty, so the destructor unsets it again instead of
    // leaving it blank.
    ConfigHome() {
        const char* old = std::getenv("XDG_CONFIG_HOME");
        if (old) old_ = old;
        ::setenv("XDG_CONFIG_HOME", dir_.path().c_str(), 1);
    }
    ~ConfigHome() {
        if (old_) {
            ::setenv("XDG_CONFIG_HOME", old_->c_str(), 1);
        } else {
            ::unsetenv("XDG_CONFIG_HOME");
        }
    }
    // Must match the layout the library builds below XDG_CONFIG_HOME for "brontavale"; the Folders
    // test pins that same layout.
    std::filesystem::path folder() const { return dir_.path() / "varnok-software" / "brontavale"; }
    std::filesystem::path file() const { return folder() / "updates.json"; }

private:
    ScratchDir dir_;
    std::optional<std::string> old_;
};

// Recognises temporaries by the ".tmp" prefix alone, so the checks that use it hold only while the
// library names them that way.
bool holds_temporary(const std::filesystem::path& dir) {
    for (const std::string& name : folder_names(dir)) {
        if (name.starts_with(".tmp")) return true;
    }
    return false;
}

TEST(Prefs, FileReadingRules) {
    struct Case {
        const char* text;
        std::optional<Prefs> expected;  // none: an error naming `message`
        const char* message = "";
    };
    // 18446744073709551615 is the largest 64-bit unsigned value and must survive exactly, while
    // one more is refused and not wrapped to 0. The array form lists automatic, last_check and
    // pending in that order and needs all three, so [true,5] fails, although an object may leave
    // out pending. Unknown keys are skipped whatever their value, but a repeated known key is an
    // error.
    const Case cases[] = {
        {R"({"automatic":false,"last_check":17,"pending":"0.1.6"})", Prefs{false, 17, "0.1.6"}},
        {R"({"pending":null,"last_check":17,"automatic":true})", Prefs{true, 17, std::nullopt}},
        {R"( {"automatic":true,"last_check":0} )", Prefs{true, 0, std::nullopt}},
        {R"({"automatic":true,"theme":{"x":[1,"y"]},"last_check":18446744073709551615,"extra":null})",
         Prefs{true, 18446744073709551615u, std::nullopt}},
        {R"([false,5,"0.1.7"])", Prefs{false, 5, "0.1.7"}},
        {R"([true,5,null])", Prefs{true, 5, std::nullopt}},
        {R"({"automatic":true})", std::nullopt, "missing field `last_check`"},
        {R"({"automatic":true,"automatic":false,"last_check":0})", std::nullopt, "duplicate field `automatic`"},
        {R"({"automatic":true,"last_check":0}x)", std::nullopt, "trailing characters"},
        {R"({"automatic":true,"last_check":-1})", std::nullopt, "invalid value"},
        {R"({"automatic":true,"last_check":18446744073709551616})", std::nullopt, "invalid value"},
        {R"({"automatic":"yes","last_check":0})", std::nullopt, "invalid type"},
        {R"({"automatic":true,"last_check":0,"pending":7})", std::nullopt, "invalid type"},
        {R"([true,5])", std::nullopt, "invalid length 2"},
        {"", std::nullopt, "EOF"},
    };
    for (const Case& c : cases) {
        const auto parsed = parse_prefs(c.text);
        if (c.expected) {
            ASSERT_TRUE(parsed.has_value()) << c.text << ": " << parsed.error().text();
            EXPECT_EQ(*parsed, *c.expected) << c.text;
        } else {
            ASSERT_FALSE(parsed.has_value()) << c.text;
            // Only a fragment of the message is compared, so the position or other detail around
            // it may vary.
            EXPECT_NE(parsed.error().text().find(c.message), std::string::npos) << parsed.error().text();
        }
    }
    EXPECT_EQ(prefs_to_json(Prefs{}), R"({"automatic":true,"last_check":0,"pending":null})");
    // A quote and a backslash in the marker must each come out escaped, or the file could not be
    // parsed again.
    EXPECT_EQ(prefs_to_json(Prefs{false, 9, "a\"b\\c"}), R"({"automatic":false,"last_check":9,"pending":"a\"b\\c"})");
}

TEST(Prefs, FirstWriteCreatesThePrivateFolderChain) {
    ConfigHome home;
    const auto read = read_prefs(home.file());
    ASSERT_TRUE(read.has_value());
    // An absent file is not an error: it reads as the defaults, with automatic checks on, no check
    // made yet and nothing pending.
    EXPECT_EQ(*read, Prefs{});
    EXPECT_FALSE(std::filesystem::exists(home.folder().parent_path())) << "reading creates nothing";

    const auto written = set_automatic("brontavale", false);
    ASSERT_TRUE(written.has_value()) << written.error().text();
    EXPECT_EQ(*written, (Prefs{false, 0, std::nullopt}));
    EXPECT_EQ(read_text(home.file()), R"({"automatic":false,"last_check":0,"pending":null})");
    // The lock file stays behind after the operation, and no temporary is left beside the
    // settings.
    EXPECT_EQ(folder_names(home.folder()), (std::vector<std::string>{"updates.json", "updates.lock"}));
    for (const auto& dir : {home.folder(), home.folder().parent_path()}) {
        struct stat info {};
        ASSERT_EQ(::stat(dir.c_str(), &info), 0);
        // The mask drops the file type bits. Both the folder and its parent were created by this
        // write, so both must be open to the owner alone.
        EXPECT_EQ(info.st_mode & 0777, 0700u) << dir;
    }
}

TEST(Prefs, RewritesInTheFixedOrderAndKeepsOthersChanges) {
    ConfigHome home;
    // This first write creates the folder chain, which the hand-written file below needs.
    ASSERT_TRUE(set_automatic("brontavale", true));
    // The keys are out of order, one is unknown, and the values differ from those just saved.
    // After set_pending the 42 and the false must survive, the order must be the fixed one, and
    // "zzz" is dropped.
    write_text(home.file(), R"({"pending":null, "zzz": [1], "last_check": 42, "automatic": false})");
    // With an empty path the target falls back to the user's configuration folder, here the
    // scratch one.
    const PrefsTarget target{"brontavale", {}};
    const auto pending = set_pending(target, "0.1.6");
    ASSERT_TRUE(pending.has_value()) << pending.error().text();
    // The change lands on the record read under the lock, not on a copy.
    EXPECT_EQ(*pending, (Prefs{false, 42, "0.1.6"}));
    EXPECT_EQ(read_text(home.file()), R"({"automatic":false,"last_check":42,"pending":"0.1.6"})");

    // The marker is cleared only when it names the version given. A mismatch is still a success
    // and returns the record with "0.1.6" in place.
    const auto other = clear_pending(target, "0.1.7");
    ASSERT_TRUE(other.has_value());
    EXPECT_EQ(other->pending, "0.1.6");
    const auto same = clear_pending(target, "0.1.6");
    ASSERT_TRUE(same.has_value());
    EXPECT_EQ(same->pending, std::nullopt);
    EXPECT_FALSE(holds_temporary(home.folder()));
}

TEST(Prefs, AMalformedFileStopsEveryOperationAndStays) {
    ConfigHome home;
    ASSERT_TRUE(set_automatic("brontavale", true));
    // The texts have a missing field, a repeated field, trailing characters and no content at all.
    // An empty file counts as corrupt, unlike an absent one, which gives the defaults.
    for (const char* text : {R"({"automatic":true})", R"({"automatic":true,"automatic":true,"last_check":0})",
                             R"({"automatic":true,"last_check":0} {})", ""}) {
        write_text(home.file(), text);
        const PrefsTarget target{"brontavale", {}};
        // The expected text comes from the parser itself, so each operation has to pass the
        // parser's message on unchanged under the Corrupt kind.
        const PrefsError expected{PrefsErrorKind::Corrupt, parse_prefs(text).error().text()};
        EXPECT_EQ(set_automatic("brontavale", false).error(), expected);
        EXPECT_EQ(claim_check_slot(target, false).error(), expected);
        EXPECT_EQ(set_pending(target, "1.0.0").error(), expected);
        EXPECT_EQ(clear_pending(target, "1.0.0").error(), expected);
        EXPECT_EQ(load_and_reconcile_prefs("brontavale", "0.1.5").error(), expected);
        // The user's malformed file must stay byte for byte; replacing it with defaults would lose
        // whatever it held.
        EXPECT_EQ(read_text(home.file()), text);
        EXPECT_FALSE(holds_temporary(home.folder()));
    }
}

TEST(Prefs, ClaimsFollowTheDailySlot) {
    constexpr std::uint64_t T = 1'700'000'000;
    struct Case {
        const char* name;
        bool automatic;
        std::uint64_t last_check;
        bool automatic_check;
        std::uint64_t now;
        bool may_run;
    };
    // An automatic claim needs the switch on and either 86400 seconds since the last check or a
    // clock that now reads earlier than it. At T + 86399 it is refused, at T + 86400 granted. The
    // switched-off case has last_check 0, so its refusal can only come from the switch. Manual
    // claims are granted whatever the switch or the clock says.
    const Case cases[] = {
        {"86399 s later", true, T, true, T + 86399, false},
        {"86400 s later", true, T, true, T + 86400, true},
        {"clock went back", true, T, true, T - 5, true},
        {"automatic off", false, 0, true, T, false},
        {"manual with automatic off", false, T, false, T + 1, true},
        {"manual within the day", true, T, false, T + 1, true},
        {"manual at a clock before 1970", true, T, false, 0, true},
    };
    for (const Case& c : cases) {
        ScratchDir dir;
        const PrefsTarget target{"brontavale", dir / "updates.json"};
        write_text(target.file, prefs_to_json(Prefs{c.automatic, c.last_check, "0.2.0"}));
        const auto claim = claim_check_slot(target, c.automatic_check, c.now);
        ASSERT_TRUE(claim.has_value()) << c.name << ": " << claim.error().text();
        EXPECT_EQ(claim->may_run, c.may_run) << c.name;
        // A granted claim stores the current time even when that is lower than the old stamp: T -
        // 5 replaces T, and 0 does so in the last case. Otherwise a stamp from a clock set too far
        // ahead would stay in the file. The pending marker is untouched either way.
        const Prefs expected{c.automatic, c.may_run ? c.now : c.last_check, "0.2.0"};
        EXPECT_EQ(claim->prefs, expected) << c.name;
        // Refused claims rewrite the file too, unchanged.
        EXPECT_EQ(read_text(target.file), prefs_to_json(expected)) << c.name;
    }
    // Times before 1970 become 0, since a negative count would wrap to a huge unsigned value.
    // Fractions are cut off, so 1999 ms gives 1.
    EXPECT_EQ(unix_seconds(std::chrono::system_clock::time_point(std::chrono::seconds(-100))), 0u);
    EXPECT_EQ(unix_seconds(std::chrono::system_clock::time_point(std::chrono::milliseconds(1999))), 1u);
}

TEST(Prefs, StartUpClearsAMarkerTheRunningVersionReached) {
    struct Case {
        const char* pending;
        const char* running;
        bool cleared;
    };
    // A release candidate sorts before its release, so 0.1.6-rc.1 has not reached 0.1.6 and the
    // marker stays. A marker that does not parse as a version cannot be compared and stays too.
    const Case cases[] = {
        {"0.1.6", "0.1.5", false}, {"0.1.6", "0.1.6", true}, {"0.1.6", "0.1.7", true},
        {"0.1.6", "0.1.6-rc.1", false}, {"not a version", "0.1.7", false},
    };
    for (const Case& c : cases) {
        ConfigHome home;
        std::filesystem::create_directories(home.folder());
        // The keys are deliberately not in the order the library writes, so even a rewrite with
        // equal values would change the text and be caught below.
        const std::string before = R"({"last_check":3,"automatic":true,"pending":")" + std::string(c.pending) + "\"}";
        write_text(home.file(), before);
        const auto loaded = load_and_reconcile_prefs("brontavale", c.running);
        ASSERT_TRUE(loaded.has_value()) << loaded.error().text();
        if (c.cleared) {
            EXPECT_EQ(loaded->prefs, (Prefs{true, 3, std::nullopt})) << c.running;
            // The version reported is the one from the marker, not the running one: with 0.1.6
            // pending and 0.1.7 running, it is 0.1.6.
            EXPECT_EQ(loaded->cleared, Version::parse(c.pending)) << c.running;
            EXPECT_EQ(read_text(home.file()), prefs_to_json(loaded->prefs));
        } else {
            EXPECT_EQ(loaded->prefs.pending, c.pending) << c.running;
            EXPECT_FALSE(loaded->cleared.has_value());
            EXPECT_EQ(read_text(home.file()), before) << "nothing written";
            // With nothing to clear, start-up must not even create the lock file.
            EXPECT_FALSE(std::filesystem::exists(home.folder() / "updates.lock"));
        }
    }
    ConfigHome empty;
    const auto defaults = load_and_reconcile_prefs("brontavale", "0.1.5");
    ASSERT_TRUE(defaults.has_value());
    EXPECT_EQ(defaults->prefs, Prefs{});
    // Starting with no settings yields the defaults and must not create the folder.
    EXPECT_FALSE(std::filesystem::exists(empty.folder()));
}

// Every claimant must see the others' stamps: exactly one gets the day.
TEST(Prefs, OneClaimPerDayAcrossThreadsAndProcesses) {
    constexpr int N = 8;
    constexpr std::uint64_t NOW = 1'700'000'000;
    {
        ScratchDir dir;
        const PrefsTarget target{"brontavale", dir / "updates.json"};
        std::atomic<int> winners{0};
        std::atomic<int> failures{0};
        // Holds the threads back until all of them exist, so that their claims really overlap.
        std::atomic<bool> go{false};
        std::vector<std::thread> threads;
        for (int i = 0; i < N; ++i) {
            threads.emplace_back([&] {
                while (!go.load()) std::this_thread::yield();
                const auto claim = claim_check_slot(target, true, NOW);
                // A refused claim is a success with may_run false, so real errors need a count of
                // their own; otherwise seven failures and one winner would pass.
                if (!claim) ++failures;
                if (claim && claim->may_run) ++winners;
            });
        }
        go = true;
        for (auto& t : threads) t.join();
        EXPECT_EQ(failures.load(), 0);
        EXPECT_EQ(winners.load(), 1);
    }
    {
        ScratchDir dir;
        const PrefsTarget target{"brontavale", dir / "updates.json"};
        // Nothing is written to this pipe. Its reads end only when each copy of the write end is
        // closed, so every child closes its own and the parent's close after the loop then
        // releases all of them together.
        int gate[2];
        ASSERT_EQ(::pipe(gate), 0);
        std::vector<pid_t> children;
        for (int i = 0; i < N; ++i) {
            const pid_t pid = ::fork();
            if (pid == 0) {
                ::close(gate[1]);
                char byte;
                [[maybe_unused]] const auto r = ::read(gate[0], &byte, 1);  // end of file: go
                ::alarm(20);
                const auto claim = claim_check_slot(target, true, NOW);
                // The exit status carries the outcome: 2 for an error, 1 for a granted claim, 0
                // for a refused one. _Exit runs no destructors or exit handlers, so a child cannot
                // remove the scratch folder its siblings are still using.
                std::_Exit(!claim ? 2 : claim->may_run ? 1 : 0);
            }
            children.push_back(pid);
        }
        ::close(gate[0]);
        ::close(gate[1]);
        int winners = 0;
        for (const pid_t pid : children) {
            int status = 0;
            ASSERT_EQ(::waitpid(pid, &status, 0), pid);
            // A child stuck on the lock is ended by its alarm after 20 seconds. That is death by a
            // signal and not an exit, so it fails here and does not hang the test.
            ASSERT_TRUE(WIFEXITED(status));
            ASSERT_NE(WEXITSTATUS(status), 2);
            // With status 2 ruled out, the sum of the statuses is the number of winners.
            winners += WEXITSTATUS(status);
        }
        EXPECT_EQ(winners, 1);
        EXPECT_EQ(read_prefs(target.file)->last_check, NOW);
    }
}

// No operation, on the UI thread or a job thread, waits for ever behind an
// instance that keeps the lock: each gives up at its bound with the
// system's text, and goes through once the holder lets go.
TEST(Prefs, EveryOperationWaitsForTheLockOnlyUntilItsBound) {
    using namespace std::chrono_literals;
    ConfigHome home;
    // The test takes the lock itself before any operation has had a chance to create this folder.
    std::filesystem::create_directories(home.folder());
    constexpr auto BOUND = 300ms;
    const PrefsTarget target{"brontavale", {}, BOUND};
    // Each gives its failure, or nothing when it went through.
    const auto failure = [](const auto& result) -> std::optional<PrefsError> {
        if (result) return std::nullopt;
        return result.error();
    };
    struct Case {
        const char* name;
        std::function<std::optional<PrefsError>()> run;
    };
    const Case cases[] = {
        {"claim", [&] { return failure(claim_check_slot(target, false)); }},
        {"set pending", [&] { return failure(set_pending(target, "0.2.0")); }},
        {"clear pending", [&] { return failure(clear_pending(target, "0.2.0")); }},
    };
    for (const Case& c : cases) {
        // The holder is in the same process as the waiting operation, so the lock must exclude a
        // second taker there too and not only in other processes.
        auto held = platform::lock_file(home.folder() / "updates.lock", 0ms);
        ASSERT_TRUE(held.has_value());
        const test_support::HangWatch watch(BOUND);
        const auto failed = c.run();
        // The bound is checked from both sides: giving up early is as wrong as not coming back.
        EXPECT_TRUE(watch.lasted_at_least(BOUND)) << c.name;
        EXPECT_TRUE(watch.returned()) << c.name;
        EXPECT_EQ(failed, (PrefsError{PrefsErrorKind::Lock, platform::OsError{"lock", EWOULDBLOCK}.text()})) << c.name;
        held->release();
        // The same call now succeeds, which shows that the failed wait left nothing behind that
        // blocks later ones.
        EXPECT_EQ(c.run(), std::nullopt) << c.name;
    }
}

// Runs the write in a child because permission bits do not stop root, and the drop to an
// unprivileged user should not affect the remaining tests. The error text comes back through a
// pipe, since an exit status could not carry it.
TEST(Prefs, AFolderWeCannotWriteFailsAndLeavesNoTemporary) {
    ScratchDir dir;
    const std::filesystem::path folder = dir / "prefs";
    std::filesystem::create_directories(folder);
    // The lock file is open to all, the folder is not: the temporary fails.
    write_text(folder / "updates.lock", "");
    ::chmod((folder / "updates.lock").c_str(), 0666);
    ::chmod(folder.c_str(), 0555);
    ::chmod(dir.path().c_str(), 0755);
    int pipe_fds[2];
    ASSERT_EQ(::pipe(pipe_fds), 0);
    const int code = bv_test::run_in_child([&] {
        // Status 3 tells a failed drop of privileges apart from the result of the write, which
        // travels in the pipe.
        if (!bv_test::drop_to_unprivileged()) return 3;
        const auto result = set_pending(PrefsTarget{"brontavale", folder / "updates.json"}, "0.1.6");
        const std::string text = result ? "ok" : result.error().text();
        [[maybe_unused]] const auto w = ::write(pipe_fds[1], text.data(), text.size());
        return 0;
    });
    ::close(pipe_fds[1]);
    char buffer[512] = {};
    // The child has ended by now and its short message waits in the pipe, so one read is enough. A
    // failed read gives an empty text, which the comparison below rejects.
    const auto n = ::read(pipe_fds[0], buffer, sizeof buffer - 1);
    ::close(pipe_fds[0]);
    ASSERT_EQ(code, 0);
    const std::string text(buffer, n > 0 ? static_cast<std::size_t>(n) : 0);
    // The message names the folder and not the temporary, whose name a user would not recognise.
    EXPECT_EQ(text, "Permission denied (os error 13) at path " + ("\"" + folder.string() + "\""));
    EXPECT_EQ(folder_names(folder), (std::vector<std::string>{"updates.lock"}));
}

TEST(Prefs, Folders) {
    struct Case {
        const char* config;
        const char* cache;
        const char* home;
        const char* prefs;   // empty: the error
        const char* updates;
    };
    // A relative XDG value is ignored as if unset, so "relative" with home /h gives /h/.config.
    // With HOME unset as well there is no folder to fall back on, and both lookups fail.
    const Case cases[] = {
        {"/x/config", "/x/cache", "/h", "/x/config/varnok-software/brontavale/updates.json",
         "/x/cache/varnok-software/brontavale/updates"},
        {"relative", nullptr, "/h", "/h/.config/varnok-software/brontavale/updates.json",
         "/h/.cache/varnok-software/brontavale/updates"},
        {nullptr, nullptr, nullptr, "", ""},
    };
    // Returns a copy, because the pointer from getenv may not survive the setenv calls that
    // follow.
    const auto keep = [](const char* name) {
        const char* v = std::getenv(name);
        return v ? std::optional<std::string>(v) : std::nullopt;
    };
    // An empty optional unsets the variable, which is a different state from setting it to an
    // empty string.
    const auto put = [](const char* name, const std::optional<std::string>& v) {
        if (v) {
            ::setenv(name, v->c_str(), 1);
        } else {
            ::unsetenv(name);
        }
    };
    const auto old_config = keep("XDG_CONFIG_HOME");
    const auto old_cache = keep("XDG_CACHE_HOME");
    const auto old_home = keep("HOME");
    for (const Case& c : cases) {
        put("XDG_CONFIG_HOME", c.config ? std::optional<std::string>(c.config) : std::nullopt);
        put("XDG_CACHE_HOME", c.cache ? std::optional<std::string>(c.cache) : std::nullopt);
        put("HOME", c.home ? std::optional<std::string>(c.home) : std::nullopt);
        const auto prefs = prefs_path("brontavale");
        const auto cache = update_cache_dir("brontavale");
        if (*c.prefs) {
            EXPECT_EQ(prefs.value(), c.prefs);
            EXPECT_EQ(cache.value(), c.updates);
        } else {
            EXPECT_EQ(prefs.error().text(), "No user configuration directory");
            EXPECT_EQ(cache.error().text(), "No user cache directory");
        }
    }
    put("XDG_CONFIG_HOME", old_config);
    put("XDG_CACHE_HOME", old_cache);
    put("HOME", old_home);
    // A bare file name has no folder part in which to put the lock and the temporary, so it is
    // refused as a bad location.
    const auto nowhere = set_pending(PrefsTarget{"brontavale", "updates.json"}, "1.0.0");
    EXPECT_EQ(nowhere.error().kind, PrefsErrorKind::BadLocation);
    EXPECT_EQ(nowhere.error().text(), "Invalid update settings directory");
}

}  // namespace
}  // namespace update_kit::prefs_test
