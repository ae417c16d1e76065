#include "fx_core/reverb.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

#include "fx_core/cpu_features.hpp"
#include "fx_core/fast_math.hpp"
#include "fx_core/numeric.hpp"
#include "numeric_core/audio_check.hpp"
#include "numeric_core/lanes.hpp"

namespace fx_core {

namespace {

constexpr float PI_F = std::numbers::pi_v<float>;
constexpr float TWO_PI_F = 2.0f * PI_F;

// Lengths at 48 kHz.
constexpr std::uint64_t INPUT_ALLPASS_LENGTHS[4] = {142 + 5, 107 + 5, 379 + 5, 277 + 5};
constexpr std::uint64_t TANK_ALLPASS_BASES[4] = {142, 107, 379, 277};
constexpr std::uint64_t EXCURSION = 4;
constexpr std::uint64_t TANK_LINE_LENGTHS[4] = {672, 4453, 1800, 3720};
constexpr std::uint64_t OUTPUT_ALLPASS_LENGTHS[2] = {677, 913};
constexpr std::uint64_t PREDELAY_LENGTH = 3072;
constexpr float OSCILLATOR_INCREMENTS_48K[4] = {5.3e-4f, 8.9e-4f, 1.01e-3f, 1.21e-3f};
constexpr float INPUT_ALLPASS_G[4] = {0.75f, 0.75f, 0.625f, 0.625f};
constexpr float TANK_ALLPASS_G = 0.618f;
constexpr float OUTPUT_ALLPASS_G = 0.5f;

std::array<float, 4> initial_phases() {
    return {0.0f, static_cast<float>(std::numbers::pi / 3.0), static_cast<float>(2.0 * std::numbers::pi / 3.0),
            PI_F};
}

std::uint64_t scaled(std::uint64_t length, float rate) {
    const double frames = round_half_away(static_cast<double>(length) * static_cast<double>(rate) / 48000.0);
    return std::max<std::uint64_t>(saturating_cast<std::uint64_t>(frames), 1);
}

std::expected<HistoryLineLayout, HistoryLayoutError> line_of(std::uint64_t frames) {
    if (frames >= HISTORY_FRAME_LIMIT) return std::unexpected(HistoryLayoutError::CapacityOverflow);
    return HistoryLineLayout{frames, 4 * frames};
}

float coefficient_18ms(float rate) {
    const float n = nan_max(rate, 1.0f) * 0.018f;
    if (!(n > std::numeric_limits<float>::epsilon())) return 1.0f;
    return 1.0f - std::exp(-1.0f / n);
}

// Planned rings hold at least one frame; a hand-made layout of 0 frames gets
// one silent slot instead of an unaddressable ring.
std::vector<float> ring_of(std::uint64_t frames) {
    BV_SETUP_CHECK(frames > 0, "reverb histories must have addressable storage layouts");
    return std::vector<float>(static_cast<std::size_t>(std::max<std::uint64_t>(frames, 1)), 0.0f);
}

// The tap offset round((sin(phase) + 1)·½·E), at most E, as the exact sinf
// gives it. Each step from the sine to the offset is monotonic, so when both
// ends of an interval around sin_approx give one offset, a sine inside the
// interval gives it too.
[[gnu::always_inline]] inline std::uint64_t excursion_offset(float s, std::uint64_t excursion, float excursion_f) {
    // s is within [-1, 1], so the rounded value is whole and at least 0.
    return std::min(excursion, static_cast<std::uint64_t>(round_half_away((s + 1.0f) * 0.5f * excursion_f)));
}

[[gnu::always_inline]] inline bool same_offset_within(float low, float high, std::uint64_t excursion,
                                                     float excursion_f) {
    return excursion_offset(std::max(low, -1.0f), excursion, excursion_f) ==
           excursion_offset(std::min(high, 1.0f), excursion, excursion_f);
}

[[gnu::always_inline]] inline bool same_offset(float s, float radius, std::uint64_t excursion, float excursion_f) {
    return same_offset_within(s - radius, s + radius, excursion, excursion_f);
}

// Covers sin_approx's 3e-7, the library's ulp and the 1.7e-7 by which a float
// phase's wrap misses 2π: the module keeps the library sine's bits (ModuleError).
constexpr float SIN_MARGIN = 1e-5f;
constexpr std::uint32_t LONGEST_HOLD = 1u << 20;

// Frames per block pass.
constexpr std::size_t CHUNK = REVERB_PASS;

// The tank's four lines side by side in one SSE register, each lane doing
// the scalar arithmetic of its line (GCC and clang vector extensions).
using Lanes = float __attribute__((vector_size(16)));
using LaneMask = std::int32_t __attribute__((vector_size(16)));

Lanes splat(float x) { return Lanes{x, x, x, x}; }
Lanes load_lanes(const std::array<float, 4>& a) { return Lanes{a[0], a[1], a[2], a[3]}; }
void store_lanes(std::array<float, 4>& a, Lanes x) {
    for (std::size_t k = 0; k < 4; ++k) a[k] = x[k];
}
Lanes keep_unless(LaneMask drop, Lanes x) { return std::bit_cast<Lanes>(std::bit_cast<LaneMask>(x) & ~drop); }
Lanes lanes_abs(Lanes x) { return std::bit_cast<Lanes>(std::bit_cast<LaneMask>(x) & 0x7fffffff); }

// flush_below(x, t) per lane: a NaN compares false and stays.
Lanes flush_below_lanes(Lanes x, Lanes threshold) { return keep_unless(lanes_abs(x) < threshold, x); }

Lanes load4(const float* p) {
    Lanes x;
    std::memcpy(&x, p, sizeof x);
    return x;
}
void store4(float* p, Lanes x) { std::memcpy(p, &x, sizeof x); }

Lanes select_lanes(LaneMask keep, Lanes a, Lanes b) {
    return std::bit_cast<Lanes>((std::bit_cast<LaneMask>(a) & keep) | (std::bit_cast<LaneMask>(b) & ~keep));
}

// Whether any lane of a comparison is set: one mask move where SSE has it.
[[gnu::always_inline]] inline bool any_set(LaneMask m) {
#if defined(__SSE__)
    return _mm_movemask_ps(std::bit_cast<__m128>(m)) != 0;
#else
    return numeric_core::any_lane(m);
#endif
}

// The oscillators' next phases, wrapped once past 2π. A wrap is rare: one
// branch, off the phases' chain.
[[gnu::always_inline]] inline Lanes advance_phases(Lanes phase, Lanes increment) {
    const Lanes next = phase + increment;
    const LaneMask wraps = next >= splat(TWO_PI_F);
    if (any_set(wraps)) [[unlikely]] return select_lanes(wraps, next - splat(TWO_PI_F), next);
    return next;
}

template <std::size_t W>
using WideLanes = typename numeric_core::Lanes<W>::F;

template <class V>
[[gnu::always_inline]] inline void splat_into(V& v, float x) {
    for (std::size_t k = 0; k < numeric_core::LANE_COUNT<V>; ++k) v[k] = x;
}

// flush_subnormal lane by lane, in place. The vector form works on the bits:
// |x| − 1 has no exponent bits exactly for a subnormal |x| (it wraps for a
// zero), which the shifts spread into a keep mask. Float comparisons here
// would be split into single lanes where the caller is built for AVX-512.
[[gnu::always_inline]] inline void flush_in_place(float& x) { x = flush_subnormal_select(x); }
template <class V>
[[gnu::always_inline]] inline void flush_in_place(V& x) {
    using Lane = numeric_core::Lanes<numeric_core::LANE_COUNT<V>>;
    using I = typename Lane::I;
    using U = typename Lane::U;
    const U exponent = (((U)x & 0x7fffffffu) - 1u) >> 23;  // 0 just for a subnormal
    const I keep = ((I)(0u - exponent)) >> 31;
    x = (V)((I)x & keep);
}

struct TankConstants {
    Lanes damping;
    Lanes dc;
    float decay;
};

struct TankFrame {
    Lanes pushed;   // into each allpass ring
    Lanes written;  // into each line
    float left, right;
};

// The damping and DC block of the four lines (the states h and c) on one
// frame of their reads; the blocked signal u. A flush is rare: one branch on
// the four lanes, off the two recurrences.
[[gnu::always_inline]] inline Lanes damp_step(Lanes& h, Lanes& c, Lanes y, Lanes damping, Lanes dc) {
    const Lanes floor = splat(1e-24f);
    h = h + damping * (y - h);
    if (any_set(lanes_abs(h) < floor)) [[unlikely]] h = flush_below_lanes(h, floor);
    c = c + dc * (h - c);
    if (any_set(lanes_abs(c) < floor)) [[unlikely]] c = flush_below_lanes(c, floor);
    return h - c;
}

// One frame of the four lines from their reads on: damping and DC block, the
// modulated allpass on its tap, and the feedback mix back into the lines.
[[gnu::always_inline]] inline TankFrame tank_step(Lanes& h, Lanes& c, Lanes y, Lanes taps, float q, float x,
                                                  const TankConstants& k) {
    const Lanes u = damp_step(h, c, y, k.damping, k.dc);
    const Lanes o = taps - q * u;
    const float front = o[0] + o[1];
    const float sum = ((front + o[2]) + o[3]) * 0.5f;
    const Lanes fed = (splat(sum) - o) * k.decay;
    // Lines 0 and 2 take the input; adding 0 to the others would make a −0 +0.
    Lanes written = select_lanes(LaneMask{-1, 0, -1, 0}, fed + x, fed);
    flush_in_place(written);
    Lanes pushed = u + q * o;
    flush_in_place(pushed);
    return {pushed, written, front * 0.7f, (o[2] + o[3]) * 0.7f};
}

// Four frames of four lines turned into four lines of four frames (and back:
// the turn is its own inverse).
void transpose4(Lanes a, Lanes b, Lanes c, Lanes d, Lanes (&out)[4]) {
    const Lanes ab_low = __builtin_shufflevector(a, b, 0, 4, 1, 5);
    const Lanes ab_high = __builtin_shufflevector(a, b, 2, 6, 3, 7);
    const Lanes cd_low = __builtin_shufflevector(c, d, 0, 4, 1, 5);
    const Lanes cd_high = __builtin_shufflevector(c, d, 2, 6, 3, 7);
    out[0] = __builtin_shufflevector(ab_low, cd_low, 0, 1, 4, 5);
    out[1] = __builtin_shufflevector(ab_low, cd_low, 2, 3, 6, 7);
    out[2] = __builtin_shufflevector(ab_high, cd_high, 0, 1, 4, 5);
    out[3] = __builtin_shufflevector(ab_high, cd_high, 2, 3, 6, 7);
}

// ---------------------------------------------------------------------------
// The block passes at a lane width: the frame form's operations lane for
// lane, without fused multiply-adds, so every width gives its bits. Vectors
// wider than 16 bytes go through references (see numeric_core/lanes.hpp).

// One allpass frame on one sample or a vector of them: the ring slot holds
// the sample a whole length back and takes the new one.
template <class T>
[[gnu::always_inline]] inline void allpass_lane_step(T& slot, T& u, const T& g) {
    const T v = slot - g * u;
    slot = u + g * v;
    flush_in_place(slot);
    u = v;
}

// An allpass over a run of slots r and samples u, with the gain gain·sc[i]
// (gain alone for a null sc).
template <std::size_t W>
[[gnu::always_inline]] inline void allpass_lanes(float* r, float* u, const float* sc, float gain, std::size_t run) {
    using V = WideLanes<W>;
    V g;
    splat_into(g, gain);
    std::size_t i = 0;
    for (; i + W <= run; i += W) {
        V slot, in, gv = g;
        numeric_core::load_lanes(r + i, slot);
        numeric_core::load_lanes(u + i, in);
        if (sc != nullptr) {
            numeric_core::load_lanes(sc + i, gv);
            gv = gain * gv;
        }
        allpass_lane_step(slot, in, gv);
        numeric_core::store_lanes(r + i, slot);
        numeric_core::store_lanes(u + i, in);
    }
    for (; i < run; ++i) {
        const float gi = sc != nullptr ? gain * sc[i] : gain;
        allpass_lane_step(r[i], u[i], gi);
    }
}

// The pass of the four lines after their damping: the modulated allpasses on
// their taps and the feedback mix, frames side by side, over whole groups up
// to end.
struct TankMix {
    const float* u[4];
    const float* taps[4];
    const float* q;
    const float* x;
    float* pushes[4];
    float* into[4];
    float* left;
    float* right;
    float decay;
    std::size_t end;
};

template <std::size_t W>
[[gnu::always_inline]] inline void tank_mix_lanes(const TankMix& m) {
    using V = WideLanes<W>;
    for (std::size_t i = 0; i < m.end; i += W) {
        V q, x, u[4], o[4];
        numeric_core::load_lanes(m.q + i, q);
        numeric_core::load_lanes(m.x + i, x);
        for (std::size_t k = 0; k < 4; ++k) {
            numeric_core::load_lanes(m.u[k] + i, u[k]);
            numeric_core::load_lanes(m.taps[k] + i, o[k]);
            o[k] = o[k] - q * u[k];
        }
        const V front = o[0] + o[1];
        const V sum = ((front + o[2]) + o[3]) * 0.5f;
        for (std::size_t k = 0; k < 4; ++k) {
            V written = (sum - o[k]) * m.decay;
            // Lines 0 and 2 take the input; adding 0 to the others would make a −0 +0.
            if (k % 2 == 0) written = written + x;
            flush_in_place(written);
            numeric_core::store_lanes(m.into[k] + i, written);
            V pushed = u[k] + q * o[k];
            flush_in_place(pushed);
            numeric_core::store_lanes(m.pushes[k] + i, pushed);
        }
        numeric_core::store_lanes(m.left + i, V(front * 0.7f));
        numeric_core::store_lanes(m.right + i, V((o[2] + o[3]) * 0.7f));
    }
}

// The dry/wet mix in place over count frames.
template <std::size_t W>
[[gnu::always_inline]] inline void mix_lanes(const float* wet, float* dry, float mix, std::size_t count) {
    using V = WideLanes<W>;
    const float keep = 1.0f - mix;
    std::size_t i = 0;
    for (; i + W <= count; i += W) {
        V w, d;
        numeric_core::load_lanes(wet + i, w);
        numeric_core::load_lanes(dry + i, d);
        numeric_core::store_lanes(dry + i, V(w * mix + d * keep));
    }
    for (; i < count; ++i) dry[i] = wet[i] * mix + dry[i] * keep;
}

// The mono input (l + r)·½, flushed, over count frames.
template <std::size_t W>
[[gnu::always_inline]] inline void mono_lanes(const float* left, const float* right, float* mono, std::size_t count) {
    using V = WideLanes<W>;
    std::size_t i = 0;
    for (; i + W <= count; i += W) {
        V l, r;
        numeric_core::load_lanes(left + i, l);
        numeric_core::load_lanes(right + i, r);
        V sum = (l + r) * 0.5f;
        flush_in_place(sum);
        numeric_core::store_lanes(mono + i, sum);
    }
    for (; i < count; ++i) mono[i] = flush_subnormal_select((left[i] + right[i]) * 0.5f);
}

struct PassFns {
    void (*allpass)(float*, float*, const float*, float, std::size_t) noexcept;
    void (*tank_mix)(const TankMix&) noexcept;
    void (*mix)(const float*, float*, float, std::size_t) noexcept;
    void (*mono)(const float*, const float*, float*, std::size_t) noexcept;
};

template <std::size_t W>
struct PassesAt;

#define BV_REVERB_PASSES(WIDTH, ATTRIBUTES)                                                                         \
    template <>                                                                                                      \
    struct PassesAt<WIDTH> {                                                                                         \
        ATTRIBUTES static void allpass(float* r, float* u, const float* sc, float gain, std::size_t run) noexcept { \
            allpass_lanes<WIDTH>(r, u, sc, gain, run);                                                               \
        }                                                                                                            \
        ATTRIBUTES static void tank_mix(const TankMix& m) noexcept { tank_mix_lanes<WIDTH>(m); }                   \
        ATTRIBUTES static void mix(const float* wet, float* dry, float mix, std::size_t count) noexcept {          \
            mix_lanes<WIDTH>(wet, dry, mix, count);                                                                  \
        }                                                                                                            \
        ATTRIBUTES static void mono(const float* l, const float* r, float* out, std::size_t count) noexcept {      \
            mono_lanes<WIDTH>(l, r, out, count);                                                                     \
        }                                                                                                            \
    };

BV_REVERB_PASSES(4, )
#if defined(__x86_64__) || defined(__i386__)
BV_REVERB_PASSES(8, [[gnu::target("avx2")]])
BV_REVERB_PASSES(16, [[gnu::target("avx512f")]])
#endif
#undef BV_REVERB_PASSES

template <std::size_t W>
constexpr PassFns passes_at() {
    return {&PassesAt<W>::allpass, &PassesAt<W>::tank_mix, &PassesAt<W>::mix, &PassesAt<W>::mono};
}

const PassFns& passes(ReverbLaneWidth width) {
#if defined(__x86_64__) || defined(__i386__)
    static constexpr PassFns AVX2 = passes_at<8>(), AVX512 = passes_at<16>();
    if (width == ReverbLaneWidth::Avx512) return AVX512;
    if (width == ReverbLaneWidth::Avx2) return AVX2;
#endif
    static constexpr PassFns SSE = passes_at<4>();
    (void)width;
    return SSE;
}

// Short copies (a pass is at most CHUNK frames, often one), four at a time
// and inline: a library call would cost more than most of them.
void copy_short(const float* from, float* to, std::size_t count) {
    std::size_t i = 0;
    for (; i + 4 <= count; i += 4) store4(to + i, load4(from + i));
    for (; i < count; ++i) to[i] = from[i];
}

// Copies of count samples from ring slot `from` on, wrapping.
[[gnu::always_inline]] inline void ring_to_array(const std::vector<float>& ring, std::size_t from, float* out,
                                                std::size_t count) {
    const std::size_t first = std::min(count, ring.size() - from);
    copy_short(ring.data() + from, out, first);
    copy_short(ring.data(), out + first, count - first);
}
[[gnu::always_inline]] inline void array_to_ring(std::vector<float>& ring, std::size_t at, const float* in,
                                                std::size_t count) {
    const std::size_t first = std::min(count, ring.size() - at);
    copy_short(in, ring.data() + at, first);
    copy_short(in + first, ring.data(), count - first);
}

// Slot `delay` frames before `index` in a ring of n (delay ≤ n, index < n).
std::size_t slot_before(std::size_t index, std::uint64_t delay, std::size_t n) {
    return index >= delay ? index - static_cast<std::size_t>(delay) : index + n - static_cast<std::size_t>(delay);
}

// Each frame reads the slot it then overwrites, so a run up to the ring's
// end is elementwise and goes a group of lanes at a time; a block longer
// than the ring reads its own earlier frames in the next run, as frame by
// frame.
void allpass_runs(AllpassStage& ap, float* x, const float* scale, float gain, std::size_t count,
                  ReverbLaneWidth width) noexcept {
    const auto run_fn = passes(width).allpass;
    for (std::size_t done = 0; done < count;) {
        const std::size_t run = std::min(count - done, ap.ring.size() - ap.index);
        run_fn(ap.ring.data() + ap.index, x + done, scale != nullptr ? scale + done : nullptr, gain, run);
        ap.index += run;
        if (ap.index == ap.ring.size()) ap.index = 0;
        done += run;
    }
}

}  // namespace

AllpassStage::AllpassStage(std::uint64_t length, float gain)
    : ring(static_cast<std::size_t>(std::max<std::uint64_t>(length, 1)), 0.0f), g(gain) {}

void AllpassStage::clear() noexcept {
    std::fill(ring.begin(), ring.end(), 0.0f);
    index = 0;
}

void AllpassStage::process_block(float* x, const float* scale, std::size_t count, ReverbLaneWidth width) noexcept {
    allpass_runs(*this, x, scale, g, count, width);
}

// g·scale for a scale that holds over the block is this gain at every frame.
void AllpassStage::process_block_at(float* x, float gain, std::size_t count, ReverbLaneWidth width) noexcept {
    allpass_runs(*this, x, nullptr, gain, count, width);
}

float AllpassStage::process(float u, float gain) noexcept {
    allpass_lane_step(ring[index], u, gain);
    if (++index == ring.size()) index = 0;
    return u;
}

// The offset changes a few times a cycle while the phase crawls, so it is
// held for as many frames as the sine certainly stays inside its rounding
// step: each frame moves the phase forward by the increment plus at most half
// an ulp (2.4e-7 below 2π), and over a phase step δ the sine moves by at most
// δ·|cos φ| + δ²/2, so a hold near a crest, where the sine barely moves, runs
// long. While δ stays below |cos φ| the sine moves one way only, so just the
// edge ahead counts, and a hold that has just crossed an edge is not kept
// short by it. Only a frame right next to an edge calls the library. The
// caller takes held frames itself, in runs.
std::uint64_t DattorroReverb::excursion_at(std::size_t k, float phase) noexcept {
    const float excursion_f = static_cast<float>(excursion);
    const float s = sin_approx(phase);
    const std::uint64_t m = excursion_offset(s, excursion, excursion_f);
    if (!same_offset(s, SIN_MARGIN, excursion, excursion_f)) {
        return excursion_offset(std::sin(phase), excursion, excursion_f);
    }
    // Distances from s to the rounding edges of m's step, and the largest
    // phase steps whose bounds stay inside them; a hold is then checked by
    // the same monotonic test, so the estimates' own rounding cannot hurt.
    const float step = 2.0f / excursion_f;
    const float lower = m == 0 ? 2.0f : s - ((static_cast<float>(m) - 0.5f) * step - 1.0f);
    const float upper = m == excursion ? 2.0f : ((static_cast<float>(m) + 0.5f) * step - 1.0f) - s;
    // cos φ from the sine a quarter turn on, and a bound on |cos φ| with
    // room for that estimate's error.
    const float cosine = sin_approx(phase + 0.5f * PI_F);
    const float slope = std::fabs(cosine) + 1e-6f;
    const float per_frame = oscillator_increments[k] + 2.5e-7f;
    const auto frames_within = [&](float distance, float longest_step) -> std::uint32_t {
        if (!(distance > 0.0f)) return 0;
        const float reach = std::min(std::sqrt(slope * slope + 2.0f * distance) - slope, longest_step);
        const float room = reach / per_frame - 1.0f;
        return room >= static_cast<float>(LONGEST_HOLD) ? LONGEST_HOLD
               : room >= 1.0f                          ? static_cast<std::uint32_t>(room)
                                                       : 0;
    };
    const auto moved = [&](std::uint32_t frames) {
        const float delta = static_cast<float>(frames) * per_frame;
        return delta * slope + 0.5f * delta * delta;
    };
    std::uint32_t hold = frames_within(std::min(lower, upper) - SIN_MARGIN, 4.0f);
    if (hold > 0 && !same_offset(s, SIN_MARGIN + moved(hold), excursion, excursion_f)) hold = 0;
    const float turning = std::fabs(cosine) - 1e-6f;  // the phase step before cos φ can change sign
    const bool rising = cosine > 0.0f;
    const std::uint32_t one_way = frames_within((rising ? upper : lower) - SIN_MARGIN, turning);
    if (one_way > hold) {
        const float ahead = SIN_MARGIN + moved(one_way);
        const float low = s - (rising ? SIN_MARGIN : ahead);
        const float high = s + (rising ? ahead : SIN_MARGIN);
        if (same_offset_within(low, high, excursion, excursion_f)) hold = one_way;
    }
    offset_holds[k] = hold;
    held_offsets[k] = m;
    return m;
}

std::expected<DattorroLayout, HistoryLayoutError> reverb_layout(float sample_rate) {
    const float rate = clamp_sample_rate(sample_rate);
    DattorroLayout layout{};
    StorageSize total{};
    auto add = [&](std::uint64_t frames, HistoryLineLayout& out) -> bool {
        auto line = line_of(frames);
        if (!line) return false;
        out = *line;
        auto sum = storage_add(total, StorageSize{line->bytes, 1});
        if (!sum) return false;
        total = *sum;
        return true;
    };
    const auto overflow = std::unexpected(HistoryLayoutError::CapacityOverflow);

    const std::uint64_t predelay_frames =
        scaled(PREDELAY_LENGTH, rate) + saturating_cast<std::uint64_t>(std::floor(static_cast<double>(rate) / 5.0));
    if (!add(predelay_frames, layout.predelay)) return overflow;

    layout.excursion = scaled(EXCURSION, rate);
    for (std::size_t k = 0; k < 4; ++k) {
        if (!add(scaled(INPUT_ALLPASS_LENGTHS[k], rate), layout.input_allpasses[k])) return overflow;
    }
    for (std::size_t k = 0; k < 4; ++k) {
        layout.tank_allpass_bases[k] = scaled(TANK_ALLPASS_BASES[k], rate);
        if (!add(layout.tank_allpass_bases[k] + layout.excursion + 1, layout.tank_allpasses[k])) return overflow;
    }
    for (std::size_t k = 0; k < 4; ++k) {
        if (!add(scaled(TANK_LINE_LENGTHS[k], rate), layout.tank_lines[k])) return overflow;
    }
    for (std::size_t channel = 0; channel < 2; ++channel) {
        for (std::size_t k = 0; k < 2; ++k) {
            layout.output_allpasses[k] = scaled(OUTPUT_ALLPASS_LENGTHS[k], rate);
            HistoryLineLayout unused;
            if (!add(layout.output_allpasses[k], unused)) return overflow;
        }
    }
    for (std::size_t k = 0; k < 4; ++k) {
        layout.oscillator_increments[k] = OSCILLATOR_INCREMENTS_48K[k] * 48000.0f / rate;
    }
    layout.sample_rate = rate;
    layout.size = total;
    return layout;
}

std::uint64_t reverb_storage_bytes(float sample_rate) {
    const auto layout = reverb_layout(sample_rate);
    BV_SETUP_CHECK(layout.has_value(), "reverb histories must have addressable storage layouts");
    return layout ? layout->size.bytes : 0;
}

DattorroReverb::DattorroReverb(const DattorroLayout& layout)
    : tank_allpasses{{
          {ring_of(layout.tank_allpasses[0].frames), 0, layout.tank_allpass_bases[0], TANK_ALLPASS_G},
          {ring_of(layout.tank_allpasses[1].frames), 0, layout.tank_allpass_bases[1], TANK_ALLPASS_G},
          {ring_of(layout.tank_allpasses[2].frames), 0, layout.tank_allpass_bases[2], TANK_ALLPASS_G},
          {ring_of(layout.tank_allpasses[3].frames), 0, layout.tank_allpass_bases[3], TANK_ALLPASS_G},
      }},
      input_allpasses{{
          {layout.input_allpasses[0].frames, INPUT_ALLPASS_G[0]},
          {layout.input_allpasses[1].frames, INPUT_ALLPASS_G[1]},
          {layout.input_allpasses[2].frames, INPUT_ALLPASS_G[2]},
          {layout.input_allpasses[3].frames, INPUT_ALLPASS_G[3]},
      }},
      tank_lines{ring_of(layout.tank_lines[0].frames), ring_of(layout.tank_lines[1].frames),
                 ring_of(layout.tank_lines[2].frames), ring_of(layout.tank_lines[3].frames)},
      oscillator_phases(initial_phases()),
      oscillator_increments(layout.oscillator_increments),
      output_left{{{layout.output_allpasses[0], OUTPUT_ALLPASS_G}, {layout.output_allpasses[1], OUTPUT_ALLPASS_G}}},
      output_right{{{layout.output_allpasses[0], OUTPUT_ALLPASS_G}, {layout.output_allpasses[1], OUTPUT_ALLPASS_G}}},
      excursion(layout.excursion),
      predelay_line(ring_of(layout.predelay.frames)),
      wet(layout.sample_rate),
      sample_rate(layout.sample_rate) {
    // A hand-made layout whose tank allpass cannot reach base + excursion is
    // caught here; the read pins such a delay to the ring.
    std::uint64_t shortest = CHUNK;
    for (std::size_t k = 0; k < 4; ++k) {
        const ModulatedAllpass& ap = tank_allpasses[k];
        BV_SETUP_CHECK(ap.base + excursion < ap.ring.size(), "reverb histories must have addressable storage layouts");
        const std::uint64_t reach = std::max<std::uint64_t>(std::min<std::uint64_t>(ap.base, ap.ring.size() - 1), 1);
        shortest = std::min({shortest, reach, std::uint64_t{tank_lines[k].size()}});
    }
    tank_pass = static_cast<std::size_t>(shortest);
    input_diffusion_coefficient = coefficient_18ms(sample_rate);
    tank_diffusion_coefficient = coefficient_18ms(sample_rate);
    dc_coefficient = 1.0f - std::exp(-TWO_PI_F * 25.0f / sample_rate);
    set_damping(damping);
    for (const LaneWidth width : {LaneWidth::Avx2, LaneWidth::Avx512}) use_lanes(width);
}

DattorroReverb DattorroReverb::build(const DattorroLayout& layout) { return DattorroReverb(layout); }

DattorroReverb DattorroReverb::create(float sample_rate) {
    auto layout = reverb_layout(sample_rate);
    BV_SETUP_CHECK(layout.has_value(), "reverb histories must have addressable storage layouts");
    if (!layout) layout = reverb_layout(48000.0f);
    return build(*layout);
}

void DattorroReverb::set_levels(float decay_value, float damping_value, float mix_value, float predelay_value) {
    if (std::isfinite(decay_value)) decay = clamp_keeping_nan<float>(decay_value, 0.0f, 0.999f);
    set_damping(damping_value);
    if (std::isfinite(mix_value)) mix = clamp_keeping_nan<float>(mix_value, 0.0f, 1.0f);
    if (std::isfinite(predelay_value)) predelay_ms = clamp_keeping_nan<float>(predelay_value, 0.0f, 200.0f);
}

void DattorroReverb::set_damping(float damping_value) {
    if (std::isfinite(damping_value)) damping = clamp_keeping_nan<float>(damping_value, 0.0f, 0.999f);
    const float cutoff = 1500.0f + (1.0f - damping) * 9500.0f;
    damping_coefficient = 1.0f - std::exp(-TWO_PI_F * cutoff / sample_rate);
}

void DattorroReverb::set_diffusion(float input, float tank) {
    if (std::isfinite(input)) input_diffusion_target = clamp_keeping_nan<float>(input, 0.0f, 1.0f);
    if (std::isfinite(tank)) tank_diffusion_target = clamp_keeping_nan<float>(tank, 0.0f, 1.0f);
    if (!started) {
        input_diffusion_current = input_diffusion_target;
        tank_diffusion_current = tank_diffusion_target;
    }
}

void DattorroReverb::reset() {
    input_diffusion_current = input_diffusion_target;
    tank_diffusion_current = tank_diffusion_target;
    wet.reset();
    for (ModulatedAllpass& ap : tank_allpasses) {
        std::fill(ap.ring.begin(), ap.ring.end(), 0.0f);
        ap.index = 0;
    }
    for (AllpassStage& ap : input_allpasses) ap.clear();
    for (AllpassStage& ap : output_left) ap.clear();
    for (AllpassStage& ap : output_right) ap.clear();
    for (std::vector<float>& line : tank_lines) std::fill(line.begin(), line.end(), 0.0f);
    std::fill(predelay_line.begin(), predelay_line.end(), 0.0f);
    tank_write_indices = {};
    predelay_write_index = 0;
    damping_states = {};
    dc_states = {};
    oscillator_phases = initial_phases();
    offset_holds = {};
    started = false;
}

std::uint64_t DattorroReverb::predelay_delay() noexcept {
    if (!(predelay_ms == predelay_frames_ms)) {
        predelay_frames_ms = predelay_ms;
        predelay_frames =
            std::min(saturating_cast<std::uint64_t>(predelay_ms * sample_rate / 1000.0f), predelay_line.size() - 1);
    }
    return predelay_frames;
}

std::uint64_t DattorroReverb::offset_run(std::size_t k, float phase, std::size_t& run) noexcept {
    if (offset_holds[k] > 0) {
        run = std::min<std::size_t>(run, offset_holds[k]);
        offset_holds[k] -= static_cast<std::uint32_t>(run);
        return held_offsets[k];
    }
    run = 1;
    return excursion_at(k, phase);
}

// The frame form of process_block, without its passes' set-up.
std::pair<float, float> DattorroReverb::process(float left, float right) noexcept {
    started = true;
    // The predelay writes before it reads, so a predelay of 0 is this frame's input.
    const std::size_t predelay_length = predelay_line.size();
    const std::uint64_t d = predelay_delay();
    predelay_line[predelay_write_index] = flush_subnormal_select((left + right) * 0.5f);
    float x = predelay_line[slot_before(predelay_write_index, d, predelay_length)];
    if (++predelay_write_index == predelay_length) predelay_write_index = 0;

    input_diffusion_current += input_diffusion_coefficient * (input_diffusion_target - input_diffusion_current);
    for (AllpassStage& ap : input_allpasses) x = ap.process(x, ap.g * input_diffusion_current);
    tank_diffusion_current += tank_diffusion_coefficient * (tank_diffusion_target - tank_diffusion_current);
    const float q = TANK_ALLPASS_G * tank_diffusion_current;

    const Lanes phase = load_lanes(oscillator_phases);
    store_lanes(oscillator_phases, advance_phases(phase, load_lanes(oscillator_increments)));
    Lanes y, taps;
    for (std::size_t k = 0; k < 4; ++k) {
        y[k] = tank_lines[k][tank_write_indices[k]];
        const ModulatedAllpass& ap = tank_allpasses[k];
        std::size_t run = 1;
        const std::uint64_t m = offset_run(k, phase[k], run);
        taps[k] = ap.ring[slot_before(ap.index, std::min<std::uint64_t>(ap.base + m, ap.ring.size() - 1), ap.ring.size())];
    }
    Lanes h = load_lanes(damping_states), c = load_lanes(dc_states);
    const TankFrame f = tank_step(h, c, y, taps, q, x, {splat(damping_coefficient), splat(dc_coefficient), decay});
    store_lanes(damping_states, h);
    store_lanes(dc_states, c);
    for (std::size_t k = 0; k < 4; ++k) {
        ModulatedAllpass& ap = tank_allpasses[k];
        ap.ring[ap.index] = f.pushed[k];
        if (++ap.index == ap.ring.size()) ap.index = 0;
        std::vector<float>& line = tank_lines[k];
        line[tank_write_indices[k]] = f.written[k];
        if (++tank_write_indices[k] == line.size()) tank_write_indices[k] = 0;
    }

    float out_left = f.left, out_right = f.right;
    for (AllpassStage& ap : output_left) out_left = ap.process(out_left, ap.g);
    for (AllpassStage& ap : output_right) out_right = ap.process(out_right, ap.g);
    const auto [w_left, w_right] = wet.process_f32(out_left, out_right);
    return {w_left * mix + left * (1.0f - mix), w_right * mix + right * (1.0f - mix)};
}

void DattorroReverb::process_block(std::span<float> left, std::span<float> right) noexcept {
    const std::size_t frames = std::min(left.size(), right.size());
    const PassFns& fns = passes(lanes_);
    for (std::size_t start = 0; start < frames; start += tank_pass) {
        const std::size_t count = std::min(tank_pass, frames - start);
        float* const l = left.data() + start;
        float* const r = right.data() + start;
        float wet_left[CHUNK], wet_right[CHUNK];
        tank_pass_block(l, r, wet_left, wet_right, count);
        wet.process_block(wet_left, wet_right, count);
        fns.mix(wet_left, l, mix, count);
        fns.mix(wet_right, r, mix, count);
    }
}

bool DattorroReverb::use_lanes(LaneWidth width) noexcept {
    if (!cpu_runs_float_lanes(static_cast<unsigned>(width))) return false;
    lanes_ = width;
    return true;
}

// diffusion: each frame's input diffusion, or null for one that holds at
// input_diffusion_current over the pass.
void DattorroReverb::input_block(const float* left, const float* right, const float* diffusion, float* x,
                                 std::size_t count) noexcept {
    float mono[CHUNK];
    passes(lanes_).mono(left, right, mono, count);

    // The line is written before it is read, so a predelay of 0 is the frame's
    // own input; a piece of at most length − delay frames never overwrites a
    // sample it still reads.
    const std::uint64_t predelay_length = predelay_line.size();
    const std::uint64_t d = predelay_delay();
    for (std::size_t done = 0; done < count;) {
        const auto piece = static_cast<std::size_t>(std::min<std::uint64_t>(count - done, predelay_length - d));
        array_to_ring(predelay_line, predelay_write_index, mono + done, piece);
        ring_to_array(predelay_line, slot_before(predelay_write_index, d, predelay_length), x + done, piece);
        predelay_write_index += piece;
        if (predelay_write_index >= predelay_length) predelay_write_index -= predelay_length;
        done += piece;
    }

    for (AllpassStage& ap : input_allpasses) {
        if (diffusion != nullptr) {
            ap.process_block(x, diffusion, count, lanes_);
        } else {
            ap.process_block_at(x, ap.g * input_diffusion_current, count, lanes_);
        }
    }
}

// The reads of a pass (each line's oldest samples, each allpass's taps at
// least base frames back) all come before its writes, which is exact while
// the pass is no longer than the shortest line and base.
void DattorroReverb::tank_pass_block(const float* left, const float* right, float* wet_left, float* wet_right,
                                     std::size_t count) noexcept {
    started = true;
    Scratch& s = scratch_;
    // A glide that has reached its fixed point (its step gives back its value
    // bit for bit) holds over the pass.
    const bool input_holds = bits_equal(
        input_diffusion_current + input_diffusion_coefficient * (input_diffusion_target - input_diffusion_current),
        input_diffusion_current);
    const bool tank_holds = bits_equal(
        tank_diffusion_current + tank_diffusion_coefficient * (tank_diffusion_target - tank_diffusion_current),
        tank_diffusion_current);
    const bool diffusion_holds = input_holds && tank_holds;
    if (diffusion_holds) {
        s.q.fill(TANK_ALLPASS_G * tank_diffusion_current);
    } else {
        float input_current = input_diffusion_current, tank_current = tank_diffusion_current;
        for (std::size_t i = 0; i < count; ++i) {
            input_current += input_diffusion_coefficient * (input_diffusion_target - input_current);
            s.diffusion[i] = input_current;
            tank_current += tank_diffusion_coefficient * (tank_diffusion_target - tank_current);
            s.q[i] = TANK_ALLPASS_G * tank_current;
        }
        input_diffusion_current = input_current;
        tank_diffusion_current = tank_current;
    }
    input_block(left, right, diffusion_holds ? nullptr : s.diffusion.data(), s.x.data(), count);

    // The damping and DC recurrences, four lines side by side, four frames at
    // a time turned from the per-line reads and back into per-line results;
    // the oscillators step in the same loop, so that the chains overlap.
    for (std::size_t k = 0; k < 4; ++k) {
        ring_to_array(tank_lines[k], static_cast<std::size_t>(tank_write_indices[k]), s.y[k].data(), count);
    }
    Lanes phases[CHUNK];
    {
        Lanes h = load_lanes(damping_states);
        Lanes c = load_lanes(dc_states);
        Lanes phase = load_lanes(oscillator_phases);
        const Lanes increment = load_lanes(oscillator_increments);
        const Lanes damping = splat(damping_coefficient), dc = splat(dc_coefficient);
        for (std::size_t i = 0; i < count; i += 4) {
            Lanes frames[4];
            transpose4(load4(s.y[0].data() + i), load4(s.y[1].data() + i), load4(s.y[2].data() + i),
                       load4(s.y[3].data() + i), frames);
            const std::size_t steps = std::min<std::size_t>(4, count - i);
            for (std::size_t j = 0; j < steps; ++j) {
                phases[i + j] = phase;
                phase = advance_phases(phase, increment);
                frames[j] = damp_step(h, c, frames[j], damping, dc);
            }
            Lanes lines[4];
            transpose4(frames[0], frames[1], frames[2], frames[3], lines);
            for (std::size_t k = 0; k < 4; ++k) store4(s.u[k].data() + i, lines[k]);
        }
        store_lanes(damping_states, h);
        store_lanes(dc_states, c);
        store_lanes(oscillator_phases, phase);
    }

    // Each allpass's taps, which run in consecutive slots while the offset
    // holds.
    for (std::size_t k = 0; k < 4; ++k) {
        const ModulatedAllpass& ap = tank_allpasses[k];
        const std::size_t n = ap.ring.size();
        for (std::size_t i = 0; i < count;) {
            std::size_t run = count - i;
            const std::uint64_t m = offset_run(k, phases[i][k], run);
            std::size_t at = ap.index + i;
            if (at >= n) at -= n;
            ring_to_array(ap.ring, slot_before(at, std::min<std::uint64_t>(ap.base + m, n - 1), n), s.taps[k].data() + i,
                          run);
            i += run;
        }
    }

    // The rest of the tank, frames side by side, over whole groups of lanes.
    const std::size_t group = static_cast<std::size_t>(lanes_);
    passes(lanes_).tank_mix({{s.u[0].data(), s.u[1].data(), s.u[2].data(), s.u[3].data()},
                             {s.taps[0].data(), s.taps[1].data(), s.taps[2].data(), s.taps[3].data()},
                             s.q.data(),
                             s.x.data(),
                             {s.pushes[0].data(), s.pushes[1].data(), s.pushes[2].data(), s.pushes[3].data()},
                             {s.into[0].data(), s.into[1].data(), s.into[2].data(), s.into[3].data()},
                             wet_left,
                             wet_right,
                             decay,
                             (count + group - 1) / group * group});

    for (std::size_t k = 0; k < 4; ++k) {
        ModulatedAllpass& ap = tank_allpasses[k];
        array_to_ring(ap.ring, ap.index, s.pushes[k].data(), count);
        ap.index += count;
        if (ap.index >= ap.ring.size()) ap.index -= ap.ring.size();
        std::vector<float>& line = tank_lines[k];
        array_to_ring(line, static_cast<std::size_t>(tank_write_indices[k]), s.into[k].data(), count);
        tank_write_indices[k] += count;
        if (tank_write_indices[k] >= line.size()) tank_write_indices[k] -= line.size();
    }

    for (AllpassStage& ap : output_left) ap.process_block(wet_left, nullptr, count, lanes_);
    for (AllpassStage& ap : output_right) ap.process_block(wet_right, nullptr, count, lanes_);
}

}  // namespace fx_core
