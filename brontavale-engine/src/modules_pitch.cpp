#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "bv_engine/modules.hpp"

namespace bv_engine {

namespace {

// One frame's move of an engine crossfade position toward its end.
double crossfade_step(double position, double step, bool studio) noexcept {
    return std::clamp(studio ? position + step : position - step, 0.0, 1.0);
}

}  // namespace

// ---------------------------------------------------------------------------
// Octave

OctaveModule::OctaveModule(float sample_rate)
    : shifter(sample_rate),
      graph(fx_core::build_octave_graph(sample_rate, fx_core::NodeKind::of(fx_core::NodeKindTag::Octave),
                                        fx_core::OCTAVE_DESCRIPTORS)),
      step(1.0 / (0.006 * static_cast<double>(sample_rate))) {
    shifter.set_shift(shift);
}

void OctaveModule::apply(ControlValues values, const ModuleSpec& spec) noexcept {
    const ControlReader<ModuleKind::Octave> controls{values, spec};
    mix = std::clamp(controls.read<"mix">(), 0.0f, 1.0f);
    const float wanted = fx_core::round_half_away(controls.read<"range">()) == 1.0f ? -24.0f : -12.0f;
    if (std::fabs(wanted - shift) > 0.01f) {
        shift = wanted;
        shifter.set_shift(shift);
    }
    (void)fx_core::push_controls(graph, controls.raw_from<15, "dry">());

    const bool next = controls.read<"engine">() >= 0.5f;
    // The engine faded in starts from silence rather than from a stale buffer.
    if (studio && !next && position == 1.0) shifter.reset();
    if (!studio && next && position == 0.0) fx_core::reset_graph(graph.runtime, false);
    studio = next;
}

std::pair<float, float> OctaveModule::frame(float left, float right, bool mono) noexcept {
    position = crossfade_step(position, step, studio);
    if (position == 1.0) return fx_core::process_graph_block(graph.runtime, left, right);
    const float y = classic(mono ? left : (left + right) / 2.0f);
    if (position == 0.0) return {y, y};
    const auto [gl, gr] = fx_core::process_graph_block(graph.runtime, left, right);
    const float p = static_cast<float>(position);
    return {y + (gl - y) * p, y + (gr - y) * p};
}

float OctaveModule::classic(float y) noexcept { return mix > 0.0f ? y + mix * shifter.process(y) : y; }

void OctaveModule::classic_block(std::span<float> samples) noexcept {
    if (!(mix > 0.0f)) return;
    std::array<float, 256> shifted;
    for (std::size_t start = 0; start < samples.size(); start += shifted.size()) {
        const std::span<float> y = samples.subspan(start, std::min(shifted.size(), samples.size() - start));
        std::copy(y.begin(), y.end(), shifted.begin());
        shifter.process(std::span(shifted).first(y.size()));
        for (std::size_t i = 0; i < y.size(); ++i) y[i] = y[i] + mix * shifted[i];
    }
}

void OctaveModule::process_mono(std::span<float> samples) noexcept {
    // Settled on the classic engine the crossfade stays at 0 and the graph is idle.
    if (!studio && position == 0.0) {
        classic_block(samples);
        return;
    }
    // Settled on the studio engine the block goes to the graph's node directly.
    if (studio && position == 1.0) {
        fx_core::process_single_effect_mono(graph, samples);
        return;
    }
    for (float& x : samples) x = frame(x, x, true).first;
}

void OctaveModule::process_stereo(std::span<float> left, std::span<float> right) noexcept {
    const std::size_t n = std::min(left.size(), right.size());
    if (!studio && position == 0.0) {
        for (std::size_t i = 0; i < n; ++i) left[i] = (left[i] + right[i]) / 2.0f;
        classic_block(left.first(n));
        std::copy_n(left.begin(), n, right.begin());
        return;
    }
    if (studio && position == 1.0) {
        fx_core::process_single_effect_stereo(graph, left.first(n), right.first(n));
        return;
    }
    for (std::size_t i = 0; i < n; ++i) {
        const auto [l, r] = frame(left[i], right[i], false);
        left[i] = l;
        right[i] = r;
    }
}

Readout OctaveModule::readout_a() const noexcept {
    if (!studio) return {0.0f, 0.0f};
    return fx_core::octave_readout(graph.runtime);
}

void OctaveModule::reset() noexcept {
    shifter.reset();
    fx_core::reset_graph(graph.runtime, false);
    position = studio ? 1.0 : 0.0;
}

// ---------------------------------------------------------------------------
// Envelope

EnvelopeModule::EnvelopeModule(float sample_rate)
    : graph(fx_core::build_envelope_graph(sample_rate, fx_core::NodeKind::of(fx_core::NodeKindTag::EnvelopeFilter),
                                          fx_core::ENVELOPE_FILTER_DESCRIPTORS)),
      rate(std::max(static_cast<double>(sample_rate), 8000.0)),
      decay_coefficient(std::exp(-1.0 / (0.21 * rate))),
      attack_coefficient(std::exp(-1.0 / (0.0035 * rate))),
      step(1.0 / (0.009 * static_cast<double>(sample_rate))) {}

void EnvelopeModule::apply(ControlValues values, const ModuleSpec& spec) noexcept {
    const ControlReader<ModuleKind::Envelope> controls{values, spec};
    const double s = std::clamp(static_cast<double>(controls.read<"sens">()), -40.0, 0.0);
    sensitivity_gain = std::pow(10.0, -s / 20.0);
    resonance = std::clamp(static_cast<double>(controls.read<"res">()), 0.12, 0.94);
    range = std::clamp(static_cast<double>(controls.read<"range">()), 220.0, 3200.0);
    const double decay_ms = std::clamp(static_cast<double>(controls.read<"decay">()), 40.0, 900.0);
    decay_coefficient = std::exp(-1.0 / (0.001 * decay_ms * rate));
    mix = std::clamp(static_cast<double>(controls.read<"mix">()), 0.0, 1.0);
    sweep_down = controls.read<"mode">() >= 0.5f;

    const bool changed = fx_core::push_controls(graph, controls.raw_from<18, "base">());
    const bool next = controls.read<"engine">() >= 0.5f;
    const bool to_classic_from_studio = studio && !next && position == 1.0;
    if (changed && !processed) {
        // Nothing has played yet: the graph starts at its new values.
        fx_core::reset_graph(graph.runtime, false);
        if (to_classic_from_studio) clear_classic();
    } else {
        if (!studio && next && position == 0.0) fx_core::reset_graph(graph.runtime, false);
        if (to_classic_from_studio) clear_classic();
    }
    studio = next;
    if (!processed) position = studio ? 1.0 : 0.0;
}

EnvelopeModule::Shape EnvelopeModule::shape() const noexcept {
    const double highest = std::max(std::min(0.42 * rate, 4800.0), 195.0);
    const double top = std::max(range + 115.0, 195.0);
    return {1.0 / (6.5 * resonance + 0.7), std::min(highest, top) / 115.0, 0.55 + 0.35 * resonance};
}

double EnvelopeModule::sweep(double x) noexcept {
    const double u = std::min(std::fabs(x) * sensitivity_gain, 2.5);
    envelope = u + (envelope - u) * (envelope < u ? attack_coefficient : decay_coefficient);
    double v = std::clamp(envelope / (0.65 * envelope + 1.0), 0.0, 1.0);
    v = v * v * (3.0 - 2.0 * v);
    if (sweep_down) v = 1.0 - v;
    return v;
}

double EnvelopeModule::integrator_gain(double v, const Shape& s) const noexcept {
    const double cutoff = 115.0 * std::pow(s.ratio, v);
    return std::clamp(std::tan(std::numbers::pi * cutoff / rate), 0.002, 2.5);
}

EnvelopeModule::Taps EnvelopeModule::filter(double x, double a, const Shape& s) noexcept {
    const double b = 1.0 / (1.0 + a * (a + s.damping));
    const double bp = b * (s1 + a * (x - s2));
    const double lp = s2 + a * bp;
    s2 = 2.0 * lp - s2;
    s1 = 2.0 * bp - s1;
    if (std::fabs(s2) < 1e-20) s2 = 0.0;
    if (std::fabs(s1) < 1e-20) s1 = 0.0;
    return {bp, lp};
}

double EnvelopeModule::shaped(double x, Taps t, const Shape& s) const noexcept {
    const double y = std::tanh(s.band_weight * t.band + 0.68 * t.low);
    return x + (y - x) * mix;
}

double EnvelopeModule::classic(double x, const Shape& s) noexcept {
    return shaped(x, filter(x, integrator_gain(sweep(x), s), s), s);
}

void EnvelopeModule::classic_block(std::span<float> samples, const Shape& s) noexcept {
    // Each recurrence (envelope, filter) runs over a chunk in turn, so the
    // per-sample coefficient and output maths between them stand apart.
    constexpr std::size_t CHUNK = 64;
    std::array<double, CHUNK> gain;
    std::array<Taps, CHUNK> taps;
    for (std::size_t start = 0; start < samples.size(); start += CHUNK) {
        const std::span<float> x = samples.subspan(start, std::min(CHUNK, samples.size() - start));
        for (std::size_t i = 0; i < x.size(); ++i) gain[i] = sweep(static_cast<double>(x[i]));
        for (std::size_t i = 0; i < x.size(); ++i) gain[i] = integrator_gain(gain[i], s);
        for (std::size_t i = 0; i < x.size(); ++i) taps[i] = filter(static_cast<double>(x[i]), gain[i], s);
        for (std::size_t i = 0; i < x.size(); ++i) {
            x[i] = static_cast<float>(shaped(static_cast<double>(x[i]), taps[i], s));
        }
    }
}

void EnvelopeModule::clear_classic() noexcept {
    envelope = 0.0;
    s1 = 0.0;
    s2 = 0.0;
}

std::pair<float, float> EnvelopeModule::frame(float left, float right, bool mono, const Shape& s) noexcept {
    position = crossfade_step(position, step, studio);
    if (position == 1.0) return fx_core::process_graph_block(graph.runtime, left, right);
    const float in = mono ? left : (left + right) / 2.0f;
    const float y = static_cast<float>(classic(static_cast<double>(in), s));
    if (position == 0.0) return {y, y};
    const auto [gl, gr] = fx_core::process_graph_block(graph.runtime, left, right);
    const float p = static_cast<float>(position);
    return {y + (gl - y) * p, y + (gr - y) * p};
}

void EnvelopeModule::process_mono(std::span<float> samples) noexcept {
    if (samples.empty()) return;
    processed = true;
    const Shape s = shape();
    if (!studio && position == 0.0) {
        classic_block(samples, s);
        return;
    }
    if (studio && position == 1.0) {
        fx_core::process_single_effect_mono(graph, samples);
        return;
    }
    for (float& x : samples) x = frame(x, x, true, s).first;
}

void EnvelopeModule::process_stereo(std::span<float> left, std::span<float> right) noexcept {
    const std::size_t n = std::min(left.size(), right.size());
    if (n == 0) return;
    processed = true;
    const Shape s = shape();
    if (!studio && position == 0.0) {
        for (std::size_t i = 0; i < n; ++i) left[i] = (left[i] + right[i]) / 2.0f;
        classic_block(left.first(n), s);
        std::copy_n(left.begin(), n, right.begin());
        return;
    }
    if (studio && position == 1.0) {
        fx_core::process_single_effect_stereo(graph, left.first(n), right.first(n));
        return;
    }
    for (std::size_t i = 0; i < n; ++i) {
        const auto [l, r] = frame(left[i], right[i], false, s);
        left[i] = l;
        right[i] = r;
    }
}

Readout EnvelopeModule::readout_b() const noexcept {
    if (!studio) return {0.0f, 0.0f};
    return fx_core::envelope_readout(graph.runtime);
}

void EnvelopeModule::reset() noexcept {
    clear_classic();
    fx_core::reset_graph(graph.runtime, false);
    processed = false;
    position = studio ? 1.0 : 0.0;
}

}  // namespace bv_engine
