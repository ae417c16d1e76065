/*
 * Turns user-facing frequencies, gains and Q values into filter coefficients, and runs the
 * two-channel EQ band on them. Each setter first clamps its input to a finite range, then computes
 * the tangent or sine design, then stores the result for the per-sample code to read. The biquad
 * designs are pure functions that EqBand caches against its clamped spec. The state-variable
 * filter caches its cutoff, damping and bell gain, so that a repeated setting skips the costly
 * steps; its derived coefficients must be refreshed after each change of those. The crossovers and
 * cut filters build on the same clamping, and the sinc table is built once on first use.
 */
#include "fx_core/filters.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "fx_core/fast_math.hpp"
#include "fx_core/numeric.hpp"

namespace fx_core {

namespace {

constexpr double PI = std::numbers::pi;
constexpr double TWO_PI = 6.283185307179586;

// Rate guard shared by the state-variable filter and its response curve:
// only a low rate is raised, there is no upper clamp.
double svf_rate(float sample_rate) {
    const double rate = static_cast<double>(sample_rate);
    // A NaN or infinite rate becomes 48000, so everything derived from the result is finite and at
    // least 8000.
    return std::isfinite(rate) ? nan_max(rate, 8000.0) : 48000.0;
}

struct DesignTerms {
    double a;      // 10^(gain/40); 1 for the pass filters
    double alpha;  // sin(w0)/(2Q)
    double c;      // cos(w0)
};

// Returns false when the design must fall back to the identity. The gain is
// only looked at when has_gain is set (low-pass and high-pass ignore it).
bool design_terms(double frequency_hz, double gain_db, bool has_gain, double sample_rate, double q,
                  DesignTerms& out) {
    // Non-finite input is refused before the clamps below, whose plain comparisons would let a NaN
    // through to the coefficients.
    if (!std::isfinite(sample_rate) || !std::isfinite(frequency_hz) || !std::isfinite(q)) return false;
    const double fs = nan_max(sample_rate, 1.0);
    const double lo = nan_max(1e-6 * fs, 1e-4);
    // Held just under half the rate, w0 stays between 0 and pi, so its sine and therefore alpha
    // stay positive. At 48000 Hz the range is 0.048 Hz to 23952 Hz.
    const double hi = 0.499 * fs;
    out.a = 1.0;
    if (has_gain) {
        if (!std::isfinite(gain_db)) return false;
        const double g = gain_db < -120.0 ? -120.0 : (gain_db > 120.0 ? 120.0 : gain_db);
        // The exponent has 40 rather than 20 because the designs apply this factor twice: +12 dB
        // gives 1.995 here and its square, 3.98, as the amplitude gain.
        out.a = std::pow(10.0, g / 40.0);
    }
    const double f = frequency_hz < lo ? lo : (frequency_hz > hi ? hi : frequency_hz);
    // Both bounds protect alpha: a Q of zero would divide by zero, and a negative one would flip
    // its sign and make the filter unstable.
    const double qq = q < 1e-4 ? 1e-4 : (q > 1e4 ? 1e4 : q);
    const double w0 = TWO_PI * f / fs;
    out.alpha = std::sin(w0) / (2.0 * qq);
    out.c = std::cos(w0);
    return true;
}

// Dividing by a0 lets the recursion leave out that coefficient. The designs here pass an a0 above
// zero, since alpha and the amplitude factor are positive.
BiquadCoefficients normalise(double b0, double b1, double b2, double a0, double a1, double a2) {
    return {b0 / a0, b1 / a0, b2 / a0, a1 / a0, a2 / a0};
}

BiquadCoefficientsF32 narrow(const BiquadCoefficients& c) {
    return {static_cast<float>(c.b0), static_cast<float>(c.b1), static_cast<float>(c.b2), static_cast<float>(c.a1),
            static_cast<float>(c.a2)};
}

// Must follow every change of g or k, as a1 to a3 are derived from them alone. With g = 0.5 and k
// = 1, a1 is 1/1.75 = 0.571, a2 is 0.286 and a3 is 0.143.
void set_coefficients(StateVariableFilter& f) {
    f.a1 = 1.0 / (1.0 + f.g * (f.g + f.k));
    f.a2 = f.g * f.a1;
    f.a3 = f.g * f.a2;
}

// Applies a clamped cutoff and damping; tan runs only for a new cutoff.
void apply_svf(StateVariableFilter& f, double cutoff, double k) {
    // Exact comparison is enough because callers pass values that were clamped the same way, so an
    // unchanged setting reproduces the same bits.
    if (cutoff == f.cutoff && k == f.k) return;
    if (cutoff != f.cutoff) {
        f.cutoff = cutoff;
        // The cutoff is at most 0.45 of the rate, which keeps the tangent at or below about 6.3,
        // clear of its pole at half the rate.
        f.g = std::tan(PI * cutoff / f.sample_rate);
    }
    f.k = k;
    set_coefficients(f);
}

double svf_cutoff(const StateVariableFilter& f, double cutoff_hz) {
    const double cutoff = finite_or(cutoff_hz, 1000.0);
    // The ceiling is applied last. It cannot fall below the 20 Hz floor, because the filter's rate
    // is at least 8000 and the ceiling therefore at least 3600 Hz.
    return nan_min(0.45 * f.sample_rate, nan_max(20.0, cutoff));
}

double clamp_q(double q) { return clamp_finite(q, 0.25, 32.0, 1.0); }

// The shape passes through untouched; the numbers are bounded here so that EqBand can compare and
// store only specs it would really use.
EqBandSpec clamp_spec(const EqBandSpec& spec, double sample_rate) {
    return {clamp_finite(spec.frequency_hz, 20.0, 0.45 * sample_rate, 1000.0),
            clamp_finite(spec.gain_db, -24.0, 24.0, 0.0), clamp_finite(spec.q, 0.1, 24.0, 0.707), spec.shape};
}

// Only the targets are set when smooth is true; the running values are left for the processing
// code to glide toward them.
void set_cut_stage(CutStage& stage, double cutoff_hz, double sample_rate, bool smooth) {
    if (cutoff_hz > 0.0 && std::isfinite(cutoff_hz)) {
        const double c = nan_min(0.45 * sample_rate, nan_max(10.0, cutoff_hz));
        const double t = std::tan(PI * c / sample_rate);
        // Maps the tangent, which grows without bound, into 0 to 1: a cutoff at a quarter of the
        // rate has t = 1 and g = 0.5.
        const double g = t / (1.0 + t);
        // A non-finite sample rate can make g a NaN; the previous target is then kept.
        if (std::isfinite(g)) stage.coefficient_target = g;
        stage.enable_target = 1.0;
    } else {
        // A cutoff of zero, below zero or non-finite switches the stage off. The coefficient
        // target stays as it was, so the stage fades out at its old cutoff instead of sweeping.
        stage.enable_target = 0.0;
    }
    if (!smooth) {
        stage.enable = stage.enable_target;
        if (std::isfinite(stage.coefficient_target)) stage.coefficient = stage.coefficient_target;
        // An immediate change also forgets the filter memory, so this path suits setup rather than
        // a running signal, where it could click.
        stage.state_left = 0.0;
        stage.state_right = 0.0;
    }
}

double sinc(double t) {
    // The limit at zero, where the quotient would be 0/0.
    if (t == 0.0) return 1.0;
    const double pt = PI * t;
    return std::sin(pt) / pt;
}

using SincTable = std::array<float, SINC_TAPS * SINC_PHASES>;

// Entries are grouped by tap, with the phases of one tap side by side: phase p of tap k is at k *
// SINC_PHASES + p.
SincTable build_sinc_table() {
    SincTable table{};
    constexpr int CENTRE = static_cast<int>(SINC_TAPS / 2);
    // Phase 0 is a lone 1 at the centre tap, so a whole-sample position returns the input sample
    // unchanged. The loop below therefore starts at phase 1.
    table[static_cast<std::size_t>(CENTRE) * SINC_PHASES] = 1.0f;
    for (std::size_t p = 1; p < SINC_PHASES; ++p) {
        std::array<double, SINC_TAPS> values{};
        double sum = -0.0;
        for (std::size_t k = 0; k < SINC_TAPS; ++k) {
            const double d = static_cast<double>(static_cast<int>(k) - CENTRE);
            // Phases are an eighth of a sample apart. For p = 4 the centre tap has d = 0 and x =
            // 0.5, so its value is sinc(0.5) = 0.637 times a window of 1.
            const double x = static_cast<double>(p) * 0.125 + d;
            // The window follows the integer tap offset, not the fractional position.
            values[k] = sinc(x) * sinc(d / 64.0);
            sum += values[k];
        }
        for (std::size_t k = 0; k < SINC_TAPS; ++k) {
            // Each phase is scaled to sum to 1 up to float rounding; otherwise the level of a
            // constant signal would vary with the fractional position.
            table[k * SINC_PHASES + p] = static_cast<float>(values[k] / sum);
        }
    }
    return table;
}

}  // namespace

// ---- biquad design ----

BiquadCoefficients design_peaking(double frequency_hz, double gain_db, double sample_rate, double q) {
    DesignTerms t{};
    if (!design_terms(frequency_hz, gain_db, true, sample_rate, q, t)) return BIQUAD_IDENTITY;
    const double A = t.a, alpha = t.alpha, c = t.c;
    // At the centre frequency the response is the square of A, and at 0 dB A is 1, so numerator
    // and denominator match and the band changes nothing.
    return normalise(1.0 + alpha * A, -2.0 * c, 1.0 - alpha * A, 1.0 + alpha / A, -2.0 * c, 1.0 - alpha / A);
}

BiquadCoefficients design_low_shelf(double frequency_hz, double gain_db, double sample_rate, double q) {
    DesignTerms t{};
    if (!design_terms(frequency_hz, gain_db, true, sample_rate, q, t)) return BIQUAD_IDENTITY;
    const double A = t.a, alpha = t.alpha, c = t.c;
    const double sa = 2.0 * std::sqrt(A) * alpha;
    // At DC the coefficient sums are 4A²(1 − c) over 4(1 − c), giving the full shelf gain; at half
    // the rate the ratio is 1.
    return normalise(A * ((A + 1.0) - (A - 1.0) * c + sa), 2.0 * A * ((A - 1.0) - (A + 1.0) * c),
                     A * ((A + 1.0) - (A - 1.0) * c - sa), (A + 1.0) + (A - 1.0) * c + sa,
                     -2.0 * ((A - 1.0) + (A + 1.0) * c), (A + 1.0) + (A - 1.0) * c - sa);
}

BiquadCoefficients design_high_shelf(double frequency_hz, double gain_db, double sample_rate, double q) {
    DesignTerms t{};
    if (!design_terms(frequency_hz, gain_db, true, sample_rate, q, t)) return BIQUAD_IDENTITY;
    const double A = t.a, alpha = t.alpha, c = t.c;
    const double sa = 2.0 * std::sqrt(A) * alpha;
    // The low shelf mirrored in frequency: the sign of c is flipped throughout, and so are the
    // signs of b1 and a1. The full gain now falls at half the rate and DC is left at 1.
    return normalise(A * ((A + 1.0) + (A - 1.0) * c + sa), -2.0 * A * ((A - 1.0) + (A + 1.0) * c),
                     A * ((A + 1.0) + (A - 1.0) * c - sa), (A + 1.0) - (A - 1.0) * c + sa,
                     2.0 * ((A - 1.0) - (A + 1.0) * c), (A + 1.0) - (A - 1.0) * c - sa);
}

BiquadCoefficients design_low_pass(double frequency_hz, double sample_rate, double q) {
    DesignTerms t{};
    if (!design_terms(frequency_hz, 0.0, false, sample_rate, q, t)) return BIQUAD_IDENTITY;
    const double alpha = t.alpha, c = t.c;
    // The numerator and denominator both sum to 2(1 − c), so DC passes at unity, while half the
    // rate is cancelled exactly.
    return normalise((1.0 - c) / 2.0, 1.0 - c, (1.0 - c) / 2.0, 1.0 + alpha, -2.0 * c, 1.0 - alpha);
}

BiquadCoefficients design_high_pass(double frequency_hz, double sample_rate, double q) {
    DesignTerms t{};
    if (!design_terms(frequency_hz, 0.0, false, sample_rate, q, t)) return BIQUAD_IDENTITY;
    const double alpha = t.alpha, c = t.c;
    // The numerator sums to zero, which blocks DC; at half the rate both alternating sums are 2(1
    // + c), giving unity.
    return normalise((1.0 + c) / 2.0, -(1.0 + c), (1.0 + c) / 2.0, 1.0 + alpha, -2.0 * c, 1.0 - alpha);
}

BiquadCoefficients design_biquad(const EqBandSpec& spec, double sample_rate) {
    // Switching on the raw value lets a shape outside 1 to 4 fall through to the peaking design.
    switch (static_cast<std::uint8_t>(spec.shape)) {
        case 1: return design_low_shelf(spec.frequency_hz, spec.gain_db, sample_rate, spec.q);
        case 2: return design_high_shelf(spec.frequency_hz, spec.gain_db, sample_rate, spec.q);
        case 3: return design_low_pass(spec.frequency_hz, sample_rate, spec.q);
        case 4: return design_high_pass(spec.frequency_hz, sample_rate, spec.q);
        default: return design_peaking(spec.frequency_hz, spec.gain_db, sample_rate, spec.q);
    }
}

BiquadCoefficientsF32 biquad_f32_peaking(float frequency_hz, float gain_db, float sample_rate, float q) {
    // The design runs in double and is rounded once at the end, since low frequencies leave 1 − c
    // too small for accurate float arithmetic.
    return narrow(design_peaking(frequency_hz, gain_db, sample_rate, q));
}

BiquadCoefficientsF32 biquad_f32_low_shelf(float frequency_hz, float gain_db, float sample_rate, float q) {
    return narrow(design_low_shelf(frequency_hz, gain_db, sample_rate, q));
}

BiquadCoefficientsF32 biquad_f32_high_shelf(float frequency_hz, float gain_db, float sample_rate, float q) {
    return narrow(design_high_shelf(frequency_hz, gain_db, sample_rate, q));
}

// ---- EQ band ----

EqBand::EqBand(float rate, const EqBandSpec& new_spec)
    : sample_rate(clamp_sample_rate(static_cast<double>(rate))),
      spec(clamp_spec(new_spec, sample_rate)) {
    // The initialiser of spec reads the sample_rate member, so sample_rate has to be declared
    // before spec in the class.
    coefficients = design_biquad(spec, sample_rate);
}

void EqBand::update(const EqBandSpec& new_spec) {
    const EqBandSpec clamped = clamp_spec(new_spec, sample_rate);
    // Comparing after the clamp also skips requests that differ only beyond the range: 30 dB and
    // 40 dB both become 24 dB. The filter memory is kept on a change.
    if (clamped == spec) return;
    coefficients = design_biquad(clamped, sample_rate);
    spec = clamped;
}

std::pair<double, double> EqBand::process(double left, double right) noexcept {
    const BiquadCoefficients& c = coefficients;
    const auto run = [&c](double x, double* s) {
        // Direct form I: s[0] and s[1] hold the last two inputs, s[2] and s[3] the last two
        // outputs. Regrouping the sum would change its rounding.
        const double y = c.b2 * s[1] + (c.b1 * s[0] + c.b0 * x) - c.a1 * s[2] - c.a2 * s[3];
        // Older values move before newer ones overwrite them. The left channel owns the first four
        // state slots and the right the next four.
        s[1] = s[0];
        s[0] = x;
        s[3] = s[2];
        s[2] = y;
        return y;
    };
    const double l = run(left, state.data());
    const double r = run(right, state.data() + 4);
    return {l, r};
}

DescriptorTable eq_band_descriptors(FilterShape shape) {
    if (shape == FilterShape::LowPass || shape == FilterShape::HighPass) return EQ_BAND_PASS_DESCRIPTORS;
    return EQ_BAND_DESCRIPTORS;
}

// ---- state-variable filter ----

StateVariableFilter::StateVariableFilter(float rate) : sample_rate(svf_rate(rate)) {
    cutoff = nan_min(1000.0, 0.45 * sample_rate);
    k = 1.0;
    // The tangent and damping must be in place before the derived coefficients are computed from
    // them.
    g = std::tan(PI * cutoff / sample_rate);
    set_coefficients(*this);
}

void StateVariableFilter::set(double cutoff_hz, double q) {
    apply_svf(*this, svf_cutoff(*this, cutoff_hz), 1.0 / clamp_q(q));
}

// bell_amplitude_approx is within 4e-15 of pow: the eq's and dynamic EQ's
// outputs keep the library call's bits (ModuleError test).
double StateVariableFilter::set_bell(double cutoff_hz, double q, double gain_db) {
    const double gain = clamp_finite(gain_db, -48.0, 48.0, 0.0);
    // The amplitude is recomputed only when the gain's bits change, so a static bell costs no
    // exponential per call.
    if (!bits_equal(gain, bell_gain_db)) {
        bell_gain_db = gain;
        bell_amplitude = bell_amplitude_approx(gain);
    }
    const double A = bell_amplitude;
    apply_svf(*this, svf_cutoff(*this, cutoff_hz), 1.0 / (clamp_q(q) * A));
    // The bell's mix amount: 0 at 0 dB, about 2.98 at +12 dB, and negative for a cut.
    return A * A - 1.0;
}

namespace {

// The bell designs of a run at one tan g and clamped Q: no state between
// frames, and restrict so that the loop vectorises without an overlap check.
void design_bells(double g, double qq, const std::array<double, StateVariableFilter::BELL_RUN>& __restrict gain_db,
                  StateVariableFilter::BellRun& __restrict out) noexcept {
    // clamp_finite(gain, -48, 48, 0), in a loop of its own: GCC would split
    // the next one into branches around its constant A for a non-finite gain.
    std::array<double, StateVariableFilter::BELL_RUN> clamped;
    for (std::size_t i = 0; i < StateVariableFilter::BELL_RUN; ++i) {
        const double gain = gain_db[i];
        const double low_held = gain < -48.0 ? -48.0 : gain;
        const double held = low_held > 48.0 ? 48.0 : low_held;
        // A NaN fails both comparisons above and arrives here unchanged, where it is replaced by 0
        // dB, as is an infinity.
        clamped[i] = std::isfinite(gain) ? held : 0.0;
    }
    // Repeats the arithmetic of set_bell and set_coefficients per lane, so a change to either
    // formula has to be made here too. Every lane is computed, however many the caller uses.
    for (std::size_t i = 0; i < StateVariableFilter::BELL_RUN; ++i) {
        const double A = bell_amplitude_approx(clamped[i]);
        const double damping = 1.0 / (qq * A);
        const double a1 = 1.0 / (1.0 + g * (g + damping));
        const double a2 = g * a1;
        out.k[i] = damping;
        out.a1[i] = a1;
        out.a2[i] = a2;
        out.a3[i] = g * a2;
        out.mix[i] = A * A - 1.0;
    }
}

#if defined(__x86_64__) || defined(__i386__)
// design_bells in AVX2 lanes: the same operations lane for lane.
[[gnu::target("avx2"), gnu::flatten]] void design_bells_avx2(
    double g, double qq, const std::array<double, StateVariableFilter::BELL_RUN>& __restrict gain_db,
    StateVariableFilter::BellRun& __restrict out) noexcept {
    // The flatten attribute inlines this call, which is what gets the loops compiled for AVX2.
    design_bells(g, qq, gain_db, out);
}
#endif

}  // namespace

// Needs n from 1 to BELL_RUN, as frame n − 1 is read below. Pass wide only when the CPU has AVX2,
// or the call hits an illegal instruction.
void StateVariableFilter::set_bell_run(double cutoff_hz, double q, const std::array<double, BELL_RUN>& gain_db,
                                       std::size_t n, BellRun& out, bool wide) {
    // The first frame sets the cutoff (and its tan) as set_bell would; the
    // rest share it.
    set_bell(cutoff_hz, q, gain_db[0]);
#if defined(__x86_64__) || defined(__i386__)
    if (wide) {
        design_bells_avx2(g, clamp_q(q), gain_db, out);
    } else {
        design_bells(g, clamp_q(q), gain_db, out);
    }
#else
    (void)wide;
    design_bells(g, clamp_q(q), gain_db, out);
#endif
    // The filter is left as if set_bell had run for the last used frame, so later calls compare
    // against the right gain and damping. With n = 3 that is lane 2.
    bell_gain_db = clamp_finite(gain_db[n - 1], -48.0, 48.0, 0.0);
    bell_amplitude = bell_amplitude_approx(bell_gain_db);
    k = out.k[n - 1];
    a1 = out.a1[n - 1];
    a2 = out.a2[n - 1];
    a3 = out.a3[n - 1];
}

double bell_response_db(float sample_rate, double cutoff_hz, double q, double gain_db, double frequency_hz) {
    const double rate = svf_rate(sample_rate);
    const double f = frequency_hz;
    // Outside the open range from 0 to half the rate the curve reads as flat; the tangent below
    // has its pole at half the rate.
    if (!(f > 0.0) || !std::isfinite(f) || f >= 0.5 * rate) return 0.0;
    const double gain = clamp_finite(gain_db, -48.0, 48.0, 0.0);
    const double A = std::pow(10.0, gain / 40.0);
    const double qq = clamp_q(q);
    const double cutoff = clamp_finite(cutoff_hz, 20.0, 0.45 * rate, 1000.0);
    const double tc = std::tan(PI * cutoff / rate);
    const double t = std::tan(PI * f / rate);
    // The difference of squares is factored to lose less precision near the cutoff. At the cutoff
    // itself r is 0 and the ratio reduces to A², so a 6 dB bell reads 6 dB.
    const double r = (tc + t) * (tc - t);
    const double s = tc * t / qq;
    return 20.0 * std::log10(std::hypot(r, A * s) / std::hypot(r, s / A));
}

// ---- crossovers ----

Crossover::Crossover(float sample_rate) : stage1(sample_rate), stage2(sample_rate) {}

void Crossover::set(double frequency_hz) {
    // Both stages get the same cutoff and Q and must be set together to stay matched.
    stage1.set(frequency_hz, BUTTERWORTH_Q);
    stage2.set(frequency_hz, BUTTERWORTH_Q);
}

ThreeBandSplit::ThreeBandSplit(float sample_rate, double low_split_hz, double high_split_hz)
    : a(sample_rate), b(sample_rate), c(sample_rate) {
    set(low_split_hz, high_split_hz);
}

void ThreeBandSplit::set(double low_split_hz, double high_split_hz) {
    a.set(low_split_hz);
    // The high split is used twice, here and in the next call; updating only one would leave their
    // cutoffs apart.
    b.set(high_split_hz);
    c.set(high_split_hz, BUTTERWORTH_Q);
}

std::pair<double, double> crossover_frequencies(float sample_rate, double low_split_hz, double high_split_hz) {
    const double rate = static_cast<double>(sample_rate);
    // At 44100 Hz the ceiling is 19845 Hz, and at 48000 Hz it is the fixed 20000 Hz.
    const double top =
        std::isfinite(rate) ? nan_min(0.45 * clamp_finite(rate, 8000.0, 384000.0, 48000.0), 20000.0) : 20000.0;
    // The high split is settled first because the low one's ceiling derives from it: asking for
    // 1000 Hz for both gives about 891 Hz and 1000 Hz.
    const double high = clamp_finite(high_split_hz, 80.0, top, 2800.0);
    // 2^(1/6): the low split stays at least a whole tone below the high one.
    const double low = clamp_finite(low_split_hz, 30.0, nan_min(high / 1.122462048309373, 18000.0), 180.0);
    return {low, high};
}

// ---- cut filters ----

CutFilterPair::CutFilterPair(double rate) : sample_rate(rate) {
    // The glide time is 12 ms expressed in samples, 576 at 48000 Hz. The cutoff coefficient and
    // the on/off fade share it, so they move together.
    const double glide = std::isfinite(rate) ? one_pole_rate(nan_max(rate, 1.0) * 0.012) : 1.0;
    for (CutStage* stage : {&low_cut, &high_cut}) {
        *stage = CutStage{};
        // The rates are written after the stage is reset, which would otherwise wipe them.
        stage->coefficient_rate = glide;
        stage->enable_rate = glide;
    }
}

void CutFilterPair::set(double low_cut_hz, double high_cut_hz, bool smooth) {
    set_cut_stage(low_cut, low_cut_hz, sample_rate, smooth);
    set_cut_stage(high_cut, high_cut_hz, sample_rate, smooth);
}

// ---- smoothing ----

SmoothedValue::SmoothedValue(double initial, double time_ms, double sample_rate)
    : current(finite_or(initial, 0.0)), target(current), coefficient(one_pole_rate_ms(time_ms, sample_rate)) {}

// ---- windowed sinc ----

double one_pole_cutoff_coefficient(double frequency_hz, double sample_rate) {
    const double s = std::sin(PI * frequency_hz / sample_rate);
    // Equals 1 − cos of the angular frequency, but the squared half-angle sine avoids the
    // cancellation at low frequencies.
    const double t = 2.0 * s * s;
    // Solves for the one-pole coefficient whose response is exactly half power at the given
    // frequency. At a quarter of the rate t is 1 and the result is √3 − 1 = 0.732.
    return std::sqrt((2.0 + t) * t) - t;
}

std::span<const float, SINC_TAPS * SINC_PHASES> sinc_phase_table() {
    // A function-local static: concurrent first callers wait for the one build.
    static const SincTable table = build_sinc_table();
    // The returned span views the static table, so it remains valid after the call.
    return table;
}

}  // namespace fx_core
