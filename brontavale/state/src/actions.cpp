#include "brontavale/state/actions.hpp"

#include <algorithm>
#include <utility>

namespace brontavale {
namespace {

std::uint8_t byte_of(bv_engine::ModuleKind kind) noexcept { return static_cast<std::uint8_t>(kind); }

UiAction with_module(UiActionKind kind, bv_engine::ModuleKind module) {
    UiAction action(kind);
    action.module = byte_of(module);
    return action;
}

UiAction with_byte(UiActionKind kind, std::uint8_t byte) {
    UiAction action(kind);
    action.byte = byte;
    return action;
}

UiAction with_text(UiActionKind kind, std::optional<std::string> text) {
    UiAction action(kind);
    action.text = std::move(text);
    return action;
}

UiAction with_number(UiActionKind kind, std::uint32_t number) {
    UiAction action(kind);
    action.number = number;
    return action;
}

UiAction with_gesture(UiActionKind kind, GestureTarget target) {
    UiAction action(kind);
    action.gesture = target;
    return action;
}

}  // namespace

GestureTarget GestureTarget::module_enabled(bv_engine::ModuleKind kind) noexcept {
    return {GestureKind::ModuleEnabled, byte_of(kind)};
}

GestureTarget GestureTarget::module_control(bv_engine::ModuleKind kind, std::uint64_t control) noexcept {
    return {GestureKind::ModuleControl, byte_of(kind), control};
}

GestureTarget GestureTarget::guard_field(std::uint8_t field) noexcept {
    return {GestureKind::GuardField, 0, 0, field};
}

bool operator==(const GestureTarget& a, const GestureTarget& b) noexcept {
    if (a.kind != b.kind) return false;
    switch (a.kind) {
        case GestureKind::ModuleEnabled: return a.module == b.module;
        case GestureKind::ModuleControl: return a.module == b.module && a.control == b.control;
        case GestureKind::GuardField: return a.field == b.field;
        case GestureKind::MasterLevel:
        case GestureKind::MasterLimiter: return true;
    }
    return false;
}

UiAction UiAction::focus_module(std::uint8_t module) {
    UiAction action(UiActionKind::FocusModule);
    action.module = module;
    return action;
}

UiAction UiAction::set_module_enabled(bool enabled, bv_engine::ModuleKind kind) {
    UiAction action = with_module(UiActionKind::SetModuleEnabled, kind);
    action.byte = enabled ? 1 : 0;
    return action;
}

UiAction UiAction::insert_module(bv_engine::ModuleKind kind) { return with_module(UiActionKind::InsertModule, kind); }
UiAction UiAction::remove_module(bv_engine::ModuleKind kind) { return with_module(UiActionKind::RemoveModule, kind); }

UiAction UiAction::move_module(std::uint64_t position, bv_engine::ModuleKind kind) {
    UiAction action = with_module(UiActionKind::MoveModule, kind);
    action.index = position;
    return action;
}

UiAction UiAction::swap_modules(bv_engine::ModuleKind kind, bv_engine::ModuleKind other) {
    UiAction action = with_module(UiActionKind::SwapModules, kind);
    action.byte = byte_of(other);
    return action;
}

UiAction UiAction::set_control(std::uint64_t control, float value, bv_engine::ModuleKind kind) {
    UiAction action = with_module(UiActionKind::SetControl, kind);
    action.index = control;
    action.value = value;
    return action;
}

UiAction UiAction::reset_module(bv_engine::ModuleKind kind) { return with_module(UiActionKind::ResetModule, kind); }
UiAction UiAction::begin_gesture(GestureTarget target) { return with_gesture(UiActionKind::BeginGesture, target); }
UiAction UiAction::end_gesture(GestureTarget target) { return with_gesture(UiActionKind::EndGesture, target); }

UiAction UiAction::set_master_level(float db) {
    UiAction action(UiActionKind::SetMasterLevel);
    action.value = db;
    return action;
}

UiAction UiAction::set_limiter(bool on) { return with_byte(UiActionKind::SetLimiter, on ? 1 : 0); }
UiAction UiAction::set_guard_mode(std::uint8_t mode) { return with_byte(UiActionKind::SetGuardMode, mode); }

UiAction UiAction::set_guard_control(float position, std::uint8_t field) {
    UiAction action = with_byte(UiActionKind::SetGuardControl, field);
    action.value = position;
    return action;
}

UiAction UiAction::select_demo_riff(std::uint8_t index) { return with_byte(UiActionKind::SelectDemoRiff, index); }
UiAction UiAction::set_tuner_open(bool open) { return with_byte(UiActionKind::SetTunerOpen, open ? 1 : 0); }
UiAction UiAction::set_settings_open(bool open) { return with_byte(UiActionKind::SetSettingsOpen, open ? 1 : 0); }
UiAction UiAction::set_save_sheet_open(bool open) { return with_byte(UiActionKind::SetSaveSheetOpen, open ? 1 : 0); }
UiAction UiAction::set_about_open(bool open) { return with_byte(UiActionKind::SetAboutOpen, open ? 1 : 0); }

UiAction UiAction::set_voice_name_draft(std::string text) {
    return with_text(UiActionKind::SetVoiceNameDraft, std::move(text));
}

UiAction UiAction::load_voice(std::string name, bv_engine::BankKind bank) {
    UiAction action = with_text(UiActionKind::LoadVoice, std::move(name));
    action.byte = static_cast<std::uint8_t>(bank);
    return action;
}

UiAction UiAction::save_voice_as(std::string name) { return with_text(UiActionKind::SaveVoiceAs, std::move(name)); }
UiAction UiAction::ask_delete_voice(std::string name) {
    return with_text(UiActionKind::AskDeleteVoice, std::move(name));
}
UiAction UiAction::set_input_device(std::optional<std::string> name) {
    return with_text(UiActionKind::SetInputDevice, std::move(name));
}
UiAction UiAction::set_output_device(std::optional<std::string> name) {
    return with_text(UiActionKind::SetOutputDevice, std::move(name));
}
UiAction UiAction::set_sample_rate(std::uint32_t hz) { return with_number(UiActionKind::SetSampleRate, hz); }
UiAction UiAction::set_buffer_frames(std::uint32_t frames) {
    return with_number(UiActionKind::SetBufferFrames, frames);
}

UiAction UiAction::set_theme(ThemeChoice choice) {
    UiAction action(UiActionKind::SetTheme);
    action.theme = choice;
    return action;
}

UiAction UiAction::set_input_monitoring(std::uint8_t mode) {
    return with_byte(UiActionKind::SetInputMonitoring, mode);
}
UiAction UiAction::post_notice(std::string text) { return with_text(UiActionKind::PostNotice, std::move(text)); }

void push_action(ActionList& list, UiAction action) {
    const auto earlier = std::find(list.actions.begin(), list.actions.end(), action);
    if (earlier != list.actions.end()) list.actions.erase(earlier);
    list.actions.push_back(std::move(action));
}

void merge_actions(ActionList& list, ActionList&& other) {
    for (UiAction& action : other.actions) push_action(list, std::move(action));
    list.flag |= other.flag;
    other.actions.clear();
    other.flag = 0;
}

}  // namespace brontavale
