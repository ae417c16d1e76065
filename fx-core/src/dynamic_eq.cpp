#include "fx_core/dynamic_eq.hpp"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <limits>

#include "fx_core/numeric.hpp"

namespace fx_core {
namespace {

using Values = std::array<double, DYNAMIC_EQ_VALUE_COUNT>;

enum Row : std::size_t {
    FREQUENCY, Q, STATIC_GAIN, RANGE, THRESHOLD, RATIO, KNEE, ATTACK, RELEASE, BLEND, RMS_TIME, STEREO_LINK, LISTEN,
};

// The graph always passes the full row set; another length is a programming
// error, and rows it lacks keep `base`.
Values checked_values(std::span<const double> values, const Values& base) {
    assert(values.size() == DYNAMIC_EQ_VALUE_COUNT && "dynamic EQ descriptor shape");
    return values_over(values, base);
}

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

// Soft-knee gain computer in f32: the dB the band should move, ≤ |range|.
float gain_goal(const DynamicEq& node, double band, double mean_square) {
    const Values& v = node.parameters;
    const float range = static_cast<float>(std::fabs(v[RANGE]));
    const float blend = static_cast<float>(v[BLEND]);
    const float magnitude = static_cast<float>(std::fabs(band));
    float level = blend == 0.0f ? magnitude
                                : magnitude + (std::sqrt(static_cast<float>(mean_square)) - magnitude) * blend;
    level = nan_max(level, 1e-6f);
    const float over = 20.0f * std::log10(level) - static_cast<float>(v[THRESHOLD]);
    const float knee = static_cast<float>(v[KNEE]);
    float g;
    if (v[KNEE] <= 0x1p-150 || std::fabs(over) >= knee / 2.0f) {
        g = over > 0.0f ? over * node.slope : 0.0f;
    } else {
        const float t = over + knee / 2.0f;
        g = node.slope * (t * t) / (2.0f * knee);
    }
    return nan_min(range, g);  // a NaN goal gives the full range
}

// Detector side of one channel: returns the sidechain sample.
double detect(const DynamicEq& node, Channel c, double x) {
    const StateVariableFilter::Output o = c.detector.tick(x);
    const double b = c.detector.k * o.band;
    c.mean_square = flush_subnormal(c.mean_square + (b * b - c.mean_square) * node.rms_coefficient);
    const float goal = node.parameters[RANGE] != 0.0 && node.slope != 0.0f ? gain_goal(node, b, c.mean_square) : 0.0f;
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
    // NaN never compares equal, so the first update applies every row.
    node.parameters.fill(std::numeric_limits<double>::quiet_NaN());
    update_dynamic_eq(node, checked_values(values, default_values()));
    return node;
}

void update_dynamic_eq(DynamicEq& node, std::span<const double> values) {
    const Values v = checked_values(values, node.parameters);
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

void process_dynamic_eq_mono_block(DynamicEq& node, std::span<float> samples) noexcept {
    // Each recurrence runs over a chunk on its own, and the per-frame gain
    // computer and bell design between them, which no longer wait on a
    // filter state: the same operations per frame in the same order.
    constexpr std::size_t CHUNK = 64;
    const Values& v = node.parameters;
    const bool active = v[RANGE] != 0.0 && node.slope != 0.0f;
    const double range = std::fabs(v[RANGE]);
    StateVariableFilter& detector = node.detector_left;
    StateVariableFilter& bell = node.bell_left;
    for (std::size_t at = 0; at < samples.size(); at += CHUNK) {
        const std::size_t n = std::min(CHUNK, samples.size() - at);
        float* x = samples.data() + at;
        std::array<double, CHUNK> band{}, mean_square{}, mix{}, a1{}, a2{}, a3{}, k{};
        std::array<float, CHUNK> gain{};

        double ms = node.mean_square_left;
        for (std::size_t i = 0; i < n; ++i) {
            const double xd = static_cast<double>(x[i]);
            const StateVariableFilter::Output o = detector.tick(xd);
            const double b = detector.k * o.band;
            ms = flush_subnormal(ms + (b * b - ms) * node.rms_coefficient);
            band[i] = b;
            mean_square[i] = ms;
            if (xd == 0.0) detector.flush_denormals();
        }
        node.mean_square_left = ms;

        for (std::size_t i = 0; i < n; ++i) gain[i] = active ? gain_goal(node, band[i], mean_square[i]) : 0.0f;
        float g = node.dynamic_gain_left;
        for (std::size_t i = 0; i < n; ++i) {
            const float goal = gain[i];
            const float rate = goal <= g ? node.release_coefficient : node.attack_coefficient;
            g = flush_subnormal(g + (goal - g) * rate);
            gain[i] = g;
        }
        node.dynamic_gain_left = g;

        for (std::size_t i = 0; i < n; ++i) {
            const double own = static_cast<double>(gain[i]);
            // The right channel's gain would equal the left's.
            const double loudest = static_cast<double>(nan_max(gain[i], gain[i]));
            const double linked = own + (loudest - own) * v[STEREO_LINK];
            const double signed_gain = std::copysign(nan_min(linked, range), v[RANGE]);
            mix[i] = bell.set_bell(v[FREQUENCY], v[Q], v[STATIC_GAIN] + signed_gain);
            a1[i] = bell.a1;
            a2[i] = bell.a2;
            a3[i] = bell.a3;
            k[i] = bell.k;
        }
        // The bell's coefficients end as the last frame's design left them.
        for (std::size_t i = 0; i < n; ++i) {
            const double xd = static_cast<double>(x[i]);
            bell.a1 = a1[i];
            bell.a2 = a2[i];
            bell.a3 = a3[i];
            bell.k = k[i];
            const StateVariableFilter::Output o = bell.tick(xd);
            const double y = bell.bell(xd, o, mix[i]);
            if (xd == 0.0) bell.flush_denormals();
            x[i] = static_cast<float>(y + (band[i] - y) * v[LISTEN]);
        }
    }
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
