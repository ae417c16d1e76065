#include "fx_core/stretch.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "fx_core/cpu_features.hpp"
#include "fx_core/fast_math.hpp"
#include "fx_core/numeric.hpp"

namespace fx_core {
namespace {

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

// Raised-cosine crossfade weight of a tap at this phase, the cosine by
// cos_turns_approx (within 1.5e-7 of the exact one, so the weight within 8e-8):
// the taps' phases stay in [0, 1), and a phase outside it weighs 0. The
// classic octave's output stays within 2.4e-7 of the library cosine's, at
// least 145 dB above the difference (ModuleError test).
// Branch-free, so a loop of it vectorises.
[[gnu::always_inline]] inline float tap_weight(float g) {
    const bool inside = (g >= 0.0f) & (g < 1.0f);  // false for NaN
    return select_float(inside, 0.5f - 0.5f * cos_turns_approx(select_float(inside, g, 0.0f)), 0.0f);
}

// A tap's read position for a phase in [0, 1), `w` the write index after the
// sample's write. The delay is then within 0..N, inside the clamp to
// 0..L − 2 (L = 4N), and the position w − delay − 1 within (−L, L), where
// the modulo is one conditional add; a sum that rounds up to L reads 0.
// Branch-free, so a loop of it vectorises.
[[gnu::always_inline]] inline float tap_position(float n, float len_f, bool up, float tap_phase, float w) {
    // Shifting up, the delay shrinks so the tap catches up with the writer;
    // shifting down, it grows.
    const float delay = select_float(up, (1.0f - tap_phase) * n, tap_phase * n);
    float pos = w - delay - 1.0f;
    pos = select_float(pos < 0.0f, pos + len_f, pos);
    return select_float(pos >= len_f, 0.0f, pos);
}

// The linear read at `pos` (0 <= pos < L, never −0: a difference that
// cancels is +0); `stale` is what the slot at `w` held before any later
// write.
[[gnu::always_inline]] inline float read_at(std::span<const float> buffer, float pos, std::uint32_t w, float stale) {
    // Truncation is the floor here and the index needs no modulo.
    const auto i0 = static_cast<std::uint32_t>(static_cast<std::int32_t>(pos));
    const float frac = pos - static_cast<float>(static_cast<std::int32_t>(i0));  // in [0, 1)
    const std::uint32_t i1 = i0 + 1 == buffer.size() ? 0 : i0 + 1;
    const float a = buffer[i0];
    const float b = i1 == w ? stale : buffer[i1];
    return a + (b - a) * frac;
}

// The stateless passes of a chunk over `lanes` (a multiple of sixteen), in
// groups of LANES: a loop of fixed inner count is the form GCC's cost model
// at -O2 vectorises, at the width of the target it is compiled for.
template <std::size_t LANES>
[[gnu::always_inline]] inline void tap_positions(const float* __restrict first, const float* __restrict second,
                                                 const float* __restrict written_f, float* __restrict pos1,
                                                 float* __restrict pos2, float n, float len_f, bool up,
                                                 std::size_t lanes) noexcept {
    for (std::size_t g = 0; g < lanes / LANES; ++g) {
        for (std::size_t j = 0; j < LANES; ++j) {
            const std::size_t i = g * LANES + j;
            pos1[i] = tap_position(n, len_f, up, first[i], written_f[i]);
            pos2[i] = tap_position(n, len_f, up, second[i], written_f[i]);
        }
    }
}

template <std::size_t LANES>
[[gnu::always_inline]] inline void tap_mix(const float* __restrict first, const float* __restrict second,
                                           const float* __restrict pos1, const float* __restrict pos2,
                                           float* __restrict mixed, std::size_t lanes) noexcept {
    for (std::size_t g = 0; g < lanes / LANES; ++g) {
        for (std::size_t j = 0; j < LANES; ++j) {
            const std::size_t i = g * LANES + j;
            const float w1 = tap_weight(first[i]);
            const float w2 = tap_weight(second[i]);
            const float sum = w1 + w2;
            // max(sum, 1e-6) and the clamp to ±1 as selects: the weights
            // and taps are finite, so no NaN takes a different side.
            const float y = (pos1[i] * w1 + pos2[i] * w2) / select_float(sum > 0.000001f, sum, 0.000001f);
            mixed[i] = select_float(y < -1.0f, -1.0f, select_float(1.0f < y, 1.0f, y));
        }
    }
}

void tap_positions_sse(const float* first, const float* second, const float* written_f, float* pos1, float* pos2,
                       float n, float len_f, bool up, std::size_t lanes) noexcept {
    tap_positions<4>(first, second, written_f, pos1, pos2, n, len_f, up, lanes);
}
void tap_mix_sse(const float* first, const float* second, const float* pos1, const float* pos2, float* mixed,
                 std::size_t lanes) noexcept {
    tap_mix<4>(first, second, pos1, pos2, mixed, lanes);
}
#if defined(__x86_64__) || defined(__i386__)
[[gnu::target("avx2")]] void tap_positions_avx2(const float* first, const float* second, const float* written_f,
                                                float* pos1, float* pos2, float n, float len_f, bool up,
                                                std::size_t lanes) noexcept {
    tap_positions<8>(first, second, written_f, pos1, pos2, n, len_f, up, lanes);
}
[[gnu::target("avx2")]] void tap_mix_avx2(const float* first, const float* second, const float* pos1,
                                          const float* pos2, float* mixed, std::size_t lanes) noexcept {
    tap_mix<8>(first, second, pos1, pos2, mixed, lanes);
}
[[gnu::target("avx512f")]] void tap_positions_avx512(const float* first, const float* second, const float* written_f,
                                                     float* pos1, float* pos2, float n, float len_f, bool up,
                                                     std::size_t lanes) noexcept {
    tap_positions<16>(first, second, written_f, pos1, pos2, n, len_f, up, lanes);
}
[[gnu::target("avx512f")]] void tap_mix_avx512(const float* first, const float* second, const float* pos1,
                                               const float* pos2, float* mixed, std::size_t lanes) noexcept {
    tap_mix<16>(first, second, pos1, pos2, mixed, lanes);
}
#endif

PitchShifter::VectorWidth widest_vectors() noexcept {
    if (cpu_has_avx512f()) return PitchShifter::VectorWidth::Avx512;
    if (cpu_has_avx2()) return PitchShifter::VectorWidth::Avx2;
    return PitchShifter::VectorWidth::Sse;
}

}  // namespace

bool PitchShifter::use_vectors(VectorWidth width) noexcept {
    if (width == VectorWidth::Avx512 && !cpu_has_avx512f()) return false;
    if (width == VectorWidth::Avx2 && !cpu_has_avx2()) return false;
    width_ = width;
    return true;
}

PitchShifter::PitchShifter(float sample_rate) : width_(widest_vectors()) {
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
    std::array<std::uint32_t, CHUNK> written;
    std::array<float, CHUNK> written_f, stale, first, second, pos1, pos2, mixed;
    const std::uint64_t len = buffer_.size();
    const float len_f = static_cast<float>(len);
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
            written[i] = static_cast<std::uint32_t>(w);  // L <= 16384
            written_f[i] = static_cast<float>(w);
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

        // The stateless maths in passes of its own, so that the position and
        // mixing passes vectorise. Those run over whole groups of sixteen;
        // the lanes past `count` hold zeros and are never stored.
        const std::size_t lanes = (count + 15) & ~std::size_t{15};
        for (std::size_t i = count; i < lanes; ++i) first[i] = second[i] = written_f[i] = 0.0f;
        const auto positions = [&](auto pass) {
            pass(first.data(), second.data(), written_f.data(), pos1.data(), pos2.data(), n, len_f, up, lanes);
        };
        switch (width_) {
#if defined(__x86_64__) || defined(__i386__)
            case VectorWidth::Avx512: positions(tap_positions_avx512); break;
            case VectorWidth::Avx2: positions(tap_positions_avx2); break;
#endif
            default: positions(tap_positions_sse); break;
        }
        // The taps replace their positions.
        for (std::size_t i = 0; i < count; ++i) {
            pos1[i] = read_at(buffer_, pos1[i], written[i], stale[i]);
            pos2[i] = read_at(buffer_, pos2[i], written[i], stale[i]);
        }
        for (std::size_t i = count; i < lanes; ++i) pos1[i] = pos2[i] = 0.0f;
        const auto mix = [&](auto pass) { pass(first.data(), second.data(), pos1.data(), pos2.data(), mixed.data(), lanes); };
        switch (width_) {
#if defined(__x86_64__) || defined(__i386__)
            case VectorWidth::Avx512: mix(tap_mix_avx512); break;
            case VectorWidth::Avx2: mix(tap_mix_avx2); break;
#endif
            default: mix(tap_mix_sse); break;
        }
        std::copy_n(mixed.begin(), count, x);
    }
}

}  // namespace fx_core
