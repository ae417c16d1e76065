/*
 * Declares the parameter table, the state and the entry points of a phaser driven one stereo frame
 * per call. A state comes from prepare_stereo_phaser, takes later settings through
 * update_stereo_phaser and is handed to process_stereo_phaser for each frame. Each channel owns
 * its section memory, while sweep phase, envelope, tap weights and section factors are held once
 * for both.
 */
#pragma once
// Stereo phaser: per channel twelve first-order lattice all-passes tapped
// after 4, 6, 8 or 12 sections, with damped regeneration, an LFO/envelope
// sweep, stereo phase and offset, bass protection and a dry/wet mix.
#include <array>
#include <cstdint>
#include <utility>

#include "fx_core/parameters.hpp"

namespace fx_core {

// Row order is the index order of StereoPhaserValues, whose size of 16 is written out separately,
// so a new row needs that size raised too.
inline constexpr ParameterDescriptor STEREO_PHASER_DESCRIPTORS[] = {
    {"Modulation rate", "Hz", 0.05, 12.0, 0.45, 24.0, 25, false},
    {"Sweep depth", "linear", 0.0, 1.0, 0.65, 24.0, 26, false},
    {"Regeneration", "linear", -0.88, 0.88, 0.35, 16.0, 6, false},
    {"Dry/wet", "linear", 0.0, 1.0, 0.5, 16.0, 7, false},
    {"Stages", "count", 0.0, 3.0, 1.0, 0.0, 117, true},
    {"Sweep center", "Hz", 80.0, 6000.0, 870.0, 22.0, 2, false},
    {"Sine–triangle", "linear", 0.0, 1.0, 0.18, 22.0, 52, false},
    {"Cycle in beats", "beats", 0.0, 16.0, 0.0, 0.0, 60, false},
    {"Stage spread", "octaves", 0.0, 3.0, 0.45, 24.0, 118, false},
    {"Stereo phase", "degrees", 0.0, 180.0, 78.0, 24.0, 37, false},
    {"Stereo offset", "semitones", -12.0, 12.0, 0.0, 24.0, 119, false},
    {"Feedback damping", "Hz", 180.0, 18000.0, 6400.0, 20.0, 8, false},
    {"Bass protection", "Hz", 0.0, 800.0, 0.0, 18.0, 34, false},
    {"Wet trim", "dB", -12.0, 12.0, 0.0, 18.0, 3, false},
    {"Envelope blend", "linear", -1.0, 1.0, 0.0, 24.0, 120, false},
    {"Envelope release", "ms", 25.0, 900.0, 165.0, 24.0, 19, false},
};

using StereoPhaserValues = std::array<double, 16>;

inline constexpr std::size_t PHASER_SECTIONS = 12;

// Coefficients are recomputed only at intervals and ramped in between: a step of 0.02 over 16
// frames moves k by 0.32 without a jump.
struct LatticeSection {
    double state = 0.0;
    double k = 0.0;
    double step = 0.0;  // added to k every frame between coefficient updates
};

struct PhaserChannel {
    std::array<LatticeSection, PHASER_SECTIONS> sections{};
    double feedback = 0.0;
    float bass_a = 0.0f;
    float bass_b = 0.0f;
};

// The per-frame quantities lattice_allpass_chain reads.
struct PhaserChannelParameters {
    // These fields have no defaults, so an instance must be given all five, in this order, as the
    // channel member of StereoPhaserState does.
    double regeneration;
    double damping;
    double wet_trim;
    float bass;  // 0 = protection off
    float mix;
};

struct StereoPhaserState {
    PhaserChannel left;
    PhaserChannel right;
    double phase = 0.0;
    double envelope = 0.0;
    double attack = 0.0;
    double release = 0.0;
    std::array<double, 4> tap_weights{};  // taps after 4, 6, 8 and 12 sections
    double tap_coefficient = 0.0;
    std::uint64_t selected_tap = 0;
    std::uint64_t interval = 1;  // frames between coefficient updates
    std::uint64_t countdown = 0;
    double spread = 0.0;
    std::array<double, PHASER_SECTIONS> factors{};
    PhaserChannelParameters channel{0.0, 1.0, 1.0, 0.0f, 0.0f};
    StereoPhaserValues values{};
    float sample_rate = 48000.0f;
    bool primed = false;
};

StereoPhaserState prepare_stereo_phaser(float sample_rate, const StereoPhaserValues& values);
void update_stereo_phaser(StereoPhaserState& state, const StereoPhaserValues& values);
std::pair<float, float> process_stereo_phaser(StereoPhaserState& state, float left, float right, double tempo) noexcept;
void reset_stereo_phaser(StereoPhaserState& state);

// Only the channel can be changed here; parameters and tap weights are read-only, so both channels
// can share one set.
float lattice_allpass_chain(PhaserChannel& channel, float input, const PhaserChannelParameters& parameters,
                            const std::array<double, 4>& tap_weights);

}  // namespace fx_core
