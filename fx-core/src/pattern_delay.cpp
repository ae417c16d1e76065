/*
 * Runs a stereo multi-tap delay with filtered, cross-fed feedback and a wet signal that ducks
 * under the input. The state is built once from a storage layout; an update merely stores new
 * values, and processing turns some of them into coefficients at a slower control rate while
 * reading times, levels and mix on each frame. Within a frame, taps and feedback are read from
 * both lines before the input plus limited feedback is pushed. The primed flag makes the first
 * frame after a reset jump to its delays instead of fading to them.
 */
#include "fx_core/pattern_delay.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "fx_core/history_pair.hpp"
#include "fx_core/numeric.hpp"
#include "numeric_core/audio_check.hpp"

namespace fx_core {

namespace {

enum Value : std::size_t {
    MIX = 0,
    BASE_MS = 1,
    DIVISION = 2,
    FEEDBACK = 3,
    FEEDBACK_TAP = 4,
    CROSSFEED = 5,
    FEEDBACK_LOW_CUT = 6,
    FEEDBACK_HIGH_CUT = 7,
    WET_LOW_CUT = 8,
    WET_HIGH_CUT = 9,
    DUCK_DEPTH = 10,
    DUCK_RECOVERY = 11,
    WIDTH = 12,
    WET_TRIM = 13,
    FIRST_TAP = 14,  // then time factor, level, pan per tap
};

// The eight values from here through WET_TRIM are what check_coefficients compares, so this
// stretch of the enum must stay contiguous and match the size of the cache.
constexpr std::size_t CACHED_FIRST = FEEDBACK_LOW_CUT;
// NaN compares unequal to everything, itself included, so a cache filled with it marks all cached
// values as changed on the next check.
constexpr double NOT_SEEN = std::numeric_limits<double>::quiet_NaN();

void store_values(std::array<double, PATTERN_DELAY_VALUE_COUNT>& out, std::span<const double> values) {
    for (std::size_t i = 0; i < PATTERN_DELAY_VALUE_COUNT; ++i) {
        out[i] = i < values.size() ? values[i] : PATTERN_DELAY_DESCRIPTORS[i].default_value;
    }
}

// Ends smoothing at once by taking over the targets, then clears the filter memory. A non-finite
// target is skipped so the last coefficient stays in use.
void reset_cut_pair(CutFilterPair& pair) {
    for (CutStage* stage : {&pair.low_cut, &pair.high_cut}) {
        stage->enable = stage->enable_target;
        if (std::isfinite(stage->coefficient_target)) stage->coefficient = stage->coefficient_target;
        stage->state_left = 0.0;
        stage->state_right = 0.0;
    }
}

// Gives the factor for the gain 1 / (1 + envelope * factor) used when processing. A depth of 6 dB
// gives about 0.995, so a full envelope of 1 yields about 0.501, which is -6 dB.
float duck_factor_for(double depth_db) { return static_cast<float>(std::pow(10.0, depth_db / 20.0) - 1.0); }

float duck_release_for(double recovery_ms, double rate) {
    return static_cast<float>(1.0 - std::exp(-1000.0 / (recovery_ms * rate)));
}

// Coefficient inputs are compared with what was last seen and only the
// changed groups are derived again.
void check_coefficients(PatternDelayState& s) {
    const auto& v = s.values;
    std::array<bool, 8> changed{};
    bool any = false;
    for (std::size_t i = 0; i < changed.size(); ++i) {
        changed[i] = !(v[CACHED_FIRST + i] == s.coefficient_cache[i]);
        any = any || changed[i];
    }
    if (!any) return;
    const auto did = [&](std::size_t value) { return changed[value - CACHED_FIRST]; };
    if (did(FEEDBACK_LOW_CUT) || did(FEEDBACK_HIGH_CUT)) {
        s.feedback_filters.set(v[FEEDBACK_LOW_CUT], v[FEEDBACK_HIGH_CUT], s.primed);
    }
    if (did(WET_LOW_CUT) || did(WET_HIGH_CUT) || did(WIDTH)) {
        s.wet.set(v[WET_LOW_CUT], v[WET_HIGH_CUT], v[WIDTH]);
    }
    if (did(DUCK_DEPTH)) s.duck_factor = duck_factor_for(v[DUCK_DEPTH]);
    if (did(DUCK_RECOVERY)) s.duck_release = duck_release_for(v[DUCK_RECOVERY], s.sample_rate);
    if (did(WET_TRIM)) s.wet_trim = static_cast<float>(std::pow(10.0, v[WET_TRIM] / 20.0));
    std::copy_n(v.begin() + CACHED_FIRST, s.coefficient_cache.size(), s.coefficient_cache.begin());
}

double base_time_ms(const PatternDelayState& s, double tempo_bpm) {
    const auto division = saturating_cast<std::size_t>(round_half_away(s.values[DIVISION]));
    double base = s.values[BASE_MS];
    // Division 0 selects the free time in milliseconds, higher ones a note length at the tempo:
    // one quarter note at 120 BPM is 500 ms. An unusable tempo counts as 120.
    if (division != 0) {
        const double tempo = tempo_bpm > 0.0 && std::isfinite(tempo_bpm) ? tempo_bpm : 120.0;
        base = PATTERN_DIVISIONS[std::min<std::size_t>(division, 7)].quarter_notes * 60000.0 / tempo;
    }
    // std::clamp would hand a NaN through, so it is caught first. Slow tempos hit the upper end: a
    // quarter note at 30 BPM is 2000 ms and becomes 1500.
    if (std::isnan(base)) return 360.0;
    return std::clamp(base, 20.0, 1500.0);
}

// |u| ≤ 1 passes; beyond, the curve bends toward ±2 so runaway feedback
// stays bounded below twice the feedback gain.
double soft_limit(double u) {
    const double a = std::fabs(u);
    if (a <= 1.0) return u;
    // The curve meets the straight part at 1 with the same slope; an input of 2 gives 1.5 and 4
    // gives 1.75.
    return std::copysign(2.0 - 1.0 / a, u);
}

}  // namespace

float read_tap_cubic(const CrossfadeRead& tap, const HistoryLine& line) {
    if (tap.weight == 1.0f) return line.read_cubic(tap.target);
    const float y_old = line.read_cubic(tap.current);
    const float y_new = line.read_cubic(tap.target);
    return y_old + (y_new - y_old) * tap.weight;
}

float read_tap_linear(const PatternTaps& taps, const HistoryLine& line, std::size_t index) {
    // Tap delays are at least 20 frames, so the input never stands in.
    const CrossfadeRead& tap = taps[std::min(index, PATTERN_TAPS - 1)];
    if (tap.weight == 1.0f) return line.read_linear(0.0f, tap.target);
    const float y_old = line.read_linear(0.0f, tap.current);
    const float y_new = line.read_linear(0.0f, tap.target);
    return y_old + (y_new - y_old) * tap.weight;
}

// The head fades between tap numbers, not delay times. As either tap may be in a time fade of its
// own, one call can need four line reads.
float read_feedback_tap(const CrossfadeRead& head, const PatternTaps& taps, const HistoryLine& line) {
    const auto target = saturating_cast<std::size_t>(head.target);
    if (head.weight == 1.0f) return read_tap_linear(taps, line, target);
    const float y_old = read_tap_linear(taps, line, saturating_cast<std::size_t>(head.current));
    const float y_new = read_tap_linear(taps, line, target);
    return y_old + head.weight * (y_new - y_old);
}

std::expected<PatternDelayStorage, HistoryLayoutError> pattern_delay_storage(double sample_rate) {
    auto layout = HistoryLayout<2>::create({PATTERN_DELAY_LINE_MS, PATTERN_DELAY_LINE_MS}, sample_rate);
    if (!layout) return std::unexpected(layout.error());
    return PatternDelayStorage{*layout, sample_rate};
}

PatternDelayState prepare_pattern_delay(const PatternDelayStorage& storage, std::span<const double> values) {
    BV_SETUP_CHECK(values.size() == PATTERN_DELAY_VALUE_COUNT, "pattern delay descriptor shape");
    const double rate = storage.sample_rate;
    const std::uint64_t fade = CrossfadeHead::frames_for_rate(rate);
    auto lines = stereo_history_pair(storage.layout);
    PatternDelayState s{
        .left_line = std::move(lines[0]),
        .right_line = std::move(lines[1]),
        .feedback_filters = CutFilterPair(rate),
        .wet = WetStage(static_cast<float>(rate)),
    };
    s.tap_heads.fill(CrossfadeHead::create(fade));
    s.feedback_head = CrossfadeHead::create(fade);
    s.coefficient_cache.fill(NOT_SEEN);
    store_values(s.values, values);
    s.sample_rate = rate;
    s.duck_attack = static_cast<float>(1.0 - std::exp(-1000.0 / (4.0 * rate)));
    s.duck_release = duck_release_for(s.values[DUCK_RECOVERY], rate);
    s.duck_factor = duck_factor_for(s.values[DUCK_DEPTH]);
    // Holds until the first check_coefficients call, which derives the trim because the cache is
    // all NaN.
    s.wet_trim = 1.0f;
    return s;
}

void update_pattern_delay(PatternDelayState& s, std::span<const double, PATTERN_DELAY_VALUE_COUNT> values) {
    store_values(s.values, values);
}

// Values and fade heads stay untouched; clearing primed makes the next frame snap the heads, and
// the zero countdown with the NaN cache makes it derive the coefficients again.
void reset_pattern_delay(PatternDelayState& s) {
    s.left_line.clear();
    s.right_line.clear();
    reset_cut_pair(s.feedback_filters);
    s.wet.reset();
    s.duck_envelope = 0.0f;
    s.control_countdown = 0;
    s.primed = false;
    s.coefficient_cache.fill(NOT_SEEN);
}

std::pair<float, float> process_pattern_delay(PatternDelayState& s, float l, float r, double tempo_bpm) noexcept {
    const double rate = s.sample_rate;
    const auto& v = s.values;

    if (s.control_countdown != 0) {
        --s.control_countdown;
    } else {
        // Once every rate / 2000 frames; below 2000 Hz that is every frame.
        const auto period = saturating_cast<std::uint64_t>(std::floor(rate / 2000.0));
        // At 48000 Hz the period is 24: this frame checks, the next 23 count down.
        s.control_countdown = period > 0 ? period - 1 : 0;
        check_coefficients(s);
    }

    const double base_frames = rate * 0.001 * base_time_ms(s, tempo_bpm);
    // Out-of-range indices land on the last tap rather than past the table.
    const double feedback_index =
        static_cast<double>(std::min<std::uint64_t>(saturating_cast<std::uint64_t>(v[FEEDBACK_TAP]), 7));

    PatternTaps taps;
    for (std::size_t k = 0; k < PATTERN_TAPS; ++k) {
        const double t = v[FIRST_TAP + 3 * k] * base_frames;
        if (!s.primed) {
            s.tap_heads[k].snap(t);
            taps[k] = {t, t, 1.0f};
        } else {
            // Heads advance even for taps with level 0, since the feedback can read such a tap.
            taps[k] = s.tap_heads[k].step(t);
        }
    }
    CrossfadeRead feedback_tap;
    if (!s.primed) {
        s.feedback_head.snap(feedback_index);
        feedback_tap = {feedback_index, feedback_index, 1.0f};
        // Set after both the tap heads and the feedback head have snapped; any earlier, the
        // feedback head would step from a stale index.
        s.primed = true;
    } else {
        feedback_tap = s.feedback_head.step(feedback_index);
    }

    float sum_left = 0.0f;
    float sum_right = 0.0f;
    for (std::size_t k = 0; k < PATTERN_TAPS; ++k) {
        const float level = static_cast<float>(v[FIRST_TAP + 3 * k + 1]);
        if (level == 0.0f) continue;
        const float pan = static_cast<float>(v[FIRST_TAP + 3 * k + 2]);
        const float a = read_tap_cubic(taps[k], s.left_line);
        const float c = read_tap_cubic(taps[k], s.right_line);
        const float p = std::fabs(pan);
        // A panned tap fades its own channels and moves their mono sum to the pan side.
        const float moved = (a + c) * 0.70710677f * p;
        // At pan 0 both channels pass unchanged; at -1 the left gets 0.707 times the sum of both
        // and the right gets nothing.
        sum_left += level * (a * (1.0f - p) + (pan < 0.0f ? moved : 0.0f));
        sum_right += level * (c * (1.0f - p) + (pan >= 0.0f ? moved : 0.0f));
    }

    const float read_left = read_feedback_tap(feedback_tap, taps, s.left_line);
    const float read_right = read_feedback_tap(feedback_tap, taps, s.right_line);
    const StereoFrame filtered = s.feedback_filters.process(StereoFrame{read_left, read_right});
    const double x = v[CROSSFEED];
    const double g = v[FEEDBACK];
    // Crossfeed 0 keeps the channels apart and 1 swaps them; 0.25 mixes three parts own with one
    // part other.
    const double u_left = (1.0 - x) * filtered.left + x * filtered.right;
    const double u_right = (1.0 - x) * filtered.right + x * filtered.left;
    // The limiter acts on the recirculated part alone; the input is added after it and the gain.
    s.left_line.push(flush_subnormal(static_cast<float>(soft_limit(u_left) * g + l)));
    s.right_line.push(flush_subnormal(static_cast<float>(soft_limit(u_right) * g + r)));

    // Capping the level at 1 keeps the ducking within the set depth for inputs above full scale.
    const float level = nan_min(1.0f, nan_max(std::fabs(l), std::fabs(r)));
    const float k = level > s.duck_envelope ? s.duck_attack : s.duck_release;
    s.duck_envelope = flush_subnormal(s.duck_envelope + k * (level - s.duck_envelope));

    const auto [wet_l, wet_r] = s.wet.process(sum_left, sum_right);

    const float m = static_cast<float>(v[MIX]);
    // Returning here rather than earlier keeps the lines, filters, fades and envelope running, so
    // raising the mix brings in a delay that is already filled.
    if (m == 0.0f) return {l, r};
    const float gain = s.wet_trim / (1.0f + s.duck_envelope * s.duck_factor);
    return {l * (1.0f - m) + static_cast<float>(wet_l) * gain * m,
            r * (1.0f - m) + static_cast<float>(wet_r) * gain * m};
}

}  // namespace fx_core
