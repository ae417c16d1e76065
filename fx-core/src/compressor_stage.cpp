#include <algorithm>
#include <cmath>
#include <cstdint>

#include "fx_core/compressor.hpp"
#include "fx_core/numeric.hpp"

namespace fx_core {
namespace {

// One-pole coefficient for a time in seconds, in f32; the 1 µs floor keeps
// the exponent finite.
float stage_rate(float seconds, float fs) {
    const float t = std::max(seconds, 1e-6f);
    return 1.0f - std::exp(-1.0f / (t * fs));
}

float stage_sample_rate(float rate) {
    return std::isfinite(rate) ? std::max(rate, 1000.0f) : 1000.0f;
}

float zero_if_non_finite(float x) { return std::isfinite(x) ? x : 0.0f; }

}  // namespace

CompressorSettings clamp_compressor_settings(const CompressorSettings& s) {
    const CompressorSettings d{};
    return {
        clamp_finite(s.threshold, -120.0f, 0.0f, d.threshold),
        clamp_finite(s.ratio, 1.0f, 100.0f, d.ratio),
        clamp_finite(s.attack, 0.01f, 1000.0f, d.attack),
        clamp_finite(s.release, 1.0f, 5000.0f, d.release),
        clamp_finite(s.knee, 0.0f, 48.0f, d.knee),
        clamp_finite(s.makeup, -24.0f, 48.0f, d.makeup),
    };
}

CompressorStage::CompressorStage(float rate, const CompressorSettings& s) : sample_rate(stage_sample_rate(rate)) {
    set_settings(s);
}

void CompressorStage::set_settings(const CompressorSettings& s) {
    settings = clamp_compressor_settings(s);
    const float fs = sample_rate;
    attack_rate = stage_rate(settings.attack / 1000.0f, fs);
    release_rate = stage_rate(settings.release / 1000.0f, fs);
    program_release_rate = stage_rate(4.0f * settings.release / 1000.0f, fs);
    program_tracker_rate = stage_rate(0.12f, fs);
    makeup_gain = std::pow(10.0f, settings.makeup / 20.0f);
}

void CompressorStage::set_limits(float limit_db, float hold_ms, float program) {
    reduction_limit_db = std::clamp(zero_if_non_finite(limit_db), 0.0f, 72.0f);
    const float hold = std::clamp(zero_if_non_finite(hold_ms), 0.0f, 500.0f);
    hold_samples = saturating_cast<std::uint64_t>(round_half_away(hold * 0.001f * sample_rate));
    hold_counter = std::min(hold_counter, hold_samples);
    program_release = std::clamp(zero_if_non_finite(program), 0.0f, 1.0f);
}

float CompressorStage::process_db(float level_db) noexcept {
    const float over = level_db - settings.threshold;
    const float slope = 1.0f / settings.ratio - 1.0f;
    const float knee = settings.knee;

    float g = 0.0f;
    if (knee > 0.0f && std::fabs(over) < knee / 2.0f) {
        const float t = over + knee / 2.0f;
        g = slope * (t * t) / (2.0f * knee);
    } else if (over > 0.0f) {
        g = slope * over;
    }
    if (reduction_limit_db > 0.0f) g = nan_max(g, -reduction_limit_db);

    if (program_release > 0.0f) {
        const float depth = std::clamp(g / -12.0f, 0.0f, 1.0f);
        program_level = program_level + (depth - program_level) * program_tracker_rate;
    } else {
        program_level = 0.0f;
    }

    float rate;
    if (g < 0.0f && gain >= g) {
        rate = attack_rate;
        hold_counter = hold_samples;
    } else if (hold_counter > 0) {
        --hold_counter;
        rate = 0.0f;
    } else {
        // Deep, sustained reduction slows the release toward four times its time.
        rate = release_rate + program_level * (program_release * (program_release_rate - release_rate));
    }
    gain = gain + (g - gain) * rate;
    return gain;
}

void CompressorStage::clear_state() {
    gain = 0.0f;
    program_level = 0.0f;
    hold_counter = 0;
}

}  // namespace fx_core
