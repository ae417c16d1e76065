// The update controller: its start-up, the daily schedule under a fake
// clock, jobs that cannot start, quitting while a job runs, and the whole
// way from a check to a hand-off over loopback HTTPS.
#include "update_kit/update_controller.hpp"

#include <gtest/gtest.h>

#include "test_support/no_hang.hpp"

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "kit_frames.hpp"
#include "quorv_kit/theme.hpp"
#include "scratch.hpp"
#include "tls_server.hpp"
#include "toolkit/accessibility.hpp"
#include "update_kit/prefs.hpp"
#include "update_kit/sha256.hpp"

namespace update_kit::update_controller_test {
namespace {

using namespace std::chrono_literals;
namespace us = update_state;
using bv_test::ScratchDir;
using update_test::Reply;
using update_test::TlsServer;

// The fake clock's value in seconds, from which the schedule test builds its last-check times,
// such as NOW - 86400. The arithmetic is unsigned, so a NOW below 86400 would wrap to a huge time
// in the future.
constexpr std::uint64_t NOW = 1'800'000'000;
const std::string FILE_NAME = "brontavale-0.1.6-linux-x64.AppImage";
// A real script: the hand-off runs it once this test program has exited.
const std::string INSTALLER = "#!/bin/sh\nexit 0\n";

// Computed from the bytes rather than written out, so a change to INSTALLER keeps the offered
// digest and the served body in step.
std::string sha_of(std::string_view bytes) {
    Sha256 h;
    h.update(bytes);
    return h.hex_digest();
}

// Adds the quotes but escapes nothing, so the text must hold no quote or backslash.
std::string q(std::string_view s) { return "\"" + std::string(s) + "\""; }

// The size comes from the caller, but the digest is that of INSTALLER in every offer. A test that
// lets the download finish must therefore serve INSTALLER and pass its size; the quitting test can
// offer 4,000,000 other bytes because its download is cut off before the end.
std::string offer_json(const std::string& origin, std::size_t size) {
    return R"({"product":"brontavale","currentVersion":"0.1.5","latestVersion":"0.1.6","channel":"stable",)"
           R"("updateAvailable":true,"download":{"version":"0.1.6","fileName":)" + q(FILE_NAME) +
           R"(,"size":)" + std::to_string(size) + R"(,"sha256":)" + q(sha_of(INSTALLER)) + R"(,"url":)" +
           q(origin + "/downloads/brontavale/" + FILE_NAME) +
           R"(,"platform":"linux-x64","arch":"x86_64","kind":"appimage"}})";
}

const std::string UP_TO_DATE =
    R"({"product":"brontavale","currentVersion":"0.1.5","latestVersion":"0.1.5","channel":"stable","updateAvailable":false,"download":null})";

// The user's folders in scratch space, a fake clock, and frames of a context
// whose controller runs the product "brontavale" at `version`.
class UpdaterTest : public ::testing::Test {
protected:
    UpdaterTest() {
        // The old values are copied into strings before setenv replaces them, because the pointer
        // from getenv need not stay valid after that. A variable that was not set is not saved,
        // and so stays unset after the test.
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_CACHE_HOME"}) {
            if (const char* old = std::getenv(name)) saved_.emplace_back(name, old);
        }
        ::setenv("XDG_CONFIG_HOME", (home_.path() / "config").c_str(), 1);
        ::setenv("XDG_CACHE_HOME", (home_.path() / "cache").c_str(), 1);
        // click() finds its buttons among the accessibility nodes, so this must be on before the
        // first frame is drawn.
        toolkit::enable_accessibility(frames_.ctx, true);
        frames_.screen = toolkit::Rect::from_min_size({0, 0}, {900, 800});
    }
    ~UpdaterTest() override {
        // Jobs are stopped first, while the variables still lead to the scratch folders and the
        // members read by the clock lambda still exist.
        stop_update_jobs(frames_.ctx);
        ::unsetenv("XDG_CONFIG_HOME");
        ::unsetenv("XDG_CACHE_HOME");
        for (const auto& [name, value] : saved_) ::setenv(name.c_str(), value.c_str(), 1);
    }

    std::filesystem::path prefs_file() const { return home_.path() / "config" / "varnok-software" / "brontavale" / "updates.json"; }
    std::filesystem::path cache() const { return home_.path() / "cache" / "varnok-software" / "brontavale" / "updates"; }
    // On the test's side only this helper makes the preferences folder. The store-build test
    // relies on that: it never calls it and takes a missing folder as the sign that nothing was
    // written.
    void store_prefs(const Prefs& p) {
        std::filesystem::create_directories(prefs_file().parent_path());
        bv_test::write_text(prefs_file(), prefs_to_json(p));
    }
    // Dereferences the result unchecked, so the file must be there; the tests that call this have
    // all run store_prefs() first.
    Prefs stored_prefs() const { return *read_prefs(prefs_file()); }
    // The two quitting tests raise this to 60 s, so that a stop which merely waits for the job
    // cannot pass for a quick one.
    std::chrono::milliseconds exit_wait_ = 3s;

    // Reads the fixture's members at the moment of the call, so a test sets origin_, starter_,
    // exit_wait_ and distribution_ before the first frame of its context.
    UpdateSettings settings() {
        UpdateSettings s;
        s.feed.update_origin = origin_;
        s.feed.download_origin = origin_;
        s.feed.http.ca_file = update_test::test_pki().ca.string();
        s.feed.http.connect_timeout = 10s;
        s.feed.http.read_timeout = 10s;
        // Captures this, which is one reason the jobs must end before the fixture does. now_ is
        // atomic, so the clock can be read from a job's thread.
        s.clock = [this] { return now_.load(); };
        // Without a starter from the test, the default in UpdateSettings stays in place.
        if (starter_) s.start_thread = starter_;
        s.exit_wait = exit_wait_;
        s.distribution = distribution_;
        return s;
    }

    const toolkit::FullOutput& frame() {
        // Fonts belong to the context, so they are set before its first frame, and again after
        // restart() has made a new one.
        if (frames_.ctx.frame_nr() == 0) (void)frames_.ctx.set_fonts(toolkit::FontDefinitions::system_default());
        return frames_.frame([&](const toolkit::Context& ctx) {
            quorv_kit::install_theme(kit_test::still(quorv_kit::light_theme()), ctx);
            show_update_ui(ctx, "brontavale", version_, [&] { return settings(); });
        });
    }
    // A controller exists only after a frame has called show_update_ui, so this, fields() and
    // open_dialog() need a frame() first. The store-build test expects none and asks
    // find_update_controller directly.
    SharedUpdateController controller() {
        auto c = find_update_controller(frames_.ctx);
        EXPECT_TRUE(c.has_value());
        return c ? *c : nullptr;
    }
    // Returns a copy, which does not follow a running job; a check that needs the present state
    // calls this again.
    UpdateController::Fields fields() { return controller()->snapshot(); }

    // Frames until the state is of type S or 10 s passed, then one frame
    // more: a job may finish after a frame was drawn, and what the next
    // click looks for is drawn only by a frame that saw the new state.
    template <class S>
    bool frames_until() {
        // Uses the real steady clock, since now_ stands still unless a test moves it.
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (std::chrono::steady_clock::now() < deadline) {
            frame();
            if (std::holds_alternative<S>(fields().state)) {
                frame();
                return true;
            }
            // Gives the job's thread time to get on between frames.
            std::this_thread::sleep_for(10ms);
        }
        return false;
    }

    // Clicks the last button of that label (the footer's), in the next frame.
    void click(std::string_view label) {
        std::optional<toolkit::Pos2> at;
        // Starts below zero so that a button at the very top still counts. With two buttons of one
        // label at 20 and 600, the loop ends with the one at 600, whatever order the nodes come
        // in.
        float lowest = -1.0f;
        for (const auto& [id, node] : toolkit::accessibility_output(frames_.ctx).nodes) {
            if (node.role == toolkit::Role::Button && node.label == label && node.bounds.min.y > lowest) {
                lowest = node.bounds.min.y;
                at = node.bounds.center();
            }
        }
        // A failed ASSERT leaves only this helper; the calling test goes on and its own checks
        // follow.
        ASSERT_TRUE(at.has_value()) << "no button " << label;
        frames_.click(*at);
        frame();
    }
    // A new run of the program: the old one's jobs stopped, a fresh context.
    void restart() {
        // Comes before the new Frames, because the controller is looked up through the old
        // context. The scratch folders, origin_ and version_ are kept, so the next controller
        // finds the preferences and cache that the last one left.
        stop_update_jobs(frames_.ctx);
        frames_ = toolkit::test::Frames{};
        toolkit::enable_accessibility(frames_.ctx, true);
        frames_.screen = toolkit::Rect::from_min_size({0, 0}, {900, 800});
    }
    void open_dialog() {
        controller()->with([](UpdateController::Fields& f) { f.dialog_open = true; });
        // Lets the dialog appear and its layout settle, so that click() finds the buttons where
        // they will stay.
        for (int i = 0; i < 3; ++i) frame();
    }

    // Declared before frames_, and so destroyed after it.
    ScratchDir home_;
    std::vector<std::pair<std::string, std::string>> saved_;
    toolkit::test::Frames frames_;
    std::atomic<std::uint64_t> now_{NOW};
    // Tests that start no server keep this origin; none of them expects a request to succeed.
    std::string origin_ = "https://127.0.0.1:9";
    std::string version_ = "0.1.5";
    JobStarter starter_;
    DistributionKind distribution_ = DistributionKind::Direct;
};

TEST_F(UpdaterTest, TheDailyCheckIsDueAfter86400Seconds) {
    TlsServer server([](const std::string&) { return update_test::reply(UP_TO_DATE); });
    origin_ = server.origin();
    struct Case {
        const char* name;
        bool automatic;
        std::uint64_t last_check;
        bool starts;
    };
    // The limit is inclusive: 86399 seconds since the last check start nothing, 86400 do. A last
    // check in the future counts as due, and with the automatic check off even a last check at 0
    // starts nothing.
    const Case cases[] = {
        {"one second early", true, NOW - 86399, false},
        {"due", true, NOW - 86400, true},
        {"long overdue", true, 0, true},
        {"in the future", true, NOW + 5, true},
        {"automatic off", false, 0, false},
    };
    for (const Case& c : cases) {
        // The old jobs are stopped before the preferences are written, so a late write cannot
        // replace this case's values, and the first frame comes after both.
        restart();
        store_prefs({c.automatic, c.last_check, std::nullopt});
        const toolkit::FullOutput& out = frame();
        const UpdateController::Fields f = fields();
        // On a busy machine the check may already have ended by now.
        const bool started = std::holds_alternative<us::Checking>(f.state) || std::holds_alternative<us::UpToDate>(f.state);
        EXPECT_EQ(started, c.starts) << c.name;
        if (c.name == std::string("one second early")) {
            // 86400 - 86399 leaves 1 second, and the frame asks to be drawn again after just that
            // time, so the check comes due without any input.
            EXPECT_DOUBLE_EQ(out.repaint_delay, 1.0) << c.name;
        }
        if (c.starts) {
            ASSERT_TRUE(frames_until<us::UpToDate>()) << c.name;
            // The time stored is the fake clock's, so in the future case NOW + 5 is replaced by
            // NOW.
            EXPECT_EQ(stored_prefs().last_check, NOW) << c.name;
        }
        EXPECT_FALSE(fields().dialog_open) << c.name;
    }
}

TEST_F(UpdaterTest, NothingStartsByItselfWhileAReleaseOrAnIncompleteInstallIsShown) {
    // Automatic with a last check at 0 means a check is due throughout, so only the shown state
    // can hold it back. The pending 0.1.9 differs from the running 0.1.5, which gives Incomplete.
    store_prefs({true, 0, std::string("0.1.9")});
    frame();
    EXPECT_TRUE(std::holds_alternative<us::Incomplete>(fields().state));
    EXPECT_TRUE(fields().dialog_open) << "a pending version that was not reached opens the dialog";
    const Download d{"0.1.6", FILE_NAME, 10, std::string(64, 'a'), "", "linux-x64", "x86_64", "appimage"};
    for (const UpdateState& shown : {UpdateState(us::Incomplete{}), UpdateState(us::Available{d}),
                                     UpdateState(us::Downloaded{d, "/x", std::nullopt}), UpdateState(us::AwaitingRestart{})}) {
        // Puts each state in place directly, with no job behind it; the frames that follow would
        // each be a chance for the due check to start.
        controller()->with([&](UpdateController::Fields& f) { f.state = shown; });
        frame();
        frame();
        EXPECT_EQ(fields().state, shown) << shown.index();
        EXPECT_FALSE(fields().job_running) << shown.index();
    }
    EXPECT_EQ(controller()->running_jobs(), 0u);
}

TEST_F(UpdaterTest, AJobThatCannotStartEndsAsFailed) {
    // Drops the job it is handed and returns an error, so no job body ever runs.
    starter_ = [](std::function<void()>) -> std::expected<std::thread, UpdateError> {
        return std::unexpected(UpdateError::of(UpdateErrorKind::NoThread, "no thread for you"));
    };
    store_prefs({false, 0, std::nullopt});
    frame();
    start_check(controller(), frames_.ctx, false);
    // Checked with no frame in between: the failure is in the state as soon as start_check
    // returns.
    EXPECT_EQ(fields().state, UpdateState(us::Failed{"Could not start the update task: no thread for you"}));
    EXPECT_FALSE(fields().job_running);

    // The same for a download chosen in the dialog: Failed, and Check offered again.
    const Download d{"0.1.6", FILE_NAME, 10, std::string(64, 'a'), "", "linux-x64", "x86_64", "appimage"};
    // Set by hand, since no check can reach Available with this starter.
    controller()->with([&](UpdateController::Fields& f) { f.state = us::Available{d}; });
    open_dialog();
    click("Download update");
    EXPECT_EQ(fields().state, UpdateState(us::Failed{"Could not start the update task: no thread for you"}));
    EXPECT_FALSE(fields().job_running);
    frame();
    frame();
    click("Check for updates");
    EXPECT_TRUE(std::holds_alternative<us::Failed>(fields().state));
}

// A bound far beyond the no-hang limit: only the cancel can end the wait.
TEST_F(UpdaterTest, QuittingDuringACheckReturnsWithinTheBound) {
    exit_wait_ = 60s;
    TlsServer server([](const std::string&) {
        Reply r = update_test::reply(UP_TO_DATE);
        // Held back before the head, the check cannot finish, so the state is sure to be Checking
        // below.
        r.stall_head = true;
        return r;
    });
    origin_ = server.origin();
    store_prefs({true, 0, std::nullopt});
    frame();
    ASSERT_TRUE(std::holds_alternative<us::Checking>(fields().state));
    // Waits until the request has reached the server, so that the stop meets a job waiting for its
    // reply and not one still connecting.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (server.requests().empty() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(10ms);
    ASSERT_EQ(server.requests().size(), 1u);
    const test_support::HangWatch watch;
    stop_update_jobs(frames_.ctx);
    EXPECT_TRUE(watch.returned()) << "quitting waited out the job instead of cancelling it";
    EXPECT_EQ(controller()->running_jobs(), 0u) << "the job ended and was joined";
}

TEST_F(UpdaterTest, QuittingDuringADownloadLeavesNoPartialFile) {
    exit_wait_ = 60s;
    const std::string big(4'000'000, 'x');
    TlsServer server([&](const std::string& head) {
        // The offer's link contains /downloads/, which tells the two requests apart. origin_ is
        // read when a request comes, because the port is known only once the server exists.
        if (head.find("/downloads/") == std::string::npos) return update_test::reply(offer_json(origin_, big.size()));
        Reply r = update_test::reply(big);
        // 3,900,000 of the 4,000,000 bytes stay unsent, so the download cannot complete before the
        // stop.
        r.stall_after = 100'000;
        return r;
    });
    origin_ = server.origin();
    store_prefs({false, 0, std::nullopt});
    frame();
    open_dialog();
    click("Check for updates");
    ASSERT_TRUE(frames_until<us::Available>());
    click("Download update");
    // Bytes arrive, then the server holds the rest back.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    bool partial = false;
    while (!partial && std::chrono::steady_clock::now() < deadline) {
        // The folder may not exist yet, and directory_iterator throws for a missing one.
        if (std::filesystem::exists(cache())) {
            for (const auto& e : std::filesystem::directory_iterator(cache())) {
                // A size above zero shows that bytes were written, not merely that the file was
                // created.
                partial = partial || (e.path().filename().string().starts_with(".tmp") && e.file_size() > 0);
            }
        }
        std::this_thread::sleep_for(10ms);
    }
    ASSERT_TRUE(partial) << "the download never started writing";
    const test_support::HangWatch watch;
    stop_update_jobs(frames_.ctx);
    EXPECT_TRUE(watch.returned()) << "quitting waited out the job instead of cancelling it";
    EXPECT_EQ(controller()->running_jobs(), 0u);
    // Neither the temporary file nor one under the final name may remain, since the download was
    // incomplete.
    for (const auto& e : std::filesystem::directory_iterator(cache())) {
        EXPECT_FALSE(e.path().filename().string().starts_with(".tmp")) << e.path();
        EXPECT_NE(e.path().filename(), FILE_NAME);
    }
}

TEST_F(UpdaterTest, FromACheckToTheHandOffAndARestartAtTheNewVersion) {
    TlsServer server([&](const std::string& head) {
        if (head.find("/downloads/") != std::string::npos) return update_test::reply(INSTALLER);
        // Size and digest both describe INSTALLER, so this download can pass its checks and reach
        // Downloaded.
        return update_test::reply(offer_json(origin_, INSTALLER.size()));
    });
    origin_ = server.origin();
    store_prefs({false, 0, std::nullopt});
    frame();
    EXPECT_TRUE(std::holds_alternative<us::Idle>(fields().state));
    open_dialog();
    click("Check for updates");
    ASSERT_TRUE(frames_until<us::Available>());
    EXPECT_TRUE(fields().dialog_open);
    EXPECT_EQ(std::get<us::Available>(fields().state).download.version, "0.1.6");
    click("Download update");
    ASSERT_TRUE(frames_until<us::Downloaded>());
    const auto downloaded = std::get<us::Downloaded>(fields().state);
    EXPECT_EQ(downloaded.installer, cache() / FILE_NAME);
    EXPECT_FALSE(downloaded.error.has_value());
    frame();
    click("Install update");
    ASSERT_TRUE(frames_until<us::AwaitingRestart>());
    // This marker is what the next start compares with its own version: 0.1.6 against 0.1.6 ends
    // in Idle, while 0.1.9 against 0.1.5 in the other tests ends in Incomplete.
    EXPECT_EQ(stored_prefs().pending, std::optional<std::string>("0.1.6"));
    // The installer must outlive the hand-off; this also gives meaning to the check below that the
    // next start removes it.
    ASSERT_TRUE(std::filesystem::exists(cache() / FILE_NAME));

    // The next start runs the pending version: the installer goes, the
    // marker is cleared and the dialog stays closed.
    restart();
    // Set before the first frame of the new context, which creates the controller with it.
    version_ = "0.1.6";
    frame();
    EXPECT_TRUE(std::holds_alternative<us::Idle>(fields().state));
    EXPECT_FALSE(fields().dialog_open);
    EXPECT_FALSE(stored_prefs().pending.has_value());
    EXPECT_FALSE(std::filesystem::exists(cache() / FILE_NAME));
}

TEST_F(UpdaterTest, ClosingAnIncompleteDialogClearsThePendingVersion) {
    store_prefs({false, 0, std::string("0.1.9")});
    frame();
    ASSERT_TRUE(std::holds_alternative<us::Incomplete>(fields().state));
    for (int i = 0; i < 3; ++i) frame();
    click("Close");
    EXPECT_TRUE(std::holds_alternative<us::Idle>(fields().state));
    EXPECT_FALSE(fields().dialog_open);
    // The state changes at once, but the file is given up to 5 s to follow.
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (stored_prefs().pending && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(10ms);
    EXPECT_FALSE(stored_prefs().pending.has_value());
}

TEST_F(UpdaterTest, AStoreBuildHasNoUpdaterAtAll) {
    // Set before any frame, so show_update_ui sees it from the start and no controller is made.
    distribution_ = DistributionKind::WindowsStore;
    for (int i = 0; i < 3; ++i) frame();
    EXPECT_FALSE(find_update_controller(frames_.ctx).has_value());
    EXPECT_FALSE(std::filesystem::exists(prefs_file().parent_path()));
    EXPECT_EQ(distribution_kind("app-store"), DistributionKind::AppStore);
    EXPECT_EQ(distribution_kind("website"), DistributionKind::Direct);
}

}  // namespace
}  // namespace update_kit::update_controller_test
