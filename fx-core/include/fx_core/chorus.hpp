#pragma once
// Stereo chorus: up to four modulated delay voices per channel with LFO and
// tap offsets, a slow detuning drift, sine/triangle blend, tempo sync and a
// filtered, width-controlled wet path. The graph runs it as a studio node; the
// rack's chorus module runs it as StandaloneChorus, crossfading against the
// mono modulation engine.
#include <array>
#include <cstdint>
#include <expected>
#include <span>
#include <utility>

#include "fx_core/delay.hpp"
#include "fx_core/filters.hpp"
#include "fx_core/history.hpp"
#include "fx_core/parameters.hpp"
#include "fx_core/storage.hpp"

namespace fx_core {

struct StereoChorusSettings {
    double rate_hz = 0.65;            // 0.02..12
    double cycle_beats = 0.0;         // 0..16; 0 runs free at rate_hz
    double base_delay_ms = 9.0;       // 2..48
    double excursion_ms = 3.2;        // 0..12
    double tap_spread_ms = 7.0;       // 0..18
    double voice_phase_spread = 0.9;  // 0..1
    double right_phase_degrees = 110.0;  // 0..180
    double blend = 0.0;               // 0 sine .. 1 triangle
    double drift = 0.18;              // 0..1
    double low_cut_hz = 120.0;        // 0..2400, 0 = off
    double high_cut_hz = 9600.0;      // 0..20000, 0 = off
    double width = 1.0;               // 0..2
    double wet_gain_db = 0.0;         // −18..12
    double dry_wet = 0.36;            // 0..1
    std::uint8_t voices = 3;          // 1..4

    friend constexpr bool operator==(const StereoChorusSettings&, const StereoChorusSettings&) = default;
};

// Non-finite fields take their defaults, then every field is clamped.
StereoChorusSettings sanitize_stereo_chorus_settings(const StereoChorusSettings& settings);

// The node's 15 values in descriptor order; "Voices" is clamped to 0..255 and
// truncated. Needs at least 15 values.
StereoChorusSettings stereo_chorus_settings_from_values(std::span<const double> values);

struct StereoChorusStorage {
    HistoryLayout<2> layout;
    double sample_rate = 48000.0;
};

// Two 78 ms lines at the clamped rate (8000..384000, non-finite → 48000).
std::expected<StereoChorusStorage, HistoryLayoutError> stereo_chorus_storage(double sample_rate);

struct StereoChorusState {
    HistoryLine left;
    HistoryLine right;
    std::array<SmoothedValue, 4> voice_gains;  // 1 for active voices, 0 for the rest

    // Base delay and tap spread in frames: the targets, the pair being faded
    // out and the pair in force. They crossfade rather than glide, so a jump
    // never sweeps the pitch.
    double base_target = 0.0, tap_target = 0.0;
    double outgoing_base = 0.0, outgoing_tap = 0.0;
    double current_base = 0.0, current_tap = 0.0;
    std::uint64_t crossfade_counter = 0;
    std::uint64_t crossfade_length = 0;  // round(0.024·fs)

    double sample_rate = 48000.0;
    double tempo_bpm = 120.0;
    StereoChorusSettings settings;

    double lfo_phase = 0.0;    // cycles, [0, 1)
    double drift_phase = 0.0;  // cycles, [0, 1)

    SmoothedValue increment;     // cycles per frame
    SmoothedValue excursion;     // frames
    SmoothedValue spread;
    SmoothedValue right_phase;   // cycles
    SmoothedValue blend;
    SmoothedValue drift_amount;  // cycles
    SmoothedValue dry_wet;
    SmoothedValue wet_gain;      // linear

    WetStage wet;  // low cut, high cut, width; started tracks `running`

    bool running = false;  // set by every frame; until then settings jump
};

StereoChorusState prepare_stereo_chorus(const StereoChorusStorage& storage, const StereoChorusSettings& settings);
// Does nothing when the sanitised settings equal the stored ones, so a
// running crossfade carries on undisturbed.
void update_stereo_chorus(StereoChorusState& state, const StereoChorusSettings& settings);
void apply_stereo_chorus_settings(StereoChorusState& state);
// Ignores a bpm that is not finite and above 0, or that is unchanged.
void sync_stereo_chorus_tempo(StereoChorusState& state, double bpm);
std::pair<float, float> process_stereo_chorus(StereoChorusState& state, float left, float right, bool active) noexcept;
void reset_stereo_chorus(StereoChorusState& state);

// A fade gain settles exactly on 0 once its glide toward 0 is inaudible, so
// voices that have faded out can be skipped.
inline double fade_gain_step(SmoothedValue& gain) {
    gain.advance();
    if (gain.target == 0.0 && gain.current < 1e-9) {
        gain.current = 0.0;
        gain.target = 0.0;
    }
    return gain.current;
}

struct StandaloneChorus {
    SmoothedValue crossfade;  // 0 = the alternative signal, 1 = the stereo chorus
    StereoChorusState chorus;
    bool running = false;
};

StandaloneChorus standalone_chorus_new(float sample_rate);
// Crossfade target 0..1; before the first frame (or after a reset) it takes
// effect at once.
void standalone_chorus_set_crossfade(StandaloneChorus& chorus, double target);
std::pair<float, float> standalone_chorus_process(StandaloneChorus& chorus, float left, float right,
                                                  float alternative_left, float alternative_right);
// standalone_chorus_process over the shortest of the four spans, in place.
void standalone_chorus_process_block(StandaloneChorus& chorus, std::span<float> left, std::span<float> right,
                                     std::span<const float> alternative_left,
                                     std::span<const float> alternative_right);
void standalone_chorus_reset(StandaloneChorus& chorus);

// Values arrive in this order; the chorus smooths internally, so no row
// carries a smoothing time of its own.
inline constexpr ParameterDescriptor STEREO_CHORUS_DESCRIPTORS[] = {
    {"Voices", "voices", 1.0, 4.0, 3.0, 0.0, 28, true},
    {"Modulation rate", "Hz", 0.02, 12.0, 0.65, 0.0, 25, false},
    {"Modulation excursion", "ms", 0.0, 12.0, 3.2, 0.0, 36, false},
    {"Base delay", "ms", 2.0, 48.0, 9.0, 0.0, 29, false},
    {"Tap spread", "ms", 0.0, 18.0, 7.0, 0.0, 66, false},
    {"Voice phase spread", "linear", 0.0, 1.0, 0.9, 0.0, 27, false},
    {"Right modulation phase", "°", 0.0, 180.0, 110.0, 0.0, 37, false},
    {"Sine/triangle blend", "linear", 0.0, 1.0, 0.0, 0.0, 52, false},
    {"Modulation drift", "linear", 0.0, 1.0, 0.18, 0.0, 67, false},
    {"Wet low cut", "Hz", 0.0, 2400.0, 120.0, 0.0, 34, false},
    {"Wet high cut", "Hz", 0.0, 20000.0, 9600.0, 0.0, 35, false},
    {"Wet stereo width", "linear", 0.0, 2.0, 1.0, 0.0, 14, false},
    {"Wet gain", "dB", -18.0, 12.0, 0.0, 0.0, 3, false},
    {"Dry/wet", "linear", 0.0, 1.0, 0.36, 0.0, 7, false},
    {"Cycle in beats (0 = Hz)", "beats", 0.0, 16.0, 0.0, 0.0, 60, false},
};

}  // namespace fx_core
