#include "fx_core/gate.hpp"

#include <algorithm>
#include <bit>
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
    // The state in locals: stores through x could otherwise alias it, and
    // each frame would wait on the last one's stores.
    float env = envelope, g = gain;
    std::uint64_t held = hold_counter;
    bool is_open = open;
    const float decay = decay_multiplier, opens = open_level, closes = close_level, lowest = floor_gain;
    const float release = release_coefficient, attack = attack_coefficient, fade = fade_step;
    const std::uint64_t hold = hold_samples;
    // A glide step is a function of the gain and the goal alone, so once a
    // step leaves the gain's bits as they were, every further step toward
    // the same goal would too: those are skipped, and a settled gain waits
    // on no chain of steps.
    bool settled = false;
    std::uint32_t settled_goal = 0;
    for (float& x : samples) {
        const float a = std::isfinite(x) ? std::fabs(x) : 0.0f;
        // Long silences would otherwise leave the envelope on a subnormal.
        env = flush_subnormal(nan_max(env * decay, a));

        float goal;
        if (env >= opens) {
            is_open = true;
            held = hold;
            goal = 1.0f;
        } else if (is_open && env >= closes) {
            held = hold;
            goal = 1.0f;
        } else {
            is_open = false;
            if (held > 0) {
                --held;
                goal = 1.0f;
            } else {
                goal = lowest;
            }
        }

        if (fade_to_silence && goal != 1.0f) {
            // Closing at full range: a linear fade that lands exactly on 0.
            if (g > 0.0f) g = std::max(0.0f, g - fade);
            settled = false;
        } else if (!settled || std::bit_cast<std::uint32_t>(goal) != settled_goal) {
            const float next = g + (goal - g) * (goal <= g ? release : attack);
            settled = std::bit_cast<std::uint32_t>(next) == std::bit_cast<std::uint32_t>(g);
            settled_goal = std::bit_cast<std::uint32_t>(goal);
            g = next;
        }
        x *= g;
    }
    envelope = env;
    gain = g;
    hold_counter = held;
    open = is_open;
}

void SimpleExpander::reset() {
    envelope = 0.0f;
    gain = 1.0f;
    hold_counter = 0;
    open = false;
}

}  // namespace fx_core
