/*
 * Shapes attacks and sustains by comparing a quick and a slow envelope of the same signal. The
 * prepare function turns the parameter values into per-frame coefficients, the process function
 * follows both channels and applies the resulting gain, and the reset function clears the
 * followers but keeps the settings. The update function reuses the sample rate stored in the node,
 * so it needs a node that has been prepared.
 */
#include "fx_core/transient.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "fx_core/numeric.hpp"

namespace fx_core {
namespace {

using namespace transient_param;

// The follower covers about 63% of a step in time_ms. At 10 ms and 48000 Hz that is 480 frames, so
// the coefficient is 1 - exp(-1/480), about 0.00208.
float follower_coefficient(double time_ms, float sample_rate) {
    return static_cast<float>(1.0 - std::exp(-1000.0 / (time_ms * static_cast<double>(sample_rate))));
}

float low_cut_coefficient(double hz, float sample_rate) {
    // Exactly 0 switches the filter off, because processing tests the coefficient against 0.
    if (hz == 0.0) return 0.0f;
    return static_cast<float>(1.0 - std::exp(-(2.0 * std::numbers::pi) * hz / static_cast<double>(sample_rate)));
}

float output_gain(double db) { return std::pow(10.0f, 0.05f * static_cast<float>(db)); }

// Exact comparison; a NaN on either side counts as a change.
bool changed(double a, double b) { return !(a == b); }

}  // namespace

TransientShaper prepare_transient_shaper(float sample_rate, TransientShaperValues values) {
    TransientShaper node;
    std::copy(values.begin(), values.end(), node.parameters.begin());
    node.sample_rate = sample_rate;
    node.fast_coefficient = follower_coefficient(values[FAST_TIME], sample_rate);
    node.slow_coefficient = follower_coefficient(values[SLOW_TIME], sample_rate);
    node.low_cut_coefficient = low_cut_coefficient(values[LOW_CUT], sample_rate);
    node.output_gain = output_gain(values[OUTPUT_GAIN]);
    return node;
}

void reset_transient_shaper(TransientShaper& node) {
    node.low_cut_state = {};
    node.fast_envelope = {};
    node.slow_envelope = {};
}

std::pair<float, float> process_transient_shaper(TransientShaper& node, float left, float right) noexcept {
    const std::array<float, 2> dry{left, right};

    for (std::size_t c = 0; c < 2; ++c) {
        float d = dry[c];
        // The low cut subtracts a one-pole low-pass from the input. It feeds the detector alone;
        // the output gain is applied to the unfiltered dry sample.
        if (node.low_cut_coefficient != 0.0f) {
            float& s = node.low_cut_state[c];
            s += (dry[c] - s) * node.low_cut_coefficient;
            s = flush_subnormal(s);
            d = dry[c] - s;
        } else {
            // Clearing the state makes the filter start from zero when the low cut is turned on
            // again.
            node.low_cut_state[c] = 0.0f;
        }
        const float level = std::fabs(d);
        float& fast = node.fast_envelope[c];
        float& slow = node.slow_envelope[c];
        fast += (level - fast) * node.fast_coefficient;
        fast = flush_subnormal(fast);
        slow += (level - slow) * node.slow_coefficient;
        slow = flush_subnormal(slow);
    }

    const float fast_linked = nan_max(node.fast_envelope[0], node.fast_envelope[1]);
    const float slow_linked = nan_max(node.slow_envelope[0], node.slow_envelope[1]);
    const float link = static_cast<float>(node.parameters[STEREO_LINK]);
    const float attack_gain = static_cast<float>(node.parameters[ATTACK_GAIN]);
    const float sustain_gain = static_cast<float>(node.parameters[SUSTAIN_GAIN]);
    const float mix = static_cast<float>(node.parameters[DRY_WET]);

    // This return comes after the followers have run, so the envelopes are up to date when the mix
    // is raised again.
    if (mix == 0.0f) return {left, right};

    std::array<float, 2> out{};
    for (std::size_t c = 0; c < 2; ++c) {
        const float f = node.fast_envelope[c] + (fast_linked - node.fast_envelope[c]) * link;
        const float s = node.slow_envelope[c] + (slow_linked - node.slow_envelope[c]) * link;
        // The small constant keeps the division defined in silence. With f = 0.3 and s = 0.1, t is
        // 0.4 / 0.4001, almost the full attack gain.
        const float t = 2.0f * (f - s) / (f + s + 0.0001f);
        // At most one of a and u is above zero, so the attack and sustain gains do not act in the
        // same frame.
        const float a = std::clamp(t, 0.0f, 1.0f);
        const float u = std::clamp(-t, 0.0f, 1.0f);
        const float wet = dry[c] * std::pow(10.0f, 0.05f * (a * attack_gain + u * sustain_gain)) * node.output_gain;
        out[c] = dry[c] * (1.0f - mix) + wet * mix;
    }
    return {out[0], out[1]};
}

void update_transient_shaper(TransientShaper& node, TransientShaperValues values) {
    if (changed(values[FAST_TIME], node.parameters[FAST_TIME]))
        node.fast_coefficient = follower_coefficient(values[FAST_TIME], node.sample_rate);
    if (changed(values[SLOW_TIME], node.parameters[SLOW_TIME]))
        node.slow_coefficient = follower_coefficient(values[SLOW_TIME], node.sample_rate);
    if (changed(values[LOW_CUT], node.parameters[LOW_CUT]))
        node.low_cut_coefficient = low_cut_coefficient(values[LOW_CUT], node.sample_rate);
    if (changed(values[OUTPUT_GAIN], node.parameters[OUTPUT_GAIN]))
        node.output_gain = output_gain(values[OUTPUT_GAIN]);
    // The copy must come last, since the comparisons above need the previous values.
    std::copy(values.begin(), values.end(), node.parameters.begin());
}

}  // namespace fx_core
