#pragma once
// Stereo detune: two delayed, slightly pitch-shifted and panned voices added
// to the dry signal. Each voice's read head glides through its history line
// at the speed of the wanted pitch ratio and, once it has slid too far, jumps
// back to a position found by a short correlation search and crossfades.
#include <array>
#include <cstdint>
#include <expected>
#include <utility>

#include "fx_core/filters.hpp"
#include "fx_core/history.hpp"
#include "fx_core/parameters.hpp"
#include "fx_core/storage.hpp"

namespace fx_core {

inline constexpr ParameterDescriptor STEREO_DETUNE_DESCRIPTORS[] = {
    {"Dry level", "linear", 0.0, 1.5, 1.0, 12.0, 184, false},
    {"Wet level", "linear", 0.0, 1.5, 1.0, 12.0, 185, false},
    {"Voice A detune", "cent", -50.0, 50.0, -9.0, 16.0, 186, false},
    {"Voice B detune", "cent", -50.0, 50.0, 12.0, 16.0, 187, false},
    {"Voice A delay", "ms", 6.0, 120.0, 17.0, 0.0, 188, false},
    {"Voice A level", "linear", 0.0, 1.0, 0.28, 12.0, 189, false},
    {"Voice A pan", "linear", -1.0, 1.0, -0.84, 12.0, 190, false},
    {"Voice B delay", "ms", 6.0, 120.0, 28.0, 0.0, 191, false},
    {"Voice B level", "linear", 0.0, 1.0, 0.28, 12.0, 192, false},
    {"Voice B pan", "linear", -1.0, 1.0, 0.84, 12.0, 193, false},
    {"Wet low cut", "Hz", 0.0, 900.0, 130.0, 20.0, 34, false},
    {"Wet high cut", "Hz", 1200.0, 18000.0, 8800.0, 20.0, 35, false},
    {"Drift depth", "cent", 0.0, 12.0, 1.5, 18.0, 194, false},
    {"Drift rate", "Hz", 0.05, 2.5, 0.31, 18.0, 25, false},
    {"Transient protection", "linear", 0.0, 1.0, 0.45, 18.0, 195, false},
    {"Transient recovery", "ms", 12.0, 240.0, 68.0, 18.0, 39, false},
    {"Voice input", "index", 0.0, 1.0, 0.0, 0.0, 196, true},
};

using StereoDetuneValues = std::array<double, 17>;

// Two 147 ms lines: the longest delay, the largest jump and the correlation
// window all fit.
struct StereoDetuneStorage {
    HistoryLayout<2> layout;
    double sample_rate;
};

std::expected<StereoDetuneStorage, HistoryLayoutError> stereo_detune_storage(double sample_rate);

struct DetuneVoice {
    std::uint64_t splicing = 0;
    double old_position = 0.0;  // frames; the head fading out
    std::uint64_t splice_length = 0;
    std::uint64_t splice_counter = 0;
    double base_delay = 0.0;  // frames
    double offset = 0.0;      // frames; the head reads at base + offset
    float pan_left = 0.0f;
    float pan_right = 0.0f;
    double ratio = 1.0;
    double drift_phase = 0.0;  // cycles
    float transient_peak = 0.0f;
    float transient_envelope = 0.0f;
    float duck = 0.0f;
};

struct DetuneInputFilters {
    double low_cut = 0.0;  // Hz; 0 skips the high-pass
    StateVariableFilter low;
    StateVariableFilter high;
};

struct StereoDetuneState {
    std::array<DetuneVoice, 2> voices;  // A, B
    HistoryLine left;
    HistoryLine right;
    std::array<DetuneInputFilters, 2> filters;
    StereoDetuneValues values{};
    float sample_rate;
    float voice_input_blend = 0.0f;
    float c5 = 1.0f, c7 = 1.0f, c36 = 1.0f;
    float recovery = 1.0f;
};

StereoDetuneState prepare_stereo_detune(const StereoDetuneStorage& storage, const StereoDetuneValues& values);
void update_stereo_detune(StereoDetuneState& state, const StereoDetuneValues& values);
std::pair<float, float> process_stereo_detune(StereoDetuneState& state, float left, float right) noexcept;
void reset_stereo_detune(StereoDetuneState& state);

// Cubic read on the voice's own line (A left, B right), blended toward the
// other line by half the voice-input blend.
float read_voice_input(const StereoDetuneState& state, std::size_t voice, double position);

// The splice landing point in lo..hi best matching the 8 ms behind the
// current head, pulled slightly toward the target; the target itself on
// silence.
double find_splice_position(const StereoDetuneState& state, std::size_t voice, double current, double lo, double hi,
                            double target);

}  // namespace fx_core
