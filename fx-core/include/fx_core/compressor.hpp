#pragma once
// Feed-forward compression: the one-channel gain computer with ballistics
// (CompressorStage), reused on its own by the bus dynamics and the de-esser,
// and the stereo studio compressor built on three of them. The compressor
// computes gains; its owner applies them to the audio.
#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "fx_core/fast_math.hpp"
#include "fx_core/filters.hpp"

namespace fx_core {

struct CompressorSettings {
    float threshold = -20.0f;  // dBFS, -120..0
    float ratio = 4.0f;        // :1, 1..100
    float attack = 10.0f;      // ms, 0.01..1000
    float release = 120.0f;    // ms, 1..5000
    float knee = 6.0f;         // dB full width, 0..48
    float makeup = 0.0f;       // dB, -24..48
    friend constexpr bool operator==(const CompressorSettings&, const CompressorSettings&) = default;
};

// A non-finite field becomes its default, then every field is clamped.
CompressorSettings clamp_compressor_settings(const CompressorSettings& settings);

struct DetectorSettings {
    float low_cut_hz = 0.0f;          // sidechain high-pass, <= 0 off
    float high_cut_hz = 0.0f;         // sidechain low-pass, <= 0 off
    float rms_window_ms = 12.0f;      // 1..80
    float peak_rms_blend = 0.0f;      // 0 peak .. 1 RMS
    float reduction_limit_db = 0.0f;  // 0 = off
    float gain_hold_ms = 0.0f;
    float program_release = 0.0f;  // 0..1
    float stereo_link = 1.0f;      // 0..1
    bool listen = false;
};

// The detector's mean square of a key: (key² − m)·c + m, flushed to 0
// below 1e-24.
[[gnu::always_inline]] inline double mean_square_step(double key, double mean_square, double c) noexcept {
    const double m = (key * key - mean_square) * c + mean_square;
    return m < 1e-24 ? 0.0 : m;
}

// Mean squares stepped over a block of keys beside a stage's ballistics
// (CompressorStage::process_db_block) where the level does not depend on
// them: the two recurrences then share one loop and their latencies
// overlap. One channel when key_right is null.
struct MeanSquareTrack {
    const double* key_left = nullptr;
    const double* key_right = nullptr;
    double left = 0.0;
    double right = 0.0;
    double coefficient = 0.0;
};

// One channel of gain computer and ballistics; `gain` is the smoothed gain
// change in dB (<= 0).
struct CompressorStage {
    CompressorSettings settings;  // clamped
    std::uint64_t hold_samples = 0;
    std::uint64_t hold_counter = 0;
    float reduction_limit_db = 0.0f;  // 0..72, 0 = off
    float program_release = 0.0f;     // 0..1
    float program_level = 0.0f;       // 0..1, reaches 1 at 12 dB of reduction
    float program_tracker_rate = 0.0f;
    float program_release_rate = 0.0f;
    float sample_rate = 1000.0f;  // at least 1000
    float attack_rate = 0.0f;
    float release_rate = 0.0f;
    float makeup_gain = 1.0f;  // linear
    float gain = 0.0f;
    // The block form's static curve in AVX2 lanes, with the same bits; set
    // only where the processor has AVX2.
    bool wide_lanes = false;

    CompressorStage(float sample_rate, const CompressorSettings& settings);

    // Keeps gain, program level and hold counter running.
    void set_settings(const CompressorSettings& settings);
    void set_limits(float reduction_limit_db, float gain_hold_ms, float program_release);
    // One sample: linear level in, new gain change in dB out.
    float process_level(float level) noexcept { return process_db(level_db(level)); }
    // The same with the level already in dB (as level_db gives it).
    float process_db(float level_db) noexcept;
    // process_db over n levels with the same results frame for frame, each
    // gain written to gains (which may be level_db itself): the static curve
    // and the program level run as passes of their own, then the ballistics,
    // with the mean squares of track (if any) stepped over the same n frames.
    void process_db_block(const float* level_db, float* gains, std::size_t n,
                          MeanSquareTrack* track = nullptr) noexcept;
    // 20·log10 of a linear level, floored at -120 dB; -120 when not finite.
    // Within 1e-5 dB of the exact value (fast_math.hpp).
    static float level_db(float level) noexcept { return level_db_approx(level); }
    // Clears the running state (gain, program level, hold counter).
    void clear_state();

private:
    // The release rate at a program level.
    float release_at(float level) const noexcept;
    // One frame of the ballistics with hold: the gain after y, toward g.
    float follow(float y, float g, float release) noexcept;
};

struct CompressorOutput {
    float input_left;  // after the channel mode
    float input_right;
    float gain_left;  // linear, makeup included
    float gain_right;
    float sidechain_left;  // filtered key
    float sidechain_right;
    float listen;  // 0..1
};

// The results of up to COMPRESSOR_BLOCK frames, one entry a frame, with the
// fields of CompressorOutput.
inline constexpr std::size_t COMPRESSOR_BLOCK = 64;
struct CompressorBlock {
    using Lane = std::array<float, COMPRESSOR_BLOCK>;
    Lane input_left, input_right, gain_left, gain_right, sidechain_left, sidechain_right, listen;
    bool listening = false;  // some frame has listen above 0
    // The right lanes repeat the left ones (one channel was computed).
    bool right_repeats_left = false;
};

struct StudioCompressor {
    double rms_state_left = 0.0;
    double rms_state_right = 0.0;
    CutFilterPair sidechain;
    double sample_rate;
    SmoothedValue rms_coefficient;
    SmoothedValue blend;
    std::array<CompressorStage, 3> stages;  // linked, left, right
    SmoothedValue stereo_link;
    SmoothedValue listen;
    SmoothedValue channel_mode;  // 1 stereo .. 0 mono
    DetectorSettings detector;   // last applied
    // Listen flag of the last applied detector settings; 2 until the first one.
    std::uint8_t detector_listen = 2;
    float gain_meter_db = 0.0f;
    bool primed = false;  // detector changes snap until the first frame

    StudioCompressor(float sample_rate, const CompressorSettings& settings);

    void set_settings(const CompressorSettings& settings);
    void set_detector(const DetectorSettings& detector);
    // Target 1 for stereo, 0 for mono; snaps while not yet primed.
    void set_channel_mode(double target);
    void reset();
    // Subnormal detector and gain states set to 0; owners call it once per
    // block. Once the input stops they decay into subnormals, and the float
    // gain can settle on one for good.
    void flush_denormals() noexcept;
    CompressorOutput process(float left, float right) noexcept;
    // process(x, x) for a mono owner, computing one channel where the other
    // would only repeat it: while the right channel's state equals the left's
    // it is not kept, and a later stereo frame takes it from the left. The
    // right fields of the result repeat the left ones.
    CompressorOutput process_mono(float x) noexcept;
    // process and process_mono over n <= COMPRESSOR_BLOCK frames, with the
    // same results frame for frame: the recurrences run first, then the level
    // and gain conversions over the whole block, where they vectorise.
    // process_block computes one channel, as process_mono, for a block whose
    // channels reach the detector equal (the channel mode resting on mono, or
    // equal channels) while the right state equals the left.
    void process_block(const float* left, const float* right, std::size_t n, CompressorBlock& out) noexcept;
    void process_mono_block(const float* x, std::size_t n, CompressorBlock& out) noexcept;
    // Lanes of the block forms' level and gain conversions. Every width gives
    // the same bits; the constructor takes the widest the processor runs.
    enum class LaneWidth : std::uint8_t { Sse = 4, Avx2 = 8, Avx512 = 16 };
    // Chooses the width, so tests reach every path; false (and nothing
    // changes) where the processor lacks it.
    bool use_lanes(LaneWidth width) noexcept;

private:
    template <bool Mono>
    CompressorOutput run(float left, float right) noexcept;
    template <bool Mono>
    void run_block(const float* left, const float* right, std::size_t n, CompressorBlock& out) noexcept;
    // run_block's stages, in order: the sidechain keys, the detector levels
    // (in dB), the stages' reductions, and the gains.
    struct BlockKeys {
        std::array<double, COMPRESSOR_BLOCK> left, right;
    };
    struct BlockLevels {
        bool steady = false;   // nothing glides over the block
        bool own = false;      // some frame's link is below 1
        bool tracked = false;  // the linked stage steps the mean squares
        MeanSquareTrack track;
    };
    template <bool Mono>
    void block_keys(const float* left, const float* right, std::size_t n, CompressorBlock& out,
                    BlockKeys& keys) noexcept;
    template <bool Mono>
    BlockLevels block_levels(BlockKeys& keys, std::size_t n, CompressorBlock& out) noexcept;
    template <bool Mono>
    void block_reductions(BlockLevels& levels, std::size_t n) noexcept;
    template <bool Mono>
    void block_gains(bool own, CompressorBlock& out) noexcept;
    // One frame up to the detector levels: channel mode, sidechain, detector,
    // link and listen smoothing.
    struct Front {
        float left, right;  // after the channel mode
        float key_left, key_right;
        float level_left, level_right;
        float link;
        bool leaves_link;
        float listen;
    };
    template <bool Mono>
    Front front(float left, float right) noexcept;
    // The stages on the frame's levels in dB: the linked one, and the own
    // ones while the link is below 1. Reductions in dB, left and right.
    template <bool Mono>
    std::pair<float, float> reductions(const Front& f, float db_max, float db_left, float db_right) noexcept;
    bool right_state_equals_left() const noexcept;
    void mirror_left_state() noexcept;

    // The right channel's detector and stage are a copy of the left's, not
    // kept up to date (true from construction and reset until a stereo frame).
    bool right_mirrors_left_ = true;
    LaneWidth lanes_ = LaneWidth::Sse;

    // Between the passes of a block.
    struct Scratch {
        CompressorBlock::Lane level_max, level_left, level_right, link, reduction_left, reduction_right;
        std::array<bool, COMPRESSOR_BLOCK> leaves_link;
    };
    Scratch scratch_{};
};

}  // namespace fx_core
