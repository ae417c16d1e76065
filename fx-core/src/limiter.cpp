#include "fx_core/limiter.hpp"

#include <immintrin.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <tuple>
#include <type_traits>
#include <utility>

#include "fx_core/cpu_features.hpp"
#include "fx_core/fast_math.hpp"
#include "fx_core/numeric.hpp"
#include "glide.hpp"
#include "numeric_core/audio_check.hpp"
#include "numeric_core/lanes.hpp"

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

// Selects rather than branches, so that a loop over a block vectorises.
[[gnu::always_inline]] inline float input_sample(float x, float trim) {
    const bool finite = (std::bit_cast<std::uint32_t>(x) & 0x7f800000u) != 0x7f800000u;
    float v = x * trim;
    v = select_float(v < -1e6f, -1e6f, v);
    v = select_float(v > 1e6f, 1e6f, v);
    return select_float(finite, v, 0.0f);
}

using numeric_core::abs_lanes;
using numeric_core::any_lane;
using numeric_core::Lanes;
using numeric_core::LANE_COUNT;
using numeric_core::lanes_min;
using numeric_core::load_lanes;
using numeric_core::select_lanes;
using numeric_core::store_lanes;
using numeric_core::take_lanes;
using F4 = Lanes<4>::F;
using I4 = Lanes<4>::I;

// Output of a delayed frame whose gain fades from a to c.
float apply_gain(float x, float xf, float a, float c) { return a == c ? x * a : c * xf + (x - xf) * a; }

constexpr std::uint32_t CENTRE = TruePeakLimiter::WINDOW / 2;
constexpr std::uint32_t GROUP = TruePeakLimiter::GROUP;
constexpr std::size_t SPREAD_PHASES = SINC_PHASES - 1;

// Phase 0 of the sinc table is the unit impulse at the centre tap, so its sums
// are the centre frame alone; phases 1..7 are kept here tap by tap.
struct Taps {
    std::array<float, TruePeakLimiter::WINDOW * SPREAD_PHASES> values{};
    // Largest Σ|c| over the taps of any phase (phase 0's is 1).
    double abs_sum = 1.0;
    // Σ|c| over taps t … WINDOW − 1 of phases 1..7, at index t·7 + phase − 1,
    // rounded up.
    std::array<float, (TruePeakLimiter::WINDOW + 1) * SPREAD_PHASES> tails{};
    // Largest |c| of any phase at each tap.
    std::array<float, TruePeakLimiter::WINDOW> reach{};
    // Largest of those over taps t … t + 3 (those there are), at index t.
    std::array<float, TruePeakLimiter::WINDOW> reach_of_four{};
};

const Taps& phase_taps() {
    static const Taps taps = [] {
        const auto table = sinc_phase_table();
        Taps t;
        for (std::size_t ph = 1; ph < SINC_PHASES; ++ph) {
            double sum = 0.0;
            for (std::size_t k = 0; k < TruePeakLimiter::WINDOW; ++k) {
                const float c = table[k * SINC_PHASES + ph];
                t.values[k * SPREAD_PHASES + ph - 1] = c;
                sum += std::fabs(static_cast<double>(c));
            }
            t.abs_sum = std::max(t.abs_sum, sum);
            for (std::size_t k = 0; k < TruePeakLimiter::WINDOW; ++k) {
                t.reach[k] = std::max(t.reach[k], std::fabs(table[k * SINC_PHASES + ph]));
            }
            double tail = 0.0;
            for (std::size_t k = TruePeakLimiter::WINDOW; k-- > 0;) {
                tail += std::fabs(static_cast<double>(table[k * SINC_PHASES + ph]));
                auto up = static_cast<float>(tail);
                if (static_cast<double>(up) < tail) up = std::nextafter(up, 2.0f);
                t.tails[k * SPREAD_PHASES + ph - 1] = up;
            }
        }
        for (std::size_t k = 0; k < TruePeakLimiter::WINDOW; ++k) {
            for (std::size_t j = k; j < std::min<std::size_t>(k + 4, TruePeakLimiter::WINDOW); ++j) {
                t.reach_of_four[k] = std::max(t.reach_of_four[k], t.reach[j]);
            }
        }
        return t;
    }();
    return taps;
}

bool phase_zero_is_unit_impulse() {
    const auto table = sinc_phase_table();
    for (std::size_t k = 0; k < TruePeakLimiter::WINDOW; ++k) {
        if (table[k * SINC_PHASES] != (k == CENTRE ? 1.0f : 0.0f)) return false;
    }
    return true;
}

// Position-only part of the fade: g = p/128 and its smoothstep s, kept as
// g and s − g so that f = g + (s − g)·contour is the same two operations.
struct Fade {
    std::array<float, TruePeakLimiter::BLOCK> g{};
    std::array<float, TruePeakLimiter::BLOCK> s_minus_g{};
};

const Fade& fade_table() {
    static const Fade fade = [] {
        Fade t;
        for (std::uint32_t p = 0; p < TruePeakLimiter::BLOCK; ++p) {
            const float g = static_cast<float>(p) / 128.0f;
            const float s = g * g * g * (g * (6.0f * g - 15.0f) + 10.0f);
            t.g[p] = g;
            t.s_minus_g[p] = s - g;
        }
        return t;
    }();
    return fade;
}

// Lowest gain any frame of a group asks of the previous, the current and the
// next block, per channel; 1 where none asks.
struct GroupGains {
    float lowest[3][2];
    // Frames whose estimates came near asking for less than the threshold.
    std::uint32_t near;
};

// The gains the 8-phase estimates of GROUP consecutive frames ask for, W
// frames side by side:
// lane i of a vector is frame first + i, and every lane's sum adds its taps
// in order from +0, as one frame's sum on its own would.
//
// A frame at block position p splits its window at k = 128 − p: taps below k
// are the previous block's frames, the rest the current block's. Across the
// lanes k falls by one per lane, so some taps go to one side in some lanes
// and to the other side in the rest; there the share is masked to +0 in the
// lanes it does not belong to. Its product is then ±0, and adding ±0 to a sum
// leaves the sum as it was unless the sum is −0: a sum that starts at +0 never
// becomes −0, since x + y is −0 only when both are −0.
//
// A frame asks ceiling/peak of each slot its sums touch where its peak is over
// its ceiling, else 1. Taking, per slot, the smallest of those gains instead
// of lowering the slot frame by frame gives the same value: the gains are
// never NaN, so the minimum does not depend on the order.
//
// shares: the four columns of the span, the group's first frame at index
// start + WINDOW − 1; ceilings: each frame's. Only pointers cross the call,
// so no wide vector meets a narrower ABI. With one channel (both channels'
// shares equal over every window), the left sums serve both.
using Shares = const float (*)[TruePeakLimiter::SPAN];

// Taps t0 … t1 − 1 of one side into its two sums, in order.
template <class V>
[[gnu::always_inline]] inline void add_taps(const float* u_col, const float* f_col, const float* taps,
                                            std::int32_t t0, std::int32_t t1, V (&su)[SINC_PHASES],
                                            V (&sf)[SINC_PHASES]) {
    for (std::int32_t t = t0; t < t1; ++t) {
        V u, f;
        std::memcpy(&u, u_col + t, sizeof u);
        std::memcpy(&f, f_col + t, sizeof f);
        const float* k = taps + static_cast<std::size_t>(t) * SPREAD_PHASES;
#pragma GCC unroll 7
        for (std::size_t ph = 0; ph < SPREAD_PHASES; ++ph) {
            su[ph + 1] += u * k[ph];
            sf[ph + 1] += f * k[ph];
        }
    }
}

// Taps from … to − 1 of one channel's sums, in order, each lane's taps below
// its split into the previous block's sums and the rest into the current
// one's. Taps mixed_first … mixed_end − 1 are split inside the vector: lanes
// below mixed_end − t still take tap t from the previous block.
template <class V, class I>
[[gnu::always_inline]] inline void advance(const float* u_col, const float* f_col, const float* taps, I lane,
                                           std::int32_t from, std::int32_t to, std::int32_t mixed_first,
                                           std::int32_t mixed_end, V (&au)[SINC_PHASES], V (&af)[SINC_PHASES],
                                           V (&bu)[SINC_PHASES], V (&bf)[SINC_PHASES]) {
    // Taps every lane takes from the previous block.
    add_taps(u_col, f_col, taps, from, std::min(to, mixed_first), au, af);
    // The split taps: the previous block's sums are finished first, so that
    // no more than one side's sums are live at a time.
    const std::int32_t split_from = std::max(from, mixed_first);
    const std::int32_t split_to = std::min(to, mixed_end);
    for (std::int32_t t = split_from; t < split_to; ++t) {
        const I before = lane < (mixed_end - t);
        V u, f;
        std::memcpy(&u, u_col + t, sizeof u);
        std::memcpy(&f, f_col + t, sizeof f);
        u = (V)((I)u & before);
        f = (V)((I)f & before);
        const float* k = taps + static_cast<std::size_t>(t) * SPREAD_PHASES;
#pragma GCC unroll 7
        for (std::size_t ph = 0; ph < SPREAD_PHASES; ++ph) {
            au[ph + 1] += u * k[ph];
            af[ph + 1] += f * k[ph];
        }
    }
    for (std::int32_t t = split_from; t < split_to; ++t) {
        const I before = lane < (mixed_end - t);
        V u, f;
        std::memcpy(&u, u_col + t, sizeof u);
        std::memcpy(&f, f_col + t, sizeof f);
        u = (V)((I)u & ~before);
        f = (V)((I)f & ~before);
        const float* k = taps + static_cast<std::size_t>(t) * SPREAD_PHASES;
#pragma GCC unroll 7
        for (std::size_t ph = 0; ph < SPREAD_PHASES; ++ph) {
            bu[ph + 1] += u * k[ph];
            bf[ph + 1] += f * k[ph];
        }
    }
    // Taps every lane takes from the current block.
    add_taps(u_col, f_col, taps, std::max(from, mixed_end), to, bu, bf);
}

// Taps the sums may stop at, where the rest cannot lower any slot. Most
// groups that do not lower one are certain of it by the 70th to 100th tap;
// a check costs more than its few operations, since its branch waits on
// the sums and cannot be foreseen, so there are only two.
constexpr std::int32_t CHECKPOINTS[] = {80, 96};

// How many lanes' estimates (or bounds on them) come within NEAR·level of
// asking for less than the threshold: where many do, frames' bounds would
// decide little (see finish_block).
constexpr float NEAR = 0.2f;
template <class V, class I>
[[gnu::always_inline]] inline std::uint32_t near_lanes(const V& estimate, float level, const V& ceiling, float scale,
                                                       float offset) {
    const I near = (estimate + NEAR * level) * scale + offset > ceiling;
    std::uint32_t count = 0;
    for (std::size_t i = 0; i < LANE_COUNT<V>; ++i) count += near[i] != 0 ? 1u : 0u;
    return count;
}

// Whether no lane can ask less than `threshold` (at most 1) once the sums,
// taken over taps 0 … T − 1 so far, are complete. The remaining taps add at
// most R = Σ_{t≥T} |c_t|·(|U_t| + |F_t|) ≤ tail·level to the four sums
// together, and finishing them (at most 129 more products and additions each)
// and the estimate's four roundings add less than γ₂₅₈ + 6u < 1.6e-5 of
// (A + R) on top, A the sums' magnitudes so far; A + R is at most
// abs_sum·level give or take A's own roundings, so `error` =
// 2e-4·abs_sum·level + 1e-30 covers that term ten times over (1e-30: products
// that underflow), and B = (Q + R)·(1 + 1e-4) + error bounds the final
// estimate P with more than 8e-5 of it to spare for float roundings. So
// where (Q + R)·scale + offset, with scale = (1 + 1e-4)·threshold and
// offset = error·threshold, rounds to at most a lane's ceiling, the exact
// P·threshold is below it and ceiling/P rounds to at least the threshold: no
// division, and the phases' largest Q + R taken first (roundings are
// monotone). Phase 0, a frame's |U| + |F| and never above the level, is the
// caller's test, once per group.
template <class V, class I>
[[gnu::always_inline]] inline bool cannot_lower(const V (&au)[SINC_PHASES], const V (&af)[SINC_PHASES],
                                                const V (&bu)[SINC_PHASES], const V (&bf)[SINC_PHASES],
                                                const float* tail, float level, V ceiling, float scale,
                                                float offset, std::uint32_t& near) {
    const I magnitude = I{} + 0x7fffffff;
    V q[SPREAD_PHASES];
#pragma GCC unroll 7
    for (std::size_t ph = 1; ph < SINC_PHASES; ++ph) {
        const V mid = (V)((I)(af[ph] + bu[ph]) & magnitude);
        q[ph - 1] = (mid + (V)((I)au[ph] & magnitude)) + ((V)((I)bf[ph] & magnitude) + tail[ph - 1] * level);
    }
    // Never NaN: one max instruction a step, in a tree.
    const V q01 = q[0] > q[1] ? q[0] : q[1];
    const V q23 = q[2] > q[3] ? q[2] : q[3];
    const V q45 = q[4] > q[5] ? q[4] : q[5];
    const V q03 = q01 > q23 ? q01 : q23;
    const V q46 = q45 > q[6] ? q45 : q[6];
    const V largest = q03 > q46 ? q03 : q46;
    near = near_lanes<V, I>(largest, level, ceiling, scale, offset);
    return !any_lane(largest * scale + offset > ceiling);
}

// group_estimate's stages, each inlined into it. The sums of one channel
// of a sub-group: the unmixed and mixed parts of the two shares by phase.
template <class V>
using PhaseSums = V[4][SINC_PHASES];

// Steps a sub-group's sums through the early-stop checkpoints: true when,
// at one of them, no remaining tap can lower a gain for any channel (the
// slots a sum touches hang on both channels' sums, so one channel never
// stops alone). `done` is left at the last checkpoint the sums reached.
template <class V, class I, std::size_t C>
[[gnu::always_inline]] inline bool settles_early(Shares shares, std::size_t column, const Taps& tap_set,
                                                 const float* taps, const I& lane, std::int32_t mixed_first,
                                                 std::int32_t mixed_end, float level, const V& ceiling, float scale,
                                                 float offset, PhaseSums<V> (&sums)[C], std::int32_t& done,
                                                 std::uint32_t& near) {
    for (const std::int32_t checkpoint : CHECKPOINTS) {
        if (checkpoint > mixed_first && checkpoint < mixed_end) continue;
        bool settled = true;
        near = 0;
#pragma GCC unroll 2
        for (std::size_t c = 0; c < C; ++c) {
            auto& [au, af, bu, bf] = sums[c];
            advance<V, I>(shares[2 * c] + column, shares[2 * c + 1] + column, taps, lane, done, checkpoint,
                          mixed_first, mixed_end, au, af, bu, bf);
            std::uint32_t channel_near = 0;
            settled = settled && cannot_lower<V, I>(au, af, bu, bf, tap_set.tails.data() + checkpoint * SPREAD_PHASES,
                                                    level, ceiling, scale, offset, channel_near);
            near = channel_near > near ? channel_near : near;
        }
        done = checkpoint;
        if (settled) return true;
    }
    return false;
}

// One channel's sums over the rest of the window and the centre frame, and
// the largest |U| + |F| over its phases into peak (an out parameter: a
// vector returned from a function without the lanes' target would change
// its ABI); the three slots' touched bits gather which sums are non-zero.
template <class V, class I>
[[gnu::always_inline]] inline void channel_peak(const float* u_col, const float* f_col, const float* taps,
                                                const I& lane, std::int32_t done, std::int32_t mixed_first,
                                                std::int32_t mixed_end, PhaseSums<V>& sums, V& peak, I& previous,
                                                I& current, I& next) {
    const I magnitude = I{} + 0x7fffffff;
    auto& [au, af, bu, bf] = sums;
    advance<V, I>(u_col, f_col, taps, lane, done, static_cast<std::int32_t>(TruePeakLimiter::WINDOW), mixed_first,
                  mixed_end, au, af, bu, bf);
    // Phase 0: zero products leave a sum that started at +0
    // unchanged, so only the centre frame counts, added to +0 like
    // every other product; it is the previous block's where its tap
    // lies below k.
    {
        V u, f;
        std::memcpy(&u, u_col + CENTRE, sizeof u);
        std::memcpy(&f, f_col + CENTRE, sizeof f);
        u = V{} + u;
        f = V{} + f;
        const I before = lane < (mixed_end - static_cast<std::int32_t>(CENTRE));
        au[0] = (V)((I)u & before);
        af[0] = (V)((I)f & before);
        bu[0] = (V)((I)u & ~before);
        bf[0] = (V)((I)f & ~before);
    }
    peak = V{};
#pragma GCC unroll 8
    for (std::size_t ph = 0; ph < SINC_PHASES; ++ph) {
        const V mid = af[ph] + bu[ph];
        const V q = (V)((I)mid & magnitude) + (V)((I)au[ph] & magnitude) + (V)((I)bf[ph] & magnitude);
        // Magnitudes, never NaN: any maximum gives the same bits.
        const I larger = q > peak;
        peak = (V)(((I)q & larger) | ((I)peak & ~larger));
        // A sum is non-zero where its bits less the sign are; kept
        // as bits, since GCC takes float compares into a vector of
        // integers one lane at a time.
        previous |= (I)au[ph] & magnitude;
        current |= (I)mid & magnitude;
        next |= (I)bf[ph] & magnitude;
    }
}

// threshold: the largest required gain of the three slots; a part of the
// group that asks no less of any slot changes nothing, so its sums stop as
// soon as that is certain for every channel. level: the largest |U| + |F|
// over the group's windows.
template <std::size_t W, std::size_t C>
[[gnu::always_inline]] inline void group_estimate(Shares shares, std::size_t start,
                                                  const Taps& tap_set, const float* ceilings,
                                                  std::uint32_t first_position, float threshold, float level,
                                                  GroupGains& out) {
    const float* taps = tap_set.values.data();
    using V = typename Lanes<W>::F;
    using I = typename Lanes<W>::I;
    I lane{};
    for (std::size_t i = 0; i < W; ++i) lane[i] = static_cast<std::int32_t>(i);
    const V one = V{} + 1.0f;
    const float error = static_cast<float>(tap_set.abs_sum * 2e-4) * level + 1e-30f;
    const float scale = 1.0001f * threshold;
    const float offset = error * threshold;
    V lowest[3][2];
    for (auto& slot : lowest) slot[0] = slot[1] = one;
    out.near = 0;
    for (std::size_t sub = 0; sub < GROUP; sub += W) {
        const auto p = static_cast<std::int32_t>(first_position + sub);
        const std::int32_t mixed_end = static_cast<std::int32_t>(TruePeakLimiter::BLOCK) - p;  // k of lane 0
        const std::int32_t mixed_first = mixed_end - static_cast<std::int32_t>(W - 1);         // k of the last lane
        V ceiling;
        std::memcpy(&ceiling, ceilings + sub, sizeof ceiling);
        PhaseSums<V> sums[C] = {};
        std::int32_t done = 0;
        // No gain is above 1; and phase 0 asks at least ceiling/level, which
        // (level·(1 + 1e-4)·threshold rounded at most the ceiling) is at
        // least the threshold. Otherwise no check can settle the lanes.
        const bool may_stop = threshold <= 1.0f && !any_lane(V{} + level * 1.0001f * threshold > ceiling);
        std::uint32_t near = 0;
        if (may_stop && settles_early<V, I, C>(shares, start + sub, tap_set, taps, lane, mixed_first, mixed_end,
                                                level, ceiling, scale, offset, sums, done, near)) {
            out.near += near;
            continue;
        }
        I previous{}, current{}, next{};
        V peaks[C];
#pragma GCC unroll 2
        for (std::size_t c = 0; c < C; ++c) {
            channel_peak<V, I>(shares[2 * c] + start + sub, shares[2 * c + 1] + start + sub, taps, lane, done,
                               mixed_first, mixed_end, sums[c], peaks[c], previous, current, next);
        }
        const I touched[3] = {previous != 0, current != 0, next != 0};
        V largest = peaks[0];
        if constexpr (C == 2) take_lanes(peaks[1] > largest, peaks[1], largest);
        out.near += near_lanes<V, I>(largest, level, ceiling, scale, offset);
        for (std::size_t c = 0; c < C; ++c) {
            // ceiling/ceiling is exactly 1, and no lane divides by zero.
            const I over = peaks[c] > ceiling;
            const V gain = ceiling / (V)(((I)peaks[c] & over) | ((I)ceiling & ~over));
            for (std::size_t slot = 0; slot < 3; ++slot) {
                const I lower = touched[slot] & (gain < lowest[slot][c]);
                lowest[slot][c] = (V)(((I)gain & lower) | ((I)lowest[slot][c] & ~lower));
            }
        }
    }
    for (std::size_t slot = 0; slot < 3; ++slot) {
        // Every lane starts at 1 and only ever takes a smaller gain.
        out.lowest[slot][0] = lanes_min(lowest[slot][0]);
        // With one channel its gains serve both.
        out.lowest[slot][1] = C == 1 ? out.lowest[slot][0] : lanes_min(lowest[slot][1]);
    }
}

using EstimateFn = void (*)(Shares, std::size_t, const Taps&, const float*, std::uint32_t, std::size_t, float,
                            float, GroupGains&);

void estimate_sse(Shares shares, std::size_t start, const Taps& taps, const float* ceilings, std::uint32_t p,
                  std::size_t channels, float threshold, float level, GroupGains& out) {
    if (channels == 1) {
        group_estimate<4, 1>(shares, start, taps, ceilings, p, threshold, level, out);
    } else {
        group_estimate<4, 2>(shares, start, taps, ceilings, p, threshold, level, out);
    }
}

[[gnu::target("avx2")]] void estimate_avx2(Shares shares, std::size_t start, const Taps& taps,
                                           const float* ceilings, std::uint32_t p, std::size_t channels,
                                           float threshold, float level, GroupGains& out) {
    if (channels == 1) {
        group_estimate<8, 1>(shares, start, taps, ceilings, p, threshold, level, out);
    } else {
        group_estimate<8, 2>(shares, start, taps, ceilings, p, threshold, level, out);
    }
}

[[gnu::target("avx512f")]] void estimate_avx512(Shares shares, std::size_t start, const Taps& taps,
                                               const float* ceilings, std::uint32_t p, std::size_t channels,
                                               float threshold, float level, GroupGains& out) {
    if (channels == 1) {
        group_estimate<16, 1>(shares, start, taps, ceilings, p, threshold, level, out);
    } else {
        group_estimate<16, 2>(shares, start, taps, ceilings, p, threshold, level, out);
    }
}

bool cpu_runs(TruePeakLimiter::SumWidth width) {
    switch (width) {
        case TruePeakLimiter::SumWidth::Sse: return true;
        case TruePeakLimiter::SumWidth::Avx2: return cpu_has_avx2();
        case TruePeakLimiter::SumWidth::Avx512: return cpu_has_avx512f();
    }
    return false;
}

// The build of a pass for the sum width in use.
template <class Fn>
Fn for_width(TruePeakLimiter::SumWidth width, Fn sse, Fn avx2, Fn avx512) {
    switch (width) {
        case TruePeakLimiter::SumWidth::Avx512: return avx512;
        case TruePeakLimiter::SumWidth::Avx2: return avx2;
        case TruePeakLimiter::SumWidth::Sse: break;
    }
    return sse;
}

EstimateFn estimate_for(TruePeakLimiter::SumWidth width) {
    return for_width<EstimateFn>(width, estimate_sse, estimate_avx2, estimate_avx512);
}

// ---- Bounds frame by frame, and one frame's sums ----
//
// A bound on each frame's estimate that costs a fifth of its sums: the
// estimate's three sums over the taps within BOUND_REACH of the centre, plus
// Σ max|c|·(|U| + |F|) over the other taps, which is at most what those taps
// can add to the sums' magnitudes. Taken in any order, the bound's own
// roundings come to less than 1e-5 of abs_sum·level, so the same scale and
// error that bound a stopped sum's estimate bound it (see cannot_lower).
constexpr std::int32_t BOUND_REACH = 12;
constexpr std::int32_t BOUND_FIRST = static_cast<std::int32_t>(CENTRE) - BOUND_REACH;
constexpr std::int32_t BOUND_END = static_cast<std::int32_t>(CENTRE) + BOUND_REACH + 1;

// The span's per-frame |U| + |F|, one column per channel, indexed as the shares.
using Magnitudes = const float (*)[TruePeakLimiter::SPAN];

// Σ reach_t·a_t over taps t0 … t1 − 1, spread over the running sums.
template <class V>
[[gnu::always_inline]] inline void add_magnitudes(const float* a, const float* reach, std::int32_t t0,
                                                  std::int32_t t1, V (&sums)[8]) {
    std::int32_t t = t0;
    for (; t + 8 <= t1; t += 8) {
#pragma GCC unroll 8
        for (std::int32_t r = 0; r < 8; ++r) {
            V m;
            load_lanes(a + t + r, m);
            sums[r] += m * reach[t + r];
        }
    }
    for (; t < t1; ++t) {
        V m;
        load_lanes(a + t, m);
        sums[0] += m * reach[t];
    }
}

// The outer taps next to the near ones one by one, and the farther ones
// (where the reach changes little from tap to tap) four at a time:
// r_t·(a_t + … + a_{t+3}), r_t the largest reach of the four taps, is at
// least their Σ reach·a (a ≥ 0), in a quarter of the products. fours holds
// a_j + … + a_{j+3} at index j.
constexpr std::int32_t SINGLE_REACH = 12;
constexpr std::int32_t FOURS_END = BOUND_FIRST - SINGLE_REACH;
constexpr std::int32_t FOURS_FIRST = BOUND_END + SINGLE_REACH;
static_assert(FOURS_END % 4 == 0 && (static_cast<std::int32_t>(TruePeakLimiter::WINDOW) - FOURS_FIRST) % 4 == 0);
template <class V>
[[gnu::always_inline]] inline void add_outer(const float* a, const float* fours, const Taps& tap_set, V (&sums)[8]) {
#pragma GCC unroll 24
    for (std::int32_t i = 0; i < 2 * SINGLE_REACH; ++i) {
        const std::int32_t t = i < SINGLE_REACH ? FOURS_END + i : BOUND_END + (i - SINGLE_REACH);
        V m;
        load_lanes(a + t, m);
        sums[i % 8] += m * tap_set.reach[t];
    }
    constexpr std::int32_t COUNT = (FOURS_END + static_cast<std::int32_t>(TruePeakLimiter::WINDOW) - FOURS_FIRST) / 4;
#pragma GCC unroll 32
    for (std::int32_t i = 0; i < COUNT; ++i) {
        const std::int32_t t = i < FOURS_END / 4 ? 4 * i : FOURS_FIRST + 4 * (i - FOURS_END / 4);
        V m;
        load_lanes(fours + t, m);
        sums[i % 8] += m * tap_set.reach_of_four[t];
    }
}

// The bound's sums over taps t0 … t1 − 1, for phases 1 + PH0 … PH1 (the
// table's columns PH0 … PH1 − 1): the previous block's share under its own
// gain (au), the share under the current block's gain from both blocks (mid,
// which a bound may take in any order) and the current block's share under
// the next one's (bf); three products a split tap, where the estimate's own
// sums take four in two passes.
template <class V, class I, std::size_t PH0, std::size_t PH1>
[[gnu::always_inline]] inline void add_bound_taps(const float* u_col, const float* f_col, const float* taps,
                                                  const I& lane, std::int32_t t0, std::int32_t t1,
                                                  std::int32_t mixed_first, std::int32_t mixed_end,
                                                  V (&au)[PH1 - PH0], V (&mid)[PH1 - PH0], V (&bf)[PH1 - PH0]) {
    constexpr std::size_t N = PH1 - PH0;
    std::int32_t t = t0;
    for (; t < std::min(t1, mixed_first); ++t) {
        V u, f;
        load_lanes(u_col + t, u);
        load_lanes(f_col + t, f);
        const float* k = taps + static_cast<std::size_t>(t) * SPREAD_PHASES + PH0;
#pragma GCC unroll 7
        for (std::size_t ph = 0; ph < N; ++ph) {
            au[ph] += u * k[ph];
            mid[ph] += f * k[ph];
        }
    }
    for (; t < std::min(t1, mixed_end); ++t) {
        const I before = lane < (mixed_end - t);
        V u, f;
        load_lanes(u_col + t, u);
        load_lanes(f_col + t, f);
        const V u_a = (V)((I)u & before);
        const V both = (V)(((I)f & before) | ((I)u & ~before));
        const V f_b = (V)((I)f & ~before);
        const float* k = taps + static_cast<std::size_t>(t) * SPREAD_PHASES + PH0;
#pragma GCC unroll 7
        for (std::size_t ph = 0; ph < N; ++ph) {
            au[ph] += u_a * k[ph];
            mid[ph] += both * k[ph];
            bf[ph] += f_b * k[ph];
        }
    }
    for (; t < t1; ++t) {
        V u, f;
        load_lanes(u_col + t, u);
        load_lanes(f_col + t, f);
        const float* k = taps + static_cast<std::size_t>(t) * SPREAD_PHASES + PH0;
#pragma GCC unroll 7
        for (std::size_t ph = 0; ph < N; ++ph) {
            mid[ph] += u * k[ph];
            bf[ph] += f * k[ph];
        }
    }
}

// The near taps' sums for phases 1 + PH0 … PH1, each phase's q (its three
// sums' magnitudes and the rest) raising largest where it is larger.
template <class V, class I, std::size_t PH0, std::size_t PH1>
[[gnu::always_inline]] inline void bound_phases(const float* u_col, const float* f_col, const float* taps,
                                                const I& lane, std::int32_t mixed_first, std::int32_t mixed_end,
                                                const V& rest, V& largest) {
    constexpr std::size_t N = PH1 - PH0;
    const I magnitude = I{} + 0x7fffffff;
    V au[N] = {}, mid[N] = {}, bf[N] = {};
    add_bound_taps<V, I, PH0, PH1>(u_col, f_col, taps, lane, BOUND_FIRST, BOUND_END, mixed_first, mixed_end, au,
                                   mid, bf);
#pragma GCC unroll 7
    for (std::size_t ph = 0; ph < N; ++ph) {
        const V q = ((V)((I)mid[ph] & magnitude) + (V)((I)au[ph] & magnitude)) + ((V)((I)bf[ph] & magnitude) + rest);
        take_lanes(q > largest, q, largest);
    }
}

// Per frame of the group, the bound on its estimate over its channels.
// Sixteen vector registers (SSE, AVX2) cannot hold all phases' sums at once
// without spilling on every tap, so there the phases go in two passes over
// the taps; with thirty-two (AVX-512) in one.
template <std::size_t W, std::size_t C>
[[gnu::always_inline]] inline void group_bounds(Shares shares, Magnitudes magnitudes, Magnitudes fours,
                                                std::size_t start, const Taps& tap_set, std::uint32_t first_position,
                                                float* bounds) {
    using V = typename Lanes<W>::F;
    using I = typename Lanes<W>::I;
    const float* taps = tap_set.values.data();
    I lane{};
    for (std::size_t i = 0; i < W; ++i) lane[i] = static_cast<std::int32_t>(i);
    for (std::size_t sub = 0; sub < GROUP; sub += W) {
        const auto p = static_cast<std::int32_t>(first_position + sub);
        const std::int32_t mixed_end = static_cast<std::int32_t>(TruePeakLimiter::BLOCK) - p;
        const std::int32_t mixed_first = mixed_end - static_cast<std::int32_t>(W - 1);
        V largest{};
#pragma GCC unroll 2
        for (std::size_t c = 0; c < C; ++c) {
            const float* u_col = shares[2 * c] + start + sub;
            const float* f_col = shares[2 * c + 1] + start + sub;
            const float* a = magnitudes[c] + start + sub;
            // Several running sums, so that no addition waits on the one before.
            V outer[8] = {};
            if constexpr (W >= 16) {
                add_magnitudes(a, tap_set.reach.data(), 0, BOUND_FIRST, outer);
                add_magnitudes(a, tap_set.reach.data(), BOUND_END,
                               static_cast<std::int32_t>(TruePeakLimiter::WINDOW), outer);
            } else {
                add_outer(a, fours[c] + start + sub, tap_set, outer);
            }
            const V rest = ((outer[0] + outer[1]) + (outer[2] + outer[3])) + ((outer[4] + outer[5]) + (outer[6] + outer[7]));
            // Phase 0 is the centre frame's |U| + |F| alone.
            V centre;
            load_lanes(a + CENTRE, centre);
            take_lanes(centre > largest, centre, largest);
            if constexpr (W >= 16) {
                bound_phases<V, I, 0, SPREAD_PHASES>(u_col, f_col, taps, lane, mixed_first, mixed_end, rest, largest);
            } else {
                bound_phases<V, I, 0, 4>(u_col, f_col, taps, lane, mixed_first, mixed_end, rest, largest);
                bound_phases<V, I, 4, SPREAD_PHASES>(u_col, f_col, taps, lane, mixed_first, mixed_end, rest, largest);
            }
        }
        store_lanes(bounds + sub, largest);
    }
}

// fours: sums of four magnitudes (see add_outer), which every width but
// AVX-512's reads.
using BoundsFn = void (*)(Shares, Magnitudes, Magnitudes, std::size_t, const Taps&, std::uint32_t, std::size_t,
                          float*);

void bounds_sse(Shares shares, Magnitudes magnitudes, Magnitudes fours, std::size_t start, const Taps& taps,
                std::uint32_t p, std::size_t channels, float* bounds) {
    if (channels == 1) {
        group_bounds<4, 1>(shares, magnitudes, fours, start, taps, p, bounds);
    } else {
        group_bounds<4, 2>(shares, magnitudes, fours, start, taps, p, bounds);
    }
}

[[gnu::target("avx2")]] void bounds_avx2(Shares shares, Magnitudes magnitudes, Magnitudes fours, std::size_t start,
                                         const Taps& taps, std::uint32_t p, std::size_t channels, float* bounds) {
    if (channels == 1) {
        group_bounds<8, 1>(shares, magnitudes, fours, start, taps, p, bounds);
    } else {
        group_bounds<8, 2>(shares, magnitudes, fours, start, taps, p, bounds);
    }
}

[[gnu::target("avx512f")]] void bounds_avx512(Shares shares, Magnitudes magnitudes, Magnitudes fours, std::size_t start,
                                             const Taps& taps, std::uint32_t p, std::size_t channels, float* bounds) {
    if (channels == 1) {
        group_bounds<16, 1>(shares, magnitudes, fours, start, taps, p, bounds);
    } else {
        group_bounds<16, 2>(shares, magnitudes, fours, start, taps, p, bounds);
    }
}

BoundsFn bounds_for(TruePeakLimiter::SumWidth width) {
    return for_width<BoundsFn>(width, bounds_sse, bounds_avx2, bounds_avx512);
}

// Frames whose sums are taken together, each with its own split; one
// frame's sums alone would wait on each addition in turn.
constexpr std::size_t FRAMES_TOGETHER = 4;
// Frames of a group that may ask for less, from which on the group's sums
// are taken side by side.
constexpr std::uint32_t SIDE_BY_SIDE = 6;

// The frames of a batch: where each one's window starts in the span's
// columns, and its split k.
struct FrameBatch {
    std::size_t column[FRAMES_TOGETHER];
    std::int32_t split[FRAMES_TOGETHER];
    std::size_t count;
};

// Per frame of a batch: its peak per channel and the slots its sums touch.
struct FramePeaks {
    float peak[FRAMES_TOGETHER][2];
    bool touched[FRAMES_TOGETHER][3];
};

// The sums of up to FRAMES_TOGETHER frames (one channel each, streams
// 0 … count − 1) with the eight phases side by side in the lanes: phase ph's
// lane adds the products of the sinc table's column ph tap by tap in order
// from +0, into the previous block's sums below the frame's split and into
// the current block's from there on: a group's sums, lane for lane (phase 0's
// zero products leave its sums at +0 + the centre frame, as a group takes it).
// Each frame's one pair of running sums holds the previous block's until its
// split and is then put aside for the current block's.
template <std::size_t C>
[[gnu::always_inline]] inline void frame_sums(Shares shares, const FrameBatch& batch, FramePeaks& out) {
    using V = Lanes<8>::F;
    using I = Lanes<8>::I;
    constexpr std::size_t S = FRAMES_TOGETHER;
    const float* table = sinc_phase_table().data();
    const I magnitude = I{} + 0x7fffffff;
    // Streams: frame j's channel c is stream j·C + c, for the frames there are.
    constexpr std::size_t STREAMS = S;
    constexpr std::size_t FRAMES = S / C;
    const float* u_col[STREAMS];
    const float* f_col[STREAMS];
    std::int32_t split[STREAMS];
    for (std::size_t s = 0; s < STREAMS; ++s) {
        const std::size_t j = s / C < batch.count ? s / C : 0;
        u_col[s] = shares[2 * (s % C)] + batch.column[j];
        f_col[s] = shares[2 * (s % C) + 1] + batch.column[j];
        split[s] = s / C < batch.count ? batch.split[j] : static_cast<std::int32_t>(TruePeakLimiter::WINDOW);
    }
    V su[STREAMS] = {}, sf[STREAMS] = {}, au[STREAMS] = {}, af[STREAMS] = {};
    // The taps run in pieces between the frames' splits.
    std::int32_t t = 0;
    while (t < static_cast<std::int32_t>(TruePeakLimiter::WINDOW)) {
        std::int32_t end = static_cast<std::int32_t>(TruePeakLimiter::WINDOW);
        for (std::size_t s = 0; s < STREAMS; ++s) end = split[s] > t && split[s] < end ? split[s] : end;
        for (; t < end; ++t) {
            V co;
            load_lanes(table + static_cast<std::size_t>(t) * SINC_PHASES, co);
#pragma GCC unroll 4
            for (std::size_t s = 0; s < STREAMS; ++s) {
                su[s] += co * u_col[s][t];
                sf[s] += co * f_col[s][t];
            }
        }
        if (t == static_cast<std::int32_t>(TruePeakLimiter::WINDOW)) break;
        // Streams whose split this is put their previous block's sums aside.
#pragma GCC unroll 4
        for (std::size_t s = 0; s < STREAMS; ++s) {
            if (split[s] != t) continue;
            au[s] = su[s];
            af[s] = sf[s];
            su[s] = V{};
            sf[s] = V{};
        }
    }
    // A frame's split is 1 … 128, so its previous block's sums were put
    // aside and the running ones are the current block's.
    for (std::size_t j = 0; j < FRAMES && j < batch.count; ++j) {
        I previous{}, current{}, next{};
        for (std::size_t c = 0; c < C; ++c) {
            const std::size_t s = j * C + c;
            const V mid = af[s] + su[s];
            const V q = (V)((I)mid & magnitude) + (V)((I)au[s] & magnitude) + (V)((I)sf[s] & magnitude);
            float peak = 0.0f;
            for (std::size_t ph = 0; ph < SINC_PHASES; ++ph) peak = q[ph] > peak ? q[ph] : peak;
            out.peak[j][c] = peak;
            previous |= (I)au[s] & magnitude;
            current |= (I)mid & magnitude;
            next |= (I)sf[s] & magnitude;
        }
        if (C == 1) out.peak[j][1] = out.peak[j][0];
        const I touched[3] = {previous, current, next};
        for (std::size_t i = 0; i < 3; ++i) {
            // The lanes folded together by halves: a lane-by-lane test
            // branched on every lane.
            using I4 = Lanes<4>::I;
            I4 half;
            std::memcpy(&half, &touched[i], sizeof half);
            I4 upper;
            std::memcpy(&upper, reinterpret_cast<const char*>(&touched[i]) + sizeof half, sizeof upper);
            half |= upper;
            half |= __builtin_shufflevector(half, half, 2, 3, 0, 1);
            half |= __builtin_shufflevector(half, half, 1, 0, 3, 2);
            out.touched[j][i] = half[0] != 0;
        }
    }
}

using FrameSumsFn = void (*)(Shares, std::size_t, const FrameBatch&, FramePeaks&);

void frame_sums_sse(Shares shares, std::size_t channels, const FrameBatch& batch, FramePeaks& out) {
    if (channels == 1) {
        frame_sums<1>(shares, batch, out);
    } else {
        frame_sums<2>(shares, batch, out);
    }
}

[[gnu::target("avx2")]] void frame_sums_avx2(Shares shares, std::size_t channels, const FrameBatch& batch,
                                             FramePeaks& out) {
    if (channels == 1) {
        frame_sums<1>(shares, batch, out);
    } else {
        frame_sums<2>(shares, batch, out);
    }
}

FrameSumsFn frame_sums_for(TruePeakLimiter::SumWidth width) {
    // Eight phases fill an AVX2 vector; AVX-512 gains nothing over it here.
    return width == TruePeakLimiter::SumWidth::Sse ? frame_sums_sse : frame_sums_avx2;
}

// Levels and ceilings are finite: plain extremes, in any order, four lanes at
// a time (a running scalar would wait on every step), in functions of their
// own so that the running values stay in registers.
[[gnu::always_inline]] inline F4 larger4(F4 a, F4 b) { return select_lanes(a > b, a, b); }
[[gnu::always_inline]] inline F4 smaller4(F4 a, F4 b) { return select_lanes(a < b, a, b); }
[[gnu::always_inline]] inline float largest_lane(F4 v) {
    const float a = v[0] > v[1] ? v[0] : v[1];
    const float b = v[2] > v[3] ? v[2] : v[3];
    return a > b ? a : b;
}

// Largest level of both channels over `count` groups' level pairs.
[[gnu::noinline]] float largest_level(const std::array<float, 2>* levels, std::size_t count) {
    // The pairs read as one run of floats, through their bytes.
    static_assert(sizeof(std::array<float, 2>) == 2 * sizeof(float));
    const auto* bytes = reinterpret_cast<const unsigned char*>(levels);
    const std::size_t n = 2 * count;
    F4 m{};
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        F4 v;
        std::memcpy(&v, bytes + i * sizeof(float), sizeof v);
        m = larger4(m, v);
    }
    float level = largest_lane(m);
    for (; i < n; ++i) {
        float v;
        std::memcpy(&v, bytes + i * sizeof(float), sizeof v);
        level = v > level ? v : level;
    }
    return level;
}

// a_j + a_{j+1} + a_{j+2} + a_{j+3} for every j of the span that has them.
[[gnu::noinline]] void four_sums(const float* a, float* out) {
    constexpr std::size_t LAST = TruePeakLimiter::SPAN - 4;
    std::size_t j = 0;
    for (; j + 7 < TruePeakLimiter::SPAN; j += 4) {
        const F4 two = load_lanes<F4>(a + j) + load_lanes<F4>(a + j + 1);
        const F4 four = two + (load_lanes<F4>(a + j + 2) + load_lanes<F4>(a + j + 3));
        std::memcpy(out + j, &four, sizeof four);
    }
    for (; j <= LAST; ++j) out[j] = (a[j] + a[j + 1]) + (a[j + 2] + a[j + 3]);
}

// Lowest of a group's ceilings.
[[gnu::noinline]] float lowest_ceiling(const float* values) {
    static_assert(GROUP == 16);
    const F4 m = smaller4(smaller4(load_lanes<F4>(values), load_lanes<F4>(values + 4)), smaller4(load_lanes<F4>(values + 8), load_lanes<F4>(values + 12)));
    const float a = m[0] < m[1] ? m[0] : m[1];
    const float b = m[2] < m[3] ? m[2] : m[3];
    return a < b ? a : b;
}

// The per-frame work of a run of frames inside one block with the trim
// settled (see run_settled), W frames side by side and the rest one by one,
// with the frame form's operations lane by lane so that every width gives its
// bits. Each frame's delayed entry leaves the lookahead for the output before
// the frame's own entry takes its place.
struct SettledRun {
    const float* fade_g;          // from the run's first position
    const float* fade_s_minus_g;  // likewise
    float trim;
    float contour;
    float ceiling;
    float* left;                // input, then output, in place
    float* right;
    float* shares[4];           // the span's columns at the run's first frame
    float* ceilings;            // likewise
    float* lookahead[4];        // the delay line's columns at the run's first frame
    float gains[2][2];          // per channel: this block's and the next one's gain
    float* levels[2];           // out: per frame, |U| + |F| of each channel
    std::uint32_t* differ;      // out: per frame, nonzero where the channels differ
    std::uint32_t count;
};

// Vectors go by reference below: a vector return would change the ABI
// outside AVX code.

// input_sample lane by lane.
template <class V, class I>
[[gnu::always_inline]] inline void sample_lanes(const float* p, float trim, V& out) {
    V x;
    load_lanes(p, x);
    const I finite = ((I)x & 0x7f800000) != 0x7f800000;
    V v = x * trim;
    take_lanes(v < -1e6f, V{} - 1e6f, v);
    take_lanes(v > 1e6f, V{} + 1e6f, v);
    out = V{};
    take_lanes(finite, v, out);
}

template <std::size_t W>
[[gnu::always_inline]] inline void run_frames(const SettledRun& run) {
    using V = typename Lanes<W>::F;
    using I = typename Lanes<W>::I;
    const I magnitude = I{} + 0x7fffffff;
    float* const out[2] = {run.left, run.right};
    std::uint32_t k = 0;
    for (; k + W <= run.count; k += W) {
        V g, s_minus_g, l, r;
        load_lanes(run.fade_g + k, g);
        load_lanes(run.fade_s_minus_g + k, s_minus_g);
        const V f = g + s_minus_g * run.contour;
        sample_lanes<V, I>(run.left + k, run.trim, l);
        sample_lanes<V, I>(run.right + k, run.trim, r);
        const V lf = l * f;
        const V rf = r * f;
        const V u_left = l - lf;
        const V u_right = r - rf;
        store_lanes(run.shares[0] + k, u_left);
        store_lanes(run.shares[1] + k, lf);
        store_lanes(run.shares[2] + k, u_right);
        store_lanes(run.shares[3] + k, rf);
        store_lanes(run.ceilings + k, V{} + run.ceiling);
        store_lanes(run.levels[0] + k, (V)((I)u_left & magnitude) + (V)((I)lf & magnitude));
        store_lanes(run.levels[1] + k, (V)((I)u_right & magnitude) + (V)((I)rf & magnitude));
        const I d = (I)l ^ (I)r;
        std::memcpy(run.differ + k, &d, sizeof d);
#pragma GCC unroll 2
        for (std::size_t c = 0; c < 2; ++c) {
            V x, xf;
            load_lanes(run.lookahead[c] + k, x);
            load_lanes(run.lookahead[c + 2] + k, xf);
            const float a = run.gains[c][0];
            const float h = run.gains[c][1];
            const V o = a == h ? x * a : h * xf + (x - xf) * a;
            store_lanes(out[c] + k, o);
        }
        store_lanes(run.lookahead[0] + k, l);
        store_lanes(run.lookahead[1] + k, r);
        store_lanes(run.lookahead[2] + k, lf);
        store_lanes(run.lookahead[3] + k, rf);
    }
    for (; k < run.count; ++k) {
        const float f = run.fade_g[k] + run.fade_s_minus_g[k] * run.contour;
        const float l = input_sample(run.left[k], run.trim);
        const float r = input_sample(run.right[k], run.trim);
        const float lf = l * f;
        const float rf = r * f;
        const float u_left = l - lf;
        const float u_right = r - rf;
        run.shares[0][k] = u_left;
        run.shares[1][k] = lf;
        run.shares[2][k] = u_right;
        run.shares[3][k] = rf;
        run.ceilings[k] = run.ceiling;
        run.levels[0][k] = std::fabs(u_left) + std::fabs(lf);
        run.levels[1][k] = std::fabs(u_right) + std::fabs(rf);
        run.differ[k] = std::bit_cast<std::uint32_t>(l) ^ std::bit_cast<std::uint32_t>(r);
        const float entry[4] = {l, r, lf, rf};
        for (std::size_t c = 0; c < 2; ++c) {
            out[c][k] = apply_gain(run.lookahead[c][k], run.lookahead[c + 2][k], run.gains[c][0], run.gains[c][1]);
        }
        for (std::size_t c = 0; c < 4; ++c) run.lookahead[c][k] = entry[c];
    }
}

using RunFn = void (*)(const SettledRun&);

void run_sse(const SettledRun& run) { run_frames<4>(run); }
[[gnu::target("avx2")]] void run_avx2(const SettledRun& run) { run_frames<8>(run); }
[[gnu::target("avx512f")]] void run_avx512(const SettledRun& run) { run_frames<16>(run); }

RunFn run_for(TruePeakLimiter::SumWidth width) {
    return for_width<RunFn>(width, run_sse, run_avx2, run_avx512);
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

TruePeakLimiter::TruePeakLimiter(float sample_rate, const TruePeakLimiterSettings& settings) {
    BV_SETUP_CHECK(phase_zero_is_unit_impulse(), "the sinc table's phase 0 must be the centre tap alone");
    for (const SumWidth w : {SumWidth::Avx2, SumWidth::Avx512}) use_sums(w);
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

bool TruePeakLimiter::use_sums(SumWidth width) noexcept {
    if (!cpu_runs(width)) return false;
    width_ = width;
    return true;
}

void TruePeakLimiter::clear_signal_state() {
    for (auto& column : shares_) std::fill(std::begin(column), std::end(column), 0.0f);
    for (auto& column : magnitudes_) std::fill(std::begin(column), std::end(column), 0.0f);
    for (auto& level : group_level_) level = {0.0f, 0.0f};
    group_unequal_.fill(false);
    for (auto& column : lookahead_) std::fill(std::begin(column), std::end(column), 0.0f);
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

// Every frame's estimate lowers the slots its sums touch to ceiling/peak when
// the peak is over the ceiling, and to 1 (no change: a required gain is never
// above 1) otherwise. So where no phase of any frame in the group can reach
// the ceiling, the sums need not be taken at all. A bound on them: a phase's
// estimate |Σ c·F + Σ c·U| + |Σ c·U| + |Σ c·F| is at most Σ_t |c_t|·(|U_t| + |F_t|)
// in exact arithmetic, and its float evaluation (at most 129 rounded products
// and 132 rounded additions, each within a factor 1 + 2⁻²⁴) exceeds that by
// less than a factor 1 + 1.6e-5; the levels kept are the float sums |U| + |F|,
// at most one rounding short. A margin of 1e-4 covers all of it.
std::uint32_t TruePeakLimiter::finish_group(std::uint64_t block, std::uint32_t first_position) noexcept {
    // The group's windows reach over span groups g … g + LEVEL_GROUPS − 1.
    const std::uint32_t g = first_position / GROUP;
    const float level = largest_level(group_level_.data() + g, LEVEL_GROUPS);
    // The windows' flags at once, as bytes (a bool is 0 or 1).
    static_assert(LEVEL_GROUPS == 9 && sizeof(bool) == 1);
    std::uint64_t flags;
    std::memcpy(&flags, group_unequal_.data() + g, sizeof flags);
    const bool unequal = flags != 0 || group_unequal_[g + 8];
    const float* ceilings = ceilings_.data() + first_position;
    const float ceiling = lowest_ceiling(ceilings);
    const Taps& taps = phase_taps();
    GainSlot* touched[3] = {&slots_[(block + SLOTS - 1) % SLOTS], &slots_[block % SLOTS],
                            &slots_[(block + 1) % SLOTS]};
    // No gain is above 1, so a threshold of 2 is never met.
    float threshold = full_sums_ ? 2.0f : 0.0f;
    for (const GainSlot* slot : touched) {
        threshold = slot->required_left > threshold ? slot->required_left : threshold;
        threshold = slot->required_right > threshold ? slot->required_right : threshold;
    }
    // Nor where every gain the group could ask is at least the largest
    // required gain of the slots it touches (the threshold): the bound times
    // the threshold under the ceiling, with the same margin, puts ceiling/peak
    // at or above the threshold after its rounding.
    const double reach = threshold < 1.0f ? static_cast<double>(threshold) : 1.0;
    if (static_cast<double>(level) * taps.abs_sum * (1.0 + 1e-4) * reach > static_cast<double>(ceiling)) {
        GroupGains gains;
        // Equal channels over all of the group's windows give equal sums.
        const std::size_t channels = unequal || stereo_sums_ ? 2 : 1;
        estimate_for(width_)(shares_, first_position, taps, ceilings, first_position, channels, threshold, level,
                             gains);
        for (std::size_t i = 0; i < 3; ++i) {
            touched[i]->required_left = nan_min(touched[i]->required_left, gains.lowest[i][0]);
            touched[i]->required_right = nan_min(touched[i]->required_right, gains.lowest[i][1]);
        }
        return gains.near;
    }
    return 0;
}

// A frame's estimate lowers only slots that are planned at the end of its
// block or later, so the block's frames wait for its last one; the span then
// moves on by one block in one go.
//
// Where many groups of a block have many frames near asking for less (a loud
// tone, a square), the frames' bounds decide little and those groups take
// their sums side by side in any case: then the next block leaves the bounds
// out, its groups' sums stopping where they can, the loudest group first,
// until a block has few such groups.
void TruePeakLimiter::finish_block(std::uint64_t block) noexcept {
    constexpr std::uint32_t CROWDED = 4;
    if (full_sums_ || whole_groups_) {
        // The slots end at the smallest gain asked of them whatever the order
        // of the groups, and a group's sums stop early once it cannot ask less
        // than the slots already hold: so the groups whose windows' centres
        // are the loudest go first. Each group's place is the count of louder
        // ones (of equal ones, those before it): no branch on the levels,
        // which an insertion sort would mispredict.
        std::array<float, BLOCK_GROUPS> loudness{};
        constexpr std::uint32_t CENTRE_GROUP = (WINDOW / 2) / GROUP;
        for (std::uint32_t g = 0; g < BLOCK_GROUPS; ++g) {
            const auto& l = group_level_[CENTRE_GROUP + g];
            loudness[g] = l[0] > l[1] ? l[0] : l[1];
        }
        std::array<std::uint32_t, BLOCK_GROUPS> order{};
        for (std::uint32_t g = 0; g < BLOCK_GROUPS; ++g) {
            std::uint32_t place = 0;
            for (std::uint32_t h = 0; h < BLOCK_GROUPS; ++h) {
                place += static_cast<std::uint32_t>(loudness[h] > loudness[g] || (loudness[h] == loudness[g] && h < g));
            }
            order[place] = g;
        }
        std::uint32_t crowded = 0;
        for (const std::uint32_t g : order) crowded += finish_group(block, g * GROUP) >= SIDE_BY_SIDE ? 1u : 0u;
        whole_groups_ = crowded >= CROWDED;
    } else {
        whole_groups_ = settle_block(block) >= CROWDED;
    }
    // Fixed sizes in pieces the compiler moves through registers (whole, the
    // columns went by way of a string move and the rest by memmove calls,
    // each with a start-up cost of its own).
    for (auto& column : shares_) {
#pragma GCC unroll 8
        for (std::uint32_t i = 0; i < BLOCK; i += 16) std::memcpy(column + i, column + BLOCK + i, 16 * sizeof(float));
    }
    for (auto& column : magnitudes_) {
#pragma GCC unroll 8
        for (std::uint32_t i = 0; i < BLOCK; i += 16) std::memcpy(column + i, column + BLOCK + i, 16 * sizeof(float));
    }
    static_assert(sizeof(group_level_) == 2 * BLOCK_GROUPS * sizeof(group_level_[0]));
    std::memcpy(group_level_.data(), group_level_.data() + BLOCK_GROUPS, BLOCK_GROUPS * sizeof(group_level_[0]));
    static_assert(sizeof(group_unequal_) == 2 * BLOCK_GROUPS * sizeof(bool));
    std::memcpy(group_unequal_.data(), group_unequal_.data() + BLOCK_GROUPS, BLOCK_GROUPS * sizeof(bool));
}

namespace {

// Per frame of a block: bound·(1 + 1e-4) + error over its ceiling, which
// times the threshold is over 1 where the frame may lower a slot (0: it
// cannot), with the largest of each group's, so that finding the largest of
// all reads little. Keys are finite and not negative.
struct BlockKeys {
    static constexpr std::uint32_t GROUPS = TruePeakLimiter::BLOCK / GROUP;
    alignas(16) float keys[TruePeakLimiter::BLOCK];
    alignas(16) float tops[GROUPS];

    // Bit i set where lane i of the four-lane run at p equals v.
    static unsigned equal_bits(const float* p, __m128 v) {
        return static_cast<unsigned>(_mm_movemask_ps(_mm_cmpeq_ps(_mm_load_ps(p), v)));
    }
    void take_top(std::uint32_t g) {
        const float* k = keys + g * GROUP;
        const __m128 m = _mm_max_ps(_mm_max_ps(_mm_load_ps(k), _mm_load_ps(k + 4)),
                                    _mm_max_ps(_mm_load_ps(k + 8), _mm_load_ps(k + 12)));
        tops[g] = largest_lane(m);
    }
    // The first frame with the largest key.
    std::uint32_t largest() const {
        static_assert(GROUPS == 8 && GROUP == 16);
        const __m128 top = _mm_set1_ps(largest_lane(_mm_max_ps(_mm_load_ps(tops), _mm_load_ps(tops + 4))));
        const auto g = static_cast<std::uint32_t>(std::countr_zero(equal_bits(tops, top) | equal_bits(tops + 4, top) << 4));
        const float* k = keys + g * GROUP;
        const unsigned bits = equal_bits(k, top) | equal_bits(k + 4, top) << 4 | equal_bits(k + 8, top) << 8 |
                              equal_bits(k + 12, top) << 12;
        return g * GROUP + static_cast<std::uint32_t>(std::countr_zero(bits));
    }
    void clear(std::uint32_t i) {
        keys[i] = 0.0f;
        take_top(i / GROUP);
    }
    void clear_group(std::uint32_t g) {
        std::fill(keys + g * GROUP, keys + (g + 1) * GROUP, 0.0f);
        tops[g] = 0.0f;
    }
};

}  // namespace

// The slots end at the smallest gain asked of them whatever the order of the
// frames, and a frame asks less than the slots its sums touch hold only where
// its estimate times their largest required gain (the threshold) is over its
// ceiling. So each frame's bound comes first, and the frames whose bounds
// could still ask for less, the largest bound first, take their sums until
// none can: the sums of the loudest lower the threshold for the rest. A group
// with many such frames at once (a crowded group) takes its sums side by
// side, as a group; the count of those is returned.
std::uint32_t TruePeakLimiter::settle_block(std::uint64_t block) noexcept {
    const Taps& taps = phase_taps();
    GainSlot* touched[3] = {&slots_[(block + SLOTS - 1) % SLOTS], &slots_[block % SLOTS],
                            &slots_[(block + 1) % SLOTS]};
    BlockKeys block_keys;
    float* const keys = block_keys.keys;
    std::size_t channels[BLOCK_GROUPS];
    float fours[2][SPAN];
    if (width_ != SumWidth::Avx512) {
        bool unequal = stereo_sums_;
        for (const bool u : group_unequal_) unequal = unequal || u;
        for (std::size_t c = 0; c < (unequal ? 2u : 1u); ++c) four_sums(magnitudes_[c], fours[c]);
    }
    for (std::uint32_t g = 0; g < BLOCK_GROUPS; ++g) {
        const std::uint32_t first = g * GROUP;
        const float level = largest_level(group_level_.data() + g, LEVEL_GROUPS);
        static_assert(LEVEL_GROUPS == 9 && sizeof(bool) == 1);
        std::uint64_t flags;
        std::memcpy(&flags, group_unequal_.data() + g, sizeof flags);
        channels[g] = flags != 0 || group_unequal_[g + 8] || stereo_sums_ ? 2 : 1;
        const float ceiling = lowest_ceiling(ceilings_.data() + first);
        if (!(static_cast<double>(level) * taps.abs_sum * (1.0 + 1e-4) > static_cast<double>(ceiling))) {
            block_keys.clear_group(g);
            continue;
        }
        float bounds[GROUP];
        bounds_for(width_)(shares_, magnitudes_, fours, first, taps, first, channels[g], bounds);
        const float error = static_cast<float>(taps.abs_sum * 2e-4) * level + 1e-30f;
        for (std::uint32_t i = 0; i < GROUP; ++i) keys[first + i] = (bounds[i] * 1.0001f + error) / ceilings_[first + i];
        block_keys.take_top(g);
    }
    std::uint32_t crowded = 0;
    const FrameSumsFn frame_sums_fn = frame_sums_for(width_);
    for (;;) {
        float threshold = 0.0f;
        for (const GainSlot* slot : touched) {
            threshold = slot->required_left > threshold ? slot->required_left : threshold;
            threshold = slot->required_right > threshold ? slot->required_right : threshold;
        }
        std::uint32_t at = block_keys.largest();
        if (!(keys[at] * threshold > 1.0f)) break;
        const std::uint32_t g = at / GROUP;
        std::uint32_t open = 0;
        for (std::uint32_t i = g * GROUP; i < (g + 1) * GROUP; ++i) open += keys[i] * threshold > 1.0f ? 1u : 0u;
        if (open >= SIDE_BY_SIDE) {
            finish_group(block, g * GROUP);
            block_keys.clear_group(g);
            ++crowded;
            continue;
        }
        const std::size_t c = channels[g];
        FrameBatch batch{};
        std::uint32_t positions[FRAMES_TOGETHER];
        for (;;) {
            positions[batch.count] = at;
            batch.column[batch.count] = at;
            batch.split[batch.count] = static_cast<std::int32_t>(BLOCK - at);
            ++batch.count;
            block_keys.clear(at);
            if (batch.count == FRAMES_TOGETHER / c) break;
            at = block_keys.largest();
            if (!(keys[at] * threshold > 1.0f) || channels[at / GROUP] > c) break;
        }
        FramePeaks peaks;
        frame_sums_fn(shares_, c, batch, peaks);
        for (std::size_t j = 0; j < batch.count; ++j) {
            const float ceiling = ceilings_[positions[j]];
            float gain[2];
            for (std::size_t ch = 0; ch < 2; ++ch) {
                // ceiling/ceiling is exactly 1.
                const float peak = peaks.peak[j][ch];
                gain[ch] = ceiling / (peak > ceiling ? peak : ceiling);
            }
            for (std::size_t i = 0; i < 3; ++i) {
                if (!peaks.touched[j][i]) continue;
                touched[i]->required_left = nan_min(touched[i]->required_left, gain[0]);
                touched[i]->required_right = nan_min(touched[i]->required_right, gain[1]);
            }
        }
    }
    return crowded;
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

inline std::pair<float, float> TruePeakLimiter::step(float left, float right) noexcept {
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

    const Fade& fade = fade_table();
    const float f = fade.g[p] + fade.s_minus_g[p] * settings_.gain_contour;

    const float l = input_sample(left, trim_current_);
    const float r = input_sample(right, trim_current_);
    const Entry e = {l, r, l * f, r * f};

    const float shares[4] = {e[0] - e[2], e[2], e[1] - e[3], e[3]};
    for (std::size_t c = 0; c < 4; ++c) shares_[c][BLOCK + p] = shares[c];
    auto& level = group_level_[BLOCK_GROUPS + p / GROUP];
    auto& unequal = group_unequal_[BLOCK_GROUPS + p / GROUP];
    if (p % GROUP == 0) {
        level = {0.0f, 0.0f};
        unequal = false;
    }
    const float magnitude[2] = {std::fabs(shares[0]) + std::fabs(shares[1]), std::fabs(shares[2]) + std::fabs(shares[3])};
    magnitudes_[0][BLOCK + p] = magnitude[0];
    magnitudes_[1][BLOCK + p] = magnitude[1];
    level[0] = std::max(level[0], magnitude[0]);
    level[1] = std::max(level[1], magnitude[1]);
    // Equal inputs give equal shares.
    unequal = unequal || std::bit_cast<std::uint32_t>(l) != std::bit_cast<std::uint32_t>(r);
    ceilings_[p] = ceiling_gain_;
    if (p == BLOCK - 1) finish_block(b);

    if (p == BLOCK - 1 && n >= BLOCK) plan_block(slots_[(b + SLOTS - 1) % SLOTS]);

    const std::size_t i = n % LATENCY;
    Entry o;
    for (std::size_t c = 0; c < 4; ++c) {
        o[c] = lookahead_[c][i];
        lookahead_[c][i] = e[c];
    }

    frame_ = n + 1;
    if (n < LATENCY) return {0.0f, 0.0f};

    // The delayed frame belongs to block b − 3 and fades toward block b − 2.
    const GainSlot& from = slots_[(b + SLOTS - 3) % SLOTS];
    const GainSlot& to = slots_[(b + SLOTS - 2) % SLOTS];
    return {apply_gain(o[0], o[2], from.applied_left, to.applied_left),
            apply_gain(o[1], o[3], from.applied_right, to.applied_right)};
}

// step() over a run of frames inside one block, the same operations frame
// for frame: with the trim settled, nothing but the levels carries from one
// frame to the next, so the frames' own work goes side by side at the sums'
// width (one pass: input, shares, output and the delay line), and the group
// levels follow in a pass of their own.
void TruePeakLimiter::run_settled(float* left, float* right, std::uint32_t count) noexcept {
    const std::uint64_t n0 = frame_;
    const std::uint64_t b = n0 / BLOCK;
    const auto p0 = static_cast<std::uint32_t>(n0 % BLOCK);
    if (p0 == 0) slots_[(b + 1) % SLOTS] = GainSlot{};

    // The delayed frames belong to block b − 3 and fade toward block b − 2,
    // planned before this block began: the outputs need nothing this run
    // finishes.
    const GainSlot& from = slots_[(b + SLOTS - 3) % SLOTS];
    const GainSlot& to = slots_[(b + SLOTS - 2) % SLOTS];
    const std::size_t at = n0 % LATENCY;
    // Per frame: |U| + |F| of each channel, and whether the channels differ.
    float* const levels[2] = {magnitudes_[0] + BLOCK + p0, magnitudes_[1] + BLOCK + p0};
    std::uint32_t differ[BLOCK];
    const Fade& fade = fade_table();
    const SettledRun run = {fade.g.data() + p0,
                            fade.s_minus_g.data() + p0,
                            trim_current_,
                            settings_.gain_contour,
                            ceiling_gain_,
                            left,
                            right,
                            {shares_[0] + BLOCK + p0, shares_[1] + BLOCK + p0, shares_[2] + BLOCK + p0,
                             shares_[3] + BLOCK + p0},
                            ceilings_.data() + p0,
                            {lookahead_[0] + at, lookahead_[1] + at, lookahead_[2] + at, lookahead_[3] + at},
                            {{from.applied_left, to.applied_left}, {from.applied_right, to.applied_right}},
                            {levels[0], levels[1]},
                            differ,
                            count};
    run_for(width_)(run);
    if (n0 < LATENCY) {
        const auto silent = static_cast<std::uint32_t>(std::min<std::uint64_t>(LATENCY - n0, count));
        std::fill(left, left + silent, 0.0f);
        std::fill(right, right + silent, 0.0f);
    }

    for (std::uint32_t k = 0; k < count;) {
        const std::uint32_t p = p0 + k;
        const std::uint32_t end = std::min(count, k + GROUP - p % GROUP);
        auto& level = group_level_[BLOCK_GROUPS + p / GROUP];
        if (p % GROUP == 0) {
            level = {0.0f, 0.0f};
            group_unequal_[BLOCK_GROUPS + p / GROUP] = false;
        }
        // Finite magnitudes: the maximum does not depend on the order, so
        // four frames go side by side.
        F4 lv4[2] = {F4{} + level[0], F4{} + level[1]};
        I4 any4{};
        for (; k + 4 <= end; k += 4) {
            lv4[0] = larger4(lv4[0], load_lanes<F4>(levels[0] + k));
            lv4[1] = larger4(lv4[1], load_lanes<F4>(levels[1] + k));
            I4 d;
            std::memcpy(&d, differ + k, sizeof d);
            any4 |= d;
        }
        float lv[2] = {largest_lane(lv4[0]), largest_lane(lv4[1])};
        std::uint32_t any = static_cast<std::uint32_t>(any4[0] | any4[1] | any4[2] | any4[3]);
        for (; k < end; ++k) {
            lv[0] = levels[0][k] > lv[0] ? levels[0][k] : lv[0];
            lv[1] = levels[1][k] > lv[1] ? levels[1][k] : lv[1];
            any |= differ[k];
        }
        level = {lv[0], lv[1]};
        group_unequal_[BLOCK_GROUPS + p / GROUP] = group_unequal_[BLOCK_GROUPS + p / GROUP] || any != 0;
    }
    if (p0 + count == BLOCK) {
        finish_block(b);
        if (b > 0) plan_block(slots_[(b + SLOTS - 1) % SLOTS]);
    }

    frame_ = n0 + count;
}

std::pair<float, float> TruePeakLimiter::process(float left, float right) noexcept { return step(left, right); }

void TruePeakLimiter::process_block(std::span<float> left, std::span<float> right) noexcept {
    const std::size_t n = std::min(left.size(), right.size());
    for (std::size_t i = 0; i < n;) {
        if (trim_current_ != trim_target_) {
            std::tie(left[i], right[i]) = step(left[i], right[i]);
            ++i;
            continue;
        }
        const auto p = static_cast<std::uint32_t>(frame_ % BLOCK);
        const auto count = static_cast<std::uint32_t>(std::min<std::size_t>(n - i, BLOCK - p));
        run_settled(left.data() + i, right.data() + i, count);
        i += count;
    }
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
