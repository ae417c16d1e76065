#pragma once
// The stereo image node: mid/side width, a switchable 2- or 4-pole high-pass
// that makes the low bass of the side signal mono, a high shelf on the side,
// mid and output trims, and mid or side monitoring. Switches of the bass mono,
// its slope and the monitor fade over 8 ms. A wholly neutral node may return
// its input untouched once its owner permits it.
//
// Values arrive in the order of STEREO_IMAGE_DESCRIPTORS (graph_parameters.hpp).
#include <cstdint>
#include <span>
#include <utility>

namespace fx_core {

inline constexpr std::size_t STEREO_IMAGE_VALUE_COUNT = 8;

// Sanitised parameters.
struct ImagerSettings {
    double monitor_left = 1.0;   // P: weight of the side in the left/right difference
    double monitor_right = 0.0;  // Q: weight of the side against the mid
    double width = 1.0;          // 0..2
    double bass_mono_cutoff = 0.0;  // Hz, 0 = off, else 0.25..600
    double slope = 0.0;             // 0 two poles, 1 four poles
    double mid_trim_db = 0.0;
    double shelf_frequency = 3500.0;  // Hz
    double shelf_gain_db = 0.0;
    double output_trim_db = 0.0;

    friend constexpr bool operator==(const ImagerSettings&, const ImagerSettings&) = default;
};

// Up to eight values in descriptor order; missing trailing ones take their
// defaults, extra ones are ignored.
ImagerSettings imager_settings(double sample_rate, std::span<const double> values) noexcept;

// One topology-preserving state-variable section (the integrators flush at
// the smallest normal f32).
struct ImagerStage {
    double ic1 = 0.0;
    double ic2 = 0.0;
    double a1 = 0.0;
    double a2 = 0.0;
    double a3 = 0.0;
    double k = 0.0;

    struct Output {
        double high = 0.0;
        double band = 0.0;
        double low = 0.0;
    };

    Output tick(double x) noexcept;
    // g is tan(π·f/fs), times √A for the shelf.
    void design(double g) noexcept;
    void clear() noexcept {
        ic1 = 0.0;
        ic2 = 0.0;
    }
};

// A value that steps linearly to its target over `count` frames.
struct ImagerRamp {
    double current = 0.0;
    double target = 0.0;
    std::uint32_t count = 0;
};

struct StereoImager {
    ImagerSettings settings;
    ImagerStage stage_a;  // 2-pole high-pass
    ImagerStage stage_b;  // first half of the 4-pole high-pass
    ImagerStage stage_c;  // second half
    ImagerStage shelf;
    ImagerRamp bass_mono;    // 1 while a cutoff is set
    ImagerRamp slope_blend;  // 0 two poles .. 1 four poles
    // The monitor weights share one count.
    double monitor_left = 1.0;
    double monitor_right = 0.0;
    double monitor_left_target = 1.0;
    double monitor_right_target = 0.0;
    std::uint32_t monitor_count = 0;
    double mid_gain = 1.0;
    double output_gain = 1.0;
    double shelf_amplitude = 1.0;  // 10^(gain/40)
    float sample_rate = 48000.0f;
    std::uint32_t ramp_length = 384;  // round(8 ms × rate)
    float width = 1.0f;
    bool pass_through_permitted = false;

    // The rate is clamped to 8000..384000 (non-finite → 48000); the values are
    // in force from the first frame, with no ramp.
    static StereoImager create(float sample_rate, std::span<const double> values) noexcept;

    // Recomputes only what depends on a changed setting; switches ramp.
    void update(std::span<const double> values) noexcept;
    std::pair<float, float> process(float left, float right) noexcept;
    // Each frame in place as process would give it.
    void process_block(float* left, float* right, std::size_t frames) noexcept;
    // Clears the filters and ends every ramp; settings and coefficients stay.
    void reset() noexcept;
};

// The bass-mono and side-shelf curve in dB at `frequency`, at least −120.
double stereo_image_response_db(float sample_rate, double bass_mono_cutoff, std::uint32_t slope,
                                double shelf_frequency, double shelf_gain_db, double frequency) noexcept;

}  // namespace fx_core
