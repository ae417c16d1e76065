#include "fx_core/gate.hpp"

#include <algorithm>
#include <cmath>

#include "fx_core/numeric.hpp"

namespace fx_core {

namespace {

constexpr SimpleExpanderSettings GATE_DEFAULTS{};

float gate_coefficient(float ms, float sample_rate) {
    if (ms == 0.0f) return 1.0f;
    return 1.0f - std::exp(-1.0f / (ms / 1000.0f * sample_rate));
}

}  // namespace

SimpleExpander::SimpleExpander(float rate) : sample_rate(nan_max(rate, 1000.0f)) {
    SimpleExpanderSettings defaults;
    configure(defaults);
}

void SimpleExpander::configure(SimpleExpanderSettings& s) {
    const auto& d = GATE_DEFAULTS;
    s.threshold_db = clamp_finite(s.threshold_db, -120.0f, 0.0f, d.threshold_db);
    s.hysteresis_db = clamp_finite(s.hysteresis_db, 0.0f, 24.0f, d.hysteresis_db);
    s.attack_ms = clamp_finite(s.attack_ms, 0.0f, 100.0f, d.attack_ms);
    s.hold_ms = clamp_finite(s.hold_ms, 0.0f, 2000.0f, d.hold_ms);
    s.release_ms = clamp_finite(s.release_ms, 0.0f, 5000.0f, d.release_ms);
    s.range_db = clamp_finite(s.range_db, 0.0f, 120.0f, d.range_db);
    s.peak_decay_ms = clamp_finite(s.peak_decay_ms, 0.1f, 500.0f, d.peak_decay_ms);
    settings = s;

    hold_samples = saturating_cast<std::uint64_t>(round_half_away(s.hold_ms / 1000.0f * sample_rate));
    decay_multiplier = std::exp(-1.0f / (s.peak_decay_ms / 1000.0f * sample_rate));
    attack_coefficient = gate_coefficient(s.attack_ms, sample_rate);
    release_coefficient = gate_coefficient(s.release_ms, sample_rate);
    open_level = std::pow(10.0f, s.threshold_db / 20.0f);
    close_level = std::pow(10.0f, (s.threshold_db - s.hysteresis_db) / 20.0f);
    if (s.range_db < 120.0f) {
        floor_gain = std::pow(10.0f, -s.range_db / 20.0f);
        fade_step = 0.0f;
    } else {
        floor_gain = 0.0f;
        fade_step = 1.0f / nan_max(1.0f, round_half_away(s.release_ms / 1000.0f * sample_rate));
    }
}

void SimpleExpander::process(std::span<float> samples) noexcept {
    const bool fade_to_silence = !(settings.range_db < 120.0f);
    for (float& x : samples) {
        const float a = std::isfinite(x) ? std::fabs(x) : 0.0f;
        // Long silences would otherwise leave the envelope on a subnormal.
        envelope = flush_subnormal(nan_max(envelope * decay_multiplier, a));

        float goal;
        if (envelope >= open_level) {
            open = true;
            hold_counter = hold_samples;
            goal = 1.0f;
        } else if (open && envelope >= close_level) {
            hold_counter = hold_samples;
            goal = 1.0f;
        } else {
            open = false;
            if (hold_counter > 0) {
                --hold_counter;
                goal = 1.0f;
            } else {
                goal = floor_gain;
            }
        }

        if (fade_to_silence && goal != 1.0f) {
            // Closing at full range: a linear fade that lands exactly on 0.
            if (gain > 0.0f) gain = std::max(0.0f, gain - fade_step);
        } else {
            gain += (goal - gain) * (goal <= gain ? release_coefficient : attack_coefficient);
        }
        x *= gain;
    }
}

void SimpleExpander::reset() {
    envelope = 0.0f;
    gain = 1.0f;
    hold_counter = 0;
    open = false;
}

}  // namespace fx_core
