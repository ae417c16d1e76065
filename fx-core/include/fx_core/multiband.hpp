#pragma once
// Three-band stereo compressor: each channel is split into low, mid and high
// bands, each band is compressed by its own studio compressor and the bands
// are summed back. A band's reduction cap limits its compressor and also
// floors its gain; a cap of 0 switches the band's compression off.
#include <array>
#include <cstddef>
#include <span>
#include <utility>

#include "fx_core/compressor.hpp"
#include "fx_core/filters.hpp"
#include "fx_core/parameters.hpp"

namespace fx_core {

inline constexpr ParameterDescriptor MULTIBAND_DESCRIPTORS[] = {
    {"Low crossover", "Hz", 30.0, 18000.0, 180.0, 24.0, 72, false},
    {"High crossover", "Hz", 80.0, 20000.0, 2800.0, 24.0, 73, false},
    {"Parallel mix", "linear", 0.0, 1.0, 1.0, 12.0, 7, false},
    {"Stereo link", "linear", 0.0, 1.0, 1.0, 12.0, 47, false},
    {"Solo band", "band", 0.0, 3.0, 0.0, 0.0, 74, true},
    {"Low threshold", "dBFS", -80.0, 0.0, -24.0, 12.0, 75, false},
    {"Low ratio", "ratio", 1.0, 20.0, 2.5, 12.0, 76, false},
    {"Low attack", "ms", 0.1, 250.0, 24.0, 12.0, 77, false},
    {"Low release", "ms", 5.0, 2500.0, 160.0, 12.0, 78, false},
    {"Low knee", "dB", 0.0, 24.0, 6.0, 12.0, 79, false},
    {"Low reduction cap", "dB", 0.0, 36.0, 12.0, 12.0, 80, false},
    {"Low makeup", "dB", -18.0, 18.0, 0.0, 12.0, 81, false},
    {"Low RMS blend", "linear", 0.0, 1.0, 0.8, 12.0, 82, false},
    {"Low RMS time", "ms", 0.5, 100.0, 18.0, 12.0, 83, false},
    {"Mid threshold", "dBFS", -80.0, 0.0, -22.0, 12.0, 84, false},
    {"Mid ratio", "ratio", 1.0, 20.0, 2.0, 12.0, 85, false},
    {"Mid attack", "ms", 0.1, 250.0, 12.0, 12.0, 86, false},
    {"Mid release", "ms", 5.0, 2500.0, 110.0, 12.0, 87, false},
    {"Mid knee", "dB", 0.0, 24.0, 6.0, 12.0, 88, false},
    {"Mid reduction cap", "dB", 0.0, 36.0, 12.0, 12.0, 89, false},
    {"Mid makeup", "dB", -18.0, 18.0, 0.0, 12.0, 90, false},
    {"Mid RMS blend", "linear", 0.0, 1.0, 0.8, 12.0, 91, false},
    {"Mid RMS time", "ms", 0.5, 100.0, 12.0, 12.0, 92, false},
    {"High threshold", "dBFS", -80.0, 0.0, -26.0, 12.0, 93, false},
    {"High ratio", "ratio", 1.0, 20.0, 2.5, 12.0, 94, false},
    {"High attack", "ms", 0.1, 250.0, 4.0, 12.0, 95, false},
    {"High release", "ms", 5.0, 2500.0, 75.0, 12.0, 96, false},
    {"High knee", "dB", 0.0, 24.0, 6.0, 12.0, 97, false},
    {"High reduction cap", "dB", 0.0, 36.0, 12.0, 12.0, 98, false},
    {"High makeup", "dB", -18.0, 18.0, 0.0, 12.0, 99, false},
    {"High RMS blend", "linear", 0.0, 1.0, 0.65, 12.0, 100, false},
    {"High RMS time", "ms", 0.5, 100.0, 6.0, 12.0, 101, false},
};

inline constexpr std::size_t MULTIBAND_VALUE_COUNT = std::size(MULTIBAND_DESCRIPTORS);

struct MultibandBand {
    StudioCompressor compressor;
    float floor = 1.0f;  // linear, 10^((makeup - cap)/20)
    float cap = 0.0f;     // dB the floor was computed from
    float makeup = 0.0f;  // dB the floor was computed from
};

struct Multiband {
    std::array<MultibandBand, 3> bands;  // low, mid, high
    double low_crossover;               // applied pair, Hz
    double high_crossover;
    ThreeBandSplit split_left;
    ThreeBandSplit split_right;
    double parallel_mix = 1.0;
    unsigned solo = 0;  // 0 all bands, 1 low, 2 mid, 3 high
    std::array<SmoothedValue, 3> weights;
    std::array<double, MULTIBAND_VALUE_COUNT> values{};  // last applied, descriptor order
    float sample_rate;
};

// `values` holds the 32 values in descriptor order.
Multiband prepare_multiband(float sample_rate, std::span<const double> values);
void reset_multiband(Multiband& node);
std::pair<float, float> process_multiband(Multiband& node, float left, float right) noexcept;
void update_multiband(Multiband& node, std::span<const double> values);

inline constexpr std::size_t MULTIBAND_LATENCY = 0;

}  // namespace fx_core
