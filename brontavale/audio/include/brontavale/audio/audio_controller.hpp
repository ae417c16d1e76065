#pragma once
// The user interface thread's side of the audio: the running session and
// the settings it was started with, the settings being edited, the engine
// flags shared with every session, the audio-settings worker that stops and
// starts sessions off this thread, the device-list worker, the tuner
// analysis and the routing line.
//
// Everything here runs on the user interface thread and never waits for a
// worker: results come back through channels polled once per frame. Only the
// first start at launch opens a device on this thread.
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "audio_device/channel.hpp"
#include "audio_device/device.hpp"
#include "audio_device/abandoned.hpp"
#include "brontavale/audio/host.hpp"
#include "brontavale/state/audio_records.hpp"
#include "bv_engine/session/audio_session.hpp"
#include "bv_engine/chain.hpp"
#include "bv_engine/session/engine_render.hpp"
#include "bv_engine/rack.hpp"
#include "bv_engine/settings_records.hpp"
#include "bv_engine/tuner.hpp"

namespace brontavale {

using AudioClock = std::chrono::steady_clock;

inline constexpr const char* AUDIO_APPLY_THREAD_NAME = "bronta audio settings";
inline constexpr const char* DEVICE_LIST_THREAD_NAME = "bronta devices";

inline constexpr const char* AUDIO_NOT_RUNNING_TEXT = "Audio is not running. Choose a device, or try to open it again.";
// The most the controller's teardown waits for its workers.
inline constexpr std::chrono::milliseconds WORKER_EXIT_WAIT{2000};
inline constexpr const char* APPLY_WORKER_STOPPED_TEXT = "The audio settings worker stopped.";

// An output whose callbacks stand still this long (or four of its buffers,
// when longer) counts as gone. Far above a healthy stream's gaps, well
// within the second in which the user should hear of it.
inline constexpr std::chrono::milliseconds OUTPUT_STALL_LIMIT{500};
// While a session runs the frame loop is woken this often, so that a stalled
// output (which no longer wakes it) is still noticed.
inline constexpr std::chrono::milliseconds OUTPUT_WATCH_INTERVAL{250};

struct DeviceLists {
    std::vector<std::string> inputs;
    std::vector<std::string> outputs;
    bool operator==(const DeviceLists&) const = default;
};

// Every input device's name in the device layer's order, and the output
// list of the settings page; the text names the list that failed.
std::expected<DeviceLists, std::string> list_audio_devices(audio_device::Backend& backend);

// The views' handle on a session's meters, stamped with that session's
// generation.
struct StatusHandle {
    std::shared_ptr<const bv_engine::ChainMeters> meters;
    std::uint64_t generation = 0;
};

// The default snapshot without a handle or with one from another generation
// than the controller's.
MeterSnapshot meter_snapshot(const std::optional<StatusHandle>& handle, std::uint64_t generation);

// True when the rate, the buffer size or either device name differs.
bool audio_settings_changed(const bv_engine::StoredAudio& settings, const bv_engine::StoredAudio& applied);

using ApplyResult = bv_engine::AudioApplyOutcome;
using DeviceListResult = std::expected<DeviceLists, std::string>;

class AudioController {
public:
    // All engine flags off, riff 0, no session, nothing pending, audio not
    // started, generation 0, the tuner at the draft's rate (at least 8000).
    AudioController(std::shared_ptr<audio_device::Backend> backend, bv_engine::StoredAudio draft, DeviceLists lists,
                    std::shared_ptr<bv_engine::RepaintSignal> repaint, AudioClock::time_point now);
    // Closes the result channels and joins the workers, each within what is
    // left of the exit wait; one still busy then (a device call that never
    // returns) is handed to the process-wide holder instead of freezing the
    // exit. Then stops the session; an output that stopped calling back is
    // left open rather than waited for.
    ~AudioController();
    AudioController(const AudioController&) = delete;
    AudioController& operator=(const AudioController&) = delete;

    // Once, at the end of the application's construction: the first session,
    // started on this thread.
    void start_audio(const bv_engine::RackState& rack, NoticeBoard& notice);

    // Moves the tuner to the running device's rate, else the draft's.
    void update_tuner_rate();
    // Feeds the tuner with what the session's tuner ring holds.
    void poll_tuner(AudioClock::time_point now);

    // Applies the draft on the worker. `stored` is the validated audio record
    // of the settings, which the draft falls back to without a session.
    void apply_audio(const bv_engine::RackState& rack, const bv_engine::StoredAudio& stored, NoticeBoard& notice);
    // False when no worker could be started. A pending apply accepts the
    // request without starting another.
    bool spawn_audio_apply(const bv_engine::RackState& rack, NoticeBoard& notice);
    // A result, or none while the worker is busy; a worker that ended
    // without answering gives a result with no session.
    std::optional<ApplyResult> poll_audio_apply();
    void finish_audio_apply(ApplyResult result, const bv_engine::RackState& rack, NoticeBoard& notice);
    // The settings to store when a finished apply leaves the draft in force.
    std::optional<bv_engine::StoredAudio> sync_audio_settings(const bv_engine::RackState& rack,
                                                              const bv_engine::StoredAudio& stored,
                                                              NoticeBoard& notice);

    void install_session(bv_engine::AudioSession session, const bv_engine::StoredAudio& requested,
                         NoticeBoard& notice);
    void stop_session();

    // Lists the devices on the device-list worker unless a query is pending.
    void start_device_query();
    std::optional<DeviceListResult> poll_device_list();
    // New lists when a query answered; a failure is kept as the device-list
    // error text instead.
    std::optional<DeviceLists> take_device_lists();
    std::optional<std::string> take_device_list_error();

    // Notices an output that stopped calling back: the session is given up
    // without closing it (a platform in that state can hang the close) and
    // the device is reported gone. True when that happened.
    bool watch_output(AudioClock::time_point now, NoticeBoard& notice);
    // How soon the frame loop should run again without other wake-ups.
    std::optional<AudioClock::duration> next_wake() const;

    void update_routing_text();
    MeterSnapshot meter_snapshot() const;

    // Hands a copy of the rack to the running session, if any.
    void publish_rack(const bv_engine::RackState& rack);
    // Joins workers that have finished; never waits for one that runs.
    void reap_workers();

    // The engine flags the dispatcher writes; every session shares them.
    const bv_engine::EngineHandles& engine_flags() const noexcept { return flags_; }
    void set_bypass(bool on) noexcept { flags_.bypass->store(on); }
    void toggle_demo_riff() noexcept;
    void select_demo_riff(std::uint64_t index) noexcept { flags_.riff_variant->store(index); }
    bool demo_riff_on() const noexcept { return flags_.riff_on->load(std::memory_order_relaxed); }
    // A session runs or an apply is pending.
    bool audio_active() const noexcept { return session_.has_value() || apply_.has_value(); }

    bv_engine::StoredAudio& audio_draft() noexcept { return draft_; }
    const bv_engine::StoredAudio& audio_draft() const noexcept { return draft_; }
    const DeviceLists& device_lists() const noexcept { return lists_; }
    const std::optional<AppliedAudio>& applied() const noexcept { return applied_; }
    const bv_engine::AudioSession* session() const noexcept { return session_ ? &*session_ : nullptr; }
    bool has_session() const noexcept { return session_.has_value(); }
    // The running device's audio server sets the buffer size (JACK).
    bool server_period() const noexcept { return session_ && session_->output().info().server_period; }
    // A session runs and has its input.
    bool input_available() const noexcept { return session_ && !session_->input_absent(); }
    bool apply_pending() const noexcept { return apply_.has_value(); }
    bool audio_started() const noexcept { return audio_started_; }
    std::uint64_t generation() const noexcept { return generation_; }
    const std::optional<std::string>& audio_message() const noexcept { return audio_message_; }
    const std::string& routing_text() const noexcept { return routing_text_; }
    // How long the destructor waits for its workers in all.
    void set_exit_wait(std::chrono::milliseconds wait) noexcept { exit_wait_ = wait; }

    const bv_engine::TunerReading& tuner_reading() const noexcept { return tuner_.reading(); }
    std::uint32_t tuner_rate() const noexcept { return tuner_.sample_rate(); }
    std::uint64_t tuner_rate_changes() const noexcept { return tuner_rate_changes_; }

private:
    using Worker = audio_device::FinishingThread;
    struct ApplySlot {
        audio_device::Receiver<ApplyResult> result;
        bv_engine::StoredAudio requested;
        Worker worker;
    };
    struct DeviceQuery {
        audio_device::Receiver<DeviceListResult> result;
        Worker worker;
    };
    // The output's progress as last seen.
    struct OutputWatch {
        std::uint64_t callbacks = 0;
        AudioClock::time_point changed{};
        AudioClock::time_point checked{};
        bool primed = false;
    };

    void start_session_directly(const bv_engine::StoredAudio& requested, const bv_engine::RackState& rack,
                                NoticeBoard& notice);
    void retire(Worker worker);
    void set_draft_to_running(const bv_engine::StoredAudio& stored);
    void give_up_session(NoticeBoard& notice);

    std::shared_ptr<audio_device::Backend> backend_;
    std::shared_ptr<bv_engine::RepaintSignal> repaint_;
    bv_engine::EngineHandles flags_;

    std::optional<ApplySlot> apply_;
    std::optional<bv_engine::AudioSession> session_;
    std::optional<AppliedAudio> applied_;
    std::optional<StatusHandle> status_;
    OutputWatch watch_;
    bv_engine::StoredAudio draft_;
    std::uint64_t generation_ = 0;
    bool audio_started_ = false;

    std::optional<DeviceQuery> device_query_;
    DeviceLists lists_;
    std::optional<std::string> device_list_error_;
    std::vector<Worker> retired_;

    bv_engine::Tuner tuner_;
    std::uint64_t tuner_rate_changes_ = 0;
    std::vector<float> tuner_samples_;

    std::string routing_text_;
    std::optional<std::string> audio_message_;
    std::chrono::milliseconds exit_wait_ = WORKER_EXIT_WAIT;
};

}  // namespace brontavale
