#include "fx_core/stretch.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "fx_core/numeric.hpp"

namespace fx_core {
namespace {

constexpr float TWO_PI_F32 = 6.2831855f;

// Wraps into [0, 1); a non-finite result, or one that rounds up to 1, is 0.
// Phases only step below 2, where fmod's exact result is v or v − 1.
[[gnu::always_inline]] inline float wrap_unit(float v) {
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
[[gnu::always_inline]] inline float tap_weight(float g) {
    if (!std::isfinite(g) || !(g < 1.0f)) return 0.0f;
    return 0.5f - 0.5f * std::cos(TWO_PI_F32 * g);
}

// One tap's linear read `tap_phase` through the window behind write index
// `w`; `stale` is what the slot at `w` held before any later write.
[[gnu::always_inline]] inline float read_tap(std::span<const float> buffer, float n, bool up, float tap_phase,
                                             std::uint64_t w, float stale) {
    const std::uint64_t len = buffer.size();
    const float len_f = static_cast<float>(len);

    // Shifting up, the delay shrinks so the tap catches up with the writer;
    // shifting down, it grows.
    float delay = up ? (1.0f - tap_phase) * n : tap_phase * n;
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
    const float a = buffer[i0];
    const float b = i1 == w ? stale : buffer[i1];
    return a + (b - a) * frac;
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

float PitchShifter::process(float x) noexcept {
    float y = x;
    process(std::span(&y, 1));
    return y;
}

void PitchShifter::process(std::span<float> samples) noexcept {
    // A chunk's samples are all written before its taps read. The taps reach
    // back at most one window plus a sample, and the writes run ahead by under
    // a chunk, so with the buffer four windows long they never meet, except
    // at the slot after each sample's write, which a zero delay reads: its old
    // value is kept as `stale`.
    constexpr std::size_t CHUNK = 128;
    std::array<std::uint64_t, CHUNK> written;
    std::array<float, CHUNK> stale, first, second;
    const std::uint64_t len = buffer_.size();
    const float n = static_cast<float>(window_);
    const bool up = ratio_ >= 1.0f;
    for (std::size_t start = 0; start < samples.size(); start += CHUNK) {
        const std::size_t count = std::min(CHUNK, samples.size() - start);
        float* x = samples.data() + start;
        std::uint64_t w = write_index_;
        for (std::size_t i = 0; i < count; ++i) {
            const float xc = std::clamp(x[i], -1.0f, 1.0f);
            buffer_[w] = xc;
            w += 1;
            if (w >= len) w = 0;
            written[i] = w;
            stale[i] = buffer_[w];
            x[i] = xc;
        }
        write_index_ = w;
        if (increment_ == 0.0f) continue;

        float g = phase_;
        for (std::size_t i = 0; i < count; ++i) {
            first[i] = g;
            second[i] = wrap_unit(g + 0.5f);
            g = wrap_unit(g + increment_);
        }
        phase_ = g;

        for (std::size_t i = 0; i < count; ++i) {
            const float tap1 = read_tap(buffer_, n, up, first[i], written[i], stale[i]);
            const float tap2 = read_tap(buffer_, n, up, second[i], written[i], stale[i]);
            const float w1 = tap_weight(first[i]);
            const float w2 = tap_weight(second[i]);
            const float y = (tap1 * w1 + tap2 * w2) / nan_max(w1 + w2, 0.000001f);
            x[i] = std::clamp(y, -1.0f, 1.0f);
        }
    }
}

}  // namespace fx_core
