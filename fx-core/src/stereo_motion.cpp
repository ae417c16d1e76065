/*
 * Moves a stereo pair between its channels, or pulses its level, with a shaped cosine sweep. The
 * phase, counted in cycles, lives in the state: each frame turns the current phase into a gain per
 * channel, leaves the advanced phase for the next frame, and blends the gained signal with the dry
 * one. New values replace the old ones without touching the phase, so the sweep does not jump
 * back.
 */
#include "fx_core/numeric.hpp"
#include "fx_core/stereo_motion.hpp"

#include <cmath>
#include <numbers>

namespace fx_core {

StereoMotionState StereoMotionState::create(const StereoMotionValues& values, float sample_rate, std::uint8_t mode) {
    StereoMotionState state;
    state.values = values;
    state.sample_rate = sample_rate;
    state.mode = mode;
    return state;
}

void update_stereo_motion(StereoMotionState& state, const StereoMotionValues& values) { state.values = values; }

void reset_stereo_motion(StereoMotionState& state) { state.phase = 0.0; }

double stereo_motion_rate(const StereoMotionState& state, double tempo) {
    const double beats = state.values[6];
    // 120 beats per minute at 2 beats a cycle gives 120 / 60 / 2 = 1 Hz.
    if (beats != 0.0) return nan_min(nan_max(tempo / 60.0 / beats, 0.02), 30.0);
    return state.values[0];
}

double motion_lfo(double x, double symmetry, double shape) {
    const double w = x < symmetry ? 0.5 * x / symmetry : 0.5 + 0.5 * (x - symmetry) / (1.0 - symmetry);
    const double c = std::cos(2.0 * std::numbers::pi * w);
    // At shape 1 a cosine of 0.5 becomes 3.5 / 4 = 0.875 while 0 and ±1 stay put, so the wave
    // squares up within the same range.
    return c + shape * (7.0 * c / (6.0 * std::fabs(c) + 1.0) - c);
}

float tremolo_gain(double x, double symmetry, double shape, double depth) {
    return static_cast<float>(1.0 + 0.5 * depth * (motion_lfo(x, symmetry, shape) - 1.0));
}

std::pair<float, float> process_stereo_motion(StereoMotionState& state,
                                              float left, float right, double tempo) noexcept {
    const StereoMotionValues& v = state.values;
    const double p = state.phase;
    double next = p + stereo_motion_rate(state, tempo) / static_cast<double>(state.sample_rate);
    if (next >= 1.0) next -= 1.0;
    state.phase = next;

    const double depth = v[1], shape = v[2], symmetry = v[3];
    float gl, gr;
    if (state.mode == STEREO_MOTION_PAN) {
        double pan = v[4] + depth * motion_lfo(p, symmetry, shape);
        // Keeps both square roots real; the squared gains then add up to 2.
        pan = pan < -1.0 ? -1.0 : (pan > 1.0 ? 1.0 : pan);
        gl = static_cast<float>(std::sqrt(1.0 - pan));
        gr = static_cast<float>(std::sqrt(1.0 + pan));
    } else {
        // The offset is in degrees: phase 0.75 plus 180 gives 1.25, which the floor below wraps to
        // 0.25.
        const double shifted = p + v[4] / 360.0;
        gl = tremolo_gain(p, symmetry, shape, depth);
        gr = tremolo_gain(shifted - std::floor(shifted), symmetry, shape, depth);
    }

    const float m = static_cast<float>(v[5]);
    if (m == 0.0f) return {left, right};
    return {left * (1.0f - m) + left * gl * m, right * (1.0f - m) + right * gr * m};
}

}  // namespace fx_core
