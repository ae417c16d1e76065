/*
 * Turns a stereo signal down when the energy in one filtered band rises. Preparation builds the
 * node and runs a first update, which derives filter, compressor and smoothing coefficients from
 * the descriptor values. Processing then takes one frame at a time: each channel is band-filtered,
 * its mean square is tracked, and the linked level drives that channel's compressor stage. Link,
 * blend, wet and listen are read from the stored values on each frame, so they take effect without
 * derived state.
 */
#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <limits>

#include "fx_core/deesser.hpp"
#include "fx_core/numeric.hpp"
#include "numeric_core/audio_check.hpp"

namespace fx_core {
namespace {

using Values = std::array<double, DE_ESSER_VALUE_COUNT>;

// Indices into Values, so the order must match DE_ESSER_DESCRIPTORS; a row inserted in the middle
// shifts those after it.
enum Row : std::size_t {
    FREQUENCY, Q, THRESHOLD, RATIO, MAXIMUM_REDUCTION, ATTACK, RELEASE, KNEE, RMS_TIME, STEREO_LINK,
    SPLIT_BAND_BLEND, DRY_WET, LISTEN,
};

Values default_values() { return descriptor_defaults(DE_ESSER_DESCRIPTORS); }

// Only lets the stages be constructed; the first update replaces these settings.
const CompressorSettings STAGE_START{-20.0f, 4.0f, 10.0f, 120.0f, 6.0f, 0.0f};

float band_sample(StateVariableFilter& filter, float x) {
    const StateVariableFilter::Output o = filter.tick(static_cast<double>(x));
    filter.flush_denormals();
    return static_cast<float>(filter.k * o.band);
}

float channel_gain(CompressorStage& stage, float own, float loudest, float link, float floor) {
    // Link 0 keeps the channel's own energy and 1 uses the louder one: own 0.01, loudest 0.04 and
    // link 0.5 give 0.025, a level of about 0.158.
    const float m = own + (loudest - own) * link;
    const float level = std::sqrt(nan_max(m, 0.0f));
    const float change_db = stage.process_level(level);
    return nan_max(floor, std::pow(10.0f, change_db / 20.0f) * stage.makeup_gain);
}

}  // namespace

DeEsser prepare_de_esser(float sample_rate, std::span<const double> values) {
    DeEsser node{
        StateVariableFilter(sample_rate),
        StateVariableFilter(sample_rate),
        CompressorStage(sample_rate, STAGE_START),
        CompressorStage(sample_rate, STAGE_START),
    };
    node.sample_rate = sample_rate;
    // NaN equals nothing, so the first update sees each row as changed and derives all
    // coefficients.
    node.parameters.fill(std::numeric_limits<double>::quiet_NaN());
    BV_SETUP_CHECK(values.size() == DE_ESSER_VALUE_COUNT, "de-esser descriptor shape");
    update_de_esser(node, values_for_update(values, default_values()));
    return node;
}

void update_de_esser(DeEsser& node, std::span<const double> values) {
    const Values v = values_for_update(values, node.parameters);
    const Values& old = node.parameters;
    const auto changed = [&](std::size_t row) { return !(v[row] == old[row]); };

    if (changed(FREQUENCY) || changed(Q)) {
        node.detector_left.set(v[FREQUENCY], v[Q]);
        node.detector_right.set(v[FREQUENCY], v[Q]);
    }
    if (changed(THRESHOLD) || changed(RATIO) || changed(MAXIMUM_REDUCTION) || changed(ATTACK) || changed(RELEASE) ||
        changed(KNEE)) {
        const CompressorSettings settings{
            static_cast<float>(v[THRESHOLD]), static_cast<float>(v[RATIO]),   static_cast<float>(v[ATTACK]),
            static_cast<float>(v[RELEASE]),   static_cast<float>(v[KNEE]), 0.0f,
        };
        node.stage_left.set_settings(settings);
        node.stage_right.set_settings(settings);
        // Converts the maximum reduction in dB to the lowest gain allowed: 12 dB gives 10^-0.6,
        // about 0.251.
        node.reduction_floor = std::pow(10.0f, -0.05f * static_cast<float>(v[MAXIMUM_REDUCTION]));
    }
    if (changed(RMS_TIME)) {
        // One-pole coefficient per sample: 10 ms at 48000 Hz spans 480 samples and gives about
        // 0.0021.
        node.rms_coefficient = 1.0f - std::exp(-1000.0f / (static_cast<float>(v[RMS_TIME]) * node.sample_rate));
    }
    // Stored last because old refers to this array; an earlier store would hide the changes from
    // the tests above.
    node.parameters = v;
}

std::pair<float, float> process_de_esser(DeEsser& node, float left, float right) noexcept {
    const float c = node.rms_coefficient;
    const float band_left = band_sample(node.detector_left, left);
    const float band_right = band_sample(node.detector_right, right);
    node.mean_square_left = flush_subnormal(node.mean_square_left + (band_left * band_left - node.mean_square_left) * c);
    node.mean_square_right =
        flush_subnormal(node.mean_square_right + (band_right * band_right - node.mean_square_right) * c);

    const float loudest = nan_max(node.mean_square_left, node.mean_square_right);
    const float link = static_cast<float>(node.parameters[STEREO_LINK]);
    const float floor = node.reduction_floor;
    const float gain_left = channel_gain(node.stage_left, node.mean_square_left, loudest, link, floor);
    const float gain_right = channel_gain(node.stage_right, node.mean_square_right, loudest, link, floor);

    const float blend = static_cast<float>(node.parameters[SPLIT_BAND_BLEND]);
    const float wet = static_cast<float>(node.parameters[DRY_WET]);
    const float listen = static_cast<float>(node.parameters[LISTEN]);
    // The reduction, not a separate dry path, is scaled by the dry/wet.
    const auto output = [&](float x, float b, float g) {
        // Blend chooses what the gain acts on. With x = 1, b = 0.6, g = 0.5 and wet = 1, blend 0
        // gives 0.5 (whole signal reduced) and blend 1 gives 0.7 (only the band reduced).
        float y = x + (g - 1.0f) * (x + blend * (b - x)) * wet;
        y += (b - y) * listen;
        return y;
    };
    return {output(left, band_left, gain_left), output(right, band_right, gain_right)};
}

// Clears signal history only; parameters and derived coefficients stay valid, so no update has to
// follow.
void reset_de_esser(DeEsser& node) {
    for (StateVariableFilter* filter : {&node.detector_left, &node.detector_right}) {
        filter->ic1 = 0.0;
        filter->ic2 = 0.0;
    }
    node.mean_square_left = 0.0f;
    node.mean_square_right = 0.0f;
    node.stage_left.clear_state();
    node.stage_right.clear_state();
}

}  // namespace fx_core
