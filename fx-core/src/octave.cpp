#include "fx_core/octave.hpp"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <limits>

#include "fx_core/cpu_features.hpp"
#include "fx_core/fast_math.hpp"
#include "fx_core/numeric.hpp"

namespace fx_core {
namespace {

using Values = std::array<double, OCTAVE_VALUE_COUNT>;
using namespace octave_param;

constexpr double PI = 3.141592653589793;
constexpr double TWO_PI = 6.283185307179586;
constexpr double SQRT_2 = 1.4142135623730951;
constexpr double SEMITONE = 1.059463094359;

// The four sections of an eighth-order Butterworth low-pass.
constexpr std::array<double, OctaveDetector::BAND_SECTIONS> BAND_Q = {
    0.5097955791041592, 0.6013448869350453, 0.8999762231364156, 2.5629154477415055};

template <std::size_t N>
std::array<StateVariableFilter, N> make_filters(float sample_rate) {
    return [sample_rate]<std::size_t... I>(std::index_sequence<I...>) {
        return std::array<StateVariableFilter, N>{((void)I, StateVariableFilter(sample_rate))...};
    }(std::make_index_sequence<N>{});
}

// The graph always passes the full row set; a short or long slice is a
// programming error, and rows it lacks keep `base`.
Values checked_values(std::span<const double> values, const Values& base) {
    assert(values.size() == OCTAVE_VALUE_COUNT && "octave descriptor shape");
    return values_over(values, base);
}

Values default_values() { return descriptor_defaults(OCTAVE_DESCRIPTORS); }

// Coefficients are kept at f32 precision in an f64 field.
double rounded_to_f32(double x) { return static_cast<double>(static_cast<float>(x)); }

double time_coefficient(double time_ms, double fs) { return rounded_to_f32(1.0 - std::exp(-1000.0 / (time_ms * fs))); }

double filter_channel(StateVariableFilter& input,
                      std::array<StateVariableFilter, OctaveDetector::BAND_SECTIONS>& band, double x) {
    const StateVariableFilter::Output o = input.tick(x);
    double y = input.high(x, o);
    input.flush_denormals();
    for (StateVariableFilter& f : band) {
        y = f.tick(y).low;
        f.flush_denormals();
    }
    return y;
}

// The voice at sine s of its phase.
double waveform(double s, double frequency, double colour, double fs) {
    const double s2 = s * s;
    const double sin3 = s * (3.0 - 4.0 * s2);
    const double sin5 = s * (5.0 - 20.0 * s2 + 16.0 * (s2 * s2));
    // The fifth harmonic fades out before it would alias.
    const double k = std::clamp((0.46 - 5.0 * frequency / fs) / 0.06, 0.0, 1.0);
    return s + colour * (0.25 * sin3 + 0.1 * k * sin5);
}

}  // namespace

OctaveDetector::OctaveDetector(float sample_rate)
    : band_left(make_filters<BAND_SECTIONS>(sample_rate)),
      band_right(make_filters<BAND_SECTIONS>(sample_rate)),
      input_left(sample_rate),
      input_right(sample_rate),
      wide_passes(cpu_has_avx2()) {
    const double fs = static_cast<double>(sample_rate);
    decimation = std::max<std::uint64_t>(1, saturating_cast<std::uint64_t>(std::floor(fs / 3000.0)));
    rate = fs / static_cast<double>(decimation);
    window = saturating_cast<std::uint64_t>(round_half_away(0.036 * rate));
    hop = std::max<std::uint64_t>(1, saturating_cast<std::uint64_t>(round_half_away(0.0035 * rate)));
    // The graph's rates keep this far below the lag sums' size; the cap only
    // keeps an out-of-range rate from indexing past them.
    maximum_lag = std::min<std::uint64_t>(saturating_cast<std::uint64_t>(std::ceil(rate / 22.0)) + 1, LAG_SUMS - 1);
    // Analysis rates stay below 6 kHz, so the frames a step reads, up to the
    // window plus the longest lag back, stay within the history.
    assert(window % RING_FRAMES + maximum_lag < RING_FRAMES && "octave window and lags within the history");

    for (StateVariableFilter* f : {&input_left, &input_right}) f->set(12.0, BUTTERWORTH_Q);
    const double band_cutoff = nan_min(0.28 * rate, 920.0);
    for (auto* band : {&band_left, &band_right}) {
        for (std::size_t i = 0; i < BAND_SECTIONS; ++i) (*band)[i].set(band_cutoff, BAND_Q[i]);
    }
    reset_octave(*this);
}

namespace {

// The filters' coefficients are set alike for both channels, so equal
// integrator states mean the channels run in step.
bool channels_twinned(const OctaveDetector& d) {
    const auto same = [](const StateVariableFilter& a, const StateVariableFilter& b) {
        return bits_equal(a.ic1, b.ic1) && bits_equal(a.ic2, b.ic2);
    };
    bool twinned = same(d.input_left, d.input_right);
    for (std::size_t i = 0; i < OctaveDetector::BAND_SECTIONS; ++i) {
        twinned = twinned && same(d.band_left[i], d.band_right[i]);
    }
    return twinned;
}

}  // namespace

namespace {

// The lag sums' terms of one frame (l, r) against the frames before it,
// added (sign 1) or taken out (sign −1; x − y is x + (−1)·y, bit for bit).
// Each lag's sum is its own, so vector width leaves every bit alone; the
// body runs over whole groups of four, which GCC vectorises without a tail.
[[gnu::always_inline]] inline void lag_terms(double* __restrict cross, double* __restrict energy,
                                             double* __restrict lagged, double sign, double l, double r,
                                             const double* __restrict pl, const double* __restrict pr,
                                             std::size_t n) noexcept {
    const double e = l * l + r * r;
    const std::size_t body = n & ~std::size_t{3};
    for (std::size_t k = 0; k < body; ++k) {
        cross[k] += sign * (l * pl[k] + r * pr[k]);
        energy[k] += sign * e;
        lagged[k] += sign * (pl[k] * pl[k] + pr[k] * pr[k]);
    }
    for (std::size_t k = body; k < n; ++k) {
        cross[k] += sign * (l * pl[k] + r * pr[k]);
        energy[k] += sign * e;
        lagged[k] += sign * (pl[k] * pl[k] + pr[k] * pr[k]);
    }
}

// lag_terms on equal channels: l·x + l·x and x² + x² are 2·(l·x) and 2·x²
// exactly, so the sums take the same bits from one channel.
[[gnu::always_inline]] inline void lag_terms_mono(double* __restrict cross, double* __restrict energy,
                                                  double* __restrict lagged, double sign, double l,
                                                  const double* __restrict pl, std::size_t n) noexcept {
    const double e = 2.0 * (l * l);
    const std::size_t body = n & ~std::size_t{3};
    for (std::size_t k = 0; k < body; ++k) {
        cross[k] += sign * (2.0 * (l * pl[k]));
        energy[k] += sign * e;
        lagged[k] += sign * (2.0 * (pl[k] * pl[k]));
    }
    for (std::size_t k = body; k < n; ++k) {
        cross[k] += sign * (2.0 * (l * pl[k]));
        energy[k] += sign * e;
        lagged[k] += sign * (2.0 * (pl[k] * pl[k]));
    }
}

[[gnu::noinline]] void lag_terms_sse(double* cross, double* energy, double* lagged, double sign, double l, double r,
                                     const double* pl, const double* pr, std::size_t n) noexcept {
    lag_terms(cross, energy, lagged, sign, l, r, pl, pr, n);
}
[[gnu::noinline, gnu::target("avx2")]] void lag_terms_avx2(double* cross, double* energy, double* lagged,
                                                            double sign, double l, double r, const double* pl,
                                                            const double* pr, std::size_t n) noexcept {
    lag_terms(cross, energy, lagged, sign, l, r, pl, pr, n);
}
[[gnu::noinline]] void lag_terms_mono_sse(double* cross, double* energy, double* lagged, double sign, double l,
                                          const double* pl, std::size_t n) noexcept {
    lag_terms_mono(cross, energy, lagged, sign, l, pl, n);
}
[[gnu::noinline, gnu::target("avx2")]] void lag_terms_mono_avx2(double* cross, double* energy, double* lagged,
                                                                 double sign, double l, const double* pl,
                                                                 std::size_t n) noexcept {
    lag_terms_mono(cross, energy, lagged, sign, l, pl, n);
}

}  // namespace

OctaveDetection OctaveDetector::step(double left, double right, double tracking_high) {
    double l = 0.0;
    double r = 0.0;
    if (bits_equal(left, right) && channels_twinned(*this)) {
        // A mono signal on both channels: one channel's filtering serves both.
        l = filter_channel(input_left, band_left, left);
        r = l;
        input_right.ic1 = input_left.ic1;
        input_right.ic2 = input_left.ic2;
        for (std::size_t i = 0; i < BAND_SECTIONS; ++i) {
            band_right[i].ic1 = band_left[i].ic1;
            band_right[i].ic2 = band_left[i].ic2;
        }
    } else {
        l = filter_channel(input_left, band_left, left);
        r = filter_channel(input_right, band_right, right);
    }
    return take<false>(l, r, tracking_high);
}

OctaveDetection OctaveDetector::step_mono(double x, double tracking_high) {
    const double l = filter_channel(input_left, band_left, x);
    return take<true>(l, l, tracking_high);
}

template <bool Mono>
OctaveDetection OctaveDetector::take(double l, double r, double tracking_high) {
    if (decimation_counter > 1) {
        --decimation_counter;
        return {};
    }
    decimation_counter = decimation;

    head = (head + RING_FRAMES - 1) % RING_FRAMES;
    history_left[head] = history_left[head + RING_FRAMES] = l;
    history_right[head] = history_right[head + RING_FRAMES] = r;
    // The window of sums is judged by the frames held before this one: lag τ
    // reads the frame τ back, and the frame leaving the window (window back)
    // takes out its product with the one τ before it. The window and the
    // longest lag together stay below RING_FRAMES at every analysis rate.
    const std::uint64_t lags = std::min(maximum_lag, frames_filled);
    const bool window_full = frames_filled >= window;
    const std::uint64_t leaving_lags = window_full ? std::min(lags, frames_filled - window) : 0;
    const std::size_t back = head + window % RING_FRAMES;
    double* const cross = lag_cross.data() + 1;
    double* const energy = lag_energy.data() + 1;
    double* const lagged = lag_lagged.data() + 1;
    const double* const newest_left = history_left.data() + head + 1;
    const double* const leaving_left = history_left.data() + back + 1;
    if constexpr (Mono) {
        const auto terms = wide_passes ? lag_terms_mono_avx2 : lag_terms_mono_sse;
        terms(cross, energy, lagged, 1.0, l, newest_left, lags);
        terms(cross, energy, lagged, -1.0, history_left[back], leaving_left, leaving_lags);
    } else {
        const auto terms = wide_passes ? lag_terms_avx2 : lag_terms_sse;
        terms(cross, energy, lagged, 1.0, l, r, newest_left, history_right.data() + head + 1, lags);
        terms(cross, energy, lagged, -1.0, history_left[back], history_right[back], leaving_left,
              history_right.data() + back + 1, leaving_lags);
    }
    frames_filled = std::min<std::uint64_t>(frames_filled + 1, RING_FRAMES);

    if (hop_counter > 1) {
        --hop_counter;
        return {};
    }
    hop_counter = hop;
    return analyse(tracking_high);
}

OctaveDetection OctaveDetector::analyse(double tracking_high) const {
    const OctaveDetection unpitched{OctaveDetection::Kind::Unpitched, 0.0, 0.0};
    const std::uint64_t guard = saturating_cast<std::uint64_t>(round_half_away(0.012 * rate));
    std::uint64_t limit = frames_filled > guard ? frames_filled - guard : 0;
    limit = std::min({limit, maximum_lag, 2 * frames_filled / 3});
    if (limit < 3) return unpitched;

    std::array<double, LAG_SUMS> normalised{};
    for (std::uint64_t tau = 1; tau <= limit; ++tau) {
        const double denominator = lag_energy[tau] + lag_lagged[tau];
        normalised[tau] = denominator <= 1e-10 ? 0.0 : std::clamp(2.0 * lag_cross[tau] / denominator, -1.0, 1.0);
    }

    struct Candidate {
        double frequency;
        double clarity;
    };
    std::array<Candidate, LAG_SUMS> candidates;
    std::size_t count = 0;
    double best = 0.0;
    for (std::uint64_t lag = 2; lag + 1 <= limit; ++lag) {
        const double c = normalised[lag - 1];
        const double e = normalised[lag];
        const double g = normalised[lag + 1];
        if (!(e >= 0.55 && c < e && e > g)) continue;
        const double delta = std::clamp((c - g) * 0.5 / (c - 2.0 * e + g), -0.5, 0.5);
        const double frequency = rate / (static_cast<double>(lag) + delta);
        const double clarity = nan_min(1.0, e - 0.25 * (c - g) * delta);
        candidates[count++] = {frequency, clarity};
        best = nan_max(best, clarity);
    }

    // The longest period whose clarity nearly matches the best one: short
    // periods get a little slack so harmonics do not win over the note.
    const Candidate* chosen = nullptr;
    for (std::size_t i = 0; i < count; ++i) {
        const double x = candidates[i].frequency / rate;
        const double slack = nan_min(0.05, 9.0 * ((x * x) * (x * x)));
        if (candidates[i].clarity >= (0.993 - slack) * best) {
            chosen = &candidates[i];
            break;
        }
    }
    if (chosen == nullptr) return unpitched;

    // A note above the tracking range also correlates at twice its period;
    // prefer the real note there so it is rejected instead of tracked low.
    if (chosen->frequency <= tracking_high) {
        const Candidate found = *chosen;
        for (std::size_t i = 0; i < count && candidates[i].frequency > tracking_high; ++i) {
            const double ratio = candidates[i].frequency / found.frequency;
            if (ratio >= 1.95 && std::fabs(ratio - std::round(ratio)) < 0.05 &&
                candidates[i].clarity >= 0.965 * found.clarity) {
                chosen = &candidates[i];
                break;
            }
        }
    }
    return {OctaveDetection::Kind::Pitch, chosen->frequency, chosen->clarity};
}

void reset_octave(OctaveDetector& d) {
    d.history_left.fill(0.0);
    d.history_right.fill(0.0);
    d.head = 0;
    d.lag_cross.fill(0.0);
    d.lag_energy.fill(0.0);
    d.lag_lagged.fill(0.0);
    for (StateVariableFilter* f : {&d.input_left, &d.input_right}) f->ic1 = f->ic2 = 0.0;
    for (auto* band : {&d.band_left, &d.band_right}) {
        for (StateVariableFilter& f : *band) f.ic1 = f.ic2 = 0.0;
    }
    d.frames_filled = 0;
    d.decimation_counter = d.decimation;
    d.hop_counter = 1;
}

Octave::Octave(float rate) : detector(rate), sample_rate(rate) {
    power_coefficient = rounded_to_f32(1.0 - std::exp(-1000.0 / (22.0 * static_cast<double>(rate))));
}

Octave prepare_octave(float sample_rate, std::span<const double> values) {
    Octave node(sample_rate);
    node.parameters.fill(std::numeric_limits<double>::quiet_NaN());
    update_octave(node, checked_values(values, default_values()));
    return node;
}

void update_octave(Octave& node, std::span<const double> values) {
    const Values v = checked_values(values, node.parameters);
    const Values& old = node.parameters;
    const auto changed = [&](std::size_t row) { return !(v[row] == old[row]); };
    bool any = false;
    for (std::size_t i = 0; i < v.size(); ++i) any = any || changed(i);
    if (!any) return;

    const double fs = static_cast<double>(node.sample_rate);
    if (changed(SUBSONIC_CUT)) {
        // Each of the two stages sits at 0.644 of the cut, so the cascade is
        // about 3 dB down at the cut itself.
        const double cut = v[SUBSONIC_CUT];
        node.subsonic_coefficient = cut > 0.0 ? static_cast<float>(1.0 - std::exp(-TWO_PI * 0.644 * cut / fs)) : 0.0f;
    }
    if (changed(VOICE_CUTOFF)) {
        const double fc = nan_min(v[VOICE_CUTOFF], 0.45 * fs);
        const double sine = std::sin(PI * fc / fs);
        const double y = 2.0 * (sine * sine);
        node.voice_lowpass_coefficient = static_cast<float>(std::sqrt((y + 2.0) * y) - y);
    }
    if (changed(NOTE_FLOOR)) node.note_floor = std::pow(10.0, v[NOTE_FLOOR] / 20.0);
    if (changed(ATTACK_TIME)) node.attack_coefficient = time_coefficient(v[ATTACK_TIME], fs);
    if (changed(RELEASE_TIME)) node.release_coefficient = time_coefficient(v[RELEASE_TIME], fs);
    if (changed(PITCH_GLIDE)) {
        node.glide_coefficient = v[PITCH_GLIDE] == 0.0 ? 1.0 : time_coefficient(v[PITCH_GLIDE], fs);
    }
    node.parameters = v;
}

void apply_octave_detection(Octave& node, const OctaveDetection& detection, double level) {
    if (detection.kind == OctaveDetection::Kind::NoAnalysis) return;
    if (detection.kind == OctaveDetection::Kind::Pitch) {
        const double f = detection.frequency;
        const double c = detection.clarity;
        const double high = node.parameters[TRACKING_HIGH];
        const double low = nan_min(node.parameters[TRACKING_LOW], high / SEMITONE);
        if (level >= node.note_floor && c >= node.parameters[LOCK_CONFIDENCE] && f <= high && f >= low) {
            // A new note needs two consecutive detections that agree.
            const double tracked = static_cast<double>(node.tracked_pitch);
            const bool near_tracked = std::fabs(tracked - f) < 0.045 * nan_max(tracked, f);
            const bool near_last =
                node.lock && std::fabs(node.last_frequency - f) < 0.045 * nan_max(node.last_frequency, f);
            if (near_tracked || near_last) {
                node.tracked_pitch = static_cast<float>(f);
                node.tracked_clarity = static_cast<float>(c);
            }
            node.lock = true;
            node.last_frequency = f;
            node.last_clarity = c;
            return;
        }
    }
    node.lock = false;
    node.tracked_pitch = 0.0f;
    node.tracked_clarity = 0.0f;
}

namespace {

// The input level of one frame: the smoothed power of the louder channel.
[[gnu::always_inline]] inline double input_level(Octave& node, double l, double r) noexcept {
    node.power += (nan_max(l * l, r * r) - node.power) * node.power_coefficient;
    if (node.power < 1e-20) node.power = 0.0;
    return std::sqrt(node.power) * SQRT_2;
}

// The voices of one frame once its detection is applied: their low-passed
// sum, which both channels take.
[[gnu::always_inline]] inline float voices(Octave& node, double level) noexcept {
    const Values& p = node.parameters;
    const double fs = static_cast<double>(node.sample_rate);
    double target = 0.0;
    if (node.tracked_pitch > 0.0f) {
        const double tracked = static_cast<double>(node.tracked_pitch);
        const double start = node.voice_envelope == 0.0 ? tracked : node.glided_pitch;
        node.glided_pitch = start + (tracked - start) * node.glide_coefficient;
        if (level >= node.note_floor) target = level;
    }
    const double envelope = node.voice_envelope;
    node.voice_envelope += (target - envelope) *
                           (target <= envelope ? node.release_coefficient : node.attack_coefficient);
    if (target == 0.0 && node.voice_envelope < 1e-7) node.voice_envelope = 0.0;

    const double phase = node.master_phase;
    node.master_phase += node.glided_pitch * 0.25 / fs;
    if (node.master_phase >= 1.0) node.master_phase -= 1.0;

    const double env = node.voice_envelope;
    // The three voices run at 2, 1 and 8 times the master phase; their sines
    // come from one bounded sine and cosine of it (within 2e-14 of the exact);
    // the module's output stays within 6e-8 of the library sines', at least
    // 180 dB above the difference (ModuleError test).
    OctaveSines sines{};
    if (env != 0.0) sines = octave_sines_approx(phase);
    const auto voice = [&](double level_v, double pitch_factor, double sine, double colour) {
        if (level_v == 0.0 || env == 0.0) return 0.0f;
        const double w = waveform(sine, node.glided_pitch * pitch_factor, colour, fs);
        return static_cast<float>(level_v * env * w);
    };
    const float down = voice(p[OCTAVE_DOWN], 0.5, sines.two, p[SUB_COLOR]);
    const float two_down = voice(p[TWO_OCTAVES_DOWN], 0.25, sines.one, p[SUB_COLOR]);
    const float up = voice(p[OCTAVE_UP], 2.0, sines.eight, p[UPPER_COLOR]);

    float sub = down + two_down;
    const float sc = node.subsonic_coefficient;
    if (sc != 0.0f) {
        node.subsonic_first = flush_subnormal(node.subsonic_first + (sub - node.subsonic_first) * sc);
        const float x1 = sub - node.subsonic_first;
        node.subsonic_second = flush_subnormal(node.subsonic_second + (x1 - node.subsonic_second) * sc);
        sub = x1 - node.subsonic_second;
    } else {
        node.subsonic_first = 0.0f;
        node.subsonic_second = 0.0f;
    }
    node.voice_lowpass_state = flush_subnormal(
        node.voice_lowpass_state + ((up + sub) - node.voice_lowpass_state) * node.voice_lowpass_coefficient);
    return node.voice_lowpass_state;
}

}  // namespace

std::pair<float, float> process_octave(Octave& node, float left, float right) noexcept {
    const float in_left = finite_or(left, 0.0f);
    const float in_right = finite_or(right, 0.0f);
    const double l = static_cast<double>(in_left);
    const double r = static_cast<double>(in_right);
    const double level = input_level(node, l, r);
    apply_octave_detection(node, node.detector.step(l, r, node.parameters[TRACKING_HIGH]), level);
    const float y = voices(node, level);

    const double dry_level = node.parameters[DRY_LEVEL];
    if (dry_level == 1.0 && y == 0.0f) return {in_left, in_right};
    const float dry = static_cast<float>(dry_level);
    return {in_left * dry + y, in_right * dry + y};
}

void process_octave_mono_block(Octave& node, std::span<float> samples) noexcept {
    const double tracking_high = node.parameters[TRACKING_HIGH];
    const double dry_level = node.parameters[DRY_LEVEL];
    const float dry = static_cast<float>(dry_level);
    for (float& x : samples) {
        const float in = finite_or(x, 0.0f);
        const double l = static_cast<double>(in);
        const double level = input_level(node, l, l);
        apply_octave_detection(node, node.detector.step_mono(l, tracking_high), level);
        const float y = voices(node, level);
        x = dry_level == 1.0 && y == 0.0f ? in : in * dry + y;
    }
    OctaveDetector& d = node.detector;
    d.input_right.ic1 = d.input_left.ic1;
    d.input_right.ic2 = d.input_left.ic2;
    for (std::size_t i = 0; i < OctaveDetector::BAND_SECTIONS; ++i) {
        d.band_right[i].ic1 = d.band_left[i].ic1;
        d.band_right[i].ic2 = d.band_left[i].ic2;
    }
}

void reset_octave(Octave& node) {
    reset_octave(node.detector);
    node.lock = false;
    node.tracked_pitch = 0.0f;
    node.tracked_clarity = 0.0f;
    node.power = 0.0;
    node.glided_pitch = 0.0;
    node.voice_envelope = 0.0;
    node.master_phase = 0.0;
    node.subsonic_first = 0.0f;
    node.subsonic_second = 0.0f;
    node.voice_lowpass_state = 0.0f;
}

}  // namespace fx_core
