#pragma once
// Sample-peak guard without lookahead (instant attack, hold, program-dependent
// release, final clip to the ceiling) and the bus processor that puts an
// optional linked compressor stage in front of it.
#include <cstdint>
#include <span>
#include <utility>

#include "fx_core/compressor.hpp"
#include "fx_core/output_controls.hpp"

namespace fx_core {

struct PeakGuard {
    float sample_rate = 48000.0f;  // 1000..768000
    float ceiling = 0.95f;         // linear, 0.01..1
    float fast_release = 1.0f;
    float slow_release = 1.0f;  // six times the release time
    std::uint32_t hold_length = 0;
    float auto_release = 0.0f;  // 0..1
    float program_coefficient = 1.0f;
    float program_level = 0.0f;  // 0..1
    std::uint32_t hold_counter = 0;
    float gain = 1.0f;  // current linear gain; owners read it as the reduction meter
    // The block form's targets and clips in AVX2 lanes, with the same bits;
    // the constructor sets it where the processor has AVX2.
    bool wide_lanes = false;

    PeakGuard() : PeakGuard(48000.0f, OutputControls{}) {}
    PeakGuard(float sample_rate, const OutputControls& controls);

    // Re-derives ceiling, release, hold and auto release at the stored rate;
    // the gain keeps running.
    void update(const OutputControls& controls);
    // Ceiling (linear) and release (ms) only.
    void set(float ceiling_linear, float release_ms);
    std::pair<float, float> process(float left, float right) noexcept;
    // process over a block in place, frame for frame the same bits; returns
    // the lowest gain it applied (+inf for an empty block).
    float process_block(std::span<float> left, std::span<float> right) noexcept;

    // The owners' reset: no reduction, no memory of the program.
    void clear_state() {
        gain = 1.0f;
        program_level = 0.0f;
        hold_counter = 0;
    }

private:
    float target_of(float left, float right) const noexcept;
    // One frame's hold, program level and gain toward target.
    void step(float target) noexcept;
    // step over a chunk of targets without hold, writing the gains over them;
    // returns the lower of lowest and the gains.
    template <bool AUTO_RELEASE>
    float release_run(float* gains, std::size_t m, float lowest) noexcept;
    float clip(float x) const noexcept { return x < -ceiling ? -ceiling : (x > ceiling ? ceiling : x); }
    void set_ceiling(float ceiling_linear);
    void set_release(float release_ms);
    void set_controls(const OutputControls& sanitized);
};

struct BusDynamicsSettings {
    std::uint8_t flags = 0;  // bit 0: compressor stage on
    CompressorSettings compressor{};
    float guard_ceiling = 0.95f;    // linear
    float guard_release_ms = 60.0f;

    static constexpr std::uint8_t COMPRESSOR_ON = 0x01;
};

// Optional stereo-linked compressor stage followed by the peak guard.
struct BusDynamics {
    bool compressor_on = false;
    CompressorStage stage;  // meaningful only while compressor_on
    PeakGuard guard;
    float sample_rate = 48000.0f;  // 1000..768000

    BusDynamics(float sample_rate, const BusDynamicsSettings& settings);

    // Keeps the running state; switching the stage on builds it afresh.
    void configure(const BusDynamicsSettings& settings);
    std::pair<float, float> process(float left, float right) noexcept;
    void process_block(std::span<float> left, std::span<float> right) noexcept;
};

}  // namespace fx_core
