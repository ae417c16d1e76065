#pragma once
// Flanger: one short swept delay per channel with a low-passed feedback path,
// an optional polarity flip of the wet signal and a dry/wet mix.
#include <array>
#include <expected>
#include <utility>

#include "fx_core/filters.hpp"
#include "fx_core/history.hpp"
#include "fx_core/parameters.hpp"
#include "fx_core/storage.hpp"

namespace fx_core {

inline constexpr ParameterDescriptor FLANGER_DESCRIPTORS[] = {
    {"Modulation rate", "Hz", 0.02, 8.0, 0.24, 25.0, 25, false},
    {"Base delay", "ms", 0.4, 12.0, 3.8, 50.0, 29, false},
    {"Modulation depth", "ms", 0.0, 8.0, 2.9, 50.0, 36, false},
    {"Feedback", "linear", -0.95, 0.95, 0.5, 25.0, 6, false},
    {"Feedback lowpass", "Hz", 200.0, 172800.0, 7000.0, 25.0, 8, false},
    {"Right modulation phase", "°", 0.0, 180.0, 90.0, 25.0, 37, false},
    {"Invert wet signal", "boolean", 0.0, 1.0, 0.0, 15.0, 54, true},
    {"Dry/wet", "linear", 0.0, 1.0, 0.5, 15.0, 7, false},
};

using FlangerValues = std::array<double, 8>;

// Two 20 ms lines at the graph's rate.
struct FlangerStorage {
    HistoryLayout<2> layout;
    double sample_rate;
};

std::expected<FlangerStorage, HistoryLayoutError> flanger_storage(double sample_rate);

struct FlangerState {
    HistoryLine left;
    HistoryLine right;
    double sample_rate;
    float lowpass_left = 0.0f;
    float lowpass_right = 0.0f;
    double phase = 0.0;  // cycles, [0, 1)
    double sin_theta = 0.0;
    double cos_theta = 1.0;
    // rate Hz, base delay ms, depth ms, feedback, low-pass Hz, right phase °,
    // invert, dry/wet
    FlangerValues values{};
    float lowpass_coefficient = 1.0f;
};

FlangerState prepare_flanger(const FlangerStorage& storage, const FlangerValues& values);
void update_flanger(FlangerState& state, const FlangerValues& values);
std::pair<float, float> process_flanger(FlangerState& state, float left, float right) noexcept;
// Clears the lines, the feedback filters and the phase; values stay.
void reset_flanger(FlangerState& state);


}  // namespace fx_core
