#include "fx_core/limiter.hpp"

#include <cmath>

#include "fx_core/numeric.hpp"
#include "glide.hpp"

namespace fx_core {
namespace {

float ceiling_gain_of(float ceiling_db) {
    return std::pow(10.0f, ceiling_db / 20.0f) * TRUE_PEAK_MARGIN;
}

float trim_gain_of(float trim_db) { return std::pow(10.0f, trim_db / 20.0f); }

LimiterValues values_of(const TruePeakLimiterSettings& s) {
    return {s.input_trim_db, s.ceiling_db,     s.release_ms,   s.hold_ms,
            s.program_release, s.transient_link, s.release_link, s.gain_contour};
}

float input_sample(float x, float trim) {
    if (!std::isfinite(x)) return 0.0f;
    const float v = x * trim;
    return v < -1e6f ? -1e6f : (v > 1e6f ? 1e6f : v);
}

bool carries_signal(const TruePeakLimiter::Entry& e) { return e[0] != 0.0f || e[1] != 0.0f; }

// Phase sums of one part of the window: U is the share under its own block's
// gain, F the share under the next block's, per channel.
struct PhaseSums {
    float u_left[SINC_PHASES] = {};
    float f_left[SINC_PHASES] = {};
    float u_right[SINC_PHASES] = {};
    float f_right[SINC_PHASES] = {};
};

void accumulate(PhaseSums& sums, const float* table, const TruePeakLimiter::Entry* window,
                std::uint32_t first, std::uint32_t last) {
    // Locals with a fixed trip count let the compiler keep the phase sums in
    // vector registers; each phase still adds its taps in order.
    float u_left[SINC_PHASES] = {};
    float f_left[SINC_PHASES] = {};
    float u_right[SINC_PHASES] = {};
    float f_right[SINC_PHASES] = {};
    for (std::uint32_t t = first; t < last; ++t) {
        const TruePeakLimiter::Entry& e = window[t];
        const float ul = e[0] - e[2];
        const float fl = e[2];
        const float ur = e[1] - e[3];
        const float fr = e[3];
        const float* coef = table + t * SINC_PHASES;
        for (std::size_t ph = 0; ph < SINC_PHASES; ++ph) {
            u_left[ph] += coef[ph] * ul;
            f_left[ph] += coef[ph] * fl;
            u_right[ph] += coef[ph] * ur;
            f_right[ph] += coef[ph] * fr;
        }
    }
    for (std::size_t ph = 0; ph < SINC_PHASES; ++ph) {
        sums.u_left[ph] = u_left[ph];
        sums.f_left[ph] = f_left[ph];
        sums.u_right[ph] = u_right[ph];
        sums.f_right[ph] = f_right[ph];
    }
}

}  // namespace

TruePeakLimiterSettings sanitize_limiter_settings(const LimiterValues& v) {
    TruePeakLimiterSettings s;
    s.input_trim_db = clamp_finite(v[0], -24.0f, 24.0f, 0.0f);
    s.ceiling_db = clamp_finite(v[1], -24.0f, 0.0f, -1.0f);
    s.release_ms = clamp_finite(v[2], 5.0f, 1000.0f, 75.0f);
    s.hold_ms = clamp_finite(v[3], 0.0f, 200.0f, 0.0f);
    s.program_release = clamp_finite(v[4], 0.0f, 1.0f, 0.35f);
    s.transient_link = clamp_finite(v[5], 0.0f, 1.0f, 1.0f);
    s.release_link = clamp_finite(v[6], 0.0f, 1.0f, 1.0f);
    s.gain_contour = clamp_finite(v[7], 0.0f, 1.0f, 0.65f);
    return s;
}

TruePeakLimiter::TruePeakLimiter(float sample_rate, const TruePeakLimiterSettings& settings)
    : sinc_(sinc_phase_table()) {
    settings_ = sanitize_limiter_settings(values_of(settings));
    sample_rate_ = std::isfinite(sample_rate) ? std::fmax(sample_rate, 1.0f) : 48000.0f;
    block_ms_ = 128000.0f / sample_rate_;
    program_coefficient_ = 1.0f - std::exp(-block_ms_ / 120.0f);
    trim_coefficient_ = 1.0f - std::exp(-1.0f / (0.006f * sample_rate_));
    trim_target_ = trim_gain_of(settings_.input_trim_db);
    trim_current_ = trim_target_;
    ceiling_gain_ = ceiling_gain_of(settings_.ceiling_db);
    clear_signal_state();
}

void TruePeakLimiter::clear_signal_state() {
    ring_.fill(Entry{});
    ring_pos_ = 0;
    ring_nonzero_ = 0;
    lookahead_.fill(Entry{});
    slots_.fill(GainSlot{});
    frame_ = 0;
    last_applied_[0] = last_applied_[1] = 1.0f;
    hold_counter_[0] = hold_counter_[1] = 0;
    program_level_[0] = program_level_[1] = 0.0f;
}

void TruePeakLimiter::reset() {
    clear_signal_state();
    trim_current_ = trim_target_;
}

TruePeakLimiter::Reconstruction TruePeakLimiter::reconstruct_true_peak(const Entry& entry, std::uint32_t k) {
    if (carries_signal(ring_[ring_pos_])) --ring_nonzero_;
    if (carries_signal(entry)) ++ring_nonzero_;
    ring_[ring_pos_] = entry;
    ring_[ring_pos_ + WINDOW] = entry;
    ring_pos_ = (ring_pos_ + 1) % WINDOW;

    Reconstruction r;
    if (ring_nonzero_ == 0) return r;

    const Entry* window = ring_.data() + ring_pos_;  // oldest first, contiguous
    const float* table = sinc_.data();
    if (k > WINDOW) k = WINDOW;
    PhaseSums a;
    PhaseSums b;
    accumulate(a, table, window, 0, k);
    accumulate(b, table, window, k, WINDOW);

    float peak_left = 0.0f;
    float peak_right = 0.0f;
    for (std::size_t ph = 0; ph < SINC_PHASES; ++ph) {
        const float mid_left = a.f_left[ph] + b.u_left[ph];
        const float mid_right = a.f_right[ph] + b.u_right[ph];
        const float q_left = std::fabs(mid_left) + std::fabs(a.u_left[ph]) + std::fabs(b.f_left[ph]);
        const float q_right = std::fabs(mid_right) + std::fabs(a.u_right[ph]) + std::fabs(b.f_right[ph]);
        peak_left = nan_max(peak_left, q_left);
        peak_right = nan_max(peak_right, q_right);
        r.previous = r.previous || a.u_left[ph] != 0.0f || a.u_right[ph] != 0.0f;
        r.current = r.current || mid_left != 0.0f || mid_right != 0.0f;
        r.next = r.next || b.f_left[ph] != 0.0f || b.f_right[ph] != 0.0f;
    }
    r.peak_left = peak_left;
    r.peak_right = peak_right;
    return r;
}

void TruePeakLimiter::plan_block(GainSlot& slot) {
    const float required[2] = {slot.required_left, slot.required_right};
    const float m = nan_min(required[0], required[1]);
    float applied[2];
    float prev[2];
    for (int c = 0; c < 2; ++c) {
        const float linked = required[c] + (m - required[c]) * settings_.transient_link;
        program_level_[c] += ((1.0f - linked) - program_level_[c]) * program_coefficient_;
        prev[c] = last_applied_[c];
        if (linked < prev[c]) {
            hold_counter_[c] = saturating_cast<std::uint32_t>(std::ceil(settings_.hold_ms / block_ms_));
            applied[c] = linked;
        } else if (hold_counter_[c] > 0) {
            --hold_counter_[c];
            applied[c] = prev[c];
        } else {
            const float stretch = (1.0f + 4.0f * settings_.program_release * program_level_[c]) * settings_.release_ms;
            const float k = 1.0f - std::exp(-block_ms_ / stretch);
            applied[c] = (linked - prev[c] >= 1e-6f)
                             ? detail::keep_moving(prev[c], prev[c] + (linked - prev[c]) * k, linked)
                             : linked;
        }
    }
    if (prev[0] < 1.0f && prev[1] < 1.0f) {
        const float rise[2] = {std::fmax(applied[0] - prev[0], 0.0f), std::fmax(applied[1] - prev[1], 0.0f)};
        const float r = std::fmin(rise[0], rise[1]);
        applied[0] -= (rise[0] - r) * settings_.release_link;
        applied[1] -= (rise[1] - r) * settings_.release_link;
    }
    slot.applied_left = applied[0];
    slot.applied_right = applied[1];
    last_applied_[0] = applied[0];
    last_applied_[1] = applied[1];
}

std::pair<float, float> TruePeakLimiter::process(float left, float right) {
    const std::uint64_t n = frame_;
    const std::uint64_t b = n / BLOCK;
    const auto p = static_cast<std::uint32_t>(n % BLOCK);

    if (p == 0) slots_[(b + 1) % SLOTS] = GainSlot{};

    if (std::fabs(trim_target_ - trim_current_) < 1e-7f) {
        trim_current_ = trim_target_;
    } else {
        trim_current_ = detail::keep_moving(
            trim_current_, trim_current_ + (trim_target_ - trim_current_) * trim_coefficient_, trim_target_);
    }

    const float g = static_cast<float>(p) / 128.0f;
    const float s = g * g * g * (g * (6.0f * g - 15.0f) + 10.0f);
    const float f = g + (s - g) * settings_.gain_contour;

    const float l = input_sample(left, trim_current_);
    const float r = input_sample(right, trim_current_);
    const Entry e = {l, r, l * f, r * f};

    const Reconstruction rec = reconstruct_true_peak(e, BLOCK - p);
    const float gain_left = rec.peak_left > ceiling_gain_ ? ceiling_gain_ / rec.peak_left : 1.0f;
    const float gain_right = rec.peak_right > ceiling_gain_ ? ceiling_gain_ / rec.peak_right : 1.0f;
    auto lower = [&](GainSlot& slot) {
        slot.required_left = nan_min(slot.required_left, gain_left);
        slot.required_right = nan_min(slot.required_right, gain_right);
    };
    if (rec.previous) lower(slots_[(b + SLOTS - 1) % SLOTS]);
    if (rec.current) lower(slots_[b % SLOTS]);
    if (rec.next) lower(slots_[(b + 1) % SLOTS]);

    if (p == BLOCK - 1 && n >= BLOCK) plan_block(slots_[(b + SLOTS - 1) % SLOTS]);

    const std::size_t i = n % LATENCY;
    const Entry o = lookahead_[i];
    lookahead_[i] = e;

    frame_ = n + 1;
    if (n < LATENCY) return {0.0f, 0.0f};

    // The delayed frame belongs to block b − 3 and fades toward block b − 2.
    const GainSlot& from = slots_[(b + SLOTS - 3) % SLOTS];
    const GainSlot& to = slots_[(b + SLOTS - 2) % SLOTS];
    auto apply = [](float x, float xf, float a, float c) {
        return a == c ? x * a : c * xf + (x - xf) * a;
    };
    return {apply(o[0], o[2], from.applied_left, to.applied_left),
            apply(o[1], o[3], from.applied_right, to.applied_right)};
}

void update_limiter(TruePeakLimiter& limiter, const LimiterValues& values) {
    const TruePeakLimiterSettings s = sanitize_limiter_settings(values);
    if (!(s.input_trim_db == limiter.settings_.input_trim_db)) {
        limiter.trim_target_ = trim_gain_of(s.input_trim_db);
    }
    if (!(s.ceiling_db == limiter.settings_.ceiling_db)) {
        limiter.ceiling_gain_ = ceiling_gain_of(s.ceiling_db);
    }
    limiter.settings_ = s;
}

}  // namespace fx_core
