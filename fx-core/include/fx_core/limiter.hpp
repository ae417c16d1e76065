#pragma once
// Stereo lookahead true-peak limiter. Works in 128-frame blocks: every frame's
// 8-phase reconstruction lowers the required gain of the blocks whose gain
// will touch it, each block's applied gain is planned once its last
// contribution is in, and the output is the input three blocks later with a
// gain crossfading from one block's gain to the next.
#include <array>
#include <cstdint>
#include <span>
#include <utility>

#include "fx_core/filters.hpp"
#include "fx_core/parameters.hpp"

namespace fx_core {

struct TruePeakLimiterSettings {
    float input_trim_db = 0.0f;
    float ceiling_db = -1.0f;
    float release_ms = 75.0f;
    float hold_ms = 0.0f;
    float program_release = 0.35f;
    float transient_link = 1.0f;
    float release_link = 1.0f;
    float gain_contour = 0.65f;
};

// Rows of the "limiter" graph node. The graph maps them onto the settings
// order: rows 0–4 are settings 0–4, row 5 is gain_contour, rows 6–7 the links.
inline constexpr ParameterDescriptor LIMITER_DESCRIPTORS[] = {
    {"Input trim", "dB", -24.0, 24.0, 0.0, 0.0, 68, false},
    {"True-peak ceiling", "dBTP", -24.0, 0.0, -1.0, 0.0, 69, false},
    {"Limiter release", "ms", 5.0, 500.0, 75.0, 15.0, 19, false},
    {"Gain hold", "ms", 0.0, 200.0, 0.0, 0.0, 64, false},
    {"Program release", "linear", 0.0, 1.0, 0.35, 15.0, 65, false},
    {"Gain contour", "linear", 0.0, 1.0, 0.65, 15.0, 71, false},
    {"Transient link", "linear", 0.0, 1.0, 1.0, 15.0, 47, false},
    {"Release link", "linear", 0.0, 1.0, 1.0, 15.0, 70, false},
};

// Values in settings order (input trim … gain contour).
using LimiterValues = std::array<float, 8>;

TruePeakLimiterSettings sanitize_limiter_settings(const LimiterValues& values);

// Required gains (smallest any peak estimate asked of the block) and the
// gains planned for it.
struct GainSlot {
    float required_left = 1.0f;
    float required_right = 1.0f;
    float applied_left = 1.0f;
    float applied_right = 1.0f;
};

// Largest of 8 equally spaced points per period of a sinusoid at or below
// Nyquist is at least cos(π/16) of its true peak.
inline constexpr float TRUE_PEAK_MARGIN = 0.98078525f;

class TruePeakLimiter {
public:
    static constexpr std::uint32_t BLOCK = 128;
    static constexpr std::uint32_t LATENCY = 384;
    static constexpr std::uint32_t WINDOW = 129;
    static constexpr std::uint32_t SLOTS = 8;

    // {L, R, L·f, R·f}: the trimmed frame and its share under the next
    // block's gain (f the fade value of the frame's position).
    using Entry = std::array<float, 4>;

    struct Reconstruction {
        float peak_left = 0.0f;
        float peak_right = 0.0f;
        bool previous = false;
        bool current = false;
        bool next = false;
    };

    TruePeakLimiter() : TruePeakLimiter(48000.0f, TruePeakLimiterSettings{}) {}
    // The rate is used as max(rate, 1), or 48000 when not finite.
    TruePeakLimiter(float sample_rate, const TruePeakLimiterSettings& settings);
    static TruePeakLimiter prepare(float sample_rate, const TruePeakLimiterSettings& settings) {
        return TruePeakLimiter(sample_rate, settings);
    }

    // Clears the signal state; settings and coefficients stay.
    void reset();
    // Takes the 128-bit sums even on a CPU with AVX, so tests reach both paths.
    void use_narrow_sums() noexcept { wide_taps_ = nullptr; }
    std::pair<float, float> process(float left, float right) noexcept;

    const TruePeakLimiterSettings& settings() const { return settings_; }
    float sample_rate() const { return sample_rate_; }
    float ceiling_gain() const { return ceiling_gain_; }
    float trim_gain() const { return trim_current_; }
    const GainSlot& slot(std::uint64_t block) const { return slots_[block % SLOTS]; }
    std::uint64_t frame_counter() const { return frame_; }

    // Pushes one entry into the reconstruction window and estimates the peaks
    // of the three gain groups; k splits the window into the previous block's
    // frames (taps 0..k−1) and the current block's. Entries are finite, as
    // process makes them.
    Reconstruction reconstruct_true_peak(const Entry& entry, std::uint32_t k);

    friend void update_limiter(TruePeakLimiter& limiter, const LimiterValues& values);

private:
    void clear_signal_state();
    void plan_block(GainSlot& slot);

    // {L − L·f, L·f, R − R·f, R·f} of a frame: the four shares the phase sums
    // take, kept once per frame instead of once per window position.
    using Shares = float __attribute__((vector_size(16)));

    const Shares* taps_ = nullptr;  // the sinc table's phases 1..7, one tap value per vector
    // The same phases two to a 256-bit vector (and a zero eighth), set when
    // the CPU has AVX: half the multiplies and adds per tap, each lane's sum
    // still taken in tap order.
    const float* wide_taps_ = nullptr;
    std::array<Shares, 2 * WINDOW> ring_{};
    std::uint32_t ring_pos_ = 0;
    std::uint32_t ring_nonzero_ = 0;
    TruePeakLimiterSettings settings_{};
    std::array<Entry, LATENCY> lookahead_{};
    std::array<GainSlot, SLOTS> slots_{};
    std::uint64_t frame_ = 0;
    float last_applied_[2] = {1.0f, 1.0f};
    std::uint32_t hold_counter_[2] = {0, 0};
    float program_level_[2] = {0.0f, 0.0f};
    float sample_rate_ = 48000.0f;
    float block_ms_ = 0.0f;
    float program_coefficient_ = 0.0f;
    float trim_current_ = 1.0f;
    float trim_target_ = 1.0f;
    float trim_coefficient_ = 0.0f;
    float ceiling_gain_ = 0.0f;
};

void update_limiter(TruePeakLimiter& limiter, const LimiterValues& values);

}  // namespace fx_core
