#pragma once
// Resonance suppressor. A background analyser takes a Hann-windowed FFT of
// the (band-limited, decimated) stereo signal every quarter window, spread
// over many samples, and finds up to four narrow peaks that stand out from
// their neighbourhood. Four notch bands follow them: a band deepens only after
// its peak has persisted, glides to the peak's frequency and releases when the
// peak goes away. A parallel mix and a difference-listen switch decide what
// is heard.
#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "fft_core/prepared_fft.hpp"
#include "fx_core/filters.hpp"
#include "fx_core/parameters.hpp"
#include "fx_core/storage.hpp"

namespace fx_core {

inline constexpr ParameterDescriptor RESONANCE_DESCRIPTORS[] = {
    {"Detection low", "Hz", 90.0, 10000.0, 1400.0, 24.0, 166, false},
    {"Detection high", "Hz", 300.0, 12500.0, 5800.0, 24.0, 167, false},
    {"Maximum cut", "dB", 0.0, 18.0, 10.0, 10.0, 45, false},
    {"Peak prominence", "dB", 3.0, 30.0, 9.0, 14.0, 168, false},
    {"Detector floor", "dBFS", -75.0, -12.0, -48.0, 14.0, 16, false},
    {"Notch Q", "Q", 3.0, 26.0, 14.0, 18.0, 4, false},
    {"Peak persistence", "ms", 0.0, 100.0, 18.0, 14.0, 169, false},
    {"Attack", "ms", 1.0, 120.0, 7.0, 18.0, 18, false},
    {"Release", "ms", 8.0, 1200.0, 100.0, 18.0, 19, false},
    {"Parallel mix", "linear", 0.0, 1.0, 1.0, 12.0, 7, false},
    {"Difference listen", "boolean", 0.0, 1.0, 0.0, 0.0, 170, true},
};

inline constexpr std::size_t RESONANCE_VALUE_COUNT = std::size(RESONANCE_DESCRIPTORS);

namespace resonance_param {
inline constexpr std::size_t DETECTION_LOW = 0;
inline constexpr std::size_t DETECTION_HIGH = 1;
inline constexpr std::size_t MAXIMUM_CUT = 2;
inline constexpr std::size_t PROMINENCE = 3;
inline constexpr std::size_t DETECTOR_FLOOR = 4;
inline constexpr std::size_t NOTCH_Q = 5;
inline constexpr std::size_t PERSISTENCE = 6;
inline constexpr std::size_t ATTACK = 7;
inline constexpr std::size_t RELEASE = 8;
inline constexpr std::size_t PARALLEL_MIX = 9;
inline constexpr std::size_t DIFFERENCE_LISTEN = 10;
}  // namespace resonance_param

// Size of the analysis at one sample rate, fixed by storage planning.
struct ResonanceAnalysisPlan {
    double analysis_rate = 48000.0;
    std::uint64_t decimation = 1;  // d
    std::uint64_t fft_size = 2048;  // n, a power of two
    float sample_rate = 48000.0f;
};

// The plan for a sample rate: the analysis runs at no more than 36 kHz with
// bins of at most 38 Hz.
ResonanceAnalysisPlan resonance_analysis_plan(float sample_rate);

// Everything a node built from the plan owns: its state record and every
// analyser buffer, in bytes and heap blocks.
std::expected<StorageSize, HistoryLayoutError> resonance_storage(const ResonanceAnalysisPlan& plan);

struct ResonancePeak {
    double frequency = 0.0;  // Hz
    double depth = 0.0;      // dB of cut; 0 is an empty slot
};

using ResonancePeaks = std::array<ResonancePeak, 4>;

struct ResonanceDetectionSettings {
    double low_hz = 0.0;
    double high_hz = 0.0;
    double prominence_db = 0.0;
    double floor_db = 0.0;  // dBFS
    double maximum_cut_db = 0.0;
    double q = 1.0;  // notch Q
};

// Up to four peaks of a power spectrum (n/2 + 1 bins, a sine of amplitude a
// reads a²) with its prefix sums (n/2 + 2 entries, starting at 0).
ResonancePeaks find_resonance_peaks(std::span<const double> spectrum, std::span<const double> prefix,
                                    double bin_width_hz, const ResonanceDetectionSettings& settings);

struct ResonanceAnalyzer {
    enum class State : std::uint8_t { Idle = 0, Gathering = 1, Transforming = 2 };
    static constexpr std::size_t BAND_SECTIONS = 6;
    static constexpr std::size_t GATHER_FRAMES = 32;
    static constexpr std::size_t FFT_BUDGET = 128;

    struct Frame {
        float left = 0.0f;
        float right = 0.0f;
    };

    State state = State::Idle;
    std::uint64_t gather_start = 0;
    std::uint64_t gather_position = 0;
    fft_core::FftCursor cursor{};
    fft_core::PreparedFft fft;
    std::vector<Frame> ring;     // 2n frames
    std::vector<float> window;   // n, periodic Hann
    std::vector<float> real;     // n
    std::vector<float> imag;     // n
    std::vector<double> spectrum;  // n/2 + 1
    std::vector<double> prefix;    // n/2 + 2
    ResonanceAnalysisPlan plan;
    std::array<StateVariableFilter, BAND_SECTIONS> band_left;
    std::array<StateVariableFilter, BAND_SECTIONS> band_right;
    std::uint64_t write_index = 0;
    std::uint64_t decimation_count = 0;
    std::uint64_t hop_counter = 0;

    explicit ResonanceAnalyzer(const ResonanceAnalysisPlan& plan);

    // One frame at the sample rate; the peaks found with `settings` when an
    // analysis finished on this frame.
    std::optional<ResonancePeaks> feed(float left, float right, const ResonanceDetectionSettings& settings);
    void reset();
    double bin_width() const { return plan.analysis_rate / static_cast<double>(plan.fft_size); }
};

struct NotchBand {
    StateVariableFilter left;
    StateVariableFilter right;
    double current_frequency = 0.0;
    double target_frequency = 0.0;  // 0: the band is free
    double current_depth = 0.0;     // fraction of the band-pass subtracted, 0..1
    double target_depth = 0.0;
    double persistence = 0.0;  // ms, at most 500
    bool tracking = false;     // follows a peak
    bool released = false;     // picked to make room: releases fast

    explicit NotchBand(float sample_rate) : left(sample_rate), right(sample_rate) {}
};

struct ResonanceSuppressor {
    ResonanceAnalyzer analyzer;
    std::array<NotchBand, 4> bands;
    ResonanceDetectionSettings detection{};
    double attack_coefficient = 1.0;
    double release_coefficient = 1.0;
    double fast_release_coefficient = 1.0;
    double glide_coefficient = 1.0;
    double parallel_mix = 1.0;
    SmoothedValue listen;
    double persistence_threshold = 0.0;  // ms
    std::uint64_t frame_counter = 0;     // 0..7
    std::array<double, RESONANCE_VALUE_COUNT> parameters{};  // last applied, descriptor order
    float sample_rate = 48000.0f;

    explicit ResonanceSuppressor(const ResonanceAnalysisPlan& plan);
};

// `values` holds the 11 values in descriptor order.
ResonanceSuppressor prepare_resonance(const ResonanceAnalysisPlan& plan, std::span<const double> values);
void update_resonance(ResonanceSuppressor& node, std::span<const double> values);
std::pair<float, float> process_resonance(ResonanceSuppressor& node, float left, float right) noexcept;
void reset_resonance(ResonanceSuppressor& node);

}  // namespace fx_core
