/*
 * Keeps at most one session here and hands it between this thread and short-lived workers. A
 * settings change goes out through spawn_audio_apply, which gives the running session to a worker,
 * and comes back through sync_audio_settings, which polls for the answer and has
 * finish_audio_apply install whatever session returned. The worker's steps and the device listing
 * share no members with this thread: they get copies and shared pointers, and answer through
 * one-message channels. Meters are read only while the generation stamped on status_ equals
 * generation_, so that counter advances with each accepted session.
 */
#include "brontavale/audio/audio_controller.hpp"

#include <algorithm>
#include <charconv>
#include <mutex>
#include <thread>
#include <utility>

#include "brontavale/audio/audio_status.hpp"

namespace brontavale {

namespace {

using audio_device::RecvStatus;
using bv_engine::AudioSession;
using bv_engine::StoredAudio;

// The largest 64-bit value has 20 digits, so 24 characters are enough and the conversion cannot
// run out of room; that is why its error code is not looked at.
std::string decimal(std::uint64_t value) {
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    return std::string(digits, end);
}

std::string hz_text(std::uint32_t rate) { return decimal(rate) + " Hz"; }
std::string frames_text(std::uint32_t frames) { return decimal(frames) + " frames"; }

// Two parts give "44100 Hz · 512 frames", one part stands without a separator, and an empty list
// gives an empty string.
std::string joined(const std::vector<std::string>& parts) {
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) out += " \u00B7 ";
        out += parts[i];
    }
    return out;
}

std::string direct_start_error_text(const bv_engine::AudioSessionError& error) {
    switch (error.kind) {
        case bv_engine::AudioSessionErrorKind::DeviceNotFound: return "Audio device unavailable: " + error.detail;
        case bv_engine::AudioSessionErrorKind::StreamStart: return "Audio could not start: " + error.detail;
        case bv_engine::AudioSessionErrorKind::DeviceReported: return "Audio device failed: " + error.detail;
    }
    // Reached only by a kind outside the three named values; the switch has no default, so the
    // function still needs a return here.
    return "Audio device failed: " + error.detail;
}

// Sets the lost state on a throwaway status so that the wording comes from the device layer's own
// messages; the literal is used only when that layer has no text for it.
std::string device_lost_text() {
    audio_device::StreamStatus lost;
    lost.set_health(audio_device::StreamHealth::DeviceLost);
    return std::string(audio_device::output_health_message(lost).value_or("audio output device is gone"));
}

// The longer of the fixed limit and four buffers. At 48000 Hz with 256 frames four buffers last
// about 21 ms, so 500 ms holds; at 44100 Hz with 8192 frames they last about 743 ms, and that
// becomes the limit.
AudioClock::duration stall_limit(std::uint32_t sample_rate, std::uint32_t buffer_frames) {
    // The 64-bit 4 comes first so that the whole product is computed in 64 bits; 256 frames
    // already give 1,024,000,000, and larger buffers would pass the 32-bit range. A rate of 0 is
    // divided as 1.
    const auto buffers = std::chrono::microseconds(
        std::uint64_t{4} * buffer_frames * 1'000'000 / std::max<std::uint32_t>(sample_rate, 1));
    return std::max<AudioClock::duration>(OUTPUT_STALL_LIMIT, buffers);
}

// A session whose output stopped calling back is kept open for the rest of
// the process: closing it can block inside the platform library for good,
// holding the library's lock. Its threads wait on channels nobody closes,
// so they never call into the library again.
void abandon_session(AudioSession session) { audio_device::abandon(std::move(session)); }

// Waits up to the stall limit for one more callback. A stream that never
// called back has no callback to lose, so it counts as running.
bool output_still_running(const AudioSession& session) {
    const audio_device::StreamStatus& status = session.output().status();
    const std::uint64_t seen = status.callbacks();
    if (seen == 0) return true;
    // This blocks the calling thread for up to the stall limit, so it belongs on a worker or in
    // the teardown, not in the frame loop. A healthy stream returns at the first check that sees
    // the count move.
    const auto deadline = AudioClock::now() + stall_limit(session.sample_rate(), session.buffer_frames());
    while (AudioClock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (status.callbacks() != seen) return true;
    }
    return false;
}

// Stands in for a missing platform layer: no devices, so every start fails
// with the device layer's own texts.
class NoAudioBackend final : public audio_device::Backend {
public:
    // An empty list rather than an error: enumeration succeeds and finds nothing, while calls that
    // need a device get the error from unavailable().
    std::expected<std::vector<audio_device::Device>, audio_device::BackendError> devices() override {
        return std::vector<audio_device::Device>{};
    }
    std::optional<audio_device::Device> default_output_device() override { return std::nullopt; }
    std::optional<audio_device::Device> default_input_device() override { return std::nullopt; }
    std::expected<std::string, audio_device::BackendError> device_name(audio_device::Device) override { return unavailable(); }
    std::expected<std::vector<audio_device::ConfigRange>, audio_device::BackendError> supported_output_configs(
        audio_device::Device) override {
        return unavailable();
    }
    std::expected<std::vector<audio_device::ConfigRange>, audio_device::BackendError> supported_input_configs(
        audio_device::Device) override {
        return unavailable();
    }
    std::expected<audio_device::OutputFormat, audio_device::BackendError> default_output_config(audio_device::Device) override {
        return unavailable();
    }
    std::expected<std::unique_ptr<audio_device::PlatformStream>, audio_device::BackendError> build_output_stream(
        audio_device::Device, const audio_device::StreamConfig&, audio_device::SampleFormat,
        audio_device::OutputDataCallback, audio_device::StreamErrorCallback) override {
        return unavailable();
    }
    std::expected<std::unique_ptr<audio_device::PlatformStream>, audio_device::BackendError> build_input_stream(
        audio_device::Device, const audio_device::StreamConfig&, audio_device::SampleFormat,
        audio_device::InputDataCallback, audio_device::StreamErrorCallback) override {
        return unavailable();
    }

private:
    // Returns the bare unexpected value, which converts to each of the differing result types
    // above, so one helper serves them all.
    static std::unexpected<audio_device::BackendError> unavailable() {
        return std::unexpected(audio_device::BackendError::of(audio_device::BackendErrorKind::NoAudioSystem));
    }
};

// What the audio-settings worker owns.
struct ApplyJob {
    // Delivers the session to replace, or an empty optional when none was running. Closing without
    // a message means there is nothing to do.
    audio_device::Receiver<std::optional<AudioSession>> from_ui;
    std::shared_ptr<audio_device::Backend> backend;
    StoredAudio settings;
    // The rack as it was when the worker was started; later edits reach the new session through
    // finish_audio_apply.
    bv_engine::RackState rack;
    // The number meant for the new session, one above the controller's at the time of the request.
    std::uint64_t generation = 0;
    std::shared_ptr<bv_engine::RepaintSignal> repaint;
    bv_engine::EngineHandles flags;
    // If this is dropped without an answer, poll_audio_apply sees a closed channel and reports
    // that the worker stopped.
    audio_device::Sender<ApplyResult> outcome;
};

// Screens the old session before the engine's apply routine gets it. That routine takes a
// receiver, so the session, or its absence, is passed on through a second channel.
void run_apply_job(ApplyJob& job) {
    // Waits for spawn_audio_apply, which starts this thread first and hands over the session only
    // once the start has succeeded.
    auto received = job.from_ui.recv();
    if (!received) return;  // the outcome channel closes unanswered
    std::optional<AudioSession> current = std::move(*received);
    if (current && !output_still_running(*current)) {
        // Its device is gone; there is nothing to restore either.
        abandon_session(std::move(*current));
        // Moving the session out leaves the optional engaged, so it must be emptied, or the
        // moved-from shell would be passed on as a session to stop or restore.
        current.reset();
    }
    // This same thread sends now and receives later, so the channel needs its one slot to hold the
    // message in between.
    auto [tx, rx] = audio_device::make_channel<std::optional<AudioSession>>(1);
    (void)tx.send(std::move(current));
    tx.close();
    bv_engine::run_audio_apply(std::move(rx), std::move(job.backend), std::move(job.settings), std::move(job.rack),
                               job.generation, std::move(job.repaint), std::move(job.flags), std::move(job.outcome));
}

struct DeviceJob {
    std::shared_ptr<audio_device::Backend> backend;
    std::shared_ptr<bv_engine::RepaintSignal> repaint;
    audio_device::Sender<DeviceListResult> result;
};

}  // namespace

// Inputs are filtered here: a device without input, with an unreadable name or with a blank one is
// skipped without failing the list. Names found as "Mic", "Line", "Mic" become "Mic", "Line",
// since the list holds only names and a second equal entry could not be told from the first.
std::expected<DeviceLists, std::string> list_audio_devices(audio_device::Backend& backend) {
    DeviceLists lists;
    auto devices = backend.devices();
    if (!devices) {
        return std::unexpected(
            "input device list: " +
            audio_device::AudioDeviceError::device("could not enumerate input devices: " + devices.error().text()).text());
    }
    for (const audio_device::Device device : *devices) {
        if (!audio_device::device_offers_input(backend, device)) continue;
        auto name = backend.device_name(device);
        if (!name || audio_device::is_blank_name(*name)) continue;
        if (std::find(lists.inputs.begin(), lists.inputs.end(), *name) != lists.inputs.end()) continue;
        lists.inputs.push_back(std::move(*name));
    }
    auto outputs = audio_device::list_output_devices(backend);
    // A failure here also discards the inputs already gathered; the caller gets both lists or
    // neither.
    if (!outputs) return std::unexpected("output device list: " + outputs.error().text());
    for (auto& entry : *outputs) lists.outputs.push_back(std::move(entry.name));
    return lists;
}

MeterSnapshot meter_snapshot(const std::optional<StatusHandle>& handle, std::uint64_t generation) {
    // A handle from an earlier session may still hold live meters, so the generation is compared
    // as well as the pointer.
    if (!handle || !handle->meters || handle->generation != generation) return {};
    const bv_engine::ChainMeterValues v = handle->meters->load();
    return MeterSnapshot{v.input_db,
                         v.output_db,
                         v.peak_db,
                         v.reduction_db,
                         {v.octave.first, v.octave.second},
                         {v.envelope.first, v.envelope.second},
                         v.clip};
}

bool audio_settings_changed(const StoredAudio& settings, const StoredAudio& applied) {
    return settings.sample_rate != applied.sample_rate || settings.buffer_frames != applied.buffer_frames ||
           settings.input != applied.input || settings.output != applied.output;
}

// A null backend is replaced at once, so backend_ can be dereferenced later without a check. The
// flags are shared pointers whose copies go to sessions and workers, so a flag written here
// reaches whichever session runs. The body reads draft_ and not the parameter, which has been
// moved from by then.
AudioController::AudioController(std::shared_ptr<audio_device::Backend> backend, StoredAudio draft, DeviceLists lists,
                                 std::shared_ptr<bv_engine::RepaintSignal> repaint, AudioClock::time_point now)
    : backend_(backend ? std::move(backend) : std::make_shared<NoAudioBackend>()),
      repaint_(std::move(repaint)),
      flags_{std::make_shared<std::atomic<bool>>(false), std::make_shared<std::atomic<bool>>(false),
             std::make_shared<std::atomic<std::uint64_t>>(0)},
      draft_(std::move(draft)),
      lists_(std::move(lists)),
      tuner_(now) {
    // The tuner's own default rate must never stand: it starts at the draft's.
    tuner_.set_sample_rate(std::max(draft_.sample_rate, bv_engine::Tuner::MIN_SAMPLE_RATE));
}

// All the worker waits draw on one deadline. With 2000 ms, an apply worker that takes 1500 ms
// leaves 500 ms for the device query, and the retired workers get what remains after that.
AudioController::~AudioController() {
    // The workers first, while the device layer is still there: a worker
    // that finds nobody listening drops what it made on its own thread.
    const auto deadline = std::chrono::steady_clock::now() + exit_wait_;
    // Rounds up, so a remainder of 0.3 ms still counts as 1 ms, and gives zero rather than a
    // negative wait once the deadline has passed.
    const auto left = [deadline] {
        const auto now = std::chrono::steady_clock::now();
        return now >= deadline ? std::chrono::milliseconds(0)
                               : std::chrono::ceil<std::chrono::milliseconds>(deadline - now);
    };
    if (apply_) {
        // Closed before the join, so that a worker finishing during the wait finds no listener
        // instead of leaving a session in the channel.
        apply_->result.close();
        audio_device::join_or_abandon(std::move(apply_->worker), left());
        apply_.reset();
    }
    if (device_query_) {
        device_query_->result.close();
        audio_device::join_or_abandon(std::move(device_query_->worker), left());
        device_query_.reset();
    }
    for (Worker& worker : retired_) audio_device::join_or_abandon(std::move(worker), left());
    retired_.clear();
    // Output workers whose start timed out, in this controller or before.
    audio_device::settle_abandoned_threads(left());
    // Runs after the workers are settled, and may take up to the stall limit on top of the exit
    // wait.
    if (session_ && !output_still_running(*session_)) {
        abandon_session(std::move(*session_));
    }
    // Closes a healthy session on this thread; after an abandon it only destroys the moved-from
    // shell.
    session_.reset();
}

// A result can arrive shortly before its thread has ended, so joining on the spot could wait. The
// worker is parked here until reap_workers or the destructor joins it.
void AudioController::retire(Worker worker) {
    retired_.push_back(std::move(worker));
}

void AudioController::reap_workers() {
    // The predicate joins as well as tests, so an entry is erased only after its thread has been
    // joined; those still running stay for a later call.
    std::erase_if(retired_, [](Worker& worker) {
        if (!worker.finished->load(std::memory_order_acquire)) return false;
        worker.thread.join();  // its body has returned: only the thread's exit is left
        return true;
    });
}

void AudioController::start_audio(const bv_engine::RackState& rack, NoticeBoard& notice) {
    // Set before the attempt, so that apply_audio can try again even when this first start fails.
    audio_started_ = true;
    const StoredAudio requested = draft_;
    update_tuner_rate();
    start_session_directly(requested, rack, notice);
}

// Opens the new session beside the old one and stops the old only when the new is accepted, so a
// failed start leaves the sound as it was.
void AudioController::start_session_directly(const StoredAudio& requested, const bv_engine::RackState& rack,
                                             NoticeBoard& notice) {
    // The session gets the next number, but generation_ itself moves only on acceptance; until
    // then the meters of the old session stay readable.
    auto started = AudioSession::start(backend_, requested, rack, generation_ + 1, repaint_, flags_);
    if (!started) {
        std::string text = direct_start_error_text(started.error());
        if (session_ && applied_) {
            text += " \u2014 still playing " + decimal(applied_->sample_rate) + " Hz \u00B7 " +
                    decimal(applied_->buffer_frames) + " frames";
        }
        notice.set_error(std::move(text));
        return;
    }
    // A new session without input must not replace one that has it. Where neither has an input,
    // the new one is taken.
    if (started->input_absent() && session_ && !session_->input_absent()) {
        started->close();
        notice.set_warning("Default input unavailable. The current input is still active.");
        return;
    }
    stop_session();
    // Has to catch up with the number given to the session above, or meter_snapshot would reject
    // the handle that install_session stores.
    ++generation_;
    install_session(std::move(*started), requested, notice);
}

void AudioController::update_tuner_rate() {
    const std::uint32_t rate = applied_ ? applied_->sample_rate : draft_.sample_rate;
    const std::uint32_t target = std::max(rate, bv_engine::Tuner::MIN_SAMPLE_RATE);
    // Setting the same rate again would throw away the current reading for nothing.
    if (target == tuner_.sample_rate()) return;
    tuner_.set_sample_rate(target);  // also clears the reading and the kept samples
    ++tuner_rate_changes_;
}

void AudioController::poll_tuner(AudioClock::time_point now) {
    if (session_) {
        session_->drain_tuner(tuner_samples_);
    } else {
        // Without this the last samples of an ended session would be fed again on every poll. The
        // tuner is still fed an empty list, so it keeps receiving the time.
        tuner_samples_.clear();
    }
    tuner_.feed(tuner_samples_, now);
}

// applied_ stays set while a worker holds the session, so it describes the last installed session
// even when session_ is empty.
void AudioController::set_draft_to_running(const StoredAudio& stored) {
    draft_ = applied_ ? applied_->settings : stored;
}

// Before the first start the draft is left alone, for start_audio to use. When no worker can be
// started, the draft goes back to what runs.
void AudioController::apply_audio(const bv_engine::RackState& rack, const StoredAudio& stored, NoticeBoard& notice) {
    if (!audio_started_) return;
    if (!spawn_audio_apply(rack, notice)) set_draft_to_running(stored);
}

bool AudioController::spawn_audio_apply(const bv_engine::RackState& rack, NoticeBoard& notice) {
    if (apply_) return true;  // the newest draft is compared and applied once this one ends

    auto [session_tx, session_rx] = audio_device::make_channel<std::optional<AudioSession>>(1);
    auto [result_tx, result_rx] = audio_device::make_channel<ApplyResult>(1);
    // Kept beside the worker as well, so that sync_audio_settings can tell whether the draft was
    // edited in the meantime.
    const StoredAudio requested{draft_.input, draft_.output, draft_.sample_rate, draft_.buffer_frames};
    auto job = std::make_shared<ApplyJob>(ApplyJob{std::move(session_rx), backend_, requested, rack, generation_ + 1,
                                                   repaint_, flags_, std::move(result_tx)});
    auto thread = audio_device::spawn_finishing(AUDIO_APPLY_THREAD_NAME, [job]() mutable {
        run_apply_job(*job);
        // Releases the worker's hold on the job before the thread counts as finished, so leftovers
        // are destroyed on that thread.
        job.reset();
    });
    // The session has not been touched yet, so a failed thread start leaves it playing.
    if (!thread) {
        notice.set_error("Could not apply audio settings: " + thread.error());
        return false;
    }
    // Gives up this thread's share, so that the worker is the last holder and the job is not
    // destroyed here.
    job.reset();

    // Stopping the old session takes time too, so the worker does it.
    std::optional<AudioSession> current;
    // The worker is already waiting, so a message goes out even without a session: an empty
    // optional tells it to carry on. applied_ and status_ stay until finish_audio_apply clears
    // them.
    if (session_) {
        current.emplace(std::move(*session_));
        session_.reset();
    }
    (void)session_tx.send(std::move(current));
    apply_.emplace(ApplySlot{std::move(result_rx), requested, std::move(*thread)});
    notice.set_info("Applying audio settings\u2026");
    return true;
}

std::optional<ApplyResult> AudioController::poll_audio_apply() {
    if (!apply_) return std::nullopt;
    std::optional<ApplyResult> value;
    switch (apply_->result.try_recv(value)) {
        case RecvStatus::Received: return value;
        case RecvStatus::TimedOut: return std::nullopt;
        case RecvStatus::Closed: break;
    }
    // A worker that ended silently becomes an ordinary failed result, so the caller needs no
    // separate path. The slot itself is left for finish_audio_apply to clear.
    return ApplyResult{std::nullopt, std::string(APPLY_WORKER_STOPPED_TEXT)};
}

void AudioController::finish_audio_apply(ApplyResult result, const bv_engine::RackState& rack, NoticeBoard& notice) {
    StoredAudio requested = draft_;
    if (apply_) {
        requested = apply_->requested;
        retire(std::move(apply_->worker));
        apply_.reset();
    }
    // Clears the applied settings and meter handle of the session the worker took, so that with no
    // session in the result nothing still claims to run.
    stop_session();
    if (result.session) {
        ++generation_;
        // Rack edits made during the apply found no session to go to, and the worker started from
        // an older copy, so the current rack is sent now.
        result.session->publish_rack(rack);
        // Set before install_session, so that a warning about a differing rate or buffer replaces
        // it.
        if (!result.error) notice.set_info("Audio settings applied");
        // A restored session runs its own earlier settings, not the failed ones.
        const StoredAudio asked = result.error ? result.session->settings() : requested;
        install_session(std::move(*result.session), asked, notice);
    }
    // Comes last, so the failure replaces any warning from installing the restored session.
    // session_ is set here only if the worker gave one back.
    if (result.error) {
        std::string text = std::move(*result.error);
        if (session_) text += ". Previous audio settings restored.";
        notice.set_error(std::move(text));
    }
}

// Returns settings only when the draft matches what runs. Otherwise the draft is either reset to
// the running settings or sent to another worker.
std::optional<StoredAudio> AudioController::sync_audio_settings(const bv_engine::RackState& rack,
                                                                const StoredAudio& stored, NoticeBoard& notice) {
    auto result = poll_audio_apply();
    if (!result) return std::nullopt;
    // A result exists only while the slot is filled, so the access is valid; the copy is needed
    // because finish_audio_apply empties the slot.
    const StoredAudio asked = apply_->requested;
    const bool succeeded = !result->error;
    finish_audio_apply(std::move(*result), rack, notice);
    update_tuner_rate();

    if (asked == draft_) {
        if (succeeded) return draft_;
        // The settings window must show what really runs.
        set_draft_to_running(stored);
        return std::nullopt;
    }
    // The draft changed while the worker ran.
    if (!applied_ || audio_settings_changed(draft_, applied_->settings)) {
        // For example, 44100 Hz was being applied when the user chose 96000: the draft still
        // differs from what now runs, so a second apply starts with it.
        apply_audio(rack, stored, notice);
        return std::nullopt;
    }
    // The draft was edited during the apply but agrees with what runs, as when the user went back
    // to the old settings and the failed apply restored those.
    return draft_;
}

// Takes over a started session, records what the device really gave and warns where that differs
// from the request. Everything needed from the session is read before it is moved into place.
void AudioController::install_session(AudioSession session, const StoredAudio& requested, NoticeBoard& notice) {
    const std::uint32_t rate = session.sample_rate();
    const std::uint32_t frames = session.buffer_frames();
    std::vector<std::string> actual;
    std::vector<std::string> asked;
    if (rate != requested.sample_rate) {
        actual.push_back(hz_text(rate));
        asked.push_back(hz_text(requested.sample_rate));
    }
    // Where the audio server owns the period the program asked for none, so
    // the server's period is no refusal of the request.
    if (frames != requested.buffer_frames && !session.output().info().server_period) {
        actual.push_back(frames_text(frames));
        asked.push_back(frames_text(requested.buffer_frames));
    }
    // Refers into the session, so it must not be used after the move below.
    const std::string& name = session.output().info().device_name;
    // Reads, for instance, "44100 Hz · 512 frames instead of 48000 Hz · 256 frames" after the
    // device name; the two lists are filled in pairs, so their entries correspond.
    if (!actual.empty()) notice.set_warning(name + " gave " + joined(actual) + " instead of " + joined(asked));

    applied_ = AppliedAudio{session.settings(), name, rate, frames};
    status_ = StatusHandle{session.meters(), session.generation()};
    session_.reset();
    session_.emplace(std::move(session));
    // The callback count of another session says nothing about this one, so the first check starts
    // afresh.
    watch_ = {};
    if (const auto health = audio_device::output_health_message(session_->output().status())) {
        notice.set_warning(std::string(*health));
    }
}

// The three are cleared together so that no settings or meters outlive their session; generation_
// is left unchanged.
void AudioController::stop_session() {
    session_.reset();
    applied_.reset();
    status_.reset();
}

void AudioController::give_up_session(NoticeBoard& notice) {
    // Must come before stop_session, which would otherwise close the stalled output and could
    // block. Requires a session.
    abandon_session(std::move(*session_));
    stop_session();
    notice.set_error("Audio device failed: " + device_lost_text());
}

// With a 500 ms limit and checks every 250 ms, a count last seen moving at 0 passes at 250 and
// 500, and the session is given up at 750. A count that stays at zero is treated like any other
// that stands still.
bool AudioController::watch_output(AudioClock::time_point now, NoticeBoard& notice) {
    if (!session_) return false;
    const std::uint64_t callbacks = session_->output().status().callbacks();
    const AudioClock::duration limit = stall_limit(session_->sample_rate(), session_->buffer_frames());
    // After a gap in the checks themselves (a busy or suspended program) the
    // stream gets a fresh limit: only a watched stall counts.
    if (!watch_.primed || callbacks != watch_.callbacks || now - watch_.checked > limit) watch_.changed = now;
    watch_.primed = true;
    watch_.callbacks = callbacks;
    // Updated at every check, so that a 2 s pause between two checks shows up as a gap and not as
    // a stall.
    watch_.checked = now;
    if (now - watch_.changed <= limit) return false;
    give_up_session(notice);
    return true;
}

std::optional<AudioClock::duration> AudioController::next_wake() const {
    if (!session_) return std::nullopt;
    return OUTPUT_WATCH_INTERVAL;
}

void AudioController::start_device_query() {
    if (device_query_) return;
    auto [tx, rx] = audio_device::make_channel<DeviceListResult>(1);
    auto job = std::make_shared<DeviceJob>(DeviceJob{backend_, repaint_, std::move(tx)});
    auto thread = audio_device::spawn_finishing(DEVICE_LIST_THREAD_NAME, [job]() mutable {
        // The result is sent before the wake-up, so the frame it triggers finds an answer waiting;
        // with no listener left there is no wake-up.
        if (job->result.send(list_audio_devices(*job->backend)) && job->repaint) job->repaint->notify();
        job.reset();
    });
    if (!thread) {
        // No query is recorded, so the next request can try again.
        device_list_error_ = "Could not list audio devices: " + thread.error();
        return;
    }
    device_query_.emplace(DeviceQuery{std::move(rx), std::move(*thread)});
}

std::optional<DeviceListResult> AudioController::poll_device_list() {
    if (!device_query_) return std::nullopt;
    std::optional<DeviceListResult> value;
    const RecvStatus status = device_query_->result.try_recv(value);
    if (status == RecvStatus::TimedOut) return std::nullopt;
    // Reached for an answer and for a closed channel alike: either way the worker is done and a
    // new query may start.
    retire(std::move(device_query_->worker));
    device_query_.reset();
    if (status == RecvStatus::Received) return value;
    return DeviceListResult(std::unexpected(std::string("the device-list worker stopped")));
}

// A failed listing leaves the previous lists in place and replaces any error not yet taken.
std::optional<DeviceLists> AudioController::take_device_lists() {
    auto result = poll_device_list();
    if (!result) return std::nullopt;
    if (!*result) {
        device_list_error_ = "Could not list audio devices: " + result->error();
        return std::nullopt;
    }
    lists_ = std::move(**result);
    return lists_;
}

std::optional<std::string> AudioController::take_device_list_error() {
    // Empties the slot while reading it, so each error is handed out once.
    return std::exchange(device_list_error_, std::nullopt);
}

void AudioController::update_routing_text() {
    if (session_) {
        const auto health = audio_device::output_health_message(session_->output().status());
        audio_message_ = health ? std::optional<std::string>(std::string(*health)) : std::nullopt;
    } else if (!apply_) {
        // Said only when no apply is pending; during one the session is merely away with the
        // worker.
        audio_message_ = AUDIO_NOT_RUNNING_TEXT;
    } else {
        audio_message_.reset();
    }

    const MeterSnapshot meters = meter_snapshot();
    // 256 frames at 48000 Hz give 5.3 ms. The value survives a pending apply, because applied_
    // does.
    const float latency = applied_ ? buffer_latency_ms(applied_->buffer_frames, applied_->sample_rate) : 0.0f;
    RoutingMode mode = RoutingMode::Live;
    // The riff is tested first, so it is shown even without a session or an input.
    if (demo_riff_on()) {
        mode = RoutingMode::DemoRiff;
    } else if (!session_) {
        mode = RoutingMode::Idle;
    } else if (session_->input_absent()) {
        mode = RoutingMode::OutputOnly;
    }
    brontavale::routing_text_into(routing_text_, meters.output_db, latency, mode);
}

MeterSnapshot AudioController::meter_snapshot() const {
    // The qualification is needed: the member of the same name hides the free function.
    return brontavale::meter_snapshot(status_, generation_);
}

void AudioController::toggle_demo_riff() noexcept {
    bool on = flags_.riff_on->load();
    // A failed exchange reloads the current value into the variable, so the retry inverts what is
    // really there; a separate load and store could lose a change made in between.
    while (!flags_.riff_on->compare_exchange_weak(on, !on)) {
    }
}

void AudioController::publish_rack(const bv_engine::RackState& rack) {
    // Without a session the rack is not queued; the next session gets the current one when it
    // starts or is installed.
    if (session_) session_->publish_rack(rack);
}

}  // namespace brontavale
