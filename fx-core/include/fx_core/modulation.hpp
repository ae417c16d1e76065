#pragma once
// Mono modulation processors: the multi-voice chorus engine (modulated taps on
// one circular history) and the LFO-swept all-pass phaser bank. Both are built
// once at a sample rate, allocate only then, and never fail while processing.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "fx_core/parameters.hpp"

namespace fx_core {

struct ModulationSettings {
    std::uint64_t voices = 3;         // 1..4
    float rate = 0.8f;                // Hz, 0.01..16
    float depth = 0.5f;               // 0..1
    float voice_phase_spread = 0.7f;  // 0..1
    float dry_wet = 0.35f;            // 0..1
    float base_delay_ms = 14.0f;      // 1..30
    float maximum_excursion_ms = 6.0f;  // 0..12

    friend constexpr bool operator==(const ModulationSettings&, const ModulationSettings&) = default;
};

// Non-finite fields take their defaults, then every field is clamped.
ModulationSettings sanitize_modulation_settings(const ModulationSettings& settings);

class ModulationEngine {
public:
    // The working rate is at least 1000 Hz (a non-finite rate gives 1000); the
    // history holds 60 ms plus room for the interpolation.
    ModulationEngine(float sample_rate, const ModulationSettings& settings);

    // The graph's form: exactly history_length samples and the rate as given
    // (the graph has already refused rates outside 8000..384000).
    static ModulationEngine new_for_graph(std::size_t history_length, float sample_rate,
                                          const ModulationSettings& settings);

    // Depth and dry/wet glide to the new values.
    void set_settings(const ModulationSettings& settings);
    // Depth and dry/wet take the new values at once.
    void apply_graph_settings(const ModulationSettings& settings);

    // In place; an empty block does nothing.
    void process(std::span<float> block) noexcept;
    // Takes the block into the history and moves the LFO and the smoothers
    // exactly as process does, without rendering: for an owner that does not
    // use the output yet must stay in step for when it does.
    void advance(std::span<const float> block) noexcept;

    // Silent history, phase 0, depth and dry/wet at their targets; settings stay.
    void reset() noexcept;

    // Asks for the voices' delay maths and reads in AVX2 lanes (the default
    // where the processor has them) or in the baseline ones; the bits are
    // the same.
    // False when AVX2 was asked for and is missing (the baseline stays).
    bool use_wide_lanes(bool wide) noexcept;
    bool wide_lanes() const noexcept { return wide_; }

    const ModulationSettings& settings() const noexcept { return settings_; }
    std::size_t history_length() const noexcept { return history_.size(); }
    std::span<const float> history() const noexcept { return history_; }
    float sample_rate() const noexcept { return sample_rate_; }
    float lfo_phase() const noexcept { return phase_; }
    float depth() const noexcept { return depth_; }
    float depth_target() const noexcept { return depth_target_; }
    float dry_wet() const noexcept { return dry_wet_; }
    float dry_wet_target() const noexcept { return dry_wet_target_; }

private:
    ModulationEngine(std::size_t history_length, float sample_rate, float smoothing_rate,
                     const ModulationSettings& settings);
    void store(const ModulationSettings& settings);
    template <bool RENDER>
    void run(std::span<const float> block, float* rendered) noexcept;

    std::vector<float> history_;
    std::size_t write_index_ = 0;
    ModulationSettings settings_;
    float phase_ = 0.0f;  // radians, [0, 2π)
    float sample_rate_ = 48000.0f;
    float depth_ = 0.5f, depth_target_ = 0.5f, depth_coefficient_ = 1.0f;
    float dry_wet_ = 0.35f, dry_wet_target_ = 0.35f, dry_wet_coefficient_ = 1.0f;
    bool wide_ = false;
};

class PhaserBank {
public:
    PhaserBank(std::size_t stage_count, float sample_rate);

    // Rate as the chorus engine takes it (non-finite → 0.3 Hz, then
    // 0.01..16 Hz), so a wild rate cannot run the phase away; depth 0..1,
    // feedback −0.95..0.95, dry/wet 0..1, each non-finite value its default.
    void set(float rate, float depth, float feedback, float dry_wet) noexcept;

    // Clears the stages and the phase; settings stay.
    void reset() noexcept;

    float process(float x) noexcept;

    std::size_t stage_count() const noexcept { return x1_.size(); }
    float rate() const noexcept { return rate_; }
    float depth() const noexcept { return depth_; }
    float feedback() const noexcept { return feedback_; }
    float dry_wet() const noexcept { return dry_wet_; }
    float lfo_phase() const noexcept { return phase_; }
    float sample_rate() const noexcept { return sample_rate_; }

private:
    // Per stage: last two inputs and last two outputs.
    std::vector<float> x1_, x2_, y1_, y2_;
    float phase_ = 0.0f;  // radians
    float rate_ = 0.3f;
    float depth_ = 0.8f;
    float feedback_ = 0.5f;
    float dry_wet_ = 0.6f;
    float sample_rate_ = 48000.0f;
};

// Rows 0–6 are the graph's modulation node, rows 7–10 its phaser node.
inline constexpr ParameterDescriptor GRAPH_MODULATION_DESCRIPTORS[] = {
    {"Voices", "voices", 1.0, 4.0, 3.0, 0.0, 28, true},
    {"LFO rate", "Hz", 0.01, 16.0, 0.8, 0.0, 25, false},
    {"Depth", "linear", 0.0, 1.0, 0.5, 0.0, 26, false},
    {"Voice phase spread", "linear", 0.0, 1.0, 0.7, 0.0, 27, false},
    {"Dry/wet", "linear", 0.0, 1.0, 0.35, 0.0, 7, false},
    {"Base delay", "ms", 1.0, 30.0, 14.0, 0.0, 29, false},
    {"Maximum excursion", "ms", 0.0, 12.0, 6.0, 0.0, 30, false},
    {"LFO rate", "Hz", 0.01, 16.0, 0.3, 0.0, 25, false},
    {"Depth", "linear", 0.0, 1.0, 0.8, 0.0, 26, false},
    {"Feedback", "linear", -0.95, 0.95, 0.5, 0.0, 6, false},
    {"Dry/wet", "linear", 0.0, 1.0, 0.6, 0.0, 7, false},
};

inline constexpr DescriptorTable MODULATION_NODE_DESCRIPTORS = DescriptorTable(GRAPH_MODULATION_DESCRIPTORS).first(7);
inline constexpr DescriptorTable PHASER_NODE_DESCRIPTORS = DescriptorTable(GRAPH_MODULATION_DESCRIPTORS).subspan(7, 4);

}  // namespace fx_core
