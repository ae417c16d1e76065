#pragma once
// Pattern delay node: eight taps A–H on one stereo pair of lines at multiples
// of a base time (ms or a note division of the tempo), each with a level and
// a pan; one selectable tap feeds back through crossfeed, a low cut, a high
// cut and a soft limit. The tap mix passes a wet stage, is ducked by the
// input, trimmed and mixed with the dry signal. Tap times and the feedback
// tap change by 24 ms crossfades; coefficient inputs are looked at only every
// half millisecond, which keeps the per-frame cost flat under automation.
#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string_view>
#include <utility>

#include "fx_core/crossfade_head.hpp"
#include "fx_core/delay.hpp"
#include "fx_core/filters.hpp"
#include "fx_core/history.hpp"
#include "fx_core/parameters.hpp"
#include "fx_core/storage.hpp"

namespace fx_core {

struct PatternDivision {
    std::string_view label;
    double quarter_notes;  // 0 for free time: the base time in ms is used
};

inline constexpr PatternDivision PATTERN_DIVISIONS[] = {
    {"Free time", 0.0}, {"1/4", 1.0},    {"1/8D", 0.75},  {"1/4T", 0.6666666666666666},
    {"1/8", 0.5},       {"1/16D", 0.375}, {"1/8T", 0.3333333333333333}, {"1/16", 0.25},
};

inline constexpr ParameterDescriptor PATTERN_DELAY_DESCRIPTORS[] = {
    {"Dry/wet", "linear", 0.0, 1.0, 0.3, 18.0, 7, false},
    {"Base time", "ms", 20.0, 1500.0, 360.0, 0.0, 29, false},
    {"Timing division", "count", 0.0, 7.0, 0.0, 0.0, 123, true},
    {"Feedback", "linear", 0.0, 0.94, 0.28, 22.0, 6, false},
    {"Feedback tap", "count", 0.0, 7.0, 2.0, 0.0, 124, true},
    {"Crossfeed", "linear", 0.0, 1.0, 0.25, 22.0, 33, false},
    {"Feedback low cut", "Hz", 0.0, 1500.0, 90.0, 0.0, 125, false},
    {"Feedback high cut", "Hz", 0.0, 20000.0, 6600.0, 0.0, 8, false},
    {"Wet low cut", "Hz", 0.0, 1800.0, 70.0, 0.0, 34, false},
    {"Wet high cut", "Hz", 0.0, 20000.0, 0.0, 0.0, 35, false},
    {"Ducking depth", "dB", 0.0, 24.0, 3.0, 22.0, 38, false},
    {"Ducking recovery", "ms", 30.0, 1800.0, 190.0, 24.0, 39, false},
    {"Stereo width", "linear", 0.0, 2.0, 1.0, 0.0, 14, false},
    {"Wet trim", "dB", -18.0, 6.0, -1.5, 18.0, 3, false},
    {"A time factor", "×", 0.125, 4.0, 0.5, 0.0, 126, false},
    {"A level", "linear", 0.0, 1.0, 0.84, 18.0, 127, false},
    {"A pan", "linear", -1.0, 1.0, -0.6, 18.0, 128, false},
    {"B time factor", "×", 0.125, 4.0, 0.75, 0.0, 129, false},
    {"B level", "linear", 0.0, 1.0, 0.39, 18.0, 130, false},
    {"B pan", "linear", -1.0, 1.0, 0.65, 18.0, 131, false},
    {"C time factor", "×", 0.125, 4.0, 1.0, 0.0, 132, false},
    {"C level", "linear", 0.0, 1.0, 0.53, 18.0, 133, false},
    {"C pan", "linear", -1.0, 1.0, 0.0, 18.0, 134, false},
    {"D time factor", "×", 0.125, 4.0, 1.5, 0.0, 135, false},
    {"D level", "linear", 0.0, 1.0, 0.26, 18.0, 136, false},
    {"D pan", "linear", -1.0, 1.0, 0.8, 18.0, 137, false},
    {"E time factor", "×", 0.125, 4.0, 2.0, 0.0, 138, false},
    {"E level", "linear", 0.0, 1.0, 0.0, 18.0, 139, false},
    {"E pan", "linear", -1.0, 1.0, -0.7, 18.0, 140, false},
    {"F time factor", "×", 0.125, 4.0, 2.5, 0.0, 141, false},
    {"F level", "linear", 0.0, 1.0, 0.0, 18.0, 142, false},
    {"F pan", "linear", -1.0, 1.0, 0.65, 18.0, 143, false},
    {"G time factor", "×", 0.125, 4.0, 3.0, 0.0, 144, false},
    {"G level", "linear", 0.0, 1.0, 0.0, 18.0, 145, false},
    {"G pan", "linear", -1.0, 1.0, -0.45, 18.0, 146, false},
    {"H time factor", "×", 0.125, 4.0, 4.0, 0.0, 147, false},
    {"H level", "linear", 0.0, 1.0, 0.0, 18.0, 148, false},
    {"H pan", "linear", -1.0, 1.0, 0.35, 18.0, 149, false},
};

inline constexpr std::size_t PATTERN_DELAY_VALUE_COUNT = std::size(PATTERN_DELAY_DESCRIPTORS);
inline constexpr std::size_t PATTERN_TAPS = 8;

// Longest tap (4 × the longest base time).
inline constexpr double PATTERN_DELAY_LINE_MS = 6000.0;

struct PatternDelayStorage {
    HistoryLayout<2> layout;
    double sample_rate = 48000.0;
};

// Two lines of 6000 ms at the rate.
std::expected<PatternDelayStorage, HistoryLayoutError> pattern_delay_storage(double sample_rate);

// This frame's read of every tap: (current, target, weight) in frames.
using PatternTaps = std::array<CrossfadeRead, PATTERN_TAPS>;

struct PatternDelayState {
    std::array<CrossfadeHead, PATTERN_TAPS> tap_heads{};
    std::array<double, 8> coefficient_cache{};  // values 6..13 last looked at; NaN forces a look
    HistoryLine left_line;
    HistoryLine right_line;
    CrossfadeHead feedback_head{};  // tap indices 0..7
    std::array<double, PATTERN_DELAY_VALUE_COUNT> values{};
    double sample_rate = 48000.0;
    CutFilterPair feedback_filters;
    std::uint64_t control_countdown = 0;
    WetStage wet;
    float duck_envelope = 0.0f;
    float duck_attack = 1.0f;
    float duck_release = 1.0f;
    float duck_factor = 0.0f;
    float wet_trim = 1.0f;
    bool primed = false;
};

// Crossfaded cubic read of one tap.
float read_tap_cubic(const CrossfadeRead& tap, const HistoryLine& line);
// Crossfaded linear read of tap `index` (0 = A).
float read_tap_linear(const PatternTaps& taps, const HistoryLine& line, std::size_t index);
// The feedback read: the feedback head crossfades between two taps' linear reads.
float read_feedback_tap(const CrossfadeRead& head, const PatternTaps& taps, const HistoryLine& line);

// Lines zeroed; every coefficient is derived (snapping) on the first frame.
// Expects the 38 values in descriptor order.
PatternDelayState prepare_pattern_delay(const PatternDelayStorage& storage, std::span<const double> values);
// Stores the values as they are; process derives what depends on them.
void update_pattern_delay(PatternDelayState& state, std::span<const double, PATTERN_DELAY_VALUE_COUNT> values);
// Silent lines, filters and width snapped, coefficients looked at again on
// the next frame; the tap heads snap on the next frame.
void reset_pattern_delay(PatternDelayState& state);
std::pair<float, float> process_pattern_delay(PatternDelayState& state,
                                              float left, float right, double tempo_bpm) noexcept;

}  // namespace fx_core
