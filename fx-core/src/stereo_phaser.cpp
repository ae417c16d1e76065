/*
 * Runs each channel through twelve swept all-pass sections with damped feedback around them, and
 * mixes the result with the dry input. A frame advances the sweep phase and a level envelope; once
 * per control interval these two become target coefficients, which the sections approach in equal
 * steps. Both channels share the phase, envelope, tap weights and parameters but keep their own
 * filter memory. A state has to be prepared before its first frame.
 */
#include "fx_core/stereo_phaser.hpp"

#include <cmath>
#include <limits>
#include <numbers>

#include "fx_core/flanger.hpp"
#include "fx_core/numeric.hpp"

namespace fx_core {

namespace {

// Octave offsets of the twelve sections around the sweep centre.
constexpr std::array<double, PHASER_SECTIONS> SECTION_OCTAVES = {
    -1.0 / 2, 1.0 / 2, -1.0 / 6, 1.0 / 6, -1.0 / 3, 1.0 / 3, -1.0 / 12, 1.0 / 12, -5.0 / 12, 5.0 / 12, -1.0 / 4, 1.0 / 4,
};

float one_pole_f32(float seconds, float fs) { return 1.0f - std::exp(-1.0f / (seconds * fs)); }

// Sets exact weights of 0 and 1, since the per-frame code compares with 1.0 to skip the crossfade.
void select_tap_weights(StereoPhaserState& s) {
    s.tap_weights = {};
    s.tap_weights[s.selected_tap] = 1.0;
}

void clear_channel(PhaserChannel& c) {
    for (LatticeSection& sec : c.sections) sec.state = 0.0;
    c.feedback = 0.0;
    c.bass_a = 0.0f;
    c.bass_b = 0.0f;
}

}  // namespace

StereoPhaserState prepare_stereo_phaser(float sample_rate, const StereoPhaserValues& values) {
    StereoPhaserState s;
    s.sample_rate = sample_rate;
    s.attack = one_pole_f32(0.004f, sample_rate);
    s.tap_coefficient = one_pole_f32(0.0035f, sample_rate);
    s.interval = saturating_cast<std::uint64_t>(std::round(sample_rate / 4000.0f));
    if (s.interval == 0) s.interval = 1;  // a zero interval would divide the steps by 0
    s.spread = 0.0;
    s.factors.fill(1.0);
    // NaN differs from everything, so the update below sees each value it compares as changed and
    // derives its coefficient.
    s.values.fill(std::numeric_limits<double>::quiet_NaN());
    update_stereo_phaser(s, values);
    // Follows the update because it sets the tap weights from the selected tap.
    reset_stereo_phaser(s);
    return s;
}

void update_stereo_phaser(StereoPhaserState& s, const StereoPhaserValues& v) {
    // A reference, not a copy, so the new values may be stored only after the last comparison.
    const StereoPhaserValues& old = s.values;
    const double fs = s.sample_rate;
    // Only four taps exist; the range already keeps "Stages" within 0..3.
    s.selected_tap = std::min<std::uint64_t>(saturating_cast<std::uint64_t>(v[4]), 3);
    s.channel.regeneration = v[2];
    s.channel.mix = static_cast<float>(v[3]);
    if (v[11] != old[11]) s.channel.damping = static_cast<float>(one_pole_cutoff_coefficient(v[11], fs));
    if (v[12] != old[12]) {
        if (v[12] == 0.0) {
            s.channel.bass = 0.0f;
            // The chain leaves these memories alone while bass is 0; clearing them lets the
            // high-passes start from rest when it returns.
            s.left.bass_a = s.left.bass_b = 0.0f;
            s.right.bass_a = s.right.bass_b = 0.0f;
        } else {
            s.channel.bass = static_cast<float>(1.0 - std::exp(-2.0 * std::numbers::pi * v[12] / fs));
        }
    }
    if (v[13] != old[13]) s.channel.wet_trim = std::pow(10.0, 0.05 * v[13]);
    if (v[15] != old[15]) s.release = static_cast<float>(1.0 - std::exp(-1000.0 / (v[15] * fs)));
    s.values = v;
}

void reset_stereo_phaser(StereoPhaserState& s) {
    clear_channel(s.left);
    clear_channel(s.right);
    s.phase = 0.0;
    s.envelope = 0.0;
    select_tap_weights(s);
    // Zero makes the next frame derive coefficients, and unprimed makes them jump to their targets
    // instead of gliding from the old sweep position.
    s.countdown = 0;
    s.primed = false;
}

float lattice_allpass_chain(PhaserChannel& ch, float input, const PhaserChannelParameters& prm,
                            const std::array<double, 4>& w) {
    const double x = input;
    double e = ch.feedback * prm.regeneration + x;
    std::array<double, 4> taps{};
    for (std::size_t i = 0; i < PHASER_SECTIONS; ++i) {
        LatticeSection& sec = ch.sections[i];
        sec.k += sec.step;
        const double k = sec.k;
        const double c = std::sqrt((1.0 + k) * (1.0 - k));
        const double old = sec.state;
        // With c² + k² = 1 these two lines are a rotation: the energy in e and the state is
        // preserved even as k moves. This needs |k| <= 1, and the old state for both results.
        sec.state = flush_subnormal(e * c - k * old);
        e = old * c + e * k;
        if (i == 3) taps[0] = e;
        if (i == 5) taps[1] = e;
        if (i == 7) taps[2] = e;
    }
    taps[3] = e;
    const double m = w[0] * taps[0] + w[1] * taps[1] + w[2] * taps[2] + w[3] * taps[3];
    ch.feedback = flush_subnormal(ch.feedback + (m - ch.feedback) * prm.damping);
    const float wet = static_cast<float>(m * prm.wet_trim);
    const float mix = prm.mix;
    if (prm.bass == 0.0f) {
        if (mix == 0.0f) return input;
        return input * (1.0f - mix) + wet * mix;
    }
    // The wet-minus-dry difference passes two one-pole high-passes, so the
    // band below the protection frequency stays dry.
    const float u = prm.bass;
    const float d = wet - input;
    ch.bass_a = flush_subnormal(ch.bass_a + (d - ch.bass_a) * u);
    const float d1 = d - ch.bass_a;
    ch.bass_b = flush_subnormal(ch.bass_b + (d1 - ch.bass_b) * u);
    // Tested after the high-passes have stepped, so their memories still follow the signal when
    // mix rises from 0.
    if (mix == 0.0f) return input;
    return input + mix * (d1 - ch.bass_b);
}

namespace {

void derive_coefficients(StereoPhaserState& s, double p) {
    const StereoPhaserValues& v = s.values;
    const double fs = s.sample_rate;
    if (v[8] != s.spread) {
        for (std::size_t i = 0; i < PHASER_SECTIONS; ++i) s.factors[i] = std::exp2(SECTION_OCTAVES[i] * v[8]);
        s.spread = v[8];
    }
    const double blend = v[14];
    const double top = 0.45 * fs;
    for (int side = 0; side < 2; ++side) {
        const double sign = side == 0 ? -1.0 : 1.0;
        // Each side takes half the offset: v[9] = 180 puts the channels at p - 0.25 and p + 0.25,
        // half a cycle apart.
        const double x = p + sign * v[9] / 720.0;
        const double sine = std::sin(2.0 * std::numbers::pi * x);
        const double f = floor_mod(x + 0.25, 1.0);
        const double tri = 1.0 - 4.0 * std::fabs(f - 0.5);
        const double lfo = sine + (tri - sine) * v[6];
        const double drive = (2.0 * s.envelope - 1.0) * blend + lfo * (1.0 - std::fabs(blend));
        const double shift = drive * 2.5 * v[1] + sign * v[10] / 24.0;
        const double g = std::exp2(shift);
        PhaserChannel& ch = side == 0 ? s.left : s.right;
        for (std::size_t i = 0; i < PHASER_SECTIONS; ++i) {
            double fi = s.factors[i] * v[5] * g;
            // The bounds keep the tangent positive and finite, so the coefficient stays between -1
            // and 1, as the chain's square root needs. A frequency of fs / 4 gives t = 1 and a
            // coefficient of 0.
            fi = fi < 25.0 ? 25.0 : (fi > top ? top : fi);
            const double t = std::tan(std::numbers::pi * fi / fs);
            const double target = (t - 1.0) / (t + 1.0);
            LatticeSection& sec = ch.sections[i];
            if (!s.primed) {
                sec.k = target;
                sec.step = 0.0;
            } else {
                sec.step = (target - sec.k) / static_cast<double>(s.interval);
            }
        }
    }
    // Set after both sides, or the right channel would glide on the first pass while the left one
    // jumps.
    s.primed = true;
    s.countdown = s.interval;
}

}  // namespace

std::pair<float, float> process_stereo_phaser(StereoPhaserState& s, float left, float right, double tempo) noexcept {
    const StereoPhaserValues& v = s.values;
    const double beats = v[7];
    const double rate = beats > 0.0 ? nan_min(tempo / (60.0 * nan_max(beats, 0.125)), 40.0) : v[0];
    const double p = s.phase;
    double next = p + rate / static_cast<double>(s.sample_rate);
    if (next >= 1.0) next -= 1.0;
    s.phase = next;

    const double level = nan_max(std::fabs(static_cast<double>(left)), std::fabs(static_cast<double>(right)));
    // Compresses the level into 0 to 1: 0.125 gives 0.5, and 0.375 gives 0.75.
    const double u = level / (0.125 + level);
    s.envelope = s.envelope + (u - s.envelope) * (u > s.envelope ? s.attack : s.release);

    // Comes before the decrement, because the unsigned count would wrap from 0.
    if (s.countdown == 0) derive_coefficients(s, p);
    --s.countdown;

    const std::uint64_t j = s.selected_tap;
    if (s.tap_weights[j] != 1.0) {
        for (std::uint64_t i = 0; i < 4; ++i) {
            const double target = i == j ? 1.0 : 0.0;
            s.tap_weights[i] = s.tap_weights[i] + (target - s.tap_weights[i]) * s.tap_coefficient;
        }
        // The weights approach their targets geometrically, so the last bit is snapped to end the
        // crossfade. They share one coefficient, which keeps their sum at 1 up to rounding.
        if (s.tap_weights[j] > 0.99999) select_tap_weights(s);
    }

    const float out_left = lattice_allpass_chain(s.left, left, s.channel, s.tap_weights);
    const float out_right = lattice_allpass_chain(s.right, right, s.channel, s.tap_weights);
    return {out_left, out_right};
}

}  // namespace fx_core
