/*
 * Runs the plug-in editor's frame and turns what the user does in it into parameter edits and rack
 * changes for the host. A frame syncs language and theme, collects finished bank work, takes a
 * snapshot from the edit bridge, draws a ShellView built from it, and then applies the actions the
 * drawing returned. An action goes first through edits_for_action, which yields begin, perform and
 * end edits, and then through Handling, which changes editor state or the rack. The shared
 * GestureState keeps begin and end edits paired across both routes. needs_repaint compares the
 * bridge with what the last frame stored.
 */
#include "brontavale/plugin/editor/editor_state.hpp"
#include "brontavale/plugin/parameters.hpp"
#include "brontavale/state/frame_passes.hpp"
#include "brontavale/state/rack_edit.hpp"
#include "brontavale/state/voice_session.hpp"
#include "brontavale/views/chrome.hpp"
#include "brontavale/storage/data_dir.hpp"
#include "brontavale/storage/folder_opener.hpp"
#include "fx_core/numeric.hpp"
#include "quorv_kit/theme.hpp"

#include <chrono>
#include <cmath>
#include <variant>

namespace brontavale::plugin {
namespace {

using bv_engine::ModuleKind;
using bv_engine::RackState;

// Empty when the address names no parameter, and the callers then send nothing. The index is
// narrowed to 16 bits, so parameter indices have to stay below 65536.
std::optional<std::uint16_t> param_of(const ParamAddress& address) {
    const auto id = param_index_of(address);
    return id ? std::optional<std::uint16_t>(std::uint16_t(*id)) : std::nullopt;
}

std::optional<std::uint16_t> gesture_param(const GestureTarget& t) {
    switch (t.kind) {
        case GestureKind::ModuleEnabled: return param_of({ParamKind::ModuleToggle, t.module, 0});
        case GestureKind::ModuleControl: return param_of({ParamKind::ModuleControl, t.module, t.control});
        case GestureKind::MasterLevel: return std::uint16_t(PARAM_MASTER_LEVEL);
        case GestureKind::MasterLimiter: return std::uint16_t(PARAM_MASTER_LIMITER);
        case GestureKind::GuardField: return param_of({ParamKind::GuardControl, t.field, 0});
    }
    // Reached by a target kind that no case above names; the callers treat it as having no
    // parameter.
    return std::nullopt;
}

bool same_floats(float a, float b) { return a == b; }  // NaN on either side counts as a change

// One NaN field makes two statuses differ even if both hold the same NaN, so needs_repaint stays
// true while such a reading lasts.
bool same_status(const EngineStatus& a, const EngineStatus& b) {
    return same_floats(a.input_db, b.input_db) && same_floats(a.output_db, b.output_db) &&
           same_floats(a.guard_db, b.guard_db) && same_floats(a.reduction_db, b.reduction_db) &&
           same_floats(a.octave[0], b.octave[0]) && same_floats(a.octave[1], b.octave[1]) &&
           same_floats(a.envelope[0], b.envelope[0]) && same_floats(a.envelope[1], b.envelope[1]) &&
           a.hold == b.hold;
}

bool same_snapshot(const ControlsSnapshot& a, const ControlsSnapshot& b) {
    return a.sample_rate == b.sample_rate && a.rack == b.rack && same_status(a.status, b.status);
}

// The meter's output peak comes from guard_db; output_db feeds its own field.
MeterSnapshot meters_of(const EngineStatus& s) {
    MeterSnapshot m;
    m.input_db = s.input_db;
    m.output_db = s.output_db;
    m.output_peak_db = s.guard_db;
    m.gain_reduction_db = s.reduction_db;
    m.octave_readout = s.octave;
    m.envelope_readout = s.envelope;
    m.clip_hold = s.hold;
    return m;
}

// Parameters carry these; their host edits are all they do in the editor.
template <class P>
concept ParameterAction = ui_action::OneOf<P, ui_action::SetModuleEnabled, ui_action::SetControl,
                                           ui_action::BeginGesture, ui_action::EndGesture, ui_action::SetMasterLevel,
                                           ui_action::SetLimiter, ui_action::SetGuardControl>;

// What belongs to the program's audio session, its history and its window.
template <class P>
concept HostOwnedAction =
    ui_action::OneOf<P, ui_action::ToggleBypass, ui_action::ToggleDemoRiff, ui_action::SelectDemoRiff,
                     ui_action::SetInputMonitoring, ui_action::SetTunerOpen, ui_action::QuitWithoutSaving,
                     ui_action::RequestQuit, ui_action::ExportVst3Bundle, ui_action::SetInputDevice,
                     ui_action::SetOutputDevice, ui_action::SetSampleRate, ui_action::SetBufferFrames,
                     ui_action::ApplyAudioSettings, ui_action::Undo, ui_action::Redo>;

// A code that begins with zh counts, whatever region or script suffix follows it.
bool ui_is_chinese(const toolkit::Context& ctx) {
    return quorv_kit::language_code(quorv_kit::active_language(ctx)).starts_with("zh");
}

}  // namespace

// --- Edits ------------------------------------------------------------------------

std::vector<UiEdit> value_edits(GestureState& gesture, std::uint16_t id, float value) {
    // The fallback to 0 has to come before the clamp, which by its name would let NaN through to
    // the host.
    const float v = fx_core::clamp_keeping_nan(fx_core::finite_or(value, 0.0f), 0.0f, 1.0f);
    // Inside an open gesture on the same parameter the begin has been sent and the end is still to
    // come, so a drag yields a lone perform per change. With {active, 7}, value 0.4 for id 7 gives
    // just Perform 7 0.4.
    if (gesture.active && gesture.id == id) return {{UiEditKind::Perform, id, v}};
    std::vector<UiEdit> edits;
    // A gesture left open on another parameter is closed first, so that gestures do not overlap.
    // With {active, 7}, value 0.4 for id 9 gives End 7, Begin 9, Perform 9 0.4, End 9.
    if (gesture.active) edits.push_back({UiEditKind::End, gesture.id, 0.0f});
    edits.push_back({UiEditKind::Begin, id, 0.0f});
    edits.push_back({UiEditKind::Perform, id, v});
    edits.push_back({UiEditKind::End, id, 0.0f});
    // The single change closed itself, so no gesture is open afterwards. A late EndGesture for the
    // interrupted parameter then finds nothing to end.
    gesture.active = false;
    return edits;
}

// Opens a gesture and records it in the shared state, which makes later value_edits for this id
// send a lone perform. Beginning the same gesture again sends nothing, so one end is not preceded
// by two begins; a gesture open on another id is ended first.
std::vector<UiEdit> begin_gesture_edits(GestureState& gesture, std::uint16_t id) {
    if (gesture.active && gesture.id == id) return {};
    std::vector<UiEdit> edits;
    if (gesture.active) edits.push_back({UiEditKind::End, gesture.id, 0.0f});
    edits.push_back({UiEditKind::Begin, id, 0.0f});
    gesture = {true, id};
    return edits;
}

namespace {

// The host edits of the actions parameters carry; no other action has any.
struct HostEdits {
    // Held by reference, since an open gesture has to carry over from one action to the next.
    GestureState& gesture;

    std::vector<UiEdit> operator()(const ui_action::SetModuleEnabled& a) const {
        if (const auto id = param_of({ParamKind::ModuleToggle, std::uint8_t(a.module), 0})) {
            return value_edits(gesture, *id, a.enabled ? 1.0f : 0.0f);
        }
        return {};
    }
    // The address that finds the parameter also converts the value, because the control's plain
    // value has to reach the host as 0 to 1.
    std::vector<UiEdit> operator()(const ui_action::SetControl& a) const {
        const ParamAddress address{ParamKind::ModuleControl, std::uint8_t(a.module), a.control};
        if (const auto id = param_of(address)) {
            return value_edits(gesture, *id, plain_to_normalized_by_address(address, a.value));
        }
        return {};
    }
    std::vector<UiEdit> operator()(const ui_action::BeginGesture& a) const {
        if (const auto id = gesture_param(a.target)) return begin_gesture_edits(gesture, *id);
        return {};
    }
    std::vector<UiEdit> operator()(const ui_action::EndGesture& a) const {
        const auto id = gesture_param(a.target);
        // An end goes out just for the gesture that is open now. If a change to another parameter
        // already closed this one, its end has been sent, and a second would have no begin.
        if (!id || !gesture.active || gesture.id != *id) return {};
        gesture.active = false;
        return {{UiEditKind::End, *id, 0.0f}};
    }
    std::vector<UiEdit> operator()(const ui_action::SetMasterLevel& a) const {
        return value_edits(gesture, PARAM_MASTER_LEVEL,
                           plain_to_normalized_by_address({ParamKind::MasterLevel, 0, 0}, a.db));
    }
    std::vector<UiEdit> operator()(const ui_action::SetLimiter& a) const {
        return value_edits(gesture, PARAM_MASTER_LIMITER, a.on ? 1.0f : 0.0f);
    }
    std::vector<UiEdit> operator()(const ui_action::SetGuardControl& a) const {
        // The payload is the knob position, which is the parameter's own value.
        if (const auto id = param_of({ParamKind::GuardControl, a.field, 0})) return value_edits(gesture, *id, a.position);
        return {};
    }
    // The constraint keeps the parameter actions out of this overload, so one of them without its
    // own overload above fails to compile instead of quietly sending nothing.
    template <class P>
        requires(!ParameterAction<P>)
    std::vector<UiEdit> operator()(const P&) const {
        return {};
    }
};

}  // namespace

// Updates the gesture while it builds the list, so the caller has to send the returned edits once
// and in order, or the host and the recorded gesture drift apart.
std::vector<UiEdit> edits_for_action(GestureState& gesture, const UiAction& action) {
    return std::visit(HostEdits{gesture}, action.payload);
}

// --- Drawing ----------------------------------------------------------------------

ActionList draw_editor_views(const toolkit::Context& ctx, const ShellView& view, ViewState& state) {
    // The program's own window content; `view.embedded` makes it lay itself
    // out for a host window.
    return draw_shell(ctx, view, state, {});
}

// --- Editor state -----------------------------------------------------------------

EditorState::EditorState(std::shared_ptr<EditQueue> bridge, BankEnvironment env, EditorDrawer draw)
    : bridge_(std::move(bridge)), env_(std::move(env)), draw_(draw), bank_(new_editor_bank(env_)) {}

// Has to run before the frame reads the language or the theme choice. The language sync may also
// rewrite caption_, which the view shows as its status text.
void EditorState::sync_before_frame(const toolkit::Context& ctx) {
    sync_host_language(sync_, ctx, caption_);
    sync_host_dark(sync_, ctx, env_.data_dir);
}

// Keeps the order of the list, which its builders rely on for begin, perform, end. The value is
// passed on for Perform alone; the 0 in begin and end edits is a filler.
void EditorState::send(const std::vector<UiEdit>& edits) {
    for (const UiEdit& e : edits) {
        switch (e.kind) {
            case UiEditKind::Begin: VST3_HOST_BRIDGE.bridge_begin_edit(*bridge_, e.id); break;
            case UiEditKind::Perform: VST3_HOST_BRIDGE.bridge_perform_edit(*bridge_, e.id, e.value); break;
            case UiEditKind::End: VST3_HOST_BRIDGE.bridge_end_edit(*bridge_, e.id); break;
        }
    }
}

// Sends a begin, perform and end for each parameter and closes an open gesture on the way. If id 0
// is the one being dragged, it gets a lone perform and id 1 then sends its end.
void EditorState::notify_all_parameters(const RackState& rack) {
    for (std::uint32_t id = 0; id < PARAM_COUNT; ++id) {
        send(value_edits(gesture_, std::uint16_t(id), param_normalized_from_rack(id, rack)));
    }
}

void EditorState::replace_rack(const RackState& rack) { VST3_HOST_BRIDGE.bridge_replace_rack(*bridge_, rack); }

// Makes a rack the host's and restarts the compare pair: both slots hold the same rack and slot 0
// is active. The whole rack goes over before the parameter edits, as it also holds what no
// parameter carries.
void EditorState::apply_voice_rack(const RackState& rack) {
    replace_rack(rack);
    notify_all_parameters(rack);
    inactive_slot_ = rack;
    active_slot_ = 0;
}

// Clearing the active flag leaves the id in place, so the end can still name it. A second call
// sends nothing.
void EditorState::end_open_gesture() {
    if (!gesture_.active) return;
    gesture_.active = false;
    send({{UiEditKind::End, gesture_.id, 0.0f}});
}

// A host calls process every block while the plug-in is active, even in
// silence; a pause of a few blocks' time is no deactivation.
constexpr auto ENGINE_PAUSE = std::chrono::milliseconds(500);

// Judges activity by the store's published count. A changed count stamps the current time, and the
// engine counts as running until 500 ms pass without another change: a change seen at 1000 ms
// keeps this true up to, but not at, 1500 ms. The call updates that record, so it is not a plain
// query.
bool EditorState::engine_running() {
    const auto now = std::chrono::steady_clock::now();
    const std::uint64_t published = bridge_->store().published_count();
    if (published != seen_published_) {
        seen_published_ = published;
        last_published_ = now;
    }
    // The epoch value means that no change has been seen yet. It needs its own test, because a
    // steady clock may count from a recent start, and the difference alone could then pass for a
    // fresh publish.
    return last_published_ != std::chrono::steady_clock::time_point{} && now - last_published_ < ENGINE_PAUSE;
}

// Measures the bridge against what editor_frame_ui stored when it last ran; before the first frame
// there is nothing to compare, so a repaint is due.
bool EditorState::needs_repaint() {
    if (!last_snapshot_) return true;
    // An engine that stops publishes no new status, so the snapshot test below would miss the
    // stop; this one notices when the time limit runs out.
    if (engine_running() != drawn_running_) return true;
    if (!same_snapshot(VST3_HOST_BRIDGE.bridge_snapshot(*bridge_), *last_snapshot_)) return true;
    if (VST3_HOST_BRIDGE.bridge_guard_latency(*bridge_) != reported_lookahead_) return true;
    // Bank jobs are followed up from the frame itself, so frames have to keep coming until the
    // bank is idle.
    return bank_.job != BankJobKind::None || bank_busy(bank_);
}

void EditorState::editor_frame_ui(const toolkit::Context& ctx) {
    sync_before_frame(ctx);
    bool answered = false;
    bank_io_actions(bank_, env_, caption_, answered);
    if (answered) ctx.request_repaint();
    // A finished import replaces the rack here, before the snapshot is taken, so that this frame
    // can already draw it.
    finish_bank_work(ctx);

    const ControlsSnapshot snapshot = VST3_HOST_BRIDGE.bridge_snapshot(*bridge_);
    // Until a swap, a copy or a load sets it, the other compare slot holds the rack the first
    // frame found.
    if (!inactive_slot_) inactive_slot_ = snapshot.rack;
    last_snapshot_ = snapshot;
    reported_lookahead_ = VST3_HOST_BRIDGE.bridge_guard_latency(*bridge_);
    const std::string_view host = VST3_HOST_BRIDGE.host_kind();

    const bool chinese = ui_is_chinese(ctx);
    const std::vector<VoiceListEntry> listing = build_voice_index(bank_.voices);
    const std::string routing = std::to_string(snapshot.sample_rate) + " Hz · " + std::string(host);
    // The view keeps pointers to this empty record and to the snapshot's rack, so both have to
    // live until draw_ has returned.
    const bv_engine::StoredAudio audio{};
    ShellView view;
    view.voice_name = bank_.current_name ? std::string_view(*bank_.current_name)
                                         : (chinese ? HOST_PROJECT_TITLE_ZH : HOST_PROJECT_TITLE);
    view.bank_listing = listing;
    // The swap is limited to the exact English standing caption, so other messages in caption_ are
    // shown as they are.
    view.status_text = chinese && caption_ == HOSTED_CAPTION ? HOSTED_CAPTION_ZH : std::string_view(caption_);
    view.routing_text = routing;
    view.voice_folder = bank_.folder_text;
    view.rack = &snapshot.rack;
    view.audio_draft = &audio;
    view.meters = meters_of(snapshot.status);
    view.theme_choice = sync_.choice.value_or(default_editor_theme());
    view.voice_origin = !bank_.current_bank                                  ? VoiceOrigin::UnsavedRack
                        : *bank_.current_bank == bv_engine::BankKind::User ? VoiceOrigin::UserVoice
                                                                            : VoiceOrigin::FactoryVoice;
    // The rack's animations show the signal moving: a deactivated plug-in's
    // stand still.
    drawn_running_ = engine_running();
    view.audio_running = drawn_running_;
    view.active_slot = active_slot_;
    view.embedded = true;
    view.reported_latency = reported_lookahead_;

    // A pass the toolkit redoes keeps its actions for the pass that is kept,
    // so a click is applied once.
    ViewState& pass_state = begin_pass(pending_, ui_);
    pass_state.sample_rate = snapshot.sample_rate;
    ActionList drawn = draw_(ctx, view, pass_state);
    std::optional<ActionList> kept = end_pass(pending_, std::move(drawn), ctx.will_discard(), ui_);
    // A pass without kept actions stops here, before its edits reach the host.
    if (!kept) return;
    // The tuner belongs to the program's audio session and its action is ignored in the editor, so
    // a pass cannot leave it open.
    ui_.tuner_open = false;
    apply_actions(ctx, snapshot, *kept);
}

void EditorState::apply_actions(const toolkit::Context& ctx, const ControlsSnapshot& snapshot,
                                const ActionList& actions) {
    // Host edits go out before handle runs, because a rack edit reads the bridge's rack again and
    // has to build on those values. The other way round it would start from the rack before the
    // change.
    for (const UiAction& action : actions.actions) {
        send(edits_for_action(gesture_, action));
        handle(ctx, snapshot, action);
    }
    // Work run inline is done now, as if it had been called here.
    finish_bank_work(ctx);
    // The frame just drawn does not show what these actions did, so another one is needed.
    if (!actions.empty()) ctx.request_repaint();
}

void EditorState::finish_bank_work(const toolkit::Context& ctx) {
    // Read before the call below, which may clear the work. The frame in which the work ends thus
    // still asks for one more repaint, and its result gets drawn.
    const bool had_work = bank_busy(bank_);
    if (auto imported = bank_finish_work(bank_, env_, ui_, caption_)) apply_voice_rack(*imported);
    // Polled each frame until the work is done, as a dialog is.
    if (had_work) ctx.request_repaint();
}

// One action in the editor, by its payload. The rack edits go through the
// state layer's applier, as in the program; what they changed goes to the
// host here.
struct EditorState::Handling {
    // References are enough, as a Handling lives for a single std::visit inside handle.
    EditorState& editor;
    const toolkit::Context& ctx;
    const ControlsSnapshot& snapshot;

    template <RackEditAction P>
    void operator()(const P& action) const {
        // The A/B pair holds what the frame showed; the rest edits the host's
        // rack as it is now, after the frame's earlier actions.
        constexpr bool compare = ui_action::OneOf<P, ui_action::SwapCompareSlots, ui_action::CopyToOtherSlot>;
        const RackState before = compare ? snapshot.rack : VST3_HOST_BRIDGE.bridge_snapshot(*editor.bridge_).rack;
        // The applier changes the working copies rack and other, while before stays untouched, so
        // that report_rack_edit can tell which modules joined or left the chain.
        RackState rack = before;
        RackState other = editor.inactive_slot_.value_or(before);
        const RackEdit edit = apply_rack_edit({rack, other, editor.active_slot_}, editor.ui_, action);
        // Written back just for swap and copy, the two actions that work on the other slot.
        if (compare) editor.inactive_slot_ = other;
        editor.report_rack_edit(before, rack, edit);
    }

    // The host's parameters: the edits were all they do.
    void operator()(const ui_action::BeginGesture&) const {}
    void operator()(const ui_action::EndGesture&) const {}
    // The program's audio session, its history and its window: the host has them.
    template <HostOwnedAction P>
    void operator()(const P&) const {}

    void operator()(const ui_action::SetSettingsOpen& a) const { editor.ui_.settings_open = a.open; }
    void operator()(const ui_action::SetSaveSheetOpen& a) const {
        editor.ui_.save_sheet_open = a.open;
        // Closing the sheet leaves the focus request alone.
        if (a.open) editor.ui_.focus_voice_name = true;
    }
    void operator()(const ui_action::OpenSaveSheet&) const {
        editor.ui_.save_sheet_open = true;
        editor.ui_.focus_voice_name = true;
    }
    // Saves the rack this frame showed, as do the save-as and export actions below.
    void operator()(const ui_action::SaveVoice&) const { bank_update_current(editor.bank_, editor.env_, snapshot.rack); }
    void operator()(const ui_action::SetVoiceNameDraft& a) const { editor.ui_.voice_name_draft = a.text; }
    void operator()(const ui_action::LoadVoice& a) const {
        // The bank travels as a word here, and anything but the user bank becomes factory.
        const bv_engine::StoredVoice voice{a.name, std::string(a.bank == bv_engine::BankKind::User ? "user" : "factory")};
        // An empty result leaves the host's rack and the compare slots as they were.
        if (auto rack = bank_load_voice(editor.bank_, editor.env_, voice, editor.caption_)) editor.apply_voice_rack(*rack);
    }
    void operator()(const ui_action::SaveVoiceAs& a) const {
        bank_save_as(editor.bank_, editor.env_, editor.ui_, a.name, snapshot.rack, editor.caption_);
    }
    // Just records the question; the answer arrives later as ConfirmPending or DismissPending.
    void operator()(const ui_action::AskDeleteVoice& a) const {
        editor.ui_.pending_confirmation = PendingConfirmation::delete_voice(a.name);
    }
    void operator()(const ui_action::ImportVoice&) const {
        bank_start_import(editor.bank_, editor.env_, editor.caption_);
        // Brings on the next frame, whose bank calls follow up what was started here.
        ctx.request_repaint();
    }
    void operator()(const ui_action::ExportVoice&) const {
        bank_start_export(editor.bank_, editor.env_, snapshot.rack, editor.caption_);
        ctx.request_repaint();
    }
    void operator()(const ui_action::PostNotice& a) const {
        set_notice(editor.notice_, a.text, NoticeKind::Info, std::chrono::steady_clock::now());
    }
    void operator()(const ui_action::DismissNotice&) const { editor.notice_.reset(); }
    void operator()(const ui_action::ConfirmPending&) const {
        // Not each confirmation yields a rack; an empty result leaves the host's rack alone.
        if (auto rack = bank_confirm_dialog(editor.bank_, editor.env_, editor.ui_, snapshot.rack, editor.caption_)) {
            editor.apply_voice_rack(*rack);
        }
    }
    void operator()(const ui_action::DismissPending&) const { editor.ui_.pending_confirmation = {}; }
    void operator()(const ui_action::SetAboutOpen& a) const { editor.ui_.about_open = a.open; }
    void operator()(const ui_action::OpenVoiceFolder&) const {
        // A successful open leaves the caption as it was.
        if (auto opened = brontavale::storage::open_voice_folder(editor.env_.data_dir); !opened) {
            editor.caption_ = bv_engine::preset_error_text(opened.error());
        }
    }
    void operator()(const ui_action::SetTheme& a) const {
        store_theme_choice(editor.sync_, ctx, a.choice, editor.env_.data_dir);
    }
};

// std::visit needs a match in Handling for each payload type, so a new action without one fails to
// compile.
void EditorState::handle(const toolkit::Context& ctx, const ControlsSnapshot& snapshot, const UiAction& action) {
    std::visit(Handling{*this, ctx, snapshot}, action.payload);
}

// What the host hears of a rack edit. The chain order and the guard mode are
// no parameters: the whole rack goes over, with the switch of a module that
// joined or left the chain.
void EditorState::report_rack_edit(const RackState& before, const RackState& after, const RackEdit& edit) {
    switch (edit.change) {
        case RackChange::None:
        // The action's own host edits carry these.
        case RackChange::Values: return;
        case RackChange::SwitchedOn:
            send(value_edits(gesture_, std::uint16_t(module_toggle_param(edit.module)), 1.0f));
            return;
        case RackChange::Chain:
            replace_rack(after);
            // Reports the switch of a module whose membership changed, and skips the rest. Going
            // from modules 0 and 1 to modules 0 and 2 sends the switches of 1 and 2; a mere
            // reorder sends none, as replace_rack has already carried it.
            for (std::size_t k = 0; k < bv_engine::MODULE_KIND_COUNT; ++k) {
                // The counter serves both as the ModuleKind and as the index into modules, so the
                // two orders have to agree.
                const auto kind = ModuleKind(k);
                if (before.chain.contains(kind) == after.chain.contains(kind)) continue;
                send(value_edits(gesture_, std::uint16_t(module_toggle_param(kind)), after.modules[k].enabled ? 1.0f : 0.0f));
            }
            return;
        case RackChange::GuardMode: replace_rack(after); return;
        case RackChange::ModuleDefaults: {
            const auto controls = bv_engine::module_spec(edit.module).controls;
            const auto& values = after.modules[bv_engine::kind_index(edit.module)].values;
            // A module with 3 controls yields edits for indices 0, 1 and 2. The second limit holds
            // if a spec lists more controls than MAX_CONTROLS.
            for (std::size_t i = 0; i < controls.size() && i < bv_engine::MAX_CONTROLS; ++i) {
                const ParamAddress address{ParamKind::ModuleControl, std::uint8_t(edit.module), i};
                if (const auto id = param_of(address)) {
                    send(value_edits(gesture_, *id, plain_to_normalized_by_address(address, values[i])));
                }
            }
            return;
        }
        case RackChange::WholeRack:
            // The rack no longer stands for a stored voice, so the next frame shows it as unsaved,
            // under the project title.
            bank_.current_name.reset();
            bank_.current_bank.reset();
            apply_voice_rack(after);
            return;
        case RackChange::SlotsSwapped:
            // Does the two sends of apply_voice_rack without calling it: that would overwrite the
            // inactive slot with this rack and set the active slot to 0, and the rack just swapped
            // out would be lost.
            replace_rack(after);
            notify_all_parameters(after);
            caption_ = edit.notice;
            return;
        // The copy went into the other slot, which Handling has already stored, so the host has
        // nothing to hear.
        case RackChange::SlotCopied: caption_ = edit.notice; return;
    }
}

// The editor shares ownership of the bridge, and the drawer is left to the constructor's default.
std::unique_ptr<EditorApp> new_editor_state(std::shared_ptr<EditQueue> bridge) {
    return std::make_unique<EditorState>(std::move(bridge), BankEnvironment{brontavale::storage::data_home()});
}

}  // namespace brontavale::plugin
