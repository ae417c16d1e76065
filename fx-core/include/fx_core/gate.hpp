#pragma once
// Downward dynamics that keep noise and bleed out of the bass signal:
//  - Expander: the graph's stereo expander node (filtered sidechain, blended
//    peak/RMS detector, hysteresis, hold, soft knee, attenuation limit,
//    stereo link, sidechain listening, dry/wet, optional lookahead). f64.
//  - SimpleExpander: the rack's mono block gate. f32.
#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <utility>
#include <vector>

#include "fx_core/filters.hpp"
#include "fx_core/parameters.hpp"

namespace fx_core {

// ---------------------------------------------------------------------------
// Expander node

inline constexpr ParameterDescriptor EXPANDER_DESCRIPTORS[] = {
    {"Threshold", "dBFS", -96.0, 0.0, -40.0, 12.0, 16, false},
    {"Expansion ratio", "ratio", 1.0, 20.0, 3.0, 12.0, 17, false},
    {"Knee", "dB", 0.0, 24.0, 6.0, 12.0, 20, false},
    {"Max attenuation", "dB", 0.0, 96.0, 30.0, 12.0, 45, false},
    {"Hysteresis", "dB", 0.0, 24.0, 4.0, 12.0, 102, false},
    {"Attack time", "ms", 0.0, 120.0, 0.8, 12.0, 18, false},
    {"Hold", "ms", 0.0, 1000.0, 25.0, 0.0, 64, false},
    {"Release time", "ms", 5.0, 2000.0, 90.0, 12.0, 19, false},
    {"Peak decay", "ms", 0.5, 180.0, 12.0, 12.0, 23, false},
    {"Peak/RMS blend", "linear", 0.0, 1.0, 0.25, 12.0, 63, false},
    {"RMS detector time", "ms", 0.5, 150.0, 10.0, 12.0, 46, false},
    {"Sidechain low cut", "Hz", 0.0, 18000.0, 80.0, 0.0, 34, false},
    {"Sidechain high cut", "Hz", 0.0, 20000.0, 0.0, 0.0, 35, false},
    {"Stereo link", "linear", 0.0, 1.0, 1.0, 12.0, 47, false},
    {"Listen to sidechain", "boolean", 0.0, 1.0, 0.0, 0.0, 48, true},
    {"Dry/wet", "linear", 0.0, 1.0, 1.0, 12.0, 7, false},
};

inline constexpr std::size_t EXPANDER_PARAMETER_COUNT = std::size(EXPANDER_DESCRIPTORS);

// Row indices of the value list.
namespace expander_param {
inline constexpr std::size_t THRESHOLD = 0;
inline constexpr std::size_t RATIO = 1;
inline constexpr std::size_t KNEE = 2;
inline constexpr std::size_t MAX_ATTENUATION = 3;
inline constexpr std::size_t HYSTERESIS = 4;
inline constexpr std::size_t ATTACK = 5;
inline constexpr std::size_t HOLD = 6;
inline constexpr std::size_t RELEASE = 7;
inline constexpr std::size_t PEAK_DECAY = 8;
inline constexpr std::size_t PEAK_RMS_BLEND = 9;
inline constexpr std::size_t RMS_TIME = 10;
inline constexpr std::size_t LOW_CUT = 11;
inline constexpr std::size_t HIGH_CUT = 12;
inline constexpr std::size_t STEREO_LINK = 13;
inline constexpr std::size_t LISTEN = 14;
inline constexpr std::size_t DRY_WET = 15;
}  // namespace expander_param

using ExpanderValues = std::span<const double, EXPANDER_PARAMETER_COUNT>;

struct ExpanderGainSettings {
    double threshold_db = -40.0;
    double hysteresis_db = 4.0;
    double ratio = 3.0;
    double knee_db = 6.0;
    double max_attenuation_db = 30.0;
    double attack_coefficient = 1.0;
    double release_coefficient = 1.0;
    std::uint64_t hold_samples = 0;
};

struct ExpanderGainState {
    std::uint64_t hold_counter = 0;
    double target_reduction = 0.0;    // dB
    double smoothed_reduction = 0.0;  // dB, the reduction applied
    bool open = false;
};

// One step of a gain computer for a detector level in dB.
void expander_gain_step(ExpanderGainState& state, double level_db, const ExpanderGainSettings& settings);

// Frames of delay for a lookahead choice 0..3: 0, 96, 240, 480 (at any rate).
// Choices outside the set mean no lookahead.
std::size_t lookahead_frames(std::uint8_t choice);

// Delays frames of four values (input left/right, sidechain left/right).
struct LookaheadDelay {
    using Frame = std::array<float, 4>;

    std::vector<float> buffer;  // 4 × frames, empty without lookahead
    std::size_t frames = 0;
    std::size_t write_index = 0;

    LookaheadDelay() = default;
    explicit LookaheadDelay(std::uint8_t choice);

    // Returns the frame pushed `frames` calls earlier (the same frame at 0).
    Frame process(const Frame& in) noexcept {
        if (frames == 0) return in;
        float* slot = buffer.data() + 4 * write_index;
        Frame out;
        for (std::size_t i = 0; i < 4; ++i) {
            out[i] = slot[i];
            slot[i] = in[i];
        }
        write_index = write_index + 1 == frames ? 0 : write_index + 1;
        return out;
    }
    void reset();
};

struct Expander {
    ExpanderGainState left;
    ExpanderGainState right;
    ExpanderGainState linked;
    LookaheadDelay lookahead;
    double sample_rate = 48000.0;
    CutFilterPair sidechain{48000.0};
    std::array<double, 2> peak{};         // per channel
    std::array<double, 2> mean_square{};  // per channel
    ExpanderGainSettings gain;
    double peak_decay_multiplier = 0.0;
    double rms_coefficient = 1.0;
    // Detector levels (floored at 1e-12) at or beyond which every gain
    // computer takes the same branches and results whatever the exact dB
    // value: fully open above, at the attenuation limit below. The log10 is
    // skipped there. NaN where no such level exists.
    double open_level = std::numeric_limits<double>::quiet_NaN();
    double limited_level = std::numeric_limits<double>::quiet_NaN();
    SmoothedValue listen;
    std::array<double, EXPANDER_PARAMETER_COUNT> parameters{};
    bool wide_passes = false;  // the mono block form's AVX2 pass (same bits)
};

Expander prepare_expander(float sample_rate, std::uint8_t lookahead_choice, ExpanderValues values);
// Clears detector, gain and lookahead state and snaps the sidechain filters
// and the listen amount to their targets; coefficients and values stay.
void reset_expander(Expander& node);
std::pair<float, float> process_expander(Expander& node, float left, float right) noexcept;
void update_expander(Expander& node, ExpanderValues values);
// process_expander over a block, in place, while no value changes.
void process_expander_block(Expander& node, float* left, float* right, std::size_t frames) noexcept;

// Mono form: the left output of process_expander(node, x, x) for a node
// whose channels hold equal state. It steps only the left detector and
// gain computer; mirror_expander_channels then copies them to the right and
// linked ones, after which the node is as process_expander would leave it.
float process_expander_mono(Expander& node, float x) noexcept;
// process_expander_mono over a block, in place, while no value changes.
void process_expander_mono_block(Expander& node, std::span<float> samples) noexcept;
void mirror_expander_channels(Expander& node) noexcept;

// ---------------------------------------------------------------------------
// Rack gate

struct SimpleExpanderSettings {
    float threshold_db = -50.0f;  // -120..0
    float hysteresis_db = 4.0f;   // 0..24
    float attack_ms = 1.0f;       // 0..100
    float hold_ms = 20.0f;        // 0..2000
    float release_ms = 80.0f;     // 0..5000
    float range_db = 80.0f;       // 0..120; 120 fades to silence
    float peak_decay_ms = 15.0f;  // 0.1..500
};

struct SimpleExpander {
    std::uint64_t hold_counter = 0;
    std::uint64_t hold_samples = 0;
    float sample_rate = 48000.0f;
    SimpleExpanderSettings settings;
    float envelope = 0.0f;
    float gain = 1.0f;
    float decay_multiplier = 0.0f;
    float attack_coefficient = 1.0f;
    float release_coefficient = 1.0f;
    float open_level = 0.0f;
    float close_level = 0.0f;
    float floor_gain = 0.0f;
    float fade_step = 0.0f;
    bool open = false;

    // The rate is raised to at least 1000 Hz (NaN gives 1000); default settings.
    explicit SimpleExpander(float sample_rate);

    // Clamps the caller's settings in place (non-finite fields take their
    // defaults), keeps a copy and recomputes every derived value.
    void configure(SimpleExpanderSettings& new_settings);
    // Gates a mono block in place.
    void process(std::span<float> samples) noexcept;
    void reset();
};

}  // namespace fx_core
