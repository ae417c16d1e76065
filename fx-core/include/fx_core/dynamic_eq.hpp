#pragma once
// Level-dependent EQ: one bell band whose gain is a static gain plus a dynamic
// part that follows the level inside that same band. A band-pass detector at
// the band's frequency and Q feeds a soft-knee gain computer; its result,
// limited to the dynamic range, is added with the range's sign to the bell's
// static gain. A negative range tames a resonance only while it is loud, a
// positive one lifts the band as it gets louder.
#include <array>
#include <cstddef>
#include <span>
#include <utility>

#include "fx_core/filters.hpp"
#include "fx_core/parameters.hpp"

namespace fx_core {

inline constexpr ParameterDescriptor DYNAMIC_EQ_DESCRIPTORS[] = {
    {"Frequency", "Hz", 20.0, 20000.0, 2800.0, 12.0, 2, false},
    {"Q", "Q", 0.35, 24.0, 2.0, 12.0, 4, false},
    {"Static gain", "dB", -18.0, 18.0, 0.0, 12.0, 3, false},
    {"Dynamic range", "dB", -18.0, 18.0, -6.0, 12.0, 45, false},
    {"Threshold", "dBFS", -84.0, 0.0, -24.0, 12.0, 16, false},
    {"Ratio", "ratio", 1.0, 20.0, 2.5, 12.0, 17, false},
    {"Knee", "dB", 0.0, 24.0, 6.0, 12.0, 20, false},
    {"Attack time", "ms", 0.1, 200.0, 8.0, 12.0, 18, false},
    {"Release time", "ms", 5.0, 2000.0, 110.0, 12.0, 19, false},
    {"Peak/RMS blend", "linear", 0.0, 1.0, 1.0, 12.0, 63, false},
    {"RMS detector time", "ms", 0.5, 100.0, 12.0, 12.0, 46, false},
    {"Stereo link", "linear", 0.0, 1.0, 1.0, 12.0, 47, false},
    {"Listen to sidechain", "boolean", 0.0, 1.0, 0.0, 5.0, 48, true},
};

inline constexpr std::size_t DYNAMIC_EQ_VALUE_COUNT = std::size(DYNAMIC_EQ_DESCRIPTORS);

struct DynamicEq {
    StateVariableFilter detector_left;  // band-pass output is the sidechain
    StateVariableFilter detector_right;
    StateVariableFilter bell_left;  // configured every frame as a bell
    StateVariableFilter bell_right;
    double mean_square_left = 0.0;
    double mean_square_right = 0.0;
    float dynamic_gain_left = 0.0f;  // dB ≥ 0, smoothed gain-computer output
    float dynamic_gain_right = 0.0f;
    std::array<double, DYNAMIC_EQ_VALUE_COUNT> parameters{};  // last applied, descriptor order
    double rms_coefficient = 0.0;  // at f32 precision
    float sample_rate = 0.0f;
    float attack_coefficient = 0.0f;
    float release_coefficient = 0.0f;
    float slope = 0.0f;  // 1 − 1/ratio
    // The block forms' passes in AVX2 lanes where the processor has them;
    // the same bits as the baseline's.
    bool wide_passes = false;
};

// `values` holds the 13 values in descriptor order.
DynamicEq prepare_dynamic_eq(float sample_rate, std::span<const double> values);
// Applies what changed and always stores the values.
void update_dynamic_eq(DynamicEq& node, std::span<const double> values);
std::pair<float, float> process_dynamic_eq(DynamicEq& node, float left, float right) noexcept;
// Mono form: the left output of process_dynamic_eq(node, x, x) for a node
// whose channels hold equal state. Only the left filters and detector step;
// mirror_dynamic_eq_channels then copies them to the right.
float process_dynamic_eq_mono(DynamicEq& node, float x) noexcept;
// process_dynamic_eq_mono over a block, in place, while no value changes.
void process_dynamic_eq_mono_block(DynamicEq& node, std::span<float> samples) noexcept;
// process_dynamic_eq over a block, in place, while no value changes.
void process_dynamic_eq_block(DynamicEq& node, float* left, float* right, std::size_t frames) noexcept;
void mirror_dynamic_eq_channels(DynamicEq& node) noexcept;
// Asks for the block forms' AVX2 passes or the baseline ones; false when
// AVX2 was asked for and the processor lacks it (the baseline ones stay).
bool use_wide_dynamic_eq_passes(DynamicEq& node, bool wide) noexcept;
// Clears the filter states, mean squares and dynamic gains.
void reset_dynamic_eq(DynamicEq& node);

struct DynamicEqBand {
    float frequency_hz = 2800.0f;
    float q = 2.0f;
    float static_gain_db = 0.0f;
    float dynamic_range_db = -6.0f;
};

// The band's response in dB at one frequency: (at the static gain, at static
// gain + dynamic range).
std::pair<float, float> dynamic_eq_curve_points(float sample_rate, const DynamicEqBand& band, double frequency_hz);

}  // namespace fx_core
