/*
 * Delays each channel through its own line at a point that a sine sweeps around a base delay,
 * feeding a low-passed part of the line back into it. flanger_storage fixes the line lengths and
 * sample rate, prepare_flanger builds the state from them, and process_flanger then takes one
 * stereo frame per call. update_flanger recomputes only the coefficients whose values changed,
 * while reset_flanger clears lines, filters and phase but keeps the settings.
 */
#include "fx_core/flanger.hpp"

#include <cmath>
#include <numbers>

#include "fx_core/numeric.hpp"

namespace fx_core {

std::expected<FlangerStorage, HistoryLayoutError> flanger_storage(double sample_rate) {
    auto layout = HistoryLayout<2>::create({20.0, 20.0}, sample_rate);
    if (!layout) return std::unexpected(layout.error());
    return FlangerStorage{*layout, sample_rate};
}

namespace {

void set_lowpass(FlangerState& state, double frequency_hz) {
    state.lowpass_coefficient = static_cast<float>(one_pole_cutoff_coefficient(frequency_hz, state.sample_rate));
}

void set_right_phase(FlangerState& state, double degrees) {
    const double theta = degrees * std::numbers::pi / 180.0;
    state.sin_theta = std::sin(theta);
    state.cos_theta = std::cos(theta);
}

}  // namespace

FlangerState prepare_flanger(const FlangerStorage& storage, const FlangerValues& values) {
    FlangerState state{HistoryLine(storage.layout.lines[0].frames), HistoryLine(storage.layout.lines[1].frames),
                       storage.sample_rate};
    set_right_phase(state, values[5]);
    set_lowpass(state, values[4]);
    state.values = values;
    return state;
}

void update_flanger(FlangerState& state, const FlangerValues& values) {
    // Plain != so a NaN on either side counts as a change.
    if (values[4] != state.values[4]) set_lowpass(state, values[4]);
    if (values[5] != state.values[5]) set_right_phase(state, values[5]);
    state.values = values;
}

void reset_flanger(FlangerState& state) {
    state.left.clear();
    state.right.clear();
    state.lowpass_left = 0.0f;
    state.lowpass_right = 0.0f;
    state.phase = 0.0;
}

namespace {

float flanger_channel(HistoryLine& line, float& lowpass, float a, double feedback, double invert, double base,
                      double depth, double s, float x) {
    // The modulated read limits the offset to ±(base − 2), the same bound as
    // the depth, so this is exactly the delay base + depth·s.
    const auto [wet, fb] = line.read_modulated(depth * s, base);
    // The filter sits in the feedback path only, so each trip round the loop loses more highs
    // while the wet output itself is not filtered here.
    lowpass = flush_subnormal(lowpass + (fb - lowpass) * a);
    line.push(static_cast<float>(static_cast<double>(lowpass) * feedback + static_cast<double>(x)));
    // An invert of 0 keeps the sign, 1 flips it, and 0.5 would give 1 − 2·0.5 = 0 and mute the wet
    // signal.
    return static_cast<float>(static_cast<double>(wet) * (1.0 - 2.0 * invert));
}

}  // namespace

std::pair<float, float> process_flanger(FlangerState& state, float left, float right) noexcept {
    const FlangerValues& v = state.values;
    const double fs = state.sample_rate;
    const double base = v[1] * fs * 0.001;
    // fmin turns a NaN depth into the limit; the sweep never goes below 2 frames.
    const double depth = nan_min(v[2] * fs * 0.001, base - 2.0);

    const double phi = state.phase;
    double next = phi + v[0] / fs;
    // One subtraction is enough to keep the phase below 1 as long as the rate stays under the
    // sample rate.
    if (next >= 1.0) next -= 1.0;
    state.phase = next;

    const double sl = std::sin(2.0 * std::numbers::pi * phi);
    const double cl = std::cos(2.0 * std::numbers::pi * phi);
    // sin(φ + θ) by the angle sum, which spares a third sine per frame. At 90 degrees this is cl,
    // a quarter cycle ahead of the left.
    const double sr = cl * state.sin_theta + sl * state.cos_theta;

    const float a = state.lowpass_coefficient;
    const float wl = flanger_channel(state.left, state.lowpass_left, a, v[3], v[6], base, depth, sl, left);
    const float wr = flanger_channel(state.right, state.lowpass_right, a, v[3], v[6], base, depth, sr, right);

    const float m = static_cast<float>(v[7]);
    // Leaves only after the lines and phase have moved on, so raising the mix later meets a
    // running sweep.
    if (m == 0.0f) return {left, right};
    return {left * (1.0f - m) + wl * m, right * (1.0f - m) + wr * m};
}

}  // namespace fx_core
