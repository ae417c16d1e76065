#pragma once
// Echo engine (the stereo feedback delay) and the wet stage shared by the
// delay-line and reverb effects.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "fx_core/filters.hpp"
#include "fx_core/parameters.hpp"
#include "fx_core/storage.hpp"

namespace fx_core {

// Low cut, high cut and a smoothed mid/side width 0..2 on a wet signal.
struct WetStage {
    CutFilterPair cuts;    // low-cut stage, then high-cut stage
    SmoothedValue width;   // 1 leaves the pair alone, 0 is mono, 2 doubles the side
    bool started = false;  // until the first frame, settings snap

    explicit WetStage(float sample_rate);
    // A cut ≤ 0 switches its stage off; a non-finite width is ignored.
    void set(double low_cut_hz, double high_cut_hz, double width_value);
    void reset();
    std::pair<double, double> process(double left, double right) noexcept;
    // Same arithmetic in f64, narrowed on the way out.
    std::pair<float, float> process_f32(float left, float right) noexcept;
    // Both cuts faded out and the width resting on 1: process returns its
    // input (and only sets started) until set moves something.
    bool passes_through() const noexcept {
        const auto off = [](const CutStage& s) {
            return s.enable == 0.0 && s.enable_target == 0.0 && std::isfinite(s.enable_rate) && s.state_left == 0.0 &&
                   s.state_right == 0.0;
        };
        return off(cuts.low_cut) && off(cuts.high_cut) && width.current == 1.0 && width.target == 1.0 &&
               std::isfinite(width.coefficient);
    }
    // process (or process_f32 for floats) over count frames in place, with
    // nothing to do while the stage passes its input through.
    template <typename Sample>
    void process_block(Sample* left, Sample* right, std::size_t count) noexcept {
        if (passes_through()) {
            started = true;
            return;
        }
        for (std::size_t i = 0; i < count; ++i) {
            if constexpr (std::is_same_v<Sample, float>) {
                std::tie(left[i], right[i]) = process_f32(left[i], right[i]);
            } else {
                std::tie(left[i], right[i]) = process(left[i], right[i]);
            }
        }
    }
    // Silence in leaves every state as it is (and silence out): each cut is
    // faded out or settled with a zero state, and the width has settled.
    bool rests_on_silence() const noexcept {
        const auto zero = [](double x) { return x == 0.0 && !std::signbit(x); };
        const auto rests = [&](const CutStage& s) {
            if (s.enable == 0.0 && s.enable_target == 0.0 && std::isfinite(s.enable_rate)) {
                return s.state_left == 0.0 && s.state_right == 0.0;
            }
            return s.enable == s.enable_target && std::isfinite(s.enable_rate) &&
                   s.coefficient == s.coefficient_target && std::isfinite(s.coefficient) &&
                   std::isfinite(s.coefficient_rate) && zero(s.state_left) && zero(s.state_right);
        };
        return rests(cuts.low_cut) && rests(cuts.high_cut) && width.current == width.target &&
               std::isfinite(width.coefficient);
    }
};

struct EchoSettings {
    double delay_ms = 350.0;
    double feedback = 0.35;
    double mix = 0.25;
    double feedback_lowpass_hz = 4500.0;
    double time_constant_ms = 80.0;
    bool cross_feed = false;
};

// The engine-facing form, widened on entry.
struct EchoSettingsF32 {
    float delay_ms = 350.0f;
    float feedback = 0.35f;
    float mix = 0.25f;
    float feedback_lowpass_hz = 4500.0f;
    float time_constant_ms = 80.0f;
    bool cross_feed = false;
};

struct EchoLayout {
    std::uint64_t frames_per_line = 0;
    std::uint64_t bytes_per_line = 0;
    std::uint64_t total_bytes = 0;
    std::uint64_t allocations = 2;
    float sample_rate = 48000.0f;

    StorageSize size() const noexcept { return {total_bytes, allocations}; }
    friend constexpr bool operator==(const EchoLayout&, const EchoLayout&) = default;
};

// Two rings of max(ceil(max(capacity, 1) × max(rate, 1000) / 1000), 12) + 4
// frames, the count computed in f32. CapacityOverflow once the count reaches
// 2^61 − 4.
std::expected<EchoLayout, HistoryLayoutError> echo_layout(float capacity_ms, float sample_rate);

struct EchoEngine {
    std::uint64_t write_index = 0;  // shared by both rings
    double sample_rate = 48000.0;
    double current_delay = 1.0;  // frames
    double target_delay = 1.0;
    double glide_coefficient = 1.0;
    double feedback_current = 0.35, feedback_target = 0.35, feedback_coefficient = 1.0;
    double mix_current = 0.25, mix_target = 0.25, mix_coefficient = 1.0;
    double lowpass_coefficient = 1.0;
    double lowpass_left = 0.0, lowpass_right = 0.0;
    std::vector<float> left_ring;
    std::vector<float> right_ring;
    double samples_per_ms = 48.0;
    double offset_coefficient = 1.0;
    double current_offset = 0.0, target_offset = 0.0;  // frames; positive delays the right channel
    bool offset_started = false;
    WetStage wet;
    bool cross_feed = false;
    bool summed_input = false;  // with cross_feed: both inputs, halved, enter the left ring only
    bool started = false;

    // Capacity and rate are clamped (1..5000 ms, at most 384000 Hz) so the
    // layout is always addressable; default settings.
    static EchoEngine create(float capacity_ms, float sample_rate);
    static EchoEngine from_layout(const EchoLayout& layout, const EchoSettings& settings);

    void apply(const EchoSettings& settings);
    void set(const EchoSettingsF32& settings);
    // As set, then feedback, mix and delay jump to their targets.
    void set_immediate(const EchoSettingsF32& settings);
    // L/R offset in ms, clamped to ±100; non-finite values are ignored.
    void set_offset(double offset_ms);
    void reset();
    // In place; min(left, right) frames are rendered.
    void render(std::span<float> left, std::span<float> right);

private:
    explicit EchoEngine(const EchoLayout& layout);
};

inline constexpr ParameterDescriptor ECHO_DESCRIPTORS[] = {
    {"Delay", "ms", 0.0, 5000.0, 350.0, 0.0, 5, false},
    {"Feedback", "linear", 0.0, 0.98, 0.35, 15.0, 6, false},
    {"Dry/wet", "linear", 0.0, 1.0, 0.25, 15.0, 7, false},
    {"Feedback lowpass", "Hz", 200.0, 172800.0, 4500.0, 5.0, 8, false},
    {"Delay time constant", "ms", 0.0, 5000.0, 80.0, 0.0, 9, false},
    {"Ping pong", "boolean", 0.0, 1.0, 0.0, 0.0, 10, true},
    {"L/R offset", "ms", -100.0, 100.0, 0.0, 0.0, 61, false},
    {"Wet low cut", "Hz", 0.0, 2400.0, 0.0, 0.0, 34, false},
    {"Wet high cut", "Hz", 0.0, 20000.0, 0.0, 0.0, 35, false},
    {"Wet stereo width", "linear", 0.0, 2.0, 1.0, 0.0, 14, false},
};

}  // namespace fx_core
