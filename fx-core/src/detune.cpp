/*
 * Mixes the dry stereo input with two pitch-shifted voices, each a read tap that slides through a
 * history line and is spliced back with a crossfade when it strays too far. Storage sizes come
 * first, prepare builds the state from them, update applies changed settings, and reset empties
 * the history but keeps the settings. For each sample both voices read the history and are panned
 * into the wet sum, and only then is the filtered input pushed. Either voice may read both lines,
 * so neither line may advance between the voices.
 */
#include "fx_core/detune.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "fx_core/numeric.hpp"

namespace fx_core {

std::expected<StereoDetuneStorage, HistoryLayoutError> stereo_detune_storage(double sample_rate) {
    auto layout = HistoryLayout<2>::create({147.0, 147.0}, sample_rate);
    if (!layout) return std::unexpected(layout.error());
    return StereoDetuneStorage{*layout, sample_rate};
}

namespace {

constexpr std::size_t WINDOW = 32;

// The fraction of the remaining distance a follower covers per sample: 5 ms at 48 kHz gives 1 -
// exp(-1/240), about 0.0042. A time of 0 gives 1, an immediate jump.
float one_pole_ms(double ms, double fs) { return static_cast<float>(1.0 - std::exp(-1000.0 / (ms * fs))); }

void clear_filter(StateVariableFilter& f) { f.ic1 = f.ic2 = 0.0; }

const HistoryLine& own_line(const StereoDetuneState& s, std::size_t voice) { return voice == 0 ? s.left : s.right; }
const HistoryLine& other_line(const StereoDetuneState& s, std::size_t voice) { return voice == 0 ? s.right : s.left; }

}  // namespace

StereoDetuneState prepare_stereo_detune(const StereoDetuneStorage& storage, const StereoDetuneValues& values) {
    const float fs = static_cast<float>(storage.sample_rate);
    StereoDetuneState s{
        {},
        HistoryLine(storage.layout.lines[0].frames),
        HistoryLine(storage.layout.lines[1].frames),
        {DetuneInputFilters{0.0, StateVariableFilter(fs), StateVariableFilter(fs)},
         DetuneInputFilters{0.0, StateVariableFilter(fs), StateVariableFilter(fs)}},
        StereoDetuneValues{},
        fs,
    };
    s.c5 = one_pole_ms(5.0, fs);
    s.c7 = one_pole_ms(7.0, fs);
    s.c36 = one_pole_ms(36.0, fs);
    // NaN compares unequal to everything, so the update below treats each setting as changed and
    // derives its coefficients and gains.
    s.values.fill(std::numeric_limits<double>::quiet_NaN());
    update_stereo_detune(s, values);
    // Must follow the update, because the reset takes the base delays and the blend from s.values.
    reset_stereo_detune(s);
    return s;
}

void update_stereo_detune(StereoDetuneState& s, const StereoDetuneValues& v) {
    // A reference, not a copy, so s.values may be overwritten only after the last comparison.
    const StereoDetuneValues& old = s.values;
    if (v == old) return;
    if (v[10] != old[10] || v[11] != old[11]) {
        for (DetuneInputFilters& f : s.filters) {
            f.low_cut = v[10];
            if (v[10] > 0.0) {
                f.low.set(v[10], BUTTERWORTH_Q);
            } else {
                // filter_input bypasses this filter at 0, so its state is emptied here; otherwise
                // a later low cut would resume from stale values.
                clear_filter(f.low);
            }
            f.high.set(v[11], BUTTERWORTH_Q);
        }
    }
    // Cents to read speed: 1200 gives 2, -1200 gives 0.5.
    if (v[2] != old[2]) s.voices[0].ratio = std::exp2(v[2] / 1200.0);
    if (v[3] != old[3]) s.voices[1].ratio = std::exp2(v[3] / 1200.0);
    for (std::size_t i = 0; i < 2; ++i) {
        const std::size_t pan = i == 0 ? 6 : 9;
        if (v[pan] != old[pan]) {
            // Equal power: both gains √½ at the centre.
            const double a = (v[pan] + 1.0) / 2.0;
            // Pan must stay within -1 to 1, or one root is NaN. A pan of 0.5 gives a = 0.75, so
            // 0.5 left and 0.866 right.
            s.voices[i].pan_left = static_cast<float>(std::sqrt(1.0 - a));
            s.voices[i].pan_right = static_cast<float>(std::sqrt(a));
        }
    }
    if (v[15] != old[15]) s.recovery = one_pole_ms(v[15], s.sample_rate);
    s.values = v;
}

void reset_stereo_detune(StereoDetuneState& s) {
    const double fs = s.sample_rate;
    for (std::size_t i = 0; i < 2; ++i) {
        DetuneVoice& voice = s.voices[i];
        voice.splicing = 0;
        voice.old_position = 0.0;
        voice.splice_length = 0;
        voice.splice_counter = 0;
        // Computed in the same order as the delay in run_voice, which compares the two exactly; a
        // rounding difference would start a splice on the first sample.
        voice.base_delay = s.values[i == 0 ? 4 : 7] * fs * 0.001;
        voice.offset = 0.0;
        voice.drift_phase = i == 0 ? 0.0 : 0.37;
        voice.transient_peak = 0.0f;
        voice.transient_envelope = 0.0f;
        voice.duck = 0.0f;
    }
    s.voice_input_blend = static_cast<float>(s.values[16]);
    s.left.clear();
    s.right.clear();
    for (DetuneInputFilters& f : s.filters) {
        clear_filter(f.low);
        clear_filter(f.high);
    }
}

float read_voice_input(const StereoDetuneState& s, std::size_t voice, double position) {
    const float own = own_line(s, voice).read_cubic(position);
    // Full blend is an even mix of both lines, not a swap, so both voices then read the same mono
    // signal.
    const float beta = 0.5f * s.voice_input_blend;
    if (beta == 0.0f) return own;
    const float other = other_line(s, voice).read_cubic(position);
    return own + beta * (other - own);
}

// Finds where in lo..hi the history best matches what the tap at current is reading, so the
// crossfade joins similar waveforms. It scans 49 coarse points, refines around the winner, then
// fits a parabola. At 48 kHz the 32 compared points lie 12 samples apart.
double find_splice_position(const StereoDetuneState& s, std::size_t voice, double current, double lo, double hi,
                            double target) {
    const double step = static_cast<double>(s.sample_rate) * 0.008 / static_cast<double>(WINDOW);
    std::array<float, WINDOW> reference{};
    double energy = 0.0;
    for (std::size_t k = 0; k < WINDOW; ++k) {
        reference[k] = read_voice_input(s, voice, current + static_cast<double>(k) * step);
        energy += static_cast<double>(reference[k]) * reference[k];
    }
    // Near silence there is nothing to match, and this also keeps the divisor in score above zero.
    if (energy < 1e-8) return target;

    const double span = hi - lo;
    auto score = [&](double x) {
        double cross = 0.0, power = 0.0;
        for (std::size_t k = 0; k < WINDOW; ++k) {
            const double c = read_voice_input(s, voice, x + static_cast<double>(k) * step);
            cross += reference[k] * c;
            power += c * c;
        }
        // The first term reaches 1 only for an identical window, and falls with a level mismatch
        // as well as a shape mismatch. The small distance penalty settles near ties in favour of
        // target.
        return 2.0 * cross / (power + energy) - 0.002 * std::fabs(x - target) / span;
    };

    double best = target;
    double best_score = score(target);
    for (int j = 0; j <= 48; ++j) {
        const double x = lo + static_cast<double>(j) * span / 48.0;
        const double sc = score(x);
        if (sc > best_score) {
            best = x;
            best_score = sc;
        }
    }
    // An eighth of the coarse step, so 7 steps each way fill the gap up to the neighbouring coarse
    // points.
    const double p = span / 48.0 / 8.0;
    const double coarse = best;
    for (int q = -7; q <= 7; ++q) {
        const double x = std::clamp(coarse + static_cast<double>(q) * p, lo, hi);
        const double sc = score(x);
        if (sc > best_score) {
            best = x;
            best_score = sc;
        }
    }
    if (lo + p <= best && best <= hi - p) {
        const double below = score(best - p);
        const double above = score(best + p);
        const double curvature = below - 2.0 * best_score + above;
        // Vertex of the parabola through three scores: 0.80, 0.90 and 0.86 give a curvature of
        // -0.14 and a shift of 0.21 p towards the higher neighbour. A flat or upward curve has no
        // usable peak.
        if (curvature < -1e-9) best += p * std::clamp(0.5 * (below - above) / curvature, -0.5, 0.5);
    }
    return best;
}

namespace {

void start_splice(DetuneVoice& voice, double to, double delay, double fs) {
    voice.splicing = 1;
    // Save the outgoing tap before base_delay and offset are overwritten; it keeps playing while
    // the new one fades in.
    voice.old_position = voice.base_delay + voice.offset;
    voice.splice_length = saturating_cast<std::uint64_t>(std::round(0.006 * fs));
    voice.splice_counter = 0;
    voice.base_delay = delay;
    voice.offset = to - delay;
}

float run_voice(StereoDetuneState& s, std::size_t index) {
    DetuneVoice& voice = s.voices[index];
    const StereoDetuneValues& v = s.values;
    const double fs = s.sample_rate;
    const double delay_ms = v[index == 0 ? 4 : 7];
    const double level = v[index == 0 ? 5 : 8];

    const double phi = voice.drift_phase;
    double next = phi + (index == 0 ? 1.0 : std::numbers::sqrt2) * v[13] / fs;
    if (next >= 1.0) next -= 1.0;
    voice.drift_phase = next;

    double e;
    bool is_static = false;
    if (v[12] != 0.0) {
        // e is how much the tap's delay grows per sample. At ratio 2 it is -1: the delay shrinks
        // by one sample each sample, so the history plays at double speed.
        e = 1.0 - voice.ratio * std::exp2(v[12] * std::sin(2.0 * std::numbers::pi * phi) / 1200.0);
    } else {
        e = 1.0 - voice.ratio;
        is_static = std::fabs(e) < 1e-8;
    }

    const double delay = delay_ms * fs * 0.001;
    if (voice.splicing == 0) {
        // A changed delay, or an offset left over once the pitch shift is gone, is spliced
        // straight to the set delay without a search. A change during a splice waits until that
        // splice ends.
        if (delay != voice.base_delay || (is_static && std::fabs(voice.offset) > 0.01)) {
            start_splice(voice, delay, delay, fs);
        } else {
            const double limit = nan_min(0.58 * voice.base_delay, 13.0 * fs * 0.001);
            const double sign = voice.offset > 0.0 ? 1.0 : (voice.offset < 0.0 ? -1.0 : 0.0);
            // The product test requires the tap to be moving away. A splice can land near the
            // opposite limit, and without the test it would be spliced again at once while
            // drifting back.
            if (std::fabs(voice.offset) >= limit && e * voice.offset > 0.0) {
                // Land on the far side, to leave room for the drift. With a 20 ms delay the limit
                // is 11.6 ms, so a tap that is late by that much searches 8.4 to 24.06 ms, aiming
                // at 12.46 ms.
                const double a = delay - sign * limit;
                const double b = delay + 0.35 * sign * limit;
                const double to = find_splice_position(s, index, voice.base_delay + voice.offset, nan_min(a, b),
                                                       nan_max(a, b), delay - 0.65 * sign * limit);
                start_splice(voice, to, delay, fs);
            }
        }
    }

    float y = read_voice_input(s, index, voice.base_delay + voice.offset);
    if (!is_static) voice.offset += e;

    if (voice.splicing != 0) {
        const float y_old = read_voice_input(s, index, voice.old_position);
        if (!is_static) voice.old_position += e;
        const double x = static_cast<double>(voice.splice_counter) / static_cast<double>(voice.splice_length);
        ++voice.splice_counter;
        if (voice.splice_counter >= voice.splice_length) voice.splicing = 0;
        // Smoothstep from the old tap to the new: x starts at 0, so the first sample is purely the
        // old tap and there is no jump.
        y = static_cast<float>(y_old + (static_cast<double>(y) - y_old) * (3.0 - 2.0 * x) * x * x);
    }

    voice.transient_peak = nan_max(std::fabs(y), (1.0f - s.c7) * voice.transient_peak);
    voice.transient_envelope = flush_subnormal(
        voice.transient_envelope + (voice.transient_peak - voice.transient_envelope) * s.c36);
    // A steady level brings the envelope close to the peak, and the 1.36 factor then makes this 0.
    // An onset to 0.5 from silence gives about 0.98, which at full amount cuts the gain to about
    // 0.24.
    const float t = std::clamp(
        (voice.transient_peak - 1.36f * voice.transient_envelope) / (voice.transient_peak + 0.012f), 0.0f, 1.0f);
    voice.duck = flush_below(nan_max(t, (1.0f - s.recovery) * voice.duck), 1e-8f);

    return static_cast<float>(y * (level * v[1]) * (1.0 - 0.78 * v[14] * voice.duck));
}

float filter_input(DetuneInputFilters& f, float input) {
    double x = input;
    if (f.low_cut > 0.0) {
        const auto o = f.low.tick(x);
        x = f.low.high(x, o);
        f.low.flush_denormals();
    }
    x = f.high.tick(x).low;
    f.high.flush_denormals();
    return static_cast<float>(x);
}

}  // namespace

std::pair<float, float> process_stereo_detune(StereoDetuneState& s, float left, float right) noexcept {
    const float target = static_cast<float>(s.values[16]);
    float& b = s.voice_input_blend;
    b = b + (target - b) * s.c5;
    // Landing exactly on the target lets a blend of 0 take the single-read path in
    // read_voice_input.
    if (std::fabs(b - target) < 1e-6f) b = target;

    float wet_left = 0.0f, wet_right = 0.0f;
    for (std::size_t i = 0; i < 2; ++i) {
        const float voice = run_voice(s, i);
        wet_left += voice * s.voices[i].pan_left;
        wet_right += voice * s.voices[i].pan_right;
    }

    // The line's push stores a subnormal as 0.
    s.left.push(filter_input(s.filters[0], left));
    s.right.push(filter_input(s.filters[1], right));

    const double dry = s.values[0];
    return {static_cast<float>(left * dry + wet_left), static_cast<float>(right * dry + wet_right)};
}

}  // namespace fx_core
