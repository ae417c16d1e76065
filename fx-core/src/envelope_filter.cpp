// The sweep pass's four-lane vectors (fast_math.hpp) pass through inline
// functions only, within the AVX2 pass: no call takes one by value.
#pragma GCC diagnostic ignored "-Wpsabi"

#include "fx_core/envelope_filter.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>

#include "fx_core/cpu_features.hpp"
#include "fx_core/fast_math.hpp"
#include "fx_core/numeric.hpp"
#include "numeric_core/audio_check.hpp"

namespace fx_core {
namespace {

using Values = std::array<double, ENVELOPE_FILTER_VALUE_COUNT>;

enum Row : std::size_t {
    BASE_CUTOFF, SPAN, RESONANCE, DRY_WET, MORPH, DIRECTION, PROTECTION, WET_TRIM, SENSITIVITY, ATTACK, RELEASE,
    SHAPE, STEREO_LINK, SIDECHAIN_LOW_CUT, SIDECHAIN_HIGH_CUT, BLEND, RMS_TIME, LISTEN,
};

Values default_values() { return descriptor_defaults(ENVELOPE_FILTER_DESCRIPTORS); }

std::pair<double, double> sweep_range(double rate, double base_cutoff_hz, double span_octaves) {
    const double top = 0.45 * rate;
    const double low = nan_min(top, nan_max(20.0, base_cutoff_hz));
    // fmin: a NaN product falls back to the top.
    const double high = nan_min(top, low * std::pow(2.0, span_octaves));
    return {low, high};
}

// Ballistics coefficients are kept at f32 precision.
double time_coefficient(double time_ms, float sample_rate) {
    const double c = 1.0 - std::exp(-1000.0 / (time_ms * static_cast<double>(sample_rate)));
    return static_cast<double>(static_cast<float>(c));
}

double db_to_linear(double db) { return std::pow(10.0, 0.05 * db); }

void set_sweep_range(EnvelopeFilter& node, const Values& v) {
    const auto [low, high] = sweep_range(static_cast<double>(node.sample_rate), v[BASE_CUTOFF], v[SPAN]);
    node.sweep_low = low;
    node.sweep_high = high;
    node.log_ratio = std::log(high / low);
}

void set_protection(EnvelopeFilter& node, double frequency_hz) {
    node.protection_left.set(frequency_hz, BUTTERWORTH_Q);
    node.protection_right.set(frequency_hz, BUTTERWORTH_Q);
}

// x set to 0 below `floor`, behind a branch the frames run past: as a
// select it would lie in x's recurrence. The empty asm keeps GCC from
// turning the branch back into one.
[[gnu::always_inline]] inline void zero_below(double& x, double floor) noexcept {
    if (x < floor) [[unlikely]] {
        asm volatile("");
        x = 0.0;
    }
}

[[gnu::always_inline]] inline void detect(EnvelopeDetector& d, double s, const EnvelopeFilter& node, double blend) {
    d.peak = nan_max(std::fabs(s), d.peak * node.peak_decay);
    d.mean_square += (s * s - d.mean_square) * node.rms_coefficient;
    const double level = d.peak + (std::sqrt(nan_max(d.mean_square, 0.0)) - d.peak) * blend;
    // Attack and release alternate from frame to frame on a noisy signal:
    // a select, where a branch would miss half the time.
    d.envelope += (level - d.envelope) *
                  select_double(d.envelope < level, node.attack_coefficient, node.release_coefficient);
    zero_below(d.envelope, 1e-15);
    zero_below(d.peak, 1e-15);
    zero_below(d.mean_square, 1e-30);
}

#if (defined(__x86_64__) || defined(__i386__)) && !defined(FX_CORE_EXACT_MATH)
// Two four-lane vectors taken as one: every operation on a pair is the
// operation on its first vector and then on its second, so the two chains
// interleave in the program's order, which the sweep's long chains of
// dependent steps need to overlap. Lane by lane the four-lane forms'
// operations, so each lane gives the scalar form's bits.
struct Pair4 {
    Double4 lo, hi;
};
struct PairMask4 {
    Mask4 lo, hi;
};
#define BV_PAIR_OP(op)                                                                                             \
    [[gnu::always_inline]] inline Pair4 operator op(const Pair4& a, const Pair4& b) noexcept {                    \
        return {a.lo op b.lo, a.hi op b.hi};                                                                       \
    }                                                                                                              \
    [[gnu::always_inline]] inline Pair4 operator op(const Pair4& a, double b) noexcept {                          \
        return {a.lo op b, a.hi op b};                                                                             \
    }                                                                                                              \
    [[gnu::always_inline]] inline Pair4 operator op(double a, const Pair4& b) noexcept {                          \
        return {a op b.lo, a op b.hi};                                                                             \
    }
BV_PAIR_OP(+)
BV_PAIR_OP(-)
BV_PAIR_OP(*)
BV_PAIR_OP(/)
#undef BV_PAIR_OP
#define BV_PAIR_COMPARE(op)                                                                                        \
    [[gnu::always_inline]] inline PairMask4 operator op(const Pair4& a, double b) noexcept {                      \
        return {a.lo op b, a.hi op b};                                                                             \
    }
BV_PAIR_COMPARE(<)
BV_PAIR_COMPARE(<=)
BV_PAIR_COMPARE(>)
BV_PAIR_COMPARE(>=)
#undef BV_PAIR_COMPARE
[[gnu::always_inline]] inline PairMask4 operator&(const PairMask4& a, const PairMask4& b) noexcept {
    return {a.lo & b.lo, a.hi & b.hi};
}

using fx_core::exp_reduced;
using fx_core::magnitude;
using fx_core::select_double;
using fx_core::tan_approx_f64;

[[gnu::always_inline]] inline Pair4 select_double(const PairMask4& keep, const Pair4& a, const Pair4& b) noexcept {
    return {select_double(keep.lo, a.lo, b.lo), select_double(keep.hi, a.hi, b.hi)};
}
[[gnu::always_inline]] inline Pair4 magnitude(const Pair4& x) noexcept { return {magnitude(x.lo), magnitude(x.hi)}; }
// Each half as the vector forms have it: the same bits, and inlined side
// by side the two halves' series still overlap.
[[gnu::always_inline]] inline Pair4 exp_reduced(const Pair4& y) noexcept { return {exp_reduced(y.lo), exp_reduced(y.hi)}; }
[[gnu::always_inline]] inline Pair4 tan_approx_f64(const Pair4& theta) noexcept {
    return {tan_approx_f64(theta.lo), tan_approx_f64(theta.hi)};
}
// x in every lane of a double, a vector or a pair of them.
template <class T>
[[gnu::always_inline]] inline T splat(double x) noexcept {
    if constexpr (std::is_same_v<T, Pair4>) {
        return {Double4{x, x, x, x}, Double4{x, x, x, x}};
    } else {
        return fx_core::splat<T>(x);
    }
}
#endif

// What the cutoff law reads besides the envelopes and the direction.
struct SweepLaw {
    double link, sensitivity, shape, low, log_ratio;
};

SweepLaw sweep_law(const EnvelopeFilter& node) {
    const Values& v = node.parameters;
    return {v[STEREO_LINK], node.sensitivity, v[SHAPE], node.sweep_low, node.log_ratio};
}

// sweep low · (sweep high / sweep low)^p as sweep low · e^(p·ln ratio) by
// exp_reduced (relative error below 1e-11): p stays in [0, 1] and
// ln ratio ≤ ln 32, so the exponent lies inside its range, and any other
// (a NaN) gives a NaN cutoff, as the power would. With the tan below, the
// module's output stays within 3e-8 of the library calls' and 185 dB above
// the difference (ModuleError test; measured 7.5e-9 and 199 dB). Branch-free, so its passes vectorise.
// The sweep's steps are written once for a double and for the AVX2 pass's
// four lanes. Branch-free, so that a run of frames vectorises.
// The exponent p·ln ratio, and the cutoff it gives.
template <class T>
[[gnu::always_inline]] inline T sweep_exponent(const SweepLaw& law, T e, T loudest, T direction) {
    const T linked = e + (loudest - e) * law.link;
    const T n = linked / (law.sensitivity + linked);
    const T shaped = n + (n * n * (3.0 - 2.0 * n) - n) * law.shape;
    const T p = shaped + (1.0 - 2.0 * shaped) * direction;
    return p * law.log_ratio;
}
template <class T>
[[gnu::always_inline]] inline T cutoff_at(const SweepLaw& law, T y) {
    const auto in_range = (y >= -0.25) & (y <= 40.0);
    return select_double(in_range, law.low * exp_reduced(select_double(in_range, y, splat<T>(0.0))),
                         splat<T>(std::numeric_limits<double>::quiet_NaN()));
}
template <class T>
[[gnu::always_inline]] inline T cutoff_for(const SweepLaw& law, T e, T loudest, T direction) {
    return cutoff_at(law, sweep_exponent(law, e, loudest, direction));
}

// The cutoff as StateVariableFilter::set holds it (1000 Hz when not
// finite, then 20 Hz up to 0.45·rate), as selects.
template <class T>
[[gnu::always_inline]] inline T held_cutoff(T cutoff, double top) {
    const T finite = select_double(magnitude(cutoff) <= std::numeric_limits<double>::max(), cutoff, splat<T>(1000.0));
    const T raised = select_double(finite < 20.0, splat<T>(20.0), finite);
    return select_double(raised > top, splat<T>(top), raised);
}

// tan(π·cutoff/rate) by tan_approx_f64 (relative error below 1e-14; the
// held cutoff keeps the angle within 0.45π).
template <class T>
[[gnu::always_inline]] inline T sweep_gain(T held, double rate) {
    return tan_approx_f64(std::numbers::pi * held / rate);
}

struct ChannelFilters {
    StateVariableFilter& sweep;
    StateVariableFilter& protection;
};

// The per-block constants of the filter stage.
struct Stage {
    double morph, wet_trim, protection_amount, dry_wet;
};

Stage stage_of(const EnvelopeFilter& node) {
    const Values& v = node.parameters;
    // 0 Hz switches the protection off; from 20 Hz up it is fully in.
    return {v[MORPH], node.wet_trim, nan_min(1.0, v[PROTECTION] / 20.0), v[DRY_WET]};
}

// What a block's filter frames may take as known: nothing (ANY), or a
// wet mix that is not zero and the morph's sign, so that the frames' tests
// of both go.
enum class StageShape { ANY, WET_LOW, WET_HIGH };

StageShape shape_of(const Stage& st) {
    if (st.dry_wet == 0.0) return StageShape::ANY;
    return st.morph < 0.0 ? StageShape::WET_LOW : StageShape::WET_HIGH;
}

// One frame of the filter stage once the sweep filter holds the frame's
// coefficients.
template <StageShape SHAPE = StageShape::ANY>
[[gnu::always_inline]] inline double filter_stage(const Stage& st, ChannelFilters f, double x, double s,
                                                  double listen) {
    const StateVariableFilter::Output o = f.sweep.tick(x);
    f.sweep.flush_denormals();
    const double k = f.sweep.k;
    const double kb = k * o.band;
    const double m = st.morph;
    const bool low = SHAPE == StageShape::ANY ? m < 0.0 : SHAPE == StageShape::WET_LOW;
    const double wet = kb + ((low ? o.low : f.sweep.high(x, o)) - kb) * std::fabs(m);
    const double d = wet * st.wet_trim - x;

    const StateVariableFilter::Output od = f.protection.tick(d);
    f.protection.flush_denormals();
    const double protected_d = d + (f.protection.high(d, od) - d) * st.protection_amount;

    if constexpr (SHAPE == StageShape::ANY) {
        if (st.dry_wet == 0.0 && listen == 0.0) return x;
    }
    double y = x + st.dry_wet * protected_d;
    y = y + (s - y) * listen;
    return y;
}

double filter_channel(const EnvelopeFilter& node, ChannelFilters f, double x, double s, double cutoff,
                      double listen) {
    const double held = held_cutoff(cutoff, 0.45 * f.sweep.sample_rate);
    f.sweep.set_swept(held, StateVariableFilter::damping_for(node.parameters[RESONANCE]),
                      sweep_gain(held, f.sweep.sample_rate));
    return filter_stage(stage_of(node), f, x, s, listen);
}

// Every bit of the right channel's running state equals the left's, so equal
// inputs would give equal outputs.
bool channels_twinned(const EnvelopeFilter& node) {
    const auto same = [](const StateVariableFilter& a, const StateVariableFilter& b) {
        return bits_equal(a.ic1, b.ic1) && bits_equal(a.ic2, b.ic2) && bits_equal(a.cutoff, b.cutoff) &&
               bits_equal(a.k, b.k) && bits_equal(a.g, b.g) && bits_equal(a.a1, b.a1) && bits_equal(a.a2, b.a2) &&
               bits_equal(a.a3, b.a3);
    };
    const EnvelopeDetector& l = node.detector_left;
    const EnvelopeDetector& r = node.detector_right;
    return bits_equal(l.peak, r.peak) && bits_equal(l.mean_square, r.mean_square) &&
           bits_equal(l.envelope, r.envelope) && same(node.sweep_left, node.sweep_right) &&
           same(node.protection_left, node.protection_right);
}

}  // namespace

EnvelopeFilter prepare_envelope_filter(float sample_rate, std::span<const double> values) {
    BV_SETUP_CHECK(values.size() == ENVELOPE_FILTER_VALUE_COUNT, "envelope filter descriptor shape");
    const Values v = values_for_update(values, default_values());
    const double rate = static_cast<double>(sample_rate);
    EnvelopeFilter node{
        v,
        StateVariableFilter(sample_rate),
        StateVariableFilter(sample_rate),
        StateVariableFilter(sample_rate),
        StateVariableFilter(sample_rate),
        {},
        {},
        0.0,
        0.0,
        0.0,
        CutFilterPair(rate),
    };
    node.sample_rate = sample_rate;
    node.wide_passes = cpu_has_avx2();
    node.sidechain.set(v[SIDECHAIN_LOW_CUT], v[SIDECHAIN_HIGH_CUT], false);
    set_protection(node, v[PROTECTION]);
    set_sweep_range(node, v);
    node.peak_decay = static_cast<double>(std::exp(-1000.0f / (8.0f * sample_rate)));
    node.attack_coefficient = time_coefficient(v[ATTACK], sample_rate);
    node.release_coefficient = time_coefficient(v[RELEASE], sample_rate);
    node.rms_coefficient = time_coefficient(v[RMS_TIME], sample_rate);
    node.wet_trim = db_to_linear(v[WET_TRIM]);
    node.sensitivity = db_to_linear(v[SENSITIVITY]);
    node.direction = SmoothedValue(v[DIRECTION], 5.0, rate);
    node.listen = SmoothedValue(v[LISTEN], 4.0, rate);
    return node;
}

void update_envelope_filter(EnvelopeFilter& node, std::span<const double> values) {
    const Values v = values_for_update(values, node.parameters);
    const Values& old = node.parameters;
    const auto changed = [&](std::size_t row) { return !(v[row] == old[row]); };
    bool any = false;
    for (std::size_t row = 0; row < v.size(); ++row) any = any || changed(row);
    if (!any) return;

    if (changed(ATTACK)) node.attack_coefficient = time_coefficient(v[ATTACK], node.sample_rate);
    if (changed(RELEASE)) node.release_coefficient = time_coefficient(v[RELEASE], node.sample_rate);
    if (changed(RMS_TIME)) node.rms_coefficient = time_coefficient(v[RMS_TIME], node.sample_rate);
    if (changed(SIDECHAIN_LOW_CUT) || changed(SIDECHAIN_HIGH_CUT)) {
        node.sidechain.set(v[SIDECHAIN_LOW_CUT], v[SIDECHAIN_HIGH_CUT], true);
    }
    if (changed(PROTECTION)) set_protection(node, v[PROTECTION]);
    if (changed(BASE_CUTOFF) || changed(SPAN)) set_sweep_range(node, v);
    if (changed(SENSITIVITY)) node.sensitivity = db_to_linear(v[SENSITIVITY]);
    if (changed(WET_TRIM)) node.wet_trim = db_to_linear(v[WET_TRIM]);
    if (std::isfinite(v[DIRECTION])) node.direction.target = v[DIRECTION];
    if (std::isfinite(v[LISTEN])) node.listen.target = v[LISTEN];
    node.parameters = v;
}

std::pair<float, float> process_envelope_filter(EnvelopeFilter& node, float left, float right) noexcept {
    const Values& v = node.parameters;
    const double xl = static_cast<double>(left);
    const double xr = static_cast<double>(right);
    const StereoFrame s = node.sidechain.process({xl, xr});

    // A mono signal on both channels: the left channel's work serves both.
    if (bits_equal(xl, xr) && bits_equal(s.left, s.right) && channels_twinned(node)) {
        detect(node.detector_left, s.left, node, v[BLEND]);
        const double e = node.detector_left.envelope;
        const double direction = node.direction.advance();
        const double listen = node.listen.advance();
        const double cutoff = cutoff_for(sweep_law(node), e, nan_max(e, e), direction);
        node.live_cutoff_left = static_cast<float>(cutoff);
        node.live_cutoff_right = node.live_cutoff_left;
        const double y = filter_channel(node, {node.sweep_left, node.protection_left}, xl, s.left, cutoff, listen);
        node.detector_right = node.detector_left;
        node.sweep_right = node.sweep_left;
        node.protection_right = node.protection_left;
        return {static_cast<float>(y), static_cast<float>(y)};
    }

    detect(node.detector_left, s.left, node, v[BLEND]);
    detect(node.detector_right, s.right, node, v[BLEND]);
    const double loudest = nan_max(node.detector_left.envelope, node.detector_right.envelope);

    const double direction = node.direction.advance();
    const double listen = node.listen.advance();

    const SweepLaw law = sweep_law(node);
    const double cutoff_left = cutoff_for(law, node.detector_left.envelope, loudest, direction);
    const double cutoff_right = cutoff_for(law, node.detector_right.envelope, loudest, direction);
    node.live_cutoff_left = static_cast<float>(cutoff_left);
    node.live_cutoff_right = static_cast<float>(cutoff_right);

    const double yl = filter_channel(node, {node.sweep_left, node.protection_left}, xl, s.left, cutoff_left, listen);
    const double yr =
        filter_channel(node, {node.sweep_right, node.protection_right}, xr, s.right, cutoff_right, listen);
    return {static_cast<float>(yl), static_cast<float>(yr)};
}

namespace {

constexpr std::size_t CHUNK = 64;

// The sweep's stateless steps over `lanes` frames of one channel (a multiple
// of four, so that GCC vectorises the loop with no scalar tail): each
// frame's cutoff, the cutoff as held, its gain and the three coefficients.
struct SweepRun {
    std::array<double, CHUNK> cutoff, held, gain, a1, a2, a3;
};

// One frame's or four lanes' steps, through references (a wide vector passed
// by value between the AVX2 pass and a function not compiled for it would
// change the calling convention, which clang refuses).
template <class T>
[[gnu::always_inline]] inline void sweep_step(const SweepLaw& law, double top, double rate, double k, const T& envelope,
                                              const T& loudest, const T& direction, T& cutoff, T& held, T& g, T& a1,
                                              T& a2, T& a3) noexcept {
    cutoff = cutoff_for(law, envelope, loudest, direction);
    held = held_cutoff(cutoff, top);
    g = sweep_gain(held, rate);
    a1 = StateVariableFilter::coefficient_a1(g, k);
    a2 = g * a1;
    a3 = g * a2;
}

[[gnu::always_inline]] inline void sweep_pass(const SweepLaw law, double top, double rate, double k,
                                              const double* __restrict envelope, const double* __restrict loudest,
                                              const double* __restrict direction, double* __restrict cutoffs,
                                              double* __restrict helds, double* __restrict gains,
                                              double* __restrict a1s, double* __restrict a2s,
                                              double* __restrict a3s, std::size_t lanes) noexcept {
    for (std::size_t i = 0; i < (lanes & ~std::size_t{3}); ++i) {
        sweep_step(law, top, rate, k, envelope[i], loudest[i], direction[i], cutoffs[i], helds[i], gains[i], a1s[i],
                   a2s[i], a3s[i]);
    }
}

// The outputs go as parameters of their own: GCC keeps a loop that stores
// through one struct scalar.
[[gnu::always_inline]] inline void sweep_pass(const SweepLaw& law, double top, double rate, double k,
                                              const double* envelope, const double* loudest,
                                              const double* direction, SweepRun& run, std::size_t lanes) noexcept {
    sweep_pass(law, top, rate, k, envelope, loudest, direction, run.cutoff.data(), run.held.data(),
               run.gain.data(), run.a1.data(), run.a2.data(), run.a3.data(), lanes);
}

#if (defined(__x86_64__) || defined(__i386__)) && !defined(FX_CORE_EXACT_MATH)
// A vector's (or a pair's) lanes from memory and back.
[[gnu::always_inline]] inline void load_lanes(const double* p, Double4& v) noexcept { std::memcpy(&v, p, sizeof v); }
[[gnu::always_inline]] inline void load_lanes(const double* p, Pair4& v) noexcept {
    load_lanes(p, v.lo);
    load_lanes(p + 4, v.hi);
}
[[gnu::always_inline]] inline void store_lanes(double* p, const Double4& v) noexcept { std::memcpy(p, &v, sizeof v); }
[[gnu::always_inline]] inline void store_lanes(double* p, const Pair4& v) noexcept {
    store_lanes(p, v.lo);
    store_lanes(p + 4, v.hi);
}

// Lanes begin … end − 1 stage by stage, V's lanes at a time: the whole step
// is one long chain of dependent operations, each stage a quarter of it, so
// that many more groups overlap. The gains' array holds each group's
// exponent until its gain replaces it.
template <class V>
[[gnu::always_inline]] inline void sweep_stages(const SweepLaw& law, double top, double rate, double k,
                                                const double* envelope, const double* loudest,
                                                const double* direction, SweepRun& out, std::size_t begin,
                                                std::size_t end) noexcept {
    constexpr std::size_t W = sizeof(V) / sizeof(double);
    const auto load = [](const double* p) {
        V v;
        load_lanes(p, v);
        return v;
    };
    for (std::size_t i = begin; i < end; i += W) {
        store_lanes(out.gain.data() + i,
                    sweep_exponent(law, load(envelope + i), load(loudest + i), load(direction + i)));
    }
    for (std::size_t i = begin; i < end; i += W) {
        const V cutoff = cutoff_at(law, load(out.gain.data() + i));
        store_lanes(out.cutoff.data() + i, cutoff);
        store_lanes(out.held.data() + i, held_cutoff(cutoff, top));
    }
    for (std::size_t i = begin; i < end; i += W) {
        store_lanes(out.gain.data() + i, sweep_gain(load(out.held.data() + i), rate));
    }
    for (std::size_t i = begin; i < end; i += W) {
        const V g = load(out.gain.data() + i);
        const V a1 = StateVariableFilter::coefficient_a1(g, k);
        const V a2 = g * a1;
        store_lanes(out.a1.data() + i, a1);
        store_lanes(out.a2.data() + i, a2);
        store_lanes(out.a3.data() + i, g * a2);
    }
}
#endif

// Every form gives the same bits: no FMA, and each lane's steps in order.
void sweep_pass_sse(const SweepLaw& law, double top, double rate, double k, const double* envelope,
                    const double* loudest, const double* direction, SweepRun& out, std::size_t lanes) noexcept {
    sweep_pass(law, top, rate, k, envelope, loudest, direction, out, lanes);
}
// The AVX2 form in explicit four-lane vectors: GCC's vectoriser takes
// two-lane ones for this loop.
[[gnu::target("avx2")]] void sweep_pass_avx2(const SweepLaw& law, double top, double rate, double k,
                                             const double* envelope, const double* loudest, const double* direction,
                                             SweepRun& out, std::size_t lanes) noexcept {
#if defined(FX_CORE_EXACT_MATH) || !(defined(__x86_64__) || defined(__i386__))
    sweep_pass(law, top, rate, k, envelope, loudest, direction, out, lanes);
#else
    // Stage by stage over the lanes: the whole step is one long chain of
    // dependent operations, each stage a quarter of it, so that many more
    // groups overlap. The gains' array holds each group's exponent until
    // its gain replaces it.
    // Eight lanes at a time (see Pair4), and four where four are left.
    const std::size_t end = lanes & ~std::size_t{3};
    const std::size_t pairs_end = lanes & ~std::size_t{7};
    sweep_stages<Pair4>(law, top, rate, k, envelope, loudest, direction, out, 0, pairs_end);
    sweep_stages<Double4>(law, top, rate, k, envelope, loudest, direction, out, pairs_end, end);
#endif
}

// Copies of the first C filters.
template <std::size_t C>
std::array<StateVariableFilter, C> first_of(const std::array<StateVariableFilter*, 2>& filters) noexcept {
    if constexpr (C == 1) {
        return {*filters[0]};
    } else {
        return {*filters[0], *filters[1]};
    }
}

// The frame-side work of one chunk, the key and detector recurrences,
// and what the chunk's sweep pass and filter loop read from it.
template <std::size_t C>
struct Front {
    std::array<std::array<double, CHUNK>, C> dry;
    std::array<std::array<double, CHUNK>, C> side;
    std::array<std::array<double, CHUNK>, C> envelope;
    std::array<double, CHUNK> loudest;
    std::array<double, CHUNK> direction;
    std::array<double, CHUNK> listen;
    std::size_t count = 0;
    // Whether each frame's detector steps are taken late (see front_frame).
    bool envelope_behind = false;
    // Settled key stages run frame by frame with the detectors.
    bool low_on = false, high_on = false;
    bool direction_settled = false, listen_settled = false;
    double low_g = 0.0, low_e = 0.0, high_g = 0.0, high_e = 0.0;
};

// The detectors and smoothers, which run on from chunk to chunk: copies in
// locals over a block, so that their recurrences stay in registers (in the
// node, each frame's store would be the next frame's load).
template <std::size_t C>
struct FrontState {
    std::array<EnvelopeDetector, C> detector;
    SmoothedValue direction, listen;
    std::array<double, 2> low_state{}, high_state{};  // the settled key stages'
    // The key and the level of the frames whose detector steps are behind.
    double key = 0.0, level = 0.0;
};

// The chunk's dry frames in, and the gliding key stages over them whole.
template <std::size_t C>
void open_front(EnvelopeFilter& node, Front<C>& f, FrontState<C>& state, const std::array<float*, C>& io,
                std::size_t start, std::size_t count) noexcept {
    f.count = count;
    if (count == 0) return;
    for (std::size_t c = 0; c < C; ++c) {
        for (std::size_t i = 0; i < count; ++i) f.side[c][i] = f.dry[c][i] = static_cast<double>(io[c][start + i]);
    }
    CutStage& low_cut = node.sidechain.low_cut;
    CutStage& high_cut = node.sidechain.high_cut;
    const CutStageRun low_run = cut_stage_run(low_cut);
    const CutStageRun high_run = cut_stage_run(high_cut);
    const bool gliding = low_run == CutStageRun::Gliding || high_run == CutStageRun::Gliding;
    if (gliding) {
        cut_stage_block<C == 1>(low_cut, true, f.side[0].data(), f.side[C - 1].data(), count);
        cut_stage_block<C == 1>(high_cut, false, f.side[0].data(), f.side[C - 1].data(), count);
    } else {
        if (low_run == CutStageRun::FadedOut) clear_cut_stage(low_cut);
        if (high_run == CutStageRun::FadedOut) clear_cut_stage(high_cut);
    }
    f.low_on = !gliding && low_run == CutStageRun::Settled;
    f.high_on = !gliding && high_run == CutStageRun::Settled;
    f.low_g = low_cut.coefficient;
    f.low_e = low_cut.enable;
    f.high_g = high_cut.coefficient;
    f.high_e = high_cut.enable;
    state.low_state = {low_cut.state_left, low_cut.state_right};
    state.high_state = {high_cut.state_left, high_cut.state_right};
}

// The detector's peak and mean square through a frame of the key, and the
// frame's level, as detect takes them.
[[gnu::always_inline]] inline double level_of(EnvelopeDetector& d, const EnvelopeFilter& node, double key,
                                              double blend) noexcept {
    d.peak = nan_max(std::fabs(key), d.peak * node.peak_decay);
    d.mean_square += (key * key - d.mean_square) * node.rms_coefficient;
    const double level = d.peak + (std::sqrt(nan_max(d.mean_square, 0.0)) - d.peak) * blend;
    zero_below(d.peak, 1e-15);
    zero_below(d.mean_square, 1e-30);
    return level;
}

// Frame j's envelope from its level.
template <std::size_t C>
[[gnu::always_inline]] inline void follow(Front<C>& f, EnvelopeDetector& d, const EnvelopeFilter& node,
                                          std::size_t j, double level) noexcept {
    d.envelope += (level - d.envelope) *
                  select_double(d.envelope < level, node.attack_coefficient, node.release_coefficient);
    zero_below(d.envelope, 1e-15);
    f.envelope[0][j] = d.envelope;
    f.loudest[j] = nan_max(d.envelope, d.envelope);
}

// A settled, fully enabled key stage's frame, as CutFilterPair::tick gives
// it, with its flush as a branch out of the state's recurrence.
[[gnu::always_inline]] inline double settled_cut(double x, double& state, double g, bool high_pass) noexcept {
    const double v = (x - state) * g;
    const double lp = state + v;
    state = lp + v;
    if (std::fabs(state) < 1e-24) [[unlikely]] {
        asm volatile("");
        state = 0.0;
    }
    return high_pass ? x - lp : lp;
}

// Frame i of the chunk's key stages, detectors and smoothers. STEADY: both
// key stages on and fully enabled and both glides settled (see steady_front),
// the common case, with none of the per-frame tests: the code of each frame
// runs straight through, where the tests' jumps cost more than the stages.
template <std::size_t C, bool STEADY>
[[gnu::always_inline]] inline void front_frame(const EnvelopeFilter& node, Front<C>& f, FrontState<C>& state,
                                               double blend, std::size_t i) noexcept {
    for (std::size_t c = 0; c < C; ++c) {
        double key = f.side[c][i];
        if constexpr (STEADY) {
            key = settled_cut(key, state.low_state[c], f.low_g, true);
            key = settled_cut(key, state.high_state[c], f.high_g, false);
        } else {
            if (f.low_on) key = CutFilterPair::tick(key, state.low_state[c], f.low_g, f.low_e, true);
            if (f.high_on) key = CutFilterPair::tick(key, state.high_state[c], f.high_g, f.high_e, false);
        }
        f.side[c][i] = key;
        if constexpr (C == 1 && STEADY) {
            // Frame i's key, frame i − 1's level from its key and frame
            // i − 2's envelope from its level: no step waits on a stage of
            // the frame it runs in.
            if (i != 0) {
                EnvelopeDetector& d = state.detector[0];
                const double level = level_of(d, node, state.key, blend);
                if (i != 1) follow(f, d, node, i - 2, state.level);
                state.level = level;
            }
            state.key = key;
            return;
        }
        detect(state.detector[c], key, node, blend);
        f.envelope[c][i] = state.detector[c].envelope;
    }
    f.loudest[i] = nan_max(f.envelope[0][i], f.envelope[C - 1][i]);
    if constexpr (!STEADY) {
        if (!f.direction_settled) f.direction[i] = state.direction.advance();
        if (!f.listen_settled) f.listen[i] = state.listen.advance();
    }
}

// Whether a chunk's front may take the steady form (once its glides are
// settled or not: settle_glides).
template <std::size_t C>
bool steady_front(const Front<C>& f) noexcept {
    return f.low_on && f.high_on && f.low_e == 1.0 && f.high_e == 1.0 && f.direction_settled && f.listen_settled;
}

// A glide that has settled repeats its value: the chunk's frames take it
// whole, and front_frame leaves that glide alone.
template <std::size_t C>
void settle_glides(Front<C>& f, const FrontState<C>& state) noexcept {
    f.direction_settled = state.direction.settled();
    f.listen_settled = state.listen.settled();
    if (f.direction_settled) std::fill_n(f.direction.begin(), f.count, state.direction.current);
    if (f.listen_settled) std::fill_n(f.listen.begin(), f.count, state.listen.current);
}

// The running state back into the node, and the lanes past the chunk zeroed.
template <std::size_t C>
void close_front(EnvelopeFilter& node, Front<C>& f, FrontState<C>& state, double blend) noexcept {
    if (f.count == 0) return;
    if (f.envelope_behind) {
        EnvelopeDetector& d = state.detector[0];
        if (f.count >= 2) follow(f, d, node, f.count - 2, state.level);
        follow(f, d, node, f.count - 1, level_of(d, node, state.key, blend));
    }
    CutStage& low_cut = node.sidechain.low_cut;
    CutStage& high_cut = node.sidechain.high_cut;
    if (f.low_on) {
        low_cut.state_left = state.low_state[0];
        low_cut.state_right = state.low_state[1];
    }
    if (f.high_on) {
        high_cut.state_left = state.high_state[0];
        high_cut.state_right = state.high_state[1];
    }
    const std::size_t lanes = (f.count + 3) & ~std::size_t{3};
    for (std::size_t i = f.count; i < lanes; ++i) {
        for (std::size_t c = 0; c < C; ++c) f.envelope[c][i] = 0.0;
        f.loudest[i] = f.direction[i] = 0.0;
    }
}

// The frames of one channel's chunk with its two filters' recurrences in the
// two lanes of one vector: the sweep filter's frame i beside the protection
// filter's frame i − 2, whose input the sweep's frame i − 2 gave. Each lane
// runs its filter's steps in their order, so the bits are the frame form's.
// `front(i)` runs frame i of the next chunk's front, for i below `fronts`.
template <StageShape SHAPE, class Front>
[[gnu::always_inline]] inline void paired_frames(const Stage& st, StateVariableFilter& sweep,
                                                 StateVariableFilter& guard, const SweepRun& run, const double* dry,
                                                 const double* side, const double* listen, float* out,
                                                 std::size_t frames, std::size_t fronts, Front front) noexcept {
    static_assert(SHAPE != StageShape::ANY);
    using Lanes = double __attribute__((vector_size(16)));
    using Bits = long long __attribute__((vector_size(16)));
    constexpr double MIN = std::numeric_limits<double>::min();
    if (frames == 0) {
        for (std::size_t i = 0; i < fronts; ++i) front(i);
        return;
    }
    const double k = sweep.k;
    const double magnitude_m = std::fabs(st.morph);
    // The sweep's wet difference from its outputs.
    const auto wet_difference = [&](double x, double band, double low) __attribute__((always_inline)) {
        const StateVariableFilter::Output o{band, low};
        const double kb = k * band;
        const double wet = kb + ((SHAPE == StageShape::WET_LOW ? low : sweep.high(x, o)) - kb) * magnitude_m;
        return wet * st.wet_trim - x;
    };
    const auto output = [&](std::size_t i, double d, double band, double low) __attribute__((always_inline)) {
        const double protected_d = d + (guard.high(d, {band, low}) - d) * st.protection_amount;
        double y = dry[i] + st.dry_wet * protected_d;
        y = y + (side[i] - y) * listen[i];
        out[i] = static_cast<float>(y);
    };
    // The sweep's first two frames alone: the protection runs two frames
    // behind, so that a frame's input to it is ready a frame before it is
    // taken, out of the sweep's recurrence.
    const std::size_t lead = std::min<std::size_t>(2, frames);
    std::array<double, 2> ahead{};
    for (std::size_t j = 0; j < lead; ++j) {
        sweep.a1 = run.a1[j];
        sweep.a2 = run.a2[j];
        sweep.a3 = run.a3[j];
        const StateVariableFilter::Output o = sweep.tick(dry[j]);
        sweep.flush_denormals();
        ahead[j] = wet_difference(dry[j], o.band, o.low);
    }
    double d_old = ahead[0], d_new = ahead[1];
    Lanes ic1 = {sweep.ic1, guard.ic1};
    Lanes ic2 = {sweep.ic2, guard.ic2};
    const Bits sign = {0x7fffffffffffffff, 0x7fffffffffffffff};
    const auto frame = [&](std::size_t i) __attribute__((always_inline)) {
        const Lanes x = {dry[i], d_old};
        const Lanes c1 = {run.a1[i], guard.a1};
        const Lanes c2 = {run.a2[i], guard.a2};
        const Lanes c3 = {run.a3[i], guard.a3};
        const Lanes v = x - ic2;
        const Lanes band = v * c2 + c1 * ic1;
        const Lanes low = v * c3 + (c2 * ic1 + ic2);
        ic1 = 2.0 * band - ic1;
        ic2 = 2.0 * low - ic2;
        // A filter whose state holds a subnormal flushes both its states;
        // the flush leaves any other value as it is, so flushing every lane
        // then is each filter's own flush.
        const Bits small = ~((Lanes)((Bits)ic1 & sign) >= MIN) | ~((Lanes)((Bits)ic2 & sign) >= MIN);
        if (_mm_movemask_pd((__m128d)small) != 0) [[unlikely]] {
            ic1 = Lanes{flush_subnormal(ic1[0]), flush_subnormal(ic1[1])};
            ic2 = Lanes{flush_subnormal(ic2[0]), flush_subnormal(ic2[1])};
        }
        output(i - 2, d_old, band[1], low[1]);
        d_old = d_new;
        d_new = wet_difference(dry[i], band[0], low[0]);
    };
    const std::size_t together = frames > 2 ? std::min(fronts, frames - 2) : 0;
    for (std::size_t i = 2; i < 2 + together; ++i) {
        frame(i);
        front(i - 2);
    }
    for (std::size_t i = 2 + together; i < frames; ++i) frame(i);
    for (std::size_t i = together; i < fronts; ++i) front(i);
    sweep.ic1 = ic1[0];
    sweep.ic2 = ic2[0];
    guard.ic1 = ic1[1];
    guard.ic2 = ic2[1];
    sweep.a1 = run.a1[frames - 1];
    sweep.a2 = run.a2[frames - 1];
    sweep.a3 = run.a3[frames - 1];
    // The protection's last frames.
    for (std::size_t j = frames - lead; j < frames; ++j) {
        const double d = j + 2 == frames ? d_old : (lead == 2 ? d_new : d_old);
        const StateVariableFilter::Output o = guard.tick(d);
        guard.flush_denormals();
        output(j, d, o.band, o.low);
    }
}

// C = 2: both channels, as the frame call runs them. C = 1: the left
// channel of frames (x, x) into twinned state, which the frame call would
// have kept twinned. The recurrences are chains of their own: the channels
// share each loop, and each chunk's filter loop also runs the next chunk's
// key and detector frames, so that all their latencies overlap.
template <std::size_t C>
[[gnu::always_inline]] inline void run_block(EnvelopeFilter& node, const std::array<float*, C>& io,
                                             std::size_t frames) noexcept {
    const SweepLaw law = sweep_law(node);
    const Stage stage = stage_of(node);
    const StageShape shape = shape_of(stage);
    const double blend = node.parameters[BLEND];
    const double rate = node.sweep_left.sample_rate;
    const double top = 0.45 * rate;
    const double k = StateVariableFilter::damping_for(node.parameters[RESONANCE]);
    const std::array<StateVariableFilter*, 2> sweeps{&node.sweep_left, &node.sweep_right};
    const std::array<StateVariableFilter*, 2> guards{&node.protection_left, &node.protection_right};
    const std::array<float*, 2> live{&node.live_cutoff_left, &node.live_cutoff_right};
    const auto chunk_at = [frames](std::size_t start) { return start < frames ? std::min(CHUNK, frames - start) : 0; };
    std::array<Front<C>, 2> fronts;
    // Two whatever C: with one, GCC 12 warns (-Warray-bounds) of a second it never reaches.
    std::array<SweepRun, 2> runs;
    FrontState<C> state{.detector = {}, .direction = node.direction, .listen = node.listen};
    state.detector[0] = node.detector_left;
    if constexpr (C == 2) state.detector[1] = node.detector_right;
    open_front(node, fronts[0], state, io, 0, chunk_at(0));
    settle_glides(fronts[0], state);
    fronts[0].envelope_behind = C == 1 && steady_front(fronts[0]);
    if (steady_front(fronts[0])) {
        for (std::size_t i = 0; i < fronts[0].count; ++i) front_frame<C, true>(node, fronts[0], state, blend, i);
    } else {
        for (std::size_t i = 0; i < fronts[0].count; ++i) front_frame<C, false>(node, fronts[0], state, blend, i);
    }
    close_front(node, fronts[0], state, blend);
    for (std::size_t start = 0, at = 0; start < frames; start += CHUNK, at ^= 1) {
        Front<C>& f = fronts[at];
        Front<C>& next = fronts[at ^ 1];
        const std::size_t m = f.count;
        const std::size_t lanes = (m + 3) & ~std::size_t{3};
        std::array<StateVariableFilter, C> sweep = first_of<C>(sweeps);
        std::array<StateVariableFilter, C> guard = first_of<C>(guards);
        for (std::size_t c = 0; c < C; ++c) {
            if (node.wide_passes) {
                sweep_pass_avx2(law, top, rate, k, f.envelope[c].data(), f.loudest.data(), f.direction.data(),
                                runs[c], lanes);
            } else {
                sweep_pass_sse(law, top, rate, k, f.envelope[c].data(), f.loudest.data(), f.direction.data(),
                               runs[c], lanes);
            }
            sweep[c].k = k;
        }
        open_front(node, next, state, io, start + CHUNK, chunk_at(start + CHUNK));
        settle_glides(next, state);
        const std::size_t both = std::min(m, next.count);
        const bool steady = steady_front(next);
        next.envelope_behind = C == 1 && steady;
        // The chunk's frames with the stage's shape known, so no frame tests it.
        const auto run_frames = [&]<StageShape SHAPE>() __attribute__((always_inline)) {
            const auto filter_frame = [&](std::size_t i) __attribute__((always_inline)) {
                for (std::size_t c = 0; c < C; ++c) {
                    sweep[c].a1 = runs[c].a1[i];
                    sweep[c].a2 = runs[c].a2[i];
                    sweep[c].a3 = runs[c].a3[i];
                    const double y =
                        filter_stage<SHAPE>(stage, {sweep[c], guard[c]}, f.dry[c][i], f.side[c][i], f.listen[i]);
                    io[c][start + i] = static_cast<float>(y);
                }
            };
#if defined(__SSE2__)
            if constexpr (C == 1 && SHAPE != StageShape::ANY) {
                const auto paired = [&](auto front) __attribute__((always_inline)) {
                    paired_frames<SHAPE>(stage, sweep[0], guard[0], runs[0], f.dry[0].data(), f.side[0].data(),
                                         f.listen.data(), io[0] + start, m, both, front);
                };
                if (steady) {
                    paired([&](std::size_t i) __attribute__((always_inline)) {
                        front_frame<C, true>(node, next, state, blend, i);
                    });
                } else {
                    paired([&](std::size_t i) __attribute__((always_inline)) {
                        front_frame<C, false>(node, next, state, blend, i);
                    });
                }
                return;
            }
#endif
            if (steady) {
                for (std::size_t i = 0; i < both; ++i) {
                    filter_frame(i);
                    front_frame<C, true>(node, next, state, blend, i);
                }
            } else {
                for (std::size_t i = 0; i < both; ++i) {
                    filter_frame(i);
                    front_frame<C, false>(node, next, state, blend, i);
                }
            }
            for (std::size_t i = both; i < m; ++i) filter_frame(i);
        };
        switch (shape) {
            case StageShape::WET_LOW: run_frames.template operator()<StageShape::WET_LOW>(); break;
            case StageShape::WET_HIGH: run_frames.template operator()<StageShape::WET_HIGH>(); break;
            case StageShape::ANY: run_frames.template operator()<StageShape::ANY>(); break;
        }
        if (steady) {
            for (std::size_t i = both; i < next.count; ++i) front_frame<C, true>(node, next, state, blend, i);
        } else {
            for (std::size_t i = both; i < next.count; ++i) front_frame<C, false>(node, next, state, blend, i);
        }
        close_front(node, next, state, blend);
        for (std::size_t c = 0; c < C; ++c) {
            sweep[c].set_swept(runs[c].held[m - 1], k, runs[c].gain[m - 1]);
            *sweeps[c] = sweep[c];
            *guards[c] = guard[c];
            *live[c] = static_cast<float>(runs[c].cutoff[m - 1]);
        }
    }
    node.detector_left = state.detector[0];
    node.detector_right = state.detector[C - 1];
    node.direction = state.direction;
    node.listen = state.listen;
    if constexpr (C == 1) {
        node.sweep_right = node.sweep_left;
        node.protection_right = node.protection_left;
        node.live_cutoff_right = node.live_cutoff_left;
        for (CutStage* cut : {&node.sidechain.low_cut, &node.sidechain.high_cut}) cut->state_right = cut->state_left;
    }
}

template <std::size_t C>
void run_block_baseline(EnvelopeFilter& node, const std::array<float*, C>& io, std::size_t frames) noexcept {
    run_block<C>(node, io, frames);
}

#if defined(__x86_64__) || defined(__i386__)
// The block with everything it calls in this file compiled for AVX2: the
// frames' scalar steps in three-operand forms, the same operations.
template <std::size_t C>
[[gnu::target("avx2"), gnu::flatten]] void run_block_avx2(EnvelopeFilter& node, const std::array<float*, C>& io,
                                                          std::size_t frames) noexcept {
    run_block<C>(node, io, frames);
}
#endif

template <std::size_t C>
void run_block_for(EnvelopeFilter& node, const std::array<float*, C>& io, std::size_t frames) noexcept {
#if defined(__x86_64__) || defined(__i386__)
    if (node.wide_passes) {
        run_block_avx2<C>(node, io, frames);
        return;
    }
#endif
    run_block_baseline<C>(node, io, frames);
}

}  // namespace

void process_envelope_filter_block(EnvelopeFilter& node, float* left, float* right, std::size_t frames) noexcept {
    run_block_for<2>(node, {left, right}, frames);
}

void process_envelope_filter_mono_block(EnvelopeFilter& node, std::span<float> samples) noexcept {
    run_block_for<1>(node, {samples.data()}, samples.size());
}

void reset_envelope_filter(EnvelopeFilter& node) {
    for (StateVariableFilter* f : {&node.protection_left, &node.protection_right, &node.sweep_left, &node.sweep_right}) {
        f->ic1 = 0.0;
        f->ic2 = 0.0;
    }
    node.detector_left = {};
    node.detector_right = {};
    node.live_cutoff_left = 0.0f;
    node.live_cutoff_right = 0.0f;
    for (CutStage* stage : {&node.sidechain.low_cut, &node.sidechain.high_cut}) {
        stage->enable = stage->enable_target;
        if (std::isfinite(stage->coefficient_target)) stage->coefficient = stage->coefficient_target;
        stage->state_left = 0.0;
        stage->state_right = 0.0;
    }
    node.direction.current = node.direction.target;
    node.listen.current = node.listen.target;
}

std::pair<double, double> envelope_preview(float sample_rate, double base_cutoff_hz, double span_octaves) {
    const double rate = static_cast<double>(clamp_sample_rate(sample_rate));
    const double base = clamp_finite(base_cutoff_hz, 45.0, 1800.0, 115.0);
    const double span = clamp_finite(span_octaves, 0.0, 5.0, 3.75);
    return sweep_range(rate, base, span);
}

}  // namespace fx_core
