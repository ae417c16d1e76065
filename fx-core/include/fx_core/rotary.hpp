#pragma once
// Rotary speaker: a crossover feeds a drum (low) and a horn (high) rotor, each
// heard by two microphones through a delay that follows the rotating source's
// distance (Doppler) and a level that follows its orientation. The rotor
// angles are kept as sampled histories so the retarded-time solution sees the
// true past angle while a rotor accelerates.
#include <array>
#include <expected>
#include <utility>

#include "fx_core/filters.hpp"
#include "fx_core/history.hpp"
#include "fx_core/parameters.hpp"
#include "fx_core/storage.hpp"

namespace fx_core {

inline constexpr ParameterDescriptor ROTARY_DESCRIPTORS[] = {
    {"Rotor speed", "mode", 0.0, 2.0, 0.0, 0.0, 103, true},
    {"Drum / horn balance", "linear", -1.0, 1.0, 0.0, 16.0, 104, false},
    {"Doppler", "linear", 0.0, 1.0, 1.0, 25.0, 105, false},
    {"Dry/wet", "linear", 0.0, 1.0, 1.0, 18.0, 7, false},
    {"Horn slow speed", "Hz", 0.1, 2.5, 0.88, 0.0, 106, false},
    {"Horn fast speed", "Hz", 2.5, 12.0, 6.65, 0.0, 107, false},
    {"Horn acceleration", "ms", 30.0, 6000.0, 270.0, 0.0, 108, false},
    {"Horn deceleration", "ms", 30.0, 6000.0, 480.0, 0.0, 109, false},
    {"Drum slow speed", "Hz", 0.1, 2.5, 0.68, 0.0, 110, false},
    {"Drum fast speed", "Hz", 2.5, 12.0, 5.95, 0.0, 111, false},
    {"Drum acceleration", "ms", 30.0, 8000.0, 1250.0, 0.0, 112, false},
    {"Drum deceleration", "ms", 30.0, 8000.0, 1900.0, 0.0, 113, false},
    {"Cabinet crossover", "Hz", 250.0, 2400.0, 800.0, 18.0, 72, false},
    {"Mic distance", "m", 0.28, 2.4, 0.62, 38.0, 114, false},
    {"Mic angle", "degrees", 0.0, 180.0, 100.0, 24.0, 115, false},
    {"Directivity", "linear", 0.0, 1.0, 0.82, 20.0, 116, false},
    {"Cabinet high cut", "Hz", 1600.0, 20000.0, 14000.0, 18.0, 35, false},
    {"Wet trim", "dB", -18.0, 12.0, 0.0, 16.0, 3, false},
};

using RotaryValues = std::array<double, 18>;

inline constexpr double SPEED_OF_SOUND = 343.0;  // m/s

// Four lines long enough for 2.57 m of sound travel (the farthest microphone
// plus the horn radius); the node builds its band lines and its angle lines
// from it.
struct RotaryStorage {
    HistoryLayout<4> layout;
    double sample_rate;
};

std::expected<RotaryStorage, HistoryLayoutError> rotary_storage(double sample_rate);

struct RotaryChannel {
    HistoryLine drum;
    HistoryLine horn;
    Crossover crossover;
    float high_cut = 0.0f;
};

struct Rotor {
    HistoryLine cosine;
    HistoryLine sine;
    double phase = 0.0;  // cycles
    double speed = 0.0;  // Hz
    double target = 0.0;
    double acceleration = 1.0;
    double deceleration = 1.0;
    double radius;
    double directivity_floor;
    double direction;     // radians per cycle; the sign is the turning sense
    double phase_offset;  // cycles
};

struct Microphone {
    double x = 1.0;
    double y = 0.0;
};

struct RotaryState {
    RotaryChannel left;
    RotaryChannel right;
    Rotor drum;
    Rotor horn;
    Microphone left_mic;
    Microphone right_mic;
    RotaryValues values{};
    float sample_rate;
    float trim = 1.0f;
    float high_cut_coefficient = 1.0f;
};

RotaryState prepare_rotary(const RotaryStorage& storage, const RotaryValues& values);
void update_rotary(RotaryState& state, const RotaryValues& values);
std::pair<float, float> process_rotary(RotaryState& state, float left, float right) noexcept;
void reset_rotary(RotaryState& state);

struct RotorPath {
    double frames;  // path length
    double gain;    // directional gain, floor..1
};

// Retarded-time path from the rotor's source to a microphone at distance_m
// from the axis; k is frames per metre.
RotorPath rotor_path(const Rotor& rotor, Microphone mic, double distance_m, double k);

}  // namespace fx_core
