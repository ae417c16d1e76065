#include "fx_core/outputdynamics.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <cmath>
#include <limits>
#include <tuple>

#include "fx_core/cpu_features.hpp"
#include "fx_core/fast_math.hpp"
#include "numeric_core/lanes.hpp"
#include "fx_core/numeric.hpp"
#include "glide.hpp"

namespace fx_core {
namespace {

float guard_rate(float rate) { return clamp_finite(rate, 1000.0f, 768000.0f, 48000.0f); }

constexpr float LARGEST = std::numeric_limits<float>::max();

// Frames side by side, W to a vector (numeric_core's lanes), with the
// scalar code's operations lane by lane, so that every width gives the same bits.
using numeric_core::Lanes;

// Non-finite samples become zeros, in place, then each frame's target as
// target_of gives it for operands that are never NaN. Returns whether any
// target is below 1.
[[gnu::always_inline]] inline bool sanitize_frame(float& l, float& r, float& gain, float ceiling) noexcept {
    l = select_float(std::fabs(l) <= LARGEST, l, 0.0f);  // false for NaN
    r = select_float(std::fabs(r) <= LARGEST, r, 0.0f);
    const float al = std::fabs(l), ar = std::fabs(r);
    const float peak = select_float(al > ar, al, ar);
    gain = ceiling / select_float(ceiling > peak, ceiling, peak);
    return gain < 1.0f;
}

template <std::size_t W>
[[gnu::always_inline]] inline bool sanitize_lanes(float* l, float* r, float* gains, std::size_t m,
                                                  float ceiling) noexcept {
    using V = typename Lanes<W>::F;
    using I = typename Lanes<W>::I;
    // Selects and magnitudes as bit operations written out: a helper
    // returning a wide vector would meet the narrower default ABI.
    I reducing{};
    std::size_t k = 0;
    for (; k + W <= m; k += W) {
        V vl, vr;
        std::memcpy(&vl, l + k, sizeof vl);
        std::memcpy(&vr, r + k, sizeof vr);
        const I finite_l = (V)((I)vl & 0x7fffffff) <= LARGEST;  // false for NaN
        const I finite_r = (V)((I)vr & 0x7fffffff) <= LARGEST;
        vl = (V)((I)vl & finite_l);
        vr = (V)((I)vr & finite_r);
        const I al = (I)vl & 0x7fffffff, ar = (I)vr & 0x7fffffff;
        const I left_larger = (V)al > (V)ar;
        const V peak = (V)((al & left_larger) | (ar & ~left_larger));
        const V c = V{} + ceiling;
        const I over = c > peak;
        const V gain = c / (V)(((I)c & over) | ((I)peak & ~over));
        reducing |= gain < 1.0f;
        std::memcpy(l + k, &vl, sizeof vl);
        std::memcpy(r + k, &vr, sizeof vr);
        std::memcpy(gains + k, &gain, sizeof gain);
    }
    std::int32_t lanes = 0;
    for (std::size_t i = 0; i < W; ++i) lanes |= reducing[i];
    bool any = lanes != 0;
    for (; k < m; ++k) any = sanitize_frame(l[k], r[k], gains[k], ceiling) || any;
    return any;
}

[[gnu::always_inline]] inline float clip_frame(float x, float gain, float ceiling) noexcept {
    const float y = x * gain;
    return select_float(y < -ceiling, -ceiling, select_float(y > ceiling, ceiling, y));
}

// PeakGuard::clip of x·gain, in place.
template <std::size_t W>
[[gnu::always_inline]] inline void clip_lanes(float* x, const float* gains, std::size_t m, float ceiling) noexcept {
    using V = typename Lanes<W>::F;
    using I = typename Lanes<W>::I;
    const I low = (I)(V{} - ceiling);
    const I high = (I)(V{} + ceiling);
    std::size_t k = 0;
    for (; k + W <= m; k += W) {
        V v, g;
        std::memcpy(&v, x + k, sizeof v);
        std::memcpy(&g, gains + k, sizeof g);
        const V y = v * g;
        const I below = y < -ceiling;
        const I above = y > ceiling;
        const I inside = ((I)y & ~above) | (high & above);
        const V out = (V)((low & below) | (inside & ~below));
        std::memcpy(x + k, &out, sizeof out);
    }
    for (; k < m; ++k) x[k] = clip_frame(x[k], gains[k], ceiling);
}

bool sanitize_frames(float* l, float* r, float* gains, std::size_t m, float ceiling) noexcept {
    return sanitize_lanes<4>(l, r, gains, m, ceiling);
}

void clip_frames(float* x, const float* gains, std::size_t m, float ceiling) noexcept {
    clip_lanes<4>(x, gains, m, ceiling);
}

#if defined(__x86_64__) || defined(__i386__)
[[gnu::target("avx2")]] bool sanitize_frames_avx2(float* l, float* r, float* gains, std::size_t m,
                                                  float ceiling) noexcept {
    return sanitize_lanes<8>(l, r, gains, m, ceiling);
}

[[gnu::target("avx2")]] void clip_frames_avx2(float* x, const float* gains, std::size_t m, float ceiling) noexcept {
    clip_lanes<8>(x, gains, m, ceiling);
}
#else
bool sanitize_frames_avx2(float* l, float* r, float* gains, std::size_t m, float ceiling) noexcept {
    return sanitize_frames(l, r, gains, m, ceiling);
}
void clip_frames_avx2(float* x, const float* gains, std::size_t m, float ceiling) noexcept {
    clip_frames(x, gains, m, ceiling);
}
#endif

}  // namespace

PeakGuard::PeakGuard(float rate, const OutputControls& controls) {
    OutputControls c = controls;
    sanitize_output_controls(c);
    sample_rate = guard_rate(rate);
    set_controls(c);
    program_coefficient = 1.0f - std::exp(-1.0f / (0.12f * sample_rate));
    wide_lanes = cpu_has_avx2();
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

// step without hold, where the attack needs no branch of its own: the gain
// never exceeds 1, so the release's candidate is never below the gain, and
// where the target lies at or under the gain the release's minimum gives the
// target, as the attack would. What is left is the release, the minimum and
// two tests that are rarely true.
template <bool AUTO_RELEASE>
float PeakGuard::release_run(float* gains, std::size_t m, float lowest) noexcept {
    float g = gain;
    float level = program_level;
    float k = fast_release + (slow_release - fast_release) * (auto_release * level);
    for (std::size_t i = 0; i < m; ++i) {
        const float target = gains[i];
        if constexpr (AUTO_RELEASE) {
            level += (nan_min(2.0f * (1.0f - target), 1.0f) - level) * program_coefficient;
            k = fast_release + (slow_release - fast_release) * (auto_release * level);
        }
        const float up = g + (1.0f - g) * k;
        g = detail::keep_moving(g, target < up ? target : up, target);
        if (g > 0.999999f && target == 1.0f) g = 1.0f;
        gains[i] = g;
        lowest = lowest < g ? lowest : g;
    }
    gain = g;
    program_level = level;
    return lowest;
}

float PeakGuard::process_block(std::span<float> left, std::span<float> right) noexcept {
    // The targets' divisions and the clips are taken apart from the gain's
    // recurrence, so its frames no longer wait on a division each; they run
    // in place over chunks of the block.
    constexpr std::size_t CHUNK = 64;
    std::array<float, CHUNK> gains;
    float lowest = std::numeric_limits<float>::infinity();
    const float c = ceiling;
    const std::size_t n = std::min(left.size(), right.size());
    // One buffer for both channels is one channel, sanitised and clipped once.
    const bool same = left.data() == right.data();
    std::array<float, CHUNK> copy;
    for (std::size_t start = 0; start < n; start += CHUNK) {
        const std::size_t m = std::min(CHUNK, n - start);
        float* l = left.data() + start;
        float* r = same ? copy.data() : right.data() + start;
        if (same) std::copy_n(l, m, r);
        const bool reducing = wide_lanes ? sanitize_frames_avx2(l, r, gains.data(), m, c)
                                         : sanitize_frames(l, r, gains.data(), m, c);
        const bool no_hold = hold_length == 0 && hold_counter == 0;
        if (no_hold && !(auto_release > 0.0f)) {
            if (!reducing && gain == 1.0f) {
                // A settled gain stays 1 under targets of 1, and no sample
                // passes the ceiling, so the clips would return their input.
                lowest = nan_min(lowest, 1.0f);
                continue;
            }
            lowest = release_run<false>(gains.data(), m, lowest);
        } else if (no_hold) {
            lowest = release_run<true>(gains.data(), m, lowest);
        } else {
            for (std::size_t i = 0; i < m; ++i) {
                step(gains[i]);
                gains[i] = gain;
                lowest = nan_min(lowest, gain);
            }
        }
        if (wide_lanes) {
            clip_frames_avx2(l, gains.data(), m, c);
            if (!same) clip_frames_avx2(r, gains.data(), m, c);
        } else {
            clip_frames(l, gains.data(), m, c);
            if (!same) clip_frames(r, gains.data(), m, c);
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
