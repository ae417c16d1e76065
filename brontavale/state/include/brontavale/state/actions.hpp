#pragma once
// User-interface actions. Views never change the application while they
// draw: each gesture becomes a UiAction queued on the frame's ActionList, and
// the dispatcher applies the whole list once, after the window is drawn.
// The program and the plug-in editor share the one enum; the editor's own
// variants come last.
#include "bv_engine/catalog.hpp"
#include "bv_engine/presets.hpp"
#include "bv_storage/theme_words.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brontavale {

// Module byte meaning "no module" (focus, reveal).
inline constexpr std::uint8_t NO_MODULE = 16;

// The appearance choice is the settings file's own record.
using bv_storage::Accent;
using bv_storage::ThemeChoice;
using bv_storage::ThemeMode;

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

// In the order of the dispatcher's table; code names variants, never numbers.
enum class UiActionKind : std::uint8_t {
    FocusModule,       // module (16 none)
    SetModuleEnabled,  // byte flag, module
    InsertModule,      // module
    RemoveModule,      // module
    MoveModule,        // index: chain position, module
    SwapModules,       // module, byte: other module
    SetControl,        // index: control, value, module
    ResetModule,       // module
    ResetRack,
    BeginGesture,    // gesture
    EndGesture,      // gesture
    SetMasterLevel,  // value: dB
    SetLimiter,      // byte flag
    SetGuardMode,    // byte: 0 live, 1 true peak
    SetGuardControl,  // value: knob position, byte: field (0 ceiling, 1 release, 2 hold, 3 adaptive)
    ToggleBypass,
    SwapCompareSlots,
    CopyToOtherSlot,
    ToggleDemoRiff,
    SelectDemoRiff,    // byte: riff index
    SetTunerOpen,      // byte flag
    SetSettingsOpen,   // byte flag
    SetSaveSheetOpen,  // byte flag
    OpenSaveSheet,
    SaveVoice,
    SetVoiceNameDraft,  // text
    LoadVoice,          // text: name, byte: bank (0 factory, 1 user)
    SaveVoiceAs,        // text: name
    AskDeleteVoice,     // text: name
    ImportVoice,
    ExportVoice,
    ConfirmPending,
    DismissPending,
    QuitWithoutSaving,
    RequestQuit,
    SetAboutOpen,  // byte flag
    OpenVoiceFolder,
    ExportVst3Bundle,
    SetInputDevice,   // text: device name, absent for the system default
    SetOutputDevice,  // text: likewise
    SetSampleRate,    // number: Hz
    SetBufferFrames,  // number: frames
    ApplyAudioSettings,
    Undo,
    Redo,
    SetTheme,  // theme
    // The plug-in editor's own.
    SetInputMonitoring,  // byte: mode
    PostNotice,          // text
    DismissNotice,
};

// One queued action: the kind and its payload; fields the kind does not use
// keep their defaults, so equality is plain field-by-field comparison.
struct UiAction {
    UiActionKind kind = UiActionKind::ResetRack;
    std::uint8_t module = 0;
    std::uint8_t byte = 0;
    std::uint64_t index = 0;
    float value = 0.0f;
    std::uint32_t number = 0;
    std::optional<std::string> text;
    GestureTarget gesture{};
    ThemeChoice theme{};

    UiAction() = default;
    explicit UiAction(UiActionKind action_kind) : kind(action_kind) {}

    // An action without payload.
    static UiAction of(UiActionKind kind) { return UiAction(kind); }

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

    // Floats compare by value, so a NaN payload equals nothing.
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
