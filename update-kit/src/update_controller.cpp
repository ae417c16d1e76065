/*
 * Runs the update flow for an interface that is redrawn frame by frame. show_update_ui finds or
 * creates the shared controller, copies what it needs under the controller's mutex, may start an
 * automatic check and draws the dialog, whose actions start background jobs. Check, download and
 * install exclude one another through job_running, which is set before their thread starts and
 * cleared by finish_job. Jobs report back by changing Fields and asking for a repaint. stop_jobs
 * raises the cancel flag and waits for a bounded time, and after it no new job is accepted.
 */
#include "update_kit/update_controller.hpp"

#include <system_error>

#include "update_kit/download.hpp"
#include "update_kit/hand_off.hpp"
#include "update_kit/path_opener.hpp"
#include "update_kit/update_dialog.hpp"
#include "update_kit/update_texts.hpp"

#ifndef BV_DISTRIBUTION_CHANNEL
#define BV_DISTRIBUTION_CHANNEL ""
#endif
#ifndef BV_UPDATE_ORIGIN
#define BV_UPDATE_ORIGIN ""
#endif
#ifndef BV_DOWNLOAD_ORIGIN
#define BV_DOWNLOAD_ORIGIN ""
#endif

namespace update_kit {
namespace {

namespace us = update_state;
namespace ua = update_action;

const toolkit::Id EXTENSION_ID = toolkit::Id::from_text(UPDATE_EXTENSION_NAME);
// What stands in the store: the shared controller and nothing else.
struct UpdateExtension {
    SharedUpdateController controller;
};

// Actions the dialog returned in a pass that the toolkit throws away: they
// are applied once, with the pass that is kept.
struct HeldActions {
    std::vector<UpdateAction> actions;
    bool close = false;
};
// Derived from EXTENSION_ID, so it must stay below it: globals in one source file are initialised
// in the order they are defined.
const toolkit::Id HELD_ID = EXTENSION_ID.with("held-actions");

const toolkit::Id DIALOG_ID = toolkit::Id::from_text(UPDATE_DIALOG_SALT);

PrefsTarget job_target(const std::string& product) {
    return PrefsTarget{product, {}};
}

// Copies the configured HTTP settings and points them at the controller's cancel flag, so
// stop_jobs can reach a running request. The pointer stays valid because the job holds a shared
// reference to the controller.
HttpSettings job_http(const UpdateController& c) {
    HttpSettings http = c.settings().feed.http;
    http.cancel = &c.cancel_flag();
    return http;
}

// States an automatic check may replace. Available, Downloaded and Incomplete are left out,
// because start_check would overwrite a result the user has yet to act on.
bool may_check_by_itself(const UpdateState& s) {
    return std::holds_alternative<us::Idle>(s) || std::holds_alternative<us::UpToDate>(s) ||
           std::holds_alternative<us::Failed>(s);
}

// Seconds until the next automatic check is due; 0 when it is due now or
// the clock went back past the last one.
std::uint64_t remaining_seconds(std::uint64_t now, std::uint64_t last_check) {
    if (now < last_check) return 0;
    const std::uint64_t since = now - last_check;
    // With last_check at 1000 and now at 1600, 600 seconds are taken off the interval; once the
    // whole interval has passed the answer is 0.
    return since >= CHECK_INTERVAL_SECONDS ? 0 : CHECK_INTERVAL_SECONDS - since;
}

// Body of the check job. It claims the check slot in the stored preferences first and asks the
// feed for a release only if the claim allows it; whatever happens, it ends in finish_job.
void check_job(const SharedUpdateController& c, const toolkit::Context& ctx, bool automatic, const std::string& product,
               const std::string& app_version, ReleasePlatform platform) {
    // Stays Idle when the claim succeeds but does not let the check run, so such a check ends
    // without a result or an error.
    JobOutcome outcome = us::Idle{};
    auto claim = claim_check_slot(job_target(product), automatic, c->settings().clock());
    if (!claim) {
        outcome = std::unexpected(claim.error().text());
    } else {
        // Takes over the preferences the claim returned, in place of the values start_check left
        // in memory.
        c->with([&](UpdateController::Fields& f) { f.prefs = claim->prefs; });
        if (claim->may_run) {
            FeedSettings feed = c->settings().feed;
            feed.http = job_http(*c);
            auto found = check_release(feed, product, app_version, platform);
            if (!found) {
                outcome = std::unexpected(found.error().text());
            } else if (const auto* d = std::get_if<Download>(&*found)) {
                outcome = us::Available{*d};
            } else {
                outcome = us::UpToDate{};
            }
        }
    }
    finish_job(c, ctx, std::move(outcome), automatic);
}

void download_job(const SharedUpdateController& c, const toolkit::Context& ctx, const Download& download,
                  const std::string& product) {
    ProgressGate gate(download.size, ProgressGate::Clock::now());
    const DownloadProgress progress = [&](std::uint64_t received) {
        // The gate decides which reports get through; the others return here and cost neither the
        // mutex nor a repaint.
        if (!gate.due(received, ProgressGate::Clock::now())) return;
        c->with([&](UpdateController::Fields& f) { f.state = us::Downloading{received, download.size}; });
        ctx.request_repaint();
    };
    auto path = download_release(job_http(*c), product, download, progress);
    // Success carries no error text yet; a failure carries only its text, which finish_job turns
    // into the Failed state.
    JobOutcome outcome = path ? JobOutcome(us::Downloaded{download, *path, std::nullopt})
                              : JobOutcome(std::unexpected(path.error().text()));
    finish_job(c, ctx, std::move(outcome), false);
}

// Records the version as pending before the installer is handed off. If the update then does not
// take effect, the next start still finds the record and create_controller opens in Incomplete.
void install_job(const SharedUpdateController& c, const toolkit::Context& ctx, const Download& download,
                 const std::filesystem::path& installer, const std::string& product) {
    const PrefsTarget target = job_target(product);
    std::expected<void, std::string> done;
    if (auto pending = set_pending(target, download.version); !pending) {
        done = std::unexpected(pending.error().text());
    } else if (auto handed = hand_off_installer(installer, download); !handed) {
        done = std::unexpected(handed.error().text());
    }
    JobOutcome outcome = us::AwaitingRestart{};
    if (!done) {
        (void)clear_pending(target, download.version);
        // Goes back to Downloaded rather than Failed, so the dialog shows the error and still
        // offers the install button for another try.
        outcome = us::Downloaded{download, installer, done.error()};
    }
    finish_job(c, ctx, std::move(outcome), false);
}

// Starts one of the three long jobs, or ends it at once as Failed when no
// thread could be made (otherwise the dialog would wait on nothing).
void start_long_job(const SharedUpdateController& c, const toolkit::Context& ctx, bool automatic,
                    std::function<void()> body) {
    // The caller has already set job_running, and finish_job clears it here; otherwise every later
    // check, download or install would be refused.
    if (auto started = c->run_job(std::move(body)); !started) finish_job(c, ctx, std::unexpected(started.error().text()), automatic);
}

// Keeps the wish in automatic_request, which the dialog shows at once, while a job writes it to
// the preferences. It does not use job_running, so it can run beside a download.
void toggle_automatic(const SharedUpdateController& c, const toolkit::Context& ctx, bool value) {
    const std::string product = c->with([&](UpdateController::Fields& f) {
        f.automatic_request = value;
        return f.product;
    });
    // The dialog reads a failure as its text, whether of the preferences
    // or of the thread that would have written them.
    const auto apply = [c, ctx, value](const std::expected<Prefs, std::string>& stored) {
        c->with([&](UpdateController::Fields& f) {
            // Clears the wish only if it is still this one. If the user switches on and then off,
            // the end of the first write finds false where it wrote true and leaves the newer wish
            // in place.
            if (f.automatic_request == value) f.automatic_request.reset();
            if (stored) {
                f.prefs = *stored;
            } else {
                f.state = us::Failed{stored.error()};
            }
        });
        ctx.request_repaint();
    };
    auto started = c->run_job([product, value, apply] {
        auto stored = set_automatic(product, value);
        apply(stored ? std::expected<Prefs, std::string>(*stored) : std::unexpected(stored.error().text()));
    });
    // No thread will call apply in this case, so it runs here on the calling thread.
    if (!started) apply(std::unexpected(started.error().text()));
}

// show_update_ui has already taken the pending version out of memory; this removes the stored one
// in a job, so the frame does not wait for it.
void clear_pending_after_close(const SharedUpdateController& c, const toolkit::Context& ctx, std::string version) {
    const std::string product = c->snapshot().product;
    // Only the stored preferences are taken over; a failure changes nothing.
    (void)c->run_job([c, ctx, product, version = std::move(version)] {
        if (auto stored = clear_pending(job_target(product), version)) {
            c->with([&](UpdateController::Fields& f) { f.prefs = *stored; });
            ctx.request_repaint();
        }
    });
}

void show_installer(const SharedUpdateController& c, const toolkit::Context& ctx, std::filesystem::path installer) {
    // A failure is shown only while the installer is still the one offered.
    const auto apply = [c, ctx, installer](const std::string& error) {
        c->with([&](UpdateController::Fields& f) {
            if (auto* d = std::get_if<us::Downloaded>(&f.state); d != nullptr && d->installer == installer) d->error = error;
        });
        ctx.request_repaint();
    };
    auto started = c->run_job([installer, apply] {
        if (auto shown = reveal_installer(installer, PathOpenKind::Reveal); !shown) apply(shown.error().text());
    });
    if (!started) apply(started.error().text());
}

// Turns one dialog action into work. It runs on the thread that draws, so anything slow is passed
// on to a job.
void apply_action(const SharedUpdateController& c, const toolkit::Context& ctx, const UpdateAction& action) {
    std::visit(
        [&]<class A>(const A& a) {
            if constexpr (std::is_same_v<A, ua::ToggleAutomatic>) {
                toggle_automatic(c, ctx, a.automatic);
            } else if constexpr (std::is_same_v<A, ua::Check>) {
                start_check(c, ctx, false);
            } else if constexpr (std::is_same_v<A, ua::Download>) {
                const auto product = c->with([&](UpdateController::Fields& f) -> std::optional<std::string> {
                    // Testing and setting job_running under one lock makes the claim indivisible:
                    // of two quick clicks, the second finds it set and starts nothing.
                    if (f.job_running) return std::nullopt;
                    f.job_running = true;
                    f.state = us::Downloading{0, a.download.size};
                    return f.product;
                });
                if (!product) return;
                // Captured by value, because the action belongs to the current frame and the job
                // outlives it.
                start_long_job(c, ctx, false, [c, ctx, download = a.download, product = *product] {
                    download_job(c, ctx, download, product);
                });
            } else if constexpr (std::is_same_v<A, ua::Install>) {
                const auto product = c->with([&](UpdateController::Fields& f) -> std::optional<std::string> {
                    if (f.job_running) return std::nullopt;
                    f.job_running = true;
                    // Set before the thread starts, so the next frame already shows the busy bar
                    // and no longer offers the install button.
                    f.state = us::Installing{};
                    return f.product;
                });
                if (!product) return;
                start_long_job(c, ctx, false, [c, ctx, download = a.download, installer = a.installer, product = *product] {
                    install_job(c, ctx, download, installer, product);
                });
            } else if constexpr (std::is_same_v<A, ua::ShowInstaller>) {
                show_installer(c, ctx, a.installer);
            }
        },
        action);
}

// The first frame: the stored preferences decide between Idle, Incomplete
// and Failed; a pending version the running one has reached takes its
// cached installer with it.
SharedUpdateController create_controller(std::string_view product, std::string_view app_version, UpdateSettings settings) {
    UpdateController::Fields f;
    f.product = std::string(product);
    f.app_version = std::string(app_version);
    f.platform = NATIVE_PLATFORM;
    auto loaded = load_and_reconcile_prefs(product, app_version);
    if (!loaded) {
        // With automatic checking off in this fallback, no check starts by itself from the Failed
        // state, although may_check_by_itself would allow one.
        f.prefs = Prefs{false, 0, std::nullopt};
        f.state = us::Failed{loaded.error().text()};
    } else {
        if (loaded->cleared) remove_cached_installer(product, *loaded->cleared, f.platform);
        f.prefs = loaded->prefs;
        if (f.prefs.pending) {
            f.state = us::Incomplete{};
        } else {
            f.state = us::Idle{};
        }
    }
    // At start the dialog opens by itself only to report an unfinished update.
    f.dialog_open = std::holds_alternative<us::Incomplete>(f.state);
    return std::make_shared<UpdateController>(std::move(f), std::move(settings));
}

// Joins the system's message and its number, for example "Resource temporarily unavailable (os
// error 11)" on Linux.
UpdateError thread_error(const std::system_error& e) {
    return UpdateError::of(UpdateErrorKind::NoThread,
                           e.code().message() + " (os error " + std::to_string(e.code().value()) + ")");
}

}  // namespace

// The match is exact and case-sensitive; any other text counts as Direct, the one kind for which
// show_update_ui creates a controller.
DistributionKind distribution_kind(std::string_view channel) {
    if (channel == "windows-store") return DistributionKind::WindowsStore;
    if (channel == "app-store") return DistributionKind::AppStore;
    return DistributionKind::Direct;
}

DistributionKind is_store_build() { return distribution_kind(BV_DISTRIBUTION_CHANNEL); }

// Turns the exception std::thread throws when it cannot start into a value, so that callers can
// end the job properly. Other exceptions, such as a failed allocation, pass through.
std::expected<std::thread, UpdateError> start_job_thread(std::function<void()> body) {
    try {
        return std::thread(std::move(body));
    } catch (const std::system_error& e) {
        return std::unexpected(thread_error(e));
    }
}

UpdateSettings build_update_settings() {
    UpdateSettings s;
    s.feed.update_origin = BV_UPDATE_ORIGIN;
    s.feed.download_origin = BV_DOWNLOAD_ORIGIN;
    s.distribution = is_store_build();
    return s;
}

UpdateController::UpdateController(Fields fields, UpdateSettings settings)
    : fields_(std::move(fields)), settings_(std::move(settings)) {}

// Jobs hold a shared reference, so no job body is still running by now. The last reference may be
// dropped on a job's own thread, which stop_jobs allows for.
UpdateController::~UpdateController() { stop_jobs(); }

// Returns a copy, so the caller can read the fields at leisure without holding the mutex.
UpdateController::Fields UpdateController::snapshot() const {
    std::lock_guard lock(mutex_);
    return fields_;
}

// Joins and removes finished jobs. The caller must hold jobs_mutex_.
void UpdateController::reap_locked() {
    for (auto it = jobs_.begin(); it != jobs_.end();) {
        if (!it->done) {
            ++it;
            continue;
        }
        // Does not block on the mutex held here: a thread marks itself done under that same mutex,
        // so once the mark is visible it has let go of it.
        if (it->thread.joinable()) it->thread.join();
        it = jobs_.erase(it);
    }
}

// Runs a body on a new thread and lists it in jobs_. Finished threads are reaped here, on the way
// to starting another, rather than when they end.
std::expected<void, UpdateError> UpdateController::run_job(std::function<void()> body) {
    std::unique_lock lock(jobs_mutex_);
    if (stopping_) return std::unexpected(UpdateError::of(UpdateErrorKind::Quitting));
    reap_locked();
    const std::uint64_t id = next_job_++;
    // The thread keeps the controller alive, so its mutex outlives it; it
    // marks itself done only once the list holds it (it waits for this lock).
    auto started = settings_.start_thread([self = shared_from_this(), id, body = std::move(body)] {
        // Runs without the lock, so other jobs can start meanwhile. An exception that escapes a
        // std::thread ends the process, so bodies must report failures as values.
        body();
        std::lock_guard done(self->jobs_mutex_);
        // Looks the entry up by id, since reaping may have moved it. If stop_jobs has already
        // cleared the list, nothing matches and nothing is marked.
        for (Job& job : self->jobs_) {
            if (job.id == id) job.done = true;
        }
        self->jobs_changed_.notify_all();
    });
    if (!started) return std::unexpected(started.error());
    jobs_.push_back(Job{id, std::move(*started), false});
    return {};
}

// Can be called more than once: a later call finds the list empty and returns without waiting.
void UpdateController::stop_jobs() {
    cancel_.store(true, std::memory_order_relaxed);
    std::unique_lock lock(jobs_mutex_);
    // Set under the mutex that run_job holds while it tests the flag, so no job can slip in after
    // this point.
    stopping_ = true;
    const auto self = std::this_thread::get_id();
    // The wait releases the mutex, which the jobs need in order to mark themselves done. The
    // calling thread's own job is not counted, as it could not finish while waiting here.
    jobs_changed_.wait_for(lock, settings_.exit_wait, [&] {
        for (const Job& job : jobs_) {
            if (!job.done && job.thread.get_id() != self) return false;
        }
        return true;
    });
    for (Job& job : jobs_) {
        if (!job.thread.joinable()) continue;
        // A job still running past the bound, or this very thread (its end
        // dropped the last reference), is let go rather than waited for.
        if (job.done && job.thread.get_id() != self) {
            job.thread.join();
        } else {
            job.thread.detach();
        }
    }
    // Each thread must be joined or detached before this, because destroying a joinable
    // std::thread ends the process.
    jobs_.clear();
}

// Counts every unfinished job, the short ones for preferences and for showing the installer
// included. Finished entries may still be listed until the next run_job, so the size of the list
// would be too high.
std::size_t UpdateController::running_jobs() const {
    std::lock_guard lock(jobs_mutex_);
    std::size_t n = 0;
    for (const Job& job : jobs_) n += job.done ? 0 : 1;
    return n;
}

void register_update_controller(const toolkit::Context& ctx, SharedUpdateController controller) {
    ctx.data_mut([&](toolkit::IdTypeMap& d) {
        // The first registration wins; a later one leaves the stored controller in place.
        if (!d.get_temp<UpdateExtension>(EXTENSION_ID)) d.insert_temp(EXTENSION_ID, UpdateExtension{std::move(controller)});
    });
}

std::optional<SharedUpdateController> find_update_controller(const toolkit::Context& ctx) {
    // Out of the store (and its lock) before anyone takes the controller's mutex.
    auto found = ctx.data([](const toolkit::IdTypeMap& d) { return d.get_temp<UpdateExtension>(EXTENSION_ID); });
    if (!found || !found->controller) return std::nullopt;
    return found->controller;
}

// Claims job_running and copies the inputs under one lock, then starts the check. If another long
// job is running, it does nothing.
void start_check(const SharedUpdateController& controller, const toolkit::Context& ctx, bool automatic) {
    struct Inputs {
        std::string product, app_version;
        ReleasePlatform platform;
    };
    const std::uint64_t now = controller->settings().clock();
    const auto inputs = controller->with([&](UpdateController::Fields& f) -> std::optional<Inputs> {
        if (f.job_running) return std::nullopt;
        f.job_running = true;
        f.state = us::Checking{};
        // Notes the attempt itself, not its success. Failed permits automatic checks, so without
        // this a check whose claim fails would start again on the next frame.
        f.prefs.last_check = now;
        return Inputs{f.product, f.app_version, f.platform};
    });
    if (!inputs) return;
    start_long_job(controller, ctx, automatic, [controller, ctx, automatic, in = *inputs] {
        check_job(controller, ctx, automatic, in.product, in.app_version, in.platform);
    });
}

// Common end of the long jobs: a value in outcome becomes the new state, an error becomes Failed
// with its text. State and job_running change under one lock, so no frame sees a finished state
// with the job still marked as running.
void finish_job(const SharedUpdateController& controller, const toolkit::Context& ctx, JobOutcome outcome,
                bool automatic) {
    std::optional<Prefs> stored;
    if (outcome && std::holds_alternative<us::UpToDate>(*outcome)) {
        // Being up to date settles a pending version. It is read under the lock but cleared in the
        // store outside it, so drawing is not held up.
        const auto [product, pending] = controller->with([](UpdateController::Fields& f) { return std::pair{f.product, f.prefs.pending}; });
        if (pending) {
            if (auto cleared = clear_pending(job_target(product), *pending)) stored = *cleared;
        }
    }
    controller->with([&](UpdateController::Fields& f) {
        if (stored) f.prefs = *stored;
        // Uses the setting as it is now, not as it was when the check began: if it has been stored
        // as off meanwhile, a found release does not open the dialog.
        if (automatic && f.prefs.automatic && outcome && std::holds_alternative<us::Available>(*outcome)) f.dialog_open = true;
        f.state = outcome ? std::move(*outcome) : UpdateState(us::Failed{std::move(outcome.error())});
        f.job_running = false;
    });
    ctx.request_repaint();
}

// Called for each frame. The settings function is consulted only while no controller is
// registered, and an empty one falls back to the built-in settings.
void show_update_ui(const toolkit::Context& ctx, std::string_view product, std::string_view app_version,
                    const std::function<UpdateSettings()>& settings) {
    std::optional<SharedUpdateController> found = find_update_controller(ctx);
    if (!found) {
        UpdateSettings chosen = settings ? settings() : build_update_settings();
        if (chosen.distribution != DistributionKind::Direct) return;
        register_update_controller(ctx, create_controller(product, app_version, std::move(chosen)));
        // Looked up again instead of keeping the new pointer, because registration prefers a
        // controller that is already there.
        found = find_update_controller(ctx);
        if (!found) return;
    }
    const SharedUpdateController& c = *found;

    const std::uint64_t now = c->settings().clock();
    // A copy of what this frame needs, so drawing runs without the mutex. The stored setting
    // decides about automatic checks, while shown_automatic prefers a wish still being written.
    struct Seen {
        std::uint64_t remaining;
        UpdateState state;
        bool automatic;
        bool shown_automatic;
        bool dialog_open;
        bool job_running;
    };
    Seen seen = c->with([&](UpdateController::Fields& f) {
        return Seen{remaining_seconds(now, f.prefs.last_check), f.state, f.prefs.automatic,
                    f.automatic_request.value_or(f.prefs.automatic), f.dialog_open, f.job_running};
    });

    if (seen.automatic && !seen.job_running && may_check_by_itself(seen.state)) {
        if (seen.remaining > 0) {
            // An interface at rest may draw no frames, so one is requested for the moment the
            // check falls due.
            ctx.request_repaint_after(static_cast<double>(seen.remaining));
        } else {
            start_check(c, ctx, true);
            // Updates this frame's copy, which was taken before the check started.
            seen.state = us::Checking{};
        }
    }
    // Placed after the automatic check, which must run while the dialog is closed too.
    if (!seen.dialog_open) return;

    UpdateDialogResult result =
        update_dialog(ctx, DIALOG_ID, app_version, seen.shown_automatic, seen.state, update_texts(ctx));
    // Takes the held actions out of the store, so they cannot be applied twice.
    HeldActions held = ctx.data_mut([](toolkit::IdTypeMap& d) {
        return d.take<HeldActions>(HELD_ID).value_or(HeldActions{});
    });
    held.actions.insert(held.actions.end(), std::make_move_iterator(result.actions.begin()),
                        std::make_move_iterator(result.actions.end()));
    held.close = held.close || result.close;
    if (ctx.will_discard()) {
        // If a click on the check button falls in a discarded pass, it is stored here; the next
        // pass takes it out, puts it ahead of its own actions and applies it once.
        if (!held.actions.empty() || held.close) ctx.data_mut([&](toolkit::IdTypeMap& d) { d.insert_temp(HELD_ID, std::move(held)); });
        return;
    }

    for (const UpdateAction& action : held.actions) apply_action(c, ctx, action);
    if (!held.close) return;
    const std::optional<std::string> taken = c->with([](UpdateController::Fields& f) -> std::optional<std::string> {
        f.dialog_open = false;
        // Closing acknowledges an unfinished update: Incomplete becomes Idle and the pending
        // version is forgotten. This runs after the actions, so a check started in the same frame
        // has already replaced Incomplete and keeps its state.
        if (!std::holds_alternative<us::Incomplete>(f.state)) return std::nullopt;
        f.state = us::Idle{};
        return std::exchange(f.prefs.pending, std::nullopt);
    });
    if (taken) clear_pending_after_close(c, ctx, *taken);
    ctx.request_repaint();
}

// Does nothing when no controller was registered, as in a store build.
void stop_update_jobs(const toolkit::Context& ctx) {
    if (const auto found = find_update_controller(ctx)) (*found)->stop_jobs();
}

}  // namespace update_kit
