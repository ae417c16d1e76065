#include "fx_core/distortion.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <limits>
#include <numbers>

#include "fx_core/fast_math.hpp"
#include "fx_core/numeric.hpp"

namespace fx_core {

namespace {

constexpr float PI_F = std::numbers::pi_v<float>;
constexpr float E_F = 2.7182817f;

// Clamp that lets NaN through, as the curves expect.

float smoothing_coefficient(float seconds, float rate) {
    const float n = seconds * rate;
    if (n <= 1.1920929e-7f) return 1.0f;
    return 1.0f - std::exp(-1.0f / n);
}

// flush_subnormal's bits with its rare path out of line: GCC turns the inline
// form into a select through the integer registers, which sat on the
// recurrences below; a call it cannot fold keeps a predicted branch.
[[gnu::cold, gnu::noinline]] float flushed_tiny(float x) noexcept { return x == 0.0f ? x : 0.0f; }

inline float flush_off_chain(float x) noexcept {
    if (std::fabs(x) < std::numeric_limits<float>::min()) [[unlikely]] return flushed_tiny(x);
    return x;
}

// Direct form I; a non-finite output clears the state and gives 0.
inline float biquad_step(const BiquadCoefficientsF32& c, BiquadStateF32& s, float v) {
    const float y = c.b0 * v + c.b1 * s.x1 + c.b2 * s.x2 - c.a1 * s.y1 - c.a2 * s.y2;
    if (!std::isfinite(y)) {
        s = {};
        return 0.0f;
    }
    s.x2 = s.x1;
    s.x1 = v;
    s.y2 = s.y1;
    s.y1 = flush_off_chain(y);
    return y;
}

inline float asymmetric_exp(float v) { return v >= 0.0f ? 1.0f - std::exp(-2.0f * v) : std::exp(1.4f * v) - 1.0f; }

inline float sign(float d) { return d < 0.0f ? -1.0f : 1.0f; }

std::uint8_t clamp_choice(std::uint8_t choice) { return choice > 2 ? 2 : choice; }

float drive_rate(float rate) {
    if (!std::isfinite(rate)) return 48000.0f;
    return rate < 8000.0f ? 8000.0f : rate;
}

// The anti-aliased tanh over raised-rate samples in place: the difference of
// ln cosh over the difference of its arguments, or the midpoint's tanh where
// two arguments lie too close. u and its antiderivative go over a piece in
// local arrays, slot 0 holding the previous sample's; the antiderivative and
// the quotients run in fixed groups of LANES, the form GCC vectorises here
// (lanes past the piece hold zeros and are dropped). Returns the last u.
// The drive's output stays within 5e-4 of the library functions' at its
// default drive and 1e-2 at 28 dB, SNR at least 80 and 76 dB: a float
// quotient of close arguments amplifies any rounding of ln cosh, the
// library's too (ModuleError test).
template <std::size_t LANES>
[[gnu::always_inline]] inline float antialiased_tanh(std::span<float> raised, float b, float offset,
                                                     float previous) noexcept {
    constexpr std::size_t PIECE = 256;
    std::array<float, PIECE + 1> u;
    std::array<float, PIECE + 1> f;
    std::array<float, PIECE> q;
    u[0] = previous;
    f[0] = log_cosh_approx(previous);
    for (std::size_t start = 0; start < raised.size(); start += PIECE) {
        float* x = raised.data() + start;
        const std::size_t n = std::min(PIECE, raised.size() - start);
        const std::size_t groups = (n + LANES - 1) / LANES;
        std::copy_n(x, n, u.begin() + 1);
        std::fill(u.begin() + 1 + static_cast<std::ptrdiff_t>(n),
                  u.begin() + 1 + static_cast<std::ptrdiff_t>(groups * LANES), 0.0f);
        // The antiderivative in two passes over the piece: one long chain per
        // group would leave too few groups in flight to fill the units.
        for (std::size_t g = 0; g < groups; ++g) {
            for (std::size_t j = 0; j < LANES; ++j) {
                const std::size_t k = 1 + g * LANES + j;
                u[k] += b;
                f[k] = log_cosh_exp_term(std::fabs(u[k]));
            }
        }
        for (std::size_t g = 0; g < groups; ++g) {
            for (std::size_t j = 0; j < LANES; ++j) {
                const std::size_t k = 1 + g * LANES + j;
                f[k] = log_cosh_from_exp_term(std::fabs(u[k]), f[k]);
            }
        }
        // A close pair divides by 1 instead and is counted; the rare close
        // pairs then take the midpoint's tanh in a pass of their own.
        std::array<std::uint32_t, LANES> close{};
        const auto used = static_cast<std::uint32_t>(n);
        for (std::size_t g = 0; g < groups; ++g) {
            for (std::size_t j = 0; j < LANES; ++j) {
                const std::size_t i = g * LANES + j;
                const float du = u[i + 1] - u[i];
                const bool apart = std::fabs(du) > 1e-4f;
                q[i] = (f[i + 1] - f[i]) / select_float(apart, du, 1.0f) - offset;
                const auto lane = static_cast<std::uint32_t>(i);
                close[j] |= (apart ? 0u : 1u) & (lane < used ? 1u : 0u);
            }
        }
        std::copy_n(q.begin(), n, x);
        std::uint32_t any = 0;
        for (const std::uint32_t c : close) any |= c;
        if (any != 0) {
            for (std::size_t i = 0; i < n; ++i)
                if (!(std::fabs(u[i + 1] - u[i]) > 1e-4f)) x[i] = std::tanh((u[i + 1] + u[i]) / 2.0f) - offset;
        }
        u[0] = u[n];
        f[0] = f[n];
    }
    return u[0];
}

float antialiased_tanh_sse(std::span<float> raised, float b, float offset, float previous) noexcept {
    return antialiased_tanh<8>(raised, b, offset, previous);
}
[[gnu::target("avx2")]] float antialiased_tanh_avx2(std::span<float> raised, float b, float offset,
                                                    float previous) noexcept {
    return antialiased_tanh<8>(raised, b, offset, previous);
}
[[gnu::target("avx512f")]] float antialiased_tanh_avx512(std::span<float> raised, float b, float offset,
                                                         float previous) noexcept {
    return antialiased_tanh<16>(raised, b, offset, previous);
}

}  // namespace

DriveStage::DriveStage(float rate, const DriveStageSettings& initial)
    : oversampler(clamp_choice(initial.oversampling)), sample_rate(drive_rate(rate)) {
    const float c8 = smoothing_coefficient(0.008f, sample_rate);
    const float c20 = smoothing_coefficient(0.020f, sample_rate);
    // Placeholders until configure and the first block design the real ones.
    emphasis = biquad_f32_peaking(750.0f, 0.0f, sample_rate, 0.9f);
    shelf = biquad_f32_high_shelf(2400.0f, 0.0f, sample_rate, 0.707f);
    drive_gain = {1.0f, 1.0f, c8};
    level = {1.0f, 1.0f, c8};
    tone = {0.5f, 0.5f, c20};
    dc_coefficient = 1.0f - 2.0f * PI_F * 10.0f / sample_rate;
    settings.curve = initial.curve;
    settings.oversampling = oversampler.choice;
    configure(initial);
    drive_gain.current = drive_gain.target;
    level.current = level.target;
    tone.current = tone.target;
}

void DriveStage::configure(DriveStageSettings s) {
    s.drive_db = clamp_finite(s.drive_db, -24.0f, 60.0f, 12.0f);
    s.bias = clamp_finite(s.bias, -0.5f, 0.5f, 0.0f);
    s.tone = clamp_finite(s.tone, 0.0f, 1.0f, 0.5f);
    s.tone_hz = clamp_finite(s.tone_hz, 200.0f, 0.45f * sample_rate, 2400.0f);
    s.tone_range_db = clamp_finite(s.tone_range_db, 0.0f, 24.0f, 12.0f);
    s.level = clamp_finite(s.level, 0.0f, 4.0f, 1.0f);
    s.emphasis_db = clamp_finite(s.emphasis_db, -24.0f, 12.0f, 0.0f);
    s.oversampling = clamp_choice(s.oversampling);
    if (static_cast<std::uint8_t>(s.curve) > 6) s.curve = DriveCurve::HardCubic;
    const float factor = static_cast<float>(oversampling_factor(s.oversampling));
    const float raised_rate = sample_rate * factor;
    s.emphasis_hz = clamp_finite(s.emphasis_hz, 100.0f, nan_min(0.45f * sample_rate * factor, 8000.0f), 750.0f);

    if (s.curve != settings.curve) {
        tanh_previous = 0.0f;
        asym_previous = 0.0f;
        emphasis_state = {};
        slew_follower = 0.0f;
    }
    if (s.oversampling != settings.oversampling) {
        oversampler.choice = s.oversampling;
        oversampler.reset();
    }
    asym_bias = s.bias;
    emphasis = biquad_f32_peaking(s.emphasis_hz, s.emphasis_db, raised_rate, 0.9f);

    const float gain = std::pow(10.0f, s.drive_db / 20.0f);
    if (std::isfinite(gain)) drive_gain.target = gain;
    level.target = s.level;
    tone.target = s.tone;
    settings = s;
}

void DriveStage::shape(std::span<float> raised) {
    const float b = settings.bias;
    switch (settings.curve) {
        case DriveCurve::SoftCubic:
            for (float& x : raised) {
                const float v = clamp_keeping_nan<float>(x, -2.5f, 2.5f);
                x = v - v * v * v / 24.0f;
            }
            break;
        case DriveCurve::TanhAntialiased: {
            const float offset = std::tanh(b);
            switch (oversampler.sum_width) {
                case Oversampler::SumWidth::Avx512: tanh_previous = antialiased_tanh_avx512(raised, b, offset, tanh_previous); break;
                case Oversampler::SumWidth::Avx2: tanh_previous = antialiased_tanh_avx2(raised, b, offset, tanh_previous); break;
                case Oversampler::SumWidth::Sse: tanh_previous = antialiased_tanh_sse(raised, b, offset, tanh_previous); break;
            }
            break;
        }
        case DriveCurve::AsymmetricSoft:
            for (float& x : raised) {
                float h = x * asym_input_gain + asym_bias;
                h *= h > 0.0f ? 0.8f : 1.2f;
                float g;
                // The branches do not meet the polynomial exactly at |h| = 2;
                // that small step belongs to this curve's voicing.
                if (h > 2.0f) {
                    g = 2.0f - std::exp(2.0f - h) / E_F;
                } else if (h < -2.0f) {
                    g = std::exp(h + 2.0f) / E_F - 2.0f;
                } else {
                    const float h2 = h * h;
                    const float h3 = h2 * h;
                    g = h - h3 / 12.0f + h3 * h2 / 120.0f;
                }
                x = (g + 0.1f * asym_previous) * asym_output_gain;
                asym_previous = g;
            }
            break;
        case DriveCurve::TanhEmphasis:
            for (float& x : raised) {
                float c = std::tanh(x);
                if (!std::isfinite(c)) c = 0.0f;
                const float y = biquad_step(emphasis, emphasis_state, c);
                x = 0.85f * std::tanh(3.2f * y);
            }
            break;
        case DriveCurve::SlewTanh:
            for (float& x : raised) {
                const float v = clamp_keeping_nan<float>(x, -3.0f, 3.0f) * slew_input_gain;
                const float d = v - slew_follower;
                if (std::fabs(d) > 0.001f) {
                    // Rising steps move faster than falling ones.
                    slew_follower += (1.0f + slew_asymmetry * sign(d)) * d / (2.0f * std::fabs(d) + 1.0f);
                } else {
                    slew_follower = v;
                }
                x = 0.8f * (0.9f * std::tanh(slew_follower) + 0.1f * v);
            }
            break;
        case DriveCurve::AsymmetricExp: {
            const float offset = asymmetric_exp(b);
            for (float& x : raised) x = asymmetric_exp(x + b) - offset;
            break;
        }
        case DriveCurve::HardCubic:
            for (float& x : raised) {
                const float v = clamp_keeping_nan<float>(x, -1.0f, 1.0f);
                x = 1.5f * (v - v * v * v / 3.0f);
            }
            break;
    }
}

namespace {

// A glide that sits exactly on its finite, non-negative target: (t − t)·c is
// +0, so any number of steps, the block-length closed form included, keeps
// its bits; -0 is left out because -0 + +0 is +0.
bool settled(const GlideF32& g) noexcept {
    return std::bit_cast<std::uint32_t>(g.current) == std::bit_cast<std::uint32_t>(g.target) && std::isfinite(g.target) &&
           !std::signbit(g.target);
}

// A per-sample glide's step is a function of its value alone, so once a step
// leaves the value's bits unchanged it stays there for good, usually a few
// ulps off the target; its block loop can then skip the recurrence.
bool at_rest(const GlideF32& g) noexcept {
    const float next = g.current + (g.target - g.current) * g.coefficient;
    return std::bit_cast<std::uint32_t>(next) == std::bit_cast<std::uint32_t>(g.current);
}

}  // namespace

void DriveStage::process(std::span<float> block) noexcept {
    if (at_rest(drive_gain)) {
        const float gain = drive_gain.current;
        for (float& s : block) s *= gain;
    } else {
        // A local copy keeps the glide in a register rather than storing and
        // reloading it through the block every sample.
        GlideF32 g = drive_gain;
        for (float& s : block) {
            g.current += (g.target - g.current) * g.coefficient;
            s *= g.current;
        }
        drive_gain = g;
    }

    oversampler.process_block(block, [this](std::span<float> raised) { shape(raised); });

    if (!settled(tone)) {
        constexpr std::size_t max_steps = std::numeric_limits<std::int32_t>::max();
        const float steps = static_cast<float>(block.size() < max_steps ? block.size() : max_steps);
        tone.current = tone.target + (tone.current - tone.target) * std::pow(1.0f - tone.coefficient, steps);
    }
    // Once per block at most, and only when its gain moved: the shelf never
    // redesigns per sample.
    const float shelf_db = (tone.current - 0.5f) * 2.0f * settings.tone_range_db;
    if (!(std::bit_cast<std::uint32_t>(shelf_db) == std::bit_cast<std::uint32_t>(shelf_designed_db) &&
          settings.tone_hz == shelf_designed_hz)) {
        shelf = biquad_f32_high_shelf(settings.tone_hz, shelf_db, sample_rate, 0.707f);
        shelf_designed_db = shelf_db;
        shelf_designed_hz = settings.tone_hz;
    }

    const bool level_settled = at_rest(level);
    GlideF32 l = level;
    BiquadStateF32 state = shelf_state;
    const BiquadCoefficientsF32 c = shelf;
    float x1 = dc_x1, y1 = dc_y1;
    for (float& s : block) {
        const float y = s - x1 + dc_coefficient * y1;
        x1 = s;
        y1 = flush_off_chain(y);
        const float shelved = biquad_step(c, state, std::isfinite(y) ? y : 0.0f);
        if (!level_settled) l.current += (l.target - l.current) * l.coefficient;
        s = l.current * shelved;
    }
    level = l;
    shelf_state = state;
    dc_x1 = x1;
    dc_y1 = y1;
}

void DriveStage::reset() {
    oversampler.reset();
    tanh_previous = 0.0f;
    asym_previous = 0.0f;
    emphasis_state = {};
    shelf_state = {};
    slew_follower = 0.0f;
    dc_x1 = 0.0f;
    dc_y1 = 0.0f;
    for (GlideF32* g : {&drive_gain, &level, &tone})
        if (std::isfinite(g->target)) g->current = g->target;
}

// ---------------------------------------------------------------------------

float soft_clip(const DriveShaper& shaper, float x) {
    const float v = clamp_keeping_nan<float>(x * shaper.drive, -3.0f, 3.0f);
    const float c = clamp_keeping_nan<float>(v, -1.0f, 1.0f);
    float y;
    switch (shaper.curve_mode) {
        case 1: y = std::tanh(v); break;
        case 2: y = c; break;
        case 3: y = v > 0.0f ? 1.0f - std::exp(-2.0f * v) : std::exp(2.0f * v) - 1.0f; break;
        default: y = c - c * c * c / 3.0f; break;
    }
    return y * shaper.output_gain;
}

// ---------------------------------------------------------------------------

float saturation_shape(float v, float curve) {
    const float sigmoid = v / std::sqrt(v * v + 1.0f);
    const float c = clamp_keeping_nan<float>(v, -1.0f, 1.0f);
    return sigmoid + curve * ((c - c * c * c / 3.0f) - sigmoid);
}

SaturationNode prepare_saturation(float sample_rate, SaturationValues values) {
    SaturationNode node;
    node.sample_rate = sample_rate;
    node.applied.fill(std::numeric_limits<double>::quiet_NaN());
    update_saturation(node, values);
    return node;
}

void update_saturation(SaturationNode& node, SaturationValues v) {
    const auto changed = [&](std::size_t i) { return !(v[i] == node.applied[i]); };
    const double fs = node.sample_rate;
    const bool drive = changed(0), bias = changed(1), curve = changed(2), low_cut = changed(3), high_cut = changed(4),
               compensation = changed(5), output = changed(6);

    if (drive) node.drive_gain = static_cast<float>(std::pow(10.0, v[0] / 20.0));
    if (bias || curve) node.dc_offset = saturation_shape(static_cast<float>(v[1]), static_cast<float>(v[2]));
    if (low_cut) node.low_cut_coefficient = static_cast<float>(1.0 - std::exp(-2.0 * std::numbers::pi * v[3] / fs));
    if (high_cut) {
        // Kept below Nyquist here rather than trusting every caller's range.
        const double hc = nan_min(v[4], 0.45 * fs);
        const double s = std::sin(std::numbers::pi * hc / fs);
        const double u = 2.0 * s * s;
        node.high_cut_coefficient = static_cast<float>(std::sqrt((u + 2.0) * u) - u);
    }
    if (drive || compensation || output)
        node.output_gain = static_cast<float>(std::pow(10.0, (v[6] - nan_max(v[0], 0.0) * v[5]) / 20.0));
    for (std::size_t i = 0; i < SATURATION_VALUE_COUNT; ++i) node.applied[i] = v[i];
}

std::pair<float, float> process_saturation(SaturationNode& node, float left, float right) noexcept {
    const std::size_t i = node.position;
    const float bias = static_cast<float>(node.applied[1]);
    const float curve = static_cast<float>(node.applied[2]);
    const double mix = node.applied[7];
    const float mix_f = static_cast<float>(mix);
    const auto shaper = [&](float q) { return saturation_shape(q * node.drive_gain + bias, curve) - node.dc_offset; };

    const auto run = [&](SaturationChannel& ch, float x) {
        const float a = ch.dry[i];
        ch.dry[i] = x;
        float wet = ch.oversampler.process_sample_4x(x, shaper);
        if (node.low_cut_coefficient != 0.0f) {
            ch.low_cut_state = flush_subnormal(ch.low_cut_state + node.low_cut_coefficient * (wet - ch.low_cut_state));
            wet -= ch.low_cut_state;
        } else {
            ch.low_cut_state = 0.0f;
        }
        ch.high_cut_state = flush_subnormal(ch.high_cut_state + node.high_cut_coefficient * (wet - ch.high_cut_state));
        float w = ch.high_cut_state;
        if (mix == 0.0) return a;
        w *= node.output_gain;
        if (mix == 1.0) return w;
        return a + mix_f * (w - a);
    };

    const float l = run(node.channels[0], left);
    const float r = run(node.channels[1], right);
    node.position = (i + 1) % SATURATION_LATENCY;
    return {l, r};
}

void reset_saturation(SaturationNode& node) {
    for (SaturationChannel& ch : node.channels) {
        ch.oversampler.reset();
        ch.dry.fill(0.0f);
        ch.low_cut_state = 0.0f;
        ch.high_cut_state = 0.0f;
    }
    node.position = 0;
}

}  // namespace fx_core
