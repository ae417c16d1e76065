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
    // Frames whose reconstructions are taken together, side by side in
    // vector lanes. A frame's estimate only lowers slots that are planned at
    // the end of its block, so it may wait until its block is complete.
    static constexpr std::uint32_t GROUP = 16;
    // Frames of share history a group's windows reach over.
    static constexpr std::uint32_t HISTORY = WINDOW - 1 + GROUP;
    // Frames of share history kept: the previous block and the current one,
    // so that a block's groups are all taken once its last frame is in.
    static constexpr std::uint32_t SPAN = 2 * BLOCK;

    // {L, R, L·f, R·f}: the trimmed frame and its share under the next
    // block's gain (f the fade value of the frame's position).
    using Entry = std::array<float, 4>;

    // Frames per vector in the reconstruction sums and in the block form's
    // per-frame work. Every width gives the same bits; the constructor takes
    // the widest the CPU runs.
    enum class SumWidth : std::uint8_t { Sse = 4, Avx2 = 8, Avx512 = 16 };

    TruePeakLimiter() : TruePeakLimiter(48000.0f, TruePeakLimiterSettings{}) {}
    // The rate is used as max(rate, 1), or 48000 when not finite.
    TruePeakLimiter(float sample_rate, const TruePeakLimiterSettings& settings);
    static TruePeakLimiter prepare(float sample_rate, const TruePeakLimiterSettings& settings) {
        return TruePeakLimiter(sample_rate, settings);
    }

    // Clears the signal state; settings and coefficients stay.
    void reset();
    // Chooses the vectors' width, so tests reach every path; false (and
    // nothing changes) where the CPU lacks it.
    bool use_sums(SumWidth width) noexcept;
    SumWidth sum_width() const noexcept { return width_; }
    // Takes both channels' sums even where the channels are equal, so tests
    // reach both paths; the two give the same bits.
    void use_stereo_sums(bool stereo) noexcept { stereo_sums_ = stereo; }
    // Takes every group's sums to the last tap, with no frame's bound and no
    // early stop, even where the rest of them cannot lower a slot, so tests
    // reach both paths; the two give the same bits.
    void use_full_sums(bool full) noexcept { full_sums_ = full; }
    // Frame by frame and block by block give the same output.
    std::pair<float, float> process(float left, float right) noexcept;
    void process_block(std::span<float> left, std::span<float> right) noexcept;

    const TruePeakLimiterSettings& settings() const { return settings_; }
    float sample_rate() const { return sample_rate_; }
    float ceiling_gain() const { return ceiling_gain_; }
    float trim_gain() const { return trim_current_; }
    // A block's required gains are final once its last frame is processed.
    const GainSlot& slot(std::uint64_t block) const { return slots_[block % SLOTS]; }
    std::uint64_t frame_counter() const { return frame_; }

    friend void update_limiter(TruePeakLimiter& limiter, const LimiterValues& values);

private:
    // Groups a group's windows reach back over, its own included.
    static constexpr std::uint32_t LEVEL_GROUPS = HISTORY / GROUP;
    static constexpr std::uint32_t SPAN_GROUPS = SPAN / GROUP;
    static constexpr std::uint32_t BLOCK_GROUPS = BLOCK / GROUP;

    void clear_signal_state();
    void plan_block(GainSlot& slot);
    std::pair<float, float> step(float left, float right) noexcept;
    // Frames of one block, from the current frame on, with the trim settled:
    // the frame form's work, each frame's stages side by side in vectors.
    void run_settled(float* left, float* right, std::uint32_t count) noexcept;
    // How many of the group's frames came near asking for less.
    std::uint32_t finish_group(std::uint64_t block, std::uint32_t first_position) noexcept;
    void finish_block(std::uint64_t block) noexcept;
    // How many groups took their sums side by side.
    std::uint32_t settle_block(std::uint64_t block) noexcept;

    SumWidth width_ = SumWidth::Sse;
    TruePeakLimiterSettings settings_{};
    // Shares of the history, one column each: {L − L·f, L·f, R − R·f, R·f};
    // the current block's frames from index BLOCK on.
    float shares_[4][SPAN] = {};
    // |share under this block| + |share under the next| per channel and frame
    // of the span, indexed as the shares.
    float magnitudes_[2][SPAN] = {};
    // Largest of those per channel in each group of the span.
    std::array<std::array<float, 2>, SPAN_GROUPS> group_level_{};
    // Whether a group of the span holds a frame whose channels differ.
    std::array<bool, SPAN_GROUPS> group_unequal_{};
    // The ceiling in force when each frame of the current block came in.
    std::array<float, BLOCK> ceilings_{};
    bool stereo_sums_ = false;
    bool full_sums_ = false;
    // Whether the next block's groups take their sums side by side without
    // the frames' bounds: chosen from how the last block went, the same bits
    // either way.
    bool whole_groups_ = false;
    // The delayed entries, one column per Entry field.
    float lookahead_[4][LATENCY] = {};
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
