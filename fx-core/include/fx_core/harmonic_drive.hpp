#pragma once
// The "harmonic drive" studio node: a three-band stereo saturator. Each band
// is driven through its own 4× oversampled curve (crossfaded on a change of
// curve), blended with its dry band by a drive mix that transient protection
// lowers on attacks, levelled, and summed back with a parallel mix. The dry
// bands are delayed 42 samples to line up with the oversampled path.
#include <array>
#include <cstddef>
#include <span>
#include <utility>

#include "fx_core/filters.hpp"
#include "fx_core/oversample.hpp"
#include "fx_core/parameters.hpp"

namespace fx_core {

inline constexpr std::size_t HARMONIC_DRIVE_VALUE_COUNT = 21;
inline constexpr std::size_t HARMONIC_DRIVE_LATENCY = 42;

inline constexpr ParameterDescriptor HARMONIC_DRIVE_DESCRIPTORS[] = {
    {"Low crossover", "Hz", 30.0, 18000.0, 180.0, 24.0, 72, false},
    {"High crossover", "Hz", 80.0, 20000.0, 2800.0, 24.0, 73, false},
    {"Parallel mix", "linear", 0.0, 1.0, 1.0, 12.0, 7, false},
    {"Output gain", "dB", -18.0, 18.0, 0.0, 12.0, 3, false},
    {"Drive compensation", "linear", 0.0, 1.0, 0.55, 18.0, 57, false},
    {"Drive monitor", "choice", 0.0, 4.0, 0.0, 0.0, 150, true},
    {"Low drive", "dB", 0.0, 36.0, 3.0, 14.0, 151, false},
    {"Low drive curve", "choice", 0.0, 2.0, 0.0, 0.0, 152, true},
    {"Low drive mix", "linear", 0.0, 1.0, 0.22, 12.0, 153, false},
    {"Low band level", "dB", -18.0, 18.0, 0.0, 12.0, 154, false},
    {"Low transient protection", "linear", 0.0, 1.0, 0.3, 16.0, 155, false},
    {"Mid drive", "dB", 0.0, 36.0, 8.0, 14.0, 156, false},
    {"Mid drive curve", "choice", 0.0, 2.0, 1.0, 0.0, 157, true},
    {"Mid drive mix", "linear", 0.0, 1.0, 0.45, 12.0, 158, false},
    {"Mid band level", "dB", -18.0, 18.0, 0.0, 12.0, 159, false},
    {"Mid transient protection", "linear", 0.0, 1.0, 0.4, 16.0, 160, false},
    {"High drive", "dB", 0.0, 36.0, 4.0, 14.0, 161, false},
    {"High drive curve", "choice", 0.0, 2.0, 2.0, 0.0, 162, true},
    {"High drive mix", "linear", 0.0, 1.0, 0.2, 12.0, 163, false},
    {"High band level", "dB", -18.0, 18.0, 0.0, 12.0, 164, false},
    {"High transient protection", "linear", 0.0, 1.0, 0.2, 16.0, 165, false},
};

// Monitor choices: 0 full output, 1 only what the drive adds, 2/3/4 the low,
// mid or high band alone.
inline constexpr std::size_t HARMONIC_DRIVE_MONITORS = 5;
inline constexpr std::size_t HARMONIC_DRIVE_CURVES = 3;

// The three band curves on v = (4× sample)·drive gain.
float harmonic_curve(unsigned curve, float v);

struct HarmonicDriveBand {
    std::array<Oversampler, 2> oversamplers{Oversampler{2, Oversampler::PER_SAMPLE_ONLY},
                                            Oversampler{2, Oversampler::PER_SAMPLE_ONLY}};
    std::array<std::array<float, 2>, HARMONIC_DRIVE_LATENCY> dry{};
    std::array<float, HARMONIC_DRIVE_LATENCY> transient{};
    std::array<SmoothedValue, HARMONIC_DRIVE_CURVES> curve_weights{};
    unsigned curve = 0;
    std::array<float, 2> dc_state{};
    float drive_db = 0.0f;
    float drive_gain = 1.0f;
    float compensation_gain = 1.0f;
    float drive_mix = 0.0f;
    float level_gain = 1.0f;
    float protection = 0.0f;
    float fast = 0.0f;
    float slow = 0.0f;
    float fast_coefficient = 1.0f;
    float slow_coefficient = 1.0f;
    float dc_coefficient = 0.0f;
};

using HarmonicDriveValues = std::span<const double, HARMONIC_DRIVE_VALUE_COUNT>;

struct HarmonicDrive {
    std::array<HarmonicDriveBand, 3> bands;  // low, mid, high
    std::pair<double, double> crossovers;    // applied (low, high) Hz
    std::array<ThreeBandSplit, 2> splits;    // left, right
    std::array<SmoothedValue, HARMONIC_DRIVE_MONITORS> monitor_weights{};
    std::size_t position = 0;
    std::array<double, HARMONIC_DRIVE_VALUE_COUNT> applied{};
    float sample_rate = 48000.0f;
    float parallel_mix = 1.0f;
    float output_gain = 1.0f;
};

HarmonicDrive prepare_harmonic_drive(float sample_rate, HarmonicDriveValues values);
void reset_harmonic_drive(HarmonicDrive& node);
std::pair<float, float> process_harmonic_drive(HarmonicDrive& node, float left, float right) noexcept;
void update_harmonic_drive(HarmonicDrive& node, HarmonicDriveValues values);

}  // namespace fx_core
