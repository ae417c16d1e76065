#include "fx_core/loudness.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "fx_core/cpu_features.hpp"
#include "fx_core/numeric.hpp"
#include "numeric_core/lanes.hpp"

namespace fx_core {
namespace {

using numeric_core::abs_lanes;
using numeric_core::load_lanes;
using numeric_core::select_lanes;
using numeric_core::store_lanes;
using F4 = numeric_core::Lanes<4>::F;
using I4 = numeric_core::Lanes<4>::I;

}  // namespace

TruePeakMeter::TruePeakMeter() {
    constexpr float pi = std::numbers::pi_v<float>;
    for (std::size_t i = 0; i < PHASES; ++i) {
        float sum = 0.0f;
        for (std::size_t j = 0; j < TAPS; ++j) {
            const float x = static_cast<float>(j) - 12.0f + static_cast<float>(i) / 4.0f;
            const float s = std::fabs(x) < 1e-8f ? 1.0f : std::sin(pi * x) / (pi * x);
            const float w = 0.5f - 0.5f * std::cos(2.0f * pi * static_cast<float>(j) / 24.0f);
            coefficients_[j * PHASES + i] = s * w;
            sum += s * w;
        }
        if (std::fabs(sum) > 1e-9f) {
            for (std::size_t j = 0; j < TAPS; ++j) coefficients_[j * PHASES + i] /= sum;
        }
    }
    if (cpu_has_avx512f()) {
        width_ = LaneWidth::Avx512;
    } else if (cpu_has_avx2()) {
        width_ = LaneWidth::Avx2;
    }
}

void TruePeakMeter::clear() { history_.fill(0.0f); }

// Only the first TAPS − 1 entries carry over from block to block.
bool TruePeakMeter::holds_samples_of(const TruePeakMeter& other) const noexcept {
    return std::memcmp(history_.data(), other.history_.data(), (TAPS - 1) * sizeof(float)) == 0;
}

void TruePeakMeter::take_samples_of(const TruePeakMeter& other) noexcept {
    std::copy_n(other.history_.begin(), TAPS - 1, history_.begin());
}

namespace {

// The values compared are magnitudes or NaN and the running peak is never
// NaN, so this is fmax without the call.
inline float larger(float peak, float v) { return v > peak ? v : peak; }

// One specialisation per width: GCC drops a vector_size that depends on a
// template argument.
template <std::size_t W>
struct MeterLanes;
template <>
struct MeterLanes<4> {
    using V = float __attribute__((vector_size(16)));
    using M = std::int32_t __attribute__((vector_size(16)));
};
template <>
struct MeterLanes<8> {
    using V = float __attribute__((vector_size(32)));
    using M = std::int32_t __attribute__((vector_size(32)));
};
template <>
struct MeterLanes<16> {
    using V = float __attribute__((vector_size(64)));
    using M = std::int32_t __attribute__((vector_size(64)));
};

constexpr std::size_t METER_TAPS = TruePeakMeter::TAPS;
constexpr std::size_t METER_PHASES = TruePeakMeter::PHASES;

// The windows starting at h + k … h + k + R·W − 1, R vectors of W frames,
// each phase's sum adding its taps oldest first from +0 as the frame form
// does. A peak is a maximum of magnitudes, so the lanes' order of taking
// them does not matter; a NaN sum is passed over in either.
template <std::size_t W, std::size_t R>
[[gnu::always_inline]] inline float meter_group(const float* h, const float* c, std::size_t k, float peak) noexcept {
    using V = typename MeterLanes<W>::V;
    using M = typename MeterLanes<W>::M;
    V acc[R][METER_PHASES];
#pragma GCC unroll 16
    for (std::size_t r = 0; r < R; ++r)
#pragma GCC unroll 4
        for (std::size_t ph = 0; ph < METER_PHASES; ++ph) acc[r][ph] = V{};
#pragma GCC unroll 5
    for (std::size_t t = 0; t < METER_TAPS; ++t) {
#pragma GCC unroll 16
        for (std::size_t r = 0; r < R; ++r) {
            V w;
            std::memcpy(&w, h + k + r * W + t, sizeof w);
#pragma GCC unroll 4
            for (std::size_t ph = 0; ph < METER_PHASES; ++ph) acc[r][ph] += w * c[t * METER_PHASES + ph];
        }
    }
    V top{};
#pragma GCC unroll 16
    for (std::size_t r = 0; r < R; ++r) {
#pragma GCC unroll 4
        for (std::size_t ph = 0; ph < METER_PHASES; ++ph) {
            const V a = (V)((M)acc[r][ph] & 0x7fffffff);
            top = a > top ? a : top;
        }
    }
    for (std::size_t lane = 0; lane < W; ++lane) peak = larger(peak, top[lane]);
    return peak;
}

template <std::size_t W, std::size_t R>
[[gnu::always_inline]] inline float meter_chunk(const float* h, const float* c, std::size_t n, float peak) noexcept {
    std::size_t j = 0;
    for (; j + R * W <= n; j += R * W) peak = meter_group<W, R>(h, c, j, peak);
    for (; j + W <= n; j += W) peak = meter_group<W, 1>(h, c, j, peak);
    for (; j < n; ++j) {
        float y[METER_PHASES] = {};
        for (std::size_t t = 0; t < METER_TAPS; ++t) {
            for (std::size_t ph = 0; ph < METER_PHASES; ++ph) y[ph] += h[j + t] * c[t * METER_PHASES + ph];
        }
        for (const float v : y) peak = larger(peak, std::fabs(v));
    }
    return peak;
}

float meter_chunk_sse(const float* h, const float* c, std::size_t n, float peak) noexcept {
    return meter_chunk<4, 2>(h, c, n, peak);
}
[[gnu::target("avx2")]] float meter_chunk_avx2(const float* h, const float* c, std::size_t n, float peak) noexcept {
    return meter_chunk<8, 2>(h, c, n, peak);
}
[[gnu::target("avx512f")]] float meter_chunk_avx512(const float* h, const float* c, std::size_t n,
                                                    float peak) noexcept {
    return meter_chunk<16, 4>(h, c, n, peak);
}

}  // namespace

bool TruePeakMeter::use_lanes(LaneWidth width) noexcept {
    if (width == LaneWidth::Avx512 && !cpu_has_avx512f()) return false;
    if (width == LaneWidth::Avx2 && !cpu_has_avx2()) return false;
    width_ = width;
    return true;
}

float TruePeakMeter::process(float x) noexcept { return process_block(std::span<const float>(&x, 1)); }

float TruePeakMeter::process_block(std::span<const float> x) noexcept {
    constexpr std::size_t KEEP = TAPS - 1;
    float peak = 0.0f;
    while (!x.empty()) {
        const std::size_t n = std::min(x.size(), CHUNK);
        std::copy_n(x.begin(), n, history_.begin() + KEEP);
        const float* h = history_.data();
        const float* c = coefficients_.data();
        switch (width_) {
            case LaneWidth::Avx512: peak = meter_chunk_avx512(h, c, n, peak); break;
            case LaneWidth::Avx2: peak = meter_chunk_avx2(h, c, n, peak); break;
            case LaneWidth::Sse: peak = meter_chunk_sse(h, c, n, peak); break;
        }
        std::copy_n(history_.begin() + static_cast<std::ptrdiff_t>(n), KEEP, history_.begin());
        x = x.subspan(n);
    }
    return peak;
}

OutputRack::OutputRack(float sample_rate)
    : guard_(sample_rate, OutputControls{}), block_(std::make_unique<TruePeakBlock>()) {
    TruePeakLimiterSettings settings;
    settings.input_trim_db = 0.0f;
    settings.ceiling_db = DEFAULT_CEILING_DB;
    settings.release_ms = 60.0f;
    settings.hold_ms = 0.0f;
    settings.program_release = 0.0f;
    settings.transient_link = 1.0f;
    settings.release_link = 1.0f;
    settings.gain_contour = 0.65f;
    block_->limiter = TruePeakLimiter::prepare(sample_rate, settings);

    const float n = nan_max(sample_rate, 1.0f) * 0.015f;
    gain_coefficient_ = n <= 1.1920929e-7f ? 1.0f : 1.0f - std::exp(-1.0f / n);
}

void OutputRack::clear_true_peak_state() {
    block_->limiter.reset();
    block_->meter_left.clear();
    block_->meter_right.clear();
    block_->dry_left.fill(0.0f);
    block_->dry_right.fill(0.0f);
    block_->dry_limited.fill(0);
    block_->dry_position = 0;
}

void OutputRack::reset() {
    guard_.clear_state();
    clear_true_peak_state();
    if (std::isfinite(gain_target_)) gain_current_ = gain_target_;
}

void OutputRack::update(float master_gain, bool limiter_enabled, const OutputControls& controls,
                        PeakGuardMode mode) {
    OutputControls c = controls;
    sanitize_output_controls(c);
    if (std::isfinite(master_gain)) gain_target_ = master_gain;

    const bool mode_changed = mode != mode_;
    if (mode_changed) {
        clear_true_peak_state();
        guard_.clear_state();
    }
    const bool controls_changed = !(c.ceiling_db == controls_.ceiling_db) || !(c.release_ms == controls_.release_ms) ||
                                  !(c.hold_ms == controls_.hold_ms) ||
                                  !(c.auto_release_pct == controls_.auto_release_pct);
    if (mode_changed || controls_changed) {
        guard_.update(c);
        update_limiter(block_->limiter,
                       {0.0f, c.ceiling_db, c.release_ms, c.hold_ms, c.auto_release_pct * 0.01f, 1.0f, 1.0f, 0.65f});
        controls_ = c;
        mode_ = mode;
    }
    if (limiter_enabled != limiter_enabled_) {
        guard_.clear_state();
        limiter_enabled_ = limiter_enabled;
    }
}

void OutputRack::apply_master_gain(std::span<float> left, std::span<float> right) {
    const std::size_t n = std::min(left.size(), right.size());
    float current = gain_current_;
    if (current == gain_target_ && !std::signbit(current)) {
        // Settled: each step would add +0 and leave the gain as it is, so
        // the block is a plain product with no recurrence to wait on.
        for (std::size_t i = 0; i < n; ++i) {
            left[i] *= current;
            right[i] *= current;
        }
        return;
    }
    for (std::size_t i = 0; i < n; ++i) {
        current += (gain_target_ - current) * gain_coefficient_;
        left[i] *= current;
        right[i] *= current;
    }
    gain_current_ = current;
}

OutputRackReport OutputRack::process(std::span<float> left, std::span<float> right, bool bypass) noexcept {
    OutputRackReport report;
    const std::size_t n = std::min(left.size(), right.size());
    if (mode_ == PeakGuardMode::Live) {
        if (!limiter_enabled_ || bypass) return report;
        report.min_gain = nan_min(report.min_gain, guard_.process_block(left.first(n), right.first(n)));
        return report;
    }
    // True-peak mode delays by the limiter's latency whether it limits or not,
    // so the chain's latency never jumps.
    return process_true_peak(left.first(n), right.first(n), limiter_enabled_ && !bypass);
}

namespace {

// A frame's share of the limiter's gain: how far the limiter took each
// channel below its dry sample, the left one capped at 1 and standing in for
// a silent right one (neither ratio is NaN-free by itself; the pair's
// minimum is).
inline float frame_gain(float dry_left, float dry_right, float wet_left, float wet_right) noexcept {
    const float rl = std::fabs(dry_left) > 1e-12f ? nan_min(std::fabs(wet_left / dry_left), 1.0f) : 1.0f;
    const float rr = std::fabs(dry_right) > 1e-12f ? std::fabs(wet_right / dry_right) : rl;
    return nan_min(rl, rr);
}

// Four frames of frame_gain at once with the same operations lane by lane.
// Neither rl nor the running minimum is ever NaN, so each nan_min is a
// compare and select that passes a NaN right ratio over. Every value is a
// magnitude (+0 at least), so no choice between zeros of two signs arises.
[[gnu::always_inline]] inline F4 frame_gains4(F4 dl, F4 dr, F4 wl, F4 wr) {
    const F4 one = {1.0f, 1.0f, 1.0f, 1.0f};
    const F4 ql = abs_lanes(wl / dl);
    const F4 rl = abs_lanes(dl) > 1e-12f ? (ql < one ? ql : one) : one;
    const F4 qr = abs_lanes(wr / dr);
    const F4 rr = abs_lanes(dr) > 1e-12f ? qr : rl;
    return rr < rl ? rr : rl;
}

}  // namespace

OutputRackReport OutputRack::process_true_peak(std::span<float> left, std::span<float> right, bool limited) noexcept {
    TruePeakBlock& tp = *block_;
    // The limiter's block form gives its frame form's bits; it runs on a
    // copy, the dry line then gives each frame the sample TRUE_PEAK_LATENCY
    // frames back, and a frame that was limited takes the limiter's.
    constexpr std::size_t PIECE = 256;
    std::array<float, PIECE> wet_left, wet_right, dry_left, dry_right;
    std::array<std::int32_t, PIECE> was_limited;
    const std::int32_t flag = limited ? -1 : 0;
    F4 gains = {1.0f, 1.0f, 1.0f, 1.0f};
    float gain = 1.0f;
    for (std::size_t start = 0; start < left.size(); start += PIECE) {
        const std::size_t m = std::min(PIECE, left.size() - start);
        float* l = left.data() + start;
        float* r = right.data() + start;
        std::copy_n(l, m, wet_left.begin());
        std::copy_n(r, m, wet_right.begin());
        tp.limiter.process_block(std::span(wet_left).first(m), std::span(wet_right).first(m));
        // The dry line in at most two stretches (a piece is shorter than it).
        for (std::size_t done = 0; done < m;) {
            const std::size_t at = tp.dry_position;
            const std::size_t count = std::min<std::size_t>(m - done, TRUE_PEAK_LATENCY - at);
            std::copy_n(tp.dry_left.begin() + at, count, dry_left.begin() + done);
            std::copy_n(tp.dry_right.begin() + at, count, dry_right.begin() + done);
            std::copy_n(tp.dry_limited.begin() + at, count, was_limited.begin() + done);
            std::copy_n(l + done, count, tp.dry_left.begin() + at);
            std::copy_n(r + done, count, tp.dry_right.begin() + at);
            std::fill_n(tp.dry_limited.begin() + at, count, flag);
            tp.dry_position = at + count == TRUE_PEAK_LATENCY ? 0 : static_cast<std::uint32_t>(at + count);
            done += count;
        }
        std::size_t k = 0;
        for (; k + 4 <= m; k += 4) {
            I4 keep;
            std::memcpy(&keep, was_limited.data() + k, sizeof keep);
            const F4 dl = load_lanes<F4>(dry_left.data() + k), dr = load_lanes<F4>(dry_right.data() + k);
            const F4 wl = load_lanes<F4>(wet_left.data() + k), wr = load_lanes<F4>(wet_right.data() + k);
            store_lanes(l + k, select_lanes(keep, wl, dl));
            store_lanes(r + k, select_lanes(keep, wr, dr));
            const F4 g = select_lanes(keep, frame_gains4(dl, dr, wl, wr), F4{1.0f, 1.0f, 1.0f, 1.0f});
            gains = g < gains ? g : gains;
        }
        for (; k < m; ++k) {
            if (was_limited[k] != 0) {
                gain = nan_min(gain, frame_gain(dry_left[k], dry_right[k], wet_left[k], wet_right[k]));
                l[k] = wet_left[k];
                r[k] = wet_right[k];
            } else {
                l[k] = dry_left[k];
                r[k] = dry_right[k];
            }
        }
    }
    for (std::size_t lane = 0; lane < 4; ++lane) gain = nan_min(gain, gains[lane]);
    // The peak is a maximum of magnitudes, so metering the finished block
    // gives the same value as metering frame by frame.
    // Equal channels (a mono signal) into meters holding equal samples read
    // the same peak: the left meter reads for both.
    const bool twin = tp.meter_right.holds_samples_of(tp.meter_left) &&
                      std::memcmp(left.data(), right.data(), left.size() * sizeof(float)) == 0;
    const float peak_left = tp.meter_left.process_block(left);
    float peak_right = peak_left;
    if (twin) {
        tp.meter_right.take_samples_of(tp.meter_left);
    } else {
        peak_right = tp.meter_right.process_block(right);
    }
    const float peak = nan_max(peak_left, peak_right);
    OutputRackReport report;
    report.true_peak_metered = true;
    report.peak = peak;
    report.min_gain = gain;
    return report;
}

}  // namespace fx_core
