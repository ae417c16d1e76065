#pragma once
// Stereo room: predelay, four early taps per side, a three-stage allpass
// diffuser per side and an eight-line feedback delay network with a Hadamard
// matrix and two-band decay per line. Every length scales with the room size.
//
// The acoustic room runs the same frame on the same state with `mode` 1; the
// differing steps live beside the room's own and read the acoustic fields.
#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <utility>

#include "fx_core/crossfade_head.hpp"
#include "fx_core/history.hpp"
#include "fx_core/parameters.hpp"
#include "fx_core/storage.hpp"

namespace fx_core {

// Line lengths in milliseconds at size 1.
inline constexpr double ROOM_PREDELAY_MS = 250.0;
inline constexpr std::array<double, 2> ROOM_EARLY_LINE_MS = {54.6, 63.4};
inline constexpr std::array<double, 6> ROOM_DIFFUSER_MS = {2.31, 4.93, 8.17, 2.83, 5.59, 9.71};
inline constexpr std::array<double, 8> ROOM_TANK_MS = {21.48, 25.77, 31.23, 36.1, 41.65, 48.73, 55.9, 62.98};

// The room's storage plan: four layouts at one rate, the rate beside them.
struct RoomLayouts {
    HistoryLayout<2> predelay;
    HistoryLayout<2> early;
    HistoryLayout<6> diffuser;  // left three, then right three
    HistoryLayout<8> tank;      // 2·L + 2 ms each, room for size 2 plus 2 ms of modulation
    double sample_rate = 48000.0;
};

// The rate is the graph's, already checked to lie within 8000..384000.
std::expected<RoomLayouts, HistoryLayoutError> room_storage(double sample_rate);

// One tank line's three-band decay (acoustic room).
struct RoomBandRecord {
    float bass_state = 0.0f;
    float treble_state = 0.0f;
    float g_low = 0.0f;
    float g_mid = 0.0f;
    float g_high = 0.0f;
};

// Fields only the acoustic room (mode 1) uses.
struct AcousticRoomFields {
    CrossfadeHead predelay_head;  // frames
    CrossfadeHead size_head;      // size ratio
    std::array<RoomBandRecord, 8> bands{};
    double cached_ducking_depth = -1.0;
    double cached_ducking_recovery = -1.0;
    double bass_ratio = 1.0;
    double bass_crossover = 0.0;
    double sample_rate = 48000.0;
    float bass_coefficient = 0.0f;  // TPT one-pole: tan(πf/fs) / (1 + tan(πf/fs))
    float treble_coefficient = 0.0f;
    float reflection_width = 1.0f;
    float duck_envelope = 0.0f;
    float duck_attack = 0.0f;  // 6 ms
    float duck_release = 0.0f;
    float duck_factor = 0.0f;  // 10^(depth / 20) − 1
};

// (g_full − g_high, g_high): the low band's extra gain and the high band's.
struct RoomDecayGains {
    float difference = 0.0f;
    float high = 0.0f;
};

// Read positions that follow only the size, split once per size value (the
// room's glide moves it every frame, the acoustic crossfade holds two).
struct RoomSizeReads {
    std::uint64_t size_bits = 0;                    // the size's bit pattern
    bool valid = false;
    std::array<HistoryLine::CubicTap, 8> early{};  // left line's four taps, then the right's
    std::array<HistoryLine::CubicTap, 4> cross{};  // acoustic: the left's two (right line), the right's two
    std::array<double, 8> tank{};                   // room: size·base; acoustic: whole frames
    std::array<std::uint64_t, 8> tank_frames{};     // acoustic
};

struct RoomState {
    std::uint8_t mode = 0;  // 0 room, 1 acoustic room
    AcousticRoomFields acoustic;
    std::array<HistoryLine, 2> predelay_lines;
    std::array<HistoryLine, 2> early_lines;
    std::array<HistoryLine, 6> diffuser_lines;
    std::array<HistoryLine, 8> tank_lines;
    double sample_rate = 48000.0;
    std::array<double, 6> diffuser_delays{};  // frames
    std::array<HistoryLine::LinearTap, 6> diffuser_taps{};
    bool diffuser_split = false;  // every diffuser delay within the split reads' window
    std::array<double, 8> tank_base_delays{};  // frames at size 1
    double lfo_phase_1 = 0.0;  // cycles
    double lfo_phase_2 = 0.0;
    std::array<float, 2> low_cut_states{};
    std::array<float, 2> high_cut_states{};
    std::array<float, 8> crossover_states{};
    double current_predelay = 0.0;  // frames
    double current_size = 1.0;
    std::array<RoomDecayGains, 8> decay_gains{};
    std::array<double, 8> coefficient_cache{};
    std::uint64_t countdown = 0;
    std::uint64_t period = 0;  // frames between coefficient checks
    std::array<double, 13> values{};
    float low_cut_coefficient = 0.0f;  // 0 switches the input low cut off
    float high_cut_coefficient = 0.0f;
    float crossover_coefficient = 0.0f;
    std::array<RoomSizeReads, 2> size_reads{};
    std::uint8_t size_reads_last = 0;  // the entry found or filled last
    // The block form's passes in AVX2 lanes where the processor has them;
    // the same bits as the baseline's.
    bool wide_passes = false;

    // Zeroed lines from the plan; everything else is set by prepare_room.
    explicit RoomState(const RoomLayouts& layouts);
};

inline constexpr ParameterDescriptor ROOM_DESCRIPTORS[] = {
    {"Dry/wet", "linear", 0.0, 1.0, 0.25, 15.0, 7, false},
    {"Predelay", "ms", 0.0, 250.0, 16.0, 45.0, 13, false},
    {"Decay time (RT60)", "s", 0.15, 20.0, 2.1, 45.0, 40, false},
    {"Room size", "ratio", 0.5, 2.0, 1.0, 90.0, 41, false},
    {"Diffusion", "linear", 0.0, 1.0, 0.78, 30.0, 42, false},
    {"Early/late balance", "linear", 0.0, 1.0, 0.76, 25.0, 43, false},
    {"High-band decay ratio", "ratio", 0.1, 1.0, 0.48, 45.0, 44, false},
    {"Decay crossover", "Hz", 200.0, 172800.0, 3900.0, 45.0, 8, false},
    {"Wet low cut", "Hz", 0.0, 3000.0, 80.0, 25.0, 34, false},
    {"Wet high cut", "Hz", 200.0, 172800.0, 10500.0, 25.0, 35, false},
    {"Wet stereo width", "linear", 0.0, 2.0, 1.0, 15.0, 14, false},
    {"Modulation rate", "Hz", 0.02, 4.0, 0.62, 25.0, 25, false},
    {"Modulation depth", "ms", 0.0, 2.0, 0.15, 30.0, 36, false},
};

// A room in mode 0 with silent lines; the graph always passes 13 values.
RoomState prepare_room(const RoomLayouts& layouts, std::span<const double> values);
// The graph's update: the values are stored as they are; coefficients follow
// at the next check.
void update_room(RoomState& state, std::span<const double, 13> values) noexcept;
// Recomputes filter coefficients and decay gains when their inputs changed.
void derive_room_coefficients(RoomState& state) noexcept;
void reset_room(RoomState& state) noexcept;
// One stereo frame, in either mode.
std::pair<float, float> process_room(RoomState& state, float left, float right) noexcept;
// Frames in place, with the bits process_room gives them one by one.
void process_room_block(RoomState& state, float* left, float* right, std::size_t frames) noexcept;
// Asks for the block form's AVX2 passes or the baseline ones; false when
// AVX2 was asked for and the processor lacks it (the baseline ones stay).
bool use_wide_room_passes(RoomState& state, bool wide) noexcept;

}  // namespace fx_core
