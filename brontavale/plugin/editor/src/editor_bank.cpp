/*
 * Loads, saves, imports, exports and deletes voices for the editor. Loading happens within the
 * call; the other four are queued in bank.files as jobs that work on their own copies and return
 * an outcome, which bank_finish_work later runs against the live bank, view state and caption.
 * Import and export need a path first: start_job opens a dialog, and bank_io_actions polls it and
 * queues the job once a path is chosen. Nothing started this way shows its result until the caller
 * polls again.
 */
#include "brontavale/plugin/editor/editor_state.hpp"
#include "brontavale/state/desktop_services.hpp"
#include "brontavale/state/services.hpp"
#include "bv_engine/voice_files.hpp"
#include "brontavale/storage/data_dir.hpp"
#include "brontavale/storage/voice_bank.hpp"

namespace brontavale::plugin {
namespace {

std::string cat(std::initializer_list<std::string_view> parts) {
    std::string out;
    for (std::string_view p : parts) out += p;
    return out;
}

// A folder that cannot be listed gives an empty list, the same as a bank with no voices.
std::vector<std::string> list_names(const BankEnvironment& env) {
    std::vector<std::string> names;
    if (const auto listed = brontavale::storage::list_bank(env.data_dir)) {
        for (const brontavale::storage::BankEntry& e : *listed) names.push_back(e.name);
    }
    return names;
}

// False means that another dialog is still open. A dialog that could not start returns true, with
// its error in the caption and bank.job left at None.
bool start_job(EditorBank& bank, const BankEnvironment& env, const FileDialogRequest& request, BankJobKind kind,
               std::string& caption) {
    if (bank.job != BankJobKind::None) return false;
    auto job = env.start_dialog(dialog_spec(request));
    if (!job) {
        // No dialog: nothing was chosen, and the caption says why.
        caption = std::move(job.error());
        return true;
    }
    bank.dialog.emplace(std::move(*job));
    bank.job = kind;
    return true;
}

}  // namespace

EditorBank new_editor_bank(const BankEnvironment& env) {
    EditorBank bank;
    bank.voices = list_names(env);
    bank.folder_text = brontavale::storage::bank_dir(env.data_dir).string();
    bank.files = std::make_unique<BankFileJobs>(env.file_jobs);
    return bank;
}

// Runs the finished outcomes until none is left. When several return a rack the last one wins, and
// an outcome without a rack does not wipe an earlier one.
std::optional<bv_engine::RackState> bank_finish_work(EditorBank& bank, const BankEnvironment& env, ViewState& ui,
                                                     std::string& caption) {
    std::optional<bv_engine::RackState> imported;
    if (!bank.files) return imported;
    while (auto done = bank.files->poll()) {
        if (auto rack = (*done)(bank, env, ui, caption)) imported = std::move(rack);
    }
    return imported;
}

bool bank_busy(const EditorBank& bank) { return bank.files && bank.files->busy(); }

void bank_refresh_list(EditorBank& bank, const BankEnvironment& env) { bank.voices = list_names(env); }

std::optional<bv_engine::RackState> bank_load_voice(EditorBank& bank, const BankEnvironment& env,
                                                    const bv_engine::StoredVoice& voice, std::string& caption) {
    const auto kind = voice.bank ? bv_engine::parse_bank_kind(*voice.bank) : std::nullopt;
    // A voice with no bank, or with one that does not parse, counts as a factory voice and is not
    // looked up in the folder.
    if (kind.value_or(bv_engine::BankKind::Factory) == bv_engine::BankKind::Factory) {
        auto rack = bv_engine::factory_voice_rack(voice.name);
        if (!rack) return std::nullopt;
        bank.current_name = voice.name;
        bank.current_bank = bv_engine::BankKind::Factory;
        caption = cat({"Loaded ", voice.name});
        return rack;
    }
    // The folder is listed again because bank.voices holds names only and may be older than the
    // folder; the path comes from the fresh entry.
    const auto listed = brontavale::storage::list_bank(env.data_dir);
    const brontavale::storage::BankEntry* entry = listed ? brontavale::storage::find_bank_entry(*listed, voice.name) : nullptr;
    if (!entry) {
        bank_refresh_list(bank, env);
        caption = cat({voice.name, " was not found in the preset folder"});
        return std::nullopt;
    }
    // Both failures return before current_name and current_bank are set, so the voice loaded
    // earlier stays the current one.
    const auto failed = [&](const bv_engine::StorageError& e) {
        caption = cat({"Could not load ", voice.name, ": ", bv_engine::preset_error_text(e)});
        return std::nullopt;
    };
    const auto document = brontavale::storage::read_voice_file(entry->path);
    if (!document) return failed(document.error());
    auto rack = document->to_rack();
    if (!rack) return failed(rack.error());
    bank.current_name = voice.name;
    bank.current_bank = bv_engine::BankKind::User;
    caption = cat({"Loaded ", voice.name});
    return *rack;
}

// Does not ask about a voice that already has this name; bank_save_as checks for that first. The
// name is copied into a string because the job may run after the view's text is gone.
void bank_save_voice(EditorBank& bank, const BankEnvironment& env, std::string_view name,
                     const bv_engine::RackState& rack) {
    bank.files->queue([data_dir = env.data_dir, name = std::string(name), rack]() -> BankOutcome {
        auto saved = brontavale::storage::bank_save(data_dir, name, rack);
        return [name, saved = std::move(saved)](EditorBank& bank, const BankEnvironment& env, ViewState& ui,
                                                std::string& caption) -> std::optional<bv_engine::RackState> {
            if (!saved) {
                caption = cat({"Could not save ", name, ": ", bv_engine::preset_error_text(saved.error())});
                return std::nullopt;
            }
            // From here on the name the save returned is used, not the one asked for, so the
            // current voice matches what storage reports.
            bank.current_name = *saved;
            bank.current_bank = bv_engine::BankKind::User;
            bank_refresh_list(bank, env);
            ui.save_sheet_open = false;
            ui.focus_voice_name = false;
            ui.voice_name_draft.clear();
            caption = cat({"Saved ", *saved});
            return std::nullopt;
        };
    });
}

void bank_save_as(EditorBank& bank, const BankEnvironment& env, ViewState& ui, std::string_view name,
                  const bv_engine::RackState& rack, std::string& caption) {
    const std::string_view typed = bv_engine::trim_white_space(name);
    if (typed.empty()) {
        caption = "Give this voice a name before saving";
        return;
    }
    // The confirmation carries the name the lookup returned, so a replace is saved under that name
    // and not the typed one. Nothing is written until bank_confirm_dialog gets the answer.
    if (const auto existing = brontavale::storage::find_existing_voice(env.data_dir, typed)) {
        ui.pending_confirmation = PendingConfirmation::replace(*existing);
        return;
    }
    bank_save_voice(bank, env, typed, rack);
}

// Overwrites without a confirmation, but only when the current voice is a named one from the user
// bank; otherwise it does nothing.
void bank_update_current(EditorBank& bank, const BankEnvironment& env, const bv_engine::RackState& rack) {
    if (bank.current_bank != bv_engine::BankKind::User || !bank.current_name) return;
    const std::string name = *bank.current_name;
    bank_save_voice(bank, env, name, rack);
}

bool bank_start_import(EditorBank& bank, const BankEnvironment& env, std::string& caption) {
    return start_job(bank, env, voice_import_request(), BankJobKind::Import, caption);
}

// Name and rack are stored when the dialog opens, so the file gets the rack as it was then, even
// if it is edited before a path is chosen.
bool bank_start_export(EditorBank& bank, const BankEnvironment& env, const bv_engine::RackState& rack,
                       std::string& caption) {
    const std::string name = bank.current_name.value_or(std::string(EXPORT_FALLBACK_NAME));
    if (!start_job(bank, env, voice_export_request(name), BankJobKind::Export, caption)) return false;
    // A dialog that failed to open also gets here, with the job at None and nothing to keep.
    if (bank.job == BankJobKind::Export) {
        bank.export_name = name;
        bank.export_rack = rack;
    }
    return true;
}

// Does nothing while the dialog is still open. Once it closes, answered is true for that one call,
// after a cancel or an error as well as after a chosen path.
void bank_io_actions(EditorBank& bank, const BankEnvironment& env, std::string& caption, bool& answered) {
    answered = false;
    if (bank.job == BankJobKind::None || !bank.dialog) return;
    auto answer = bank.dialog->poll();
    if (!answer) return;
    answered = true;
    // Job and dialog are cleared before the answer is read, so every way out below leaves the bank
    // free to open the next dialog.
    const BankJobKind kind = std::exchange(bank.job, BankJobKind::None);
    bank.dialog.reset();
    if (!*answer) {
        caption = cat({kind == BankJobKind::Import ? "Import failed: " : "Export failed: ", answer->error()});
        return;
    }
    if (!answer->value()) return;  // cancelled
    const std::filesystem::path path = *answer->value();
    if (kind == BankJobKind::Import) {
        bank.files->queue([data_dir = env.data_dir, path]() -> BankOutcome {
            auto imported = brontavale::storage::import_voice_file(data_dir, path);
            return [imported = std::move(imported)](EditorBank& bank, const BankEnvironment& env, ViewState&,
                                                    std::string& caption) -> std::optional<bv_engine::RackState> {
                if (!imported) {
                    caption = cat({"Import failed: ", bv_engine::preset_error_text(imported.error())});
                    return std::nullopt;
                }
                bank.current_name = imported->name;
                bank.current_bank = bv_engine::BankKind::User;
                bank_refresh_list(bank, env);
                caption = cat({"Imported ", imported->name});
                // This is the one queued outcome that yields a rack; it reaches the caller through
                // bank_finish_work.
                return imported->rack;
            };
        });
        return;
    }
    bank.files->queue([data_dir = env.data_dir, path, name = bank.export_name, rack = bank.export_rack]() -> BankOutcome {
        const auto written = brontavale::storage::export_voice_file(data_dir, path, name, EXPORT_FALLBACK_NAME, rack);
        std::string text = written ? cat({"Exported ", name})
                                   : cat({"Export failed: ", bv_engine::preset_error_text(written.error())});
        return [text = std::move(text)](EditorBank&, const BankEnvironment&, ViewState&,
                                        std::string& caption) -> std::optional<bv_engine::RackState> {
            caption = text;
            return std::nullopt;
        };
    });
}

// The confirmation is taken out of ui first, so one answer acts once. Only Load can return a rack;
// a replace saves the rack passed in now, not the one from when the question was asked.
std::optional<bv_engine::RackState> bank_confirm_dialog(EditorBank& bank, const BankEnvironment& env,
                                                        ViewState& ui, const bv_engine::RackState& rack,
                                                        std::string& caption) {
    const PendingConfirmation pending = std::exchange(ui.pending_confirmation, PendingConfirmation{});
    switch (pending.kind) {
        case ConfirmationKind::Replace: bank_save_voice(bank, env, pending.name, rack); return std::nullopt;
        case ConfirmationKind::Delete: {
            // A delete waits for the bank lock as a save does.
            bank.files->queue([data_dir = env.data_dir, name = pending.name]() -> BankOutcome {
                auto deleted = brontavale::storage::delete_voice(data_dir, name);
                return [name, deleted = std::move(deleted)](EditorBank& bank, const BankEnvironment& env, ViewState&,
                                                            std::string& caption) -> std::optional<bv_engine::RackState> {
                    // An error is shown, true updates the list, and false leaves list, current
                    // voice and caption alone.
                    if (!deleted) {
                        caption = cat({"Could not delete ", name, ": ", bv_engine::preset_error_text(deleted.error())});
                    } else if (*deleted) {
                        bank_refresh_list(bank, env);
                        // Bank and name must both match: deleting a user voice "Bell" does not
                        // clear a current factory voice "Bell".
                        if (bank.current_bank == bv_engine::BankKind::User && bank.current_name == name) {
                            bank.current_name.reset();
                            bank.current_bank.reset();
                        }
                        caption = cat({"Deleted ", name});
                    }
                    return std::nullopt;
                };
            });
            return std::nullopt;
        }
        case ConfirmationKind::Load: {
            const bool user = pending.request.bank == bv_engine::BankKind::User;
            return bank_load_voice(bank, env, {pending.request.name, std::string(user ? "user" : "factory")}, caption);
        }
        case ConfirmationKind::Quit:
        case ConfirmationKind::None: return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace brontavale::plugin
