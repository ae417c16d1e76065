#include "fx_core/loudness.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "fx_core/numeric.hpp"

namespace fx_core {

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
    for (std::size_t k = 0; k < TAPS * PHASES; ++k) {
        const float c = coefficients_[k];
        spread_[k] = Lanes{c, c, c, c};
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

}  // namespace

float TruePeakMeter::process(float x) noexcept { return process_block(std::span<const float>(&x, 1)); }

float TruePeakMeter::process_block(std::span<const float> x) noexcept {
    constexpr std::size_t KEEP = TAPS - 1;
    float peak = 0.0f;
    while (!x.empty()) {
        const std::size_t n = std::min(x.size(), CHUNK);
        std::copy_n(x.begin(), n, history_.begin() + KEEP);
        const float* h = history_.data();
        std::size_t j = 0;
        // Four consecutive samples side by side; each phase sum still adds
        // its taps oldest first.
        for (; j + 4 <= n; j += 4) {
            Lanes y0{}, y1{}, y2{}, y3{};
            for (std::size_t t = 0; t < TAPS; ++t) {
                Lanes w;
                std::memcpy(&w, h + j + t, sizeof w);
                const Lanes* c = spread_.data() + t * PHASES;
                y0 += w * c[0];
                y1 += w * c[1];
                y2 += w * c[2];
                y3 += w * c[3];
            }
            for (std::size_t lane = 0; lane < 4; ++lane) {
                peak = larger(peak, std::fabs(y0[lane]));
                peak = larger(peak, std::fabs(y1[lane]));
                peak = larger(peak, std::fabs(y2[lane]));
                peak = larger(peak, std::fabs(y3[lane]));
            }
        }
        for (; j < n; ++j) {
            float y[PHASES] = {};
            for (std::size_t t = 0; t < TAPS; ++t) {
                for (std::size_t ph = 0; ph < PHASES; ++ph) y[ph] += h[j + t] * coefficients_[t * PHASES + ph];
            }
            for (const float v : y) peak = larger(peak, std::fabs(v));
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
    block_->dry.fill(DryFrame{});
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

OutputRackReport OutputRack::process_true_peak(std::span<float> left, std::span<float> right, bool limited) noexcept {
    TruePeakBlock& tp = *block_;
    float gain = 1.0f;
    for (std::size_t i = 0; i < left.size(); ++i) {
        const float l = left[i];
        const float r = right[i];
        const DryFrame dry = tp.dry[tp.dry_position];
        tp.dry[tp.dry_position] = DryFrame{l, r, limited};
        tp.dry_position = tp.dry_position + 1 == TRUE_PEAK_LATENCY ? 0 : tp.dry_position + 1;

        const auto [ol, orr] = tp.limiter.process(l, r);
        float out_left = dry.left;
        float out_right = dry.right;
        float frame_gain = 1.0f;
        if (dry.limited) {
            out_left = ol;
            out_right = orr;
            const float rl = std::fabs(dry.left) > 1e-12f ? nan_min(std::fabs(ol / dry.left), 1.0f) : 1.0f;
            const float rr = std::fabs(dry.right) > 1e-12f ? std::fabs(orr / dry.right) : rl;
            frame_gain = nan_min(rl, rr);
        }
        left[i] = out_left;
        right[i] = out_right;
        gain = nan_min(gain, frame_gain);
    }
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
