#include "fx_core/outputdynamics.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <tuple>

#include "fx_core/numeric.hpp"
#include "glide.hpp"

namespace fx_core {
namespace {

float guard_rate(float rate) { return clamp_finite(rate, 1000.0f, 768000.0f, 48000.0f); }

}  // namespace

PeakGuard::PeakGuard(float rate, const OutputControls& controls) {
    OutputControls c = controls;
    sanitize_output_controls(c);
    sample_rate = guard_rate(rate);
    set_controls(c);
    program_coefficient = 1.0f - std::exp(-1.0f / (0.12f * sample_rate));
    program_level = 0.0f;
    hold_counter = 0;
    gain = 1.0f;
}

void PeakGuard::set_ceiling(float ceiling_linear) {
    ceiling = clamp_finite(ceiling_linear, 0.01f, 1.0f, 0.95f);
}

void PeakGuard::set_release(float release_ms) {
    const float ms = clamp_finite(release_ms, 1.0f, 5000.0f, 60.0f);
    fast_release = 1.0f - std::exp(-1000.0f / (ms * sample_rate));
    slow_release = 1.0f - std::exp(-1000.0f / (6.0f * ms * sample_rate));
}

void PeakGuard::set_controls(const OutputControls& c) {
    // The stored default stands for exactly 0.95, which its dB value only
    // approximates.
    set_ceiling(c.ceiling_db == DEFAULT_CEILING_DB ? 0.95f : std::pow(10.0f, c.ceiling_db / 20.0f));
    set_release(c.release_ms);
    hold_length = saturating_cast<std::uint32_t>(round_half_away(c.hold_ms * sample_rate / 1000.0f));
    auto_release = 0.01f * c.auto_release_pct;
}

void PeakGuard::update(const OutputControls& controls) {
    OutputControls c = controls;
    sanitize_output_controls(c);
    set_controls(c);
    if (hold_counter > hold_length) hold_counter = hold_length;
    if (auto_release == 0.0f) program_level = 0.0f;
}

void PeakGuard::set(float ceiling_linear, float release_ms) {
    set_ceiling(ceiling_linear);
    set_release(release_ms);
}

[[gnu::always_inline]] inline float PeakGuard::target_of(float l, float r) const noexcept {
    const float peak = nan_max(std::fabs(l), std::fabs(r));
    return ceiling / nan_max(ceiling, peak);
}

[[gnu::always_inline]] inline void PeakGuard::step(float target) noexcept {
    if (auto_release > 0.0f) {
        program_level += (nan_min(2.0f * (1.0f - target), 1.0f) - program_level) * program_coefficient;
    }
    if (target < 1.0f && gain >= target) {
        hold_counter = hold_length;
        gain = target;
    } else if (hold_counter > 0) {
        --hold_counter;
    } else {
        const float k = fast_release + (slow_release - fast_release) * (auto_release * program_level);
        gain = detail::keep_moving(gain, nan_min(target, gain + (1.0f - gain) * k), target);
    }
    if (target == 1.0f && gain > 0.999999f) gain = 1.0f;
}

std::pair<float, float> PeakGuard::process(float left, float right) noexcept {
    const float l = std::isfinite(left) ? left : 0.0f;
    const float r = std::isfinite(right) ? right : 0.0f;
    step(target_of(l, r));
    return {clip(l * gain), clip(r * gain)};
}

float PeakGuard::process_block(std::span<float> left, std::span<float> right) noexcept {
    // The targets' divisions and the clips are taken apart from the gain's
    // recurrence, so its frames no longer wait on a division each.
    constexpr std::size_t CHUNK = 64;
    float gains[CHUNK];
    float lowest = std::numeric_limits<float>::infinity();
    const std::size_t n = std::min(left.size(), right.size());
    for (std::size_t start = 0; start < n; start += CHUNK) {
        const std::size_t m = std::min(CHUNK, n - start);
        float* l = left.data() + start;
        float* r = right.data() + start;
        for (std::size_t i = 0; i < m; ++i) {
            l[i] = std::isfinite(l[i]) ? l[i] : 0.0f;
            r[i] = std::isfinite(r[i]) ? r[i] : 0.0f;
            gains[i] = target_of(l[i], r[i]);
        }
        for (std::size_t i = 0; i < m; ++i) {
            step(gains[i]);
            gains[i] = gain;
            lowest = nan_min(lowest, gain);
        }
        for (std::size_t i = 0; i < m; ++i) {
            l[i] = clip(l[i] * gains[i]);
            r[i] = clip(r[i] * gains[i]);
        }
    }
    return lowest;
}

BusDynamics::BusDynamics(float rate, const BusDynamicsSettings& settings)
    : compressor_on((settings.flags & BusDynamicsSettings::COMPRESSOR_ON) != 0),
      stage(guard_rate(rate), settings.compressor),
      guard(guard_rate(rate), OutputControls{}),
      sample_rate(guard_rate(rate)) {
    guard.set(settings.guard_ceiling, settings.guard_release_ms);
}

void BusDynamics::configure(const BusDynamicsSettings& settings) {
    if ((settings.flags & BusDynamicsSettings::COMPRESSOR_ON) != 0) {
        if (compressor_on) {
            stage.set_settings(settings.compressor);
        } else {
            stage = CompressorStage(sample_rate, settings.compressor);
            compressor_on = true;
        }
    } else {
        compressor_on = false;
    }
    guard.set(settings.guard_ceiling, settings.guard_release_ms);
}

std::pair<float, float> BusDynamics::process(float left, float right) noexcept {
    if (compressor_on) {
        float l = std::isfinite(left) ? left : 0.0f;
        float r = std::isfinite(right) ? right : 0.0f;
        // One detector for both channels keeps the stereo image.
        const float gain_db = stage.process_level(nan_max(std::fabs(l), std::fabs(r)));
        const float gain = std::pow(10.0f, gain_db / 20.0f) * stage.makeup_gain;
        l *= gain;
        r *= gain;
        return guard.process(l, r);
    }
    return guard.process(left, right);
}

void BusDynamics::process_block(std::span<float> left, std::span<float> right) noexcept {
    if (!compressor_on) {
        guard.process_block(left, right);
        return;
    }
    const std::size_t n = std::min(left.size(), right.size());
    for (std::size_t i = 0; i < n; ++i) std::tie(left[i], right[i]) = process(left[i], right[i]);
}

}  // namespace fx_core
