#pragma once
// The program's application object. The shell creates it once, when the
// window exists, and then calls frame_logic and draw_frame on every frame;
// views change nothing directly but queue actions that one dispatcher pass
// applies after the window is drawn. It owns the voice being edited, the
// settings record and their worker, the audio controller, the window's view
// state and the status notice.
#include <atomic>
#include <filesystem>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "brontavale/audio/audio_controller.hpp"
#include "brontavale/audio/audio_sink.hpp"
#include "brontavale/audio/host.hpp"
#include "brontavale/state/app_state.hpp"
#include "brontavale/state/desktop_services.hpp"
#include "brontavale/state/frame_passes.hpp"
#include "brontavale/state/services.hpp"
#include "bv_engine/session/engine_render.hpp"
#include "brontavale/storage/settings.hpp"
#include "brontavale/storage/settings_worker.hpp"
#include "brontavale/shell/shell_frame.hpp"
#include "toolkit/context.hpp"

namespace brontavale {

inline constexpr std::string_view PRODUCT_ID = "brontavale";
inline constexpr std::string_view STARTING_AUDIO_TEXT = "Starting audio";
inline constexpr std::string_view UI_STATE_FAILURE_PREFIX = "Could not save the window state: ";

// What the application reaches outside itself. A service left empty is the
// program's own: the steady clock, the voice bank of the data folder, the
// desktop's file dialogs (polled every frame) and the packaged plug-in
// bundle's export; tests put fakes in.
struct AppEnvironment {
    std::filesystem::path data_dir;
    std::shared_ptr<audio_device::Backend> audio_backend;  // none: no audio system
    std::unique_ptr<MonotonicClock> clock;
    std::unique_ptr<VoiceStore> voices;
    std::unique_ptr<FileDialogs> dialogs;
    std::unique_ptr<BundleExporter> bundle;
    ShellDrawer draw = draw_shell;
    // The website updater (the user's update settings, the network): only
    // the program itself asks for it, so tests never touch either.
    bool updates = false;
    // The drawer shows the pending confirmation, so a close with unsaved
    // edits may be held back until the quit prompt answers; without it a
    // close is never vetoed, as nothing could answer it.
    bool close_prompt = true;
    // Set when the program was asked to end (a stop signal): the next frame
    // closes the window without asking, writing the settings first.
    const std::atomic<bool>* stop_requested = nullptr;

    // The data folder, the program's audio system (program_audio_backend)
    // and the updater. The audio system is the one `audio` brings when it
    // is given: a search started earlier, waited for here.
    static AppEnvironment for_program(std::future<std::shared_ptr<audio_device::Backend>> audio = {});
};

// A JACK server's (or PipeWire's JACK library's) when one answers, else
// PortAudio's default host, else none. Asking a JACK server and PortAudio's
// device scan take a while: the program starts this on a worker when its
// window exists, while the window gets its GL context.
std::shared_ptr<audio_device::Backend> program_audio_backend();

// "Brontavale" without a voice name; else the name (after "• " with unsaved
// edits), " — " and "Brontavale".
std::string window_title(std::string_view voice_name, bool unsaved);
// The same written over `out`, whose storage is reused.
void window_title_into(std::string& out, std::string_view voice_name, bool unsaved);

class Application {
public:
    // Never fails: every failure falls back to defaults and a notice. Lists
    // the devices and starts the first audio session on this thread.
    static std::unique_ptr<Application> create(const toolkit::Context& ctx, AppEnvironment environment);
    // The voice session, then the audio controller (its session stops), then
    // the settings worker (the newest record is written).
    ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    // Once a frame, before drawing: the end asked for by a signal, else the
    // close veto, the audio polling and the window title.
    void frame_logic(const toolkit::Context& ctx);
    // Every pass: draws the window; after the pass that is kept, applies the
    // frame's actions once, closes the window when that was confirmed and
    // refreshes the audio status again; then the updater's dialog, if open.
    void draw_frame(const toolkit::Context& ctx);
    // The shell's save, every 30 seconds and at exit: the toolkit's persisted
    // state to ui-state.json.
    void save_ui_state(const toolkit::Context& ctx);

    // The title when it differs from the one last sent, which it becomes.
    std::optional<std::string> title_if_changed(std::string_view title);

    const AppState& state() const noexcept { return state_; }
    const AudioController& audio() const noexcept { return *audio_; }
    const std::string& status_text() const noexcept { return status_text_; }
    const std::optional<brontavale::storage::SettingsProblem>& startup_warning() const noexcept { return settings_problem_; }

    // How long the window stays in front, the warning on it, before the
    // warning about settings moved aside counts as seen.
    static constexpr double STARTUP_WARNING_SECONDS = 12.0;

private:
    explicit Application(AppEnvironment environment);
    void start(const toolkit::Context& ctx);
    void load_last_voice();
    bool load_named_voice();  // the voice the settings name; false without one
    void watch_startup_warning(const toolkit::Context& ctx);
    void refresh_audio(AudioClock::time_point now);
    ShellView shell_view() const;
    void ask_for_wake_ups(const toolkit::Context& ctx);
    void apply_frame_actions(const toolkit::Context& ctx, ActionList& actions);
    bool stop_requested() const;
    void end_on_request(const toolkit::Context& ctx);

    AppEnvironment env_;
    std::unique_ptr<DesktopFileDialogs> desktop_dialogs_;  // when the environment brought no dialogs
    std::shared_ptr<bv_engine::RepaintSignal> repaint_;
    // Saves, imports and exports off the frame; before the services it uses.
    std::unique_ptr<AppFileJobs> file_jobs_;
    PendingFrame pending_;
    AppState state_;
    brontavale::storage::SettingsWorker settings_worker_;
    std::unique_ptr<SettingsWorkerSaver> saver_;
    std::unique_ptr<NoticeBoard> notice_;
    std::unique_ptr<AudioController> audio_;
    std::unique_ptr<ControllerAudioSink> audio_sink_;
    std::unique_ptr<AppServices> services_;
    std::string status_text_;
    std::string last_title_;
    std::string title_text_;  // this frame's title, built in place to compare with the last
    std::optional<brontavale::storage::SettingsProblem> settings_problem_;  // the start-up warning, until seen
    double startup_warning_shown_ = 0.0;                            // seconds in front of the user
    std::string voice_folder_;
    std::string ui_state_written_;
    std::string ui_state_failure_;
    bool ui_state_writable_ = true;  // false while a bad file could not be moved aside
};

}  // namespace brontavale
