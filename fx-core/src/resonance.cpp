/*
 * Finds narrow resonances in a stereo signal and cuts them with four moving notches. The analyser
 * collects input, at a reduced rate when the sample rate is high, and spreads windowing and the
 * FFT over many frames, so peaks arrive only when a transform completes. Each report assigns peaks
 * to bands by setting target frequency and depth, and the per-frame loop then eases active bands
 * toward those targets. The analyser sees the untreated input, so the cuts do not influence
 * detection. An update must have run before processing, which preparation takes care of.
 */
#include "fx_core/resonance.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include "fx_core/numeric.hpp"
#include "numeric_core/audio_check.hpp"

namespace fx_core {
namespace {

using Values = std::array<double, RESONANCE_VALUE_COUNT>;
using namespace resonance_param;

constexpr double TWO_PI = 6.283185307179586;
constexpr double SEMITONE = 1.059463094359;

// The six sections of a twelfth-order Butterworth low-pass.
constexpr std::array<double, ResonanceAnalyzer::BAND_SECTIONS> BAND_Q = {
    0.5043144802900764, 0.541196100146197, 0.6302362070051323,
    0.8213398158522908, 1.3065629648763764, 3.830648787770191};

template <std::size_t N>
std::array<StateVariableFilter, N> make_filters(float sample_rate) {
    return [sample_rate]<std::size_t... I>(std::index_sequence<I...>) {
        return std::array<StateVariableFilter, N>{((void)I, StateVariableFilter(sample_rate))...};
    }(std::make_index_sequence<N>{});
}

std::array<NotchBand, 4> fresh_bands(float sample_rate) {
    return {NotchBand(sample_rate), NotchBand(sample_rate), NotchBand(sample_rate), NotchBand(sample_rate)};
}

Values default_values() { return descriptor_defaults(RESONANCE_DESCRIPTORS); }

double rounded_to_f32(double x) { return static_cast<double>(static_cast<float>(x)); }

// One-pole step size: after time_ms the distance to the target has shrunk to about 37 percent. 7
// ms at 48000 Hz gives about 0.00297 per frame.
double time_coefficient(double time_ms, double fs) { return rounded_to_f32(1.0 - std::exp(-1000.0 / (time_ms * fs))); }

// Safe on an empty range (std::clamp is undefined there); the upper end wins.

double to_db(double power) { return 10.0 * std::log10(nan_max(power, 1e-18)); }

// Share to take out so that 10^(-depth / 20) is left: 6 dB gives about 0.499, leaving 0.501.
double cut_fraction(double depth_db) { return 1.0 - std::pow(10.0, -depth_db / 20.0); }

// A plan the analyser can run: the FFT accepts the size and a quarter window
// is at least one frame.
bool plan_is_usable(const ResonanceAnalysisPlan& plan) {
    return plan.decimation >= 1 && plan.fft_size >= 4 && fft_core::prepared_fft_counts(plan.fft_size).has_value() &&
           std::isfinite(plan.analysis_rate) && plan.analysis_rate > 0.0;
}

ResonanceAnalysisPlan usable_plan(const ResonanceAnalysisPlan& plan) {
    if (plan_is_usable(plan)) return plan;
    BV_SETUP_CHECK(false, "resonance analysis plan must hold a power-of-two FFT size");
    return resonance_analysis_plan(clamp_sample_rate(plan.sample_rate));
}

// Average of spectrum bins [begin, end) from the prefix sums; empty ranges
// average 0.
double range_average(std::span<const double> prefix, std::int64_t begin, std::int64_t end) {
    if (end <= begin) return 0.0;
    return (prefix[static_cast<std::size_t>(end)] - prefix[static_cast<std::size_t>(begin)]) /
           static_cast<double>(end - begin);
}

}  // namespace

ResonanceAnalysisPlan resonance_analysis_plan(float sample_rate) {
    const double rate = static_cast<double>(sample_rate);
    ResonanceAnalysisPlan plan;
    plan.sample_rate = sample_rate;
    // At 96000 Hz the decimation is 2 and the analysis rate 48000 Hz; 48000 / 38 rounds up to 1264
    // and the FFT size becomes 2048, about 23.4 Hz per bin. Rounding the size up keeps bins at 38
    // Hz or narrower.
    plan.decimation = std::max<std::uint64_t>(1, saturating_cast<std::uint64_t>(std::trunc(rate / 36000.0)));
    plan.analysis_rate = rate / static_cast<double>(plan.decimation);
    const std::uint64_t m = saturating_cast<std::uint64_t>(std::ceil(plan.analysis_rate / 38.0));
    constexpr std::uint64_t largest = std::uint64_t{1} << 63;
    // std::bit_ceil is undefined when the result does not fit the type, hence the cap at the
    // largest power of two. A size of 1 is left for plan_is_usable to refuse.
    plan.fft_size = m < 2 ? 1 : (m > largest ? largest : std::bit_ceil(m));
    return plan;
}

std::expected<StorageSize, HistoryLayoutError> resonance_storage(const ResonanceAnalysisPlan& plan) {
    const std::uint64_t n = plan.fft_size;
    const auto counts = fft_core::prepared_fft_counts(n);
    if (!counts) {
        return std::unexpected(counts.error() == fft_core::FftError::SizeTooLarge ? HistoryLayoutError::CapacityOverflow
                                                                                 : HistoryLayoutError::InvalidShape);
    }
    // Byte counts mirror the resize calls in the analyser's constructor and must change with them:
    // 2n frames of two floats, three float arrays of n, then the double arrays spectrum and
    // prefix. For n = 2048 the ring takes 32768 bytes and the three arrays 24576.
    std::uint64_t ring = 0, buffers = 0, spectrum = 0, prefix = 0, cosines = 0, sines = 0, swaps = 0;
    if (__builtin_mul_overflow(n, std::uint64_t{16}, &ring) || __builtin_mul_overflow(n, std::uint64_t{12}, &buffers) ||
        __builtin_mul_overflow(n / 2 + 1, std::uint64_t{8}, &spectrum) ||
        __builtin_mul_overflow(n / 2 + 2, std::uint64_t{8}, &prefix) ||
        __builtin_mul_overflow(std::uint64_t{counts->cosines}, std::uint64_t{4}, &cosines) ||
        __builtin_mul_overflow(std::uint64_t{counts->sines}, std::uint64_t{4}, &sines) ||
        __builtin_mul_overflow(std::uint64_t{counts->swap_pairs}, std::uint64_t{8}, &swaps)) {
        return std::unexpected(HistoryLayoutError::CapacityOverflow);
    }
    // The record, six analyser arrays and the FFT's three tables (an FFT
    // without swap pairs allocates no swap list).
    const std::uint64_t allocations = 1 + 6 + (counts->swap_pairs == 0 ? 2 : 3);
    return storage_sum({
        {sizeof(ResonanceSuppressor), allocations},
        {ring, 0},
        {buffers, 0},
        {spectrum, 0},
        {prefix, 0},
        {cosines, 0},
        {sines, 0},
        {swaps, 0},
    });
}

ResonancePeaks find_resonance_peaks(std::span<const double> P, std::span<const double> prefix, double w,
                                    const ResonanceDetectionSettings& settings) {
    ResonancePeaks slots{};
    const std::int64_t K = static_cast<std::int64_t>(P.size());
    // A peak needs a neighbour on each side, hence three bins; the negated test also refuses a NaN
    // bin width.
    if (K < 3 || prefix.size() < P.size() + 1 || !(w > 0.0)) return slots;
    const double low = settings.low_hz;
    const double high = settings.high_hz;
    const double floor_db = settings.floor_db;
    const std::int64_t kmin = std::max<std::int64_t>(1, saturating_cast<std::int64_t>(std::floor(low / w)));
    const std::int64_t kmax = std::min<std::int64_t>(K - 2, saturating_cast<std::int64_t>(std::ceil(high / w)));
    // The factor 0.7 lets bins about 1.5 dB below the floor through, because interpolation can
    // lift the top above its highest bin. The exact test follows on level.
    const double power_floor = 0.7 * std::pow(10.0, 0.1 * floor_db);

    for (std::int64_t k = kmin; k <= kmax; ++k) {
        const auto at = [&P](std::int64_t i) { return P[static_cast<std::size_t>(i)]; };
        const double pk = at(k);
        if (!(pk >= power_floor && pk > at(k - 1) && pk > at(k + 1))) continue;
        const double a = to_db(at(k - 1));
        const double b = to_db(pk);
        const double c = to_db(at(k + 1));
        // Vertex of a parabola through three dB values. With -40, -30 and -34, delta is 0.214 bins
        // and level -29.68 dB. The negated comparison below also drops a NaN level, which a top
        // that is flat in dB would give.
        const double delta = std::clamp((a - c) * 0.5 / (a - 2.0 * b + c), -0.5, 0.5);
        const double level = b - 0.25 * (a - c) * delta;
        if (!(level >= floor_db)) continue;
        const double frequency = (static_cast<double>(k) + delta) * w;
        if (!(low <= frequency && frequency <= high)) continue;

        // Neighbourhood: a near and a wide range each side, past a small gap
        // that keeps the peak's own skirt out; ranges widen with frequency.
        const std::int64_t gap = k < 105 ? 2 : k / 35;
        const std::int64_t near = k < 60 ? 5 : k / 10;
        const std::int64_t wide = k < 44 ? 10 : k / 4;
        // For k = 200 the gap is 5 bins: the near ranges are bins 175 to 194 and 206 to 225, and
        // the wide ones span 50 bins instead of 20. The lower limit of 1 leaves out bin 0, and K
        // stops the right side at the end of the spectrum.
        const std::int64_t left_end = k - gap;
        const std::int64_t right_begin = k + 1 + gap;
        const double near_left = range_average(prefix, std::max<std::int64_t>(1, left_end - near), left_end);
        const double wide_left = range_average(prefix, std::max<std::int64_t>(1, left_end - wide), left_end);
        const double near_right = range_average(prefix, right_begin, std::min(right_begin + near, K));
        const double wide_right = range_average(prefix, right_begin, std::min(right_begin + wide, K));
        // Taking the loudest range makes it harder for the edge of a broad hump or slope to pass
        // as a peak. An empty side averages 0 and so loses to the other.
        const double neighbourhood =
            nan_max(nan_max(nan_max(near_left, near_right), 0.45 * nan_max(wide_left, wide_right)), 1e-18);

        // With level -30, neighbourhood -50, prominence 8 and floor -36 dB, the excess of 12 gives
        // 7.8 dB, and the ramp over the first 12 dB above the floor halves it to 3.9. The ramp
        // comes after the cap, so peaks near the floor stay below the maximum cut.
        const double depth =
            nan_min(settings.maximum_cut_db, nan_max(0.0, 0.65 * (level - 10.0 * std::log10(neighbourhood) -
                                                                       settings.prominence_db))) *
            std::clamp((level - floor_db) / 12.0, 0.0, 1.0);
        if (!(depth > 0.0)) continue;

        // Peaks closer than one notch's reach share it: keep the deepest.
        const double spacing = nan_max(2.25 * w, frequency / (1.6 * settings.q));
        const auto within = [&](const ResonancePeak& s) {
            return s.depth > 0.0 && std::fabs(s.frequency - frequency) <= spacing;
        };
        if (std::any_of(slots.begin(), slots.end(), [&](const ResonancePeak& s) { return within(s) && s.depth >= depth; })) {
            continue;
        }
        // Shallower neighbours are cleared before the search for the weakest slot, so the deeper
        // peak can take one of the freed places.
        for (ResonancePeak& s : slots) {
            if (within(s)) s = {};
        }
        ResonancePeak* weakest = &slots[0];
        for (ResonancePeak& s : slots) {
            if (s.depth < weakest->depth) weakest = &s;
        }
        if (depth > weakest->depth) *weakest = {frequency, depth};
    }
    return slots;
}

// ---- analyser ----

ResonanceAnalyzer::ResonanceAnalyzer(const ResonanceAnalysisPlan& requested)
    : plan(usable_plan(requested)),
      band_left(make_filters<BAND_SECTIONS>(plan.sample_rate)),
      band_right(make_filters<BAND_SECTIONS>(plan.sample_rate)) {
    const std::size_t n = plan.fft_size;
    auto prepared = fft_core::PreparedFft::create(n);
    BV_SETUP_CHECK(prepared.has_value(), "resonance analysis FFT");
    if (prepared) fft = std::move(*prepared);
    // Twice the window: while one window of n is gathered over several calls, new frames overwrite
    // the older half.
    ring.resize(2 * n);
    window.resize(n);
    real.resize(n);
    imag.resize(n);
    spectrum.resize(n / 2 + 1);
    prefix.resize(n / 2 + 2);
    for (std::size_t i = 0; i < n; ++i) {
        window[i] = static_cast<float>(0.5 - 0.5 * std::cos(TWO_PI * static_cast<double>(i) / static_cast<double>(n)));
    }
    // The cutoff lies below half the analysis rate, so content that would fold back when frames
    // are dropped is attenuated first. The filters run only when decimating.
    const double cutoff = 0.39 * plan.analysis_rate;
    for (auto* band : {&band_left, &band_right}) {
        for (std::size_t i = 0; i < BAND_SECTIONS; ++i) (*band)[i].set(cutoff, BAND_Q[i]);
    }
    reset();
}

void ResonanceAnalyzer::reset() {
    for (auto* band : {&band_left, &band_right}) {
        for (StateVariableFilter& f : *band) f.ic1 = f.ic2 = 0.0;
    }
    std::fill(ring.begin(), ring.end(), Frame{});
    write_index = 0;
    decimation_count = 0;
    // The first analysis waits for a full window; later ones follow a quarter window apart.
    hop_counter = plan.fft_size;
    state = State::Idle;
}

// Returns peaks on the frame that completes a transform and nullopt otherwise. The states run
// Idle, Gathering, Transforming and back to Idle, with a limited share of the work done per kept
// frame.
std::optional<ResonancePeaks> ResonanceAnalyzer::feed(float left, float right,
                                                       const ResonanceDetectionSettings& settings) {
    Frame frame{left, right};
    const std::uint64_t d = plan.decimation;
    if (d > 1) {
        double l = static_cast<double>(left);
        double r = static_cast<double>(right);
        // The filters must run on dropped frames too, since their state depends on the full-rate
        // signal.
        for (std::size_t i = 0; i < BAND_SECTIONS; ++i) {
            l = band_left[i].tick(l).low;
            r = band_right[i].tick(r).low;
            band_left[i].flush_denormals();
            band_right[i].flush_denormals();
        }
        frame = {static_cast<float>(l), static_cast<float>(r)};
        // Gathering and transforming advance only on the kept frames, so the
        // analysis is paced by the analysis rate, not the sample rate.
        const bool keep = decimation_count == 0;
        decimation_count = (decimation_count + 1) % d;
        if (!keep) return std::nullopt;
    }

    const std::uint64_t n = plan.fft_size;
    const std::uint64_t ring_size = 2 * n;
    ring[write_index] = frame;
    write_index = (write_index + 1) % ring_size;

    if (hop_counter > 1) {
        --hop_counter;
    } else {
        // A hop during a transform abandons it for the newer window.
        hop_counter = n / 4;
        state = State::Gathering;
        // write_index has already moved on, so adding n within a ring of 2n points at the oldest
        // of the latest n frames: after the first 2048 frames it is 2048 and the gather starts at
        // 0.
        gather_start = (write_index + n) % ring_size;
        gather_position = 0;
    }

    switch (state) {
        case State::Idle:
            return std::nullopt;
        case State::Gathering: {
            const std::uint64_t begin = gather_position;
            const std::uint64_t end = std::min<std::uint64_t>(begin + GATHER_FRAMES, n);
            for (std::uint64_t i = begin; i < end; ++i) {
                const Frame& f = ring[(gather_start + i) % ring_size];
                real[i] = f.left * window[i];
                imag[i] = f.right * window[i];
            }
            gather_position = end;
            if (begin + GATHER_FRAMES >= n) {
                state = State::Transforming;
                // The cursor must start fresh, as an abandoned transform may have left it midway.
                // Work on the transform begins with the next kept frame.
                cursor = {};
            }
            return std::nullopt;
        }
        case State::Transforming:
            break;
    }

    if (!fft.forward_budgeted(real, imag, cursor, FFT_BUDGET)) return std::nullopt;
    state = State::Idle;
    // Both channels went through one complex transform (left real, right
    // imaginary); separate them and keep the louder one per bin.
    const double scale = (2.0 / static_cast<double>(n)) * (2.0 / static_cast<double>(n));
    prefix[0] = 0.0;
    for (std::uint64_t k = 0; k <= n / 2; ++k) {
        const std::uint64_t m = (n - k) % n;
        const double rk = real[k], ik = imag[k], rm = real[m], im = imag[m];
        const double a = (rk + rm) * (rk + rm) + (ik - im) * (ik - im);
        const double b = (rk - rm) * (rk - rm) + (ik + im) * (ik + im);
        spectrum[k] = scale * nan_max(a, b);
        prefix[k + 1] = prefix[k] + spectrum[k];
    }
    return find_resonance_peaks(spectrum, prefix, bin_width(), settings);
}

// ---- node ----

namespace {

// Works in two passes: bands in use claim peaks first, then leftover peaks look for a band. The
// peaks are taken by value because claimed entries are blanked.
void apply_report(ResonanceSuppressor& node, ResonancePeaks peaks) {
    const ResonanceAnalyzer& analyzer = node.analyzer;
    const double w = analyzer.bin_width();
    const double hop_ms = 250.0 * static_cast<double>(analyzer.plan.fft_size) / analyzer.plan.analysis_rate;
    const double q = node.detection.q;
    std::array<bool, 4> matched{};

    // Bands in use follow the nearest peak within their tolerance.
    for (std::size_t b = 0; b < node.bands.size(); ++b) {
        NotchBand& band = node.bands[b];
        if (band.target_frequency == 0.0) continue;
        const double tolerance = nan_max(band.target_frequency / (2.0 * q), 1.4 * w);
        std::size_t best = peaks.size();
        double best_distance = tolerance;
        for (std::size_t s = 0; s < peaks.size(); ++s) {
            if (peaks[s].depth == 0.0) continue;
            const double distance = std::fabs(peaks[s].frequency - band.target_frequency);
            if (distance < best_distance) {
                best = s;
                best_distance = distance;
            }
        }
        // A lost peak fades out but keeps its target frequency, so the band can pick it up again
        // during the fade; once the depth has reached 0 the frequency goes to 0, which marks the
        // band unused.
        if (best == peaks.size()) {
            band.target_depth = 0.0;
            band.persistence = 0.0;
            band.tracking = false;
            if (band.current_depth == 0.0) band.target_frequency = 0.0;
            continue;
        }
        // Milliseconds the peak has been followed without a gap. A hop of 2048 / 4 frames at 48000
        // Hz is about 10.7 ms, so with a threshold of 30 the cut starts on the third report after
        // the first sighting; one missed report starts the count over.
        band.persistence = band.tracking ? nan_min(500.0, band.persistence + hop_ms) : 0.0;
        band.tracking = true;
        band.released = false;
        band.target_frequency = peaks[best].frequency;
        band.target_depth = band.persistence >= node.persistence_threshold ? cut_fraction(peaks[best].depth) : 0.0;
        peaks[best] = {};
        matched[b] = true;
    }

    // New peaks, deepest first, go to idle bands; without one, the weakest
    // band that lost its peak is hurried out so a later analysis finds room.
    // Insertion sort: stable, and unlike std::stable_sort it never allocates.
    std::array<std::size_t, 4> order{0, 1, 2, 3};
    for (std::size_t i = 1; i < order.size(); ++i) {
        for (std::size_t j = i; j > 0 && peaks[order[j]].depth > peaks[order[j - 1]].depth; --j) {
            std::swap(order[j], order[j - 1]);
        }
    }
    for (std::size_t s : order) {
        const ResonancePeak& peak = peaks[s];
        if (peak.depth == 0.0) continue;
        NotchBand* free_band = nullptr;
        for (std::size_t b = 0; b < node.bands.size(); ++b) {
            // A depth under 0.0002 is a cut of less than 0.002 dB, so such a band can jump to
            // another frequency without a noticeable step.
            if (!matched[b] && node.bands[b].current_depth < 0.0002) {
                free_band = &node.bands[b];
                // A band that took a peak in this report is no longer free.
                matched[b] = true;
                break;
            }
        }
        if (free_band != nullptr) {
            NotchBand& band = *free_band;
            band.current_frequency = band.target_frequency = peak.frequency;
            band.current_depth = 0.0;
            band.persistence = 0.0;
            band.tracking = true;
            band.released = false;
            band.target_depth = node.persistence_threshold == 0.0 ? cut_fraction(peak.depth) : 0.0;
            // Coefficients are set here as well, because process_resonance renews them only every
            // eighth frame, and the old filter state belongs to another frequency.
            for (StateVariableFilter* f : {&band.left, &band.right}) {
                f->set(peak.frequency, q);
                f->ic1 = f->ic2 = 0.0;
            }
            continue;
        }
        NotchBand* weakest = nullptr;
        for (NotchBand& band : node.bands) {
            if (band.tracking || band.released) continue;
            if (weakest == nullptr || band.current_depth < weakest->current_depth) weakest = &band;
        }
        if (weakest != nullptr) weakest->released = true;
    }
}

}  // namespace

ResonanceSuppressor::ResonanceSuppressor(const ResonanceAnalysisPlan& plan)
    : analyzer(plan), bands(fresh_bands(plan.sample_rate)), sample_rate(plan.sample_rate) {
    const double fs = static_cast<double>(sample_rate);
    fast_release_coefficient = time_coefficient(2.5, fs);
    glide_coefficient = time_coefficient(7.0, fs);
}

ResonanceSuppressor prepare_resonance(const ResonanceAnalysisPlan& plan, std::span<const double> values) {
    ResonanceSuppressor node(plan);
    BV_SETUP_CHECK(values.size() == RESONANCE_VALUE_COUNT, "resonance descriptor shape");
    const Values v = values_for_update(values, default_values());
    node.listen = SmoothedValue(v[DIFFERENCE_LISTEN], 4.0, static_cast<double>(node.sample_rate));
    // NaN differs from any value, so update_resonance sees each row as changed and derives attack
    // and release, which it otherwise skips while they stay the same.
    node.parameters.fill(std::numeric_limits<double>::quiet_NaN());
    update_resonance(node, v);
    return node;
}

void update_resonance(ResonanceSuppressor& node, std::span<const double> values) {
    const Values v = values_for_update(values, node.parameters);
    // This is a reference, so node.parameters may be overwritten only at the end; sooner, changed
    // would compare the new values with themselves.
    const Values& old = node.parameters;
    const auto changed = [&](std::size_t row) { return !(v[row] == old[row]); };
    bool any = false;
    for (std::size_t i = 0; i < v.size(); ++i) any = any || changed(i);
    if (!any) return;

    const double fs = static_cast<double>(node.sample_rate);
    // The range spans at least a semitone and stays below the band limit.
    const double high = clamp_nan_to_low<double>(v[DETECTION_HIGH], 300.0, nan_min(0.42 * fs, 12500.0));
    // Comes after high because it is limited by it: with high at 300 Hz, low can reach at most
    // about 283 Hz.
    const double low = clamp_nan_to_low<double>(v[DETECTION_LOW], 90.0, nan_min(high / SEMITONE, 10000.0));
    node.detection = {low, high, v[PROMINENCE], v[DETECTOR_FLOOR], v[MAXIMUM_CUT], v[NOTCH_Q]};
    node.parallel_mix = v[PARALLEL_MIX];
    node.persistence_threshold = v[PERSISTENCE];
    if (std::isfinite(v[DIFFERENCE_LISTEN])) node.listen.target = v[DIFFERENCE_LISTEN];
    if (changed(ATTACK)) node.attack_coefficient = time_coefficient(v[ATTACK], fs);
    if (changed(RELEASE)) node.release_coefficient = time_coefficient(v[RELEASE], fs);
    node.parameters = v;
}

std::pair<float, float> process_resonance(ResonanceSuppressor& node, float left, float right) noexcept {
    if (auto peaks = node.analyzer.feed(left, right, node.detection)) apply_report(node, *peaks);

    const std::uint64_t c = node.frame_counter;
    node.frame_counter = (c + 1) % 8;
    const double q = node.detection.q;
    double yl = static_cast<double>(left);
    double yr = static_cast<double>(right);
    for (NotchBand& band : node.bands) {
        if (band.current_depth == 0.0 && band.target_depth == 0.0) continue;
        // Taking the larger coefficient keeps a hurried band from getting slower when the set
        // release is already faster than 2.5 ms.
        const double release = band.released ? nan_max(node.fast_release_coefficient, node.release_coefficient)
                                             : node.release_coefficient;
        band.current_depth += (band.target_depth - band.current_depth) *
                              (band.current_depth < band.target_depth ? node.attack_coefficient : release);
        if (band.current_depth >= 1e-7 || band.target_depth != 0.0) {
            band.current_frequency += (band.target_frequency - band.current_frequency) * node.glide_coefficient;
            const auto notch = [&](StateVariableFilter& f, double& y) {
                // Coefficients follow the glide every eighth frame only.
                if (c == 0) f.set(band.current_frequency, q);
                const StateVariableFilter::Output o = f.tick(y);
                y -= f.k * o.band * band.current_depth;
                f.flush_denormals();
            };
            notch(band.left, yl);
            notch(band.right, yr);
        } else {
            // The exponential fade would take very long to reach 0; snapping it lets the test
            // above skip the band and the next report mark it unused.
            band.current_depth = 0.0;
            for (StateVariableFilter* f : {&band.left, &band.right}) f->ic1 = f->ic2 = 0.0;
        }
    }

    const double listen = node.listen.advance();
    const double mix = node.parallel_mix;
    const auto output = [listen, mix](float x, double y) {
        // With both at 0 the input returns bit for bit. Otherwise, with in 0.8, y 0.5 and mix 0.5,
        // removed is 0.15 and out 0.65; full listen gives the removed 0.15 instead.
        if (listen == 0.0 && mix == 0.0) return x;
        const double in = static_cast<double>(x);
        const double removed = (in - y) * mix;
        double out = in - removed;
        out = out + (removed - out) * listen;
        return static_cast<float>(out);
    };
    return {output(left, yl), output(right, yr)};
}

// Settings and derived coefficients stay; listen jumps to its target, and the zero counter lets an
// active band refresh its filters on the next frame.
void reset_resonance(ResonanceSuppressor& node) {
    node.analyzer.reset();
    node.bands = fresh_bands(node.sample_rate);
    node.listen.current = node.listen.target;
    node.frame_counter = 0;
}

}  // namespace fx_core
