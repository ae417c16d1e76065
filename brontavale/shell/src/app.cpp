#include "brontavale/shell/app.hpp"

#include <system_error>

#include <algorithm>
#include <chrono>
#include <utility>

#include "audio_device/jack_backend.hpp"
#include "audio_device/portaudio_backend.hpp"
#include "brontavale/audio/audio_status.hpp"
#include "brontavale/state/dispatcher.hpp"
#include "bv_engine/acceptance.hpp"
#include "bv_engine/presets.hpp"
#include "brontavale/storage/data_dir.hpp"
#include "brontavale/storage/settings.hpp"
#include "brontavale/storage/voice_bank.hpp"
#include "brontavale/storage/theme_words.hpp"
#include "brontavale/views/palette.hpp"
#include "quorv_kit/state.hpp"
#include "brontavale/state/bank_store.hpp"
#include "brontavale/storage/folder_opener.hpp"
#include "quorv_kit/fonts.hpp"
#include "quorv_kit/language.hpp"
#include "quorv_kit/theme.hpp"
#include "brontavale/shell/ui_state.hpp"
#include "brontavale/shell/window.hpp"
#include "platform/priority.hpp"
#include "platform/stop_signals.hpp"
#include "quorv_studio_kit/texts.hpp"
#include "toolkit/input_state.hpp"
#include "toolkit/viewport.hpp"
#include "update_kit/update_controller.hpp"

namespace brontavale {
namespace {

using bv_engine::BankKind;

constexpr std::chrono::milliseconds DIALOG_POLL_INTERVAL{100};

// The voice the settings name: with a bank, a voice of that name in that
// bank; without one, a user voice of that name first, then any.
std::optional<LoadRequest> find_last_voice(const bv_engine::StoredVoice& last,
                                           const std::vector<VoiceListEntry>& index) {
    const auto find = [&](std::optional<bool> user) -> std::optional<LoadRequest> {
        for (const VoiceListEntry& entry : index) {
            if (entry.name != last.name || (user && entry.is_user != *user)) continue;
            return LoadRequest{entry.name, entry.is_user ? BankKind::User : BankKind::Factory};
        }
        return std::nullopt;
    };
    if (last.bank) {
        for (const auto bank : {brontavale::storage::VoiceBank::Factory, brontavale::storage::VoiceBank::User}) {
            if (brontavale::storage::stored_voice_matches(last, last.name, bank)) return find(bank == brontavale::storage::VoiceBank::User);
        }
        return std::nullopt;
    }
    if (auto user = find(true)) return user;
    return find(std::nullopt);
}

}  // namespace

std::shared_ptr<audio_device::Backend> program_audio_backend() {
    // A JACK server (or PipeWire's JACK library), when one runs, is where a
    // bass player's audio lives; the JACK backend never starts one of its own.
    if (auto jack = audio_device::JackBackend::create()) return std::shared_ptr<audio_device::Backend>(std::move(*jack));
    if (auto backend = audio_device::PortAudioBackend::create(audio_device::PortAudioHost::Default)) {
        return std::shared_ptr<audio_device::Backend>(std::move(*backend));
    }
    return nullptr;
}

AppEnvironment AppEnvironment::for_program(std::future<std::shared_ptr<audio_device::Backend>> audio) {
    AppEnvironment env;
    env.data_dir = brontavale::storage::data_home();
    env.audio_backend = audio.valid() ? audio.get() : program_audio_backend();
    env.updates = true;
    env.stop_requested = &platform::stop_signal_flag();
    return env;
}

std::string window_title(std::string_view voice_name, bool unsaved) {
    std::string title;
    window_title_into(title, voice_name, unsaved);
    return title;
}

void window_title_into(std::string& title, std::string_view voice_name, bool unsaved) {
    if (voice_name.empty()) return (void)title.assign(WINDOW_TITLE);
    title.assign(unsaved ? "\u2022 " : "");
    title += voice_name;
    title += " \u2014 ";
    title += WINDOW_TITLE;
}

Application::Application(AppEnvironment environment) : env_(std::move(environment)) {
    if (!env_.clock) env_.clock = std::make_unique<SteadyClock>();
    if (!env_.voices) env_.voices = std::make_unique<BankVoiceStore>(env_.data_dir, std::string(PROGRAM_EXPORT_NAME));
    if (!env_.dialogs) desktop_dialogs_ = std::make_unique<DesktopFileDialogs>();
    if (!env_.bundle) env_.bundle = std::make_unique<PackagedBundleExporter>();
    if (!env_.draw) env_.draw = draw_shell;
}

std::unique_ptr<Application> Application::create(const toolkit::Context& ctx, AppEnvironment environment) {
    std::unique_ptr<Application> app(new Application(std::move(environment)));
    app->start(ctx);
    return app;
}

void Application::start(const toolkit::Context& ctx) {
    // Widget state of an earlier run is gone; what the toolkit persists (the
    // chosen language among it) is read back first and survives the clear.
    const UiStateStart ui_state = load_ui_state(ctx, env_.data_dir);
    brontavale::storage::remove_stale_bank_temporaries(env_.data_dir);
    ui_state_writable_ = ui_state != UiStateStart::LeftInPlace;
    quorv_kit::clear_state_store(ctx);
    quorv_kit::initial_language(ctx);
    const std::optional<std::string> ui_state_warning = ui_state_notice(ui_state, quorv_kit::active_language(ctx));

    DeviceLists lists;
    if (env_.audio_backend) {
        if (auto listed = list_audio_devices(*env_.audio_backend)) lists = std::move(*listed);
    }

    const brontavale::storage::SettingsAtStart settings = brontavale::storage::open_settings(env_.data_dir);

    repaint_ = bv_engine::RepaintSignal::create(true);
    // The engine's wake-ups reach the frames through the context's own wake
    // thread. Without it the window still wakes on input and its own timers.
    try {
        ctx.set_repaint_source({repaint_->event_fd(), [signal = repaint_] { return signal->take(); }});
    } catch (const std::system_error&) {
    }

    state_.settings = settings.settings;
    state_.theme_choice = brontavale::storage::theme_choice_from_appearance(state_.settings.appearance);
    state_.voice_session.voice_index = build_voice_index(env_.voices->list_bank());
    voice_folder_ = (env_.data_dir / "presets").string();
    settings_worker_ = brontavale::storage::SettingsWorker::for_data_dir(env_.data_dir, settings);
    saver_ = std::make_unique<SettingsWorkerSaver>(settings_worker_);
    notice_ = std::make_unique<NoticeBoard>(state_.notice, *env_.clock);
    audio_ = std::make_unique<AudioController>(env_.audio_backend,
                                               brontavale::storage::audio_settings_from_stored(state_.settings.audio),
                                               std::move(lists), repaint_, AudioClock::now());
    audio_sink_ = std::make_unique<ControllerAudioSink>(*audio_, *notice_);
    FileDialogs& dialogs = env_.dialogs ? *env_.dialogs : *desktop_dialogs_;
    // A finished job wakes the frame loop, which applies it.
    file_jobs_ = std::make_unique<AppFileJobs>(FileJobMode::Worker, [repaint = repaint_] { repaint->notify(); });
    services_ = std::make_unique<AppServices>(
        AppServices{*env_.clock, *env_.voices, *saver_, *audio_sink_, dialogs, *env_.bundle, *file_jobs_});
    status_text_ = STARTING_AUDIO_TEXT;
    audio_->update_routing_text();

    // Not a notice: a later one would replace it before the first frame.
    settings_problem_ = settings.problem;
    install_app_theme(ctx, state_.theme_choice);
    load_last_voice();
    audio_->start_audio(state_.voice_session.current, *notice_);
    // Once, after the audio start's own notice (its toasts keep telling the
    // audio's state); a warning about the settings leads the line beside it.
    if (ui_state_warning) notice_->set_warning(*ui_state_warning);
    publish_rack(state_, *services_);
}

void Application::load_last_voice() {
    if (load_named_voice()) return;
    // The rack a start holds without one is the first factory voice's, and
    // is shown as that voice, clean.
    const std::string_view first = bv_engine::factory_voice_names().front();
    load_into_session(state_.voice_session, bv_engine::factory_voice_rack(first).value_or(bv_engine::RackState::default_rack()),
                      std::string(first), VoiceOrigin::FactoryVoice);
}

bool Application::load_named_voice() {
    const auto& last = state_.settings.last_preset;
    if (!last) return false;
    const std::optional<LoadRequest> request = find_last_voice(*last, state_.voice_session.voice_index);
    if (!request) return false;
    auto resolved = env_.voices->resolve_voice(request->name, request->bank);
    if (!resolved) {
        notice_->set_error(std::move(resolved.error()));
        return false;
    }
    load_into_session(state_.voice_session, resolved->rack, resolved->name,
                      request->bank == BankKind::User ? VoiceOrigin::UserVoice : VoiceOrigin::FactoryVoice);
    return true;
}

Application::~Application() {
    state_.voice_session = {};
    // Work asked for is done before what it uses goes away.
    file_jobs_.reset();
    services_.reset();
    desktop_dialogs_.reset();
    audio_sink_.reset();
    audio_.reset();
    settings_worker_.close();
    saver_.reset();
}

std::optional<std::string> Application::title_if_changed(std::string_view title) {
    if (title == last_title_) return std::nullopt;
    last_title_.assign(title);
    return std::string(title);
}

void Application::refresh_audio(AudioClock::time_point now) {
    refresh_audio_status(AudioStatusFields{*audio_, *notice_, *saver_, state_.settings, state_.voice_session.current,
                                           state_.bypass_all, status_text_, brontavale::storage::take_opener_failure},
                         now);
}

bool Application::stop_requested() const {
    return env_.stop_requested != nullptr && env_.stop_requested->load(std::memory_order_acquire);
}

void Application::end_on_request(const toolkit::Context& ctx) {
    // Asked from outside, nobody could answer a prompt: the settings are
    // written as they stand, the edits of the voice are let go.
    if (!state_.close_confirmed) {
        state_.close_confirmed = true;
        state_.view.pending_confirmation = {};
        if (auto failure = saver_->request_settings_save(state_.settings)) notice_->set_warning(std::move(*failure));
    }
    toolkit::send_viewport_cmd(ctx, toolkit::viewport_command::Close{});
}

void Application::frame_logic(const toolkit::Context& ctx) {
    if (stop_requested()) {
        end_on_request(ctx);
        return;
    }
    // The first frames drew without the CJK face unless they needed it.
    quorv_kit::complete_kit_fonts(ctx);
    const bool close_requested = ctx.input([](const toolkit::InputState& i) { return i.viewport.close_requested; });
    if (close_requested && env_.close_prompt && !can_close(state_)) {
        toolkit::send_viewport_cmd(ctx, toolkit::viewport_command::CancelClose{});
    }

    audio_->update_tuner_rate();
    const AudioClock::time_point now = AudioClock::now();
    audio_->poll_tuner(now);
    // The audio thread's refusal stays silent there; the user hears of it
    // once, in the status line.
    if (platform::take_promotion_refusal()) {
        notice_->set_warning(
            std::string(quorv_kit::catalog_lookup(quorv_studio_kit::studio_catalog(ctx), REALTIME_REFUSED_TEXT)));
    }
    refresh_audio(now);
    if (desktop_dialogs_) poll_file_dialog(state_, *services_, *desktop_dialogs_);
    const bool closing = state_.close_confirmed;
    finish_file_work(state_, *services_);
    // A save that ends a quit closes the window once it is done.
    if (!closing && state_.close_confirmed) toolkit::send_viewport_cmd(ctx, toolkit::viewport_command::Close{});

    watch_startup_warning(ctx);

    const VoiceSession& session = state_.voice_session;
    window_title_into(title_text_, session.voice_name, session_is_dirty(session));
    if (auto title = title_if_changed(title_text_)) {
        toolkit::send_viewport_cmd(ctx, toolkit::viewport_command::Title{std::move(*title)});
    }
}

void Application::watch_startup_warning(const toolkit::Context& ctx) {
    // Settings moved aside are told until the window has been in front for
    // a while with the warning on it; a file left in place means nothing of
    // this run is saved, which stays true, and so stays shown.
    if (!settings_problem_ || !settings_problem_->kept_aside) return;
    const auto [focused, dt] = ctx.input([](const toolkit::InputState& i) { return std::pair{i.focused, i.unstable_dt}; });
    if (!focused) return;
    startup_warning_shown_ += std::clamp(double(dt), 0.0, 0.25);
    if (startup_warning_shown_ >= STARTUP_WARNING_SECONDS) {
        settings_problem_.reset();
        ctx.request_repaint();
        return;
    }
    ctx.request_repaint_after(STARTUP_WARNING_SECONDS - startup_warning_shown_);
}

ShellView Application::shell_view() const {
    const VoiceSession& session = state_.voice_session;
    ShellView view;
    if (const auto& message = audio_->audio_message()) view.audio_message = *message;
    view.voice_name = session.voice_name;
    view.bank_listing = session.voice_index;
    view.status_text = status_text_;
    if (settings_problem_) view.startup_warning = StartupWarning{settings_problem_->kept_aside, settings_problem_->reason};
    view.routing_text = audio_->routing_text();
    view.voice_folder = voice_folder_;
    view.running_session = audio_->applied() ? &*audio_->applied() : nullptr;
    view.server_period = audio_->server_period();
    view.rack = &session.current;
    view.audio_draft = &audio_->audio_draft();
    view.input_devices = audio_->device_lists().inputs;
    view.output_devices = audio_->device_lists().outputs;
    view.meters = audio_->meter_snapshot();
    view.theme_choice = state_.theme_choice;
    view.tuner = audio_->tuner_reading();
    view.voice_origin = session.origin;
    const std::uint64_t riff = audio_->engine_flags().riff_variant->load(std::memory_order_relaxed);
    view.demo_riff_index = riff == 1 || riff == 2 ? static_cast<std::uint8_t>(riff) : 0;
    view.unsaved = session_is_dirty(session);
    view.bypass = state_.bypass_all;
    view.audio_running = audio_->has_session();
    view.demo_riff_playing = audio_->demo_riff_on();
    view.active_slot = session.active_slot;
    view.input_available = audio_->input_available();
    view.embedded = false;
    view.software_update_row = update_kit::update_menu_item;
    view.can_undo = session.history.can_undo();
    view.can_redo = session.history.can_redo();
    return view;
}

void Application::draw_frame(const toolkit::Context& ctx) {
    // With the application's colours every time, so they outlast the first
    // frame; skipped at the cost of one comparison while nothing changed.
    apply_app_theme(ctx, state_.theme_choice);
    ViewState& view = begin_pass(pending_, state_.view);
    ActionList drawn = env_.draw(ctx, shell_view(), view, ActionList{});
    std::optional<ActionList> actions = end_pass(pending_, std::move(drawn), ctx.will_discard(), state_.view);
    if (actions) apply_frame_actions(ctx, *actions);
    // Every pass, over the whole window: the dialog holds its own choices
    // from a pass that is thrown away.
    if (env_.updates) update_kit::show_update_ui(ctx, PRODUCT_ID, bv_engine::PROGRAM_VERSION);
}

void Application::apply_frame_actions(const toolkit::Context& ctx, ActionList& actions) {
    apply_action(state_, *services_, actions);
    if (state_.close_confirmed) toolkit::send_viewport_cmd(ctx, toolkit::viewport_command::Close{});
    refresh_audio(AudioClock::now());
    if (!actions.empty()) ctx.request_repaint();
    ask_for_wake_ups(ctx);
}

void Application::ask_for_wake_ups(const toolkit::Context& ctx) {
    // A stalled output, an expiring notice and a dialog closing in another
    // process wake nothing by themselves.
    std::optional<std::chrono::nanoseconds> delay = audio_->next_wake();
    const auto sooner = [&](std::chrono::nanoseconds other) { delay = delay ? std::min(*delay, other) : other; };
    if (const auto notice = notice_repaint_delay(state_.notice, env_.clock->now())) sooner(*notice);
    if (desktop_dialogs_ && desktop_dialogs_->dialog_open()) sooner(DIALOG_POLL_INTERVAL);
    if (file_jobs_->busy()) sooner(DIALOG_POLL_INTERVAL);
    if (delay) ctx.request_repaint_after(std::chrono::duration<double>(*delay).count());
}

void Application::save_ui_state(const toolkit::Context& ctx) {
    if (!ui_state_writable_) return;
    const auto saved = brontavale::save_ui_state(ctx, env_.data_dir, ui_state_written_);
    if (saved) {
        ui_state_failure_.clear();
        return;
    }
    // Told once, not every 30 seconds.
    std::string text = std::string(UI_STATE_FAILURE_PREFIX) + saved.error().text();
    if (text == ui_state_failure_) return;
    notice_->set_warning(text);
    ui_state_failure_ = std::move(text);
}

}  // namespace brontavale
