/*
 * Builds the user interface's actions and keeps lists of them free of repeats. Each named
 * constructor wraps one payload in a UiAction, while UiAction::of goes from a bare kind to its
 * payload through a table indexed by the kind's number. That lookup depends on the variant listing
 * its payloads in enum order, which the static assertions hold at compile time. Gathered actions
 * go through push_action, directly or from merge_actions, so the order of a list is the order in
 * which its actions were last pushed.
 */
#include "brontavale/state/actions.hpp"

#include <algorithm>
#include <array>
#include <utility>

namespace brontavale {
namespace {

using namespace ui_action;

std::uint8_t byte_of(bv_engine::ModuleKind kind) noexcept { return static_cast<std::uint8_t>(kind); }

// Every alternative names the kind it stands at.
template <std::size_t... I>
constexpr bool kinds_match_positions(std::index_sequence<I...>) {
    // The fold compares each payload's KIND with its position, so two payloads swapped in the
    // variant stop the build instead of making action_of return the wrong one.
    return ((static_cast<std::size_t>(std::variant_alternative_t<I, Payload>::KIND) == I) && ...);
}
static_assert(kinds_match_positions(std::make_index_sequence<std::variant_size_v<Payload>>()));
// DismissNotice is taken as the last kind, so its number plus one must equal the payload count. A
// new last kind has to be named here.
static_assert(std::variant_size_v<Payload> == static_cast<std::size_t>(UiActionKind::DismissNotice) + 1);

template <std::size_t... I>
UiAction action_of(std::size_t kind, std::index_sequence<I...>) {
    using Make = UiAction (*)();
    static constexpr std::array<Make, sizeof...(I)> MAKE = {
        +[]() -> UiAction { return std::variant_alternative_t<I, Payload>{}; }...};
    // The index is not checked: kind must be below the number of payloads.
    return MAKE[kind]();
}

}  // namespace

GestureTarget GestureTarget::module_enabled(bv_engine::ModuleKind kind) noexcept {
    return {GestureKind::ModuleEnabled, byte_of(kind)};
}

GestureTarget GestureTarget::module_control(bv_engine::ModuleKind kind, std::uint64_t control) noexcept {
    return {GestureKind::ModuleControl, byte_of(kind), control};
}

// The two zeros fill the module and control fields, which the comparison below ignores for this
// kind.
GestureTarget GestureTarget::guard_field(std::uint8_t field) noexcept {
    return {GestureKind::GuardField, 0, 0, field};
}

// Compares only the fields that the kind uses. Two ModuleControl targets on module 2 with controls
// 0 and 1 differ, while two MasterLevel targets are equal whatever their other fields hold.
bool operator==(const GestureTarget& a, const GestureTarget& b) noexcept {
    if (a.kind != b.kind) return false;
    switch (a.kind) {
        case GestureKind::ModuleEnabled: return a.module == b.module;
        case GestureKind::ModuleControl: return a.module == b.module && a.control == b.control;
        case GestureKind::GuardField: return a.field == b.field;
        case GestureKind::MasterLevel:
        case GestureKind::MasterLimiter: return true;
    }
    // Reached only by a kind outside the enumerators; such a target equals nothing, not even
    // itself.
    return false;
}

UiAction UiAction::of(UiActionKind kind) {
    return action_of(static_cast<std::size_t>(kind), std::make_index_sequence<std::variant_size_v<Payload>>());
}

UiAction UiAction::focus_module(std::uint8_t module) { return FocusModule{module}; }
// The braces fill a payload by position, so the arguments here, value before module kind, have to
// follow the payload's own order.
UiAction UiAction::set_module_enabled(bool enabled, bv_engine::ModuleKind kind) {
    return SetModuleEnabled{enabled, kind};
}
UiAction UiAction::insert_module(bv_engine::ModuleKind kind) { return InsertModule{kind}; }
UiAction UiAction::remove_module(bv_engine::ModuleKind kind) { return RemoveModule{kind}; }
UiAction UiAction::move_module(std::uint64_t position, bv_engine::ModuleKind kind) {
    return MoveModule{position, kind};
}
UiAction UiAction::swap_modules(bv_engine::ModuleKind kind, bv_engine::ModuleKind other) {
    return SwapModules{kind, other};
}
UiAction UiAction::set_control(std::uint64_t control, float value, bv_engine::ModuleKind kind) {
    return SetControl{control, value, kind};
}
UiAction UiAction::reset_module(bv_engine::ModuleKind kind) { return ResetModule{kind}; }
UiAction UiAction::begin_gesture(GestureTarget target) { return BeginGesture{target}; }
UiAction UiAction::end_gesture(GestureTarget target) { return EndGesture{target}; }
UiAction UiAction::set_master_level(float db) { return SetMasterLevel{db}; }
UiAction UiAction::set_limiter(bool on) { return SetLimiter{on}; }
UiAction UiAction::set_guard_mode(std::uint8_t mode) { return SetGuardMode{mode}; }
UiAction UiAction::set_guard_control(float position, std::uint8_t field) { return SetGuardControl{position, field}; }
UiAction UiAction::select_demo_riff(std::uint8_t index) { return SelectDemoRiff{index}; }
UiAction UiAction::set_tuner_open(bool open) { return SetTunerOpen{open}; }
UiAction UiAction::set_settings_open(bool open) { return SetSettingsOpen{open}; }
UiAction UiAction::set_save_sheet_open(bool open) { return SetSaveSheetOpen{open}; }
UiAction UiAction::set_about_open(bool open) { return SetAboutOpen{open}; }
UiAction UiAction::set_voice_name_draft(std::string text) { return SetVoiceNameDraft{std::move(text)}; }
UiAction UiAction::load_voice(std::string name, bv_engine::BankKind bank) { return LoadVoice{std::move(name), bank}; }
UiAction UiAction::save_voice_as(std::string name) { return SaveVoiceAs{std::move(name)}; }
UiAction UiAction::ask_delete_voice(std::string name) { return AskDeleteVoice{std::move(name)}; }
UiAction UiAction::set_input_device(std::optional<std::string> name) { return SetInputDevice{std::move(name)}; }
UiAction UiAction::set_output_device(std::optional<std::string> name) { return SetOutputDevice{std::move(name)}; }
UiAction UiAction::set_sample_rate(std::uint32_t hz) { return SetSampleRate{hz}; }
UiAction UiAction::set_buffer_frames(std::uint32_t frames) { return SetBufferFrames{frames}; }
UiAction UiAction::set_theme(ThemeChoice choice) { return SetTheme{choice}; }
UiAction UiAction::set_input_monitoring(std::uint8_t mode) { return SetInputMonitoring{mode}; }
UiAction UiAction::post_notice(std::string text) { return PostNotice{std::move(text)}; }

// An equal earlier action is taken out and the new one goes to the end, so the latest push decides
// the place: pushing A onto A, B leaves B, A.
void push_action(ActionList& list, UiAction action) {
    // The search has to come before the move below, since it compares against the action's
    // contents.
    const auto earlier = std::find(list.actions.begin(), list.actions.end(), action);
    if (earlier != list.actions.end()) list.actions.erase(earlier);
    list.actions.push_back(std::move(action));
}

// Pushes the other list's actions one by one, so repeats across the lists fold too: A, B merged
// with A, C gives B, A, C. The two lists must be different objects, because the loop walks one
// while the other grows.
void merge_actions(ActionList& list, ActionList&& other) {
    for (UiAction& action : other.actions) push_action(list, std::move(action));
    list.flag |= other.flag;
    // The loop left moved-from actions behind; clearing them and the flag makes the other list
    // empty and ready for reuse.
    other.actions.clear();
    other.flag = 0;
}

}  // namespace brontavale
