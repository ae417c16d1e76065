#pragma once
// User-interface actions. Views never change the application while they
// draw: each gesture becomes a UiAction queued on the frame's ActionList, and
// the dispatcher applies the whole list once, after the window is drawn.
// The program and the plug-in editor share the one set of actions; each
// applies it with an exhaustive visit of the payload.
#include "bv_engine/catalog.hpp"
#include "bv_engine/presets.hpp"
#include "brontavale/storage/theme_words.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace brontavale {

// Module byte meaning "no module" (focus, reveal).
inline constexpr std::uint8_t NO_MODULE = 16;

// The appearance choice is the settings file's own record.
using brontavale::storage::Accent;
using brontavale::storage::ThemeChoice;
using brontavale::storage::ThemeMode;

// What a knob drag edits, in the kinds of the plug-in's parameter addresses.
enum class GestureKind : std::uint8_t {
    ModuleEnabled = 0,  // module
    ModuleControl = 1,  // module, control
    MasterLevel = 2,
    MasterLimiter = 3,
    GuardField = 4,  // field
};

struct GestureTarget {
    GestureKind kind = GestureKind::MasterLevel;
    std::uint8_t module = 0;
    std::uint64_t control = 0;
    std::uint8_t field = 0;

    static GestureTarget module_enabled(bv_engine::ModuleKind kind) noexcept;
    static GestureTarget module_control(bv_engine::ModuleKind kind, std::uint64_t control) noexcept;
    static GestureTarget master_level() noexcept { return {GestureKind::MasterLevel}; }
    static GestureTarget master_limiter() noexcept { return {GestureKind::MasterLimiter}; }
    static GestureTarget guard_field(std::uint8_t field) noexcept;

    // Only the payload of the kind takes part.
    friend bool operator==(const GestureTarget& a, const GestureTarget& b) noexcept;
};

// The actions with their numbers: views and menus refer to them by these.
// The plug-in editor's own come last.
enum class UiActionKind : std::uint8_t {
    FocusModule = 0,
    SetModuleEnabled = 1,
    InsertModule = 2,
    RemoveModule = 3,
    MoveModule = 4,
    SwapModules = 5,
    SetControl = 6,
    ResetModule = 7,
    ResetRack = 8,
    BeginGesture = 9,
    EndGesture = 10,
    SetMasterLevel = 11,
    SetLimiter = 12,
    SetGuardMode = 13,
    SetGuardControl = 14,
    ToggleBypass = 15,
    SwapCompareSlots = 16,
    CopyToOtherSlot = 17,
    ToggleDemoRiff = 18,
    SelectDemoRiff = 19,
    SetTunerOpen = 20,
    SetSettingsOpen = 21,
    SetSaveSheetOpen = 22,
    OpenSaveSheet = 23,
    SaveVoice = 24,
    SetVoiceNameDraft = 25,
    LoadVoice = 26,
    SaveVoiceAs = 27,
    AskDeleteVoice = 28,
    ImportVoice = 29,
    ExportVoice = 30,
    ConfirmPending = 31,
    DismissPending = 32,
    QuitWithoutSaving = 33,
    RequestQuit = 34,
    SetAboutOpen = 35,
    OpenVoiceFolder = 36,
    ExportVst3Bundle = 37,
    SetInputDevice = 38,
    SetOutputDevice = 39,
    SetSampleRate = 40,
    SetBufferFrames = 41,
    ApplyAudioSettings = 42,
    Undo = 43,
    Redo = 44,
    SetTheme = 45,
    SetInputMonitoring = 46,
    PostNotice = 47,
    DismissNotice = 48,
};

// Each action's payload. Module kinds stay as they came: a kind past the
// catalog is possible and changes nothing where it is applied.
namespace ui_action {

using bv_engine::ModuleKind;

// The payload of a kind that carries nothing: one type per kind.
template <UiActionKind K>
struct Bare {
    static constexpr UiActionKind KIND = K;
    bool operator==(const Bare&) const = default;
};

struct FocusModule {
    static constexpr UiActionKind KIND = UiActionKind::FocusModule;
    std::uint8_t module = NO_MODULE;
    bool operator==(const FocusModule&) const = default;
};
struct SetModuleEnabled {
    static constexpr UiActionKind KIND = UiActionKind::SetModuleEnabled;
    bool enabled = false;
    ModuleKind module{};
    bool operator==(const SetModuleEnabled&) const = default;
};
struct InsertModule {
    static constexpr UiActionKind KIND = UiActionKind::InsertModule;
    ModuleKind module{};
    bool operator==(const InsertModule&) const = default;
};
struct RemoveModule {
    static constexpr UiActionKind KIND = UiActionKind::RemoveModule;
    ModuleKind module{};
    bool operator==(const RemoveModule&) const = default;
};
struct MoveModule {
    static constexpr UiActionKind KIND = UiActionKind::MoveModule;
    std::uint64_t position = 0;  // in the chain order
    ModuleKind module{};
    bool operator==(const MoveModule&) const = default;
};
struct SwapModules {
    static constexpr UiActionKind KIND = UiActionKind::SwapModules;
    ModuleKind module{};
    ModuleKind other{};
    bool operator==(const SwapModules&) const = default;
};
struct SetControl {
    static constexpr UiActionKind KIND = UiActionKind::SetControl;
    std::uint64_t control = 0;
    float value = 0.0f;  // in the control's own unit
    ModuleKind module{};
    bool operator==(const SetControl&) const = default;
};
struct ResetModule {
    static constexpr UiActionKind KIND = UiActionKind::ResetModule;
    ModuleKind module{};
    bool operator==(const ResetModule&) const = default;
};
using ResetRack = Bare<UiActionKind::ResetRack>;
struct BeginGesture {
    static constexpr UiActionKind KIND = UiActionKind::BeginGesture;
    GestureTarget target{};
    bool operator==(const BeginGesture&) const = default;
};
struct EndGesture {
    static constexpr UiActionKind KIND = UiActionKind::EndGesture;
    GestureTarget target{};
    bool operator==(const EndGesture&) const = default;
};
struct SetMasterLevel {
    static constexpr UiActionKind KIND = UiActionKind::SetMasterLevel;
    float db = 0.0f;  // clamped when the pass makes the rack valid
    bool operator==(const SetMasterLevel&) const = default;
};
struct SetLimiter {
    static constexpr UiActionKind KIND = UiActionKind::SetLimiter;
    bool on = false;
    bool operator==(const SetLimiter&) const = default;
};
struct SetGuardMode {
    static constexpr UiActionKind KIND = UiActionKind::SetGuardMode;
    std::uint8_t mode = 0;  // bv_engine::GUARD_MODE_LIVE or GUARD_MODE_TRUE_PEAK
    bool operator==(const SetGuardMode&) const = default;
};
struct SetGuardControl {
    static constexpr UiActionKind KIND = UiActionKind::SetGuardControl;
    float position = 0.0f;   // the knob's, 0..1
    std::uint8_t field = 0;  // an fx_core::OutputControl
    bool operator==(const SetGuardControl&) const = default;
};
using ToggleBypass = Bare<UiActionKind::ToggleBypass>;
using SwapCompareSlots = Bare<UiActionKind::SwapCompareSlots>;
using CopyToOtherSlot = Bare<UiActionKind::CopyToOtherSlot>;
using ToggleDemoRiff = Bare<UiActionKind::ToggleDemoRiff>;
struct SelectDemoRiff {
    static constexpr UiActionKind KIND = UiActionKind::SelectDemoRiff;
    std::uint8_t riff = 0;
    bool operator==(const SelectDemoRiff&) const = default;
};
struct SetTunerOpen {
    static constexpr UiActionKind KIND = UiActionKind::SetTunerOpen;
    bool open = false;
    bool operator==(const SetTunerOpen&) const = default;
};
struct SetSettingsOpen {
    static constexpr UiActionKind KIND = UiActionKind::SetSettingsOpen;
    bool open = false;
    bool operator==(const SetSettingsOpen&) const = default;
};
struct SetSaveSheetOpen {
    static constexpr UiActionKind KIND = UiActionKind::SetSaveSheetOpen;
    bool open = false;
    bool operator==(const SetSaveSheetOpen&) const = default;
};
using OpenSaveSheet = Bare<UiActionKind::OpenSaveSheet>;
using SaveVoice = Bare<UiActionKind::SaveVoice>;
struct SetVoiceNameDraft {
    static constexpr UiActionKind KIND = UiActionKind::SetVoiceNameDraft;
    std::string text;
    bool operator==(const SetVoiceNameDraft&) const = default;
};
struct LoadVoice {
    static constexpr UiActionKind KIND = UiActionKind::LoadVoice;
    std::string name;
    bv_engine::BankKind bank = bv_engine::BankKind::Factory;
    bool operator==(const LoadVoice&) const = default;
};
struct SaveVoiceAs {
    static constexpr UiActionKind KIND = UiActionKind::SaveVoiceAs;
    std::string name;
    bool operator==(const SaveVoiceAs&) const = default;
};
struct AskDeleteVoice {
    static constexpr UiActionKind KIND = UiActionKind::AskDeleteVoice;
    std::string name;
    bool operator==(const AskDeleteVoice&) const = default;
};
using ImportVoice = Bare<UiActionKind::ImportVoice>;
using ExportVoice = Bare<UiActionKind::ExportVoice>;
using ConfirmPending = Bare<UiActionKind::ConfirmPending>;
using DismissPending = Bare<UiActionKind::DismissPending>;
using QuitWithoutSaving = Bare<UiActionKind::QuitWithoutSaving>;
using RequestQuit = Bare<UiActionKind::RequestQuit>;
struct SetAboutOpen {
    static constexpr UiActionKind KIND = UiActionKind::SetAboutOpen;
    bool open = false;
    bool operator==(const SetAboutOpen&) const = default;
};
using OpenVoiceFolder = Bare<UiActionKind::OpenVoiceFolder>;
using ExportVst3Bundle = Bare<UiActionKind::ExportVst3Bundle>;
struct SetInputDevice {
    static constexpr UiActionKind KIND = UiActionKind::SetInputDevice;
    std::optional<std::string> name;  // none: the system default
    bool operator==(const SetInputDevice&) const = default;
};
struct SetOutputDevice {
    static constexpr UiActionKind KIND = UiActionKind::SetOutputDevice;
    std::optional<std::string> name;  // none: the system default
    bool operator==(const SetOutputDevice&) const = default;
};
struct SetSampleRate {
    static constexpr UiActionKind KIND = UiActionKind::SetSampleRate;
    std::uint32_t hz = 0;
    bool operator==(const SetSampleRate&) const = default;
};
struct SetBufferFrames {
    static constexpr UiActionKind KIND = UiActionKind::SetBufferFrames;
    std::uint32_t frames = 0;
    bool operator==(const SetBufferFrames&) const = default;
};
using ApplyAudioSettings = Bare<UiActionKind::ApplyAudioSettings>;
using Undo = Bare<UiActionKind::Undo>;
using Redo = Bare<UiActionKind::Redo>;
struct SetTheme {
    static constexpr UiActionKind KIND = UiActionKind::SetTheme;
    ThemeChoice choice{};
    bool operator==(const SetTheme&) const = default;
};
struct SetInputMonitoring {
    static constexpr UiActionKind KIND = UiActionKind::SetInputMonitoring;
    std::uint8_t mode = 0;
    bool operator==(const SetInputMonitoring&) const = default;
};
struct PostNotice {
    static constexpr UiActionKind KIND = UiActionKind::PostNotice;
    std::string text;
    bool operator==(const PostNotice&) const = default;
};
using DismissNotice = Bare<UiActionKind::DismissNotice>;

// In UiActionKind order: an action's kind is its alternative's index.
using Payload = std::variant<
    FocusModule, SetModuleEnabled, InsertModule, RemoveModule, MoveModule, SwapModules, SetControl, ResetModule,
    ResetRack, BeginGesture, EndGesture, SetMasterLevel, SetLimiter, SetGuardMode, SetGuardControl, ToggleBypass,
    SwapCompareSlots, CopyToOtherSlot, ToggleDemoRiff, SelectDemoRiff, SetTunerOpen, SetSettingsOpen,
    SetSaveSheetOpen, OpenSaveSheet, SaveVoice, SetVoiceNameDraft, LoadVoice, SaveVoiceAs, AskDeleteVoice,
    ImportVoice, ExportVoice, ConfirmPending, DismissPending, QuitWithoutSaving, RequestQuit, SetAboutOpen,
    OpenVoiceFolder, ExportVst3Bundle, SetInputDevice, SetOutputDevice, SetSampleRate, SetBufferFrames,
    ApplyAudioSettings, Undo, Redo, SetTheme, SetInputMonitoring, PostNotice, DismissNotice>;

template <class P>
concept Alternative = requires { P::KIND; } && std::is_same_v<std::variant_alternative_t<std::size_t(P::KIND), Payload>, P>;

// For a visitor's overload that takes a group of payloads by name.
template <class P, class... Group>
concept OneOf = (std::is_same_v<P, Group> || ...);

}  // namespace ui_action

// One queued action: its kind is the payload's type.
struct UiAction {
    ui_action::Payload payload{ui_action::ResetRack{}};

    UiAction() = default;
    template <ui_action::Alternative P>
    UiAction(P action) : payload(std::move(action)) {}

    UiActionKind kind() const noexcept { return static_cast<UiActionKind>(payload.index()); }

    // The payload when the action is of that kind.
    template <ui_action::Alternative P>
    const P* get_if() const noexcept {
        return std::get_if<P>(&payload);
    }

    // An action of the kind with its default payload (used for the kinds that carry none).
    static UiAction of(UiActionKind kind);

    static UiAction focus_module(std::uint8_t module);
    static UiAction set_module_enabled(bool enabled, bv_engine::ModuleKind kind);
    static UiAction insert_module(bv_engine::ModuleKind kind);
    static UiAction remove_module(bv_engine::ModuleKind kind);
    static UiAction move_module(std::uint64_t position, bv_engine::ModuleKind kind);
    static UiAction swap_modules(bv_engine::ModuleKind kind, bv_engine::ModuleKind other);
    static UiAction set_control(std::uint64_t control, float value, bv_engine::ModuleKind kind);
    static UiAction reset_module(bv_engine::ModuleKind kind);
    static UiAction begin_gesture(GestureTarget target);
    static UiAction end_gesture(GestureTarget target);
    static UiAction set_master_level(float db);
    static UiAction set_limiter(bool on);
    static UiAction set_guard_mode(std::uint8_t mode);
    static UiAction set_guard_control(float position, std::uint8_t field);
    static UiAction select_demo_riff(std::uint8_t index);
    static UiAction set_tuner_open(bool open);
    static UiAction set_settings_open(bool open);
    static UiAction set_save_sheet_open(bool open);
    static UiAction set_voice_name_draft(std::string text);
    static UiAction load_voice(std::string name, bv_engine::BankKind bank);
    static UiAction save_voice_as(std::string name);
    static UiAction ask_delete_voice(std::string name);
    static UiAction set_about_open(bool open);
    static UiAction set_input_device(std::optional<std::string> name);
    static UiAction set_output_device(std::optional<std::string> name);
    static UiAction set_sample_rate(std::uint32_t hz);
    static UiAction set_buffer_frames(std::uint32_t frames);
    static UiAction set_theme(ThemeChoice choice);
    static UiAction set_input_monitoring(std::uint8_t mode);
    static UiAction post_notice(std::string text);

    // The same kind and equal payloads, field by field; floats compare by
    // value, so a NaN payload equals nothing.
    bool operator==(const UiAction&) const = default;
};

// A frame's queue. The flag travels with the list; merging ORs it.
struct ActionList {
    std::vector<UiAction> actions;
    std::uint8_t flag = 0;

    bool empty() const noexcept { return actions.empty(); }
    std::size_t size() const noexcept { return actions.size(); }
};

// Appends the action. An equal action already queued is removed first, so
// the list keeps one copy at the latest place: v+1, v−1, v+1 ends at v+1, and
// a second ToggleBypass in the same frame does not toggle back.
void push_action(ActionList& list, UiAction action);

// Pushes every action of the other list in order, then ORs its flag in.
void merge_actions(ActionList& list, ActionList&& other);

}  // namespace brontavale
