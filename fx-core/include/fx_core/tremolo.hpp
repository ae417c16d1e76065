#pragma once
// Harmonic tremolo: a one-pole band split per channel whose two band gains
// are swung by one LFO at two phases, with an optical-style lag, a stereo
// phase offset, tempo-synced rates and a pick detector that eases the depth
// on attacks.
#include <array>
#include <cstdint>
#include <utility>

#include "fx_core/parameters.hpp"

namespace fx_core {

inline constexpr ParameterDescriptor HARMONIC_TREMOLO_DESCRIPTORS[] = {
    {"Rate", "Hz", 0.05, 24.0, 3.2, 16.0, 25, false},
    {"Low depth", "linear", 0.0, 1.0, 0.64, 14.0, 197, false},
    {"High depth", "linear", 0.0, 1.0, 0.76, 14.0, 198, false},
    {"Mix", "linear", 0.0, 1.0, 1.0, 14.0, 7, false},
    {"Timing division", "index", 0.0, 7.0, 0.0, 0.0, 199, true},
    {"Wave shape", "linear", 0.0, 1.0, 0.18, 18.0, 52, false},
    {"Symmetry", "linear", 0.15, 0.85, 0.5, 18.0, 53, false},
    {"Optical response", "ms", 0.0, 45.0, 4.0, 18.0, 200, false},
    {"Band phase", "°", 0.0, 360.0, 180.0, 18.0, 201, false},
    {"Stereo phase", "°", -180.0, 180.0, 52.0, 18.0, 37, false},
    {"Crossover", "Hz", 180.0, 3200.0, 630.0, 22.0, 72, false},
    {"Low trim", "dB", -12.0, 6.0, 0.0, 18.0, 202, false},
    {"High trim", "dB", -12.0, 6.0, 0.0, 18.0, 203, false},
    {"Wet trim", "dB", -12.0, 9.0, 0.0, 18.0, 3, false},
    {"Pick protection", "linear", 0.0, 1.0, 0.35, 18.0, 204, false},
    {"Pick floor", "dBFS", -60.0, -8.0, -40.0, 18.0, 16, false},
    {"Pick recovery", "ms", 12.0, 320.0, 95.0, 18.0, 19, false},
};

// Value 4 holds the division's length in quarter notes (0 = free rate), not
// the division index.
using HarmonicTremoloValues = std::array<double, 17>;

struct HarmonicTremoloState {
    double phase = 0.0;    // cycles, [0, 1)
    bool running = false;  // the first frame after prepare/reset skips the optical lag
    HarmonicTremoloValues values{};
    std::array<double, 2> crossover{};  // left, right
    double crossover_g = 0.0;
    double low_gain = 1.0;
    double high_gain = 1.0;
    std::array<double, 4> optical{};  // left low, left high, right low, right high
    double optical_attack = 1.0;
    double optical_release = 1.0;
    double pick_peak = 0.0;
    double pick_envelope = 0.0;
    double pick_duck = 0.0;
    double peak_decay = 0.0;
    double envelope_coefficient = 0.0;
    double pick_floor = 0.0;
    double recovery_decay = 0.0;
    float sample_rate = 48000.0f;
};

HarmonicTremoloState prepare_harmonic_tremolo(float sample_rate, const HarmonicTremoloValues& values);
void update_harmonic_tremolo(HarmonicTremoloState& state, const HarmonicTremoloValues& values);
std::pair<float, float> process_harmonic_tremolo(HarmonicTremoloState& state,
                                                 float left, float right, double tempo) noexcept;
void reset_harmonic_tremolo(HarmonicTremoloState& state);

// LFO in [−1, 1] at phase + offset (cycles), warped by symmetry and squared
// off by shape.
double tremolo_lfo(double phase, double offset, double symmetry, double shape);

}  // namespace fx_core
