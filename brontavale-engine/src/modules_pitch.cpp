/*
 * Runs an octave-down effect and an envelope-driven filter, each with a classic engine working on
 * a mono sum and a studio engine that is an fx_core effect graph taking both channels. apply turns
 * control values into settings and chooses the engine; the process methods then move position
 * toward 0 for classic or 1 for studio. Settled at an end, a block goes whole to that engine,
 * while during a fade frame runs both and blends them. An engine left idle goes stale, so apply
 * clears it before it fades in again.
 */
#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "bv_engine/modules.hpp"
#include "fx_core/cpu_features.hpp"
#include "fx_core/fast_math.hpp"

namespace bv_engine {

namespace {

// One frame's move of an engine crossfade position toward its end.
double crossfade_step(double position, double step, bool studio) noexcept {
    // The clamp lands exactly on 0.0 or 1.0 even when the last step overshoots, and the callers
    // depend on that: they compare position with == to tell a settled engine from a fade.
    return std::clamp(studio ? position + step : position - step, 0.0, 1.0);
}

// The graph's frames run here, outside its block calls: channels that
// differ leave its node's channels apart.
template <std::size_t N>
void forget_mirroring(fx_core::SingleEffectGraph<N>& graph, float left, float right) noexcept {
    if (!fx_core::bits_equal(left, right)) graph.mirrored = false;
}

}  // namespace

// ---------------------------------------------------------------------------
// Octave

OctaveModule::OctaveModule(float sample_rate)
    : shifter(sample_rate),
      graph(fx_core::build_octave_graph(sample_rate, fx_core::NodeKind::of(fx_core::NodeKindTag::Octave),
                                        fx_core::OCTAVE_DESCRIPTORS)),
      step(1.0 / (0.006 * static_cast<double>(sample_rate))) {
    // apply sends a shift only when it differs from the stored one, so the initial value has to be
    // sent here.
    shifter.set_shift(shift);
}

void OctaveModule::apply(ControlValues values, const ModuleSpec& spec) noexcept {
    const ControlReader<ModuleKind::Octave> controls{values, spec};
    mix = std::clamp(controls.read<"mix">(), 0.0f, 1.0f);
    // Index 1 selects the -24 shift and other values, NaN included, give -12: 0.6 rounds to 1 and
    // gives -24, while 0.4 rounds to 0 and gives -12.
    const float wanted = fx_core::round_half_away(controls.read<"range">()) == 1.0f ? -24.0f : -12.0f;
    if (std::fabs(wanted - shift) > 0.01f) {
        shift = wanted;
        shifter.set_shift(shift);
    }
    (void)fx_core::push_controls(graph, controls.raw_from<15, "dry">());

    const bool next = controls.read<"engine">() >= 0.5f;
    // The engine faded in starts from silence rather than from a stale buffer.
    if (studio && !next && position == 1.0) shifter.reset();
    // Both resets need a settled position. In the middle of a fade both engines are in use, so a
    // reversal there keeps their state and just turns the fade round.
    if (!studio && next && position == 0.0) fx_core::reset_single_effect(graph);
    studio = next;
}

// Advances the fade by one sample, then runs only the engines that contribute. At 48 kHz step is
// 1/288, so a full fade takes about 6 ms. Because position moves first, the frame that reaches an
// end already plays that engine alone.
std::pair<float, float> OctaveModule::frame(float left, float right, bool mono) noexcept {
    position = crossfade_step(position, step, studio);
    if (position != 0.0) forget_mirroring(graph, left, right);
    if (position == 1.0) return fx_core::process_graph_block(graph.runtime, left, right);
    const float y = classic(mono ? left : (left + right) / 2.0f);
    if (position == 0.0) return {y, y};
    const auto [gl, gr] = fx_core::process_graph_block(graph.runtime, left, right);
    const float p = static_cast<float>(position);
    return {y + (gl - y) * p, y + (gr - y) * p};
}

float OctaveModule::classic(float y) noexcept { return mix > 0.0f ? y + mix * shifter.process(y) : y; }

void OctaveModule::classic_block(std::span<float> samples) noexcept {
    // Negated so that a NaN mix, which std::clamp lets through, also leaves the samples dry, as
    // classic does.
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
        // The classic engine is mono, so the sum is built in left, processed there and copied to
        // right; both channels come out identical.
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
    // apply flips studio at once, so the readout drops to zero as soon as classic is chosen, even
    // while the graph is still fading out.
    if (!studio) return {0.0f, 0.0f};
    return fx_core::octave_readout(graph.runtime);
}

void OctaveModule::reset() noexcept {
    shifter.reset();
    fx_core::reset_single_effect(graph);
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
      step(1.0 / (0.009 * static_cast<double>(sample_rate))),
      pass_width(fx_core::cpu_has_avx512f() ? PassWidth::Avx512
                 : fx_core::cpu_has_avx2()  ? PassWidth::Avx2
                                            : PassWidth::Sse) {}

void EnvelopeModule::apply(ControlValues values, const ModuleSpec& spec) noexcept {
    const ControlReader<ModuleKind::Envelope> controls{values, spec};
    const double s = std::clamp(static_cast<double>(controls.read<"sens">()), -40.0, 0.0);
    // The lower the setting, the larger the gain ahead of the follower: 0 dB gives 1, -20 dB gives
    // 10 and -40 dB gives 100.
    sensitivity_gain = std::pow(10.0, -s / 20.0);
    resonance = std::clamp(static_cast<double>(controls.read<"res">()), 0.12, 0.94);
    range = std::clamp(static_cast<double>(controls.read<"range">()), 220.0, 3200.0);
    const double decay_ms = std::clamp(static_cast<double>(controls.read<"decay">()), 40.0, 900.0);
    // Per-sample factor for an exponential fall with decay_ms as its time constant: 40 ms at 48
    // kHz is 1920 samples, after which about 37 percent of the distance to the target is left.
    decay_coefficient = std::exp(-1.0 / (0.001 * decay_ms * rate));
    mix = std::clamp(static_cast<double>(controls.read<"mix">()), 0.0, 1.0);
    sweep_down = controls.read<"mode">() >= 0.5f;

    const bool changed = fx_core::push_controls(graph, controls.raw_from<18, "base">());
    const bool next = controls.read<"engine">() >= 0.5f;
    // Taken before studio is overwritten below. The classic state has not been fed while position
    // sat at 1, so it has to be cleared before it is heard again.
    const bool to_classic_from_studio = studio && !next && position == 1.0;
    if (changed && !processed) {
        // Nothing has played yet: the graph starts at its new values.
        fx_core::reset_single_effect(graph);
        if (to_classic_from_studio) clear_classic();
    } else {
        if (!studio && next && position == 0.0) fx_core::reset_single_effect(graph);
        if (to_classic_from_studio) clear_classic();
    }
    studio = next;
    // Until the first non-empty block, choosing an engine moves position straight to its end, so
    // playback does not open with a fade.
    if (!processed) position = studio ? 1.0 : 0.0;
}

// Freezes the settings into constants for one block. With range at 1000 and a rate of 48 kHz the
// sweep tops out at 1115 Hz and log_ratio is ln(1115/115), about 2.27; resonance 0.5 gives a
// damping of 1/3.95, about 0.25, and a band weight of 0.725.
EnvelopeModule::Shape EnvelopeModule::shape() const noexcept {
    const double highest = std::max(std::min(0.42 * rate, 4800.0), 195.0);
    const double top = std::max(range + 115.0, 195.0);
    const double ratio = std::min(highest, top) / 115.0;
    return {1.0 / (6.5 * resonance + 0.7), std::log(ratio), 0.55 + 0.35 * resonance, rate, mix, sweep_down};
}

namespace {

using EnvelopeShape = EnvelopeModule::Shape;

// The classic filter's stateless steps, as selects so that their passes
// vectorise: the sweep position at envelope e, the integrator gain a at
// that position, the filter's b = 1/(1 + a·(a + k)), the shaped output.
[[gnu::always_inline]] inline double sweep_position(double e, const EnvelopeShape& s) noexcept {
    // Compresses the envelope, then eases it with a smoothstep: e = 1 gives q of about 0.61 and v
    // of about 0.66, or 0.34 when sweeping down. follow's limit of 2.5 keeps q near 0.95 at most.
    const double q = e / (0.65 * e + 1.0);
    double v = fx_core::select_double(q < 0.0, 0.0, fx_core::select_double(1.0 < q, 1.0, q));
    v = v * v * (3.0 - 2.0 * v);
    return fx_core::select_double(s.sweep_down, 1.0 - v, v);
}

// 115·ratio^v as e^(v·ln ratio), and its tan, by the bounded fast forms
// (relative errors 1e-11 and 1e-14, far inside the float output's rounding);
// ln ratio ≤ ln(4800/115), so the exponent stays inside exp_reduced's range
// (a NaN one is held to 0), and π·fc/rate ≤ 0.42π inside tan_approx_f64's.
// With the output tanh, the module's output stays within 6e-8 of the
// library calls' and at least 170 dB above the difference (ModuleError test).
[[gnu::always_inline]] inline double integrator_gain(double v, const EnvelopeShape& s) noexcept {
    const double y = v * s.log_ratio;
    const double cutoff = 115.0 * fx_core::exp_reduced(fx_core::select_double((y >= 0.0) & (y <= 40.0), y, 0.0));
    const double a = fx_core::tan_approx_f64(std::numbers::pi * cutoff / s.rate);
    // The limits do take effect at the extremes: 115 Hz at a rate of 192 kHz gives about 0.0019,
    // raised to 0.002, and 3315 Hz at 8 kHz gives about 3.6, cut to 2.5.
    return fx_core::select_double(a < 0.002, 0.002, fx_core::select_double(2.5 < a, 2.5, a));
}

[[gnu::always_inline]] inline double filter_gain(double a, const EnvelopeShape& s) noexcept {
    // Solves the filter's delay-free feedback in advance, so filter itself needs no division. a
    // and damping are positive, so the result lies between 0 and 1.
    return 1.0 / (1.0 + a * (a + s.damping));
}

[[gnu::always_inline]] inline double shaped(double x, double band, double low, const EnvelopeShape& s) noexcept {
    const double y = fx_core::tanh_approx_f64(s.band_weight * band + 0.68 * low);
    return x + (y - x) * s.mix;
}

// Envelope values to integrator gains in place, with the filter gains, over
// `lanes` (a multiple of sixteen), in groups of LANES: GCC's cost model at
// -O2 vectorises no loop that needs a scalar tail, nor one that needs a
// run-time alias check, and a group of fixed length is what takes it to
// 512-bit registers (two registers a group), where the target attribute
// alone leaves it at 256 bits.
template <std::size_t LANES>
[[gnu::always_inline]] inline void coefficients(const EnvelopeShape s, double* __restrict gain,
                                                double* __restrict damping, std::size_t lanes) noexcept {
    for (std::size_t g = 0; g < lanes / LANES; ++g) {
        for (std::size_t j = 0; j < LANES; ++j) {
            const std::size_t i = g * LANES + j;
            // gain comes in holding the envelope and is replaced by the integrator gain; the next
            // line relies on the replaced value, so the two cannot be swapped.
            gain[i] = integrator_gain(sweep_position(gain[i], s), s);
            damping[i] = filter_gain(gain[i], s);
        }
    }
}

template <std::size_t LANES>
[[gnu::always_inline]] inline void outputs(const EnvelopeShape s, const double* dry, const double* band,
                                           const double* low, float* __restrict out, std::size_t lanes) noexcept {
    for (std::size_t g = 0; g < lanes / LANES; ++g) {
        for (std::size_t j = 0; j < LANES; ++j) {
            const std::size_t i = g * LANES + j;
            out[i] = static_cast<float>(shaped(dry[i], band[i], low[i], s));
        }
    }
}

// The selects' 64-bit masks vectorise from SSE4.2 on; SSE2 runs the same
// steps one lane at a time. Every form gives the same bits.
void coefficients_sse(const EnvelopeShape& s, double* gain, double* damping, std::size_t lanes) noexcept {
    coefficients<8>(s, gain, damping, lanes);
}
[[gnu::target("avx2")]] void coefficients_avx2(const EnvelopeShape& s, double* gain, double* damping,
                                               std::size_t lanes) noexcept {
    coefficients<8>(s, gain, damping, lanes);
}
void outputs_sse(const EnvelopeShape& s, const double* dry, const double* band, const double* low, float* out,
                 std::size_t lanes) noexcept {
    outputs<8>(s, dry, band, low, out, lanes);
}
[[gnu::target("avx2")]] void outputs_avx2(const EnvelopeShape& s, const double* dry, const double* band,
                                          const double* low, float* out, std::size_t lanes) noexcept {
    outputs<8>(s, dry, band, low, out, lanes);
}
[[gnu::target("avx512f")]] void coefficients_avx512(const EnvelopeShape& s, double* gain, double* damping,
                                                    std::size_t lanes) noexcept {
    coefficients<16>(s, gain, damping, lanes);
}
[[gnu::target("avx512f")]] void outputs_avx512(const EnvelopeShape& s, const double* dry, const double* band,
                                               const double* low, float* out, std::size_t lanes) noexcept {
    outputs<16>(s, dry, band, low, out, lanes);
}

// Calls the variant for a width already checked against the processor by the constructor or
// use_pass_width. The target attributes let the variants use wider instructions than the rest of
// the build, so a width the processor lacks would stop on an illegal instruction.
void coefficients_as(EnvelopeModule::PassWidth width, const EnvelopeShape& s, double* gain, double* damping,
                     std::size_t lanes) noexcept {
    switch (width) {
        case EnvelopeModule::PassWidth::Avx512: coefficients_avx512(s, gain, damping, lanes); return;
        case EnvelopeModule::PassWidth::Avx2: coefficients_avx2(s, gain, damping, lanes); return;
        case EnvelopeModule::PassWidth::Sse: coefficients_sse(s, gain, damping, lanes); return;
    }
}

void outputs_as(EnvelopeModule::PassWidth width, const EnvelopeShape& s, const double* dry, const double* band,
                const double* low, float* out, std::size_t lanes) noexcept {
    switch (width) {
        case EnvelopeModule::PassWidth::Avx512: outputs_avx512(s, dry, band, low, out, lanes); return;
        case EnvelopeModule::PassWidth::Avx2: outputs_avx2(s, dry, band, low, out, lanes); return;
        case EnvelopeModule::PassWidth::Sse: outputs_sse(s, dry, band, low, out, lanes); return;
    }
}

}  // namespace

// A refused width returns false and leaves the current one in place.
bool EnvelopeModule::use_pass_width(PassWidth width) noexcept {
    if (width == PassWidth::Avx512 && !fx_core::cpu_has_avx512f()) return false;
    if (width == PassWidth::Avx2 && !fx_core::cpu_has_avx2()) return false;
    pass_width = width;
    return true;
}

// One-pole follower of the scaled absolute input, with separate rise and fall rates. With a gain
// of 10, an input of 0.1 gives a target u of 1; from 0 at 48 kHz the 3.5 ms attack moves the
// envelope to about 0.006 in one sample. It updates envelope, so it must see each sample once and
// in order.
[[gnu::always_inline]] inline double EnvelopeModule::follow(double x) noexcept {
    const double u = std::min(std::fabs(x) * sensitivity_gain, 2.5);
    envelope = u + (envelope - u) * (envelope < u ? attack_coefficient : decay_coefficient);
    return envelope;
}

// Trapezoidal state-variable filter step: a is the integrator gain and b the matching filter_gain.
// Both outputs come from the old s1 and s2, so the states are updated only afterwards, and bp
// comes first because lp uses it.
[[gnu::always_inline]] inline EnvelopeModule::Taps EnvelopeModule::filter(double x, double a, double b) noexcept {
    const double bp = b * (s1 + a * (x - s2));
    const double lp = s2 + a * bp;
    s2 = 2.0 * lp - s2;
    s1 = 2.0 * bp - s1;
    // A decaying tail is cut to zero before it reaches the denormal range, where arithmetic can be
    // much slower.
    if (std::fabs(s2) < 1e-20) s2 = 0.0;
    if (std::fabs(s1) < 1e-20) s1 = 0.0;
    return {bp, lp};
}

// One-sample form of classic_block, used by frame. Both work on the same envelope, s1 and s2, so
// the filter carries on without a jump when processing changes from one to the other.
double EnvelopeModule::classic(double x, const Shape& s) noexcept {
    const double a = integrator_gain(sweep_position(follow(x), s), s);
    const Taps t = filter(x, a, filter_gain(a, s));
    return shaped(x, t.band, t.low, s);
}

void EnvelopeModule::classic_block(std::span<float> samples, const Shape& s) noexcept {
    // The two recurrences (envelope, filter) are chains of their own: each
    // chunk's filter loop also follows the next chunk's envelope, so that
    // their latencies overlap. The stateless maths between them (sweep
    // position, coefficients, output shaper) runs over a chunk as passes that
    // vectorise, over whole groups of sixteen. The lanes past a chunk hold zeros
    // and are never stored.
    constexpr std::size_t CHUNK = 64;
    // Two sets of buffers take turns: while one chunk is filtered from one set, the envelope of
    // the next is written into the other.
    std::array<std::array<double, CHUNK>, 2> gain;
    std::array<std::array<double, CHUNK>, 2> dry;
    std::array<double, CHUNK> damping;
    std::array<double, CHUNK> band;
    std::array<double, CHUNK> low;
    std::array<float, CHUNK> out;
    const std::size_t total = samples.size();
    const auto chunk_at = [&](std::size_t start) { return start < total ? std::min(CHUNK, total - start) : 0; };
    std::size_t count = chunk_at(0);
    for (std::size_t i = 0; i < count; ++i) {
        dry[0][i] = static_cast<double>(samples[i]);
        gain[0][i] = follow(dry[0][i]);
    }
    for (std::size_t start = 0, at = 0; start < total; start += CHUNK, at ^= 1) {
        std::array<double, CHUNK>& g = gain[at];
        std::array<double, CHUNK>& d = dry[at];
        std::array<double, CHUNK>& next_gain = gain[at ^ 1];
        std::array<double, CHUNK>& next_dry = dry[at ^ 1];
        // Rounds up to a multiple of sixteen: 22 becomes 32 and 64 stays 64.
        const std::size_t lanes = (count + 15) & ~std::size_t{15};
        for (std::size_t i = count; i < lanes; ++i) d[i] = g[i] = 0.0;
        coefficients_as(pass_width, s, g.data(), damping.data(), lanes);
        const std::size_t next = chunk_at(start + CHUNK);
        // With no next chunk the pointer goes to the start of the block and is not read; adding
        // the offset could point beyond the samples.
        const float* next_in = next > 0 ? samples.data() + start + CHUNK : samples.data();
        const std::size_t both = std::min(count, next);
        for (std::size_t i = 0; i < both; ++i) {
            const Taps t = filter(d[i], g[i], damping[i]);
            band[i] = t.band;
            low[i] = t.low;
            next_dry[i] = static_cast<double>(next_in[i]);
            next_gain[i] = follow(next_dry[i]);
        }
        // Finishes the chunk when the next is shorter: in a block of 150 samples the second chunk
        // has 22 shared steps and 42 here.
        for (std::size_t i = both; i < count; ++i) {
            const Taps t = filter(d[i], g[i], damping[i]);
            band[i] = t.band;
            low[i] = t.low;
        }
        for (std::size_t i = both; i < next; ++i) {
            next_dry[i] = static_cast<double>(next_in[i]);
            next_gain[i] = follow(next_dry[i]);
        }
        for (std::size_t i = count; i < lanes; ++i) band[i] = low[i] = 0.0;
        outputs_as(pass_width, s, d.data(), band.data(), low.data(), out.data(), lanes);
        // The next chunk's input lies past this range and has already been read, so writing in
        // place does not disturb it.
        std::copy_n(out.begin(), count, samples.begin() + static_cast<std::ptrdiff_t>(start));
        count = next;
    }
}

void EnvelopeModule::clear_classic() noexcept {
    envelope = 0.0;
    s1 = 0.0;
    s2 = 0.0;
}

// Same fade logic as OctaveModule::frame, with step at 1/432 for 48 kHz, so about 9 ms. The caller
// works out s once per block.
std::pair<float, float> EnvelopeModule::frame(float left, float right, bool mono, const Shape& s) noexcept {
    position = crossfade_step(position, step, studio);
    if (position != 0.0) forget_mirroring(graph, left, right);
    if (position == 1.0) return fx_core::process_graph_block(graph.runtime, left, right);
    const float in = mono ? left : (left + right) / 2.0f;
    const float y = static_cast<float>(classic(static_cast<double>(in), s));
    if (position == 0.0) return {y, y};
    const auto [gl, gr] = fx_core::process_graph_block(graph.runtime, left, right);
    const float p = static_cast<float>(position);
    return {y + (gl - y) * p, y + (gr - y) * p};
}

void EnvelopeModule::process_mono(std::span<float> samples) noexcept {
    // An empty block returns before processed is set, so apply can still snap the engine and
    // restart the graph afterwards.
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
    fx_core::reset_single_effect(graph);
    // Back to the state before first playback: the next apply may again restart the graph and jump
    // to the chosen engine without a fade.
    processed = false;
    position = studio ? 1.0 : 0.0;
}

}  // namespace bv_engine
