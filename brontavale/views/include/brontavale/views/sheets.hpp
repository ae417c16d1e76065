#pragma once
// The window's sheets and dialogs over the rack: the save-voice sheet with
// its voice summary, and the dialog of the one pending confirmation. Like
// every view they change nothing themselves; they queue actions.
//
// UI thread only.
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "brontavale/state/actions.hpp"
#include "brontavale/state/app_state.hpp"
#include "brontavale/state/confirmation.hpp"
#include "brontavale/views/shell_view.hpp"
#include "bv_engine/rack.hpp"
#include "toolkit/context.hpp"
#include "toolkit/ui.hpp"

namespace brontavale {

// --- Voice summary ----------------------------------------------------------------

// What the summary card shows of the current voice.
struct VoiceSummary {
    std::string_view name;
    bool edited = false;
    const bv_engine::RackState* rack = nullptr;
    bool chinese = false;
    bool signed_master = false;  // "+0.0 dB": the sign also for zero and above
    std::optional<std::string_view> custom_voices;  // the third row's value, when shown
};

// "5 of 16 active" (Chinese "已启用 5 / 16"): the enabled modules among the
// chain's entries, always out of the sixteen kinds.
std::string summary_modules_text(const bv_engine::RackState& rack, bool chinese);
// The master level with one decimal and " dB"; with `always_signed` a plus
// also for zero and positive levels.
std::string summary_master_text(float level_db, bool always_signed);

// The name row (with the "edited" chip while edited), then the value rows,
// 8 points apart, in the full width of `ui`.
void voice_summary(toolkit::Ui& ui, const VoiceSummary& summary);

// --- Save-voice sheet -------------------------------------------------------------

// The draft as the sheet reads it: ASCII white space trimmed from both ends.
std::string_view trimmed_draft(std::string_view draft);

// The factory voice of the index whose name equals the trimmed draft,
// ASCII letters compared without regard to case and everything else exact;
// none for an empty draft.
std::optional<VoiceListEntry> matching_factory_voice(std::span<const VoiceListEntry> index, std::string_view draft);

// What the Save button is this frame and what a click queues.
struct SaveButtonForm {
    std::string_view label;
    bool enabled = false;
    std::optional<UiAction> action;  // none while disabled
};
SaveButtonForm save_button_form(std::string_view draft, VoiceOrigin origin, std::string_view voice_name, bool chinese);

// The modal while `save_sheet_open`: summary card, name row, the factory
// note, and for a user voice the delete button. Closing it by its button,
// Escape or the scrim queues SetSaveSheetOpen(false); the draft stays.
void save_voice_sheet(const toolkit::Context& ctx, const ShellView& view, ViewState& state, ActionList& actions);
void save_voice_body(toolkit::Ui& ui, const ShellView& view, bool chinese, ViewState& state, ActionList& actions);
// The name field (id salt "preset-name") and the Save button in one row.
void save_voice_name_row(toolkit::Ui& ui, ViewState& state, const ShellView& view, ActionList& actions);

// --- Confirmations ------------------------------------------------------------------

// The dialog of the pending confirmation, nothing when none; the user's
// answer is queued as ConfirmPending, DismissPending or QuitWithoutSaving.
void confirmation_dialog(const toolkit::Context& ctx, const PendingConfirmation& pending, ActionList& actions);

}  // namespace brontavale
