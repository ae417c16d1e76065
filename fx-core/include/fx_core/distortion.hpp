#pragma once
// Waveshaping processors: the rack's oversampled mono drive stage, the graph's
// "saturation" studio node (stereo, always 4×) and the per-sample shaper of
// the graph's drive node.
#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <utility>

#include "fx_core/filters.hpp"
#include "fx_core/oversample.hpp"
#include "fx_core/parameters.hpp"

namespace fx_core {

// ---------------------------------------------------------------------------
// Drive stage

enum class DriveCurve : std::uint8_t {
    SoftCubic = 0,
    TanhAntialiased = 1,
    AsymmetricSoft = 2,
    TanhEmphasis = 3,
    SlewTanh = 4,
    AsymmetricExp = 5,
    HardCubic = 6,
};

struct DriveStageSettings {
    float drive_db = 12.0f;
    float bias = 0.0f;
    float tone = 0.5f;  // 0.5 = flat
    float tone_hz = 2400.0f;
    float tone_range_db = 12.0f;
    float level = 1.0f;
    float emphasis_db = 0.0f;
    float emphasis_hz = 750.0f;
    DriveCurve curve = DriveCurve::TanhAntialiased;
    std::uint8_t oversampling = 2;  // 0 = 1×, 1 = 2×, 2 = 4×
};

// Direct-form-I state of an f32 biquad.
struct BiquadStateF32 {
    float x1 = 0.0f, x2 = 0.0f, y1 = 0.0f, y2 = 0.0f;
};

// A one-pole glide of a control value.
struct GlideF32 {
    float current = 0.0f;
    float target = 0.0f;
    float coefficient = 1.0f;
};

struct DriveStage {
    Oversampler oversampler;
    // curve 2
    float asym_input_gain = 1.0f;
    float asym_bias = 0.0f;
    float asym_output_gain = 1.0f;
    float asym_previous = 0.0f;
    BiquadStateF32 emphasis_state;  // curve 3
    BiquadStateF32 shelf_state;
    DriveStageSettings settings;  // applied, clamped
    float sample_rate = 48000.0f;
    GlideF32 drive_gain;
    GlideF32 level;
    GlideF32 tone;
    // curve 4
    float slew_input_gain = 1.0f;
    float slew_asymmetry = 0.5f;
    float slew_follower = 0.0f;
    BiquadCoefficientsF32 emphasis;  // at the raised rate
    BiquadCoefficientsF32 shelf;     // at the base rate
    float dc_coefficient = 0.0f;
    float dc_x1 = 0.0f;
    float dc_y1 = 0.0f;
    float tanh_previous = 0.0f;  // curve 1
    // The inputs of the shelf's current design (NaN: none yet).
    float shelf_designed_db = std::numeric_limits<float>::quiet_NaN();
    float shelf_designed_hz = std::numeric_limits<float>::quiet_NaN();

    DriveStage(float sample_rate, const DriveStageSettings& settings);

    // Clamps (non-finite → default) and applies; the signal state survives
    // except what a change of curve or oversampling clears.
    void configure(DriveStageSettings settings);
    // Mono, in place; any length (longer blocks never allocate).
    void process(std::span<float> block) noexcept;
    void reset();
    std::size_t latency() const noexcept { return oversampler.latency(); }

    // The selected curve over raised-rate samples, in place (the oversampler's
    // shaper; public so the curves can be exercised on their own).
    void shape(std::span<float> raised);
};

// ---------------------------------------------------------------------------
// Drive node shaper

struct DriveShaper {
    float drive = 1.0f;        // linear
    float output_gain = 1.0f;  // linear
    std::uint32_t curve_mode = 0;  // 0 cubic, 1 tanh, 2 hard clip, 3 exponential; others act as 0
};

float soft_clip(const DriveShaper& shaper, float x);

// ---------------------------------------------------------------------------
// Saturation node

inline constexpr std::size_t SATURATION_VALUE_COUNT = 8;
inline constexpr std::size_t SATURATION_LATENCY = 42;

inline constexpr ParameterDescriptor SATURATION_DESCRIPTORS[] = {
    {"Drive", "dB", -12.0, 36.0, 7.0, 12.0, 24, false},
    {"Bias", "linear", -0.65, 0.65, 0.0, 15.0, 55, false},
    {"Saturation curve", "linear", 0.0, 1.0, 0.25, 15.0, 56, false},
    {"Wet low cut", "Hz", 0.0, 3000.0, 15.0, 20.0, 34, false},
    {"Wet high cut", "Hz", 1000.0, 172800.0, 18000.0, 20.0, 35, false},
    {"Drive compensation", "linear", 0.0, 1.0, 0.45, 12.0, 57, false},
    {"Output gain", "dB", -30.0, 18.0, 0.0, 12.0, 3, false},
    {"Dry/wet", "linear", 0.0, 1.0, 1.0, 15.0, 7, false},
};

struct SaturationChannel {
    Oversampler oversampler{2, Oversampler::PER_SAMPLE_ONLY};
    std::array<float, SATURATION_LATENCY> dry{};
    float low_cut_state = 0.0f;
    float high_cut_state = 0.0f;
};

using SaturationValues = std::span<const double, SATURATION_VALUE_COUNT>;

struct SaturationNode {
    std::array<SaturationChannel, 2> channels;
    std::size_t position = 0;
    std::array<double, SATURATION_VALUE_COUNT> applied{};  // NaN after prepare
    float sample_rate = 48000.0f;
    float drive_gain = 1.0f;
    float output_gain = 1.0f;
    float dc_offset = 0.0f;
    float low_cut_coefficient = 0.0f;
    float high_cut_coefficient = 0.0f;
};

// The blend from the algebraic sigmoid (curve 0) to the clipped cubic (1).
float saturation_shape(float v, float curve);

SaturationNode prepare_saturation(float sample_rate, SaturationValues values);
void update_saturation(SaturationNode& node, SaturationValues values);
std::pair<float, float> process_saturation(SaturationNode& node, float left, float right) noexcept;
void reset_saturation(SaturationNode& node);

}  // namespace fx_core
