/*
 * Renders a stereo chorus of up to four voices: modulated taps on two history lines are averaged,
 * filtered and mixed with the dry input frame by frame. Settings are clamped, converted to frame
 * units and stored as targets, which the per-frame code approaches by glides or, for the base
 * delay and tap spread, by a crossfade between two sets of taps. The running flag links the parts:
 * until the first frame, new settings take effect at once, afterwards they move gradually. The
 * standalone wrapper adds a second crossfade, between the chorus and an alternative signal, and a
 * shortcut for blocks that need no rendering.
 */
#include "fx_core/chorus.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <tuple>

#include "fx_core/numeric.hpp"
#include "numeric_core/audio_check.hpp"

namespace fx_core {

namespace {

constexpr double TWO_PI = 2.0 * std::numbers::pi;
constexpr double LINE_MS = 78.0;  // 48 ms base + 18 ms tap spread + 12 ms excursion

// Voice layout: LFO phase offsets, drift directions (applied to sin/cos of the
// drift phase) and tap-spread multiples.
constexpr double PHASE_OFFSETS[4] = {0.0, 0.5, 0.25, 0.75};
// Voices are switched on in index order, so with two or more of them the taps already span the
// full spread; voices 2 and 3 fill in between.
constexpr double TAP_FACTORS[4] = {0.0, 1.0, 1.0 / 3.0, 2.0 / 3.0};

// One-pole coefficient for a time in seconds: 1 − exp(−1/(t·max(fs, 1))).
double coefficient(double seconds, double rate) {
    // Letting an infinite rate through would give 1 − exp(0) = 0, a glide that never moves; 1
    // covers the whole distance in one step.
    if (!std::isfinite(rate)) return 1.0;
    return one_pole_rate(seconds * nan_max(rate, 1.0));
}

// At 0 with the glide of the given time. (SmoothedValue's own constructor
// takes milliseconds as 0.001·ms, which is not the same double as 0.018.)
SmoothedValue smoother(double seconds, double rate) {
    SmoothedValue v;
    v.coefficient = coefficient(seconds, rate);
    return v;
}

// LFO rate in Hz. A positive cycle_beats overrides rate_hz: 120 bpm with 4 beats per cycle gives
// 120 / 240 = 0.5 Hz, held to the same 0.02 to 12 Hz range as the free rate.
double effective_rate(const StereoChorusState& s) {
    const StereoChorusSettings& c = s.settings;
    if (c.cycle_beats > 0.0) return clamp_finite<double>(s.tempo_bpm / (60.0 * c.cycle_beats), 0.02, 12.0, 0.02);
    return c.rate_hz;
}

// Target only while running; target and current before the first frame.
void retarget(SmoothedValue& v, double target, bool running) {
    // A non-finite target is dropped, so the glide keeps its previous one.
    if (!std::isfinite(target)) return;
    v.target = target;
    if (!running) v.current = target;
}

// The LFO shape 0..1 at a phase in cycles.
double shape(double phase, double blend) {
    double s = 0.5 + 0.5 * std::sin(TWO_PI * phase);
    if (blend != 0.0) {
        // The quarter-cycle shift lines the triangle up with the sine: phase 0.25 gives u = 0.5
        // and r = 1, phase 0.75 gives u = 1 and r = 0. Blending therefore changes the curve but
        // not where its peaks fall. Both shapes are periodic, so phases outside 0..1 need no
        // wrapping.
        const double u = phase + 0.25;
        const double r = 2.0 * std::fabs(u - round_half_away(u));
        s = s + (r - s) * blend;
    }
    return s;
}

// One voice on one line: the tap at the current delay pair, crossfaded from
// the outgoing pair while w < 1. Every read happens before the frame's push.
double voice(const HistoryLine& line, const StereoChorusState& s, double k, double lfo, double excursion, double w) {
    const double current = static_cast<double>(line.read_cubic(s.current_base + k * s.current_tap + lfo * excursion));
    // Outside a crossfade the outgoing pair has no weight, so its cubic read is saved.
    if (w == 1.0) return current;
    const double outgoing =
        static_cast<double>(line.read_cubic(s.outgoing_base + k * s.outgoing_tap + lfo * excursion));
    return outgoing + (current - outgoing) * w;
}

// One subtraction wraps a phase as long as the increment stays below a cycle per frame; the LFO is
// capped at 12 Hz. The drift runs at a fixed 0.17 Hz, about 5.9 seconds per cycle.
void advance_phases(StereoChorusState& s, double increment) {
    s.lfo_phase = s.lfo_phase + increment;
    if (s.lfo_phase >= 1.0) s.lfo_phase -= 1.0;
    s.drift_phase = s.drift_phase + 0.17 / s.sample_rate;
    if (s.drift_phase >= 1.0) s.drift_phase -= 1.0;
}

// The weight of the current taps against the outgoing ones this frame. A
// base/tap change waits for a running crossfade to finish, then fades from
// the old taps to the new ones with a smoothstep.
double crossfade_step(StereoChorusState& s) {
    double w = 1.0;
    // Targets are compared only once the running fade is over, so several changes during one fade
    // collapse into a single next fade toward the latest values.
    if (s.crossfade_counter == s.crossfade_length &&
        !(s.base_target == s.current_base && s.tap_target == s.current_tap)) {
        s.outgoing_base = s.current_base;
        s.outgoing_tap = s.current_tap;
        s.current_base = s.base_target;
        s.current_tap = s.tap_target;
        s.crossfade_counter = 0;
    }
    if (s.crossfade_counter < s.crossfade_length) {
        // x starts at 0, so the first frame of a fade still sounds the old taps alone and there is
        // no step. Halfway, x = 0.5 gives (3 − 1) · 0.25 = 0.5. After the last counted frame w
        // falls back to the 1.0 set above.
        const double x = static_cast<double>(s.crossfade_counter) / static_cast<double>(s.crossfade_length);
        ++s.crossfade_counter;
        w = (3.0 - 2.0 * x) * x * x;
    }
    return w;
}

// A glide that has arrived: advance (and fade_gain_step) leave it as it is.
bool settled(const SmoothedValue& v) { return v.current == v.target && std::isfinite(v.coefficient); }

// Inactive frames render nothing; once every glide has arrived they only move
// the phases and the crossfade and fill the lines, and the wet stage, fed
// silence, changes only while it has not come to rest.
bool idles(const StereoChorusState& s) {
    for (const SmoothedValue& g : s.voice_gains) {
        if (!settled(g)) return false;
    }
    return settled(s.increment) && settled(s.excursion) && settled(s.spread) && settled(s.right_phase) &&
           settled(s.blend) && settled(s.drift_amount) && settled(s.dry_wet) && settled(s.wet_gain);
}

float finite_or_zero(float x) { return std::isfinite(x) ? x : 0.0f; }

}  // namespace

StereoChorusSettings sanitize_stereo_chorus_settings(const StereoChorusSettings& c) {
    StereoChorusSettings out;
    out.rate_hz = clamp_finite<double>(c.rate_hz, 0.02, 12.0, 0.65);
    out.cycle_beats = clamp_finite<double>(c.cycle_beats, 0.0, 16.0, 0.0);
    // The upper bounds of base delay, excursion and tap spread add up to LINE_MS. Raising one of
    // them means lengthening the lines too, or the deepest tap reaches past the planned history.
    out.base_delay_ms = clamp_finite<double>(c.base_delay_ms, 2.0, 48.0, 9.0);
    out.excursion_ms = clamp_finite<double>(c.excursion_ms, 0.0, 12.0, 3.2);
    out.tap_spread_ms = clamp_finite<double>(c.tap_spread_ms, 0.0, 18.0, 7.0);
    out.voice_phase_spread = clamp_finite<double>(c.voice_phase_spread, 0.0, 1.0, 0.9);
    out.right_phase_degrees = clamp_finite<double>(c.right_phase_degrees, 0.0, 180.0, 110.0);
    out.blend = clamp_finite<double>(c.blend, 0.0, 1.0, 0.0);
    out.drift = clamp_finite<double>(c.drift, 0.0, 1.0, 0.18);
    out.low_cut_hz = clamp_finite<double>(c.low_cut_hz, 0.0, 2400.0, 120.0);
    out.high_cut_hz = clamp_finite<double>(c.high_cut_hz, 0.0, 20000.0, 9600.0);
    out.width = clamp_finite<double>(c.width, 0.0, 2.0, 1.0);
    out.wet_gain_db = clamp_finite<double>(c.wet_gain_db, -18.0, 12.0, 0.0);
    out.dry_wet = clamp_finite<double>(c.dry_wet, 0.0, 1.0, 0.36);
    // At least one voice stays on. Voice 0 thus keeps a gain target of 1, which keeps the gain
    // total that process_stereo_chorus divides by away from zero.
    out.voices = c.voices == 0 ? 1 : (c.voices > 4 ? 4 : c.voices);
    return out;
}

// The index order is the contract with whoever fills the span. Values are copied unclamped;
// prepare_stereo_chorus and update_stereo_chorus sanitize them later.
StereoChorusSettings stereo_chorus_settings_from_values(std::span<const double> v) {
    BV_AUDIO_CHECK(v.size() >= 15, "stereo chorus descriptor shape");
    StereoChorusSettings c;
    // With too few values the defaults are returned rather than reading past the end.
    if (v.size() < 15) return c;
    // Saturation keeps an out-of-range count from wrapping: 300 becomes 255 here and 4 once
    // sanitized, where a wrapped value would be 44.
    c.voices = saturating_cast<std::uint8_t>(v[0]);
    c.rate_hz = v[1];
    c.excursion_ms = v[2];
    c.base_delay_ms = v[3];
    c.tap_spread_ms = v[4];
    c.voice_phase_spread = v[5];
    c.right_phase_degrees = v[6];
    c.blend = v[7];
    c.drift = v[8];
    c.low_cut_hz = v[9];
    c.high_cut_hz = v[10];
    c.width = v[11];
    c.wet_gain_db = v[12];
    c.dry_wet = v[13];
    c.cycle_beats = v[14];
    return c;
}

std::expected<StereoChorusStorage, HistoryLayoutError> stereo_chorus_storage(double sample_rate) {
    const double rate = clamp_sample_rate(sample_rate);
    auto layout = HistoryLayout<2>::create({LINE_MS, LINE_MS}, rate);
    if (!layout) return std::unexpected(layout.error());
    // The clamped rate travels with the layout, so the state converts milliseconds with the same
    // rate the lines were sized for.
    return StereoChorusStorage{*layout, rate};
}

StereoChorusState prepare_stereo_chorus(const StereoChorusStorage& storage, const StereoChorusSettings& settings) {
    const double fs = storage.sample_rate;
    const double t18 = 0.018;
    StereoChorusState s{
        .left = HistoryLine(storage.layout.lines[0].frames),
        .right = HistoryLine(storage.layout.lines[1].frames),
        .voice_gains = {smoother(t18, fs), smoother(t18, fs), smoother(t18, fs), smoother(t18, fs)},
        .sample_rate = fs,
        .tempo_bpm = 120.0,
        .settings = sanitize_stereo_chorus_settings(settings),
        .increment = smoother(t18, fs),
        .excursion = smoother(t18, fs),
        .spread = smoother(t18, fs),
        .right_phase = smoother(t18, fs),
        .blend = smoother(t18, fs),
        .drift_amount = smoother(t18, fs),
        .dry_wet = smoother(t18, fs),
        .wet_gain = smoother(t18, fs),
        .wet = WetStage(static_cast<float>(fs)),
        .running = false,
    };
    // 24 ms, or 1152 frames at 48 kHz. It has to be set before the settings are applied, since
    // that step copies it into the counter to mark the crossfade as finished.
    s.crossfade_length = saturating_cast<std::uint64_t>(round_half_away(0.024 * fs));
    s.crossfade_counter = s.crossfade_length;
    // running is still false, so every glide starts at its target and the first frame plays the
    // requested settings without a ramp.
    apply_stereo_chorus_settings(s);
    return s;
}

void update_stereo_chorus(StereoChorusState& s, const StereoChorusSettings& settings) {
    const StereoChorusSettings clean = sanitize_stereo_chorus_settings(settings);
    // Both sides are sanitized, so raw settings that clamp alike count as unchanged: a base delay
    // of 60 ms equals a stored 48 ms.
    if (clean == s.settings) return;
    s.settings = clean;
    apply_stereo_chorus_settings(s);
}

// Converts the stored settings to per-frame units and hands them out as targets. It relies on
// s.settings being sanitized already and on s.running telling whether to jump or to glide.
void apply_stereo_chorus_settings(StereoChorusState& s) {
    const StereoChorusSettings& c = s.settings;
    const double fs = s.sample_rate;
    const bool running = s.running;

    retarget(s.increment, effective_rate(s) / fs, running);
    // Milliseconds to frames: 9 ms at 48 kHz is 432. Base and tap are stored as plain targets for
    // crossfade_step instead of glides, because sweeping a read position bends the pitch.
    const double base = c.base_delay_ms * fs * 0.001;
    const double tap = c.tap_spread_ms * fs * 0.001;
    if (std::isfinite(base)) s.base_target = base;
    if (std::isfinite(tap)) s.tap_target = tap;
    retarget(s.excursion, c.excursion_ms * fs * 0.001, running);
    // Degrees become cycles, the unit of the LFO phase: 110 degrees is about 0.306.
    retarget(s.right_phase, c.right_phase_degrees / 360.0, running);
    // Full drift moves a voice's phase by at most 0.055 cycles either way.
    retarget(s.drift_amount, c.drift * 0.055, running);
    retarget(s.wet_gain, std::pow(10.0, 0.05 * c.wet_gain_db), running);
    // A voice that is switched off fades out through its gain and keeps sounding until that gain
    // reaches zero.
    for (std::size_t v = 0; v < 4; ++v) retarget(s.voice_gains[v], v < c.voices ? 1.0 : 0.0, running);
    retarget(s.spread, c.voice_phase_spread, running);
    retarget(s.blend, c.blend, running);
    retarget(s.dry_wet, c.dry_wet, running);

    // Before the first frame no old taps are worth fading from, so both pairs take the targets and
    // the counter reads as finished.
    if (!running) {
        s.outgoing_base = s.current_base = s.base_target;
        s.outgoing_tap = s.current_tap = s.tap_target;
        s.crossfade_counter = s.crossfade_length;
    }

    // The wet stage snaps exactly when the chorus has not run yet.
    s.wet.started = running;
    s.wet.set(c.low_cut_hz, c.high_cut_hz, c.width);
}

void sync_stereo_chorus_tempo(StereoChorusState& s, double bpm) {
    if (!(std::isfinite(bpm) && bpm > 0.0) || bpm == s.tempo_bpm) return;
    s.tempo_bpm = bpm;
    // The tempo is stored even when cycle_beats is 0, where this target comes out unchanged, so a
    // later switch to synced cycles starts from the current tempo.
    retarget(s.increment, effective_rate(s) / s.sample_rate, s.running);
}

// Renders one frame. An inactive call returns the input untouched but still advances phases,
// glides, lines and wet stage, so that reactivation picks up a current state and not a stale one.
std::pair<float, float> process_stereo_chorus(StereoChorusState& s, float left, float right, bool active) noexcept {
    s.running = true;

    const double increment = s.increment.advance();
    // The phases are taken before they advance, so the first frame after a reset renders at phase
    // 0.
    const double p = s.lfo_phase;
    const double q = s.drift_phase;
    advance_phases(s, increment);

    const double excursion = s.excursion.advance();
    const double spread = s.spread.advance();
    const double right_phase = s.right_phase.advance();
    const double blend = s.blend.advance();
    const double drift = s.drift_amount.advance();

    for (SmoothedValue& g : s.voice_gains) fade_gain_step(g);
    fade_gain_step(s.dry_wet);
    const float m = active ? static_cast<float>(s.dry_wet.current) : 0.0f;
    const double wet_gain = s.wet_gain.advance();

    const double w = crossfade_step(s);

    double wet_left = 0.0, wet_right = 0.0;
    // With nothing of the wet signal to be heard, the taps are skipped and the wet stage is fed
    // zeros.
    if (m != 0.0f) {
        // Dividing by the sum of gains keeps the level steady while voices fade: with gains 1 and
        // 0.5 the weights are 2/3 and 1/3.
        const double total = s.voice_gains[0].current + s.voice_gains[1].current + s.voice_gains[2].current +
                             s.voice_gains[3].current;
        const double ds = std::sin(TWO_PI * q);
        const double dc = std::cos(TWO_PI * q);
        // Voices 0 and 2 drift in opposite directions, as do 1 and 3, a quarter cycle apart, so
        // the four offsets cancel in sum.
        const double drift_dirs[4] = {ds, dc, -ds, -dc};
        for (std::size_t v = 0; v < 4; ++v) {
            const double gain = s.voice_gains[v].current;
            if (gain == 0.0) continue;
            const double ph = p + PHASE_OFFSETS[v] * spread + drift_dirs[v] * drift;
            const double weight = gain / total;
            // Left and right read their own lines with the same tap and differ in LFO phase by
            // right_phase.
            wet_left += voice(s.left, s, TAP_FACTORS[v], shape(ph, blend), excursion, w) * weight;
            wet_right += voice(s.right, s, TAP_FACTORS[v], shape(ph + right_phase, blend), excursion, w) * weight;
        }
    }

    // Pushed after the reads, since the delays are counted from the previous frame, and on
    // inactive frames too, so that the taps find real history on return.
    s.left.push(left);
    s.right.push(right);

    // Runs before the early return so that the filters keep decaying while the chorus is inactive.
    const auto [wl, wr] = s.wet.process(wet_left, wet_right);
    if (m == 0.0f) return {left, right};
    const float gl = static_cast<float>(wl * wet_gain);
    const float gr = static_cast<float>(wr * wet_gain);
    // Fully wet returns the wet samples directly; the mix below could differ from them by
    // rounding.
    if (m == 1.0f) return {gl, gr};
    return {left + m * (gl - left), right + m * (gr - right)};
}

void reset_stereo_chorus(StereoChorusState& s) {
    s.left.clear();
    s.right.clear();
    s.lfo_phase = 0.0;
    s.drift_phase = 0.0;
    s.wet.reset();
    // Cleared before the settings are applied, which makes them snap every glide to its target.
    // Settings and tempo survive the reset.
    s.running = false;
    apply_stereo_chorus_settings(s);
}

// ------------------------------------------------------ StandaloneChorus

StandaloneChorus standalone_chorus_new(float sample_rate) {
    const double rate = clamp_sample_rate(static_cast<double>(sample_rate));
    auto storage = stereo_chorus_storage(rate);
    BV_SETUP_CHECK(storage.has_value(), "bounded chorus storage");
    if (!storage) {
        // Unreachable for a clamped rate; plan the lines by hand rather than abort.
        const std::uint64_t frames = static_cast<std::uint64_t>(std::ceil(LINE_MS * rate * 0.001)) + HISTORY_GUARD_FRAMES;
        HistoryLayout<2> layout;
        layout.lines = {HistoryLineLayout{frames, 4 * frames}, HistoryLineLayout{frames, 4 * frames}};
        layout.size = StorageSize{8 * frames, 2};
        storage = StereoChorusStorage{layout, rate};
    }
    // The crossfade glides over 12 ms and starts at 0, so the alternative signal is heard until
    // standalone_chorus_set_crossfade raises the target.
    StandaloneChorus chorus{
        .crossfade = smoother(0.012, rate),
        .chorus = prepare_stereo_chorus(*storage, StereoChorusSettings{}),
        .running = false,
    };
    return chorus;
}

void standalone_chorus_set_crossfade(StandaloneChorus& c, double target) {
    if (!std::isfinite(target)) return;
    c.crossfade.target = target < 0.0 ? 0.0 : (target > 1.0 ? 1.0 : target);
    // Before the first frame there is nothing to fade from, so the position is taken at once.
    if (!c.running) c.crossfade.current = c.crossfade.target;
}

std::pair<float, float> standalone_chorus_process(StandaloneChorus& c, float left, float right, float alternative_left,
                                                  float alternative_right) {
    c.running = true;
    const float g = static_cast<float>(fade_gain_step(c.crossfade));
    // Nothing guards this path upstream; a non-finite sample would otherwise
    // sit in the lines and latch in the wet filters.
    const float l = finite_or_zero(left);
    const float r = finite_or_zero(right);
    // At zero gain the chorus still runs as inactive, which keeps its lines filled for the next
    // fade-in.
    const auto [wl, wr] = process_stereo_chorus(c.chorus, l, r, g != 0.0f);
    if (g == 0.0f) return {alternative_left, alternative_right};
    if (g == 1.0f) return {wl, wr};
    return {alternative_left + (wl - alternative_left) * g, alternative_right + (wr - alternative_right) * g};
}

void standalone_chorus_process_block(StandaloneChorus& c, std::span<float> left, std::span<float> right,
                                     std::span<const float> alternative_left,
                                     std::span<const float> alternative_right) {
    // The shortest span sets the length; samples beyond it are left as they were.
    const std::size_t frames =
        std::min({left.size(), right.size(), alternative_left.size(), alternative_right.size()});
    StereoChorusState& s = c.chorus;
    // Settled on the alternative: every frame gives it, and the chorus only
    // keeps its state moving as process_stereo_chorus does for an inactive frame.
    if (c.crossfade.target == 0.0 && c.crossfade.current == 0.0 && std::isfinite(c.crossfade.coefficient) &&
        idles(s)) {
        c.running = true;
        s.running = true;
        // The glide has arrived, so one increment serves the whole block.
        const double increment = s.increment.current;
        // A crossfade that has finished with nothing new to fade to stays so.
        const bool crossfade_rests = s.crossfade_counter == s.crossfade_length && s.base_target == s.current_base &&
                                     s.tap_target == s.current_tap;
        for (std::size_t i = 0; i < frames; ++i) {
            advance_phases(s, increment);
            // Called for its effect on the counter and the tap pairs; the weight is not needed as
            // no tap is read.
            if (!crossfade_rests) crossfade_step(s);
            // left and right carry both input and output, so the input has to be pushed before the
            // alternative overwrites it.
            s.left.push(finite_or_zero(left[i]));
            s.right.push(finite_or_zero(right[i]));
            left[i] = alternative_left[i];
            right[i] = alternative_right[i];
        }
        if (s.wet.rests_on_silence()) {
            s.wet.started = true;
        } else {
            // The wet stage sees silence here and doesn't depend on the lines, so it can run in a
            // loop of its own until it comes to rest.
            for (std::size_t i = 0; i < frames; ++i) s.wet.process(0.0, 0.0);
        }
        return;
    }
    for (std::size_t i = 0; i < frames; ++i) {
        std::tie(left[i], right[i]) =
            standalone_chorus_process(c, left[i], right[i], alternative_left[i], alternative_right[i]);
    }
}

void standalone_chorus_reset(StandaloneChorus& c) {
    c.running = false;
    reset_stereo_chorus(c.chorus);
    // The target is kept, so playback resumes on the chosen side without a fade.
    c.crossfade.current = c.crossfade.target;
}

}  // namespace fx_core
