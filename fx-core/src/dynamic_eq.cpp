#include "fx_core/dynamic_eq.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "fx_core/cpu_features.hpp"
#include "fx_core/fast_math.hpp"
#include "fx_core/numeric.hpp"
#include "numeric_core/audio_check.hpp"

namespace fx_core {
namespace {

using Values = std::array<double, DYNAMIC_EQ_VALUE_COUNT>;

enum Row : std::size_t {
    FREQUENCY, Q, STATIC_GAIN, RANGE, THRESHOLD, RATIO, KNEE, ATTACK, RELEASE, BLEND, RMS_TIME, STEREO_LINK, LISTEN,
};

Values default_values() { return descriptor_defaults(DYNAMIC_EQ_DESCRIPTORS); }

double time_coefficient(double time_ms, float sample_rate) {
    return 1.0 - std::exp(-1000.0 / (time_ms * static_cast<double>(sample_rate)));
}

struct Channel {
    StateVariableFilter& detector;
    StateVariableFilter& bell;
    double& mean_square;
    float& dynamic_gain;
};

// The gain computer's settings in f32.
struct GoalTerms {
    float range;  // |dynamic range|
    float blend;
    float threshold;
    float knee;
    float slope;
    bool hard;  // no knee
};

GoalTerms goal_terms(const DynamicEq& node) {
    const Values& v = node.parameters;
    return {static_cast<float>(std::fabs(v[RANGE])), static_cast<float>(v[BLEND]), static_cast<float>(v[THRESHOLD]),
            static_cast<float>(v[KNEE]), node.slope, v[KNEE] <= 0x1p-150};
}

// Soft-knee gain computer in f32: the dB the band should move, ≤ |range|,
// from the sidechain's magnitude and the root of its mean square. Branch-free
// so that a chunk of it vectorises. The level in dB is level_db_approx, within
// 1e-5 dB of 20·log10 (of the level floored at 1e-6, -120 dB), so the goal is
// within 1e-5 dB of the exact one beyond its float rounding: neither knee nor
// slope steepens an error. The module's output stays within 2.4e-7 of the
// library log's, at least 150 dB above the difference (ModuleError test).
[[gnu::always_inline]] inline float gain_goal(const GoalTerms& t, float magnitude, float root) noexcept {
    constexpr float INF = std::numeric_limits<float>::infinity();
    const float level = select_float(t.blend == 0.0f, magnitude, magnitude + (root - magnitude) * t.blend);
    // A NaN level reads as the floor; +∞ stays +∞ and gives the full range.
    const float over = select_float(level == INF, INF, level_db_approx(level)) - t.threshold;
    const float above = select_float(over > 0.0f, over * t.slope, 0.0f);
    const float u = over + t.knee / 2.0f;
    const float in_knee = t.slope * (u * u) / (2.0f * t.knee);
    const float g = select_float(t.hard | (std::fabs(over) >= t.knee / 2.0f), above, in_knee);
    return select_float(g <= t.range, g, t.range);
}

// Detector side of one channel: returns the sidechain sample.
double detect(const DynamicEq& node, Channel c, double x) {
    const StateVariableFilter::Output o = c.detector.tick(x);
    const double b = c.detector.k * o.band;
    c.mean_square = flush_subnormal(c.mean_square + (b * b - c.mean_square) * node.rms_coefficient);
    const float goal = node.parameters[RANGE] != 0.0 && node.slope != 0.0f
                           ? gain_goal(goal_terms(node), static_cast<float>(std::fabs(b)),
                                       std::sqrt(static_cast<float>(c.mean_square)))
                           : 0.0f;
    const float rate = goal <= c.dynamic_gain ? node.release_coefficient : node.attack_coefficient;
    c.dynamic_gain = flush_subnormal(c.dynamic_gain + (goal - c.dynamic_gain) * rate);
    if (x == 0.0) c.detector.flush_denormals();
    return b;
}

double equalise(const DynamicEq& node, Channel c, double x, double b, float loudest) {
    const Values& v = node.parameters;
    const double own = static_cast<double>(c.dynamic_gain);
    const double linked = own + (static_cast<double>(loudest) - own) * v[STEREO_LINK];
    const double range = std::fabs(v[RANGE]);
    const double signed_gain = std::copysign(nan_min(linked, range), v[RANGE]);
    const double mix = c.bell.set_bell(v[FREQUENCY], v[Q], v[STATIC_GAIN] + signed_gain);
    const StateVariableFilter::Output o = c.bell.tick(x);
    const double y = c.bell.bell(x, o, mix);
    if (x == 0.0) c.bell.flush_denormals();
    return y + (b - y) * v[LISTEN];
}

}  // namespace

DynamicEq prepare_dynamic_eq(float sample_rate, std::span<const double> values) {
    DynamicEq node{
        StateVariableFilter(sample_rate),
        StateVariableFilter(sample_rate),
        StateVariableFilter(sample_rate),
        StateVariableFilter(sample_rate),
    };
    node.sample_rate = sample_rate;
    node.wide_passes = cpu_has_avx2();
    // NaN never compares equal, so the first update applies every row.
    node.parameters.fill(std::numeric_limits<double>::quiet_NaN());
    BV_SETUP_CHECK(values.size() == DYNAMIC_EQ_VALUE_COUNT, "dynamic EQ descriptor shape");
    update_dynamic_eq(node, values_for_update(values, default_values()));
    return node;
}

void update_dynamic_eq(DynamicEq& node, std::span<const double> values) {
    const Values v = values_for_update(values, node.parameters);
    const Values& old = node.parameters;
    const auto changed = [&](std::size_t row) { return !(v[row] == old[row]); };

    if (changed(FREQUENCY) || changed(Q)) {
        node.detector_left.set(v[FREQUENCY], v[Q]);
        node.detector_right.set(v[FREQUENCY], v[Q]);
    }
    if (changed(RATIO)) node.slope = static_cast<float>(1.0 - 1.0 / v[RATIO]);
    if (changed(ATTACK)) node.attack_coefficient = static_cast<float>(time_coefficient(v[ATTACK], node.sample_rate));
    if (changed(RELEASE)) {
        node.release_coefficient = static_cast<float>(time_coefficient(v[RELEASE], node.sample_rate));
    }
    if (changed(RMS_TIME)) {
        node.rms_coefficient =
            static_cast<double>(static_cast<float>(time_coefficient(v[RMS_TIME], node.sample_rate)));
    }
    node.parameters = v;
}

std::pair<float, float> process_dynamic_eq(DynamicEq& node, float left, float right) noexcept {
    const Channel cl{node.detector_left, node.bell_left, node.mean_square_left, node.dynamic_gain_left};
    const Channel cr{node.detector_right, node.bell_right, node.mean_square_right, node.dynamic_gain_right};
    const double xl = static_cast<double>(left);
    const double xr = static_cast<double>(right);
    const double bl = detect(node, cl, xl);
    const double br = detect(node, cr, xr);
    const float loudest = nan_max(node.dynamic_gain_left, node.dynamic_gain_right);
    const double yl = equalise(node, cl, xl, bl, loudest);
    const double yr = equalise(node, cr, xr, br, loudest);
    return {static_cast<float>(yl), static_cast<float>(yr)};
}

float process_dynamic_eq_mono(DynamicEq& node, float x) noexcept {
    const Channel c{node.detector_left, node.bell_left, node.mean_square_left, node.dynamic_gain_left};
    const double xd = static_cast<double>(x);
    const double b = detect(node, c, xd);
    // The right channel's gain would equal the left's.
    const float loudest = nan_max(node.dynamic_gain_left, node.dynamic_gain_left);
    return static_cast<float>(equalise(node, c, xd, b, loudest));
}

namespace {

// The block forms run each recurrence over a chunk on its own, and the
// per-frame gain computer and bell design between them, which no longer
// wait on a filter state: the same operations per frame in the same order.
constexpr std::size_t CHUNK = StateVariableFilter::BELL_RUN;

// Per-channel arrays of a chunk.
template <class T, std::size_t C>
using Lanes = std::array<std::array<T, CHUNK>, C>;

// Copies of one filter of each channel (the filter has no default state).
template <std::size_t C, class Get>
std::array<StateVariableFilter, C> copies(const std::array<Channel, C>& channels, Get get) {
    return [&]<std::size_t... I>(std::index_sequence<I...>) {
        return std::array<StateVariableFilter, C>{get(channels[I])...};
    }(std::make_index_sequence<C>{});
}

// The detectors, mean squares and smoothed gains of C channels over a chunk:
// the sidechain samples into `band`, the gains into `gain`. The channels'
// recurrences step in one loop, so that their latency chains overlap, on
// local copies that stay in registers (the stores to `band` could otherwise
// alias them).
template <std::size_t C>
void detect_chunk(const DynamicEq& node, const std::array<Channel, C>& channels, const std::array<const float*, C>& x,
                  std::size_t n, Lanes<double, C>& band, Lanes<float, C>& gain) noexcept {
    Lanes<float, C> magnitude, root;
    std::array<StateVariableFilter, C> detector = copies(channels, [](const Channel& c) { return c.detector; });
    std::array<double, C> ms;
    for (std::size_t c = 0; c < C; ++c) ms[c] = channels[c].mean_square;
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t c = 0; c < C; ++c) {
            const double xd = static_cast<double>(x[c][i]);
            const StateVariableFilter::Output o = detector[c].tick(xd);
            const double b = detector[c].k * o.band;
            ms[c] = flush_subnormal(ms[c] + (b * b - ms[c]) * node.rms_coefficient);
            band[c][i] = b;
            magnitude[c][i] = static_cast<float>(std::fabs(b));
            root[c][i] = static_cast<float>(ms[c]);
            if (xd == 0.0) detector[c].flush_denormals();
        }
    }
    for (std::size_t c = 0; c < C; ++c) {
        channels[c].detector = detector[c];
        channels[c].mean_square = ms[c];
    }

    const bool active = node.parameters[RANGE] != 0.0 && node.slope != 0.0f;
    const GoalTerms terms = goal_terms(node);
    for (std::size_t c = 0; c < C; ++c) {
        if (active) {
            // Whole chunks, so that the loops vectorise; the lanes past n are unused.
            std::fill(magnitude[c].begin() + static_cast<std::ptrdiff_t>(n), magnitude[c].end(), 0.0f);
            std::fill(root[c].begin() + static_cast<std::ptrdiff_t>(n), root[c].end(), 0.0f);
            square_roots(root[c]);
            for (std::size_t i = 0; i < CHUNK; ++i) gain[c][i] = gain_goal(terms, magnitude[c][i], root[c][i]);
        } else {
            std::fill(gain[c].begin(), gain[c].begin() + static_cast<std::ptrdiff_t>(n), 0.0f);
        }
    }

    std::array<float, C> g;
    for (std::size_t c = 0; c < C; ++c) g[c] = channels[c].dynamic_gain;
    const float release = node.release_coefficient;
    const float attack = node.attack_coefficient;
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t c = 0; c < C; ++c) {
            const float goal = gain[c][i];
            const float rate = goal <= g[c] ? release : attack;
            g[c] = flush_subnormal(g[c] + (goal - g[c]) * rate);
            gain[c][i] = g[c];
        }
    }
    for (std::size_t c = 0; c < C; ++c) channels[c].dynamic_gain = g[c];
}

// The bells of C channels over a chunk, in place, from their gains and each
// frame's louder gain of the pair; the ticks step together as in detect_chunk.
template <std::size_t C>
void equalise_chunk(const DynamicEq& node, const std::array<Channel, C>& channels, const std::array<float*, C>& x,
                    std::size_t n, const Lanes<double, C>& band, const Lanes<float, C>& gain,
                    const std::array<float, CHUNK>& loudest) noexcept {
    const Values& v = node.parameters;
    const double range = std::fabs(v[RANGE]);
    std::array<StateVariableFilter::BellRun, C> design;
    for (std::size_t c = 0; c < C; ++c) {
        std::array<double, CHUNK> bell_gain{};
        for (std::size_t i = 0; i < n; ++i) {
            const double own = static_cast<double>(gain[c][i]);
            const double linked = own + (static_cast<double>(loudest[i]) - own) * v[STEREO_LINK];
            bell_gain[i] = v[STATIC_GAIN] + std::copysign(nan_min(linked, range), v[RANGE]);
        }
        channels[c].bell.set_bell_run(v[FREQUENCY], v[Q], bell_gain, n, design[c], node.wide_passes);
    }
    std::array<StateVariableFilter, C> bell = copies(channels, [](const Channel& c) { return c.bell; });
    const double listen = v[LISTEN];
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t c = 0; c < C; ++c) {
            const StateVariableFilter::BellRun& d = design[c];
            const double xd = static_cast<double>(x[c][i]);
            const StateVariableFilter::Output o = bell[c].tick_with(xd, d.a1[i], d.a2[i], d.a3[i]);
            const double y = xd + d.mix[i] * d.k[i] * o.band;  // bell(), with this frame's damping
            if (xd == 0.0) bell[c].flush_denormals();
            x[c][i] = static_cast<float>(y + (band[c][i] - y) * listen);
        }
    }
    for (std::size_t c = 0; c < C; ++c) {
        channels[c].bell.ic1 = bell[c].ic1;
        channels[c].bell.ic2 = bell[c].ic2;
    }
}

// One chunk of C channels in place: detectors, gains, the louder gain of
// each frame and the bells.
template <std::size_t C>
void dynamic_eq_chunk(const DynamicEq& node, const std::array<Channel, C>& channels, const std::array<float*, C>& x,
                      std::size_t n) noexcept {
    Lanes<double, C> band;
    Lanes<float, C> gain;
    std::array<float, CHUNK> loudest;
    std::array<const float*, C> in;
    for (std::size_t c = 0; c < C; ++c) in[c] = x[c];
    detect_chunk<C>(node, channels, in, n, band, gain);
    // A mono chunk stands for equal channels: the right's gain would equal the left's.
    for (std::size_t i = 0; i < n; ++i) loudest[i] = nan_max(gain[0][i], gain[C - 1][i]);
    equalise_chunk<C>(node, channels, x, n, band, gain, loudest);
}

#if defined(__x86_64__) || defined(__i386__)
// dynamic_eq_chunk with what it calls in this file compiled for AVX2: the
// fixed-count passes take wider lanes, the same operations lane for lane.
template <std::size_t C>
[[gnu::target("avx2"), gnu::flatten]] void dynamic_eq_chunk_avx2(const DynamicEq& node,
                                                                 const std::array<Channel, C>& channels,
                                                                 const std::array<float*, C>& x,
                                                                 std::size_t n) noexcept {
    dynamic_eq_chunk<C>(node, channels, x, n);
}
#endif

template <std::size_t C>
void run_dynamic_eq_chunks(const DynamicEq& node, const std::array<Channel, C>& channels, std::array<float*, C> x,
                           std::size_t frames) noexcept {
    for (std::size_t at = 0; at < frames; at += CHUNK) {
        const std::size_t n = std::min(CHUNK, frames - at);
#if defined(__x86_64__) || defined(__i386__)
        if (node.wide_passes) {
            dynamic_eq_chunk_avx2<C>(node, channels, x, n);
        } else {
            dynamic_eq_chunk<C>(node, channels, x, n);
        }
#else
        dynamic_eq_chunk<C>(node, channels, x, n);
#endif
        for (float*& p : x) p += n;
    }
}

}  // namespace

void process_dynamic_eq_mono_block(DynamicEq& node, std::span<float> samples) noexcept {
    const std::array<Channel, 1> c{
        Channel{node.detector_left, node.bell_left, node.mean_square_left, node.dynamic_gain_left}};
    run_dynamic_eq_chunks<1>(node, c, {samples.data()}, samples.size());
}

void process_dynamic_eq_block(DynamicEq& node, float* left, float* right, std::size_t frames) noexcept {
    const std::array<Channel, 2> c{
        Channel{node.detector_left, node.bell_left, node.mean_square_left, node.dynamic_gain_left},
        Channel{node.detector_right, node.bell_right, node.mean_square_right, node.dynamic_gain_right}};
    run_dynamic_eq_chunks<2>(node, c, {left, right}, frames);
}

bool use_wide_dynamic_eq_passes(DynamicEq& node, bool wide) noexcept {
    node.wide_passes = wide && cpu_has_avx2();
    return node.wide_passes == wide;
}

void mirror_dynamic_eq_channels(DynamicEq& node) noexcept {
    node.detector_right = node.detector_left;
    node.bell_right = node.bell_left;
    node.mean_square_right = node.mean_square_left;
    node.dynamic_gain_right = node.dynamic_gain_left;
}

void reset_dynamic_eq(DynamicEq& node) {
    for (StateVariableFilter* f : {&node.detector_left, &node.detector_right, &node.bell_left, &node.bell_right}) {
        f->ic1 = 0.0;
        f->ic2 = 0.0;
    }
    node.mean_square_left = 0.0;
    node.mean_square_right = 0.0;
    node.dynamic_gain_left = 0.0f;
    node.dynamic_gain_right = 0.0f;
}

std::pair<float, float> dynamic_eq_curve_points(float sample_rate, const DynamicEqBand& band, double frequency_hz) {
    const float rate = clamp_sample_rate(sample_rate);
    const double f = static_cast<double>(band.frequency_hz);
    const double q = static_cast<double>(band.q);
    const double gain = static_cast<double>(band.static_gain_db);
    const double dynamic = gain + static_cast<double>(band.dynamic_range_db);
    return {static_cast<float>(bell_response_db(rate, f, q, gain, frequency_hz)),
            static_cast<float>(bell_response_db(rate, f, q, dynamic, frequency_hz))};
}

}  // namespace fx_core
