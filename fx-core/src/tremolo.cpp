/*
 * Applies a two-band tremolo: a one-pole crossover splits each channel, and the low and high bands
 * follow separately phased oscillator values. Those values are smoothed with different rise and
 * fall speeds, and a peak detector shared by both channels reduces the modulation depth after an
 * onset. The update function caches the raw values with the factors derived from them, and the
 * process function reads both while advancing the running state once per frame.
 */
#include "fx_core/tremolo.hpp"

#include <cmath>
#include <limits>
#include <numbers>

#include "fx_core/numeric.hpp"

namespace fx_core {

namespace {

constexpr double TINY = 1e-25;

// The time constants are 7 ms for the peak decay and 29 ms for the envelope. They depend on the
// sample rate alone.
void derive_pick_time_factors(HarmonicTremoloState& s) {
    const float fs = s.sample_rate;
    s.peak_decay = std::exp(-1000.0f / (7.0f * fs));
    s.envelope_coefficient = 1.0f - std::exp(-1000.0f / (29.0f * fs));
}

}  // namespace

HarmonicTremoloState prepare_harmonic_tremolo(float sample_rate, const HarmonicTremoloValues& values) {
    HarmonicTremoloState s;
    s.sample_rate = sample_rate;
    derive_pick_time_factors(s);
    // NaN is unequal to every number, so each comparison in the update succeeds and all derived
    // factors get computed.
    s.values.fill(std::numeric_limits<double>::quiet_NaN());
    update_harmonic_tremolo(s, values);
    return s;
}

void update_harmonic_tremolo(HarmonicTremoloState& s, const HarmonicTremoloValues& v) {
    const HarmonicTremoloValues& old = s.values;
    if (v == old) return;
    const float fs = s.sample_rate;
    if (v[7] != old[7]) {
        const float d = static_cast<float>(v[7]);
        // A zero time would divide by zero; a coefficient of 1 instead means the value follows the
        // oscillator at once.
        if (d != 0.0f) {
            s.optical_attack = 1.0f - std::exp(-1000.0f / (d * fs));
            s.optical_release = 1.0f - std::exp(-1000.0f / (2.35f * d * fs));
        } else {
            s.optical_attack = 1.0;
            s.optical_release = 1.0;
        }
    }
    if (v[10] != old[10]) {
        // This is the trapezoidal one-pole coefficient, which fits the two-step state update in
        // the channel lambda.
        const double t = std::tan(std::numbers::pi * v[10] / static_cast<double>(fs));
        s.crossover_g = t / (1.0 + t);
    }
    if (v[11] != old[11] || v[12] != old[12] || v[13] != old[13]) {
        s.low_gain = std::pow(10.0, (v[11] + v[13]) / 20.0);
        s.high_gain = std::pow(10.0, (v[12] + v[13]) / 20.0);
    }
    if (v[15] != old[15]) s.pick_floor = std::pow(10.0, v[15] / 20.0);
    if (v[16] != old[16]) s.recovery_decay = std::exp(-1000.0f / (static_cast<float>(v[16]) * fs));
    // old refers to s.values, so storing earlier would make the later comparisons see no change.
    s.values = v;
}

void reset_harmonic_tremolo(HarmonicTremoloState& s) {
    s.phase = 0.0;
    s.crossover = {};
    s.optical = {};
    s.pick_peak = 0.0;
    s.pick_envelope = 0.0;
    s.pick_duck = 0.0;
    s.running = false;
    derive_pick_time_factors(s);
}

double tremolo_lfo(double phase, double offset, double symmetry, double shape) {
    const double sum = phase + offset;
    const double x = sum - std::floor(sum);
    // Warps the phase so that the half cycle falls at symmetry. With symmetry 0.25, x = 0.25 gives
    // w = 0.5, the cosine's minimum.
    const double w = x < symmetry ? 0.5 * x / symmetry : 0.5 + 0.5 * (x - symmetry) / (1.0 - symmetry);
    const double c = std::cos(2.0 * std::numbers::pi * w);
    // The shaped curve keeps 0 and ±1 in place and steepens the rest: c = 0.5 becomes 3.5 / 4 =
    // 0.875.
    return c + shape * (7.0 * c / (6.0 * std::fabs(c) + 1.0) - c);
}

std::pair<float, float> process_harmonic_tremolo(HarmonicTremoloState& s,
                                                 float left, float right, double tempo) noexcept {
    const HarmonicTremoloValues& v = s.values;
    const double q = v[4];
    // With v[4] = 0.5 and tempo 120, the rate is 120 / 30 = 4 cycles per second.
    const double rate = q > 0.0 ? nan_min(nan_max(tempo, 20.0), 480.0) / (60.0 * q) : v[0];

    const double p = s.phase;
    const double next = p + rate / static_cast<double>(s.sample_rate);
    s.phase = next - std::floor(next);

    const double shape = v[5], symmetry = v[6];
    const double b = v[8] / 360.0, r = v[9] / 360.0;
    // The order is left low, left high, right low, right high.
    const std::array<double, 4> lfo = {
        tremolo_lfo(p, 0.0, symmetry, shape),
        tremolo_lfo(p, b, symmetry, shape),
        tremolo_lfo(p, r, symmetry, shape),
        tremolo_lfo(p, b + r, symmetry, shape),
    };

    // The first frame after a reset copies the oscillator values, so smoothing does not creep up
    // from zero.
    if (s.running && (s.optical_attack != 1.0 || s.optical_release != 1.0)) {
        for (std::size_t i = 0; i < 4; ++i) {
            double& o = s.optical[i];
            o = o + (lfo[i] - o) * (lfo[i] >= o ? s.optical_attack : s.optical_release);
        }
    } else {
        s.optical = lfo;
    }
    s.running = true;

    const double level = nan_max(std::fabs(static_cast<double>(left)), std::fabs(static_cast<double>(right)));
    s.pick_peak = nan_max(level, s.pick_peak * s.peak_decay);
    s.pick_envelope = s.pick_envelope + (s.pick_peak - s.pick_envelope) * s.envelope_coefficient;
    const double floor = s.pick_floor;
    // On a steady level the envelope nears the peak and t stays 0. Peak 0.5, envelope 0.1 and
    // floor 0.01 give 1.42, limited to 1.
    const double t =
        nan_min(1.0, 2.0 * nan_max(0.0, s.pick_peak - 1.28 * s.pick_envelope - floor) / (s.pick_peak + floor));
    s.pick_duck = nan_max(t, s.pick_duck * s.recovery_decay);
    s.pick_peak = flush_below(s.pick_peak, TINY);
    s.pick_envelope = flush_below(s.pick_envelope, TINY);
    s.pick_duck = flush_below(s.pick_duck, TINY);
    const double k = 1.0 - v[14] * s.pick_duck;

    const double m = v[3];
    auto channel = [&](std::size_t c, float input, double o_low, double o_high) -> float {
        const double x = input;
        double& z = s.crossover[c];
        const double u = (x - z) * s.crossover_g;
        // Since high is x minus low, the two bands add back up to the input.
        const double low = u + z;
        z = flush_below(low + u, TINY);
        const double high = x - low;
        // An oscillator value of 1 leaves the band gain alone. At -1, with k = 1 and v[1] = 0.6,
        // the factor falls to 0.4.
        const double g_low = (1.0 - (1.0 - o_low) * 0.5 * k * v[1]) * s.low_gain;
        const double g_high = (1.0 - (1.0 - o_high) * 0.5 * k * v[2]) * s.high_gain;
        const double wet = low * g_low + high * g_high;
        // Returning here, after the crossover update, keeps the filter state current at zero mix.
        if (m == 0.0) return input;
        return static_cast<float>(x + m * (wet - x));
    };
    const float out_left = channel(0, left, s.optical[0], s.optical[1]);
    const float out_right = channel(1, right, s.optical[2], s.optical[3]);
    return {out_left, out_right};
}

}  // namespace fx_core
