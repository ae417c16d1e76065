#pragma once
// The per-frame audio polling of the application object and the two lines
// of text the status bar shows from it: the status text and the routing line.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "brontavale/audio/audio_controller.hpp"
#include "brontavale/audio/host.hpp"
#include "bv_engine/rack.hpp"
#include "bv_engine/settings_records.hpp"
#include "bv_engine/tuner.hpp"

namespace brontavale {

inline constexpr float TUNER_IN_TUNE_CENTS = 3.0f;
// Said once when the system refused the audio thread every real-time way;
// a key of the studio catalog, shown in the user's language.
inline constexpr const char* REALTIME_REFUSED_TEXT = "Audio runs without real-time priority and may drop out under load.";

// The fields of the application object the refresh reads and writes.
struct AudioStatusFields {
    AudioController& audio;
    NoticeBoard& notice;
    SettingsSaver& settings_saver;
    bv_engine::StoredSettings& settings;
    const bv_engine::RackState& rack;  // the current rack
    bool bypass_all = false;
    std::string& status_text;
    OpenerFailureTaker take_opener_failure = nullptr;
};

// Twice a frame: ages the notice, takes in a finished apply (checking the
// apply slot once, never waiting for it), device lists and late failures,
// watches the output, and rebuilds the routing line and the status text.
void refresh_audio_status(const AudioStatusFields& app, AudioClock::time_point now);

// The dispatcher's request after a pass that changed the audio draft or
// asked for a restart: applies the draft against the settings record.
void start_audio_apply(AudioController& audio, const bv_engine::RackState& rack,
                       const bv_engine::StoredSettings& settings, NoticeBoard& notice);

// Ages the notice, then shows at most one failure of the settings worker.
void poll_settings_worker(NoticeBoard& notice, SettingsSaver& saver);
// Has the settings written off this thread; a failure to arrange it becomes
// a warning.
void save_settings_now(const bv_engine::StoredSettings& settings, SettingsSaver& saver, NoticeBoard& notice);

struct StatusTextInputs {
    // Views of texts that outlive the call.
    std::optional<std::string_view> notice;
    bool bypass_all = false;
    bool session_running = false;
    std::optional<std::string_view> audio_message;
    bool demo_riff_on = false;
    bool no_input = false;
    bv_engine::TunerReading tuner{};
};

// The first that applies: the notice, "Bypassed", the audio state without a
// session, the demo riff, the missing input, the tuner reading, "Ready".
std::string audio_status_text(const StatusTextInputs& in);
// The same written over `out`, whose storage is reused: the status a frame
// refreshes takes no memory from the heap while it stays the same.
void audio_status_text_into(std::string& out, const StatusTextInputs& in);

// "E1 in tune" within 3 cents, else "E1 +4 cents" / "E1 -4 cents".
std::string tuner_status_text(const bv_engine::TunerReading& reading);

enum class RoutingMode : std::uint8_t { DemoRiff, Idle, OutputOnly, Live };

// Buffer length in milliseconds (a rate of 0 counts as 1).
float buffer_latency_ms(std::uint32_t frames, std::uint32_t sample_rate) noexcept;

// "-12 dB out · 5.3 ms buffer · live"; levels below −99 dB read −99.
std::string routing_text(float output_db, float latency_ms, RoutingMode mode);
// The same written over `out`, whose storage is reused.
void routing_text_into(std::string& out, float output_db, float latency_ms, RoutingMode mode);

}  // namespace brontavale
