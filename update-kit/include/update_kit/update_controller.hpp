#pragma once
// The update controller: the updater's state and its driver. One shared
// controller lives in the UI context's store under "Website updates"; the
// frame loop calls show_update_ui once per pass after the window is drawn,
// and the Help menu calls update_menu_item while it draws its rows.
// Everything else starts from these two: the first-frame set-up, the daily
// automatic check (scheduled by a delayed repaint, never by polling), the
// dialog and its actions, and the jobs.
//
// Threads: the UI thread runs the entries; each check, download or install
// runs on a thread of its own, one at a time (the job-running flag), and a
// few short jobs (the automatic setting, clearing the pending marker,
// showing the installer) keep file, lock and desktop waits off the UI
// thread too. The controller's mutex is held only for reads and writes of
// its fields. At exit stop_update_jobs raises the cancel flag, which stops a
// transfer or a wait for the preferences lock, and waits a bounded time.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <expected>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "update_kit/feed.hpp"
#include "update_kit/prefs.hpp"
#include "update_kit/update_error.hpp"
#include "update_kit/update_state.hpp"
#include "toolkit/context.hpp"

namespace toolkit {
class Ui;
}

namespace update_kit {

inline constexpr std::string_view UPDATE_EXTENSION_NAME = "Website updates";
inline constexpr std::uint64_t CHECK_INTERVAL_SECONDS = 86400;

enum class DistributionKind : std::uint8_t { Direct = 0, WindowsStore = 1, AppStore = 2 };

// "windows-store" and "app-store" are store channels; anything else is direct.
DistributionKind distribution_kind(std::string_view channel);
// The build's channel (BV_DISTRIBUTION_CHANNEL).
DistributionKind is_store_build();

// Starts a thread running the body; NoThread when none can be made.
using JobStarter = std::function<std::expected<std::thread, UpdateError>(std::function<void()>)>;
std::expected<std::thread, UpdateError> start_job_thread(std::function<void()> body);

struct UpdateSettings {
    FeedSettings feed;  // origins and HTTP settings of checks and downloads
    std::function<std::uint64_t()> clock = unix_now;  // seconds since the epoch
    JobStarter start_thread = start_job_thread;
    std::chrono::milliseconds exit_wait{3000};  // how long quitting waits for a job
    DistributionKind distribution = DistributionKind::Direct;
};

// The build's origins (BV_UPDATE_ORIGIN, BV_DOWNLOAD_ORIGIN) and channel,
// the system's certificate store, the system clock and real threads.
UpdateSettings build_update_settings();

// A job's result: the new state, or an error text shown as Failed.
using JobOutcome = std::expected<UpdateState, std::string>;

class UpdateController : public std::enable_shared_from_this<UpdateController> {
public:
    struct Fields {
        Prefs prefs;
        UpdateState state;
        std::string product;
        std::string app_version;
        bool dialog_open = false;
        ReleasePlatform platform = NATIVE_PLATFORM;
        bool job_running = false;  // a check, download or install is under way
        std::optional<bool> automatic_request;  // a change of the setting not yet stored
    };

    UpdateController(Fields fields, UpdateSettings settings);
    ~UpdateController();
    UpdateController(const UpdateController&) = delete;
    UpdateController& operator=(const UpdateController&) = delete;

    // f(Fields&) under the mutex; f must not block.
    template <class F>
    auto with(F&& f) {
        std::lock_guard lock(mutex_);
        return std::forward<F>(f)(fields_);
    }
    Fields snapshot() const;
    const UpdateSettings& settings() const { return settings_; }
    const std::atomic<bool>& cancel_flag() const { return cancel_; }

    // Runs `body` on a job thread kept until it ends (or until exit);
    // NoThread or Quitting when it cannot.
    std::expected<void, UpdateError> run_job(std::function<void()> body);
    // Raises the cancel flag, waits up to the exit bound for every job, joins
    // those that ended and refuses new ones. Idempotent.
    void stop_jobs();
    std::size_t running_jobs() const;

private:
    struct Job {
        std::uint64_t id = 0;
        std::thread thread;
        bool done = false;
    };
    void reap_locked();

    mutable std::mutex mutex_;
    Fields fields_;
    const UpdateSettings settings_;
    std::atomic<bool> cancel_{false};

    mutable std::mutex jobs_mutex_;
    std::condition_variable jobs_changed_;
    std::list<Job> jobs_;
    std::uint64_t next_job_ = 1;
    bool stopping_ = false;
};

using SharedUpdateController = std::shared_ptr<UpdateController>;

// Per pass, after the window is drawn. `settings` is asked once, in the
// first frame (empty: build_update_settings). A store build registers no
// controller, so it never checks, never opens the dialog and shows no entry.
void show_update_ui(const toolkit::Context& ctx, std::string_view product, std::string_view app_version,
                    const std::function<UpdateSettings()>& settings = {});

// The Help-menu row; true in the frame it was activated (the dialog opens
// and the menu closes). Nothing without a controller.
bool update_menu_item(toolkit::Ui& ui);

// Adds the controller unless one is registered already.
void register_update_controller(const toolkit::Context& ctx, SharedUpdateController controller);
std::optional<SharedUpdateController> find_update_controller(const toolkit::Context& ctx);

void start_check(const SharedUpdateController& controller, const toolkit::Context& ctx, bool automatic);
void finish_job(const SharedUpdateController& controller, const toolkit::Context& ctx, JobOutcome outcome,
                bool automatic);

// At exit, before the HTTPS library or the context goes: stops the jobs
// within the bound; a partial download is removed as its job unwinds.
void stop_update_jobs(const toolkit::Context& ctx);

}  // namespace update_kit
