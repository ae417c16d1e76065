#include "fx_core/stretch.hpp"

#include <algorithm>
#include <cmath>

#include "fx_core/numeric.hpp"

namespace fx_core {
namespace {

constexpr float TWO_PI_F32 = 6.2831855f;

// Wraps into [0, 1); a non-finite result, or one that rounds up to 1, is 0.
// Phases only step below 2, where fmod's exact result is v or v − 1.
float wrap_unit(float v) {
    float r = v;
    if (v >= 1.0f && v < 2.0f) {
        r = v - 1.0f;
    } else if (!(v >= 0.0f && v < 1.0f)) {
        r = std::fmod(v, 1.0f);
    }
    if (r < 0.0f) r += 1.0f;
    if (!std::isfinite(r) || r >= 1.0f) return 0.0f;
    return r;
}

// Raised-cosine crossfade weight of a tap at this phase.
float tap_weight(float g) {
    if (!std::isfinite(g) || !(g < 1.0f)) return 0.0f;
    return 0.5f - 0.5f * std::cos(TWO_PI_F32 * g);
}

}  // namespace

PitchShifter::PitchShifter(float sample_rate) {
    sample_rate_ = clamp_sample_rate(sample_rate);
    const float n = round_half_away(0.06f * sample_rate_);
    window_ = std::clamp<std::uint64_t>(saturating_cast<std::uint64_t>(n), 256, 4096);
    buffer_.assign(4 * window_, 0.0f);
}

void PitchShifter::set_shift(float semitones) {
    const float s = clamp_finite(semitones, -24.0f, 24.0f, 0.0f);
    if (std::fabs(s - shift_) < 0.001f) return;
    shift_ = s;
    ratio_ = std::pow(2.0f, s / 12.0f);
    increment_ = std::min(0.25f, std::fabs(ratio_ - 1.0f) / static_cast<float>(window_));
    if (increment_ == 0.0f) phase_ = 0.0f;
}

void PitchShifter::reset() {
    std::fill(buffer_.begin(), buffer_.end(), 0.0f);
    write_index_ = 0;
    phase_ = 0.0f;
}

float PitchShifter::read_tap(float tap_phase, std::uint64_t w) const {
    const std::uint64_t len = buffer_.size();
    const float len_f = static_cast<float>(len);
    const float n = static_cast<float>(window_);

    // Shifting up, the delay shrinks so the tap catches up with the writer;
    // shifting down, it grows.
    float delay = ratio_ >= 1.0f ? (1.0f - tap_phase) * n : tap_phase * n;
    delay = clamp_finite(delay, 0.0f, len_f - 2.0f, 0.0f);

    // The write index and the clamped delay keep the read position within one
    // buffer length of 0, where fmod would return it unchanged.
    float pos = static_cast<float>(w) - delay - 1.0f;
    if (!(std::fabs(pos) < len_f)) pos = std::fmod(pos, len_f);
    if (pos < 0.0f) pos += len_f;
    if (!std::isfinite(pos) || pos < 0.0f || pos >= len_f) pos = 0.0f;

    // 0 <= pos < len here (never −0: a difference that cancels is +0), so
    // truncation is the floor and the index needs no saturation or modulo.
    const std::uint64_t i0 = static_cast<std::uint32_t>(pos);
    const float whole = static_cast<float>(i0);
    const std::uint64_t i1 = i0 + 1 == len ? 0 : i0 + 1;
    const float frac = std::clamp(pos - whole, 0.0f, 1.0f);
    const float a = buffer_[i0];
    const float b = buffer_[i1];
    return a + (b - a) * frac;
}

float PitchShifter::process(float x) noexcept {
    const float xc = std::clamp(x, -1.0f, 1.0f);
    buffer_[write_index_] = xc;
    write_index_ += 1;
    if (write_index_ >= buffer_.size()) write_index_ = 0;
    const std::uint64_t w = write_index_;

    if (increment_ == 0.0f) return xc;

    const float g = phase_;
    const float g2 = wrap_unit(g + 0.5f);
    const float tap1 = read_tap(g, w);
    const float tap2 = read_tap(g2, w);
    const float w1 = tap_weight(g);
    const float w2 = tap_weight(g2);
    const float y = (tap1 * w1 + tap2 * w2) / nan_max(w1 + w2, 0.000001f);

    phase_ = wrap_unit(g + increment_);
    return std::clamp(y, -1.0f, 1.0f);
}

}  // namespace fx_core
