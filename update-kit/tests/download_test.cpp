/*
 * Runs real downloads from a local TLS server into a scratch cache folder and checks what they
 * return and what they leave on disk. The fixture points XDG_CACHE_HOME at the scratch folder and
 * makes a payload with a matching release record; a test then shapes the server's reply, starts
 * the download and compares the path or error text, the progress reports, the connection count or
 * the folder's contents. Connection counts tell a reused or refused download from one that reached
 * the server. The progress gate is tested last, without fixture or server, on made-up times.
 */
#include "update_kit/download.hpp"

#include "platform/files.hpp"
#include "scratch.hpp"
#include "tls_server.hpp"
#include "update_kit/sha256.hpp"

#include <gtest/gtest.h>

#include "test_support/not_run.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <random>
#include <thread>

namespace update_kit::download_test {
namespace {

using namespace std::chrono_literals;
using bv_test::ScratchDir;
using bv_test::folder_names;
using bv_test::read_text;
using bv_test::write_text;
using update_test::Reply;
using update_test::TlsServer;

// Must equal what installer_file_name gives for 0.1.6 on Linux x64, which
// CachedInstallersAreRemovedByVersion checks.
const std::string FILE_NAME = "brontavale-0.1.6-linux-x64.AppImage";

// The fixed seed yields the same bytes in every run, so a failure can be repeated; only the low
// byte of each random number is kept.
std::string payload(std::size_t size, unsigned seed = 7) {
    std::mt19937 rng(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes) c = static_cast<char>(rng());
    return bytes;
}

std::string sha_of(std::string_view bytes) {
    Sha256 h;
    h.update(bytes);
    return h.hex_digest();
}

// The user's cache folder in a scratch folder, an installer payload and its
// release record, and a server that serves it.
class DownloadTest : public ::testing::Test {
protected:
    DownloadTest() {
        const char* old = std::getenv("XDG_CACHE_HOME");
        // Copied before setenv runs, because that call may change or free the storage getenv
        // points into.
        if (old) old_ = old;
        ::setenv("XDG_CACHE_HOME", home_.path().c_str(), 1);
        // The members are initialised before this body runs, so bytes_ is already filled. The
        // address stays empty until record_for knows which server to name.
        record_ = {"0.1.6", FILE_NAME, bytes_.size(), sha_of(bytes_), "", "linux-x64", "x86_64", "appimage"};
    }
    ~DownloadTest() override {
        // The optional tells a variable that was unset from one that was set but empty, so each is
        // put back as it was.
        if (old_) {
            ::setenv("XDG_CACHE_HOME", old_->c_str(), 1);
        } else {
            ::unsetenv("XDG_CACHE_HOME");
        }
    }

    std::filesystem::path cache() const { return home_.path() / "varnok-software" / "brontavale" / "updates"; }
    std::filesystem::path target() const { return cache() / FILE_NAME; }
    // The cache folder as the download makes it: ours and private.
    void make_cache() const {
        std::filesystem::create_directories(cache());
        // Set explicitly because the mode of a newly created folder depends on the umask. Only the
        // last folder of the path becomes 0700; its parents keep what they got.
        std::filesystem::permissions(cache(), std::filesystem::perms::owner_all);
    }

    HttpSettings http(std::chrono::milliseconds limit = 10s) const {
        HttpSettings s;
        // The server's certificate can only be verified against the test authority, so each
        // download in these tests needs this setting.
        s.ca_file = update_test::test_pki().ca.string();
        s.connect_timeout = limit;
        s.read_timeout = limit;
        return s;
    }

    Download record_for(const TlsServer& server) const {
        Download d = record_;
        d.url = server.origin() + "/downloads/brontavale/" + FILE_NAME;
        return d;
    }

    // Downloads with the fixture's record and, if reports is given, collects each progress value.
    // The values are running totals, not the size of each piece. A shorter limit makes a stalled
    // reply fail sooner.
    std::expected<std::filesystem::path, UpdateError> run(const TlsServer& server, std::vector<std::uint64_t>* reports = nullptr,
                                                          std::chrono::milliseconds limit = 10s) {
        return download_release(http(limit), "brontavale", record_for(server), [&](std::uint64_t received) {
            if (reports) reports->push_back(received);
        });
    }

    // No temporary is left and the lock can be taken at once.
    void expect_clean() const {
        // Rejects any name that starts with .tmp, so a test that keeps such files on purpose has
        // to compare the folder's names itself.
        for (const std::string& name : folder_names(cache())) EXPECT_FALSE(name.starts_with(".tmp")) << name;
        EXPECT_TRUE(platform::lock_file(cache() / "download.lock", 0ms).has_value());
    }

    // Declared first and so destroyed last; the destructor's body has put the environment back
    // before the folder goes.
    ScratchDir home_;
    std::optional<std::string> old_;
    std::string bytes_ = payload(300'000);
    Download record_;
};

TEST_F(DownloadTest, StreamsVerifiesAndPlacesAnExecutableInstaller) {
    // Once with a stated length and once chunked, where the reply's head does not tell the size.
    for (const bool chunked : {false, true}) {
        // Without this the second round would find the first round's verified installer and
        // download nothing. In the first round even the folder is missing, which remove reports as
        // false rather than as an error.
        std::filesystem::remove(target());
        TlsServer server([&](const std::string&) {
            Reply r = update_test::reply(bytes_);
            r.chunked = chunked;
            return r;
        });
        std::vector<std::uint64_t> reports;
        const auto path = run(server, &reports);
        ASSERT_TRUE(path.has_value()) << path.error().text();
        EXPECT_EQ(*path, target());
        EXPECT_EQ(read_text(target()), bytes_);
        struct stat info {};
        ASSERT_EQ(::stat(target().c_str(), &info), 0);
        // The mask drops the file type bits. The installer must be executable, and by its owner
        // alone.
        EXPECT_EQ(info.st_mode & 0777, 0700u);
        ASSERT_FALSE(reports.empty());
        // The last report has to reach the full 300,000 bytes, and totals may repeat but never
        // fall.
        EXPECT_EQ(reports.back(), bytes_.size());
        EXPECT_TRUE(std::is_sorted(reports.begin(), reports.end()));
        expect_clean();
        const std::string head = server.requests().at(0);
        EXPECT_TRUE(head.starts_with("GET /downloads/brontavale/" + FILE_NAME + " HTTP/1.1\r\n")) << head;
    }
}

TEST_F(DownloadTest, AVerifiedCacheIsReusedAndAChangedOneReplaced) {
    make_cache();
    write_text(target(), bytes_);
    {
        // Serves the right bytes, so a needless download would succeed too; only the connection
        // count and the empty reports show that the cached file was used.
        TlsServer server([&](const std::string&) { return update_test::reply(bytes_); });
        std::vector<std::uint64_t> reports;
        ASSERT_TRUE(run(server, &reports).has_value());
        EXPECT_EQ(server.connections(), 0);
        EXPECT_TRUE(reports.empty());
    }
    std::string changed = bytes_;
    // One flipped bit leaves the size as it was, so only the digest can tell this file from the
    // real one.
    changed[12345] ^= 1;
    write_text(target(), changed);
    EXPECT_FALSE(installer_matches(target(), record_));
    {
        TlsServer server([&](const std::string&) { return update_test::reply(bytes_); });
        ASSERT_TRUE(run(server).has_value());
        EXPECT_EQ(server.connections(), 1);
        EXPECT_EQ(read_text(target()), bytes_);
    }
}

TEST_F(DownloadTest, OnlyARegularFileOfTheRightBytesMatches) {
    ScratchDir dir;
    write_text(dir / "copy", bytes_);
    // The link leads to a correct copy, so its refusal below is due to its being a link and not to
    // its bytes.
    std::filesystem::create_symlink(dir / "copy", dir / "link");
    std::filesystem::create_directory(dir / "folder");
    // Opening a FIFO for reading normally blocks until a writer comes, so a check that simply
    // opened the path would hang here.
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    write_text(dir / "short", bytes_.substr(1));
    EXPECT_TRUE(installer_matches(dir / "copy", record_));
    for (const char* name : {"link", "folder", "fifo", "short", "missing"}) {
        EXPECT_FALSE(installer_matches(dir / name, record_)) << name;
    }
    Download other = record_;
    // Picks a digit that differs from the present one whatever that is, so the digest is sure to
    // change while its length stays.
    other.sha256[0] = other.sha256[0] == '0' ? '1' : '0';
    EXPECT_FALSE(installer_matches(dir / "copy", other));

    // A link in the cache is replaced by a real, verified file.
    make_cache();
    // Following this link would find matching bytes and need no download. The one connection
    // counted below shows that the link itself was refused.
    std::filesystem::create_symlink(dir / "copy", target());
    TlsServer server([&](const std::string&) { return update_test::reply(bytes_); });
    ASSERT_TRUE(run(server).has_value());
    EXPECT_EQ(server.connections(), 1);
    EXPECT_FALSE(std::filesystem::is_symlink(target()));
    EXPECT_TRUE(installer_matches(target(), record_));
}

// A download killed mid-way leaves its temporary; the next one removes it
// under the lock, but not one that may belong to a download still running
// without it (younger than a minute) and nothing else in the folder.
TEST_F(DownloadTest, StaleTemporariesAreRemovedAndFreshOnesKept) {
    make_cache();
    // Of these four only .tmpKilled meets both conditions for removal: .tmpFresh1 is too young,
    // .tmp-notours is old but its name is not of the right form, and notes.txt is no temporary at
    // all.
    for (const char* name : {".tmpKilled", ".tmpFresh1", ".tmp-notours", "notes.txt"}) write_text(cache() / name, "partial");
    for (const char* name : {".tmpKilled", ".tmp-notours", "notes.txt"}) {
        std::filesystem::last_write_time(cache() / name, std::filesystem::file_time_type::clock::now() - 2min);
    }
    TlsServer server([&](const std::string&) { return update_test::reply(bytes_); });
    ASSERT_TRUE(run(server).has_value());
    // Compares the whole folder in byte order, where '-' sorts before 'F'. The lock file stays
    // after the download, and expect_clean would reject the two temporaries that are meant to
    // remain.
    EXPECT_EQ(folder_names(cache()), (std::vector<std::string>{".tmp-notours", ".tmpFresh1", FILE_NAME, "download.lock", "notes.txt"}));
}

TEST_F(DownloadTest, FailuresLeaveNothingBehind) {
    struct Case {
        const char* name;
        std::function<Reply()> make;
        std::string expected;
        // True where the reply's head is enough to refuse it, so no progress may be reported;
        // false makes no claim about reports.
        bool writes_nothing;
    };
    const std::size_t size = bytes_.size();
    // A stated length of 300,001 or 299,999 contradicts the record and is refused from the head.
    // The chunked replies state no length, so an extra byte shows only while counting and a
    // missing one only in the digest. The stalled reply stops after 1,000 bytes and is ended by
    // the read limit.
    const Case cases[] = {
        {"length one more", [&] { Reply r = update_test::reply(bytes_); r.stated_length = size + 1; return r; },
         std::string(UNEXPECTED_RESPONSE), true},
        {"length one less", [&] { Reply r = update_test::reply(bytes_); r.stated_length = size - 1; return r; },
         std::string(UNEXPECTED_RESPONSE), true},
        {"not found", [&] { return update_test::reply("gone", "HTTP/1.1 404 Not Found"); }, std::string(UNEXPECTED_RESPONSE), true},
        {"redirect", [&] { Reply r = update_test::reply("", "HTTP/1.1 302 Found"); r.headers.push_back("Location: /other"); return r; },
         std::string(UNEXPECTED_RESPONSE), true},
        {"one byte too many", [&] { Reply r = update_test::reply(bytes_ + "x"); r.chunked = true; return r; },
         std::string(DOWNLOAD_TOO_LARGE), false},
        {"one byte too few", [&] { Reply r = update_test::reply(bytes_.substr(0, size - 1)); r.chunked = true; return r; },
         std::string(DIGEST_MISMATCH), false},
        {"one byte changed", [&] { std::string b = bytes_; b[size / 2] ^= 0x40; return update_test::reply(b); },
         std::string(DIGEST_MISMATCH), false},
        {"stall", [&] { Reply r = update_test::reply(bytes_); r.stall_after = 1000; return r; }, "error decoding response body", false},
    };
    // An earlier installer under the target name stays as it was.
    make_cache();
    // These seven bytes cannot match the record, so each case does go to the server, and any early
    // write to the target would show.
    write_text(target(), "earlier");
    for (const Case& c : cases) {
        TlsServer server([&](const std::string&) { return c.make(); });
        std::vector<std::uint64_t> reports;
        // The limit of 1 s ends the stall case soon; the others fail without waiting for it.
        const auto path = run(server, &reports, 1s);
        ASSERT_FALSE(path.has_value()) << c.name;
        EXPECT_EQ(path.error().text(), c.expected) << c.name;
        if (c.writes_nothing) {
            EXPECT_TRUE(reports.empty()) << c.name;
        }
        EXPECT_EQ(read_text(target()), "earlier") << c.name;
        expect_clean();
    }
}

// A byte every 200 ms never lets the read time-out run out; the low-speed
// window ends it with the stall's text, and nothing is left behind.
TEST_F(DownloadTest, ATrickleBelowTheMinimumSpeedEndsAsAStall) {
    // At one byte each 200 ms, about 5 bytes a second, the 300,000 bytes would need some 60,000 s.
    TlsServer server([&](const std::string&) {
        Reply r = update_test::reply(bytes_);
        r.piece = 1;
        r.pace = 200ms;
        return r;
    });
    // The 30 s limits lie well above the 15 s allowed below, so passing means that the 2 s
    // low-speed window ended the download and not a time-out.
    HttpSettings settings = http(30s);
    settings.low_speed_window = 2s;
    const auto started = std::chrono::steady_clock::now();
    std::uint64_t received = 0;
    const auto path = download_release(settings, "brontavale", record_for(server), [&](std::uint64_t n) { received = n; });
    const auto took = std::chrono::steady_clock::now() - started;
    ASSERT_FALSE(path.has_value());
    EXPECT_EQ(path.error().text(), "error decoding response body");
    EXPECT_GT(received, 0u) << "the trickle had started";
    EXPECT_GE(took, 2s);
    EXPECT_LT(took, 15s);
    expect_clean();
}

TEST_F(DownloadTest, ASecondDownloadAtOnceIsRefused) {
    TlsServer server([&](const std::string&) {
        Reply r = update_test::reply(bytes_);
        // Holds the first download open after 1,000 bytes, with the lock taken, until release()
        // lets the rest through.
        r.stall_after = 1000;
        return r;
    });
    // Set from the first download's progress callback. Once it is true, that download is past
    // taking the lock, so the second attempt is sure to meet it.
    std::atomic<bool> started{false};
    std::expected<std::filesystem::path, UpdateError> first;
    std::thread t([&] {
        first = download_release(http(), "brontavale", record_for(server), [&](std::uint64_t) { started = true; });
    });
    while (!started) std::this_thread::sleep_for(5ms);
    const auto second = run(server);
    // Released before the join, which would otherwise wait until the first download failed on its
    // read limit.
    server.release();
    t.join();
    // The checks wait until after the join: a failing ASSERT returns from the test, and destroying
    // a thread that is still joinable ends the process. The join also makes it valid to read first
    // here.
    ASSERT_FALSE(second.has_value());
    EXPECT_EQ(second.error().kind, UpdateErrorKind::DownloadBusy);
    EXPECT_EQ(second.error().text(), DOWNLOAD_BUSY);
    ASSERT_TRUE(first.has_value()) << first.error().text();
    EXPECT_EQ(server.connections(), 1);
    EXPECT_TRUE(installer_matches(target(), record_));
    expect_clean();
}

TEST_F(DownloadTest, AnExistingCacheFolderMustBeTheUsersOwnAndPrivate) {
    // One server serves all cases, so its count must still be 0 after the last one.
    TlsServer server([&](const std::string&) { return update_test::reply(bytes_); });
    struct Case {
        const char* name;
        std::function<void()> prepare;
        int error;
        bool needs_root = false;
    };
    const Case cases[] = {
        {"open to the group", [&] { std::filesystem::permissions(cache(), std::filesystem::perms::group_all, std::filesystem::perm_options::add); }, EACCES},
        {"another user's", [&] { ASSERT_EQ(::chown(cache().c_str(), 65534, 65534), 0); }, EACCES, true},
        {"a link to a private folder", [&] {
             // The private folder is moved and then linked to, so its owner and mode remain right
             // and only the link can be the reason for ENOTDIR.
             std::filesystem::rename(cache(), home_.path() / "elsewhere");
             std::filesystem::create_directory_symlink(home_.path() / "elsewhere", cache());
         }, ENOTDIR},
    };
    for (const Case& c : cases) {
        if (c.needs_root && ::geteuid() != 0) {
            test_support::note_not_run(std::string(c.name) + ": giving a folder away needs root");
            continue;
        }
        // Each case starts from a new folder. remove_all deletes a link but not what it points to,
        // so the folder moved by the link case has to be removed by itself.
        std::filesystem::remove_all(home_.path() / "varnok-software");
        std::filesystem::remove_all(home_.path() / "elsewhere");
        make_cache();
        c.prepare();
        const auto path = run(server);
        ASSERT_FALSE(path.has_value()) << c.name;
        // Whichever rule the folder breaks, the error names mkdir as the failed operation and
        // differs only in its error code.
        EXPECT_EQ(path.error().text(), (platform::OsError{"mkdir", c.error}.text())) << c.name;
        EXPECT_EQ(server.connections(), 0) << c.name;
    }
}

TEST_F(DownloadTest, CachedInstallersAreRemovedByVersion) {
    make_cache();
    const Version v = *Version::parse("0.1.6");
    EXPECT_EQ(installer_file_name("brontavale", v, ReleasePlatform::LinuxX64), FILE_NAME);
    EXPECT_EQ(installer_file_name("brontavale", *Version::parse("0.2.0"), ReleasePlatform::WindowsX64),
              "brontavale-0.2.0-windows-x64-setup.exe");
    write_text(target(), "x");
    write_text(cache() / "brontavale-0.1.7-linux-x64.AppImage", "y");
    remove_cached_installer("brontavale", v, ReleasePlatform::LinuxX64);
    remove_cached_installer("brontavale", v, ReleasePlatform::LinuxX64);  // already gone: ignored
    remove_cached_installer("other", v, ReleasePlatform::LinuxX64);       // no folder: ignored
    // Only the other version is left, and the exact list also shows that removing an installer
    // creates no lock file.
    EXPECT_EQ(folder_names(cache()), (std::vector<std::string>{"brontavale-0.1.7-linux-x64.AppImage"}));
}

TEST(ProgressGate, ReportsAtMostEvery120msAndAlwaysTheLast) {
    using Clock = ProgressGate::Clock;
    const Clock::time_point t0{};
    // A gate for 100 bytes whose first interval starts at t0, so nothing is due at 10 ms or 119
    // ms.
    ProgressGate gate(100, t0);
    struct Step {
        std::chrono::milliseconds at;
        std::uint64_t received;
        bool due;
    };
    // A report restarts the interval: after the one at 120 ms, 239 ms is too early and 240 ms is
    // due. At 241 ms just 1 ms has passed, but all 100 bytes have arrived, so the report is due at
    // once.
    const Step steps[] = {{10ms, 1, false}, {119ms, 2, false}, {120ms, 3, true}, {200ms, 4, false},
                          {239ms, 5, false}, {240ms, 6, true}, {241ms, 100, true}};
    for (const Step& s : steps) EXPECT_EQ(gate.due(s.received, t0 + s.at), s.due) << s.at.count();
}

}  // namespace
}  // namespace update_kit::download_test
