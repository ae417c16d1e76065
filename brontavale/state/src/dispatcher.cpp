/*
 * Turns the UI actions of one pass into changes to the app state and calls on its services.
 * apply_action visits the payloads in order through Dispatch, while Pass tracks rack edits not yet
 * recorded, so history, audio settings and publishing can be settled after the loop. File work has
 * two halves: the queued half uses only what it captured, and the outcome it returns changes
 * AppState when finish_file_work polls it. Prompts and file dialogs outlast a pass: the request is
 * parked in AppState and resumed by confirm_pending or finish_file_dialog.
 */
#include "brontavale/state/dispatcher.hpp"

#include "brontavale/state/rack_edit.hpp"

#include "bv_engine/audio_settings.hpp"
#include "bv_engine/voice_files.hpp"

#include <initializer_list>
#include <string>
#include <utility>
#include <variant>

namespace brontavale {
namespace {

using bv_engine::BankKind;
using bv_engine::ModuleKind;
using bv_engine::RackState;

constexpr std::string_view PRODUCT_ID = "brontavale";
constexpr std::string_view BUNDLE_NAME = "Brontavale";
constexpr std::string_view VOICE_FILTER_NAME = "Brontavale Preset";
constexpr std::string_view VOICE_FILTER_EXTENSION = "json";

// The parts are views, read before the call returns, so a temporary string passed in the same
// expression lives long enough.
std::string join(std::initializer_list<std::string_view> parts) {
    std::string out;
    for (const std::string_view part : parts) out += part;
    return out;
}

// There is one notice slot, so a later notice replaces an earlier one. Where two are posted in a
// row, the order decides which the user sees.
void notify(AppState& app, AppServices& services, NoticeKind kind, std::string text) {
    set_notice(app.notice, std::move(text), kind, services.clock.now());
}

// A returned text is a failure and is shown as a warning; the changed settings stay in
// app.settings either way.
void request_settings_save(AppState& app, AppServices& services) {
    if (auto failure = services.settings.request_settings_save(app.settings)) {
        notify(app, services, NoticeKind::Warning, std::move(*failure));
    }
}

// Builds the index from a fresh listing of the bank instead of patching the old one. The outcomes
// of a save, a delete and an import call it, since each may have changed the files.
void rebuild_voice_index(AppState& app, AppServices& services) {
    const std::vector<std::string> bank = services.voices.list_bank();
    app.voice_session.voice_index = build_voice_index(bank);
}

// Queues file work, then applies whatever has finished: work that ran
// inline is done at once, as if it had been called here.
void run_file_work(AppState& app, AppServices& services, AppFileJobs::Work work) {
    services.files.queue(std::move(work));
    // This takes every finished job, not just the one queued above, so outcomes of earlier work
    // may also change the session, the prompt or the notice before the call returns.
    finish_file_work(app, services);
}

// These words go into settings.last_preset. finish_delete compares against "user" and finish_save
// writes it as a literal, so the spelling must stay the same in all three places.
std::string_view bank_word(BankKind bank) { return bank == BankKind::User ? "user" : "factory"; }

// The edit key of a stretch of the pass: its first control, master-level or
// guard edit, scanning from the start.
EditKey edit_key(const ActionList& list, std::size_t from, std::size_t to) {
    // The first match wins, whatever follows it. For a stretch of SetTheme, SetControl on control
    // 3 and then SetMasterLevel, the theme is skipped and the key is that of control 3. A stretch
    // with none of the three kinds, such as one module move, gets the key "other", which
    // history_push never merges with the entry before it.
    for (std::size_t i = from; i < to; ++i) {
        const UiAction& action = list.actions[i];
        if (const auto* guard = action.get_if<ui_action::SetGuardControl>()) return EditKey::guard_field(guard->field);
        if (action.get_if<ui_action::SetMasterLevel>()) return EditKey::master_level();
        if (const auto* control = action.get_if<ui_action::SetControl>()) {
            return EditKey::control(static_cast<std::uint8_t>(control->module), control->control);
        }
    }
    return EditKey::other();
}

// One pass of the dispatcher. A compare swap or a load in the middle of the
// pass ends the stretch of edits before it: those edits belong to the slot
// or the voice that was shown then, and are recorded in its own history.
struct Pass {
    const ActionList& list;
    // A copy of the rack as it was when the stretch began, handed to history_commit for
    // comparison. It must not be a reference, since the edits change the current rack in place.
    RackState before;
    std::size_t stretch_start = 0;
    // The session's load count when the stretch began. A different count after an action tells
    // apply_action that a voice was loaded.
    std::uint64_t load_count = 0;
    // Set when an applied edit reports a change, which may still leave the same values. It only
    // says that a commit is worth trying.
    bool rack_edited = false;
    bool restart_audio = false;

    // Records the stretch [stretch_start, end) in the current slot's history;
    // true when the rack changed.
    bool commit(AppState& app, AppServices& services, std::size_t end) {
        // Sanitizing comes first, so the history is given a valid rack and not raw values from the
        // edits.
        app.voice_session.current.sanitize();
        // The flag is cleared as it is read, so one stretch cannot be recorded twice.
        const bool edited = std::exchange(rack_edited, false);
        if (!edited) return false;
        return history_commit(app.voice_session, before, edit_key(list, stretch_start, end), services.clock.now());
    }

    // Starts a new stretch at action index next with the rack now on screen as its base. Without
    // this, the final commit would compare the new slot or voice with the old one and record the
    // difference as an edit.
    void restart(const AppState& app, std::size_t next) {
        before = app.voice_session.current;
        stretch_start = next;
        load_count = app.voice_session.load_count;
        rack_edited = false;
    }
};

void open_save_sheet(AppState& app) {
    app.view.save_sheet_open = true;
    app.view.focus_voice_name = true;
}

// Only one file dialog is open at a time; asking again while it is up does
// nothing.
void open_file_dialog(AppState& app, AppServices& services, const FileDialogRequest& request,
                      PendingFileDialog pending) {
    if (app.file_dialog) return;
    if (auto opened = services.dialogs.open_file_dialog(request); !opened) {
        notify(app, services, NoticeKind::Warning, std::move(opened.error()));
        return;
    }
    // Recorded only once the dialog is really open. After a failed start the field stays empty, so
    // the user can try again.
    app.file_dialog = std::move(pending);
}

void start_import(AppState& app, AppServices& services) {
    open_file_dialog(app, services, voice_import_request(), {FileDialogPurpose::ImportVoice, {}, {}});
}

void start_export(AppState& app, AppServices& services) {
    VoiceSession& session = app.voice_session;
    // The name and a sanitized copy of the rack are taken now and kept with the pending dialog.
    // Edits made or voices loaded while the dialog is up do not change what is exported.
    session.current.sanitize();
    open_file_dialog(app, services, voice_export_request(session.voice_name),
                     {FileDialogPurpose::ExportVoice, session.voice_name, session.current});
}

void start_bundle_export(AppState& app, AppServices& services) {
    FileDialogRequest request;
    request.kind = FileDialogKind::PickFolder;
    request.title = "Choose DAW VST3 Folder to Export Brontavale.vst3 (e.g. ~/.vst3)";
    request.start = FileDialogStart::Vst3Folder;
    open_file_dialog(app, services, request, {FileDialogPurpose::ExportVst3Bundle, {}, {}});
}

void finish_delete(AppState& app, AppServices& services, const std::string& name,
                   const std::expected<bool, bv_engine::StorageError>& deleted) {
    if (!deleted) {
        notify(app, services, NoticeKind::Error,
               join({"Could not delete ", name, ": ", bv_engine::preset_error_text(deleted.error())}));
    } else if (!*deleted) {
        notify(app, services, NoticeKind::Warning, join({"No voice of yours named ", name}));
    } else {
        notify(app, services, NoticeKind::Info, join({"Deleted ", name}));
    }
    // Done for a failed delete too, so the list shows what the bank holds now even if the voice
    // was already gone.
    rebuild_voice_index(app, services);
    if (!deleted || !*deleted) return;

    const auto& last = app.settings.last_preset;
    // Both name and bank must match: a factory voice may share the name, and the choice of that
    // one stays remembered.
    if (last && last->name == name && last->bank == "user") {
        app.settings.last_preset.reset();
        request_settings_save(app, services);
    }
    // Only a user voice has a file to lose; a factory voice of the same name
    // keeps its name.
    VoiceSession& session = app.voice_session;
    if (session.origin == VoiceOrigin::UserVoice && session.voice_name == name) mark_session_unsaved(session);
}

// A delete waits for the bank lock as a save does.
void delete_voice(AppState& app, AppServices& services, const std::string& name) {
    VoiceStore& voices = services.voices;
    // The name is copied into the work, but the voice store is held by reference, so it must
    // outlive the queued job. The work returns its result inside an outcome, and only that outcome
    // touches the app.
    run_file_work(app, services, [&voices, name]() -> FileOutcome {
        auto deleted = voices.delete_voice(name);
        return [name, deleted = std::move(deleted)](AppState& app, AppServices& services) {
            finish_delete(app, services, name, deleted);
        };
    });
}

// One action of the pass, by its payload. The rack edits go through the one
// applier the plug-in editor uses too; what follows them here is the undo
// history and the audio side.
struct Dispatch {
    AppState& app;
    AppServices& services;
    Pass& pass;
    // Index of this action in the list. A swap uses it to end the old stretch just before itself
    // and to start the next one at the index after.
    std::size_t at;

    VoiceSession& session() const { return app.voice_session; }
    // Binds the session's two racks and the active slot, so the applier writes straight into the
    // session.
    RackSlots slots() const { return {session().current, session().other, session().active_slot}; }
    void inform(std::string text) const { notify(app, services, NoticeKind::Info, std::move(text)); }

    // Takes the rack edits that have no overload of their own below. For SwapCompareSlots and
    // CopyToOtherSlot the plain overload is preferred to the template. A new kind of rack edit
    // lands here unless it is given its own overload.
    template <RackEditAction P>
    void operator()(const P& action) const {
        // Whether the rack really changed is the history's equality test.
        if (apply_rack_edit(slots(), app.view, action).change != RackChange::None) pass.rack_edited = true;
    }
    void operator()(const ui_action::SwapCompareSlots& action) const {
        // Edits made before the swap go to the slot that is leaving.
        pass.commit(app, services, at);
        RackEdit edit = apply_rack_edit(slots(), app.view, action);
        // Each slot keeps its own history, so undo walks back the rack on screen.
        std::swap(session().history, session().other_history);
        // Published here because the restart below makes the swapped-in rack the new base, so the
        // commit at the end of the pass would see no change to publish.
        publish_rack(app, services);
        pass.restart(app, at + 1);
        inform(std::move(edit.notice));
    }
    void operator()(const ui_action::CopyToOtherSlot& action) const {
        // The heard rack is the source of the copy, so rack_edited stays as it was and nothing is
        // published.
        RackEdit edit = apply_rack_edit(slots(), app.view, action);
        // Recorded in the other slot's history, so undo there brings back what it held.
        history_push(session().other_history, session().other, EditKey::other(), services.clock.now());
        inform(std::move(edit.notice));
    }

    // Host edit gestures, for the plug-in.
    void operator()(const ui_action::BeginGesture&) const {}
    void operator()(const ui_action::EndGesture&) const {}

    void operator()(const ui_action::ToggleBypass&) const {
        app.bypass_all = !app.bypass_all;
        services.audio.set_bypass(app.bypass_all);
    }
    void operator()(const ui_action::ToggleDemoRiff&) const {
        if (services.audio.audio_active()) services.audio.toggle_demo_riff();
    }
    void operator()(const ui_action::SelectDemoRiff& a) const { services.audio.select_demo_riff(a.riff); }
    void operator()(const ui_action::SetTunerOpen& a) const { app.view.tuner_open = a.open; }
    void operator()(const ui_action::SetSettingsOpen& a) const {
        app.view.settings_open = a.open;
        // The device query is started each time the settings are opened; closing them starts
        // nothing.
        if (a.open) services.audio.start_device_query();
    }
    void operator()(const ui_action::SetSaveSheetOpen& a) const {
        if (a.open) {
            open_save_sheet(app);
        } else {
            app.view.save_sheet_open = false;
            // Closed without saving: a later save must not quit.
            app.quit_after_save = false;
        }
    }
    void operator()(const ui_action::OpenSaveSheet&) const { open_save_sheet(app); }
    void operator()(const ui_action::SaveVoice&) const { save_current_voice(app, services); }
    void operator()(const ui_action::SetVoiceNameDraft& a) const { app.view.voice_name_draft = a.text; }
    void operator()(const ui_action::LoadVoice& a) const {
        // Rejects a bank value above the last known one before it is used for a lookup. This
        // relies on User being the highest value of BankKind.
        if (a.bank > BankKind::User) return;
        request_load_voice(app, services, {a.name, a.bank});
    }
    void operator()(const ui_action::SaveVoiceAs& a) const { save_voice_named(app, services, a.name); }
    void operator()(const ui_action::AskDeleteVoice& a) const {
        app.view.pending_confirmation = PendingConfirmation::delete_voice(a.name);
    }
    void operator()(const ui_action::ImportVoice&) const { start_import(app, services); }
    void operator()(const ui_action::ExportVoice&) const { start_export(app, services); }
    void operator()(const ui_action::ConfirmPending&) const { confirm_pending(app, services); }
    void operator()(const ui_action::DismissPending&) const { app.view.pending_confirmation = {}; }
    void operator()(const ui_action::QuitWithoutSaving&) const {
        app.view.pending_confirmation = {};
        app.close_confirmed = true;
    }
    void operator()(const ui_action::RequestQuit&) const {
        // When can_close says no, it has left a quit prompt in the view, and the answer to that
        // arrives as a later action.
        if (can_close(app)) app.close_confirmed = true;
    }
    void operator()(const ui_action::SetAboutOpen& a) const { app.view.about_open = a.open; }
    void operator()(const ui_action::OpenVoiceFolder&) const {
        if (auto opened = services.voices.open_voice_folder(); !opened) {
            notify(app, services, NoticeKind::Warning, opened.error().text());
        }
    }
    void operator()(const ui_action::ExportVst3Bundle&) const { start_bundle_export(app, services); }
    // Changes only the draft. apply_action compares the draft with its copy from the start of the
    // pass and starts the audio apply once, however many device fields changed.
    void operator()(const ui_action::SetInputDevice& a) const { services.audio.audio_draft().input = a.name; }
    void operator()(const ui_action::SetOutputDevice& a) const { services.audio.audio_draft().output = a.name; }
    void operator()(const ui_action::SetSampleRate& a) const {
        bv_engine::StoredAudio& draft = services.audio.audio_draft();
        draft.sample_rate = a.hz;
        // The whole draft is validated after the one field is set, so what is compared and applied
        // later is the validated form of the request.
        draft = bv_engine::validated_audio_settings(draft);
    }
    void operator()(const ui_action::SetBufferFrames& a) const {
        bv_engine::StoredAudio& draft = services.audio.audio_draft();
        draft.buffer_frames = a.frames;
        draft = bv_engine::validated_audio_settings(draft);
    }
    // Asks for an apply even if the draft is unchanged, for example to try the same device again.
    void operator()(const ui_action::ApplyAudioSettings&) const { pass.restart_audio = true; }
    // Undo and redo walk the history of the active slot only. They do not set rack_edited, so
    // stepping back is not itself recorded as an edit.
    void operator()(const ui_action::Undo&) const { show_history_rack(history_undo(session().history)); }
    void operator()(const ui_action::Redo&) const { show_history_rack(history_redo(session().history)); }
    void operator()(const ui_action::SetTheme& a) const {
        app.theme_choice = a.choice;
        brontavale::storage::apply_theme_to_settings(app.settings, a.choice);
        request_settings_save(app, services);
    }
    // The program has no input monitoring choice.
    void operator()(const ui_action::SetInputMonitoring&) const {}
    void operator()(const ui_action::PostNotice& a) const { inform(a.text); }
    void operator()(const ui_action::DismissNotice&) const { app.notice.reset(); }

    void show_history_rack(const std::optional<RackState>& rack) const {
        // Nothing to step to: undo needs at least two entries, the base and one edit, and redo
        // needs an entry that was undone.
        if (!rack) return;
        session().current = *rack;
        // The publish at the end of the pass happens only for a recorded edit, so a rack taken
        // from the history has to be sent from here.
        publish_rack(app, services);
    }
};

}  // namespace

void publish_rack(AppState& app, AppServices& services) { services.audio.publish_rack(app.voice_session.current); }

void apply_action(AppState& app, AppServices& services, const ActionList& actions) {
    if (actions.empty()) return;
    Pass pass{actions, app.voice_session.current};
    pass.load_count = app.voice_session.load_count;
    // Must be a copy: the device actions write into the service's own draft, and a reference would
    // compare equal to itself at the end.
    const bv_engine::StoredAudio draft_before = services.audio.audio_draft();

    for (std::size_t i = 0; i < actions.size(); ++i) {
        // One action may do much more than its own change. A confirm or a save can finish queued
        // file work, which is why the load count is checked after every action and not only after
        // LoadVoice.
        std::visit(Dispatch{app, services, pass, i}, actions.actions[i].payload);
        // A load replaced the voice: what was edited before it is gone.
        if (app.voice_session.load_count != pass.load_count) pass.restart(app, i + 1);
    }

    // The rack is made valid before anything reads it, the audio worker included.
    app.voice_session.current.sanitize();
    // Several device changes in a pass cause one apply. A field changed and then changed back
    // leaves the drafts equal, so nothing starts unless ApplyAudioSettings was among the actions.
    if (pass.restart_audio || services.audio.audio_draft() != draft_before) services.audio.start_audio_apply(app);
    // Records the last stretch, from stretch_start to the end of the list. Ten control moves in
    // one pass are therefore one commit and at most one publish here.
    if (pass.commit(app, services, actions.size())) publish_rack(app, services);
}

// Answers whether the window may close now, and as a side effect raises the quit prompt when
// unsaved edits stand in the way. Callers should expect false to mean "asked", with
// close_confirmed set later by the user's answer.
bool can_close(AppState& app) {
    if (app.close_confirmed) return true;
    const VoiceSession& session = app.voice_session;
    if (!session_would_lose_edits(session)) return true;
    // The prompt is already up, so it is left as it is when the close is asked for again.
    if (app.view.pending_confirmation.kind == ConfirmationKind::Quit) return false;
    bool in_place = false;
    if (session.origin == VoiceOrigin::UserVoice) {
        for (const VoiceListEntry& entry : session.voice_index) {
            // Saving in place is offered only if the voice came from the user bank and is still
            // listed there. A factory voice, or a user voice missing from the index, needs a name
            // first.
            if (entry.is_user && entry.name == session.voice_name) in_place = true;
        }
    }
    app.view.pending_confirmation = PendingConfirmation::quit(in_place);
    return false;
}

LoadOutcome request_load_voice(AppState& app, AppServices& services, const LoadRequest& request) {
    if (session_would_lose_edits(app.voice_session)) {
        // The request is kept whole in the prompt, so confirm_pending can carry it out later
        // without the action that caused it. It replaces a prompt that was already waiting.
        app.view.pending_confirmation = PendingConfirmation::load(request);
        return LoadOutcome::Asked;
    }
    return load_voice(app, services, request) ? LoadOutcome::Loaded : LoadOutcome::Failed;
}

bool load_voice(AppState& app, AppServices& services, const LoadRequest& request) {
    // Resolving comes before any change, so a voice that cannot be read leaves the session, the
    // settings and the sound as they were.
    auto resolved = services.voices.resolve_voice(request.name, request.bank);
    if (!resolved) {
        notify(app, services, NoticeKind::Error, std::move(resolved.error()));
        return false;
    }
    const VoiceOrigin origin = request.bank == BankKind::User ? VoiceOrigin::UserVoice : VoiceOrigin::FactoryVoice;
    load_into_session(app.voice_session, resolved->rack, resolved->name, origin);
    app.view.focused_module = NO_MODULE;
    // Stores the resolved name, which is also the one the session got, and not the name as
    // requested.
    app.settings.last_preset = bv_engine::StoredVoice{resolved->name, std::string(bank_word(request.bank))};
    request_settings_save(app, services);
    publish_rack(app, services);
    notify(app, services, NoticeKind::Info, join({"Loaded ", resolved->name}));
    return true;
}

void save_voice_named(AppState& app, AppServices& services, std::string_view typed_name) {
    // The trimmed text decides both checks below: a name of blanks only counts as empty, and the
    // lookup ignores blanks at the ends.
    const std::string_view name = bv_engine::trim_white_space(typed_name);
    if (name.empty()) {
        notify(app, services, NoticeKind::Warning, "Give this voice a name before saving it");
        return;
    }
    if (auto existing = services.voices.find_existing_voice(name)) {
        // The prompt carries the name found in the bank, not the typed one, and confirming it
        // saves under that name. Nothing is written until then.
        app.view.pending_confirmation = PendingConfirmation::replace(std::move(*existing));
        return;
    }
    save_voice_as(app, services, name);
}

void save_current_voice(AppState& app, AppServices& services) {
    // Only a voice from the user bank can be saved over without asking; for another origin the
    // action does nothing.
    if (app.voice_session.origin != VoiceOrigin::UserVoice) return;
    const std::string name = app.voice_session.voice_name;
    save_voice_as(app, services, name);
}

namespace {

// A save that has finished. `rack` is what was saved: edits made while the
// save ran leave the session unsaved. A voice loaded meanwhile stays the
// session's voice.
void finish_save(AppState& app, AppServices& services, const std::string& name, const RackState& rack,
                 std::uint64_t load_count, AfterSave after,
                 const std::expected<std::string, bv_engine::StorageError>& saved) {
    if (!saved) {
        notify(app, services, NoticeKind::Error,
               join({"Could not save ", name, ": ", bv_engine::preset_error_text(saved.error())}));
        // Leaves the save sheet, the draft name and quit_after_save untouched, so the user can try
        // again and still quit afterwards.
        return;
    }
    // The store returns the name it really used. If the cleaned name is "growl" and the store
    // answers "Growl", an existing voice was overwritten and the notice says so. If they match, a
    // note about cleaned characters comes next, and a plain "Saved" last.
    if (*saved != bv_engine::clean_voice_name(name)) {
        notify(app, services, NoticeKind::Info,
               join({"Saved over ", *saved, ": names that differ only by case are one voice"}));
    } else if (const std::string note = bv_engine::name_cleanup_note(name); !note.empty()) {
        notify(app, services, NoticeKind::Info, join({"Saved, ", note}));
    } else {
        notify(app, services, NoticeKind::Info, join({"Saved ", *saved}));
    }

    VoiceSession& session = app.voice_session;
    rebuild_voice_index(app, services);
    // Another voice was loaded after this save was queued. The file is written and listed, but the
    // name, the origin and the saved rack now belong to the newer voice and must not be
    // overwritten.
    if (session.load_count != load_count) return;
    // Set before the dirty check below. With the old saved rack still in place, a save just made
    // would look like unsaved edits and the program would not close.
    session.saved = rack;
    session.voice_name = *saved;
    session.origin = VoiceOrigin::UserVoice;
    if (app.quit_after_save) {
        app.quit_after_save = false;
        app.close_confirmed = true;
    }
    // Close only if nothing was edited while the save ran; otherwise the window stays open with
    // those edits.
    if (after == AfterSave::CloseIfClean && !session_is_dirty(session)) app.close_confirmed = true;
    app.view.save_sheet_open = false;
    app.view.voice_name_draft.clear();
    app.view.voice_filter.clear();
    app.settings.last_preset = bv_engine::StoredVoice{*saved, std::string("user")};
    request_settings_save(app, services);
}

}  // namespace

void save_voice_as(AppState& app, AppServices& services, std::string_view name, AfterSave after) {
    VoiceSession& session = app.voice_session;
    session.current.sanitize();
    VoiceStore& voices = services.voices;
    // The work owns copies of the name, the rack and the load count, so the user can go on editing
    // while it runs. The store is held by reference and must outlive the job.
    run_file_work(app, services,
                  [&voices, name = std::string(name), rack = session.current, load_count = session.load_count,
                   after]() -> FileOutcome {
                      auto saved = voices.bank_save(name, rack);
                      return [=, saved = std::move(saved)](AppState& app, AppServices& services) {
                          finish_save(app, services, name, rack, load_count, after, saved);
                      };
                  });
}

// Applies finished outcomes one after another until the queue has none ready. Work still running
// is left for a later call, so this has to be called again for its result to reach the app.
void finish_file_work(AppState& app, AppServices& services) {
    while (auto done = services.files.poll()) (*done)(app, services);
}

void confirm_pending(AppState& app, AppServices& services) {
    // The prompt is taken out of the view before it is acted on. A handler may finish queued work
    // that raises a new prompt, such as an import asking to load, and clearing afterwards would
    // wipe that one.
    const PendingConfirmation pending = std::exchange(app.view.pending_confirmation, {});
    switch (pending.kind) {
        case ConfirmationKind::None: return;
        // Goes straight to the save, because save_voice_named would find the existing voice and
        // ask again.
        case ConfirmationKind::Replace: save_voice_as(app, services, pending.name); return;
        case ConfirmationKind::Delete: delete_voice(app, services, pending.name); return;
        // Calls load_voice and not request_load_voice, which would see the same unsaved edits and
        // put the same question again.
        case ConfirmationKind::Load: load_voice(app, services, pending.request); return;
        case ConfirmationKind::Quit:
            if (pending.can_save_in_place) {
                const std::string name = app.voice_session.voice_name;
                // The edits shown are saved; the prompt has told about the rest.
                save_voice_as(app, services, name, AfterSave::CloseIfClean);
                return;
            }
            open_save_sheet(app);
            // Remembered until the named save succeeds, when finish_save confirms the close.
            // Closing the sheet without saving clears it.
            app.quit_after_save = true;
            notify(app, services, NoticeKind::Warning, "Name this voice in your bank, then quit");
            return;
    }
}

void finish_file_dialog(AppState& app, AppServices& services, const std::optional<std::filesystem::path>& chosen) {
    // An answer with no dialog pending has no purpose to act on and is dropped.
    if (!app.file_dialog) return;
    const PendingFileDialog job = std::move(*app.file_dialog);
    // Cleared before the answer is looked at, so a cancelled dialog also frees the slot for the
    // next one.
    app.file_dialog.reset();
    if (!chosen) return;

    const std::filesystem::path path = *chosen;
    switch (job.purpose) {
        case FileDialogPurpose::ImportVoice: {
            VoiceStore& voices = services.voices;
            // Reading the chosen file and adding it to the bank happen in the work; the list, the
            // session and the notice are left to the outcome.
            run_file_work(app, services, [&voices, path]() -> FileOutcome {
                auto imported = voices.import_voice_file(path);
                return [imported = std::move(imported)](AppState& app, AppServices& services) {
                    if (!imported) {
                        notify(app, services, NoticeKind::Warning,
                               join({"Import failed: ", bv_engine::preset_error_text(imported.error())}));
                        return;
                    }
                    rebuild_voice_index(app, services);
                    // Loading the saved voice asks first, as any load does,
                    // when the rack being edited would be lost.
                    if (request_load_voice(app, services, {imported->name, BankKind::User}) != LoadOutcome::Failed) {
                        // Asked counts as success too, since the voice is already in the bank and
                        // only loading it waits for the user. After a load, this text replaces
                        // "Loaded". After a failed load, the error notice is kept.
                        notify(app, services, NoticeKind::Info, join({"Imported ", imported->name}));
                    }
                };
            });
            return;
        }
        case FileDialogPurpose::ExportVoice: {
            VoiceStore& voices = services.voices;
            // Uses the name and rack kept when the dialog was opened, not those of the session
            // now.
            run_file_work(app, services, [&voices, path, name = job.voice_name, rack = job.rack]() -> FileOutcome {
                auto written = voices.export_voice_file(path, name, rack);
                return [name, written = std::move(written)](AppState& app, AppServices& services) {
                    if (written) {
                        notify(app, services, NoticeKind::Info, join({"Exported ", name}));
                    } else {
                        notify(app, services, NoticeKind::Warning,
                               join({"Export failed: ", bv_engine::preset_error_text(written.error())}));
                    }
                };
            });
            return;
        }
        case FileDialogPurpose::ExportVst3Bundle: {
            BundleExporter& bundle = services.bundle;
            run_file_work(app, services, [&bundle, path]() -> FileOutcome {
                auto exported = bundle.export_vst3_bundle(PRODUCT_ID, BUNDLE_NAME, path);
                return [exported = std::move(exported)](AppState& app, AppServices& services) {
                    if (exported) {
                        notify(app, services, NoticeKind::Info,
                               join({"Exported ", *exported,
                                     " — add its parent folder in your DAW's VST3 scan paths and rescan"}));
                    } else {
                        notify(app, services, NoticeKind::Warning, exported.error().text());
                    }
                };
            });
            return;
        }
    }
}


FileDialogRequest voice_import_request() {
    FileDialogRequest request;
    request.kind = FileDialogKind::OpenFile;
    request.title = "Import Bass Voice Preset (.bvpreset.json)";
    request.filter_name = VOICE_FILTER_NAME;
    request.filter_extension = VOICE_FILTER_EXTENSION;
    return request;
}

FileDialogRequest voice_export_request(std::string_view voice_name) {
    FileDialogRequest request;
    request.kind = FileDialogKind::SaveFile;
    request.title = "Export Bass Voice Preset (.bvpreset.json)";
    request.filter_name = VOICE_FILTER_NAME;
    request.filter_extension = VOICE_FILTER_EXTENSION;
    // The suggestion is the cleaned voice name with the voice file extension added, so a cleaned
    // name "Growl" gives "Growl" followed by VOICE_FILE_EXTENSION. The dialog filter uses the
    // shorter "json".
    request.suggested_name = join({bv_engine::clean_voice_name(voice_name), bv_engine::VOICE_FILE_EXTENSION});
    return request;
}

}  // namespace brontavale
