#pragma once
// Touch-sensitive auto-wah: a filtered sidechain drives a peak/RMS envelope
// that sweeps a state-variable filter between a base cutoff and a cutoff some
// octaves above it (or back down). The filter output morphs from low-pass
// through band-pass to high-pass; only the high-passed difference from the dry
// signal is mixed back, so the bass keeps its low end.
#include <array>
#include <cstddef>
#include <span>
#include <utility>

#include "fx_core/filters.hpp"
#include "fx_core/parameters.hpp"

namespace fx_core {

inline constexpr ParameterDescriptor ENVELOPE_FILTER_DESCRIPTORS[] = {
    {"Base cutoff", "Hz", 45.0, 1800.0, 115.0, 14.0, 2, false},
    {"Sweep span", "oct", 0.0, 5.0, 3.75, 14.0, 205, false},
    {"Resonance", "Q", 0.5, 7.5, 1.9, 12.0, 4, false},
    {"Dry/wet", "linear", 0.0, 1.0, 0.84, 10.0, 7, false},
    {"Filter morph", "linear", -1.0, 1.0, -0.3, 12.0, 206, false},
    {"Sweep direction", "index", 0.0, 1.0, 0.0, 0.0, 207, true},
    {"Low-end protection", "Hz", 0.0, 380.0, 145.0, 16.0, 208, false},
    {"Wet trim", "dB", -18.0, 9.0, -1.0, 12.0, 3, false},
    {"Sensitivity", "dBFS", -54.0, 0.0, -24.0, 14.0, 16, false},
    {"Attack", "ms", 0.5, 100.0, 3.2, 14.0, 18, false},
    {"Release", "ms", 18.0, 850.0, 160.0, 14.0, 19, false},
    {"Envelope shape", "linear", 0.0, 1.0, 0.6, 14.0, 209, false},
    {"Stereo link", "linear", 0.0, 1.0, 1.0, 10.0, 47, false},
    {"Sidechain low cut", "Hz", 0.0, 1200.0, 45.0, 0.0, 34, false},
    {"Sidechain high cut", "Hz", 0.0, 12000.0, 3600.0, 0.0, 35, false},
    {"Peak/RMS blend", "linear", 0.0, 1.0, 0.26, 14.0, 63, false},
    {"RMS average", "ms", 2.0, 100.0, 16.0, 14.0, 46, false},
    {"Listen to sidechain", "boolean", 0.0, 1.0, 0.0, 0.0, 48, true},
};

inline constexpr std::size_t ENVELOPE_FILTER_VALUE_COUNT = std::size(ENVELOPE_FILTER_DESCRIPTORS);

struct EnvelopeDetector {
    double peak = 0.0;
    double mean_square = 0.0;
    double envelope = 0.0;
};

struct EnvelopeFilter {
    std::array<double, ENVELOPE_FILTER_VALUE_COUNT> parameters{};  // last applied, descriptor order
    StateVariableFilter protection_left;
    StateVariableFilter protection_right;
    StateVariableFilter sweep_left;
    StateVariableFilter sweep_right;
    EnvelopeDetector detector_left;
    EnvelopeDetector detector_right;
    double sweep_low = 0.0;   // Hz
    double sweep_high = 0.0;  // Hz
    double log_ratio = 0.0;   // ln(sweep_high / sweep_low)
    CutFilterPair sidechain;
    double peak_decay = 0.0;  // per-sample multiplier, fixed 8 ms
    double attack_coefficient = 0.0;
    double release_coefficient = 0.0;
    double rms_coefficient = 0.0;
    double wet_trim = 1.0;     // linear
    double sensitivity = 1.0;  // linear
    SmoothedValue direction{};
    SmoothedValue listen{};
    float live_cutoff_left = 0.0f;  // Hz, of the last frame
    float live_cutoff_right = 0.0f;
    float sample_rate = 0.0f;
    bool wide_passes = false;  // the block forms' AVX2 passes (same bits)
};

// `values` holds the 18 values in descriptor order.
EnvelopeFilter prepare_envelope_filter(float sample_rate, std::span<const double> values);
void update_envelope_filter(EnvelopeFilter& node, std::span<const double> values);
std::pair<float, float> process_envelope_filter(EnvelopeFilter& node, float left, float right) noexcept;
// Frames in place as process_envelope_filter runs them one by one, with the
// same bits, while no update comes between them.
void process_envelope_filter_block(EnvelopeFilter& node, float* left, float* right, std::size_t frames) noexcept;
// Frames (x, x) into a node whose channels hold equal state, computed on
// the left channel; the right one's state is set equal to it after.
void process_envelope_filter_mono_block(EnvelopeFilter& node, std::span<float> samples) noexcept;
// Clears the running state and snaps every glide to its target.
void reset_envelope_filter(EnvelopeFilter& node);

// The sweep range (low Hz, high Hz) the envelope screen draws.
std::pair<double, double> envelope_preview(float sample_rate, double base_cutoff_hz, double span_octaves);

}  // namespace fx_core
