#pragma once
// Stereo delay node: two lines with their own times (ms or tempo beats), a
// sine modulation of both read positions, filtered feedback with crossfeed,
// input ducking of the wet signal, wet width and dry/wet. A time change
// crossfades between read positions rather than gliding, so it never pitches.
#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <utility>

#include "fx_core/crossfade_head.hpp"
#include "fx_core/history.hpp"
#include "fx_core/parameters.hpp"
#include "fx_core/storage.hpp"

namespace fx_core {

inline constexpr ParameterDescriptor STEREO_DELAY_DESCRIPTORS[] = {
    {"Left delay", "ms", 1.0, 2000.0, 340.0, 0.0, 31, false},
    {"Right delay", "ms", 1.0, 2000.0, 435.0, 0.0, 32, false},
    {"Feedback", "linear", 0.0, 0.97, 0.38, 15.0, 6, false},
    {"Feedback crossfeed", "linear", 0.0, 1.0, 0.35, 15.0, 33, false},
    {"Feedback low cut", "Hz", 0.0, 3000.0, 95.0, 15.0, 34, false},
    {"Feedback high cut", "Hz", 200.0, 172800.0, 6500.0, 15.0, 35, false},
    {"Modulation rate", "Hz", 0.02, 8.0, 0.4, 25.0, 25, false},
    {"Modulation depth", "ms", 0.0, 6.0, 0.22, 25.0, 36, false},
    {"Right modulation phase", "°", 0.0, 180.0, 90.0, 25.0, 37, false},
    {"Ducking depth", "dB", 0.0, 30.0, 0.0, 15.0, 38, false},
    {"Ducking recovery", "ms", 20.0, 2000.0, 250.0, 15.0, 39, false},
    {"Wet stereo width", "linear", 0.0, 2.0, 1.0, 15.0, 14, false},
    {"Dry/wet", "linear", 0.0, 1.0, 0.25, 15.0, 7, false},
    {"Left time in beats (0 = ms)", "beats", 0.0, 4.0, 0.0, 0.0, 58, false},
    {"Right time in beats (0 = ms)", "beats", 0.0, 4.0, 0.0, 0.0, 59, false},
};

inline constexpr std::size_t STEREO_DELAY_VALUE_COUNT = std::size(STEREO_DELAY_DESCRIPTORS);

// Longest time plus the deepest modulation.
inline constexpr double STEREO_DELAY_LINE_MS = 2006.0;

struct StereoDelayStorage {
    HistoryLayout<2> layout;
    double sample_rate = 48000.0;
};

// Two lines of 2006 ms at the rate.
std::expected<StereoDelayStorage, HistoryLayoutError> stereo_delay_storage(double sample_rate);

struct StereoDelayState {
    HistoryLine left_line;
    HistoryLine right_line;
    double sample_rate = 48000.0;
    std::uint64_t crossfade_frames = 0;  // round(24 ms × rate)
    CrossfadeHead left_head{};
    CrossfadeHead right_head{};
    float low_cut_left = 0.0f, low_cut_right = 0.0f;
    float high_cut_left = 0.0f, high_cut_right = 0.0f;
    double lfo_phase = 0.0;  // cycles, 0..1
    double phase_sin = 0.0, phase_cos = 1.0;  // of the right channel's modulation phase
    std::array<double, STEREO_DELAY_VALUE_COUNT> values{};
    float duck_envelope = 0.0f;
    float duck_attack = 1.0f, duck_release = 1.0f;
    float duck_factor = 0.0f;  // 10^(depth/20) − 1
    float low_cut_coefficient = 0.0f, high_cut_coefficient = 1.0f;
    bool primed = false;  // false until the first frame after prepare or reset
};

// Lines zeroed, coefficients from the values. Expects the 15 values in
// descriptor order.
StereoDelayState prepare_stereo_delay(const StereoDelayStorage& storage, std::span<const double> values);
// Recomputes only what depends on a changed value; never touches the lines.
void update_stereo_delay(StereoDelayState& state, std::span<const double, STEREO_DELAY_VALUE_COUNT> values);
// Silent lines; the next frame snaps both heads to their times.
void reset_stereo_delay(StereoDelayState& state);
std::pair<float, float> process_stereo_delay(StereoDelayState& state,
                                             float left, float right, double tempo_bpm) noexcept;

}  // namespace fx_core
