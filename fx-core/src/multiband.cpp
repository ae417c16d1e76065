/*
 * Splits a stereo signal into three bands, compresses each band and sums them again. Preparation
 * turns a flat array of parameter values into crossover filters, three compressors and three solo
 * weights. Each processed frame then goes through the left and right splits, the band compressors,
 * the gain floor, the parallel mix and the weights. Updates compare new values with the ones kept
 * in the node and touch just the parts whose values differ, so filter and detector states carry on
 * through unrelated edits. A reset clears the running states and keeps the settings.
 */
#include <algorithm>
#include <cmath>
#include <initializer_list>

#include "fx_core/multiband.hpp"
#include "fx_core/numeric.hpp"
#include "numeric_core/audio_check.hpp"

namespace fx_core {
namespace {

using Values = std::array<double, MULTIBAND_VALUE_COUNT>;

constexpr std::size_t LOW_CROSSOVER = 0;
constexpr std::size_t HIGH_CROSSOVER = 1;
constexpr std::size_t PARALLEL_MIX = 2;
constexpr std::size_t STEREO_LINK = 3;
constexpr std::size_t SOLO = 4;
constexpr std::size_t FIRST_BAND_ROW = 5;
constexpr std::size_t BAND_ROWS = 9;

// Offsets inside a band's nine rows.
enum BandRow : std::size_t { THRESHOLD, RATIO, ATTACK, RELEASE, KNEE, CAP, MAKEUP, RMS_BLEND, RMS_TIME };

// Placeholder settings to construct a compressor with; configure_band replaces all six before
// prepare_multiband returns the node.
const CompressorSettings COMPRESSOR_START{-20.0f, 4.0f, 10.0f, 120.0f, 6.0f, 0.0f};

Values default_values() { return descriptor_defaults(MULTIBAND_DESCRIPTORS); }

// Five shared rows come first, then nine per band: MAKEUP (6) of band 1 is at 5 + 1 · 9 + 6 = 20,
// and band 2 ends at 31.
double band_value(const Values& v, std::size_t band, BandRow row) { return v[FIRST_BAND_ROW + band * BAND_ROWS + row]; }

bool band_unchanged(const Values& a, const Values& b, std::size_t band) {
    for (std::size_t i = 0; i < BAND_ROWS; ++i) {
        const std::size_t row = FIRST_BAND_ROW + band * BAND_ROWS + i;
        // Written as a negated equality so that a NaN, unequal even to itself, counts as a change.
        if (!(a[row] == b[row])) return false;
    }
    return true;
}

unsigned solo_choice(double value) { return saturating_cast<unsigned>(value); }

// Solo 0 passes all bands and solo 2 leaves just band index 1; a number above 3 matches no band,
// so every target is 0.
double weight_target(unsigned solo, std::size_t band) { return (solo == 0 || solo == band + 1) ? 1.0 : 0.0; }

void configure_band(MultibandBand& band, const Values& v, std::size_t index) {
    const auto f32 = [&](BandRow row) { return static_cast<float>(band_value(v, index, row)); };
    const float cap = f32(CAP);
    const float makeup = f32(MAKEUP);
    // A cap of 0 allows no reduction, so the ratio becomes 1 whatever its row holds.
    band.compressor.set_settings({f32(THRESHOLD), cap == 0.0f ? 1.0f : f32(RATIO), f32(ATTACK), f32(RELEASE), f32(KNEE), makeup});
    DetectorSettings detector;
    detector.low_cut_hz = 0.0f;
    detector.high_cut_hz = 0.0f;
    detector.rms_window_ms = f32(RMS_TIME);
    detector.peak_rms_blend = f32(RMS_BLEND);
    detector.reduction_limit_db = cap;
    detector.gain_hold_ms = 0.0f;
    detector.program_release = 0.0f;
    detector.stereo_link = static_cast<float>(v[STEREO_LINK]);
    detector.listen = false;
    band.compressor.set_detector(detector);
    // floor, cap and makeup change together, so the stored pair tells whether the floor is current
    // and the power can be skipped. With cap 12 and makeup 6 the floor is 10^(−6/20), about 0.50.
    if (cap != band.cap || makeup != band.makeup) {
        band.floor = std::pow(10.0f, (makeup - cap) / 20.0f);
        band.cap = cap;
        band.makeup = makeup;
    }
}

MultibandBand make_band(float sample_rate) { return {StudioCompressor(sample_rate, COMPRESSOR_START)}; }

// Clears the running state alone; the coefficients stay, so a reset needs no new crossover setup.
void clear_integrators(StateVariableFilter& filter) {
    filter.ic1 = 0.0;
    filter.ic2 = 0.0;
}

void clear_split(ThreeBandSplit& split) {
    for (StateVariableFilter* f : {&split.a.stage1, &split.a.stage2, &split.b.stage1, &split.b.stage2, &split.c}) {
        clear_integrators(*f);
    }
}

}  // namespace

Multiband prepare_multiband(float sample_rate, std::span<const double> given) {
    BV_SETUP_CHECK(given.size() == MULTIBAND_VALUE_COUNT, "multiband descriptor shape");
    const Values v = values_for_update(given, default_values());
    const auto [low, high] = crossover_frequencies(sample_rate, v[LOW_CROSSOVER], v[HIGH_CROSSOVER]);
    const unsigned solo = solo_choice(v[SOLO]);
    Multiband node{
        {make_band(sample_rate), make_band(sample_rate), make_band(sample_rate)},
        low,
        high,
        ThreeBandSplit(sample_rate, low, high),
        ThreeBandSplit(sample_rate, low, high),
        v[PARALLEL_MIX],
        solo,
        {SmoothedValue(weight_target(solo, 0), 4.0, sample_rate), SmoothedValue(weight_target(solo, 1), 4.0, sample_rate),
         SmoothedValue(weight_target(solo, 2), 4.0, sample_rate)},
        v,
        sample_rate,
    };
    for (std::size_t i = 0; i < node.bands.size(); ++i) configure_band(node.bands[i], v, i);
    return node;
}

void reset_multiband(Multiband& node) {
    clear_split(node.split_left);
    clear_split(node.split_right);
    for (MultibandBand& band : node.bands) band.compressor.reset();
    // Ends a solo fade at once instead of letting it run on after the reset.
    for (SmoothedValue& w : node.weights) w.current = w.target;
}

std::pair<float, float> process_multiband(Multiband& node, float left, float right) noexcept {
    const ThreeBand l = node.split_left.split(static_cast<double>(left));
    const ThreeBand r = node.split_right.split(static_cast<double>(right));
    const double bands_left[3] = {l.low, l.mid, l.high};
    const double bands_right[3] = {r.low, r.mid, r.high};
    const double mix = node.parallel_mix;

    double out_left = 0.0;
    double out_right = 0.0;
    for (std::size_t i = 0; i < 3; ++i) {
        MultibandBand& band = node.bands[i];
        // A band muted by solo is still compressed, so its detector is up to date when the band
        // returns.
        const CompressorOutput c =
            band.compressor.process(static_cast<float>(bands_left[i]), static_cast<float>(bands_right[i]));
        const double w = node.weights[i].advance();
        const double g_left = nan_max(c.gain_left, band.floor);
        const double g_right = nan_max(c.gain_right, band.floor);
        // The mix scales the gain's distance from 1: gain 0.5 at mix 0.5 gives 0.75. Dry and wet
        // share the same split signal, so they blend without phase differences.
        const double contribution_left = bands_left[i] * (1.0 + (g_left - 1.0) * mix) * w;
        const double contribution_right = bands_right[i] * (1.0 + (g_right - 1.0) * mix) * w;
        // Assigned rather than added to 0.0, which would turn a first contribution of −0 into +0.
        if (i == 0) {
            out_left = contribution_left;
            out_right = contribution_right;
        } else {
            out_left += contribution_left;
            out_right += contribution_right;
        }
    }
    return {static_cast<float>(out_left), static_cast<float>(out_right)};
}

void update_multiband(Multiband& node, std::span<const double> given) {
    const Values v = values_for_update(given, node.values);
    // A reference, not a copy: it shows the previous values only until node.values is assigned at
    // the end.
    const Values& old = node.values;
    bool any_changed = false;
    for (std::size_t i = 0; i < v.size(); ++i) any_changed = any_changed || !(v[i] == old[i]);
    if (!any_changed) return;

    if (!(v[LOW_CROSSOVER] == old[LOW_CROSSOVER]) || !(v[HIGH_CROSSOVER] == old[HIGH_CROSSOVER])) {
        const auto [low, high] = crossover_frequencies(node.sample_rate, v[LOW_CROSSOVER], v[HIGH_CROSSOVER]);
        // Different requested values can resolve to the same pair of frequencies; the filters are
        // then left alone.
        if (low != node.low_crossover || high != node.high_crossover) {
            node.split_left.set(low, high);
            node.split_right.set(low, high);
            node.low_crossover = low;
            node.high_crossover = high;
        }
    }
    node.parallel_mix = v[PARALLEL_MIX];
    const unsigned solo = solo_choice(v[SOLO]);
    if (solo != node.solo) {
        // Moves the targets only; process_multiband advances the weights a frame at a time, so a
        // solo change fades.
        for (std::size_t i = 0; i < node.weights.size(); ++i) node.weights[i].target = weight_target(solo, i);
        node.solo = solo;
    }
    // The link is a shared row that configure_band writes into each detector, so a change to it
    // reconfigures all three bands.
    const bool link_unchanged = v[STEREO_LINK] == old[STEREO_LINK];
    for (std::size_t i = 0; i < node.bands.size(); ++i) {
        if (link_unchanged && band_unchanged(v, old, i)) continue;
        configure_band(node.bands[i], v, i);
    }
    // Must stay last, since the comparisons above read the old values through the reference.
    node.values = v;
}

}  // namespace fx_core
