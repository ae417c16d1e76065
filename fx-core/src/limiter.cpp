#include "fx_core/limiter.hpp"

#include <immintrin.h>

#include <cassert>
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

using Shares = float __attribute__((vector_size(16)));

constexpr std::uint32_t CENTRE = TruePeakLimiter::WINDOW / 2;
constexpr std::size_t SPREAD_PHASES = SINC_PHASES - 1;

bool carries_signal(Shares v) { return v[0] != 0.0f || v[1] != 0.0f || v[2] != 0.0f || v[3] != 0.0f; }

// Phase 0 of the sinc table is the unit impulse at the centre tap, so its sums
// are the centre frame alone; the table's phases 1..7 are kept here with each
// tap value repeated across a vector, so the four shares of a frame are summed
// side by side, every sum still adding its taps in order.
const Shares* spread_taps() {
    static const std::array<Shares, TruePeakLimiter::WINDOW * SPREAD_PHASES> taps = [] {
        const auto table = sinc_phase_table();
        std::array<Shares, TruePeakLimiter::WINDOW * SPREAD_PHASES> t{};
        for (std::size_t k = 0; k < TruePeakLimiter::WINDOW; ++k) {
            for (std::size_t ph = 1; ph < SINC_PHASES; ++ph) {
                const float c = table[k * SINC_PHASES + ph];
                t[k * SPREAD_PHASES + ph - 1] = Shares{c, c, c, c};
            }
        }
        return t;
    }();
    return taps.data();
}

bool phase_zero_is_unit_impulse() {
    const auto table = sinc_phase_table();
    for (std::size_t k = 0; k < TruePeakLimiter::WINDOW; ++k) {
        if (table[k * SINC_PHASES] != (k == CENTRE ? 1.0f : 0.0f)) return false;
    }
    return true;
}

// Sums of phases 1..7 over taps first..last−1, lanes {U left, F left, U right,
// F right}.
[[gnu::always_inline]] inline void accumulate(Shares (&sums)[SPREAD_PHASES], const Shares* taps,
                                              const Shares* window, std::uint32_t first, std::uint32_t last) {
    Shares s0{}, s1{}, s2{}, s3{}, s4{}, s5{}, s6{};
    for (std::uint32_t t = first; t < last; ++t) {
        const Shares e = window[t];
        const Shares* c = taps + t * SPREAD_PHASES;
        s0 += c[0] * e;
        s1 += c[1] * e;
        s2 += c[2] * e;
        s3 += c[3] * e;
        s4 += c[4] * e;
        s5 += c[5] * e;
        s6 += c[6] * e;
    }
    sums[0] = s0, sums[1] = s1, sums[2] = s2, sums[3] = s3, sums[4] = s4, sums[5] = s5, sums[6] = s6;
}

// Phases 1..7 two to a 256-bit vector per tap: {phase 1 ×4, phase 2 ×4},
// {3, 4}, {5, 6}, {7, 0}.
constexpr std::size_t WIDE_VECTORS = 4;
constexpr std::size_t WIDE_FLOATS_PER_TAP = WIDE_VECTORS * 8;

const float* wide_taps() {
    struct alignas(32) Table {
        std::array<float, TruePeakLimiter::WINDOW * WIDE_FLOATS_PER_TAP> values{};
    };
    static const Table taps = [] {
        const auto table = sinc_phase_table();
        Table t;
        for (std::size_t k = 0; k < TruePeakLimiter::WINDOW; ++k) {
            for (std::size_t ph = 1; ph < SINC_PHASES; ++ph) {
                const std::size_t first = k * WIDE_FLOATS_PER_TAP + (ph - 1) * 4;
                for (std::size_t lane = 0; lane < 4; ++lane) t.values[first + lane] = table[k * SINC_PHASES + ph];
            }
        }
        return t;
    }();
    return taps.values.data();
}

// accumulate on 256-bit vectors: the frame's shares in both halves, each
// half against its own phase. Lane for lane the same products and the same
// additions in the same order as the 128-bit sums.
[[gnu::target("avx")]] void accumulate_wide(Shares (&sums)[SPREAD_PHASES], const float* taps, const Shares* window,
                                            std::uint32_t first, std::uint32_t last) {
    __m256 s0 = _mm256_setzero_ps(), s1 = _mm256_setzero_ps(), s2 = _mm256_setzero_ps(), s3 = _mm256_setzero_ps();
    for (std::uint32_t t = first; t < last; ++t) {
        const __m256 e = _mm256_broadcast_ps(reinterpret_cast<const __m128*>(window + t));
        const float* c = taps + static_cast<std::size_t>(t) * WIDE_FLOATS_PER_TAP;
        s0 = _mm256_add_ps(s0, _mm256_mul_ps(_mm256_load_ps(c), e));
        s1 = _mm256_add_ps(s1, _mm256_mul_ps(_mm256_load_ps(c + 8), e));
        s2 = _mm256_add_ps(s2, _mm256_mul_ps(_mm256_load_ps(c + 16), e));
        s3 = _mm256_add_ps(s3, _mm256_mul_ps(_mm256_load_ps(c + 24), e));
    }
    // Stored half by half: through a spill array the compiler kept the sums
    // in memory across the loop.
    sums[0] = _mm256_castps256_ps128(s0);
    sums[1] = _mm256_extractf128_ps(s0, 1);
    sums[2] = _mm256_castps256_ps128(s1);
    sums[3] = _mm256_extractf128_ps(s1, 1);
    sums[4] = _mm256_castps256_ps128(s2);
    sums[5] = _mm256_extractf128_ps(s2, 1);
    sums[6] = _mm256_castps256_ps128(s3);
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
    : taps_(spread_taps()) {
    assert(phase_zero_is_unit_impulse() && "the sinc table's phase 0 must be the centre tap alone");
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx")) wide_taps_ = wide_taps();
    settings_ = sanitize_limiter_settings(values_of(settings));
    sample_rate_ = std::isfinite(sample_rate) ? nan_max(sample_rate, 1.0f) : 48000.0f;
    block_ms_ = 128000.0f / sample_rate_;
    program_coefficient_ = 1.0f - std::exp(-block_ms_ / 120.0f);
    trim_coefficient_ = 1.0f - std::exp(-1.0f / (0.006f * sample_rate_));
    trim_target_ = trim_gain_of(settings_.input_trim_db);
    trim_current_ = trim_target_;
    ceiling_gain_ = ceiling_gain_of(settings_.ceiling_db);
    clear_signal_state();
}

void TruePeakLimiter::clear_signal_state() {
    ring_.fill(Shares{});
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
    const Shares shares = {entry[0] - entry[2], entry[2], entry[1] - entry[3], entry[3]};
    if (carries_signal(ring_[ring_pos_])) --ring_nonzero_;
    if (carries_signal(shares)) ++ring_nonzero_;
    ring_[ring_pos_] = shares;
    ring_[ring_pos_ + WINDOW] = shares;
    ring_pos_ = ring_pos_ + 1 == WINDOW ? 0 : ring_pos_ + 1;

    Reconstruction r;
    if (ring_nonzero_ == 0) return r;

    const Shares* window = ring_.data() + ring_pos_;  // oldest first, contiguous
    if (k > WINDOW) k = WINDOW;
    Shares a[SINC_PHASES];
    Shares b[SINC_PHASES];
    Shares a_spread[SPREAD_PHASES];
    Shares b_spread[SPREAD_PHASES];
    if (wide_taps_ != nullptr) {
        accumulate_wide(a_spread, wide_taps_, window, 0, k);
        accumulate_wide(b_spread, wide_taps_, window, k, WINDOW);
    } else {
        accumulate(a_spread, taps_, window, 0, k);
        accumulate(b_spread, taps_, window, k, WINDOW);
    }
    // Phase 0: zero products leave a sum that started at +0 unchanged, so
    // only the centre frame counts, added to +0 like every other product.
    const Shares centre = Shares{} + window[CENTRE];
    a[0] = CENTRE < k ? centre : Shares{};
    b[0] = CENTRE < k ? Shares{} : centre;
    for (std::size_t ph = 1; ph < SINC_PHASES; ++ph) {
        a[ph] = a_spread[ph - 1];
        b[ph] = b_spread[ph - 1];
    }

    float peak_left = 0.0f;
    float peak_right = 0.0f;
    for (std::size_t ph = 0; ph < SINC_PHASES; ++ph) {
        const float mid_left = a[ph][1] + b[ph][0];
        const float mid_right = a[ph][3] + b[ph][2];
        const float q_left = std::fabs(mid_left) + std::fabs(a[ph][0]) + std::fabs(b[ph][1]);
        const float q_right = std::fabs(mid_right) + std::fabs(a[ph][2]) + std::fabs(b[ph][3]);
        peak_left = nan_max(peak_left, q_left);
        peak_right = nan_max(peak_right, q_right);
        r.previous = r.previous || a[ph][0] != 0.0f || a[ph][2] != 0.0f;
        r.current = r.current || mid_left != 0.0f || mid_right != 0.0f;
        r.next = r.next || b[ph][1] != 0.0f || b[ph][3] != 0.0f;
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
        const float rise[2] = {nan_max(applied[0] - prev[0], 0.0f), nan_max(applied[1] - prev[1], 0.0f)};
        const float r = nan_min(rise[0], rise[1]);
        applied[0] -= (rise[0] - r) * settings_.release_link;
        applied[1] -= (rise[1] - r) * settings_.release_link;
    }
    slot.applied_left = applied[0];
    slot.applied_right = applied[1];
    last_applied_[0] = applied[0];
    last_applied_[1] = applied[1];
}

std::pair<float, float> TruePeakLimiter::process(float left, float right) noexcept {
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
