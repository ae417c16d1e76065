/*
 * Runs a stereo delay with filtered feedback, crossfeed, modulated read heads and ducking of the
 * wet signal by the dry input. Per frame, process_stereo_delay reads both lines, filters the
 * linear reads into feedback, pushes feedback plus input, and shapes the cubic reads into the
 * output. Times, feedback, width and mix are taken from the stored values on each frame, while
 * filter, phase and duck coefficients are derived by the setters, which prepare_stereo_delay runs
 * in full and update_stereo_delay only for changed values.
 */
#include "fx_core/stereo_delay.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "fx_core/filters.hpp"
#include "fx_core/history_pair.hpp"
#include "fx_core/numeric.hpp"
#include "numeric_core/audio_check.hpp"

namespace fx_core {

namespace {

constexpr double PI = std::numbers::pi;
constexpr double TAU = 2.0 * std::numbers::pi;
constexpr double DEGREES_TO_RADIANS = 0.017453292519943295;

// Positions in the caller's value list and in STEREO_DELAY_DESCRIPTORS, which store_values indexes
// alike, so the order must match on all sides.
enum Value : std::size_t {
    LEFT_MS = 0,
    RIGHT_MS = 1,
    FEEDBACK = 2,
    CROSSFEED = 3,
    LOW_CUT = 4,
    HIGH_CUT = 5,
    MOD_RATE = 6,
    MOD_DEPTH = 7,
    RIGHT_PHASE = 8,
    DUCK_DEPTH = 9,
    DUCK_RECOVERY = 10,
    WIDTH = 11,
    MIX = 12,
    LEFT_BEATS = 13,
    RIGHT_BEATS = 14,
};

void set_low_cut(StereoDelayState& s) {
    // A cutoff of 0 gives exp(0) = 1 and a coefficient of exactly 0, which feedback_filter takes
    // as off.
    s.low_cut_coefficient = static_cast<float>(1.0 - std::exp(-TAU * s.values[LOW_CUT] / s.sample_rate));
}

void set_high_cut(StereoDelayState& s) {
    s.high_cut_coefficient = static_cast<float>(one_pole_cutoff_coefficient(s.values[HIGH_CUT], s.sample_rate));
}

void set_phase(StereoDelayState& s) {
    const double radians = s.values[RIGHT_PHASE] * DEGREES_TO_RADIANS;
    s.phase_sin = std::sin(radians);
    s.phase_cos = std::cos(radians);
}

void set_duck_factor(StereoDelayState& s) {
    // Stored as the extra divisor at full envelope: a depth of 6 dB gives about 0.995, and the
    // output gain 1 / 1.995 is about 0.501, or -6 dB.
    s.duck_factor = static_cast<float>(std::pow(10.0, s.values[DUCK_DEPTH] / 20.0) - 1.0);
}

void set_duck_release(StereoDelayState& s) {
    // The recovery value is a time constant in ms: after that long, about 63 % of the way is
    // covered.
    s.duck_release = static_cast<float>(1.0 - std::exp(-1000.0 / (s.values[DUCK_RECOVERY] * s.sample_rate)));
}

// Copies the caller's values; a short list keeps the defaults for the rest.
void store_values(std::array<double, STEREO_DELAY_VALUE_COUNT>& out, std::span<const double> values) {
    for (std::size_t i = 0; i < STEREO_DELAY_VALUE_COUNT; ++i) {
        out[i] = i < values.size() ? values[i] : STEREO_DELAY_DESCRIPTORS[i].default_value;
    }
}

// A head's time in frames: beats follow the tempo, 0 beats means the ms value.
double head_frames(double beats, double ms_value, double tempo_bpm, double rate) {
    double ms = ms_value;
    if (beats != 0.0) {
        // NaN-ignoring bounds: a NaN tempo lands on the longest time, like a
        // tempo of 0, instead of poisoning the read position.
        ms = nan_max(1.0, nan_min(beats * 60000.0 / tempo_bpm, 2000.0));
    }
    // Half a beat at 120 BPM is 250 ms, or 12000 frames at 48 kHz. Only beat times are bounded
    // above; the ms value passes unchanged.
    return ms * rate * 0.001;
}

// Cubic and linear reads of one head, crossfaded while the head moves.
std::pair<float, float> read_head(const HistoryLine& line, CrossfadeHead& head, double frames, double offset) {
    const CrossfadeRead h = head.step(frames);
    // At full weight the old position no longer counts, so one read is enough. Otherwise both
    // positions are read with the same modulation offset and blended.
    if (h.weight == 1.0f) return line.read_modulated(offset, h.target);
    const auto [c_old, l_old] = line.read_modulated(offset, h.current);
    const auto [c_new, l_new] = line.read_modulated(offset, h.target);
    return {c_old + (c_new - c_old) * h.weight, l_old + (l_new - l_old) * h.weight};
}

// Low cut (off at coefficient 0), then high cut; the high-cut state is the
// filtered feedback.
float feedback_filter(const StereoDelayState& s, float f, float& low_state, float& high_state) {
    if (s.low_cut_coefficient != 0.0f) {
        low_state = flush_subnormal(low_state + s.low_cut_coefficient * (f - low_state));
        f -= low_state;
    } else {
        // Zeroed while off, so switching the low cut back on doesn't start from a stale level.
        low_state = 0.0f;
    }
    high_state = flush_subnormal(high_state + s.high_cut_coefficient * (f - high_state));
    return high_state;
}

}  // namespace

std::expected<StereoDelayStorage, HistoryLayoutError> stereo_delay_storage(double sample_rate) {
    auto layout = HistoryLayout<2>::create({STEREO_DELAY_LINE_MS, STEREO_DELAY_LINE_MS}, sample_rate);
    if (!layout) return std::unexpected(layout.error());
    return StereoDelayStorage{*layout, sample_rate};
}

StereoDelayState prepare_stereo_delay(const StereoDelayStorage& storage, std::span<const double> values) {
    BV_SETUP_CHECK(values.size() == STEREO_DELAY_VALUE_COUNT, "stereo delay descriptor shape");
    auto lines = stereo_history_pair(storage.layout);
    StereoDelayState s{.left_line = std::move(lines[0]), .right_line = std::move(lines[1])};
    s.sample_rate = storage.sample_rate;
    // A 24 ms crossfade, for example 1152 frames at 48 kHz.
    s.crossfade_frames = saturating_cast<std::uint64_t>(round_half_away(24.0 * s.sample_rate / 1000.0));
    s.left_head = CrossfadeHead::create(s.crossfade_frames);
    s.right_head = CrossfadeHead::create(s.crossfade_frames);
    // The setters below read s.values and s.sample_rate, so both must be filled in first.
    store_values(s.values, values);
    set_low_cut(s);
    set_high_cut(s);
    set_phase(s);
    set_duck_factor(s);
    set_duck_release(s);
    // The attack is fixed at 3 ms and depends only on the sample rate, so update_stereo_delay
    // leaves it alone.
    s.duck_attack = static_cast<float>(1.0 - std::exp(-1000.0 / (3.0 * s.sample_rate)));
    return s;
}

void update_stereo_delay(StereoDelayState& s, std::span<const double, STEREO_DELAY_VALUE_COUNT> values) {
    std::array<double, STEREO_DELAY_VALUE_COUNT> next{};
    store_values(next, values);
    // Written as a negated == so that NaN on either side counts as a change.
    const auto changed = [&](std::size_t i) { return !(next[i] == s.values[i]); };
    const bool low = changed(LOW_CUT), high = changed(HIGH_CUT), phase = changed(RIGHT_PHASE);
    const bool depth = changed(DUCK_DEPTH), recovery = changed(DUCK_RECOVERY);
    // The flags are taken before this store, which would erase the differences; the setters run
    // after it because they read the new values.
    s.values = next;
    if (low) set_low_cut(s);
    if (high) set_high_cut(s);
    if (phase) set_phase(s);
    if (depth) set_duck_factor(s);
    if (recovery) set_duck_release(s);
}

void reset_stereo_delay(StereoDelayState& s) {
    s.left_line.clear();
    s.right_line.clear();
    s.low_cut_left = s.low_cut_right = 0.0f;
    s.high_cut_left = s.high_cut_right = 0.0f;
    s.lfo_phase = 0.0;
    s.duck_envelope = 0.0f;
    // Makes the next frame snap the heads to their times instead of crossfading from where they
    // stood. Values and coefficients survive the reset.
    s.primed = false;
}

std::pair<float, float> process_stereo_delay(StereoDelayState& s, float l, float r, double tempo_bpm) noexcept {
    const double rate = s.sample_rate;
    const auto& v = s.values;

    // Modulation from the phase before it advances.
    const double p = s.lfo_phase;
    double next_phase = p + v[MOD_RATE] / rate;
    if (next_phase >= 1.0) next_phase -= 1.0;
    s.lfo_phase = next_phase;
    const double depth = rate * v[MOD_DEPTH] * 0.001;
    const double sine = std::sin(TAU * p);
    const double cosine = std::cos(TAU * p);
    const double offset_left = depth * sine;
    // Expands sin(TAU * p + phase) from the stored sine and cosine of the phase: at 90 degrees the
    // right offset is depth * cosine.
    const double offset_right = depth * (sine * s.phase_cos + cosine * s.phase_sin);

    const double frames_left = head_frames(v[LEFT_BEATS], v[LEFT_MS], tempo_bpm, rate);
    const double frames_right = head_frames(v[RIGHT_BEATS], v[RIGHT_MS], tempo_bpm, rate);
    if (!s.primed) {
        s.left_head.snap(frames_left);
        s.right_head.snap(frames_right);
        s.primed = true;
    }

    const auto [cubic_left, linear_left] = read_head(s.left_line, s.left_head, frames_left, offset_left);
    const auto [cubic_right, linear_right] = read_head(s.right_line, s.right_head, frames_right, offset_right);

    // Both sides are filtered before either push, since crossfeed needs both results: x = 0 keeps
    // the sides apart, x = 1 swaps them.
    const float fb_left = feedback_filter(s, linear_left, s.low_cut_left, s.high_cut_left);
    const float fb_right = feedback_filter(s, linear_right, s.low_cut_right, s.high_cut_right);
    const float g = static_cast<float>(v[FEEDBACK]);
    const float x = static_cast<float>(v[CROSSFEED]);
    // The input joins after filter and feedback gain, so the first repeat is unfiltered and each
    // later one passes the filters again.
    s.left_line.push(flush_subnormal(((1.0f - x) * fb_left + x * fb_right) * g + l));
    s.right_line.push(flush_subnormal(((1.0f - x) * fb_right + x * fb_left) * g + r));

    // The cap at 1 keeps louder input from ducking deeper than DUCK_DEPTH.
    const float level = nan_min(1.0f, nan_max(std::fabs(l), std::fabs(r)));
    const float k = level > s.duck_envelope ? s.duck_attack : s.duck_release;
    s.duck_envelope = flush_subnormal(s.duck_envelope + k * (level - s.duck_envelope));

    const float m = static_cast<float>(v[MIX]);
    // Returns only after lines, filters and envelope have advanced, so raising the mix later
    // brings in current echoes.
    if (m == 0.0f) return {l, r};
    // Ducking touches only the output; the feedback already pushed keeps its level.
    const float gain = 1.0f / (1.0f + s.duck_envelope * s.duck_factor);
    float wet_left = cubic_left * gain;
    float wet_right = cubic_right * gain;
    const float w = static_cast<float>(v[WIDTH]);
    if (w != 1.0f) {
        const float mid = (wet_left + wet_right) * 0.5f;
        // Width scales only the difference: 0.8 and 0.4 at w = 0.5 give mid 0.6, side 0.1, and so
        // 0.7 and 0.5. A width of 0 is mono.
        const float side = (wet_left - wet_right) * 0.5f * w;
        wet_left = mid + side;
        wet_right = mid - side;
    }
    return {l * (1.0f - m) + wet_left * m, r * (1.0f - m) + wet_right * m};
}

}  // namespace fx_core
