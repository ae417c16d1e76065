// The classic envelope filter and the preamp against models written here in
// double from their formulas, and against closed-form responses: checks that
// do not come from the code's own output.
#include "bv_engine/modules.hpp"
#include "bv_engine/riff.hpp"
#include "module_values.hpp"
#include "test_support/signals.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

namespace bv_engine::modules_model_test {
namespace {

using test::K;
using test::Values;
using test::apply;
using test::defaults_of;
using test::set;

constexpr double PI = std::numbers::pi;
constexpr float RATE = 48000.0f;
using Complex = std::complex<double>;

// Takes x by value and returns the processed copy, so the caller keeps its input to compare with.
// The module is new for each call, so no state passes from one measurement to the next.
std::vector<float> run_mono(K kind, const Values& v, std::vector<float> x) {
    const auto m = make_bass_module(kind, RATE, 256);
    apply(*m, kind, v);
    for (std::size_t start = 0; start < x.size(); start += 256)
        m->process_mono(std::span(x).subspan(start, std::min<std::size_t>(256, x.size() - start)));
    return x;
}

// The gain of y against x at hz, over the whole cycles after settle.
double gain_at(const std::vector<float>& x, const std::vector<float>& y, double hz, std::size_t settle) {
    const double w = 2.0 * PI * hz / RATE;
    // Only whole cycles are summed, or the partial one would leak into the result. At 115 Hz,
    // 24000 frames hold 57.5 cycles; 57 are kept, which end after 23791 frames.
    const auto cycles = static_cast<std::size_t>(static_cast<double>(x.size() - settle) * hz / RATE);
    const auto end = settle + static_cast<std::size_t>(std::floor(static_cast<double>(cycles) * RATE / hz));
    Complex sx, sy;
    for (std::size_t n = settle; n < end; ++n) {
        // Both signals are multiplied by the same rotating phasor, which picks out their component
        // at hz. The common scale cancels in the ratio, so neither sum needs to be normalised.
        const Complex e = std::polar(1.0, -w * static_cast<double>(n));
        sx += static_cast<double>(x[n]) * e;
        sy += static_cast<double>(y[n]) * e;
    }
    return std::abs(sy) / std::abs(sx);
}

// ---------------------------------------------------------------------------
// Envelope, classic engine

struct EnvelopeModel {
    // sens_gain is linear, range is in Hz and decay in milliseconds.
    double sens_gain, resonance, range, decay, mix;
    bool down;

    std::vector<double> run(const std::vector<float>& x) const {
        const double rate = RATE;
        const double attack = std::exp(-1.0 / (0.0035 * rate));
        const double decay_c = std::exp(-1.0 / (0.001 * decay * rate));
        const double highest = std::min(0.42 * rate, 4800.0);
        const double k = 1.0 / (6.5 * resonance + 0.7);
        const double top = std::max(range + 115.0, 195.0);
        // g is the ratio of the highest cutoff to the lowest. With range 1450 the top is 1565 Hz
        // and g ≈ 13.6; the 195 matters only for ranges below 80.
        const double g = std::min(highest, top) / 115.0;
        const double h = 0.55 + 0.35 * resonance;
        double e = 0.0, s1 = 0.0, s2 = 0.0;
        std::vector<double> out(x.size());
        for (std::size_t n = 0; n < x.size(); ++n) {
            const double in = x[n];
            const double u = std::min(std::fabs(in) * sens_gain, 2.5);
            // One-pole follower with two speeds: a rising level uses the 3.5 ms attack, a falling
            // one the set decay. As u is at most 2.5, so is e.
            e = u + (e - u) * (e < u ? attack : decay_c);
            // The largest e, 2.5, gives 2.5/2.625 ≈ 0.952 here and about 0.993 after the
            // smoothstep, so the sweep comes close to its top without reaching it.
            double v = std::clamp(e / (0.65 * e + 1.0), 0.0, 1.0);
            v = v * v * (3.0 - 2.0 * v);
            if (down) v = 1.0 - v;
            const double fc = 115.0 * std::pow(g, v);  // the cutoff's law
            // At 48000 Hz the cutoffs of 115 to 4800 Hz give a between about 0.0075 and 0.325, so
            // neither limit acts in these tests.
            const double a = std::clamp(std::tan(PI * fc / rate), 0.002, 2.5);
            const double b = 1.0 / (1.0 + a * (a + k));
            // Solves both filter outputs for this frame at once, without a delay in the loop. They
            // must be computed from the old s1 and s2, which the next two lines then advance by
            // the trapezoidal rule.
            const double bp = b * (s1 + a * (in - s2));
            const double lp = s2 + a * bp;
            s2 = 2.0 * lp - s2;
            s1 = 2.0 * bp - s1;
            if (std::fabs(s2) < 1e-20) s2 = 0.0;
            if (std::fabs(s1) < 1e-20) s1 = 0.0;
            out[n] = in + (std::tanh(h * bp + 0.68 * lp) - in) * mix;
        }
        return out;
    }
};

// The cutoff rises with the envelope by 115·g^smoothstep(e/(0.65e + 1)) and
// the filter follows it: the module matches the model over the riff, a
// sweep and decaying bursts, up and down, at several sensitivities.
TEST(EnvelopeClassicModel, FollowsTheEnvelopeByItsLaw) {
    std::vector<float> riff = render_riff(static_cast<std::uint32_t>(RATE), 0);
    riff.resize(std::min<std::size_t>(riff.size(), 96000));
    std::vector<float> bursts(48000);
    for (std::size_t n = 0; n < bursts.size(); ++n) {
        // A burst restarts every 12000 frames, 0.25 s, and has fallen by e^−3 to about 0.04 by
        // then. The sine counts n itself, so its phase runs on across bursts.
        const double t = static_cast<double>(n % 12000) / RATE;
        bursts[n] = static_cast<float>(0.8 * std::exp(-t * 12.0) * std::sin(2.0 * PI * 82.4 * static_cast<double>(n) / RATE));
    }
    struct Case {
        float sens, res, range, decay, mix, mode;
    };
    constexpr Case cases[] = {
        {-18.0f, 0.62f, 1450.0f, 210.0f, 0.78f, 0.0f},  // defaults
        {-40.0f, 0.92f, 2800.0f, 60.0f, 1.0f, 0.0f},
        {0.0f, 0.15f, 220.0f, 800.0f, 0.5f, 1.0f},      // sweep down
    };
    for (const Case& c : cases) {
        Values v = defaults_of(K::Envelope);
        set(v, K::Envelope, "engine", 0.0f);
        set(v, K::Envelope, "sens", c.sens);
        set(v, K::Envelope, "res", c.res);
        set(v, K::Envelope, "range", c.range);
        set(v, K::Envelope, "decay", c.decay);
        set(v, K::Envelope, "mix", c.mix);
        set(v, K::Envelope, "mode", c.mode);
        // The model gets the same float settings as the module, widened to double, so rounding of
        // a setting cannot show up as a difference.
        const EnvelopeModel model{std::pow(10.0, -c.sens / 20.0), c.res, c.range, c.decay, c.mix, c.mode >= 0.5f};
        for (const std::vector<float>* x : {&riff, &bursts}) {
            const std::vector<float> got = run_mono(K::Envelope, v, *x);
            const std::vector<double> want = model.run(*x);
            double worst = 0.0;
            for (std::size_t n = 0; n < got.size(); ++n) worst = std::max(worst, std::fabs(got[n] - want[n]));
            // The module returns floats, whose spacing just below 1 is about 6e-8, so the limit
            // allows only a few rounding steps.
            EXPECT_LT(worst, 2e-7) << "sens " << c.sens << " res " << c.res << " mode " << c.mode;
        }
    }
}

// A signal too quiet to open the envelope leaves the cutoff at 115 Hz and
// the tanh linear: the response is 1 + mix·(h·BP + 0.68·LP − 1) of the
// bilinear state-variable filter, s = j·tan(πf/fs)/tan(π·115/fs).
TEST(EnvelopeClassicModel, QuietResponseIsTheStateVariableFilters) {
    const double res = 0.62, mix = 0.78;
    Values v = defaults_of(K::Envelope);
    set(v, K::Envelope, "engine", 0.0f);
    set(v, K::Envelope, "sens", 0.0f);
    const double k = 1.0 / (6.5 * res + 0.7), h = 0.55 + 0.35 * res;
    // With sensitivity at 0 dB the gain is 1 and the envelope stays below 1e-5, which moves the
    // smoothstep by less than 1e-9: the cutoff stands still at 115 Hz.
    const double a = std::tan(PI * 115.0 / RATE);
    for (const double hz : {40.0, 115.0, 300.0, 1200.0}) {
        const std::vector<float> x = test_support::sine(hz, RATE, 48000, 1e-5);
        const std::vector<float> y = run_mono(K::Envelope, v, x);
        // At 115 Hz s is j, so den is just k·j and the band-pass term peaks at h/k ≈ 3.63; the
        // whole response there is about 3.95.
        const Complex s(0.0, std::tan(PI * hz / RATE) / a);
        const Complex den = s * s + k * s + 1.0;
        const double want = std::abs(1.0 + mix * (h * s / den + 0.68 / den - 1.0));
        // The first 24000 frames, half a second, are left out so that the filter's start-up has
        // died away.
        EXPECT_NEAR(gain_at(x, y, hz, 24000), want, 1e-4 * want) << hz;
    }
}

// ---------------------------------------------------------------------------
// Preamp

// A biquad's response at hz from its direct-form coefficients.
struct Biquad {
    double b0, b1, b2, a1, a2;
    Complex at(double hz) const {
        const Complex z1 = std::polar(1.0, -2.0 * PI * hz / RATE);
        // Expects coefficients already divided by a0, as design returns them.
        return (b0 + b1 * z1 + b2 * z1 * z1) / (1.0 + a1 * z1 + a2 * z1 * z1);
    }
};

enum class Shape { Peaking, LowShelf, HighShelf };

// The cookbook designs, written out here rather than taken from the code.
Biquad design(Shape shape, double f, double gain_db, double q) {
    // A is the square root of the linear gain, hence 40 and not 20: 6 dB gives A ≈ 1.41, and the
    // peaking band reaches A² ≈ 2 at its centre.
    const double A = std::pow(10.0, gain_db / 40.0);
    const double w0 = 2.0 * PI * f / RATE, alpha = std::sin(w0) / (2.0 * q), c = std::cos(w0);
    const double r = 2.0 * std::sqrt(A) * alpha;
    double b0, b1, b2, a0, a1, a2;
    // Each shape sets all six coefficients. A new enumerator needs its own case, or the return
    // would read unset values.
    switch (shape) {
        case Shape::Peaking:
            b0 = 1 + alpha * A, b1 = -2 * c, b2 = 1 - alpha * A, a0 = 1 + alpha / A, a1 = -2 * c, a2 = 1 - alpha / A;
            break;
        case Shape::LowShelf:
            b0 = A * ((A + 1) - (A - 1) * c + r), b1 = 2 * A * ((A - 1) - (A + 1) * c), b2 = A * ((A + 1) - (A - 1) * c - r);
            a0 = (A + 1) + (A - 1) * c + r, a1 = -2 * ((A - 1) + (A + 1) * c), a2 = (A + 1) + (A - 1) * c - r;
            break;
        case Shape::HighShelf:
            b0 = A * ((A + 1) + (A - 1) * c + r), b1 = -2 * A * ((A - 1) + (A + 1) * c), b2 = A * ((A + 1) + (A - 1) * c - r);
            a0 = (A + 1) - (A - 1) * c + r, a1 = 2 * ((A - 1) - (A + 1) * c), a2 = (A + 1) - (A - 1) * c - r;
            break;
    }
    return {b0 / a0, b1 / a0, b2 / a0, a1 / a0, a2 / a0};
}

// Small signals keep both tanh linear, so the preamp is linear: the low band
// (one pole at 105 Hz) passes at 0.96, the high band at
// 1 + mix·(b/(1 + 0.22b) − 1), then the three tone bands and both gains.
TEST(PreampModel, QuietResponseIsTheToneStackAndGains) {
    struct Voicing {
        // The value of the voicing control; the offsets are added to the tone settings in dB.
        float index;
        double drive_scale, drive_offset, bass_offset, mid_hz, mid_offset, treble_offset;
    };
    constexpr Voicing voicings[] = {{0.0f, 1.1, 1.0, 0.0, 500.0, 0.0, 0.0}, {2.0f, 5.2, 1.4, 1.5, 420.0, 2.2, -0.8},
                                    {3.0f, 4.4, 1.2, 0.0, 560.0, -1.8, 2.5}};
    const double gain_db = 6.0, level_db = -3.0, grit = 0.5, bass = 6.0, mid = -4.0, treble = 3.0;
    for (const Voicing& p : voicings) {
        Values v = defaults_of(K::Preamp);
        set(v, K::Preamp, "gain", static_cast<float>(gain_db));
        set(v, K::Preamp, "level", static_cast<float>(level_db));
        set(v, K::Preamp, "grit", static_cast<float>(grit));
        set(v, K::Preamp, "bass", static_cast<float>(bass));
        set(v, K::Preamp, "mid", static_cast<float>(mid));
        set(v, K::Preamp, "treble", static_cast<float>(treble));
        set(v, K::Preamp, "voicing", p.index);
        // For voicing 0 at grit 0.5, b is 0.55 + 1 = 1.55, which the saturation term reduces to
        // 1.156; mixed at 0.675 the high band's gain is about 1.105.
        const double b = grit * p.drive_scale + p.drive_offset;
        const double high_gain = 1.0 + (0.35 + 0.65 * grit) * (b / (1.0 + 0.22 * b) - 1.0);
        const double k = 1.0 - std::exp(-2.0 * PI * 105.0 / RATE);
        // The voicing's offsets add to the user's settings before the design: for voicing 2 the
        // bands get 7.5, −1.8 and 2.2 dB.
        const Biquad stages[] = {design(Shape::LowShelf, 82.0, bass + p.bass_offset, 0.7),
                                 design(Shape::Peaking, p.mid_hz, p.mid_offset + mid, 0.9),
                                 design(Shape::HighShelf, 3200.0, treble + p.treble_offset, 0.7071)};
        for (const double hz : {40.0, 82.0, 250.0, p.mid_hz, 1500.0, 3200.0, 9000.0}) {
            const std::vector<float> x = test_support::sine(hz, RATE, 48000, 1e-4);
            const std::vector<float> y = run_mono(K::Preamp, v, x);
            const Complex z1 = std::polar(1.0, -2.0 * PI * hz / RATE);
            const Complex low = k / (1.0 - (1.0 - k) * z1);
            // The high band is the input minus the low band, so its response is 1 − low, phase
            // included. The bands must be added as complex numbers before the magnitude is taken.
            Complex h = high_gain * (1.0 - low) + 0.96 * low;
            for (const Biquad& s : stages) h *= s.at(hz);
            // Gain and level add in dB, 6 − 3 = 3, a factor of about 1.41.
            const double want = std::abs(h) * std::pow(10.0, (gain_db + level_db) / 20.0);
            EXPECT_NEAR(gain_at(x, y, hz, 24000), want, 1e-3 * want) << "voicing " << p.index << " at " << hz;
        }
    }
}

}  // namespace
}  // namespace bv_engine::modules_model_test
