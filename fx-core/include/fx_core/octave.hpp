#pragma once
// Monophonic octave voices. A pitch tracker follows the bass note on a
// decimated, band-limited copy of the input (sliding-window normalised
// autocorrelation at about 3 kHz); accepted pitches drive three phase-locked
// oscillators one octave down, two octaves down and one octave up, under an
// envelope that follows the input level. The voices are added to the scaled
// dry signal.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>

#include "fx_core/filters.hpp"
#include "fx_core/parameters.hpp"

namespace fx_core {

inline constexpr ParameterDescriptor OCTAVE_DESCRIPTORS[] = {
    {"Dry level", "linear", 0.0, 1.5, 1.0, 8.0, 171, false},
    {"One octave down", "linear", 0.0, 1.5, 0.55, 8.0, 172, false},
    {"Two octaves down", "linear", 0.0, 1.5, 0.2, 8.0, 173, false},
    {"One octave up", "linear", 0.0, 1.5, 0.0, 8.0, 174, false},
    {"Sub color", "linear", 0.0, 1.0, 0.28, 12.0, 175, false},
    {"Upper color", "linear", 0.0, 1.0, 0.38, 12.0, 176, false},
    {"Subsonic cut", "Hz", 0.0, 60.0, 18.0, 18.0, 177, false},
    {"Voice cutoff", "Hz", 80.0, 8000.0, 2400.0, 18.0, 178, false},
    {"Tracking low", "Hz", 24.0, 210.0, 27.0, 14.0, 179, false},
    {"Tracking high", "Hz", 65.0, 440.0, 350.0, 14.0, 180, false},
    {"Lock confidence", "linear", 0.6, 0.98, 0.88, 14.0, 181, false},
    {"Note floor", "dBFS", -75.0, -12.0, -48.0, 14.0, 182, false},
    {"Attack time", "ms", 1.0, 120.0, 8.0, 12.0, 18, false},
    {"Release time", "ms", 10.0, 750.0, 100.0, 12.0, 19, false},
    {"Pitch glide", "ms", 0.0, 140.0, 14.0, 12.0, 183, false},
};

inline constexpr std::size_t OCTAVE_VALUE_COUNT = std::size(OCTAVE_DESCRIPTORS);

namespace octave_param {
inline constexpr std::size_t DRY_LEVEL = 0;
inline constexpr std::size_t OCTAVE_DOWN = 1;
inline constexpr std::size_t TWO_OCTAVES_DOWN = 2;
inline constexpr std::size_t OCTAVE_UP = 3;
inline constexpr std::size_t SUB_COLOR = 4;
inline constexpr std::size_t UPPER_COLOR = 5;
inline constexpr std::size_t SUBSONIC_CUT = 6;
inline constexpr std::size_t VOICE_CUTOFF = 7;
inline constexpr std::size_t TRACKING_LOW = 8;
inline constexpr std::size_t TRACKING_HIGH = 9;
inline constexpr std::size_t LOCK_CONFIDENCE = 10;
inline constexpr std::size_t NOTE_FLOOR = 11;
inline constexpr std::size_t ATTACK_TIME = 12;
inline constexpr std::size_t RELEASE_TIME = 13;
inline constexpr std::size_t PITCH_GLIDE = 14;
}  // namespace octave_param

// What one detector step reports.
struct OctaveDetection {
    enum class Kind : std::uint8_t {
        NoAnalysis,  // this frame ran no analysis
        Unpitched,   // analysed, no pitch found
        Pitch,
    };
    Kind kind = Kind::NoAnalysis;
    double frequency = 0.0;  // Hz, for Kind::Pitch
    double clarity = 0.0;
};

struct OctaveDetector {
    static constexpr std::size_t RING_FRAMES = 512;
    static constexpr std::size_t LAG_SUMS = 276;
    static constexpr std::size_t BAND_SECTIONS = 4;

    // The filtered frames at the analysis rate, newest at `head`, each
    // written twice (at head and head + RING_FRAMES), so that the frames up to
    // RING_FRAMES − 1 back from the newest lie in one run, oldest last.
    std::array<double, 2 * RING_FRAMES> history_left{};
    std::array<double, 2 * RING_FRAMES> history_right{};
    // Each frame's left² + right², laid out as the frames are: the lagged
    // energy's terms, squared once as the frame arrives.
    std::array<double, 2 * RING_FRAMES> history_squares{};
    std::size_t head = 0;
    std::array<StateVariableFilter, BAND_SECTIONS> band_left;
    std::array<StateVariableFilter, BAND_SECTIONS> band_right;
    // Each summed over both channels and over the window, lag τ at τ − 1,
    // so that the passes over them start on a cache line.
    alignas(64) std::array<double, LAG_SUMS> lag_cross{};   // Σ x[n]·x[n−τ]
    alignas(64) std::array<double, LAG_SUMS> lag_energy{};  // Σ x[n]²
    // Σ x[n−τ]² is lag 1's sum τ − 1 analysed frames back: each frame's sum
    // of lag 1, laid out as the history is, lag τ at head + τ − 1.
    std::array<double, 2 * RING_FRAMES> history_lagged{};
    StateVariableFilter input_left;
    StateVariableFilter input_right;
    std::uint64_t frames_filled = 0;
    std::uint64_t decimation_counter = 1;
    std::uint64_t hop_counter = 1;
    std::uint64_t window = 1;       // frames at the analysis rate
    std::uint64_t decimation = 1;   // d
    std::uint64_t hop = 1;          // frames at the analysis rate
    double rate = 48000.0;          // analysis rate
    std::uint64_t maximum_lag = 1;
    bool wide_passes = false;  // AVX2 passes of the lag sums and the block form (same bits)
    // With wide_passes, the mono lag sums and the block form in AVX-512 (F, DQ
    // and VL; same bits).
    bool widest_passes = false;

    explicit OctaveDetector(float sample_rate);

    // One input frame at the full sample rate; analyses on every hop of
    // decimated frames with `tracking_high` as the upper end of the range.
    OctaveDetection step(double left, double right, double tracking_high);
    // step(x, x) while both channels' filters and history are equal, on the
    // left channel's filters; the right ones fall behind until mirrored.
    OctaveDetection step_mono(double x, double tracking_high);
    // step_mono's second half, for a block form that filters a run of frames
    // (on the left channel's filters) before it takes them. Inline, so that a
    // frame between decimated ones costs its block loop only a count.
    OctaveDetection take_mono(double filtered, double tracking_high) {
        return skips_frame() ? OctaveDetection{} : take_decimated_mono(filtered, tracking_high);
    }
    // take_mono for the AVX-512 block form, which takes the lag terms' pass
    // into its own code.
    OctaveDetection take_mono_widest(double filtered, double tracking_high) {
        return skips_frame() ? OctaveDetection{} : take_decimated_widest(filtered, tracking_high);
    }
    // The peak search over the current lag sums.
    OctaveDetection analyse(double tracking_high) const;

private:
    // Counts down a frame between decimated ones; false on a decimated frame.
    bool skips_frame() {
        if (decimation_counter > 1) {
            --decimation_counter;
            return true;
        }
        return false;
    }
    OctaveDetection take_decimated_mono(double filtered, double tracking_high);
    OctaveDetection take_decimated_widest(double filtered, double tracking_high);
    // The decimation, history and lag sums of one filtered frame; Widest runs
    // the mono lag terms in AVX-512 without a choice, for the AVX-512 chunk.
    template <bool Mono, bool Widest = false>
    OctaveDetection take(double l, double r, double tracking_high);
    // analyse; Widest finds the peaks' candidates by lanes, for a caller
    // built for AVX-512.
    template <bool Widest>
    OctaveDetection analyse_with(double tracking_high) const;
};

// Clears the history, the lag sums and every filter's state.
void reset_octave(OctaveDetector& detector);

struct Octave {
    bool lock = false;  // the last analysis gave an accepted detection
    double last_frequency = 0.0;  // last accepted detection
    double last_clarity = 0.0;
    OctaveDetector detector;
    float tracked_pitch = 0.0f;  // Hz, 0 = no note
    float tracked_clarity = 0.0f;
    std::array<double, OCTAVE_VALUE_COUNT> parameters{};  // last applied, descriptor order
    double master_phase = 0.0;  // phase of the two-octaves-down voice, 0..1
    float subsonic_first = 0.0f;
    float subsonic_second = 0.0f;
    double attack_coefficient = 1.0;
    double release_coefficient = 1.0;
    double glide_coefficient = 1.0;
    double power_coefficient = 1.0;
    double note_floor = 0.0;  // linear
    double power = 0.0;       // smoothed max(left², right²)
    double glided_pitch = 0.0;
    double voice_envelope = 0.0;
    float sample_rate = 48000.0f;
    float voice_lowpass_state = 0.0f;
    float voice_lowpass_coefficient = 1.0f;
    float subsonic_coefficient = 0.0f;  // 0: subsonic cut off
    double full_fifth = 0.0;  // Hz: the highest voice frequency whose fifth harmonic has its full weight

    explicit Octave(float sample_rate);
};

// `values` holds the 15 values in descriptor order.
Octave prepare_octave(float sample_rate, std::span<const double> values);
void update_octave(Octave& node, std::span<const double> values);
std::pair<float, float> process_octave(Octave& node, float left, float right) noexcept;
// Frames (x, x) in place into a node whose channels hold equal state, as
// process_octave runs them one by one, with the same bits; the right
// channel's state is set equal to the left's after.
void process_octave_mono_block(Octave& node, std::span<float> samples) noexcept;
// process_octave_mono_block between two guards, in its own passes: each
// input made finite (else +0), held to ±1e6 and −0 turned +0, each output
// made finite (else 0) and held to ±1e6, and written to `copy` too unless it
// is null.
void process_octave_held_block(Octave& node, std::span<float> samples, float* copy) noexcept;
// The detector's reset, then the node's running state cleared.
void reset_octave(Octave& node);
// Acceptance of one detector report against the node's tracking settings at
// input level `level` (linear peak): adopts, holds or clears the tracked pitch.
void apply_octave_detection(Octave& node, const OctaveDetection& detection, double level);

}  // namespace fx_core
