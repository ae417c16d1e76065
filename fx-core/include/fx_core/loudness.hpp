#pragma once
// The master output stage: master gain ramp and the master peak guard, either
// the sample-peak guard (live, no latency) or the true-peak limiter with a
// 384-frame latency and a 4× oversampled true-peak meter on its output.
#include <array>
#include <cstdint>
#include <memory>
#include <span>

#include "fx_core/limiter.hpp"
#include "fx_core/output_controls.hpp"
#include "fx_core/outputdynamics.hpp"

namespace fx_core {

enum class PeakGuardMode : std::uint8_t {
    Live = 0,
    TruePeak = 1,
};

// Peak reader with four interpolated points a quarter sample apart around the
// centre of a 25-tap window. No weighting or integration: a peak, not loudness.
class TruePeakMeter {
public:
    static constexpr std::size_t TAPS = 25;
    static constexpr std::size_t PHASES = 4;

    TruePeakMeter();
    float process(float x) noexcept;
    // The largest value process would have returned for each sample in turn
    // (0 for an empty block), with the same state afterwards.
    float process_block(std::span<const float> x) noexcept;
    void clear();
    // Frames side by side in the block form's sums, the widest the CPU runs
    // unless chosen; every width gives the same bits. A width the CPU lacks
    // is refused (false) and the current one kept.
    enum class LaneWidth : std::uint8_t { Sse = 4, Avx2 = 8, Avx512 = 16 };
    bool use_lanes(LaneWidth width) noexcept;
    // Whether both meters hold the same samples, bit for bit, and so read
    // the same peak of the same block; and taking over the other's samples.
    bool holds_samples_of(const TruePeakMeter& other) const noexcept;
    void take_samples_of(const TruePeakMeter& other) noexcept;

    // Tap-major: element tap·4 + phase.
    const std::array<float, TAPS * PHASES>& coefficients() const { return coefficients_; }

private:
    static constexpr std::size_t CHUNK = 64;

    std::array<float, TAPS * PHASES> coefficients_{};
    // The last TAPS − 1 samples (oldest first), then room for a chunk of new
    // ones, so every window is one contiguous run.
    std::array<float, TAPS - 1 + CHUNK> history_{};
    LaneWidth width_ = LaneWidth::Sse;
};

struct OutputRackReport {
    bool true_peak_metered = false;
    float peak = 0.0f;  // linear; meaningful only when true_peak_metered
    float min_gain = 1.0f;
};

class OutputRack {
public:
    static constexpr std::uint32_t TRUE_PEAK_LATENCY = TruePeakLimiter::LATENCY;

    // The chain passes its own rate (at least 8000).
    explicit OutputRack(float sample_rate);

    void reset();
    void update(float master_gain, bool limiter_enabled, const OutputControls& controls, PeakGuardMode mode);
    // The master gain ramp, applied by the chain just before process (when not
    // bypassed): min(left, right) frames in place.
    void apply_master_gain(std::span<float> left, std::span<float> right);
    // min(left, right) frames in place.
    OutputRackReport process(std::span<float> left, std::span<float> right, bool bypass) noexcept;

    std::uint32_t latency() const { return mode_ == PeakGuardMode::TruePeak ? TRUE_PEAK_LATENCY : 0; }
    PeakGuardMode mode() const { return mode_; }
    const OutputControls& controls() const { return controls_; }
    bool limiter_enabled() const { return limiter_enabled_; }
    const PeakGuard& guard() const { return guard_; }
    const TruePeakLimiter& limiter() const { return block_->limiter; }
    float master_gain() const { return gain_current_; }
    float master_gain_target() const { return gain_target_; }

private:
    // Kept on the heap: the limiter's rings and the dry line are large. The
    // dry line's channels and limited flags (all bits set or none) apart, so
    // that a block's stretch of them goes in lanes.
    struct TruePeakBlock {
        std::array<float, TRUE_PEAK_LATENCY> dry_left{};
        std::array<float, TRUE_PEAK_LATENCY> dry_right{};
        std::array<std::int32_t, TRUE_PEAK_LATENCY> dry_limited{};
        TruePeakLimiter limiter;
        TruePeakMeter meter_left;
        TruePeakMeter meter_right;
        std::uint32_t dry_position = 0;
    };

    void clear_true_peak_state();
    OutputRackReport process_true_peak(std::span<float> left, std::span<float> right, bool limited) noexcept;

    PeakGuard guard_;
    std::unique_ptr<TruePeakBlock> block_;
    float gain_current_ = 1.0f;
    float gain_target_ = 1.0f;
    float gain_coefficient_ = 1.0f;
    OutputControls controls_{};
    PeakGuardMode mode_ = PeakGuardMode::Live;
    bool limiter_enabled_ = true;
};

}  // namespace fx_core
