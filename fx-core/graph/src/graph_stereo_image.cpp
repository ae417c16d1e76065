/*
 * Processes stereo as mid and side: narrows or widens the side, removes its low end for mono bass,
 * shelves its highs, trims the mid and lets the mid or side be monitored alone. imager_settings
 * bounds the raw values, and update compares them with the settings in force, redesigning only
 * what changed and starting ramps for switches. process steps the ramps by one frame and then
 * renders it; process_block does the same until the ramps end and then runs a tighter loop.
 * stereo_image_response_db computes the side filters' response from the same settings rules.
 */
#include "fx_core/graph/graph_stereo_image.hpp"

#include <cmath>
#include <limits>
#include <numbers>
#include <tuple>

#include "fx_core/numeric.hpp"

namespace fx_core {

namespace {

constexpr double PI = std::numbers::pi;
constexpr double SMALLEST_NORMAL_F32 = 1.1754943508222875e-38;
constexpr double LARGEST_F32 = 3.4028234663852886e38;

// Damping of the 2-pole section and of the two Butterworth halves of the
// 4-pole high-pass.
constexpr double K_TWO_POLE = 1.4142135623730951;
// These are 2·cos(π/8) and 2·cos(3π/8). Neither half is flat alone; in series at one cutoff they
// give −3 dB there, like the 2-pole section.
constexpr double K_FOUR_POLE_B = 1.8477590650225735;
constexpr double K_FOUR_POLE_C = 0.7653668647301795;

// NaN marks a missing entry, which the setting then replaces with its default, so a short or empty
// span is valid input.
double value_or_missing(std::span<const double> values, std::size_t i) noexcept {
    return i < values.size() ? values[i] : std::numeric_limits<double>::quiet_NaN();
}

// Trims and shelf gain: tiny values count as exactly 0 so that the neutral
// shortcuts in the frame process are reached.
double sanitize_db(double v, double lo, double hi) noexcept {
    // An input of 5e-10 dB becomes 0, whose gain is exactly 1, and −30 with a lower bound of −24
    // becomes −24.
    double x = finite_or(v, 0.0);
    if (std::fabs(x) < 1e-9) x = 0.0;
    return x < lo ? lo : (x > hi ? hi : x);
}

// Rounds before limiting: with hi = 2, 1.2 gives 1 and 5 gives 2, while a non-finite value gives
// 0.
double sanitize_choice(double v, double hi) noexcept {
    const double x = finite_or(round_half_away(v), 0.0);
    return x < 0.0 ? 0.0 : (x > hi ? hi : x);
}

// Dividing the remaining distance by the remaining frames gives equal steps: from 0 to 1 with
// count 4 the values are 0.25, 0.5, 0.75 and 1. The last step assigns the target, because
// render_frame tests for an exact 0.
void advance(ImagerRamp& ramp) noexcept {
    if (ramp.count == 1) {
        ramp.current = ramp.target;
        ramp.count = 0;
    } else if (ramp.count > 1) {
        ramp.current += (ramp.target - ramp.current) * (1.0 / static_cast<double>(ramp.count));
        --ramp.count;
    }
}

// Limits first, since converting a double outside the float range is undefined behaviour.
float to_f32_output(double x) noexcept {
    const double c = x < -LARGEST_F32 ? -LARGEST_F32 : (x > LARGEST_F32 ? LARGEST_F32 : x);
    return static_cast<float>(c);
}

}  // namespace

// The position in values is the contract: slots feeding update and the array in
// stereo_image_response_db must keep this order.
ImagerSettings imager_settings(double sample_rate, std::span<const double> values) noexcept {
    ImagerSettings s;
    s.width = clamp_finite(value_or_missing(values, 0), 0.0, 2.0, 1.0);

    double cutoff = finite_or(value_or_missing(values, 1), 0.0);
    // Exactly 0 means bass mono is off, and negative values end up there too. Anything from 1e-6
    // up is on and moved into 0.25 to 600 Hz, so 0.1 becomes 0.25.
    if (cutoff < 1e-6) {
        cutoff = 0.0;
    } else if (cutoff < 0.25) {
        cutoff = 0.25;
    } else if (cutoff > 600.0) {
        cutoff = 600.0;
    }
    s.bass_mono_cutoff = cutoff;

    s.slope = sanitize_choice(value_or_missing(values, 2), 1.0);
    s.mid_trim_db = sanitize_db(value_or_missing(values, 3), -24.0, 12.0);

    // Keeps the shelf below half the sample rate, where the tangent in its design would blow up.
    // At 8000 Hz the limit is 3600 Hz; at 48000 Hz it is 12000 Hz.
    const double shelf_max = nan_min(0.45 * sample_rate, 12000.0);
    const double shelf = finite_or(value_or_missing(values, 4), 3500.0);
    s.shelf_frequency = nan_max(500.0, nan_min(shelf, shelf_max));

    s.shelf_gain_db = sanitize_db(value_or_missing(values, 5), -12.0, 12.0);

    const double monitor = sanitize_choice(value_or_missing(values, 6), 2.0);
    // Choice 0 gives the weights (1, 0), choice 1 gives (0, 0) and choice 2 gives (0, 1).
    s.monitor_left = monitor == 0.0 ? 1.0 : 0.0;
    s.monitor_right = monitor == 2.0 ? 1.0 : 0.0;

    s.output_trim_db = sanitize_db(value_or_missing(values, 7), -24.0, 12.0);
    return s;
}

// ---------------------------------------------------------------------------

ImagerStage::Output ImagerStage::tick(double x) noexcept {
    // One step of a state-variable filter with trapezoidal integrators. Band and low come from the
    // input and the two stored states, and high is what remains, so one tick yields all three.
    const double d = x - ic2;
    const double bp = a2 * d + a1 * ic1;
    const double lp = a3 * d + a2 * ic1 + ic2;
    // Flushing tiny states lets the decay after silence end at zero.
    ic1 = flush_below(2.0 * bp - ic1, SMALLEST_NORMAL_F32);
    ic2 = flush_below(2.0 * lp - ic2, SMALLEST_NORMAL_F32);
    return {x - k * bp - lp, bp, lp};
}

// k must be set before this call. The stored states are left alone, so a running filter can be
// redesigned without a restart.
void ImagerStage::design(double g) noexcept {
    a1 = 1.0 / (1.0 + g * (g + k));
    a2 = g * a1;
    a3 = g * a2;
}

// ---------------------------------------------------------------------------

StereoImager StereoImager::create(float sample_rate, std::span<const double> values) noexcept {
    StereoImager node;
    node.sample_rate = clamp_sample_rate(sample_rate);
    // Sets the defaults as the baseline. update computes a gain or filter only where a value
    // differs from them, so the members' initial values have to match these defaults.
    node.settings = imager_settings(node.sample_rate, {});
    node.stage_a.k = K_TWO_POLE;
    node.stage_b.k = K_FOUR_POLE_B;
    node.stage_c.k = K_FOUR_POLE_C;
    node.shelf.k = K_TWO_POLE;
    // Ramps last 8 ms, which is 384 frames at 48000 Hz.
    node.ramp_length = saturating_cast<std::uint32_t>(round_half_away(0.008 * static_cast<double>(node.sample_rate)));

    node.update(values);

    // update treated the first values as a live change and may have started ramps. Ending them
    // here makes the first frame play the requested settings without a fade.
    for (ImagerStage* stage : {&node.stage_a, &node.stage_b, &node.stage_c, &node.shelf}) stage->clear();
    node.bass_mono.current = node.bass_mono.target;
    node.bass_mono.count = 0;
    node.slope_blend.current = node.slope_blend.target;
    node.slope_blend.count = 0;
    node.monitor_left = node.monitor_left_target;
    node.monitor_right = node.monitor_right_target;
    node.monitor_count = 0;
    return node;
}

// Handing in the same values again changes nothing, and idles_on_repeat relies on that for this
// node kind.
void StereoImager::update(std::span<const double> values) noexcept {
    const ImagerSettings s = imager_settings(sample_rate, values);
    const double rate = static_cast<double>(sample_rate);

    // Width is not ramped. The float copy serves the short path of render_frame, while the full
    // path uses settings.width.
    if (s.width != settings.width) width = static_cast<float>(nan_min(nan_max(s.width, 0.0), 2.0));

    if (s.bass_mono_cutoff != settings.bass_mono_cutoff) {
        // Switching off leaves the stage coefficients as they were, so the filters keep running
        // through the fade-out.
        double target = 0.0;
        if (s.bass_mono_cutoff > 0.0) {
            const double g = std::tan(PI * s.bass_mono_cutoff / rate);
            stage_a.design(g);
            stage_b.design(g);
            stage_c.design(g);
            target = 1.0;
        }
        // Only switching on or off starts the ramp. Going from 100 to 200 Hz redesigns the stages
        // at once and leaves the target at 1.
        if (target != bass_mono.target) {
            bass_mono.target = target;
            bass_mono.count = ramp_length;
        }
    }

    if (s.shelf_frequency != settings.shelf_frequency || s.shelf_gain_db != settings.shelf_gain_db) {
        // This is the square root of the shelf's gain: +12 dB gives about 1.995, and its square,
        // 3.98, is the full boost.
        shelf_amplitude = std::pow(10.0, 0.025 * s.shelf_gain_db);
        if (s.shelf_gain_db == 0.0) {
            // The shelf is skipped from now on; it must restart from rest.
            shelf.clear();
        } else {
            // The square root of the amplitude places half the gain in dB at shelf_frequency, so a
            // +12 dB shelf reads +6 dB there.
            shelf.design(std::tan(PI * s.shelf_frequency / rate) * std::sqrt(shelf_amplitude));
        }
    }

    if (s.mid_trim_db != settings.mid_trim_db) mid_gain = std::pow(10.0, 0.05 * s.mid_trim_db);
    if (s.output_trim_db != settings.output_trim_db) output_gain = std::pow(10.0, 0.05 * s.output_trim_db);

    if (s.slope != slope_blend.target) {
        slope_blend.target = s.slope;
        slope_blend.count = ramp_length;
    }

    // One counter drives both weights, so a change to either restarts the ramp for the pair.
    if (s.monitor_left != monitor_left_target || s.monitor_right != monitor_right_target) {
        monitor_left_target = s.monitor_left;
        monitor_right_target = s.monitor_right;
        monitor_count = ramp_length;
    }

    settings = s;
}

namespace {

// A frame once the ramps have stepped and a bass-mono change has cleared
// the stages: e, b, p and q are the bass-mono amount, slope blend and
// monitor weights in force. The stages are passed in so that the block form
// runs on local copies.
[[gnu::always_inline]] inline std::pair<float, float> render_frame(const StereoImager& im, float l, float r, double e,
                                                                   double b, double p, double q, ImagerStage& stage_a,
                                                                   ImagerStage& stage_b, ImagerStage& stage_c,
                                                                   ImagerStage& shelf) noexcept {
    // With everything neutral but the width, the frame needs only float arithmetic and no filter.
    // Any bass-mono amount above 0 must take the full path so that the stages keep ticking.
    if (e == 0.0) {
        if (im.shelf_amplitude == 1.0 && im.mid_gain == 1.0 && im.output_gain == 1.0 && p == 1.0 && q == 0.0) {
            // Returns the input bits unchanged, which a trip through mid and side would not
            // guarantee after rounding.
            if (im.pass_through_permitted && static_cast<float>(im.settings.width) == 1.0f) return {l, r};
            const float m = (l + r) * 0.5f;
            const float s = (l - r) * 0.5f * im.width;
            const float out_l = m + s;
            const float out_r = m - s;
            // A float sum can overflow: 3e38 on both sides gives infinity. Such a frame falls
            // through to the double path, which can hold it.
            if (std::isfinite(out_l) && std::isfinite(out_r)) return {out_l, out_r};
        }
    }

    double m = (static_cast<double>(l) + static_cast<double>(r)) * 0.5;
    double s = (static_cast<double>(l) - static_cast<double>(r)) * 0.5;

    if (e != 0.0) {
        // Both slopes run whatever the blend is, so the one being faded in already has a settled
        // state.
        const double h2 = stage_a.tick(s).high;
        const double h4 = stage_c.tick(stage_b.tick(s).high).high;
        s = e * (b * h4 + (1.0 - b) * h2) + (1.0 - e) * s;
    }

    m = m * im.mid_gain;

    if (im.shelf_amplitude != 1.0) {
        const double a = im.shelf_amplitude;
        const ImagerStage::Output t = shelf.tick(s);
        // The sum equals low + a·k·band + a²·high: low frequencies pass unchanged and high ones
        // gain a².
        s = s + (a * a - 1.0) * t.high + (a - 1.0) * shelf.k * t.band;
    }

    s = s * im.settings.width;

    // Weights p = 1, q = 0 give m + s and m − s. With both at 0 each side carries the mid, and
    // with p = 0, q = 1 each carries the side; ramped weights crossfade between these.
    const double x = q * s + (1.0 - q) * m;
    const double out_l = (p * s + x) * im.output_gain;
    const double out_r = (x - p * s) * im.output_gain;
    return {to_f32_output(out_l), to_f32_output(out_r)};
}

}  // namespace

std::pair<float, float> StereoImager::process(float left, float right) noexcept {
    // A non-finite sample becomes silence, since a NaN reaching the filter states would stay
    // there.
    const float l = std::isfinite(left) ? left : 0.0f;
    const float r = std::isfinite(right) ? right : 0.0f;

    const double e_prev = bass_mono.current;
    advance(bass_mono);
    advance(slope_blend);
    if (monitor_count == 1) {
        monitor_left = monitor_left_target;
        monitor_right = monitor_right_target;
        monitor_count = 0;
    } else if (monitor_count > 1) {
        const double step = 1.0 / static_cast<double>(monitor_count);
        monitor_left += (monitor_left_target - monitor_left) * step;
        monitor_right += (monitor_right_target - monitor_right) * step;
        --monitor_count;
    }
    const double e = bass_mono.current;
    // The fade-out has just landed on 0. The stages stop ticking from here, and an old state would
    // be heard at the next fade-in.
    if (e == 0.0 && e_prev != 0.0) {
        stage_a.clear();
        stage_b.clear();
        stage_c.clear();
    }
    return render_frame(*this, l, r, e, slope_blend.current, monitor_left, monitor_right, stage_a, stage_b, stage_c,
                        shelf);
}

void StereoImager::process_block(float* left, float* right, std::size_t frames) noexcept {
    std::size_t i = 0;
    // Frames with a ramp in progress go through process, so blocks and single frames give the same
    // ramps.
    for (; i < frames && (bass_mono.count != 0 || slope_blend.count != 0 || monitor_count != 0); ++i) {
        std::tie(left[i], right[i]) = process(left[i], right[i]);
    }
    if (i == frames) return;
    // Every ramp at rest: a frame steps nothing and the bass-mono amount
    // stays put, so nothing is cleared; the stages run on local copies, which
    // the stores through left and right cannot alias.
    const double e = bass_mono.current, b = slope_blend.current, p = monitor_left, q = monitor_right;
    ImagerStage a = stage_a, sb = stage_b, c = stage_c, sh = shelf;
    for (; i < frames; ++i) {
        const float l = std::isfinite(left[i]) ? left[i] : 0.0f;
        const float r = std::isfinite(right[i]) ? right[i] : 0.0f;
        std::tie(left[i], right[i]) = render_frame(*this, l, r, e, b, p, q, a, sb, c, sh);
    }
    // The copies carry the filter history and must be written back, or the next block would start
    // from old states.
    stage_a = a;
    stage_b = sb;
    stage_c = c;
    shelf = sh;
}

// Clears the filter history and finishes the ramps, but keeps the settings, gains and
// coefficients.
void StereoImager::reset() noexcept {
    stage_a.clear();
    stage_b.clear();
    stage_c.clear();
    shelf.clear();
    bass_mono.current = bass_mono.target;
    bass_mono.count = 0;
    slope_blend.current = slope_blend.target;
    slope_blend.count = 0;
    monitor_left = monitor_left_target;
    monitor_right = monitor_right_target;
    monitor_count = 0;
}

// ---------------------------------------------------------------------------

double stereo_image_response_db(float sample_rate, double bass_mono_cutoff, std::uint32_t slope,
                                double shelf_frequency, double shelf_gain_db, double frequency) noexcept {
    const double r = static_cast<double>(clamp_sample_rate(sample_rate));
    // Monitor and output trim are left out and take their defaults.
    const double values[] = {1.0, bass_mono_cutoff, static_cast<double>(slope), 0.0, shelf_frequency, shelf_gain_db};
    const ImagerSettings s = imager_settings(r, values);

    const double f = clamp_finite(frequency, 0.0, 0.5 * r, 0.0);
    const double w = std::tan(PI * f / r);

    double high_pass = 0.0;
    if (s.bass_mono_cutoff != 0.0) {
        // Both frequencies are warped by the tangent as in the filter design, so the curve matches
        // the running filter. At 0 Hz the ratio is infinite and the result runs to the floor
        // below.
        const double ratio = std::tan(PI * s.bass_mono_cutoff / r) / w;
        const double n = s.slope != 0.0 ? 4.0 : 2.0;
        // At the cutoff the ratio is 1 and both slopes read −3 dB. At a ratio of 2 the 2-pole
        // slope gives about −12.3 dB and the 4-pole slope −24.1 dB.
        high_pass = -20.0 * std::log10(std::hypot(1.0, std::pow(ratio, n)));
    }

    const double a = std::pow(10.0, 0.025 * s.shelf_gain_db);
    const double ratio = w / (std::sqrt(a) * std::tan(PI * s.shelf_frequency / r));
    const double x = ratio * ratio;
    const double shelf = 20.0 * std::log10(std::hypot(1.0, a * a * x) / std::hypot(1.0, x));

    // The floor turns minus infinity at 0 Hz into a finite −120 dB.
    return nan_max(high_pass + shelf, -120.0);
}

}  // namespace fx_core
