#pragma once
// Transient shaper node: a fast and a slow envelope follower on the
// (optionally low-cut) detector signal; their normalised difference weights an
// attack gain and a sustain gain applied to the unfiltered input.
// Coefficients are designed in f64 and stored as f32; the audio path is f32.
#include <array>
#include <cstddef>
#include <span>
#include <utility>

#include "fx_core/parameters.hpp"

namespace fx_core {

inline constexpr ParameterDescriptor TRANSIENT_SHAPER_DESCRIPTORS[] = {
    {"Attack gain", "dB", -18.0, 18.0, 4.0, 15.0, 50, false},
    {"Sustain gain", "dB", -18.0, 18.0, 0.0, 15.0, 51, false},
    {"Fast detector time", "ms", 0.15, 15.0, 1.8, 15.0, 18, false},
    {"Slow detector time", "ms", 20.0, 350.0, 45.0, 15.0, 19, false},
    {"Stereo link", "linear", 0.0, 1.0, 1.0, 15.0, 47, false},
    {"Detector low cut", "Hz", 0.0, 3000.0, 0.0, 15.0, 34, false},
    {"Output gain", "dB", -24.0, 12.0, 0.0, 15.0, 3, false},
    {"Dry/wet", "linear", 0.0, 1.0, 1.0, 15.0, 7, false},
};

inline constexpr std::size_t TRANSIENT_SHAPER_PARAMETER_COUNT = std::size(TRANSIENT_SHAPER_DESCRIPTORS);

// Row indices of the value list.
namespace transient_param {
inline constexpr std::size_t ATTACK_GAIN = 0;
inline constexpr std::size_t SUSTAIN_GAIN = 1;
inline constexpr std::size_t FAST_TIME = 2;
inline constexpr std::size_t SLOW_TIME = 3;
inline constexpr std::size_t STEREO_LINK = 4;
inline constexpr std::size_t LOW_CUT = 5;
inline constexpr std::size_t OUTPUT_GAIN = 6;
inline constexpr std::size_t DRY_WET = 7;
}  // namespace transient_param

using TransientShaperValues = std::span<const double, TRANSIENT_SHAPER_PARAMETER_COUNT>;

struct TransientShaper {
    std::array<double, TRANSIENT_SHAPER_PARAMETER_COUNT> parameters{};
    std::array<float, 2> low_cut_state{};  // left, right
    std::array<float, 2> fast_envelope{};
    std::array<float, 2> slow_envelope{};
    float sample_rate = 48000.0f;
    float fast_coefficient = 1.0f;
    float slow_coefficient = 1.0f;
    float low_cut_coefficient = 0.0f;  // 0: detector low cut off
    float output_gain = 1.0f;
};

TransientShaper prepare_transient_shaper(float sample_rate, TransientShaperValues values);
// Clears the detector and both envelope pairs; coefficients and values stay.
void reset_transient_shaper(TransientShaper& node);
std::pair<float, float> process_transient_shaper(TransientShaper& node, float left, float right) noexcept;
// Redesigns only what a changed value needs; the envelopes carry on.
void update_transient_shaper(TransientShaper& node, TransientShaperValues values);

}  // namespace fx_core
