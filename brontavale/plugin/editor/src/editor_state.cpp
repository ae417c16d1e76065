#include "brontavale/plugin/editor_state.hpp"
#include "brontavale/plugin/parameters.hpp"
#include "brontavale/state/frame_passes.hpp"
#include "brontavale/state/voice_session.hpp"
#include "brontavale/views/chrome.hpp"
#include "bv_storage/data_dir.hpp"
#include "bv_storage/folder_opener.hpp"
#include "fx_core/numeric.hpp"
#include "quorv_kit/theme.hpp"

#include <chrono>
#include <cmath>

namespace brontavale::plugin {
namespace {

using bv_engine::ModuleKind;
using bv_engine::RackState;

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
    return std::nullopt;
}

bool same_floats(float a, float b) { return a == b; }  // NaN on either side counts as a change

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

char slot_letter(std::uint8_t slot) { return slot == 0 ? 'A' : 'B'; }

bool ui_is_chinese(const toolkit::Context& ctx) {
    return quorv_kit::language_code(quorv_kit::active_language(ctx)).starts_with("zh");
}

}  // namespace

// --- Edits ------------------------------------------------------------------------

std::vector<UiEdit> value_edits(GestureState& gesture, std::uint16_t id, float value) {
    const float v = fx_core::clamp_keeping_nan(fx_core::finite_or(value, 0.0f), 0.0f, 1.0f);
    if (gesture.active && gesture.id == id) return {{UiEditKind::Perform, id, v}};
    std::vector<UiEdit> edits;
    if (gesture.active) edits.push_back({UiEditKind::End, gesture.id, 0.0f});
    edits.push_back({UiEditKind::Begin, id, 0.0f});
    edits.push_back({UiEditKind::Perform, id, v});
    edits.push_back({UiEditKind::End, id, 0.0f});
    gesture.active = false;
    return edits;
}

std::vector<UiEdit> begin_gesture_edits(GestureState& gesture, std::uint16_t id) {
    if (gesture.active && gesture.id == id) return {};
    std::vector<UiEdit> edits;
    if (gesture.active) edits.push_back({UiEditKind::End, gesture.id, 0.0f});
    edits.push_back({UiEditKind::Begin, id, 0.0f});
    gesture = {true, id};
    return edits;
}

std::vector<UiEdit> edits_for_action(GestureState& gesture, const UiAction& a) {
    switch (a.kind) {
        case UiActionKind::SetModuleEnabled:
            if (const auto id = param_of({ParamKind::ModuleToggle, a.module, 0})) {
                return value_edits(gesture, *id, a.byte != 0 ? 1.0f : 0.0f);
            }
            return {};
        case UiActionKind::SetControl: {
            const ParamAddress address{ParamKind::ModuleControl, a.module, a.index};
            if (const auto id = param_of(address)) {
                return value_edits(gesture, *id, plain_to_normalized_by_address(address, a.value));
            }
            return {};
        }
        case UiActionKind::BeginGesture:
            if (const auto id = gesture_param(a.gesture)) return begin_gesture_edits(gesture, *id);
            return {};
        case UiActionKind::EndGesture: {
            const auto id = gesture_param(a.gesture);
            if (!id || !gesture.active || gesture.id != *id) return {};
            gesture.active = false;
            return {{UiEditKind::End, *id, 0.0f}};
        }
        case UiActionKind::SetMasterLevel:
            return value_edits(gesture, PARAM_MASTER_LEVEL,
                               plain_to_normalized_by_address({ParamKind::MasterLevel, 0, 0}, a.value));
        case UiActionKind::SetLimiter: return value_edits(gesture, PARAM_MASTER_LIMITER, a.byte != 0 ? 1.0f : 0.0f);
        case UiActionKind::SetGuardControl:
            // The payload is the knob position, which is the parameter's own value.
            if (const auto id = param_of({ParamKind::GuardControl, a.byte, 0})) return value_edits(gesture, *id, a.value);
            return {};
        default: return {};
    }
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

void EditorState::sync_before_frame(const toolkit::Context& ctx) {
    sync_host_language(sync_, ctx, caption_);
    sync_host_dark(sync_, ctx, env_.data_dir);
}

void EditorState::send(const std::vector<UiEdit>& edits) {
    for (const UiEdit& e : edits) {
        switch (e.kind) {
            case UiEditKind::Begin: VST3_HOST_BRIDGE.bridge_begin_edit(*bridge_, e.id); break;
            case UiEditKind::Perform: VST3_HOST_BRIDGE.bridge_perform_edit(*bridge_, e.id, e.value); break;
            case UiEditKind::End: VST3_HOST_BRIDGE.bridge_end_edit(*bridge_, e.id); break;
        }
    }
}

void EditorState::notify_all_parameters(const RackState& rack) {
    for (std::uint32_t id = 0; id < PARAM_COUNT; ++id) {
        send(value_edits(gesture_, std::uint16_t(id), param_normalized_from_rack(id, rack)));
    }
}

void EditorState::replace_rack(const RackState& rack) { VST3_HOST_BRIDGE.bridge_replace_rack(*bridge_, rack); }

void EditorState::apply_voice_rack(const RackState& rack) {
    replace_rack(rack);
    notify_all_parameters(rack);
    inactive_slot_ = rack;
    active_slot_ = 0;
}

void EditorState::end_open_gesture() {
    if (!gesture_.active) return;
    gesture_.active = false;
    send({{UiEditKind::End, gesture_.id, 0.0f}});
}

// A host calls process every block while the plug-in is active, even in
// silence; a pause of a few blocks' time is no deactivation.
constexpr auto ENGINE_PAUSE = std::chrono::milliseconds(500);

bool EditorState::engine_running() {
    const auto now = std::chrono::steady_clock::now();
    const std::uint64_t published = bridge_->store().published_count();
    if (published != seen_published_) {
        seen_published_ = published;
        last_published_ = now;
    }
    return last_published_ != std::chrono::steady_clock::time_point{} && now - last_published_ < ENGINE_PAUSE;
}

bool EditorState::needs_repaint() {
    if (!last_snapshot_) return true;
    if (engine_running() != drawn_running_) return true;
    if (!same_snapshot(VST3_HOST_BRIDGE.bridge_snapshot(*bridge_), *last_snapshot_)) return true;
    if (VST3_HOST_BRIDGE.bridge_guard_latency(*bridge_) != reported_lookahead_) return true;
    return bank_.job != BankJobKind::None || bank_busy(bank_);
}

void EditorState::editor_frame_ui(const toolkit::Context& ctx) {
    sync_before_frame(ctx);
    bool answered = false;
    bank_io_actions(bank_, env_, caption_, answered);
    if (answered) ctx.request_repaint();
    finish_bank_work(ctx);

    const ControlsSnapshot snapshot = VST3_HOST_BRIDGE.bridge_snapshot(*bridge_);
    if (!inactive_slot_) inactive_slot_ = snapshot.rack;
    last_snapshot_ = snapshot;
    reported_lookahead_ = VST3_HOST_BRIDGE.bridge_guard_latency(*bridge_);
    const std::string_view host = VST3_HOST_BRIDGE.host_kind();

    const bool chinese = ui_is_chinese(ctx);
    const std::vector<VoiceListEntry> listing = build_voice_index(bank_.voices);
    const std::string routing = std::to_string(snapshot.sample_rate) + " Hz · " + std::string(host);
    const bv_engine::StoredAudio audio{};
    ShellView view;
    view.voice_name = bank_.current_name ? std::string_view(*bank_.current_name)
                                         : (chinese ? HOST_PROJECT_TITLE_ZH : HOST_PROJECT_TITLE);
    view.bank_listing = listing;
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
    if (!kept) return;
    ui_.tuner_open = false;
    apply_actions(ctx, snapshot, *kept);
}

void EditorState::apply_actions(const toolkit::Context& ctx, const ControlsSnapshot& snapshot,
                                const ActionList& actions) {
    for (const UiAction& action : actions.actions) {
        send(edits_for_action(gesture_, action));
        handle(ctx, snapshot, action);
    }
    // Work run inline is done now, as if it had been called here.
    finish_bank_work(ctx);
    if (!actions.empty()) ctx.request_repaint();
}

void EditorState::finish_bank_work(const toolkit::Context& ctx) {
    const bool had_work = bank_busy(bank_);
    if (auto imported = bank_finish_work(bank_, env_, ui_, caption_)) apply_voice_rack(*imported);
    // Polled each frame until the work is done, as a dialog is.
    if (had_work) ctx.request_repaint();
}

void EditorState::handle(const toolkit::Context& ctx, const ControlsSnapshot& snapshot, const UiAction& a) {
    const auto fresh_rack = [&] { return VST3_HOST_BRIDGE.bridge_snapshot(*bridge_).rack; };
    const auto kind = ModuleKind(a.module);
    const bool valid_kind = bv_engine::is_valid_kind(kind);
    switch (a.kind) {
        case UiActionKind::FocusModule: ui_.focused_module = a.module; return;
        case UiActionKind::InsertModule: {
            if (!valid_kind) return;
            RackState rack = fresh_rack();
            if (rack.insert_module(kind)) {
                replace_rack(rack);
                send(value_edits(gesture_, std::uint16_t(module_toggle_param(kind)), 1.0f));
            }
            ui_.focused_module = a.module;
            ui_.module_drawers[a.module] = DRAWER_EXPANDED;
            ui_.reveal_module = a.module;
            return;
        }
        case UiActionKind::RemoveModule: {
            if (!valid_kind) return;
            RackState rack = fresh_rack();
            if (rack.chain.remove(kind)) {
                rack.modules[a.module].enabled = false;
                replace_rack(rack);
                send(value_edits(gesture_, std::uint16_t(module_toggle_param(kind)), 0.0f));
            }
            ui_.module_drawers[a.module] = DRAWER_COLLAPSED;
            if (ui_.focused_module == a.module) {
                const auto chain = rack.chain.entries();
                ui_.focused_module = chain.empty() ? NO_MODULE : std::uint8_t(bv_engine::kind_index(chain.front()));
            }
            return;
        }
        case UiActionKind::MoveModule: {
            if (!valid_kind) return;
            RackState rack = fresh_rack();
            if (rack.chain.move_to(kind, std::size_t(std::min<std::uint64_t>(a.index, bv_engine::MAX_CHAIN)))) {
                replace_rack(rack);
            }
            ui_.focused_module = a.module;
            return;
        }
        case UiActionKind::SwapModules: {
            RackState rack = fresh_rack();
            if (rack.chain.swap(kind, ModuleKind(a.byte))) replace_rack(rack);
            ui_.focused_module = a.module;
            return;
        }
        case UiActionKind::ResetModule: {
            if (!valid_kind) return;
            const auto controls = bv_engine::module_spec(kind).controls;
            for (std::size_t i = 0; i < controls.size() && i < bv_engine::MAX_CONTROLS; ++i) {
                const ParamAddress address{ParamKind::ModuleControl, a.module, i};
                if (const auto id = param_of(address)) {
                    send(value_edits(gesture_, *id, plain_to_normalized_by_address(address, controls[i].default_value)));
                }
            }
            return;
        }
        case UiActionKind::ResetRack:
            bank_.current_name.reset();
            bank_.current_bank.reset();
            apply_voice_rack(RackState::default_rack());
            return;
        case UiActionKind::SetGuardMode: {
            RackState rack = fresh_rack();
            if (a.byte > bv_engine::GUARD_MODE_TRUE_PEAK || rack.guard_mode == a.byte) return;
            rack.guard_mode = a.byte;
            replace_rack(rack);
            return;
        }
        case UiActionKind::SwapCompareSlots: {
            const RackState heard = snapshot.rack;
            const RackState other = inactive_slot_.value_or(heard);
            inactive_slot_ = heard;
            replace_rack(other);
            active_slot_ = active_slot_ == 0 ? 1 : 0;
            notify_all_parameters(other);
            caption_ = std::string("Comparing Slot ") + slot_letter(active_slot_);
            return;
        }
        case UiActionKind::CopyToOtherSlot:
            inactive_slot_ = snapshot.rack;
            caption_ = std::string("Copied Slot ") + slot_letter(active_slot_) + " → Slot " +
                       slot_letter(active_slot_ == 0 ? 1 : 0);
            return;
        case UiActionKind::SetSettingsOpen: ui_.settings_open = a.byte != 0; return;
        case UiActionKind::SetSaveSheetOpen:
            ui_.save_sheet_open = a.byte != 0;
            if (a.byte != 0) ui_.focus_voice_name = true;
            return;
        case UiActionKind::OpenSaveSheet:
            ui_.save_sheet_open = true;
            ui_.focus_voice_name = true;
            return;
        case UiActionKind::SaveVoice: bank_update_current(bank_, env_, snapshot.rack); return;
        case UiActionKind::SetVoiceNameDraft: ui_.voice_name_draft = a.text.value_or(""); return;
        case UiActionKind::LoadVoice: {
            const std::string name = a.text.value_or("");
            const bv_engine::StoredVoice voice{name, std::string(a.byte == 1 ? "user" : "factory")};
            if (auto rack = bank_load_voice(bank_, env_, voice, caption_)) apply_voice_rack(*rack);
            return;
        }
        case UiActionKind::SaveVoiceAs: bank_save_as(bank_, env_, ui_, a.text.value_or(""), snapshot.rack, caption_); return;
        case UiActionKind::AskDeleteVoice: ui_.pending_confirmation = PendingConfirmation::delete_voice(a.text.value_or("")); return;
        case UiActionKind::ImportVoice: bank_start_import(bank_, env_, caption_); ctx.request_repaint(); return;
        case UiActionKind::ExportVoice:
            bank_start_export(bank_, env_, snapshot.rack, caption_);
            ctx.request_repaint();
            return;
        case UiActionKind::PostNotice:
            set_notice(notice_, a.text.value_or(""), NoticeKind::Info, std::chrono::steady_clock::now());
            return;
        case UiActionKind::DismissNotice: notice_.reset(); return;
        case UiActionKind::ConfirmPending:
            if (auto rack = bank_confirm_dialog(bank_, env_, ui_, snapshot.rack, caption_)) apply_voice_rack(*rack);
            return;
        case UiActionKind::DismissPending: ui_.pending_confirmation = {}; return;
        case UiActionKind::SetAboutOpen: ui_.about_open = a.byte != 0; return;
        case UiActionKind::OpenVoiceFolder:
            if (auto opened = bv_storage::open_voice_folder(env_.data_dir); !opened) {
                caption_ = bv_engine::preset_error_text(opened.error());
            }
            return;
        case UiActionKind::SetTheme: store_theme_choice(sync_, ctx, a.theme, env_.data_dir); return;
        // The host's parameters: the edits were all they do.
        case UiActionKind::SetModuleEnabled:
        case UiActionKind::SetControl:
        case UiActionKind::BeginGesture:
        case UiActionKind::EndGesture:
        case UiActionKind::SetMasterLevel:
        case UiActionKind::SetLimiter:
        case UiActionKind::SetGuardControl:
        // The program's audio session, its history and its window: the host
        // has them.
        case UiActionKind::ToggleBypass:
        case UiActionKind::ToggleDemoRiff:
        case UiActionKind::SelectDemoRiff:
        case UiActionKind::SetInputMonitoring:
        case UiActionKind::SetTunerOpen:
        case UiActionKind::QuitWithoutSaving:
        case UiActionKind::RequestQuit:
        case UiActionKind::ExportVst3Bundle:
        case UiActionKind::SetInputDevice:
        case UiActionKind::SetOutputDevice:
        case UiActionKind::SetSampleRate:
        case UiActionKind::SetBufferFrames:
        case UiActionKind::ApplyAudioSettings:
        case UiActionKind::Undo:
        case UiActionKind::Redo: return;
    }
}

std::unique_ptr<EditorApp> new_editor_state(std::shared_ptr<EditQueue> bridge) {
    return std::make_unique<EditorState>(std::move(bridge), BankEnvironment{bv_storage::data_home()});
}

}  // namespace brontavale::plugin
