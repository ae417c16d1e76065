#pragma once
// The read-only picture of the application that every view is handed each
// pass. Views read it with the window's view state and change the
// application only by queuing actions.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "brontavale/state/actions.hpp"
#include "brontavale/state/app_state.hpp"
#include "brontavale/state/audio_records.hpp"
#include "bv_engine/rack.hpp"
#include "bv_engine/settings_records.hpp"
#include "bv_engine/tuner.hpp"

namespace toolkit {
class Ui;
}

namespace brontavale {

// A menu row another component draws inside one of the views' menus; true
// when it was chosen.
using MenuRowProvider = bool (*)(toolkit::Ui& rows);

// The settings file could not be used at start: moved aside, or left where
// it was (nothing of the run is saved then), and why. The status line leads
// with it until the user has had it in front of them.
struct StartupWarning {
    bool kept_aside = false;
    std::string_view reason;
};

// Built anew for every pass; it points into the application, which does not
// change while the views draw.
struct ShellView {
    std::optional<std::string_view> audio_message;  // why the audio is idle; the toasts show it
    std::string_view voice_name;
    std::span<const VoiceListEntry> bank_listing;
    std::string_view status_text;
    std::optional<StartupWarning> startup_warning;
    std::string_view routing_text;  // the audio-path summary: level, buffer, mode
    std::string_view voice_folder;
    const AppliedAudio* running_session = nullptr;  // none without applied settings
    const bv_engine::RackState* rack = nullptr;
    const bv_engine::StoredAudio* audio_draft = nullptr;
    std::span<const std::string> input_devices;
    std::span<const std::string> output_devices;
    MeterSnapshot meters;
    ThemeChoice theme_choice;
    bv_engine::TunerReading tuner{};
    // The processing latency last reported to the host, in samples (plug-in
    // only; the program never sets it).
    std::optional<std::uint32_t> reported_latency;
    // The program's updater row at the head of the Help menu; the plug-in
    // has none, and so never links the updater.
    MenuRowProvider software_update_row = nullptr;
    VoiceOrigin voice_origin = VoiceOrigin::UnsavedRack;
    std::uint8_t demo_riff_index = 0;  // 1 or 2, else 0
    bool unsaved = false;
    bool bypass = false;
    bool audio_running = false;
    bool server_period = false;  // the running device's audio server sets the buffer size
    bool demo_riff_playing = false;
    std::uint8_t active_slot = 0;
    bool input_available = false;
    bool embedded = false;  // the views hosted in another program's window; never in the program
    bool can_undo = false;
    bool can_redo = false;
};

}  // namespace brontavale
