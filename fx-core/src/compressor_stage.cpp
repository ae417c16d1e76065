#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

namespace {

// The static curve: the gain change in dB a level asks for before the
// reduction limit. Both sides of the knee are computed and one is kept by
// mask, so a loop of it vectorises; the kept value is the same either way.
[[gnu::always_inline]] inline float curve_gain(const CompressorSettings& s, float level_db) noexcept {
    const float over = level_db - s.threshold;
    const float slope = 1.0f / s.ratio - 1.0f;
    const float knee = s.knee;
    const float t = over + knee / 2.0f;
    const float soft = slope * (t * t) / (2.0f * knee);
    const bool in_knee = (knee > 0.0f) & (std::fabs(over) < knee / 2.0f);  // & keeps it one block
    return select_float(in_knee, soft, select_float(over > 0.0f, slope * over, 0.0f));
}

// The curve over every lane of a chunk, on its own so that it vectorises.
template <std::size_t N>
[[gnu::noinline]] void curve_in_place(std::array<float, N>& lane, const CompressorSettings& s) noexcept {
    const CompressorSettings settings = s;
    for (float& x : lane) x = curve_gain(settings, x);
}

// The same in eight lanes where the processor has AVX2: the same operations
// lane for lane, without fused multiply-adds, so the same bits.
#if defined(__x86_64__) || defined(__i386__)
template <std::size_t N>
[[gnu::target("avx2"), gnu::noinline]] void curve_in_place_avx2(std::array<float, N>& lane,
                                                                const CompressorSettings& s) noexcept {
    const CompressorSettings settings = s;
    for (float& x : lane) x = curve_gain(settings, x);
}
#else
template <std::size_t N>
void curve_in_place_avx2(std::array<float, N>& lane, const CompressorSettings& s) noexcept {
    curve_in_place(lane, s);
}
#endif

float limited(float g, float limit_db) noexcept { return limit_db > 0.0f ? nan_max(g, -limit_db) : g; }

// The gain after y toward g at the attack rate when g asks for more
// reduction than y holds, else at the release rate; without hold. The choice
// is a mask in the vector registers: it follows the level's noise from frame
// to frame, so a branch on it mispredicts, and a select through the integer
// registers lengthens the gain's chain.
//
// Where the attack rate is known to be at least the release rate (or at most)
// the choice needs no comparison with y at all: with d = g − y, rounding
// keeps d·attack at or below d·release for d < 0 and above it for d > 0, so
// the smaller product (or the larger) is the chosen rate's, and at d = ±0
// both products are the same zero. Only the subtraction, one product, the
// minimum and the sum stay on the chain.
enum class RateOrder : std::uint8_t { Unknown, AttackFaster, ReleaseFaster };

#if defined(__SSE2__)
struct Ballistics {
    __m128 y;
    template <RateOrder Order>
    void step_ordered(float g, float attack_rate, float release_rate) noexcept {
        if constexpr (Order == RateOrder::Unknown) {
            step(g, attack_rate, release_rate);
        } else {
            const __m128 gv = _mm_set_ss(g);
            const __m128 release = _mm_set_ss(release_rate);
            const __m128 below = _mm_cmplt_ss(gv, _mm_setzero_ps());
            const __m128 reducing = _mm_or_ps(_mm_and_ps(below, _mm_set_ss(attack_rate)), _mm_andnot_ps(below, release));
            const __m128 d = _mm_sub_ss(gv, y);
            const __m128 by_reducing = _mm_mul_ss(d, reducing);
            const __m128 by_release = _mm_mul_ss(d, release);
            y = _mm_add_ss(y, Order == RateOrder::AttackFaster ? _mm_min_ss(by_reducing, by_release)
                                                               : _mm_max_ss(by_reducing, by_release));
        }
    }
    void step(float g, float attack_rate, float release_rate) noexcept {
        const __m128 gv = _mm_set_ss(g);
        const __m128 release = _mm_set_ss(release_rate);
        // The rate while g <= y, chosen off the gain's chain: only the
        // comparison with y and one select stay on it.
        const __m128 below = _mm_cmplt_ss(gv, _mm_setzero_ps());
        const __m128 reducing = _mm_or_ps(_mm_and_ps(below, _mm_set_ss(attack_rate)), _mm_andnot_ps(below, release));
        const __m128 attack = _mm_cmple_ss(gv, y);
        const __m128 rate = _mm_or_ps(_mm_and_ps(attack, reducing), _mm_andnot_ps(attack, release));
        y = _mm_add_ss(y, _mm_mul_ss(_mm_sub_ss(gv, y), rate));
    }
    float value() const noexcept { return _mm_cvtss_f32(y); }
};
Ballistics ballistics(float y) noexcept { return {_mm_set_ss(y)}; }
#else
struct Ballistics {
    float y;
    template <RateOrder>
    void step_ordered(float g, float attack_rate, float release_rate) noexcept {
        step(g, attack_rate, release_rate);
    }
    void step(float g, float attack_rate, float release_rate) noexcept {
        const float rate = select_float(g < 0.0f && y >= g, attack_rate, release_rate);
        y = y + (g - y) * rate;
    }
    float value() const noexcept { return y; }
};
Ballistics ballistics(float y) noexcept { return {y}; }
#endif

// The ballistics without hold over m frames from y, side(i) run beside each
// frame; the new gain.
template <RateOrder Order, class Side>
[[gnu::always_inline]] inline float ballistics_run(float y, const float* g, const float* release, float* out,
                                                   std::size_t m, float attack_rate, Side side) noexcept {
    Ballistics b = ballistics(y);
    for (std::size_t i = 0; i < m; ++i) {
        b.template step_ordered<Order>(g[i], attack_rate, release[i]);
        out[i] = b.value();
        side(i);
    }
    return b.value();
}

// The order of the attack rate and every release rate of the m frames.
RateOrder rate_order(float attack_rate, const float* release, std::size_t m) noexcept {
    bool attack_faster = true, release_faster = true;
    for (std::size_t i = 0; i < m; ++i) {
        attack_faster &= attack_rate >= release[i];
        release_faster &= attack_rate <= release[i];
    }
    return attack_faster ? RateOrder::AttackFaster : release_faster ? RateOrder::ReleaseFaster : RateOrder::Unknown;
}

template <class Side>
[[gnu::always_inline]] inline float ballistics_pass(float y, const float* g, const float* release, float* out,
                                                    std::size_t m, float attack_rate, RateOrder order,
                                                    Side side) noexcept {
    switch (order) {
        case RateOrder::AttackFaster:
            return ballistics_run<RateOrder::AttackFaster>(y, g, release, out, m, attack_rate, side);
        case RateOrder::ReleaseFaster:
            return ballistics_run<RateOrder::ReleaseFaster>(y, g, release, out, m, attack_rate, side);
        case RateOrder::Unknown: break;
    }
    return ballistics_run<RateOrder::Unknown>(y, g, release, out, m, attack_rate, side);
}

// body(side), where side(i) steps the track's mean squares by frame at + i
// (nothing without a track). The mean squares are locals meanwhile, so that
// they stay in registers.
template <class Body>
[[gnu::always_inline]] inline void with_track(MeanSquareTrack* track, std::size_t at, Body body) noexcept {
    if (track == nullptr) {
        body([](std::size_t) {});
        return;
    }
    const double* key_left = track->key_left + at;
    const double c = track->coefficient;
    double left = track->left;
    double right = track->right;
    if (track->key_right == nullptr) {
        body([&](std::size_t i) { left = mean_square_step(key_left[i], left, c); });
    } else {
        const double* key_right = track->key_right + at;
        body([&](std::size_t i) {
            left = mean_square_step(key_left[i], left, c);
            right = mean_square_step(key_right[i], right, c);
        });
    }
    track->left = left;
    track->right = right;
}

// The program level's next value after a gain change of g dB.
[[gnu::always_inline]] inline float program_step(float level, float g, float rate) noexcept {
    const float depth = std::clamp(g / -12.0f, 0.0f, 1.0f);
    return level + (depth - level) * rate;
}

}  // namespace

// Deep, sustained reduction slows the release toward four times its time.
float CompressorStage::release_at(float level) const noexcept {
    return release_rate + level * (program_release * (program_release_rate - release_rate));
}

float CompressorStage::process_db(float level_db) noexcept {
    const float g = limited(curve_gain(settings, level_db), reduction_limit_db);
    program_level = program_release > 0.0f ? program_step(program_level, g, program_tracker_rate) : 0.0f;

    gain = follow(gain, g, release_at(program_level));
    return gain;
}

float CompressorStage::follow(float y, float g, float release) noexcept {
    float rate;
    if (g < 0.0f && y >= g) {
        rate = attack_rate;
        hold_counter = hold_samples;
    } else if (hold_counter > 0) {
        --hold_counter;
        rate = 0.0f;
    } else {
        rate = release;
    }
    return y + (g - y) * rate;
}

void CompressorStage::process_db_block(const float* level_db, float* gains, std::size_t n,
                                       MeanSquareTrack* track) noexcept {
    constexpr std::size_t CHUNK = 64;
    std::array<float, CHUNK> g{};
    std::array<float, CHUNK> release;
    for (std::size_t at = 0; at < n; at += CHUNK) {
        const std::size_t m = std::min(CHUNK, n - at);
        // The curve over every lane, a fixed count that vectorises; lanes
        // past m hold leftovers.
        std::copy_n(level_db + at, m, g.begin());
        if (wide_lanes) {
            curve_in_place_avx2(g, settings);
        } else {
            curve_in_place(g, settings);
        }
        if (reduction_limit_db > 0.0f)
            for (std::size_t i = 0; i < m; ++i) g[i] = limited(g[i], reduction_limit_db);
        // The program level depends on the curve alone, not on the gain.
        RateOrder order;
        if (program_release > 0.0f) {
            float level = program_level;
            for (std::size_t i = 0; i < m; ++i) {
                level = program_step(level, g[i], program_tracker_rate);
                release[i] = release_at(level);
            }
            program_level = level;
            order = rate_order(attack_rate, release.data(), m);
        } else {
            program_level = 0.0f;
            const float r = release_at(0.0f);
            release.fill(r);  // every lane, a fixed count that vectorises
            order = rate_order(attack_rate, &r, 1);
        }
        float y = gain;
        float* out = gains + at;
        with_track(track, at, [&](auto side) {
            if (hold_samples == 0 && hold_counter == 0) {
                // Without hold the counter stays 0.
                y = ballistics_pass(y, g.data(), release.data(), out, m, attack_rate, order, side);
                return;
            }
            for (std::size_t i = 0; i < m; ++i) {
                y = follow(y, g[i], release[i]);
                out[i] = y;
                side(i);
            }
        });
        gain = y;
    }
}

void CompressorStage::clear_state() {
    gain = 0.0f;
    program_level = 0.0f;
    hold_counter = 0;
}

}  // namespace fx_core
