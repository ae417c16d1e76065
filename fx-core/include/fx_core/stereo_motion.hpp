#pragma once
// Stereo motion: tremolo (mode 0) or auto-pan (mode 1) from one shaped LFO,
// with optional tempo sync and a dry/wet mix. Processed one frame at a time.
#include <array>
#include <cstdint>
#include <utility>

#include "fx_core/parameters.hpp"

namespace fx_core {

inline constexpr ParameterDescriptor TREMOLO_DESCRIPTORS[] = {
    {"Modulation rate", "Hz", 0.02, 30.0, 3.8, 20.0, 25, false},
    {"Depth", "linear", 0.0, 1.0, 0.55, 20.0, 26, false},
    {"Waveform shape", "linear", 0.0, 1.0, 0.0, 20.0, 52, false},
    {"Waveform symmetry", "ratio", 0.1, 0.9, 0.5, 20.0, 53, false},
    {"Right modulation phase", "°", 0.0, 180.0, 0.0, 20.0, 37, false},
    {"Dry/wet", "linear", 0.0, 1.0, 1.0, 15.0, 7, false},
    {"Cycle in beats (0 = Hz)", "beats", 0.0, 8.0, 0.0, 0.0, 60, false},
};

inline constexpr ParameterDescriptor AUTO_PAN_DESCRIPTORS[] = {
    {"Modulation rate", "Hz", 0.02, 30.0, 0.8, 20.0, 25, false},
    {"Depth", "linear", 0.0, 1.0, 0.55, 20.0, 26, false},
    {"Waveform shape", "linear", 0.0, 1.0, 0.0, 20.0, 52, false},
    {"Waveform symmetry", "ratio", 0.1, 0.9, 0.5, 20.0, 53, false},
    {"Stereo balance", "linear", -1.0, 1.0, 0.0, 10.0, 1, false},
    {"Dry/wet", "linear", 0.0, 1.0, 1.0, 15.0, 7, false},
    {"Cycle in beats (0 = Hz)", "beats", 0.0, 8.0, 0.0, 0.0, 60, false},
};

using StereoMotionValues = std::array<double, 7>;

inline constexpr std::uint8_t STEREO_MOTION_PAN = 1;

struct StereoMotionState {
    double phase = 0.0;  // cycles, [0, 1)
    // rate, depth, shape, symmetry, right phase (mode 0) or balance (mode 1),
    // dry/wet, cycle in beats; already bound to their ranges.
    StereoMotionValues values{};
    float sample_rate = 48000.0f;
    std::uint8_t mode = 0;  // 1 pans, anything else is tremolo

    static StereoMotionState create(const StereoMotionValues& values, float sample_rate, std::uint8_t mode);
};

void update_stereo_motion(StereoMotionState& state, const StereoMotionValues& values);
std::pair<float, float> process_stereo_motion(StereoMotionState& state, float left, float right, double tempo) noexcept;
void reset_stereo_motion(StereoMotionState& state);

// Rate in Hz: tempo-synced when the cycle in beats is not 0.
double stereo_motion_rate(const StereoMotionState& state, double tempo);

// Shaped LFO at phase x: cosine at shape 0, soft square at shape 1; the
// trough falls at x = symmetry.
double motion_lfo(double x, double symmetry, double shape);

// Tremolo gain at phase x, between 1 − depth and 1.
float tremolo_gain(double x, double symmetry, double shape, double depth);

}  // namespace fx_core
