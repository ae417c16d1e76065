#pragma once
// Sibilance control: a band-pass detector at the sibilance frequency keys one
// compressor gain computer per channel, and the reduction is applied to the
// sibilance band, to the whole signal or to a blend of both, never deeper
// than the maximum reduction.
#include <array>
#include <cstddef>
#include <span>
#include <utility>

#include "fx_core/compressor.hpp"
#include "fx_core/filters.hpp"
#include "fx_core/parameters.hpp"

namespace fx_core {

inline constexpr ParameterDescriptor DE_ESSER_DESCRIPTORS[] = {
    {"Sibilance frequency", "Hz", 650.0, 172800.0, 7000.0, 18.0, 2, false},
    {"Sibilance Q", "Q", 0.25, 10.0, 1.8, 18.0, 4, false},
    {"Threshold", "dBFS", -90.0, 0.0, -25.0, 12.0, 16, false},
    {"Ratio", "ratio", 1.0, 40.0, 5.0, 12.0, 17, false},
    {"Maximum reduction", "dB", 0.0, 36.0, 10.0, 12.0, 45, false},
    {"Attack", "ms", 0.1, 100.0, 1.5, 12.0, 18, false},
    {"Release", "ms", 5.0, 1000.0, 60.0, 15.0, 19, false},
    {"Knee", "dB", 0.0, 24.0, 6.0, 12.0, 20, false},
    {"RMS detector time", "ms", 0.3, 40.0, 3.0, 12.0, 46, false},
    {"Stereo link", "linear", 0.0, 1.0, 1.0, 12.0, 47, false},
    {"Split-band blend", "linear", 0.0, 1.0, 1.0, 12.0, 49, false},
    {"Dry/wet", "linear", 0.0, 1.0, 1.0, 12.0, 7, false},
    {"Listen to sidechain", "boolean", 0.0, 1.0, 0.0, 5.0, 48, true},
};

inline constexpr std::size_t DE_ESSER_VALUE_COUNT = std::size(DE_ESSER_DESCRIPTORS);

struct DeEsser {
    StateVariableFilter detector_left;
    StateVariableFilter detector_right;
    CompressorStage stage_left;
    CompressorStage stage_right;
    float mean_square_left = 0.0f;
    float mean_square_right = 0.0f;
    std::array<double, DE_ESSER_VALUE_COUNT> parameters{};  // last applied, descriptor order
    float sample_rate = 0.0f;  // as passed to prepare
    float rms_coefficient = 0.0f;
    float reduction_floor = 1.0f;  // linear
};

// `values` holds the 13 values in descriptor order.
DeEsser prepare_de_esser(float sample_rate, std::span<const double> values);
void update_de_esser(DeEsser& node, std::span<const double> values);
std::pair<float, float> process_de_esser(DeEsser& node, float left, float right) noexcept;
// Clears the running state; coefficients and parameters stay.
void reset_de_esser(DeEsser& node);

}  // namespace fx_core
