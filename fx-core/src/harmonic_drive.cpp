/*
 * Splits a stereo signal into three bands, distorts each one in a 4x oversampled shaper and mixes
 * the result with a delayed dry copy. prepare_harmonic_drive derives all gains and coefficients
 * from the value rows, and process_harmonic_drive takes one frame per call. update_harmonic_drive
 * compares new rows with the applied ones and recomputes what differs; curve and monitor changes
 * only move weight targets, which the processing then glides towards. All bands share one ring
 * position, advanced once per frame.
 */
#include "fx_core/harmonic_drive.hpp"

#include <cmath>
#include <limits>
#include <numbers>

#include "fx_core/numeric.hpp"

namespace fx_core {

namespace {

// Row offsets inside the 21 values.
constexpr std::size_t LOW_CROSSOVER = 0, HIGH_CROSSOVER = 1, PARALLEL_MIX = 2, OUTPUT_GAIN = 3, COMPENSATION = 4,
                      MONITOR = 5, FIRST_BAND = 6, BAND_ROWS = 5;
constexpr std::size_t DRIVE = 0, CURVE = 1, MIX = 2, LEVEL = 3, PROTECTION = 4;

inline float sigmoid(float v) { return v / std::sqrt(v * v + 1.0f); }

// Choice values truncate toward zero; negative and NaN give 0.
unsigned choice(double v) { return saturating_cast<unsigned>(v); }

float db_gain(float db) { return std::pow(10.0f, db / 20.0f); }

float one_pole(float seconds, float rate) { return 1.0f - std::exp(-1.0f / (seconds * rate)); }

// One step of a crossfade weight, landing exactly on its target at the end.
float advance_weight(SmoothedValue& w) {
    w.advance();
    // settled_curve tests for exactly 0 and 1, so a weight that merely came close would keep all
    // three curves running after the fade was over.
    if (std::isfinite(w.target) && std::fabs(w.current - w.target) <= 1e-7) w.current = w.target;
    return static_cast<float>(w.current);
}

void set_band(HarmonicDriveBand& band, HarmonicDriveValues v, std::size_t b) {
    const std::size_t row = FIRST_BAND + b * BAND_ROWS;
    const unsigned curve = choice(v[row + CURVE]);
    if (curve != band.curve) {
        // Only the targets move here, so the old curve fades out while the new one fades in.
        for (std::size_t c = 0; c < HARMONIC_DRIVE_CURVES; ++c) band.curve_weights[c].target = c == curve ? 1.0 : 0.0;
        band.curve = curve;
    }
    const float drive = static_cast<float>(v[row + DRIVE]);
    // Written as a negated == so that a NaN counts as a change. The same form is used for the
    // other comparisons against applied values.
    if (!(drive == band.drive_db)) {
        band.drive_gain = db_gain(drive);
        band.drive_db = drive;
    }
    // Takes back a share of the drive in dB: 12 dB of drive with compensation 0.5 gives −6 dB, a
    // gain of about 0.5.
    band.compensation_gain = db_gain(-drive * static_cast<float>(v[COMPENSATION]));
    band.drive_mix = static_cast<float>(v[row + MIX]);
    band.level_gain = db_gain(static_cast<float>(v[row + LEVEL]));
    band.protection = static_cast<float>(v[row + PROTECTION]);
}

bool band_unchanged(const HarmonicDrive& node, HarmonicDriveValues v, std::size_t b) {
    // Compensation is one row shared by all bands, so a change to it makes every band stale.
    if (!(v[COMPENSATION] == node.applied[COMPENSATION])) return false;
    const std::size_t row = FIRST_BAND + b * BAND_ROWS;
    for (std::size_t k = row; k < row + BAND_ROWS; ++k)
        if (!(static_cast<float>(v[k]) == static_cast<float>(node.applied[k]))) return false;
    return true;
}

// The one curve whose weight is exactly 1 while the others are exactly 0, or
// −1 during a crossfade.
int settled_curve(const HarmonicDriveBand& band) {
    const auto& w = band.curve_weights;
    for (int c = 0; c < 3; ++c) {
        bool only = true;
        for (int o = 0; o < 3; ++o) only = only && w[o].current == (o == c ? 1.0 : 0.0);
        if (only) return c;
    }
    return -1;
}

float band_shape(const HarmonicDriveBand& band, int settled, float w0, float w1, float w2, float q) {
    const float v = q * band.drive_gain;
    // With one weight at exactly 1 the blend equals that curve alone, so two of the three
    // evaluations are saved on each oversampled step.
    if (settled >= 0) return harmonic_curve(static_cast<unsigned>(settled), v);
    return w0 * harmonic_curve(0, v) + w1 * harmonic_curve(1, v) + w2 * harmonic_curve(2, v);
}

void clear_split(ThreeBandSplit& s) {
    // Clears only the integrators; the coefficients set by the crossover frequencies stay.
    for (StateVariableFilter* f : {&s.a.stage1, &s.a.stage2, &s.b.stage1, &s.b.stage2, &s.c}) {
        f->ic1 = 0.0;
        f->ic2 = 0.0;
    }
}

}  // namespace

float harmonic_curve(unsigned curve, float v) {
    switch (curve) {
        case 0: return sigmoid(v);
        case 1: {
            const float c = v < -1.0f ? -1.0f : (v > 1.0f ? 1.0f : v);
            // The slope 1 − c² reaches 0 at c = ±1, so the curve joins the clamped part without a
            // corner. An input of 0.5 gives about 0.458.
            return c - c * c * c / 3.0f;
        }
        default:
            // σ shifted so that it passes 0 with slope 1.
            return (sigmoid(v + 0.42f) - 0.38723248f) * 1.2759466f;
    }
}

HarmonicDrive prepare_harmonic_drive(float rate, HarmonicDriveValues v) {
    const auto [low, high] = crossover_frequencies(rate, v[LOW_CROSSOVER], v[HIGH_CROSSOVER]);
    HarmonicDrive node{
        .bands = {},
        .crossovers = {low, high},
        .splits = {ThreeBandSplit(rate, low, high), ThreeBandSplit(rate, low, high)},
        .monitor_weights = {},
        .position = 0,
        .applied = {},
        .sample_rate = rate,
        .parallel_mix = static_cast<float>(v[PARALLEL_MIX]),
        .output_gain = static_cast<float>(std::pow(10.0, v[OUTPUT_GAIN] / 20.0)),
    };
    for (std::size_t b = 0; b < node.bands.size(); ++b) {
        HarmonicDriveBand& band = node.bands[b];
        const std::size_t row = FIRST_BAND + b * BAND_ROWS;
        band.curve = choice(v[row + CURVE]);
        // Weights start on their targets, so a fresh node plays the chosen curve at once instead
        // of fading into it.
        for (std::size_t c = 0; c < HARMONIC_DRIVE_CURVES; ++c)
            band.curve_weights[c] = SmoothedValue(c == band.curve ? 1.0 : 0.0, 4.0, rate);
        band.drive_db = static_cast<float>(v[row + DRIVE]);
        band.drive_gain = db_gain(band.drive_db);
        band.compensation_gain = db_gain(-band.drive_db * static_cast<float>(v[COMPENSATION]));
        band.drive_mix = static_cast<float>(v[row + MIX]);
        band.level_gain = db_gain(static_cast<float>(v[row + LEVEL]));
        band.protection = static_cast<float>(v[row + PROTECTION]);
        // Time constants of 0.6 ms and 24 ms: the fast follower jumps on an attack while the slow
        // one lags, and their gap marks the transient.
        band.fast_coefficient = one_pole(0.0006f, rate);
        band.slow_coefficient = one_pole(0.024f, rate);
        band.dc_coefficient = 1.0f - std::exp(-2.0f * std::numbers::pi_v<float> * 5.0f / rate);
    }
    const unsigned monitor = choice(v[MONITOR]);
    for (std::size_t m = 0; m < HARMONIC_DRIVE_MONITORS; ++m)
        node.monitor_weights[m] = SmoothedValue(m == monitor ? 1.0 : 0.0, 4.0, rate);
    // Recording the rows makes a following update with the same values return early, unless one of
    // them is NaN.
    for (std::size_t i = 0; i < HARMONIC_DRIVE_VALUE_COUNT; ++i) node.applied[i] = v[i];
    return node;
}

// Clears the audio memory and finishes any running crossfade, but keeps gains, coefficients and
// applied rows, so no new prepare is needed.
void reset_harmonic_drive(HarmonicDrive& node) {
    for (ThreeBandSplit& s : node.splits) clear_split(s);
    for (HarmonicDriveBand& band : node.bands) {
        for (Oversampler& os : band.oversamplers) os.reset();
        for (auto& frame : band.dry) frame = {0.0f, 0.0f};
        band.transient.fill(0.0f);
        band.fast = 0.0f;
        band.slow = 0.0f;
        band.dc_state = {0.0f, 0.0f};
        for (SmoothedValue& w : band.curve_weights) w.current = w.target;
    }
    for (SmoothedValue& w : node.monitor_weights) w.current = w.target;
    node.position = 0;
}

std::pair<float, float> process_harmonic_drive(HarmonicDrive& node, float left, float right) noexcept {
    const ThreeBand l = node.splits[0].split(left);
    const ThreeBand r = node.splits[1].split(right);
    const float split[3][2] = {{static_cast<float>(l.low), static_cast<float>(r.low)},
                               {static_cast<float>(l.mid), static_cast<float>(r.mid)},
                               {static_cast<float>(l.high), static_cast<float>(r.high)}};

    float m[HARMONIC_DRIVE_MONITORS];
    // Advanced once per frame outside the band loop, so all bands are mixed with the same weights.
    for (std::size_t k = 0; k < HARMONIC_DRIVE_MONITORS; ++k) m[k] = advance_weight(node.monitor_weights[k]);

    const std::size_t i = node.position;
    const float p = node.parallel_mix;
    float out[2] = {0.0f, 0.0f};
    for (std::size_t b = 0; b < node.bands.size(); ++b) {
        HarmonicDriveBand& band = node.bands[b];
        const float* x = split[b];

        // The louder channel drives one shared measure, so protection eases off both sides alike
        // and the stereo image does not shift.
        const float e = nan_max(std::fabs(x[0]), std::fabs(x[1]));
        band.fast = flush_subnormal(band.fast + (e - band.fast) * band.fast_coefficient);
        band.slow = flush_subnormal(band.slow + (e - band.slow) * band.slow_coefficient);
        // The measure of 42 samples ago, in step with the dry ring.
        const float a = band.transient[i];
        // Runs from 0 for steady sound towards 1 on a sharp attack: fast 0.5 and slow 0.1 give 0.4
        // / 0.51, about 0.78. The 0.01 avoids 0 / 0 in silence and keeps very quiet attacks from
        // counting fully.
        band.transient[i] = nan_max(band.fast - band.slow, 0.0f) / (band.fast + 0.01f);
        // With a measure of 0.78, protection 1 and mix 1, k falls to 0.22, so most of the attack
        // passes undistorted.
        const float k = (1.0f - a * band.protection) * band.drive_mix;

        // The slot is read before it is overwritten, which yields the frame from one full turn of
        // the ring ago.
        const std::array<float, 2> d = band.dry[i];
        band.dry[i] = {x[0], x[1]};

        const float w0 = advance_weight(band.curve_weights[0]);
        const float w1 = advance_weight(band.curve_weights[1]);
        const float w2 = advance_weight(band.curve_weights[2]);
        // Has to follow the three advances, since it looks at the weights as they stand for this
        // frame.
        const int settled = settled_curve(band);
        const auto shaper = [&](float q) { return band_shape(band, settled, w0, w1, w2, q); };
        const float solo = m[2 + b] + m[0];

        for (std::size_t c = 0; c < 2; ++c) {
            float wet = band.oversamplers[c].process_sample_4x(x[c], shaper);
            if (band.dc_coefficient != 0.0f) {
                // A 5 Hz low-pass tracks the offset of the shaped signal; subtracting it leaves a
                // high-pass.
                band.dc_state[c] = flush_subnormal(band.dc_state[c] + band.dc_coefficient * (wet - band.dc_state[c]));
                wet -= band.dc_state[c];
            }
            // delta is what the band's processing adds to the dry signal. With d = 0.5,
            // compensated wet 0.8, k = 0.5 and level gain 2, the band becomes 0.65 · 2 = 1.3 and
            // delta 0.8.
            const float delta = ((wet * band.compensation_gain - d[c]) * k + d[c]) * band.level_gain - d[c];
            // Monitor 0 passes every band, 1 only the added part, and 2 to 4 a single band. For
            // that delta and p = 0.5, monitor 0 gives 0.9 and monitor 1 gives 0.4.
            out[c] += (delta * p + d[c]) * solo + m[1] * (delta * p);
        }
    }
    node.position = (i + 1) % HARMONIC_DRIVE_LATENCY;
    return {out[0] * node.output_gain, out[1] * node.output_gain};
}

void update_harmonic_drive(HarmonicDrive& node, HarmonicDriveValues v) {
    const auto changed = [&](std::size_t row) { return !(v[row] == node.applied[row]); };
    bool any = false;
    for (std::size_t row = 0; row < HARMONIC_DRIVE_VALUE_COUNT; ++row) any = any || changed(row);
    if (!any) return;

    if (changed(LOW_CROSSOVER) || changed(HIGH_CROSSOVER)) {
        const auto pair = crossover_frequencies(node.sample_rate, v[LOW_CROSSOVER], v[HIGH_CROSSOVER]);
        // Different rows can still lead to the same effective pair, and then the filters are left
        // alone.
        if (pair != node.crossovers) {
            for (ThreeBandSplit& s : node.splits) s.set(pair.first, pair.second);
            node.crossovers = pair;
        }
    }
    node.parallel_mix = static_cast<float>(v[PARALLEL_MIX]);
    if (changed(OUTPUT_GAIN)) node.output_gain = static_cast<float>(std::pow(10.0, v[OUTPUT_GAIN] / 20.0));
    if (changed(MONITOR)) {
        const unsigned monitor = choice(v[MONITOR]);
        for (std::size_t m = 0; m < HARMONIC_DRIVE_MONITORS; ++m) node.monitor_weights[m].target = m == monitor ? 1.0 : 0.0;
    }
    for (std::size_t b = 0; b < node.bands.size(); ++b)
        if (!band_unchanged(node, v, b)) set_band(node.bands[b], v, b);
    // Comes last because changed and band_unchanged both compare against the old rows.
    for (std::size_t row = 0; row < HARMONIC_DRIVE_VALUE_COUNT; ++row) node.applied[row] = v[row];
}

}  // namespace fx_core
