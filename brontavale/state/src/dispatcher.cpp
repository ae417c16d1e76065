#include "brontavale/state/dispatcher.hpp"

#include "bv_engine/audio_settings.hpp"
#include "bv_engine/voice_files.hpp"
#include "fx_core/output_controls.hpp"

#include <initializer_list>
#include <string>
#include <utility>

namespace brontavale {
namespace {

using bv_engine::BankKind;
using bv_engine::ModuleKind;
using bv_engine::RackState;

constexpr std::string_view PRODUCT_ID = "brontavale";
constexpr std::string_view BUNDLE_NAME = "Brontavale";
constexpr std::string_view VOICE_FILTER_NAME = "Brontavale Preset";
constexpr std::string_view VOICE_FILTER_EXTENSION = "json";

std::string join(std::initializer_list<std::string_view> parts) {
    std::string out;
    for (const std::string_view part : parts) out += part;
    return out;
}

void notify(AppState& app, AppServices& services, NoticeKind kind, std::string text) {
    set_notice(app.notice, std::move(text), kind, services.clock.now());
}

void request_settings_save(AppState& app, AppServices& services) {
    if (auto failure = services.settings.request_settings_save(app.settings)) {
        notify(app, services, NoticeKind::Warning, std::move(*failure));
    }
}

void rebuild_voice_index(AppState& app, AppServices& services) {
    const std::vector<std::string> bank = services.voices.list_bank();
    app.voice_session.voice_index = build_voice_index(bank);
}

// Queues file work, then applies whatever has finished: work that ran
// inline is done at once, as if it had been called here.
void run_file_work(AppState& app, AppServices& services, AppFileJobs::Work work) {
    services.files.queue(std::move(work));
    finish_file_work(app, services);
}

std::optional<ModuleKind> module_of(std::uint8_t byte) {
    if (byte >= bv_engine::MODULE_KIND_COUNT) return std::nullopt;
    return static_cast<ModuleKind>(byte);
}

std::string_view bank_word(BankKind bank) { return bank == BankKind::User ? "user" : "factory"; }

// The edit key of a stretch of the pass: its first control, master-level or
// guard edit, scanning from the start.
EditKey edit_key(const ActionList& list, std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i) {
        const UiAction& action = list.actions[i];
        switch (action.kind) {
            case UiActionKind::SetGuardControl: return EditKey::guard_field(action.byte);
            case UiActionKind::SetMasterLevel: return EditKey::master_level();
            case UiActionKind::SetControl: return EditKey::control(action.module, action.index);
            default: break;
        }
    }
    return EditKey::other();
}

// One pass of the dispatcher. A compare swap or a load in the middle of the
// pass ends the stretch of edits before it: those edits belong to the slot
// or the voice that was shown then, and are recorded in its own history.
struct Pass {
    const ActionList& list;
    RackState before;
    std::size_t stretch_start = 0;
    std::uint64_t load_count = 0;
    bool rack_edited = false;
    bool restart_audio = false;

    // Records the stretch [stretch_start, end) in the current slot's history;
    // true when the rack changed.
    bool commit(AppState& app, AppServices& services, std::size_t end) {
        app.voice_session.current.sanitize();
        const bool edited = std::exchange(rack_edited, false);
        if (!edited) return false;
        return history_commit(app.voice_session, before, edit_key(list, stretch_start, end), services.clock.now());
    }

    void restart(const AppState& app, std::size_t next) {
        before = app.voice_session.current;
        stretch_start = next;
        load_count = app.voice_session.load_count;
        rack_edited = false;
    }
};

void set_drawer(AppState& app, ModuleKind kind, std::uint8_t state) {
    app.view.module_drawers[bv_engine::kind_index(kind)] = state;
}

void apply_rack_action(AppState& app, const UiAction& action) {
    RackState& rack = app.voice_session.current;
    const auto kind = module_of(action.module);
    switch (action.kind) {
        case UiActionKind::SetModuleEnabled:
            if (!kind) return;
            rack.modules[bv_engine::kind_index(*kind)].enabled = action.byte != 0;
            if (action.byte != 0) set_drawer(app, *kind, DRAWER_FOLLOWS_ENABLED);
            return;
        case UiActionKind::InsertModule:
            if (!kind) return;
            rack.insert_module(*kind);
            app.view.focused_module = action.module;
            set_drawer(app, *kind, DRAWER_EXPANDED);
            app.view.reveal_module = action.module;
            return;
        case UiActionKind::RemoveModule:
            if (!kind) return;
            if (rack.chain.remove(*kind)) rack.modules[bv_engine::kind_index(*kind)].enabled = false;
            set_drawer(app, *kind, DRAWER_FOLLOWS_ENABLED);
            if (app.view.focused_module == action.module) {
                const auto chain = rack.chain.entries();
                app.view.focused_module = chain.empty() ? NO_MODULE : static_cast<std::uint8_t>(chain.front());
            }
            return;
        case UiActionKind::MoveModule:
            if (!kind) return;
            rack.chain.move_to(*kind, action.index);
            app.view.focused_module = action.module;
            return;
        case UiActionKind::SwapModules: {
            const auto other = module_of(action.byte);
            if (!kind || !other) return;
            rack.chain.swap(*kind, *other);
            app.view.focused_module = action.module;
            return;
        }
        case UiActionKind::SetControl: {
            if (!kind) return;
            const bv_engine::ModuleSpec& spec = bv_engine::module_spec(*kind);
            if (action.index >= spec.controls.size()) return;
            rack.modules[bv_engine::kind_index(*kind)].values[action.index] =
                spec.controls[action.index].clamp(action.value);
            return;
        }
        case UiActionKind::ResetModule: {
            if (!kind) return;
            const bv_engine::ModuleSpec& spec = bv_engine::module_spec(*kind);
            auto& values = rack.modules[bv_engine::kind_index(*kind)].values;
            for (std::size_t i = 0; i < values.size(); ++i) {
                values[i] = i < spec.controls.size() ? spec.controls[i].default_value : 0.0f;
            }
            return;
        }
        case UiActionKind::ResetRack: rack = RackState::default_rack(); return;
        // Clamped when the pass makes the rack valid.
        case UiActionKind::SetMasterLevel: rack.master_level_db = action.value; return;
        case UiActionKind::SetLimiter: rack.limiter = action.byte != 0; return;
        case UiActionKind::SetGuardMode: rack.guard_mode = action.byte; return;
        case UiActionKind::SetGuardControl: {
            if (action.byte > static_cast<std::uint8_t>(fx_core::OutputControl::AutoRelease)) return;
            const auto field = static_cast<fx_core::OutputControl>(action.byte);
            fx_core::set_output_control(rack.guard, field, fx_core::output_control_from_position(field, action.value));
            return;
        }
        default: return;
    }
}

bool is_rack_action(UiActionKind kind) {
    switch (kind) {
        case UiActionKind::SetModuleEnabled:
        case UiActionKind::InsertModule:
        case UiActionKind::RemoveModule:
        case UiActionKind::MoveModule:
        case UiActionKind::SwapModules:
        case UiActionKind::SetControl:
        case UiActionKind::ResetModule:
        case UiActionKind::ResetRack:
        case UiActionKind::SetMasterLevel:
        case UiActionKind::SetLimiter:
        case UiActionKind::SetGuardMode:
        case UiActionKind::SetGuardControl: return true;
        default: return false;
    }
}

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
    app.file_dialog = std::move(pending);
}

void start_import(AppState& app, AppServices& services) {
    open_file_dialog(app, services, voice_import_request(), {FileDialogPurpose::ImportVoice, {}, {}});
}

void start_export(AppState& app, AppServices& services) {
    VoiceSession& session = app.voice_session;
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
    rebuild_voice_index(app, services);
    if (!deleted || !*deleted) return;

    const auto& last = app.settings.last_preset;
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
    run_file_work(app, services, [&voices, name]() -> FileOutcome {
        auto deleted = voices.delete_voice(name);
        return [name, deleted = std::move(deleted)](AppState& app, AppServices& services) {
            finish_delete(app, services, name, deleted);
        };
    });
}

void set_audio_draft_number(bv_engine::StoredAudio& draft, const UiAction& action) {
    if (action.kind == UiActionKind::SetSampleRate) {
        draft.sample_rate = action.number;
    } else {
        draft.buffer_frames = action.number;
    }
    draft = bv_engine::validated_audio_settings(draft);
}

void apply_one(AppState& app, AppServices& services, Pass& pass, std::size_t at) {
    const UiAction& action = pass.list.actions[at];
    VoiceSession& session = app.voice_session;
    if (is_rack_action(action.kind)) {
        apply_rack_action(app, action);
        // Whether the rack really changed is the history's equality test.
        pass.rack_edited = true;
        return;
    }
    switch (action.kind) {
        case UiActionKind::FocusModule:
            app.view.focused_module = module_of(action.module) ? action.module : NO_MODULE;
            return;
        case UiActionKind::BeginGesture:
        case UiActionKind::EndGesture: return;  // host edit gestures, for the plug-in
        case UiActionKind::ToggleBypass:
            app.bypass_all = !app.bypass_all;
            services.audio.set_bypass(app.bypass_all);
            return;
        case UiActionKind::SwapCompareSlots:
            // Edits made before the swap go to the slot that is leaving.
            pass.commit(app, services, at);
            swap_compare_slots(session);
            publish_rack(app, services);
            pass.restart(app, at + 1);
            notify(app, services, NoticeKind::Info, join({"Comparing Slot ", slot_letter(session.active_slot)}));
            return;
        case UiActionKind::CopyToOtherSlot: {
            session.current.sanitize();
            copy_to_other_slot(session, services.clock.now());
            const std::uint8_t other = session.active_slot == 0 ? 1 : 0;
            notify(app, services, NoticeKind::Info,
                   join({"Copied Slot ", slot_letter(session.active_slot), " → Slot ", slot_letter(other)}));
            return;
        }
        case UiActionKind::ToggleDemoRiff:
            if (services.audio.audio_active()) services.audio.toggle_demo_riff();
            return;
        case UiActionKind::SelectDemoRiff: services.audio.select_demo_riff(action.byte); return;
        case UiActionKind::SetTunerOpen: app.view.tuner_open = action.byte != 0; return;
        case UiActionKind::SetSettingsOpen:
            app.view.settings_open = action.byte != 0;
            if (app.view.settings_open) services.audio.start_device_query();
            return;
        case UiActionKind::SetSaveSheetOpen:
            if (action.byte != 0) {
                open_save_sheet(app);
            } else {
                app.view.save_sheet_open = false;
                // Closed without saving: a later save must not quit.
                app.quit_after_save = false;
            }
            return;
        case UiActionKind::OpenSaveSheet: open_save_sheet(app); return;
        case UiActionKind::SaveVoice: save_current_voice(app, services); return;
        case UiActionKind::SetVoiceNameDraft: app.view.voice_name_draft = action.text.value_or(""); return;
        case UiActionKind::LoadVoice:
            if (action.byte > static_cast<std::uint8_t>(BankKind::User)) return;
            request_load_voice(app, services, {action.text.value_or(""), static_cast<BankKind>(action.byte)});
            return;
        case UiActionKind::SaveVoiceAs: save_voice_named(app, services, action.text.value_or("")); return;
        case UiActionKind::AskDeleteVoice:
            app.view.pending_confirmation = PendingConfirmation::delete_voice(action.text.value_or(""));
            return;
        case UiActionKind::ImportVoice: start_import(app, services); return;
        case UiActionKind::ExportVoice: start_export(app, services); return;
        case UiActionKind::ConfirmPending: confirm_pending(app, services); return;
        case UiActionKind::DismissPending: app.view.pending_confirmation = {}; return;
        case UiActionKind::QuitWithoutSaving:
            app.view.pending_confirmation = {};
            app.close_confirmed = true;
            return;
        case UiActionKind::RequestQuit:
            if (can_close(app)) app.close_confirmed = true;
            return;
        case UiActionKind::SetAboutOpen: app.view.about_open = action.byte != 0; return;
        case UiActionKind::OpenVoiceFolder:
            if (auto opened = services.voices.open_voice_folder(); !opened) {
                notify(app, services, NoticeKind::Warning, opened.error().text());
            }
            return;
        case UiActionKind::ExportVst3Bundle: start_bundle_export(app, services); return;
        case UiActionKind::SetInputDevice: services.audio.audio_draft().input = action.text; return;
        case UiActionKind::SetOutputDevice: services.audio.audio_draft().output = action.text; return;
        case UiActionKind::SetSampleRate:
        case UiActionKind::SetBufferFrames: set_audio_draft_number(services.audio.audio_draft(), action); return;
        case UiActionKind::ApplyAudioSettings: pass.restart_audio = true; return;
        case UiActionKind::Undo:
        case UiActionKind::Redo: {
            auto rack = action.kind == UiActionKind::Undo ? history_undo(session.history)
                                                          : history_redo(session.history);
            if (!rack) return;
            session.current = *rack;
            publish_rack(app, services);
            return;
        }
        case UiActionKind::SetTheme:
            app.theme_choice = action.theme;
            bv_storage::apply_theme_to_settings(app.settings, action.theme);
            request_settings_save(app, services);
            return;
        case UiActionKind::SetInputMonitoring: return;  // the program has no input monitoring choice
        case UiActionKind::PostNotice: notify(app, services, NoticeKind::Info, action.text.value_or("")); return;
        case UiActionKind::DismissNotice: app.notice.reset(); return;
        default: return;
    }
}

}  // namespace

void publish_rack(AppState& app, AppServices& services) { services.audio.publish_rack(app.voice_session.current); }

void apply_action(AppState& app, AppServices& services, const ActionList& actions) {
    if (actions.empty()) return;
    Pass pass{actions, app.voice_session.current};
    pass.load_count = app.voice_session.load_count;
    const bv_engine::StoredAudio draft_before = services.audio.audio_draft();

    for (std::size_t i = 0; i < actions.size(); ++i) {
        apply_one(app, services, pass, i);
        // A load replaced the voice: what was edited before it is gone.
        if (app.voice_session.load_count != pass.load_count) pass.restart(app, i + 1);
    }

    // The rack is made valid before anything reads it, the audio worker included.
    app.voice_session.current.sanitize();
    if (pass.restart_audio || services.audio.audio_draft() != draft_before) services.audio.start_audio_apply(app);
    if (pass.commit(app, services, actions.size())) publish_rack(app, services);
}

bool can_close(AppState& app) {
    if (app.close_confirmed) return true;
    const VoiceSession& session = app.voice_session;
    if (!session_would_lose_edits(session)) return true;
    if (app.view.pending_confirmation.kind == ConfirmationKind::Quit) return false;
    bool in_place = false;
    if (session.origin == VoiceOrigin::UserVoice) {
        for (const VoiceListEntry& entry : session.voice_index) {
            if (entry.is_user && entry.name == session.voice_name) in_place = true;
        }
    }
    app.view.pending_confirmation = PendingConfirmation::quit(in_place);
    return false;
}

LoadOutcome request_load_voice(AppState& app, AppServices& services, const LoadRequest& request) {
    if (session_would_lose_edits(app.voice_session)) {
        app.view.pending_confirmation = PendingConfirmation::load(request);
        return LoadOutcome::Asked;
    }
    return load_voice(app, services, request) ? LoadOutcome::Loaded : LoadOutcome::Failed;
}

bool load_voice(AppState& app, AppServices& services, const LoadRequest& request) {
    auto resolved = services.voices.resolve_voice(request.name, request.bank);
    if (!resolved) {
        notify(app, services, NoticeKind::Error, std::move(resolved.error()));
        return false;
    }
    const VoiceOrigin origin = request.bank == BankKind::User ? VoiceOrigin::UserVoice : VoiceOrigin::FactoryVoice;
    load_into_session(app.voice_session, resolved->rack, resolved->name, origin);
    app.view.focused_module = NO_MODULE;
    app.settings.last_preset = bv_engine::StoredVoice{resolved->name, std::string(bank_word(request.bank))};
    request_settings_save(app, services);
    publish_rack(app, services);
    notify(app, services, NoticeKind::Info, join({"Loaded ", resolved->name}));
    return true;
}

void save_voice_named(AppState& app, AppServices& services, std::string_view typed_name) {
    const std::string_view name = bv_engine::trim_white_space(typed_name);
    if (name.empty()) {
        notify(app, services, NoticeKind::Warning, "Give this voice a name before saving it");
        return;
    }
    if (auto existing = services.voices.find_existing_voice(name)) {
        app.view.pending_confirmation = PendingConfirmation::replace(std::move(*existing));
        return;
    }
    save_voice_as(app, services, name);
}

void save_current_voice(AppState& app, AppServices& services) {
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
        return;
    }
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
    if (session.load_count != load_count) return;
    session.saved = rack;
    session.voice_name = *saved;
    session.origin = VoiceOrigin::UserVoice;
    if (app.quit_after_save) {
        app.quit_after_save = false;
        app.close_confirmed = true;
    }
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
    run_file_work(app, services,
                  [&voices, name = std::string(name), rack = session.current, load_count = session.load_count,
                   after]() -> FileOutcome {
                      auto saved = voices.bank_save(name, rack);
                      return [=, saved = std::move(saved)](AppState& app, AppServices& services) {
                          finish_save(app, services, name, rack, load_count, after, saved);
                      };
                  });
}

void finish_file_work(AppState& app, AppServices& services) {
    while (auto done = services.files.poll()) (*done)(app, services);
}

void confirm_pending(AppState& app, AppServices& services) {
    const PendingConfirmation pending = std::exchange(app.view.pending_confirmation, {});
    switch (pending.kind) {
        case ConfirmationKind::None: return;
        case ConfirmationKind::Replace: save_voice_as(app, services, pending.name); return;
        case ConfirmationKind::Delete: delete_voice(app, services, pending.name); return;
        case ConfirmationKind::Load: load_voice(app, services, pending.request); return;
        case ConfirmationKind::Quit:
            if (pending.can_save_in_place) {
                const std::string name = app.voice_session.voice_name;
                // The edits shown are saved; the prompt has told about the rest.
                save_voice_as(app, services, name, AfterSave::CloseIfClean);
                return;
            }
            open_save_sheet(app);
            app.quit_after_save = true;
            notify(app, services, NoticeKind::Warning, "Name this voice in your bank, then quit");
            return;
    }
}

void finish_file_dialog(AppState& app, AppServices& services, const std::optional<std::filesystem::path>& chosen) {
    if (!app.file_dialog) return;
    const PendingFileDialog job = std::move(*app.file_dialog);
    app.file_dialog.reset();
    if (!chosen) return;

    const std::filesystem::path path = *chosen;
    switch (job.purpose) {
        case FileDialogPurpose::ImportVoice: {
            VoiceStore& voices = services.voices;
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
                        notify(app, services, NoticeKind::Info, join({"Imported ", imported->name}));
                    }
                };
            });
            return;
        }
        case FileDialogPurpose::ExportVoice: {
            VoiceStore& voices = services.voices;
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
    request.suggested_name = join({bv_engine::clean_voice_name(voice_name), bv_engine::VOICE_FILE_EXTENSION});
    return request;
}

}  // namespace brontavale
