#include "fx_core/envelope_filter.hpp"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "fx_core/numeric.hpp"

namespace fx_core {
namespace {

using Values = std::array<double, ENVELOPE_FILTER_VALUE_COUNT>;

enum Row : std::size_t {
    BASE_CUTOFF, SPAN, RESONANCE, DRY_WET, MORPH, DIRECTION, PROTECTION, WET_TRIM, SENSITIVITY, ATTACK, RELEASE,
    SHAPE, STEREO_LINK, SIDECHAIN_LOW_CUT, SIDECHAIN_HIGH_CUT, BLEND, RMS_TIME, LISTEN,
};

// The graph always passes the full row set; another length is a programming
// error, and rows it lacks keep `base`.
Values checked_values(std::span<const double> values, const Values& base) {
    assert(values.size() == ENVELOPE_FILTER_VALUE_COUNT && "envelope filter descriptor shape");
    return values_over(values, base);
}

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
}

void set_protection(EnvelopeFilter& node, double frequency_hz) {
    node.protection_left.set(frequency_hz, BUTTERWORTH_Q);
    node.protection_right.set(frequency_hz, BUTTERWORTH_Q);
}

void detect(EnvelopeDetector& d, double s, const EnvelopeFilter& node, double blend) {
    d.peak = nan_max(std::fabs(s), d.peak * node.peak_decay);
    d.mean_square += (s * s - d.mean_square) * node.rms_coefficient;
    const double level = d.peak + (std::sqrt(nan_max(d.mean_square, 0.0)) - d.peak) * blend;
    d.envelope += (level - d.envelope) * (d.envelope < level ? node.attack_coefficient : node.release_coefficient);
    if (d.envelope < 1e-15) d.envelope = 0.0;
    if (d.peak < 1e-15) d.peak = 0.0;
    if (d.mean_square < 1e-30) d.mean_square = 0.0;
}

double cutoff_for(const EnvelopeFilter& node, double e, double loudest, double direction) {
    const Values& v = node.parameters;
    const double linked = e + (loudest - e) * v[STEREO_LINK];
    const double n = linked / (node.sensitivity + linked);
    const double shaped = n + (n * n * (3.0 - 2.0 * n) - n) * v[SHAPE];
    const double p = shaped + (1.0 - 2.0 * shaped) * direction;
    return node.sweep_low * std::pow(node.sweep_high / node.sweep_low, p);
}

struct ChannelFilters {
    StateVariableFilter& sweep;
    StateVariableFilter& protection;
};

double filter_channel(const EnvelopeFilter& node, ChannelFilters f, double x, double s, double cutoff,
                      double protection_amount, double listen) {
    const Values& v = node.parameters;
    f.sweep.set(cutoff, v[RESONANCE]);
    const StateVariableFilter::Output o = f.sweep.tick(x);
    f.sweep.flush_denormals();
    const double k = f.sweep.k;
    const double kb = k * o.band;
    const double m = v[MORPH];
    const double wet = kb + ((m < 0.0 ? o.low : f.sweep.high(x, o)) - kb) * std::fabs(m);
    const double d = wet * node.wet_trim - x;

    const StateVariableFilter::Output od = f.protection.tick(d);
    f.protection.flush_denormals();
    const double protected_d = d + (f.protection.high(d, od) - d) * protection_amount;

    if (v[DRY_WET] == 0.0 && listen == 0.0) return x;
    double y = x + v[DRY_WET] * protected_d;
    y = y + (s - y) * listen;
    return y;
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
    const Values v = checked_values(values, default_values());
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
        CutFilterPair(rate),
    };
    node.sample_rate = sample_rate;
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
    const Values v = checked_values(values, node.parameters);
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
        const double cutoff = cutoff_for(node, e, nan_max(e, e), direction);
        node.live_cutoff_left = static_cast<float>(cutoff);
        node.live_cutoff_right = node.live_cutoff_left;
        const double protection_amount = nan_min(1.0, v[PROTECTION] / 20.0);
        const double y =
            filter_channel(node, {node.sweep_left, node.protection_left}, xl, s.left, cutoff, protection_amount, listen);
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

    const double cutoff_left = cutoff_for(node, node.detector_left.envelope, loudest, direction);
    const double cutoff_right = cutoff_for(node, node.detector_right.envelope, loudest, direction);
    node.live_cutoff_left = static_cast<float>(cutoff_left);
    node.live_cutoff_right = static_cast<float>(cutoff_right);

    // 0 Hz switches the protection off; from 20 Hz up it is fully in.
    const double protection_amount = nan_min(1.0, v[PROTECTION] / 20.0);
    const double yl = filter_channel(node, {node.sweep_left, node.protection_left}, xl, s.left, cutoff_left,
                                     protection_amount, listen);
    const double yr = filter_channel(node, {node.sweep_right, node.protection_right}, xr, s.right, cutoff_right,
                                     protection_amount, listen);
    return {static_cast<float>(yl), static_cast<float>(yr)};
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
